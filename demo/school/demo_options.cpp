/*
 * Turns the demo's command-line words into a DemoOptions, starting from the struct's default ports
 * and filling the media and data folders when they are not given. Parse walks the list once,
 * taking each flag's value from the following word, and writes *options only after every word was
 * accepted, so a failure leaves it untouched. Folders get a trailing slash here, so later code can
 * append file names directly.
 */
#include "demo_options.h"

#include <cstdlib>

#include "demo_text.h"

namespace orin::demo {
namespace {

// Adds a range check to ParseDecimal's syntax check; 0 passes and later means any free port. On
// failure *port is left unchanged.
bool ParsePort(const std::string& text, int* port) {
  auto value = ParseDecimal(text);
  if (!value || *value < 0 || *value > 65535) return false;
  *port = static_cast<int>(*value);
  return true;
}

// An empty folder stays empty instead of becoming "/".
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string DefaultDataFolder() {
  const char* temp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; TMPDIR=/var/tmp gives
  // "/var/tmp/orin-demo-school-data/".
  std::string base = temp && *temp ? temp : "/tmp";
  return WithSlash(base) + "orin-demo-school-data/";
}

}  // namespace

const char* CDemoOptions::Usage() {
  return "usage: orin-demo-school [--http-port N] [--site-port S] [--udp-port M] [--data DIR] [--dc-ports P1,P2,P3] "
         "[--media DIR]\n"
         "  Ports default to http 8360, site 8364, udp 6789, data centres 8361,8362,8363; 0 picks a free port.\n"
         "  --data holds the sessions and received progress reports (default $TMPDIR/orin-demo-school-data).\n"
         "  --media is the folder demo/school/make_media.sh fills (default: the source tree's).\n";
}

bool CDemoOptions::Parse(const std::vector<std::string>& arguments, DemoOptions* options, std::string* error) {
  DemoOptions parsed;
  // The built-in media folder from ORIN_DEMO_MEDIA_DIR, which --media replaces.
  parsed.media_folder = ORIN_DEMO_MEDIA_DIR;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& flag = arguments[i];
    // Help is only recorded; parsing goes on, so a later bad word is still reported.
    if (flag == "--help" || flag == "-h") {
      parsed.help = true;
      continue;
    }
    if (flag != "--http-port" && flag != "--site-port" && flag != "--udp-port" && flag != "--data" &&
        flag != "--dc-ports" && flag != "--media") {
      *error = "unknown argument \"" + flag + "\"";
      return false;
    }
    // Every other known flag takes the next word as its value, even one starting with "--".
    if (i + 1 >= arguments.size()) {
      *error = flag + " needs a value";
      return false;
    }
    const std::string& value = arguments[++i];
    if (flag == "--http-port" || flag == "--site-port" || flag == "--udp-port") {
      int* port = flag == "--http-port"   ? &parsed.http_port
                  : flag == "--site-port" ? &parsed.site_port
                                          : &parsed.udp_port;
      if (!ParsePort(value, port)) {
        *error = flag + " must be a port from 0 to 65535, not \"" + value + "\"";
        return false;
      }
    } else if (flag == "--dc-ports") {
      // A later --dc-ports replaces the defaults or an earlier list instead of extending it.
      parsed.dc_ports.clear();
      size_t start = 0;
      // Using <= lets a trailing comma produce an empty last part, which ParsePort rejects;
      // "8361,,8363" fails the same way.
      while (start <= value.size()) {
        size_t comma = value.find(',', start);
        std::string part = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int port = 0;
        if (!ParsePort(part, &port)) {
          *error = "--dc-ports must be 1 to 3 ports separated by commas, not \"" + value + "\"";
          return false;
        }
        parsed.dc_ports.push_back(port);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      // Example: "1,2,3,4" parses four valid ports and is rejected only here by kMaxCentres.
      if (parsed.dc_ports.empty() || parsed.dc_ports.size() > kMaxCentres) {
        *error = "--dc-ports must be 1 to 3 ports separated by commas, not \"" + value + "\"";
        return false;
      }
    } else if (value.empty()) {
      *error = flag + " needs a folder";
      return false;
    } else if (flag == "--data") {
      parsed.data_folder = WithSlash(value);
    } else {
      parsed.media_folder = WithSlash(value);
    }
  }
  // Filled after the loop, so TMPDIR is read only when --data was absent.
  if (parsed.data_folder.empty()) parsed.data_folder = DefaultDataFolder();
  *options = parsed;
  return true;
}

}  // namespace orin::demo
