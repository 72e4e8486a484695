#pragma once
// INI files read and written by the Windows profile-string rules the configuration relies on:
// section and key names compare without letter case, a value keeps at most 254 characters,
// a missing value reads as the caller's default (empty unless given), and a write replaces one
// value while keeping every other line of the file as it was (written to a temporary file and
// renamed over the old one, so a crash leaves the old or the new file).
#include <string>

namespace orin {

// Reads [section] key=value from the file at `path`; `fallback` when the file, section or key is missing.
std::string ReadIniString(const std::string& path, const std::string& section, const std::string& key,
                          const std::string& fallback = "");

// Sets [section] key=value, adding the section and/or key when missing (and creating the file).
bool WriteIniString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value);

}  // namespace orin
