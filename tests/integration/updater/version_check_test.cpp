// The client's version check against the demo school's look-up and version server.
#include "updater/version_check.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <thread>

#include "app/app_context.h"
#include "common/log.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "support/demo_school_process.h"
#include "support/http_get.h"
#include "support/scripted_prompt.h"
#include "support/service_scopes.h"
#include "support/temp_folders.h"

namespace orin::test {
namespace {

// One demo school serves every test in the program, while each test gets fresh folders and a
// context read from an INI that names that demo as the web host.
class VersionCheckTest : public ::testing::Test {
 protected:
  // The statics are built on the first call and destroyed in reverse order at exit, so demoFolders
  // outlives the demo process that keeps its data there.
  static DemoSchoolProcess& Demo() {
    static TempFolders demoFolders;
    static DemoSchoolProcess demo(ORIN_DEMO_SCHOOL_EXE, demoFolders.root() + "demo-data/");
    return demo;
  }

  void SetUp() override {
    ASSERT_TRUE(Demo().Started()) << Demo().Error();
    // The demo is shared, so it is reset before each test; any status other than 200 stops the
    // test here.
    ASSERT_EQ(HttpGet(Demo().Url("/_demo/reset")).status, 200);
    // The folders must exist before WriteIni, which writes through them and then builds the
    // context.
    folders_ = std::make_unique<TempFolders>();
    WriteIni("");
  }
  void TearDown() override {
    // Undoes SetUp in reverse order: the context goes before the folders its INI came from.
    context_.reset();
    folders_.reset();
  }

