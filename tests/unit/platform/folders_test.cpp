/*
 * Checks where the folder functions point: program and data folders from override variables, the
 * updater folder under the data folder, and the defaults taken from XDG_DATA_HOME and from
 * /proc/self/exe. It also checks that CreateFolders makes parent folders. Each CFolderScope reads
 * the environment when it is made, so tests change variables first and then open a scope. A
 * scope's folders stay fixed while it lives, and the enclosing scope's folders come back when it
 * ends.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_folders.h"

namespace orin {
namespace {

TEST(Folders, OverridesComeFromTheEnvironmentAndEndWithSlash) {
  test::TempFolders folders;
  // TempFolders puts its own program and data folders in place, and each comes back with a
  // trailing slash. The updater folder below also exists on disk.
  EXPECT_EQ(ProgramFolder(), folders.program());
  EXPECT_EQ(DataFolder(), folders.data());
  EXPECT_EQ(UpdaterFolder(), folders.data() + "QL-Update/");
  EXPECT_TRUE(std::filesystem::is_directory(UpdaterFolder()));
}

TEST(Folders, DefaultDataFolderFollowsXdgAndIsCreated) {
  test::TempFolders folders;
  // With the data override gone, the new scope falls back to XDG_DATA_HOME plus a fixed subpath
  // and creates that folder.
  unsetenv("ORINPLAYER_DATA_DIR");
  setenv("XDG_DATA_HOME", (folders.root() + "xdg").c_str(), 1);
  {
    CFolderScope again;
    EXPECT_EQ(DataFolder(), folders.root() + "xdg/Quillon/QuillonPlayer/");
    EXPECT_TRUE(std::filesystem::is_directory(DataFolder()));
  }
  // Unset again so that later tests do not inherit the temporary XDG folder.
  unsetenv("XDG_DATA_HOME");
}

TEST(Folders, ProgramFolderWithoutOverrideIsTheExecutablesFolder) {
  test::TempFolders folders;
  unsetenv("ORINPLAYER_PROGRAM_DIR");
  CFolderScope again;
  auto exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(ProgramFolder(), exe.parent_path().string() + "/");
}

TEST(Folders, AScopeReadsTheEnvironmentOnceAndTheFoldersBeforeComeBack) {
  test::TempFolders outer;
  EXPECT_EQ(DataFolder(), outer.data());
  EXPECT_EQ(ProgramFolder(), outer.program());
  {
    test::TempFolders inner;
    EXPECT_EQ(DataFolder(), inner.data());
    setenv("ORINPLAYER_DATA_DIR", (inner.root() + "later/").c_str(), 1);
    EXPECT_EQ(DataFolder(), inner.data()) << "read once per scope";
  }
  EXPECT_EQ(DataFolder(), outer.data());
  EXPECT_EQ(ProgramFolder(), outer.program());
}

TEST(Folders, CreateFoldersMakesParentsAndRefusesAFile) {
  test::TempFolders folders;
  EXPECT_TRUE(CreateFolders(folders.root() + "a/b/c/"));
  EXPECT_TRUE(std::filesystem::is_directory(folders.root() + "a/b/c"));
  test::WriteFile(folders.root() + "file", "x");
  // A path that runs through a regular file cannot become a folder, so CreateFolders returns false
  // instead of replacing the file.
  EXPECT_FALSE(CreateFolders(folders.root() + "file/sub"));
}

}  // namespace
}  // namespace orin
