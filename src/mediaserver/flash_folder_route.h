#pragma once
// The media server's route for the player pages: "/Flash/<path>" names a file of the program's
// "Flash" folder. Pure functions; the server does the sending.
#include <string>
#include <string_view>

namespace orin {

// True when the target's path starts with "/Flash/".
bool IsFlashFolderTarget(std::string_view target);

// The file that `target` names under `flashFolder` (which ends with "/"). False for a path that
// could reach outside the folder or is not plain: "." or ".." segments, empty segments, hidden
// names, "\", NUL or other control bytes, bad %-escapes (all checked after decoding).
bool FlashFilePath(std::string_view target, const std::string& flashFolder, std::string* path);

// Content type by extension; ".wasm" is "application/wasm", as WebAssembly streaming requires.
std::string FlashContentType(std::string_view path);

}  // namespace orin
