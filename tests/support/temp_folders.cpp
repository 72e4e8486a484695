/*
 * Builds a unique temporary root holding program/ and data/ folders, links the built assets into
 * program/ and points ORINPLAYER_PROGRAM_DIR and ORINPLAYER_DATA_DIR at them. The destructor
 * unsets both variables and deletes the tree. ReadFile and WriteFile read and write whole files as
 * bytes.
 */
#include "support/temp_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace orin::test {

TempFolders::TempFolders() {
  std::string pattern = (fs::temp_directory_path() / "orin-test-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a mutable buffer; a null
  // result throws rather than leaving empty paths.
  char* made = mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  root_ = std::string(made) + "/";
  program_ = root_ + "program/";
  data_ = root_ + "data/";
  fs::create_directories(program_);
  fs::create_directories(data_);
  // Assets absent from ORIN_ASSETS_DIR are skipped, so program/ may lack some links.
  for (const char* asset : {"Language", "Flash", "Skin", "Res"}) {
    fs::path source = fs::path(ORIN_ASSETS_DIR) / asset;
    if (fs::exists(source)) fs::create_directory_symlink(source, fs::path(program_) / asset);
  }
  setenv("ORINPLAYER_PROGRAM_DIR", program_.c_str(), 1);
  setenv("ORINPLAYER_DATA_DIR", data_.c_str(), 1);
}

TempFolders::~TempFolders() {
  unsetenv("ORINPLAYER_PROGRAM_DIR");
  unsetenv("ORINPLAYER_DATA_DIR");
  std::error_code ignored;
  // remove_all deletes the symlinks themselves, not the asset folders; errors are ignored so the
  // destructor cannot throw.
  fs::remove_all(root_, ignored);
}

void TempFolders::WriteIni(const std::string& text) const { WriteFile(program_ + "OrinPlayer.ini", text); }

// For a missing file nothing is copied and "" comes back.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace orin::test
