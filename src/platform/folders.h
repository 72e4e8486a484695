#pragma once
// Process-wide folders. Every returned folder ends with "/".
#include <string>

namespace orin {

// Folder of the running executable; $ORINPLAYER_PROGRAM_DIR overrides it (tests give each case
// its own program folder with its own OrinPlayer.ini). Holds OrinPlayer.ini, "Language", "Flash", "Skin".
std::string ProgramFolder();

// Per-user data folder: $ORINPLAYER_DATA_DIR, else $XDG_DATA_HOME/Quillon/QuillonPlayer/
// (XDG_DATA_HOME defaults to ~/.local/share). Created with its parents on first use.
// Holds "Log/", "DB/" and the default media cache "OPlayerCourses/".
std::string DataFolder();

// The updater's own folder (its log lives in "Log/" below it): $ORINPLAYER_DATA_DIR + "QL-Update/"
// when the override is set, else $XDG_DATA_HOME/Quillon/QL-Update/. Created on first use.
std::string UpdaterFolder();

// $TMPDIR or /tmp, with a trailing "/".
std::string TempFolder();

// Creates a folder and all missing parents; true when it exists afterwards.
bool CreateFolders(const std::string& path);

bool FileExists(const std::string& path);

// Forgets the cached folders so the next call reads the environment again (tests only).
void ResetFoldersForTests();

}  // namespace orin
