/*
 * Tests CAppContext and HostWithPort. Each TEST_F starts from fresh program and data folders, so
 * every CAppContext reads only the OrinPlayer.ini the test just wrote and logs into that test's
 * own data folder. The cases cover built-in defaults without an INI, how empty, missing and
 * non-numeric keys are read, and persisting the version server. They also cover download options
 * loaded through an IContextStore, sign-in state, pending commands and the process-wide GetContext
 * lookup. Tests build a new CAppContext after writing the INI, because a context keeps the values
 * it read when made.
 */
#include "app/app_context.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/host_with_port.h"
#include "common/log.h"
#include "support/temp_folders.h"

namespace orin {
namespace {

// Matched as a substring of the log; the first test shows the full entry has " : " before it and
// CRLF after it.
constexpr const char* kIniMissingLine = "Error : Load INI file failed. the file did not existed.";

// Fresh program and data folders, and a log opened in this test's data folder.
class Context : public ::testing::Test {
 protected:
  // ReadFile gives "" while nothing has been logged yet.
  std::string LogText() const { return test::ReadFile(folders_.data() + "Log/log.txt"); }
  // The search restarts one character past each match, so overlapping matches count, e.g. "aa" in
  // "aaa" counts 2.
  static size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
  std::string IniText() const { return test::ReadFile(folders_.program() + "OrinPlayer.ini"); }

