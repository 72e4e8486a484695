// Stands in for the client in the updater's tests (the client itself needs a display): notes
// each start's argument text as one line in "client-starts.txt" beside itself; with "--stay" it
// then waits until it is ended, as a running client does.
#include <unistd.h>

#include <fstream>
#include <string>

int main(int argc, char** argv) {
  std::string self(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  self.resize(n > 0 ? static_cast<size_t>(n) : 0);
  std::string text;
  for (int i = 1; i < argc; ++i) text += (i > 1 ? " " : "") + std::string(argv[i]);
  std::ofstream(self.substr(0, self.rfind('/') + 1) + "client-starts.txt", std::ios::app) << text << "\n";
  if (text == "--stay") {
    for (;;) pause();
  }
  return 0;
}
