#pragma once
// The updater program's steps before its window: moving out of the way of the installer by
// running a copy of itself from the temporary folder, ending the running client, and choosing
// the window's font family.
#include <string>
#include <vector>

namespace orin {

// Any thread. Whether `folder` is `tempFolder` (compared without letter case, after resolving
// links, so "/tmp" and a link to it are one folder).
bool IsSameFolder(const std::string& folder, const std::string& tempFolder);

// Copies `selfPath` to tempFolder + "QL-Update%d" for the first index 0-9 whose file can be
// replaced (a copy that is running cannot, nor another user's file) and starts that copy with
// `argumentText` as its argument text. The copy's path in *copyPath; false when no copy started.
bool RelocateToTempFolder(const std::string& selfPath, const std::string& tempFolder, const std::string& argumentText,
                          std::string* copyPath);

// Ends the first process other than this one that runs as this user and whose executable's file
// name equals that of `clientExecutable` without letter case: asked to end (SIGTERM, so the
// client shuts down in order), killed when still there after `graceMs`. The pid ended, or 0.
int EndRunningClient(const std::string& clientExecutable, int graceMs = 5000);

// The argument list that gives a started program `argumentText` as its argument text: the text
// as one argument, none when it is empty.
std::vector<std::string> ArgumentsFor(const std::string& argumentText);

// The window's font family among the installed `families`: "微软雅黑" or "MSYH" first, else one
// of the SimSun family names, else a CJK sans family of a Linux desktop (Noto Sans CJK SC, Source
// Han Sans SC, WenQuanYi Micro Hei/Zen Hei, Droid Sans Fallback), else the last family examined.
// "SimSun" when the list is empty.
std::string ChooseFontFamily(const std::vector<std::string>& families);

}  // namespace orin