  // Made before and destroyed after each test, so folders and environment variables never carry
  // over between tests.
  test::TempFolders folders_;
};

TEST(HostWithPort, WritesThePortUnlessItIs80OrInvalid) {
  struct Case {
    int port;
    const char* expected;
  } cases[] = {{80, "school.example"},    {8360, "school.example:8360"}, {-1, "school.example"},
               {0, "school.example"},     {1, "school.example:1"},       {65535, "school.example:65535"},
               {65536, "school.example"}, {443, "school.example:443"}};
  // Port 80 and values outside 1..65535 (-1, 0, 65536) drop the port, while 443 is still written.
  for (const Case& c : cases) EXPECT_EQ(HostWithPort("school.example", c.port), c.expected) << c.port;
}

TEST_F(Context, WithoutIniEveryValueIsBuiltInAndTheMissingFileIsLogged) {
  CAppContext context;
  AppConfig c = context.Config();
  EXPECT_EQ(c.versionUrl, ORIN_DEFAULT_VERSION_URL);
  EXPECT_EQ(c.gatewayHost, ORIN_DEFAULT_GATEWAY_HOST);
  EXPECT_EQ(c.gatewayPort, ORIN_DEFAULT_GATEWAY_PORT);
  EXPECT_EQ(c.signInHost, ORIN_DEFAULT_WEB_HOST);
  EXPECT_EQ(c.signInPort, ORIN_DEFAULT_WEB_PORT);
  EXPECT_EQ(c.webHost, ORIN_DEFAULT_WEB_HOST);
  EXPECT_EQ(c.webPort, ORIN_DEFAULT_WEB_PORT);
  EXPECT_EQ(c.verServerHost, ORIN_DEFAULT_VERSERVER_HOST);
  EXPECT_EQ(c.verServerPort, ORIN_DEFAULT_VERSERVER_PORT);
  EXPECT_EQ(c.language, 0);
  EXPECT_EQ(c.defaultFileServer, "");
  EXPECT_EQ(c.runMode, "");
  EXPECT_EQ(context.WebHostWithPort(), HostWithPort(ORIN_DEFAULT_WEB_HOST, ORIN_DEFAULT_WEB_PORT));
  EXPECT_EQ(context.SiteHostWithPort(), HostWithPort(ORIN_DEFAULT_SITE_HOST, ORIN_DEFAULT_SITE_PORT));
  // Text id 124 comes from the language files linked into the program folder by TempFolders.
  EXPECT_EQ(context.Text(124), "Orin播放器");  // the shipped SimpleChinese file
  EXPECT_EQ(context.TextOr(124, "built-in"), "Orin播放器");
  EXPECT_EQ(context.TextOr(9999, "built-in"), "built-in");
  // Exactly one entry: making one context without an INI logs the missing file once.
  EXPECT_EQ(Occurrences(LogText(), std::string(" : ") + kIniMissingLine + "\r\n"), 1u);
}

// Once an INI exists, keys it lacks give empty hosts and ports of -1 instead of the built-in
// values; the version server's own fallback is covered by the next test.
TEST_F(Context, IniWithOnlyVerServerEmptiesTheHostsAndGivesPortsMinusOne) {
  folders_.WriteIni("[verServer]\r\nip=ver.school.example\r\nport=7000\r\n");
  CAppContext context;
  AppConfig c = context.Config();
  EXPECT_EQ(c.versionUrl, "");
  EXPECT_EQ(c.gatewayHost, "");
  EXPECT_EQ(c.gatewayPort, -1);
  EXPECT_EQ(c.signInHost, "");
  EXPECT_EQ(c.signInPort, -1);
  EXPECT_EQ(c.webHost, "");
  EXPECT_EQ(c.webPort, -1);
  EXPECT_EQ(c.language, 0);
  EXPECT_EQ(c.verServerHost, "ver.school.example");
  EXPECT_EQ(c.verServerPort, 7000);
  EXPECT_EQ(context.WebHostWithPort(), "");  // no ":-1"
  // No missing-file entry, since the INI exists.
  EXPECT_EQ(LogText().find(kIniMissingLine), std::string::npos);
}

// A non-numeric port reads as 0 while keeping the host, and digits followed by text read as the
// leading number, 7001.
TEST_F(Context, VersionServerFallsBackToTheBuiltInValues) {
  struct Case {
    const char* name;
    const char* ini;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"keys missing", "[gateway]\nhost=gw\n", ORIN_DEFAULT_VERSERVER_HOST, ORIN_DEFAULT_VERSERVER_PORT},
      {"both empty", "[verServer]\nip=\nport=\n", ORIN_DEFAULT_VERSERVER_HOST, ORIN_DEFAULT_VERSERVER_PORT},
      {"port not numeric", "[verServer]\nip=v\nport=abc\n", "v", 0},
      {"port with text after digits", "[verServer]\nport=7001x\n", ORIN_DEFAULT_VERSERVER_HOST, 7001},
  };
  // The cases share one folder: each WriteIni overwrites the file and each new context reads only
  // that case.
  for (const Case& c : cases) {
    folders_.WriteIni(c.ini);
    CAppContext context;
    EXPECT_EQ(context.VerServerHost(), c.host) << c.name;
    EXPECT_EQ(context.VerServerPort(), c.port) << c.name;
  }
}

// The site address is separate from the gateway's downhost: without a [site] section, or with
// empty keys, the built-in site is used, and port 80 is left out.
TEST_F(Context, SiteTabsWebSiteIsBuiltInUnlessTheIniNamesAnother) {
  const std::string builtIn = HostWithPort(ORIN_DEFAULT_SITE_HOST, ORIN_DEFAULT_SITE_PORT);
  struct Case {
    const char* name;
    const char* ini;
    std::string expected;
  } cases[] = {
      {"no site section", "[gateway]\ndownhost=web.example\ndownport=81\n", builtIn},
      {"empty keys", "[site]\nhost=\nport=\n", builtIn},
      {"host and port", "[site]\nhost=site.example\nport=8400\n", "site.example:8400"},
      {"port 80", "[site]\nhost=site.example\nport=80\n", "site.example"},
  };
  for (const Case& c : cases) {
    folders_.WriteIni(c.ini);
    CAppContext context;
    EXPECT_EQ(context.SiteHostWithPort(), c.expected) << c.name;
  }
}

// One INI with every section; logonPort is empty and downport is non-numeric, so -1 and 0 can be
// seen side by side.
TEST_F(Context, EveryKeyIsRead) {
  folders_.WriteIni(
      "[versionUrl]\nUrl=http://stat.example/client/OrinPlayer/OrinPlayerVr.txt\n"
      "[gateway]\nhost=gw.example\nport=8080\nlogonServer=login.example\nlogonPort=\n"
      "downhost=www.example\ndownport=abc\n"
      "[language]\ntype=1\n"
      "[verServer]\nip=ver.example\nport=6000\n"
      "[filesrv]\ndefsrv=files.example\nredirectedsrv1=r1.example\nredirectedsrv2=r2.example\n"
      "[QLControl]\nrunmode=QLInnerTest\n");
  CAppContext context;
  AppConfig c = context.Config();
  EXPECT_EQ(c.versionUrl, "http://stat.example/client/OrinPlayer/OrinPlayerVr.txt");
  EXPECT_EQ(context.GatewayHostWithPort(), "gw.example:8080");
  EXPECT_EQ(context.SignInHost(), "login.example");
  EXPECT_EQ(context.SignInPort(), -1);  // empty
  EXPECT_EQ(context.WebHost(), "www.example");
  EXPECT_EQ(context.WebPort(), 0);  // not numeric
  // Port 0 is left out just as 80 is, so only the host is written.
  EXPECT_EQ(context.WebHostWithPort(), "www.example");
  EXPECT_EQ(context.LanguageNumber(), 1);
  // type=1 selects the English text, so id 124 differs from the default.
  EXPECT_EQ(context.Text(124), "Orin Player");
  EXPECT_EQ(context.VerServerHost(), "ver.example");
  EXPECT_EQ(context.VerServerPort(), 6000);
  EXPECT_EQ(context.DefaultFileServer(), "files.example");
  EXPECT_EQ(context.RedirectedFileServer1(), "r1.example");
  EXPECT_EQ(context.RedirectedFileServer2(), "r2.example");
  EXPECT_EQ(context.RunMode(), "QLInnerTest");
}

// 7 is reported as the number but still gives the Chinese text; -1, empty and non-numeric values
// all give 0; only 1 gives English among these cases.
TEST_F(Context, LanguageNumberRules) {
  struct Case {
    const char* name;
    const char* ini;
    int number;
    const char* text124;
  } cases[] = {
      {"7 reads SimpleChinese", "[language]\ntype=7\n", 7, "Orin播放器"},
      {"-1 keeps the language", "[language]\ntype=-1\n", 0, "Orin播放器"},
      {"empty keeps the language", "[language]\ntype=\n", 0, "Orin播放器"},
      {"not numeric is 0", "[language]\ntype=english\n", 0, "Orin播放器"},
      {"1 is English", "[language]\ntype=1\n", 1, "Orin Player"},
  };
  for (const Case& c : cases) {
    folders_.WriteIni(c.ini);
    CAppContext context;
    EXPECT_EQ(context.LanguageNumber(), c.number) << c.name;
    EXPECT_EQ(context.Text(124), c.text124) << c.name;
  }
}

// The INI uses CRLF and opens with a comment line, so a byte-for-byte compare shows whether the
// file was rewritten at all.
TEST_F(Context, PersistVersionServerWritesOnlyWhatDiffers) {
  const std::string ini = "; settings\r\n[gateway]\r\nhost=gw\r\n[verServer]\r\nip=old.example\r\nport=7000\r\n";
  folders_.WriteIni(ini);
  CAppContext context;

  EXPECT_TRUE(context.PersistVersionServer("old.example", 7000));
  EXPECT_EQ(IniText(), ini);  // nothing to write

  // Only the host differs; a second context reads the new host, and the gateway section and the
  // comment line are still there.
  EXPECT_TRUE(context.PersistVersionServer("new.example", 7000));
  CAppContext reread;
  EXPECT_EQ(reread.VerServerHost(), "new.example");
  EXPECT_EQ(reread.VerServerPort(), 7000);
  EXPECT_EQ(reread.GatewayHost(), "gw");
  EXPECT_NE(IniText().find("; settings"), std::string::npos);
  // The values in memory stay until the next start.
  EXPECT_EQ(context.VerServerHost(), "old.example");

  // Differences are judged against the values in memory (old.example, 7000), not the file: the
  // host matches, so only the port is written and the file keeps new.example.
  EXPECT_TRUE(context.PersistVersionServer("old.example", 7100));
  CAppContext third;
  EXPECT_EQ(third.VerServerHost(), "new.example");  // the host equals the one in memory: not written
  EXPECT_EQ(third.VerServerPort(), 7100);
}

// An empty host, ports of 0 or below and ports above 65535 all return false and leave the file
// unchanged.
TEST_F(Context, PersistVersionServerRefusesBadValuesAndAMissingFile) {
  folders_.WriteIni("[verServer]\nip=old.example\nport=7000\n");
  CAppContext context;
  EXPECT_FALSE(context.PersistVersionServer("", 7000));
  EXPECT_FALSE(context.PersistVersionServer("v.example", 0));
  EXPECT_FALSE(context.PersistVersionServer("v.example", -5));
  EXPECT_FALSE(context.PersistVersionServer("v.example", 70000));  // would be read back as 4464
  EXPECT_EQ(IniText(), "[verServer]\nip=old.example\nport=7000\n");

  // The INI existed when this context was made, so the single missing-file entry comes from this
  // refused write.
  std::filesystem::remove(folders_.program() + "OrinPlayer.ini");
  EXPECT_FALSE(context.PersistVersionServer("v.example", 7001));
  EXPECT_FALSE(std::filesystem::exists(folders_.program() + "OrinPlayer.ini"));  // never created
  EXPECT_EQ(Occurrences(LogText(), kIniMissingLine), 1u);
}

// Storage as the context sees it; it reads the context back, as the course database does.
class FakeStore : public IContextStore {
 public:
  explicit FakeStore(CAppContext& context) : context_(context) {}
  // Every call is counted. With fill false it reports failure and leaves the record alone;
  // otherwise it fills an empty username from the context, so the context is read while it is
  // loading.
  bool InitAppOptions(AppOptionsRecord& record) override {
    ++initCalls;
    if (!fill) return false;
    if (record.username.empty()) record.username = context_.UserName();
    record.downloadnum = 3;
    record.cachepath = "/cache/" + record.username;
    return true;
  }
  bool SaveLearnProgress(const LearnProgressRecord&, const std::string&) override { return false; }

