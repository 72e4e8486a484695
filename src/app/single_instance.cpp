#include "app/single_instance.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/app_context.h"
#include "app/command_record.h"
#include "common/log.h"
#include "platform/folders.h"
#include "platform/hand_off_file.h"
#include "platform/process.h"
#include "platform/window_messages.h"

namespace orin {
namespace {

// Names the data folder in the runtime folder's names (FNV-1a, 64 bits, as 16 hex digits).
std::string DataFolderTag() {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : DataFolder()) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

std::string CSingleInstance::LockPath() {
  const std::string folder = RuntimeFolder();
  return folder.empty() ? "" : folder + kMutexName + "-" + DataFolderTag() + ".lock";
}

std::string CSingleInstance::SocketPath() {
  const std::string folder = RuntimeFolder();
  return folder.empty() ? "" : folder + kMainWndClass + "-" + DataFolderTag();
}

std::string CSingleInstance::HandOffPath() { return DataFolder() + kHandOffFileName; }

bool CSingleInstance::CheckSingleInstance(const std::string& commandLine, CAppContext& context) {
  const std::string refusal = CommandLineRefusal(commandLine);
  if (refusal.empty()) {
    Log("Infor : App Cmd is : %s", commandLine.c_str());
    const int code = context.ParseCommand(commandLine);
    if (code != kCommandOk) Log("Error : IsAppMutex parse command line Failed. Error = %d", code);
  } else {
    Log("Error : App Cmd is refused (%s)", refusal.c_str());
  }

  const std::string lockPath = LockPath();
  if (lockPath.empty()) {
    Log("Error : no private runtime folder (XDG_RUNTIME_DIR or %sorinplayer-%u); running without the "
        "single-instance check",
        TempFolder().c_str(), static_cast<unsigned>(getuid()));
    return false;
  }
  int error = 0;
  switch (lock_.TryAcquire(lockPath, &error)) {
    case CInstanceLock::Result::Acquired: BecomeRunningInstance(); return false;
    case CInstanceLock::Result::Failed:
      Log("Error : the instance lock %s cannot be used. Error = %d", lockPath.c_str(), error);
      return false;
    case CInstanceLock::Result::HeldByOther: break;
  }

  Log("Prompt : New App Instance is Running...");
  return HandOver(commandLine, refusal.empty());
}

bool CSingleInstance::HandOver(const std::string& commandLine, bool commandTaken) {
  const std::string socketPath = SocketPath();
  // Nobody listens: the holder has no main window (yet, or any more).
  const auto noWindow = [](int error) { return error == ENOENT || error == ECONNREFUSED; };
  CRemoteWindow window;
  int found = window.Find(socketPath);
  // A holder that has not written its id yet is between taking the lock and opening its socket.
  for (int waited = 0; noWindow(found) && lock_.OwnerPid() == 0 && waited < kOwnerStartLimitMs; waited += 50) {
    Sleep(50);
    found = window.Find(socketPath);
  }
  if (noWindow(found)) {
    ReplaceLeftOver();
    return false;  // whether or not the left-over could be replaced, this client starts
  }
  if (found != 0) {
    // Another user's socket (EPERM), or a client that takes no connection now: it runs, and it
    // is left alone.
    Log("Error : the running client's window %s cannot be reached. Error = %d; the command line is not handed over",
        socketPath.c_str(), found);
    return true;
  }

  if (!commandTaken) return true;  // refused above: the running client gets nothing
  const HandOffResult written = WriteHandOffFile(HandOffPath(), commandLine);
  if (written.stage == HandOffResult::kCreate) {
    Log("Error : New App Instance creates file Failed. Error = %d", written.error);
    return true;
  }
  if (!written.ok()) {
    Log("Error : New App Instance write file Failed. Error = %d", written.error);
    return true;
  }
  const int posted = window.Post(UM_NEW_INSTANCE, 0, static_cast<intptr_t>(written.characters));
  if (posted != 0) Log("Error : New App Instance post message Failed. Error = %d", posted);
  return true;
}

// The holder has no main window: it did not end when it should have. True when this process
// holds the lock now.
bool CSingleInstance::ReplaceLeftOver() {
  Log("Error : Process did not quit normally!!!");
  const pid_t owner = lock_.OwnerPid();
  const std::string self = CurrentExecutableName();
  bool ours = false;
  if (owner > 0 && owner != getpid()) {
    for (const ProcessEntry& process : ListProcesses()) {
      if (process.pid == owner) ours = process.uid == getuid() && SameNoCase(process.name, self);
    }
  }
  if (!ours) {
    Log("Error : the instance lock's holder [pid = %d] is not a %s of this user; it is left alone", owner,
        self.c_str());
    return false;
  }
  // A client in its last steps of shutting down gets a moment to end by itself.
  if (WaitForProcess(owner, kLeftOverGraceMs) != WaitResult::Exited) {
    Log("Infor : terminating the left-over client [pid = %d]", owner);
    TerminateProcess(owner);
  }
  for (int waited = 0; waited <= kReleaseLimitMs; waited += 50) {
    if (lock_.TryAcquire(LockPath()) == CInstanceLock::Result::Acquired) {
      BecomeRunningInstance();
      return true;
    }
    Sleep(50);
  }
  Log("Error : the instance lock did not come free after the left-over client [pid = %d] ended", owner);
  return false;
}

void CSingleInstance::BecomeRunningInstance() {
  const std::string socketPath = SocketPath();
  const int error = server_.Listen(socketPath);
  if (error != 0) {
    // Nobody could reach this client, so it does not claim to be the one that runs.
    Log("Error : the main window's socket %s cannot be opened. Error = %d; running without the single-instance "
        "check",
        socketPath.c_str(), error);
    lock_.Release();
    return;
  }
  lock_.WriteOwnerPid();
}

void CSingleInstance::ServeMainWindow() {
  server_.Serve(kMainWndClass, {UM_NEW_INSTANCE}, [](const std::string& line) { Log("%s", line.c_str()); });
}

void CSingleInstance::StopServing() { server_.Stop(); }

}  // namespace orin
