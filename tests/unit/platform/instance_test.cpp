// The pieces that let one process of a user find another: the runtime folder, the instance lock,
// the hand-off file and window messages over a Unix-domain socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/folders.h"
#include "platform/hand_off_file.h"
#include "platform/instance_lock.h"
#include "platform/message_queue_window.h"
#include "platform/window_socket.h"
#include "support/temp_folders.h"
#include "support/wait_until.h"

namespace orin {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Owner and group id that the root-only tests give files and processes, so that they belong to
// another user.
constexpr uid_t kNobody = 65534;

// lstat reports on the path itself rather than on a link's target. If lstat fails, info stays
// zeroed and the result is 0.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Restores an environment variable when the test ends.
class EnvScope {
 public:
  // Records whether the variable was set at all, so a variable set to an empty string is restored
  // as set and one that was unset is removed again.
  explicit EnvScope(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) saved_ = value;
    had_ = std::getenv(name) != nullptr;
  }
  ~EnvScope() {
    if (had_) {
      setenv(name_, saved_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string saved_;
  bool had_ = false;
};

// --- runtime folder ---------------------------------------------------------------------------

TEST(RuntimeFolder, APrivateXdgRuntimeDirIsUsedAndAnOpenOneIsNot) {
  // TMPDIR points into the test folder so the fallback folder is created there.
  test::TempFolders folders;
  EnvScope runtime("XDG_RUNTIME_DIR");
  EnvScope tmp("TMPDIR");
  setenv("TMPDIR", folders.root().c_str(), 1);

  const std::string xdg = folders.root() + "xdg-runtime";
  ASSERT_EQ(mkdir(xdg.c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
  // A folder made 0700 by the current user is taken as it is, with a slash added.
  EXPECT_EQ(RuntimeFolder(), xdg + "/");

  // Others may enter it: the fallback in the temporary folder, made 0700.
  chmod(xdg.c_str(), 0755);
  // The fallback is TMPDIR followed by orinplayer- and the user id.
  const std::string fallback = folders.root() + "orinplayer-" + std::to_string(getuid()) + "/";
  EXPECT_EQ(RuntimeFolder(), fallback);
  EXPECT_EQ(ModeOf(fallback), 0700u);

  // Unset, or not an absolute path: the fallback too; one of ours found open is closed again.
  unsetenv("XDG_RUNTIME_DIR");
  // The fallback is opened up to 0777 here to show that RuntimeFolder tightens it back to 0700
  // before handing it out.
  chmod(fallback.c_str(), 0777);
  EXPECT_EQ(RuntimeFolder(), fallback);
  EXPECT_EQ(ModeOf(fallback), 0700u);
  // A relative value is treated like an unset one.
  setenv("XDG_RUNTIME_DIR", "relative/run", 1);
  EXPECT_EQ(RuntimeFolder(), fallback);
}

TEST(RuntimeFolder, AFallbackThatIsALinkOrAnotherUsersIsRefused) {
  test::TempFolders folders;
  EnvScope runtime("XDG_RUNTIME_DIR");
  EnvScope tmp("TMPDIR");
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", folders.root().c_str(), 1);
  const std::string fallback = folders.root() + "orinplayer-" + std::to_string(getuid());

  // Somebody put a link there, pointing at a folder of theirs.
  fs::create_directory(folders.root() + "theirs");
  // A link in the fallback's place makes RuntimeFolder return an empty string instead of following
  // it.
  fs::create_directory_symlink(folders.root() + "theirs", fallback);
  EXPECT_EQ(RuntimeFolder(), "");
  fs::remove(fallback);

  // The checks above still count when the rest of the test is skipped without root.
  if (getuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  ASSERT_EQ(mkdir(fallback.c_str(), 0700), 0);
  ASSERT_EQ(chown(fallback.c_str(), kNobody, kNobody), 0);
  // A real folder owned by another user is refused just like the link.
  EXPECT_EQ(RuntimeFolder(), "");
}

// --- instance lock ----------------------------------------------------------------------------

TEST(InstanceLock, OneHolderAtATimeNamedByItsPid) {
  test::TempFolders folders;
  const std::string path = folders.root() + "instance.lock";
  CInstanceLock first;
  // The lock file is created with mode 0600.
  ASSERT_EQ(first.TryAcquire(path), CInstanceLock::Result::Acquired);
  EXPECT_EQ(ModeOf(path), 0600u);

  // Every open of the file is its own claim, so a second one in this process stands for another process.
  CInstanceLock second;
  EXPECT_EQ(second.TryAcquire(path), CInstanceLock::Result::HeldByOther);
  EXPECT_EQ(second.OwnerPid(), 0) << "the holder has not named itself yet";
  ASSERT_TRUE(first.WriteOwnerPid());
  EXPECT_EQ(second.OwnerPid(), getpid());
  EXPECT_FALSE(second.WriteOwnerPid()) << "only the holder writes";

  // After Release, the second object's new try succeeds, so the claim was tied to the first
  // object's open file.
  first.Release();
  EXPECT_EQ(second.TryAcquire(path), CInstanceLock::Result::Acquired);
  EXPECT_EQ(second.OwnerPid(), 0) << "the earlier holder's id is gone until the new one writes its own";
}

TEST(InstanceLock, TheSystemReleasesTheLockOfAProcessThatDied) {
  test::TempFolders folders;
  const std::string path = folders.root() + "instance.lock";
  // The pipe makes the parent wait until the child both holds the lock and has written its pid, so
  // the checks below do not race the child's start.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CInstanceLock held;
    if (held.TryAcquire(path) == CInstanceLock::Result::Acquired && held.WriteOwnerPid()) {
      ssize_t ignored = write(ready[1], "x", 1);
      (void)ignored;
    }
    // pause keeps the child, and with it the lock, alive until the parent kills it. _exit keeps
    // the child from running the exit handlers it copied from the parent.
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  CInstanceLock mine;
  EXPECT_EQ(mine.TryAcquire(path), CInstanceLock::Result::HeldByOther);
  EXPECT_EQ(mine.OwnerPid(), child);
  // Killing and reaping the child closes its open file, so the next try succeeds without any
  // explicit release.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(mine.TryAcquire(path), CInstanceLock::Result::Acquired);
  close(ready[0]);
  close(ready[1]);
}

TEST(InstanceLock, ALinkOrAnotherUsersFileIsRefused) {
  test::TempFolders folders;
  const std::string path = folders.root() + "instance.lock";
  test::WriteFile(folders.root() + "elsewhere", "");
  // The lock path is a link to another file, and TryAcquire refuses it, storing EPERM through the
  // optional error pointer.
  fs::create_symlink(folders.root() + "elsewhere", path);
  int error = 0;
  CInstanceLock lock;
  EXPECT_EQ(lock.TryAcquire(path, &error), CInstanceLock::Result::Failed);
  EXPECT_EQ(error, EPERM);

  if (getuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
  fs::remove(path);
  test::WriteFile(path, "1\n");
  // A regular lock file owned by another user is refused the same way.
  ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
  CInstanceLock other;
  EXPECT_EQ(other.TryAcquire(path, &error), CInstanceLock::Result::Failed);
  EXPECT_EQ(error, EPERM);
}

// --- hand-off file ----------------------------------------------------------------------------

TEST(HandOffFile, Utf16LittleEndianWithOneNulAndNoMarkReadOnce) {
  test::TempFolders folders;
  const std::string path = folders.data() + "hand-off";
  // The text is stored as UTF-16 little-endian with no byte-order mark. Eight units plus a closing
  // NUL give 9 characters and 18 bytes.
  const HandOffResult written = WriteHandOffFile(path, "id=2&u=李");
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.characters, 9u) << "eight characters and the NUL";
  EXPECT_EQ(test::ReadFile(path), std::string("i\0d\0=\0002\0&\0u\0=\0\x4e\x67\0\0", 18));
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folders.data()), fs::directory_iterator()), 1)
      << "no temporary file stays behind";

  std::string text;
  // The reader is given the character count that the writer returned.
  const HandOffResult read = ReadHandOffFile(path, written.characters, &text);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(text, "id=2&u=李");
  EXPECT_FALSE(fs::exists(path)) << "deleted after reading";
  // Once the file is gone, a second read fails at the open stage.
  EXPECT_EQ(ReadHandOffFile(path, written.characters, &text).stage, HandOffResult::kOpen);
}

TEST(HandOffFile, TheCountAndTheFirstNulEndTheText) {
  test::TempFolders folders;
  const std::string path = folders.data() + "hand-off";
  struct Case {
    const char* name;
    std::string bytes;
    size_t characters;
    std::string text;
  } cases[] = {
      {"count shorter than the text", std::string("a\0b\0c\0\0\0", 8), 2, "ab"},
      {"NUL before the count", std::string("a\0\0\0c\0\0\0", 8), 4, "a"},
      {"count beyond the file", std::string("a\0b\0", 4), 1000000, "ab"},
      {"odd last byte", std::string("a\0b", 3), 2, "a"},
      {"surrogate pair", std::string("\x3d\xd8\x00\xde\0\0", 6), 3, "\xF0\x9F\x98\x80"},
      {"lone surrogate", std::string("\x3d\xd8x\0\0\0", 6), 3, "\xEF\xBF\xBDx"},
  };
  // Reading stops at whichever comes first: the given count, the first NUL unit or the end of the
  // file. Count 2 gives "ab", a NUL as the second unit gives "a", and a count of a million stops
  // at the end of the 4-byte file. A 3-byte file drops its stray last byte, a surrogate pair
  // becomes one four-byte UTF-8 character, and a lone surrogate does not swallow the x after it.
  for (const Case& c : cases) {
    test::WriteFile(path, c.bytes);
    // Each row's file is given the 0600 mode that WriteHandOffFile creates.
    chmod(path.c_str(), 0600);
    std::string text;
    ASSERT_TRUE(ReadHandOffFile(path, c.characters, &text).ok()) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST(HandOffFile, ALinkIsRefusedAndReplacedNeverWrittenThrough) {
  test::TempFolders folders;
  const std::string path = folders.data() + "hand-off";
  const std::string target = folders.root() + "precious";
  test::WriteFile(target, "keep");
  fs::create_symlink(target, path);
  std::string text;
  // Reading through the link fails at the open stage with EPERM.
  const HandOffResult read = ReadHandOffFile(path, 5, &text);
  EXPECT_EQ(read.stage, HandOffResult::kOpen);
  EXPECT_EQ(read.error, EPERM);

  // Writing replaces the link with a regular file, so the target keeps its text.
  ASSERT_TRUE(WriteHandOffFile(path, "x").ok());
  EXPECT_EQ(test::ReadFile(target), "keep");
  EXPECT_FALSE(fs::is_symlink(path));

  if (getuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
  // Once the file belongs to another user, reading is refused at open and the file is not deleted.
  ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(ReadHandOffFile(path, 2, &text).stage, HandOffResult::kOpen);
  EXPECT_TRUE(fs::exists(path)) << "another user's file is left alone";
}

TEST(HandOffFile, AFolderThatCannotTakeTheFileFailsAtCreation) {
  test::TempFolders folders;
  // A missing parent folder is reported as stage kCreate with ENOENT.
  const HandOffResult written = WriteHandOffFile(folders.root() + "missing/hand-off", "x");
  EXPECT_EQ(written.stage, HandOffResult::kCreate);
  EXPECT_EQ(written.error, ENOENT);
}

// --- window messages over a socket ------------------------------------------------------------

class WindowSocketTest : public ::testing::Test {
 protected:
  // The socket path ends in the window class name used below.
  void SetUp() override { path_ = folders_.root() + "__TestWnd__"; }

  // What the server logged, one line each.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(lines_lock_);
    return lines_;
  }
  // The returned logger appends under lines_lock_, and Lines copies under the same lock, since the
  // server can log while the test is polling.
  std::function<void(const std::string&)> Logger() {
    return [this](const std::string& line) {
      std::lock_guard<std::mutex> guard(lines_lock_);
      lines_.push_back(line);
    };
  }

  test::TempFolders folders_;
  std::string path_;
  std::mutex lines_lock_;
  std::vector<std::string> lines_;
};

TEST_F(WindowSocketTest, AMessageReachesTheWindowOfTheClassIncludingOnesQueuedBeforeServing) {
  CMessageQueueWindow window("__TestWnd__");
  CWindowSocketServer server;
  ASSERT_EQ(server.Listen(path_), 0);
  // The listening socket is made 0600, so only its owner can connect.
  EXPECT_EQ(ModeOf(path_) & 0777, 0600u);

  // Sent while the receiver is still starting: it waits in the socket's queue.
  CRemoteWindow early;
  // Find and Post succeed before Serve runs. The record waits in the socket until Serve accepts it
  // and hands it to the window of that class.
  ASSERT_EQ(early.Find(path_), 0);
  ASSERT_EQ(early.Post(2034, 0, 57), 0);

  // Only message 2034 is taken for windows of class __TestWnd__, and anything refused is reported
  // through the logger.
  server.Serve("__TestWnd__", {2034}, Logger());
  std::optional<Message> first = window.TakeMessage(milliseconds(5000));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->id, 2034u);
  EXPECT_EQ(first->wParam, 0);
  EXPECT_EQ(first->lParam, 57);

  CRemoteWindow later;
  ASSERT_EQ(later.Find(path_), 0);
  // The values -1 and 2 to the 40th show that both parameters cross the socket as signed 64-bit
  // values without loss.
  ASSERT_EQ(later.Post(2034, -1, 1LL << 40), 0);
  std::optional<Message> second = window.TakeMessage(milliseconds(5000));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->wParam, -1);
  EXPECT_EQ(second->lParam, 1LL << 40);
  // A clean exchange logs nothing.
  EXPECT_TRUE(Lines().empty());

  server.Stop();
  // After Stop, Find on the same path fails with ENOENT.
  EXPECT_FALSE(fs::exists(path_)) << "the socket file goes with the server";
  CRemoteWindow none;
  EXPECT_EQ(none.Find(path_), ENOENT);
}

TEST_F(WindowSocketTest, OtherMessagesAndBrokenRecordsAreDroppedWithALine) {
  CMessageQueueWindow window("__TestWnd__");
  CWindowSocketServer server;
  ASSERT_EQ(server.Listen(path_), 0);
  server.Serve("__TestWnd__", {2034}, Logger());

  CRemoteWindow other;
  ASSERT_EQ(other.Find(path_), 0);
  // 2046 is not in the list of ids that Serve accepts.
  ASSERT_EQ(other.Post(2046, 0, 0), 0);

  // Half a record, then the sender goes.
  int raw = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path_.c_str());
  ASSERT_EQ(connect(raw, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Only the first five bytes of a record are sent before the socket closes, so the server reads a
  // short record.
  ASSERT_EQ(write(raw, "OPWM\x01", 5), 5);
  close(raw);

  // Up to ten seconds are allowed for both lines, and the refused id is expected to be logged
  // before the broken record.
  ASSERT_TRUE(test::WaitUntil([&] { return Lines().size() == 2; }, std::chrono::seconds(10)));
  EXPECT_EQ(Lines()[0], "Error : window message 2046 is not taken from other programs");
  EXPECT_EQ(Lines()[1], "Error : a window message arrived incomplete or garbled and is dropped");
  // Neither message reaches the window.
  EXPECT_FALSE(window.TakeMessage(milliseconds(100)).has_value());
}

TEST_F(WindowSocketTest, APathTooLongForASocketIsRefused) {
  CWindowSocketServer server;
  // The name is longer than the path field of sockaddr_un can hold, so both the server and the
  // client fail with ENAMETOOLONG.
  EXPECT_EQ(server.Listen("/tmp/" + std::string(200, 'x')), ENAMETOOLONG);
  CRemoteWindow window;
  EXPECT_EQ(window.Find("/tmp/" + std::string(200, 'x')), ENAMETOOLONG);
}

// Another user at either end. The sockets lie in a folder everybody may enter for this test.
TEST_F(WindowSocketTest, AnotherUserIsRefusedAtBothEnds) {
  if (getuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const std::string shared = folders_.root() + "shared/";
  fs::create_directory(shared);
  // The test folder at 0755 and the shared folder at 0777 let the other user reach the socket and
  // create one there.
  chmod(folders_.root().c_str(), 0755);
  chmod(shared.c_str(), 0777);
  const std::string path = shared + "__TestWnd__";

  // Another user posts to our window.
  CMessageQueueWindow window("__TestWnd__");
  CWindowSocketServer server;
  ASSERT_EQ(server.Listen(path), 0);
  // Socket mode 0666 lets the other user connect, so only the server's check of the peer's user
  // can refuse the message.
  chmod(path.c_str(), 0666);
  server.Serve("__TestWnd__", {2034}, Logger());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is dropped before the user, because after setuid the process could no longer
    // change its group. Exit codes 2 and 3 tell a failed drop or a failed connect apart from
    // success.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(3);
    // A full 24-byte record written by hand and sent as the other user.
    const char record[24] = {'O', 'P', 'W', 'M', '\xf2', '\x07', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
    // The server may hang up before the record is out: that is a refusal too.
    ssize_t ignored = send(fd, record, sizeof record, MSG_NOSIGNAL);
    (void)ignored;
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user reached the socket";
  ASSERT_TRUE(test::WaitUntil([&] { return !Lines().empty(); }, std::chrono::seconds(10)));
  // The server logs the refusal with the peer's user id and delivers nothing to the window.
  EXPECT_EQ(Lines()[0], "Error : a window message from another user is refused. [uid = 65534]");
  EXPECT_FALSE(window.TakeMessage(milliseconds(200)).has_value());
  // Stop removes the socket file, so the child below can bind to the same path.
  server.Stop();

  // Another user listens where we look for our window.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // The other user's socket is made 0666, so file permissions alone do not stop Find.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || chmod(path.c_str(), 0666) != 0 ||
        listen(fd, 4) != 0) {
      _exit(3);
    }
    ssize_t ignored = write(ready[1], "x", 1);
    (void)ignored;
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  CRemoteWindow theirs;
  // Find refuses a socket that another user is listening on, with EPERM.
  EXPECT_EQ(theirs.Find(path), EPERM);
  // Killing and reaping the child ends its listener before the test returns.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace orin
