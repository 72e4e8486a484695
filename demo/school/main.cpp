// orin-demo-school: the stand-in for the school's service on 127.0.0.1 (see README.md here).
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "demo_options.h"
#include "demo_school.h"

int main(int argc, char** argv) {
  using orin::demo::CDemoOptions;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  orin::demo::DemoOptions options;
  std::string error;
  if (!CDemoOptions::Parse(arguments, &options, &error)) {
    std::fprintf(stderr, "orin-demo-school: %s\n%s", error.c_str(), CDemoOptions::Usage());
    return 2;
  }
  if (options.help) {
    std::fputs(CDemoOptions::Usage(), stdout);
    return 0;
  }

  // A peer that goes away mid-reply must not end the process; SIGTERM and SIGINT are taken by
  // sigwait below, so every thread started from here on has them blocked.
  signal(SIGPIPE, SIG_IGN);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  orin::demo::CDemoSchool school(options);
  if (!school.Start(&error)) {
    std::fprintf(stderr, "orin-demo-school: %s\n", error.c_str());
    school.Stop();
    return 1;
  }
  std::printf("%s\n", school.ReadyLine().c_str());
  std::fflush(stdout);

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  std::fprintf(stderr, "orin-demo-school: stopping on signal %d\n", signal_number);
  school.Stop();
  return 0;
}
