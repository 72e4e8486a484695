/*
 * Tests how a request target under "/Flash/" is mapped to a file inside a given folder.
 * FlashFilePath cuts off the query and fragment, decodes percent escapes and refuses any path that
 * would leave the folder or name a hidden or empty entry. IsFlashFolderTarget decides from the
 * start of the target alone, and FlashContentType picks the type from the extension.
 */
#include "mediaserver/flash_folder_route.h"

#include <gtest/gtest.h>

namespace orin {
namespace {

// Refused targets include dot segments even when written as escapes, doubled slashes, names
// starting with a dot, an empty name, escaped NUL or backslash, broken escapes, and the prefix in
// another case or as part of a longer name; dots in the query are not checked.
TEST(FlashFolderRoute, ResolvesPlainPathsInsideTheFolderOnly) {
  struct Case {
    const char* target;
    const char* path;  // nullptr: refused
  } cases[] = {
      {"/Flash/QuillonVideoPlayer.html?fileType=1&x=/../y", "/p/Flash/QuillonVideoPlayer.html"},
      {"/Flash/ruffle/core.ruffle.wasm", "/p/Flash/ruffle/core.ruffle.wasm"},
      {"/Flash/my%20page.html#top", "/p/Flash/my page.html"},
      {"/Flash/../OrinPlayer.ini", nullptr},
      {"/Flash/a/../../x", nullptr},
      {"/Flash/%2e%2e/x", nullptr},
      {"/Flash/a%2F..%2F..%2Fx", nullptr},
      {"/Flash/.hidden", nullptr},
      {"/Flash/a//b", nullptr},
      {"/Flash/", nullptr},
      {"/Flash/a%00.html", nullptr},
      {"/Flash/a%5c..%5cb", nullptr},
      {"/Flash/a%2", nullptr},
      {"/Flash/a%zz", nullptr},
      {"/flash/a.html", nullptr},
      {"/Flashy/a.html", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::string path;
    bool resolved = FlashFilePath(c.target, "/p/Flash/", &path);
    EXPECT_EQ(resolved, c.path != nullptr);
    if (c.path) {
      EXPECT_EQ(path, c.path);
    }
  }
  // Only the start of the target counts, so "/Flash/" inside a query does not route.
  EXPECT_TRUE(IsFlashFolderTarget("/Flash/x?y"));
  EXPECT_FALSE(IsFlashFolderTarget("/x.flv?path=/Flash/"));
}

// The extension is matched without regard to case, as ".WASM" shows, and a name without one gets
// the generic binary type.
TEST(FlashFolderRoute, ContentTypes) {
  EXPECT_EQ(FlashContentType("/p/Flash/x.WASM"), "application/wasm");
  EXPECT_EQ(FlashContentType("/p/Flash/x.html"), "text/html; charset=utf-8");
  EXPECT_EQ(FlashContentType("/p/Flash/x.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(FlashContentType("/p/Flash/x.swf"), "application/x-shockwave-flash");
  EXPECT_EQ(FlashContentType("/p/Flash/x"), "application/octet-stream");
}

}  // namespace
}  // namespace orin
