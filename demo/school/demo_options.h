#pragma once
// The command line of orin-demo-school:
//   orin-demo-school --http-port N --site-port S --udp-port M --data DIR [--dc-ports P1,P2,P3] [--media DIR]
// Every flag is optional: without one the fixed default ports serve (the client's built-in hosts
// name them). Port 0 picks a free port.
#include <string>
#include <vector>

namespace orin::demo {

struct DemoOptions {
  int http_port = 8360;
  int site_port = 8364;  // the web site of the site tabs: its own origin
  int udp_port = 6789;
  std::vector<int> dc_ports = {8361, 8362, 8363};
  std::string data_folder;   // ends with "/"
  std::string media_folder;  // ends with "/"
  bool help = false;
};

class CDemoOptions {
 public:
  static constexpr size_t kMaxCentres = 3;

  // Pure function. False with *error for a bad command line.
  static bool Parse(const std::vector<std::string>& arguments, DemoOptions* options, std::string* error);
  static const char* Usage();
};

}  // namespace orin::demo
