// Feeds arbitrary bytes to the two readers of a command line handed over by a later start: the
// hand-off file (read by the main window's handling of UM_NEW_INSTANCE, with a character count
// from the input's first two bytes) and the window socket's message record (the rest of the
// input written on a connection to a listening socket). The file's text must be UTF-8 without a
// NUL and come back unchanged when written again; the file is taken once; the socket posts at
// most the one message it accepts, with the values the record carries.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/app_context.h"
#include "app/single_instance.h"
#include "fuzz/fuzz_support.h"
#include "platform/hand_off_file.h"
#include "platform/message_queue_window.h"
#include "platform/tick.h"
#include "platform/window_messages.h"
#include "platform/window_socket.h"
#include "ui/logic/new_instance_command.h"

namespace {

using namespace orin;
using fuzz::Check;

constexpr const char* kWindowClass = "__fuzzHandOffWnd__";

class CountingWindow : public INewInstanceWindow {
 public:
  void ShowSignInPage() override { ++calls; }
  void SignOutForCommand() override { ++calls; }
  void CloseAllMediaClients() override { ++calls; }
  void RunPendingCommand() override { ++calls; }
  int calls = 0;
};

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void FuzzFile(uint16_t characters, std::string_view bytes) {
  static CAppContext context;  // nobody signed in: a command that parses waits for the sign-in
  const std::string path = CSingleInstance::HandOffPath();
  WriteBytes(path, bytes);
  CountingWindow window;
  CNewInstanceCommand(context, window).OnNewInstance(characters);
  Check(window.calls <= 1);
  if (characters > 0 && characters <= kMaxCommandLineLength + 1) Check(access(path.c_str(), F_OK) != 0);

  // The reader itself, and the text written back and read again.
  WriteBytes(path, bytes);
  std::string text;
  HandOffResult read = ReadHandOffFile(path, characters, &text);
  Check(read.ok());
  Check(fuzz::IsUtf8(text) && text.find('\0') == std::string::npos);
  Check(text.size() <= 3 * static_cast<size_t>(characters));
  Check(access(path.c_str(), F_OK) != 0);
  Check(Utf8FromUtf16(Utf16FromUtf8(text)) == text);
  Check(WriteHandOffFile(path, text).ok());
  std::string again;
  Check(ReadHandOffFile(path, SIZE_MAX, &again).ok() && again == text);
}

struct SocketRig {
  SocketRig() : window(kWindowClass), path(fuzz::UseOwnFolders() + "hand-off.socket") {
    Check(server.Listen(path) == 0);
    server.Serve(kWindowClass, {UM_NEW_INSTANCE}, [this](const std::string&) { ++refused; });
  }
  CMessageQueueWindow window;
  const std::string path;
  CWindowSocketServer server;
  std::atomic<int> refused{0};
};

void FuzzSocket(std::string_view bytes) {
  static SocketRig rig;
  int before = rig.refused.load();
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, rig.path.c_str(), rig.path.size() + 1);
  Check(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
  (void)!write(fd, bytes.data(), bytes.size());
  close(fd);
  // The record: "OPWM", the message number, wParam and lParam, in host order.
  uint32_t id = 0;
  int64_t values[2] = {0, 0};
  bool whole = bytes.size() >= 24 && bytes.substr(0, 4) == "OPWM";
  if (whole) {
    std::memcpy(&id, bytes.data() + 4, sizeof id);
    std::memcpy(values, bytes.data() + 8, sizeof values);
  }
  // Each connection ends in one posted message or one refusal; wait for whichever comes.
  const uint64_t deadline = TickCountMs() + 5000;
  std::optional<Message> message;
  while (!message && rig.refused.load() == before && TickCountMs() < deadline) {
    message = rig.window.TakeMessage(std::chrono::milliseconds(1));
  }
  Check(message || rig.refused.load() == before + 1);
  if (message) {
    Check(whole && id == UM_NEW_INSTANCE && message->id == UM_NEW_INSTANCE);
    Check(message->wParam == values[0] && message->lParam == values[1]);
  }
  Check(!rig.window.TakeMessage());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseOwnFolders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 2) return 0;
  uint16_t characters = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  std::string_view rest(reinterpret_cast<const char*>(bytes) + 2, size - 2);
  FuzzFile(characters, rest);
  FuzzSocket(rest);
  return 0;
}
