#pragma once
// A fresh program folder and data folder for one test, and a log of its own (opened in its data
// folder on the first line). The program folder links the built assets ("Language", "Flash",
// "Skin", "Res") so each test can write its own OrinPlayer.ini. The folders and the log from before come
// back when it ends.
#include <string>

#include "common/log.h"
#include "platform/folders.h"

namespace orin::test {

class TempFolders {
 public:
  TempFolders();
  ~TempFolders();
  TempFolders(const TempFolders&) = delete;
  TempFolders& operator=(const TempFolders&) = delete;

  const std::string& root() const { return root_; }        // ends with "/"
  const std::string& program() const { return program_; }  // ends with "/"
  const std::string& data() const { return data_; }        // ends with "/"

  // Writes OrinPlayer.ini in the program folder.
  void WriteIni(const std::string& text) const;

 private:
  std::string root_, program_, data_;
  CFolderScope folderScope_;  // read on the first call, after the environment names the folders
  CLogScope logScope_;
};

// Whole file as bytes ("" when missing), and writing one.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace orin::test
