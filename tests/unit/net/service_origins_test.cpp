/*
 * Pins how a service address is parsed into a scheme, a lowercased host and a port. It also pins
 * which URLs CServiceOrigins allows: a URL must match, in scheme, host and port, an origin from
 * the ini file, the data centre in the context, or one added at run time. The media server's own
 * loopback port is refused even when it has been added.
 */
#include "net/service_origins.h"

#include <gtest/gtest.h>

#include "app/app_context.h"
#include "support/service_scopes.h"
#include "support/temp_folders.h"

namespace orin {
namespace {

// With bare set, an address without a scheme is taken as http; without bare, the scheme is
// required. User info, a backslash, percent escapes, an empty host, a second colon, or a port that
// is empty, zero or too large all refuse the address.
TEST(ServiceOrigins, ParsesOnlyPlainHttpOrigins) {
  struct Case {
    const char* address;
    bool bare;
    bool parsed;
    const char* scheme;
    const char* host;
    int port;
  } cases[] = {
      {"http://Video.Example.com/a.flv", false, true, "http", "video.example.com", 80},
      {"HTTPS://h.example:8443/x?y", false, true, "https", "h.example", 8443},
      {"http://[::1]:81/", false, true, "http", "[::1]", 81},
      {"h.example:81", true, true, "http", "h.example", 81},
      {"h.example", true, true, "http", "h.example", 80},
      {"h.example", false, false, "", "", 0},
      {"file:///etc/passwd", false, false, "", "", 0},
      {"ftp://h.example/", false, false, "", "", 0},
      {"http://user@h.example/", false, false, "", "", 0},
      {"http://h.example\\@other/", false, false, "", "", 0},
      {"http://h.example:0/", false, false, "", "", 0},
      {"http://h.example:65536/", false, false, "", "", 0},
      {"http://h.example:/", false, false, "", "", 0},
      {"http://h.ex%61mple/", false, false, "", "", 0},
      {"http:///path", false, false, "", "", 0},
      {"http://a:1:2/", false, false, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    ServiceOrigin origin;
    ASSERT_EQ(ParseServiceOrigin(c.address, c.bare, &origin), c.parsed);
    if (!c.parsed) continue;
    EXPECT_EQ(origin.scheme, c.scheme);
    EXPECT_EQ(origin.host, c.host);
    EXPECT_EQ(origin.port, c.port);
  }
}

TEST(ServiceOrigins, AllowsTheConfiguredAndAnnouncedServersOnly) {
  test::TempFolders folders;
  folders.WriteIni(
      "[gateway]\ndownhost=web.example\ndownport=8080\n"
      "[filesrv]\ndefsrv=video.example\nredirectedsrv1=backup.example:81\nredirectedsrv2=\n");
  test::ContextScope context;
  // The data centre comes from the context, not from the ini file or Add.
  GetContext().SetDataCentre("http://dc2.example:9000/");
  CServiceOrigins origins;
  origins.Add("http://dc3.example:9001/speed.test");
  const int mediaPort = 41000;
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"http://web.example:8080/media/a.flv", true},
      {"http://WEB.example:8080/media/a.flv", true},
      {"http://video.example/a.flv", true},
      {"http://backup.example:81/a.flv", true},
      {"http://dc2.example:9000/a.flv", true},
      {"http://dc3.example:9001/a.flv", true},
      {"http://web.example/media/a.flv", false},  // another port
      {"https://web.example:8080/a.flv", false},  // another scheme
      {"http://dc3.example:9002/a.flv", false},
      {"http://other.example/a.flv", false},
      {"http://127.0.0.1:41000/a.flv", false},
      {"file:///etc/passwd", false},
      {"web.example:8080/a.flv", false},
  };
  // Host case is ignored, but scheme and port must match exactly. A missing port means 80, so
  // web.example without 8080 is refused. The URL must carry its scheme.
  for (const Case& c : cases) EXPECT_EQ(origins.Allows(c.url, mediaPort), c.allowed) << c.url;

  // Even a configured loopback web host is refused when it is the media server itself.
  origins.Add("127.0.0.1:41000");
  EXPECT_FALSE(origins.Allows("http://127.0.0.1:41000/a.flv", mediaPort));
  // localhost on the media port is refused the same way as 127.0.0.1.
  EXPECT_FALSE(origins.Allows("http://localhost:41000/a.flv", mediaPort));
  origins.Clear();
  // Clear drops the origin added at run time.
  EXPECT_FALSE(origins.Allows("http://dc3.example:9001/a.flv", mediaPort));
}

}  // namespace
}  // namespace orin