  CAppContext& context_;
  bool fill = true;
  int initCalls = 0;
};

TEST_F(Context, DownloadOptionsAreLoadedFromStorageWhileTheirUserIsEmpty) {
  CAppContext context;
  AppOptionsRecord options = context.GetDownloadOptions();  // no store: the initial values
  EXPECT_EQ(options.username, "");
  EXPECT_EQ(options.downloadnum, 2);
  EXPECT_EQ(options.cachepath, "");

  FakeStore store(context);
  context.SetStore(&store);
  context.SetUserName("li");
  // A failed load is not remembered, so the next call asks the store again.
  store.fill = false;
  EXPECT_EQ(context.GetDownloadOptions().downloadnum, 2);  // a failed load keeps the initial values
  store.fill = true;
  options = context.GetDownloadOptions();
  EXPECT_EQ(options.username, "li");
  EXPECT_EQ(options.downloadnum, 3);
  EXPECT_EQ(options.cachepath, "/cache/li");
  context.GetDownloadOptions();
  EXPECT_EQ(store.initCalls, 2);  // loaded once it succeeded

  // Setting the options directly replaces them, and the store is not asked again (the count stays
  // 2).
  context.SetDownloadOptions("wang", 4, "/other");
  options = context.GetDownloadOptions();
  EXPECT_EQ(options.username, "wang");
  EXPECT_EQ(options.downloadnum, 4);
  EXPECT_EQ(options.cachepath, "/other");
  EXPECT_EQ(store.initCalls, 2);
  // The store is detached here because it was declared after the context and is destroyed before
  // it.
  context.SetStore(nullptr);
}

// Returns false for an empty name on a fresh context and for a repeated name, and true for each
// new one.
TEST_F(Context, SetDataCentreReportsAChange) {
  CAppContext context;
  EXPECT_FALSE(context.SetDataCentre(""));
  EXPECT_TRUE(context.SetDataCentre("idc1.example"));
  EXPECT_FALSE(context.SetDataCentre("idc1.example"));
  EXPECT_TRUE(context.SetDataCentre("idc2.example"));
  EXPECT_EQ(context.DataCentre(), "idc2.example");
}

// Both parts are required: clearing only the user name ends the signed-in state while the cookie
// remains.
TEST_F(Context, SignedInNeedsAUserNameAndACookie) {
  CAppContext context;
  EXPECT_FALSE(context.IsSignedIn());
  context.SetUserName("li");
  EXPECT_FALSE(context.IsSignedIn());
  context.SetServiceCookie("JSESSIONID=1");
  EXPECT_TRUE(context.IsSignedIn());
  context.SetUserName("");
  EXPECT_FALSE(context.IsSignedIn());
}

TEST_F(Context, TakeCommandChecksTheSignedInUser) {
  CAppContext context;
  CommandRecord taken;
  EXPECT_FALSE(context.TakeCommand(taken));  // nothing parsed yet

  ASSERT_EQ(context.ParseCommand("courseId=12&username=li&id=34&lastTime=120&lastPage=4&type=oc&action=download"),
            kCommandOk);
  EXPECT_TRUE(context.TakeCommand(taken));  // nobody signed in
  EXPECT_EQ(taken.courseId, 12);
  EXPECT_EQ(taken.lastTime, 120);
  EXPECT_EQ(taken.action, kCommandDownload);

  context.SetUserName("Li");  // names compare with letter case
  EXPECT_FALSE(context.TakeCommand(taken));
  EXPECT_TRUE(context.PendingCommand().present);  // stays pending for the next sign-in
  context.SetUserName("li");
  EXPECT_TRUE(context.TakeCommand(taken));

  // After ClearCommand there is nothing pending to take.
  context.ClearCommand();
  EXPECT_FALSE(context.TakeCommand(taken));

  // A parse that fails leaves no command to take.
  ASSERT_EQ(context.ParseCommand("courseId=12&username=li&id=34&lastTime=120&type=oc"), kCommandNoLastPage);
  EXPECT_FALSE(context.TakeCommand(taken));
}

// Installations nest like a stack: an inner scope hides the outer context, its end restores the
// outer one, and after the last scope ends Current is null.
TEST_F(Context, GetContextIsTheInstalledContextWhileItsScopeLasts) {
  CAppContext first;
  {
    CProcessService<CAppContext> installed(first);
    first.SetUserName("li");
    EXPECT_EQ(&GetContext(), &first);
    EXPECT_EQ(GetContext().UserName(), "li");
    {
      CAppContext second;  // a nested owner, e.g. a test inside a running client
      CProcessService<CAppContext> alsoInstalled(second);
      EXPECT_EQ(&GetContext(), &second);
      EXPECT_EQ(GetContext().UserName(), "");
    }
    EXPECT_EQ(&GetContext(), &first);
  }
  EXPECT_EQ(CProcessService<CAppContext>::Current(), nullptr);
}

// EXPECT_DEATH runs GetContext in a child process; the entry the child wrote to the log file is
// then read from this process.
TEST_F(Context, GetContextWithoutAnOwnerIsLoggedAndEndsTheProcess) {
  EXPECT_DEATH(GetContext(), "The application context used while no owner has made it");
  EXPECT_NE(LogText().find("Error : The application context used while no owner has made it"), std::string::npos);
}

}  // namespace
}  // namespace orin
