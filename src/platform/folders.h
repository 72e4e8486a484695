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

// Per-user folder of the sockets and lock files of running programs: $XDG_RUNTIME_DIR when it is
// a folder owned by this user that nobody else may enter; else the temporary folder's
// "orinplayer-<uid>/", created with mode 0700 (a folder of ours found more open is closed to
// others first). "" when neither is safe: that name is something else than a folder, or another
// user's. Read on every call.
std::string RuntimeFolder();

// Creates a folder and all missing parents; true when it exists afterwards.
bool CreateFolders(const std::string& path);

bool FileExists(const std::string& path);

// The folders are read from the environment once per process. A CFolderScope reads them again
// for as long as it lives (on the first call in the scope, so the environment may still change
// before that), and the folders from before come back when it ends. Start-up needs none; a test
// that points the environment at its own folders holds one. Scopes end in reverse order.
class CFolderScope {
 public:
  CFolderScope();
  ~CFolderScope();
  CFolderScope(const CFolderScope&) = delete;
  CFolderScope& operator=(const CFolderScope&) = delete;

  struct Cache;

 private:
  Cache* previous_;
};

}  // namespace orin