  // OrinPlayer.ini naming the demo as the web host, plus `extra` lines.
  void WriteIni(const std::string& extra) {
    // Lines end in CRLF; `extra` follows the gateway section, so it can open sections of its own,
    // as in WriteIni("[QLControl]\r\nrunmode=QLInnerTest\r\n").
    folders_->WriteIni("[gateway]\r\ndownhost=127.0.0.1\r\ndownport=" + std::to_string(Demo().HttpPort()) + "\r\n" +
                       extra);
    // emplace drops the previous scope first, so each call leaves exactly one context; code that
    // writes the INI through folders_ directly must emplace again itself.
    context_.emplace();  // reads the INI just written
  }
  static Json::Value DemoJson(const std::string& target) { return HttpGet(Demo().Url(target)).JsonBody(); }
  // The demo's request log once it has stopped growing.
  static Json::Value Requests() {
    Json::Value all = DemoJson("/_demo/requests");
    // Polls every 50 ms until the count stays the same for three polls in a row, or after 100
    // polls (about five seconds), so datagrams that arrive late are still counted; only sizes are
    // compared.
    for (int quiet = 0, polls = 0; quiet < 3 && polls < 100; ++polls) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      Json::Value again = DemoJson("/_demo/requests");
      quiet = again.size() == all.size() ? quiet + 1 : 0;
      all = again;
    }
    return all;
  }
  static int CountServer(const Json::Value& log, const std::string& server) {
    int count = 0;
    // The comparison adds 1 for each entry from that server and 0 for the others.
    for (const Json::Value& entry : log) count += entry["server"].asString() == server;
    return count;
  }
  std::string LogText() const { return ReadFile(folders_->data() + "Log/log.txt"); }
  // An Update in the program folder that notes its arguments, one per line.
  std::string PlaceUpdaterStandIn() const {
    const std::string notes = folders_->root() + "updater-arguments.txt";
    // The script appends each argument as its own line, so a command line passed as one argument
    // yields one line; chmod makes it runnable.
    WriteFile(folders_->program() + "Update",
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + notes + "'\n");
    chmod((folders_->program() + "Update").c_str(), 0755);
    return notes;
  }
  static std::string WaitForFile(const std::string& path) {
    // Up to 200 tries 25 ms apart (about five seconds); it returns whatever the file then holds,
    // which may be "".
    for (int i = 0; i < 200 && ReadFile(path).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return ReadFile(path);
  }

  std::unique_ptr<TempFolders> folders_;
  std::optional<test::ContextScope> context_;
};

TEST_F(VersionCheckTest, UpToDateRepliesLetTheClientStart) {
  // The demo's up-to-date reply is exactly 32 bytes; "header" sends an offer's bare 32-byte header.
  for (const char* shape : {"normal", "header"}) {
    HttpGet(Demo().Url(std::string("/_demo/version?reply=") + shape +
                       (std::string(shape) == "header" ? "&latest=9.0.0.0" : "")));
    // Each round rebuilds the context, so both reply shapes start from the same settings.
    WriteIni("");
    CVersionCheck check(GetContext());
    std::string url;
    EXPECT_EQ(check.QueryVersionServer(url), kVersionUpToDate) << shape;
    EXPECT_FALSE(check.CheckForUpdate("courseId=1")) << shape;
    EXPECT_NE(LogText().find("Infor : Verify Update from Version Server, It is the latest version."), std::string::npos)
        << shape;
  }
  Json::Value log = Requests();
  // Two rounds, each calling QueryVersionServer and CheckForUpdate, give the expected minimum of
  // four datagrams; rfind(…, 0) == 0 is a starts-with test.
  EXPECT_GE(CountServer(log, "udp"), 4);
  for (const Json::Value& entry : log) {
    if (entry["server"].asString() == "udp") {
      EXPECT_EQ(entry["note"].asString().rfind("client 3.0.0.0", 0), 0u) << entry;
    }
  }
}

TEST_F(VersionCheckTest, AShortOfferIsMinusFourAndTheClientStartsAfterTheWarning) {
  HttpGet(Demo().Url("/_demo/version?latest=9.0.0.0&reply=short"));
  CVersionCheck check(GetContext());
  std::string url;
  EXPECT_EQ(check.QueryVersionServer(url), kVersionReplyShort);
  EXPECT_FALSE(check.CheckForUpdate(""));
  EXPECT_NE(LogText().find("Warning:Verify Update from Version Server Failed! Then Check Update From Http."),
            std::string::npos);
  EXPECT_FALSE(FileExists(folders_->root() + "updater-arguments.txt"));
}

TEST_F(VersionCheckTest, InnerTestRunModeSendsNothingAndLogsNothing) {
  WriteIni("[QLControl]\r\nrunmode=QLInnerTest\r\n");
  HttpGet(Demo().Url("/_demo/version?latest=9.0.0.0"));
  // The log is cleared last, so only requests made during the check itself can show up in it.
  HttpGet(Demo().Url("/_demo/requests?clear=1"));
  const std::string notes = PlaceUpdaterStandIn();
  const std::string before = LogText();
  EXPECT_FALSE(CVersionCheck(GetContext()).CheckForUpdate("x"));
  Json::Value log = Requests();
  EXPECT_EQ(log.size(), 0u) << log;
  EXPECT_EQ(LogText(), before);
  EXPECT_EQ(ReadFile(notes), "");
}

TEST_F(VersionCheckTest, ANewLookUpHostIsWrittenAndAskedInTheSameRun) {
  // The INI names a version server that does not resolve; the look-up names another.
  WriteIni("[verServer]\r\nip=version.invalid\r\nport=" + std::to_string(Demo().UdpPort()) + "\r\n");
  HttpGet(Demo().Url("/_demo/version?idcList=localhost"));
  HttpGet(Demo().Url("/_demo/requests?clear=1"));
  CVersionCheck check(GetContext());
  std::string url;
  EXPECT_EQ(check.QueryVersionServer(url), kVersionUpToDate) << LogText();
  EXPECT_EQ(CountServer(Requests(), "udp"), 1) << "the datagram went to the new host";
  const std::string ini = ReadFile(folders_->program() + "OrinPlayer.ini");
  EXPECT_NE(ini.find("ip=localhost"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("version.invalid"), std::string::npos) << ini;

  // Without the look-up (web host down) the configured host is asked, and does not resolve: -7.
  WriteIni("[verServer]\r\nip=version.invalid\r\nport=1\r\n");
  // This overwrites the INI that WriteIni just wrote, moving the web host to an unresolvable name,
  // so the look-up fails and the configured host is used; emplace then reads it again.
  folders_->WriteIni(
      "[gateway]\r\ndownhost=school.invalid\r\ndownport=80\r\n[verServer]\r\nip=version.invalid\r\nport=1\r\n");
  context_.emplace();
  EXPECT_EQ(CVersionCheck(GetContext()).QueryVersionServer(url), CVersionCheck::kQueryHostUnresolved);
  EXPECT_NE(LogText().find("Error : Request for version server ip Failed. Error = 11004, url = "
                           "http://school.invalid/liveCourse.do?action=getLiveServerIdc"),
            std::string::npos)
      << LogText();
}

TEST_F(VersionCheckTest, AnOfferStartsTheUpdaterWithTheProductOfItsUrl) {
  struct Case {
    std::string installer;
    std::string product;
    std::string executable;
  };
  // The third installer name contains the whole second name yet expects QuillonPC, so the product
  // cannot come from the first name found anywhere in it.
  const std::vector<Case> cases = {
      {"OrinPlayer_Setup_9.exe", "Orin播放器", "OrinPlayer"},
      {"QL_School_Setup_9.exe", "OrinSchoolPC端", "OrinSchool"},
      {"QLPC_Setup_9_QL_School_Setup_9.exe", "QuillonPC端", "QuillonPC"},
  };
  for (const Case& c : cases) {
    WriteIni("");
    const std::string notes = PlaceUpdaterStandIn();
    WriteFile(notes, "");
    const std::string url = Demo().Url("/client/OrinPlayer/" + c.installer);
    HttpGet(Demo().Url("/_demo/version?latest=9.0.0.0&url=" + url));
    EXPECT_TRUE(CVersionCheck(GetContext()).CheckForUpdate("courseId=101&username=zhangsan&action=playfile"));
    // For example, the first case expects "<url>;Orin播放器;<program
    // folder>OrinPlayer;courseId=101&username=zhangsan&action=playfile" on a single line.
    EXPECT_EQ(WaitForFile(notes), url + ";" + c.product + ";" + folders_->program() + c.executable +
                                      ";courseId=101&username=zhangsan&action=playfile\n")
        << "one argument: the command line after its leading blank";
    EXPECT_NE(LogText().find("Infor : Verify Update from Version Server, The updating URL = " + url),
              std::string::npos);
  }
}

TEST_F(VersionCheckTest, AMissingUpdaterIsShownAndTheClientStillEnds) {
  HttpGet(Demo().Url("/_demo/version?latest=9.0.0.0"));
  // No Update was placed in the fresh program folder, so starting it fails and its message is
  // recorded by the prompt.
  ScriptedPrompt prompt;
  EXPECT_TRUE(CVersionCheck(GetContext()).CheckForUpdate(""));
  ASSERT_EQ(prompt.calls().size(), 1u);
  EXPECT_EQ(prompt.calls()[0].owner, kNoWindow);
  EXPECT_EQ(prompt.calls()[0].text, "更新程序丢失，请重新安装！");
  EXPECT_EQ(prompt.calls()[0].caption, "Orin播放器");  // the language file's entry 124
  EXPECT_EQ(prompt.calls()[0].style, 16u);
  EXPECT_NE(LogText().find("Error : Start Update Program, but the program file is missing"), std::string::npos);
  // The two spaces after "cmd =" show that the logged command starts with a blank before the URL.
  EXPECT_NE(LogText().find("Error : Prepare to Update, start update process failed! [cmd =  http://127.0.0.1:"),
            std::string::npos)
      << LogText();
}

}  // namespace
}  // namespace orin::test
