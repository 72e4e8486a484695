#pragma once
// File helpers of the demo school; every descriptor is opened close-on-exec.
#include <optional>
#include <string>
#include <string_view>

namespace orin::demo {

std::optional<std::string> ReadWholeFile(const std::string& path);
// Write-then-rename: a crash leaves the old file or the new one, never half of one.
bool ReplaceFile(const std::string& path, std::string_view bytes);
bool AppendToFile(const std::string& path, std::string_view bytes);
bool IsRegularFile(const std::string& path);
// Size in bytes, or -1 when it is not a readable regular file.
long long FileSize(const std::string& path);
bool CreateFolders(const std::string& path);

}  // namespace orin::demo
