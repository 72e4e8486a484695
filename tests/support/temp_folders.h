#pragma once
// A fresh program folder and data folder for one test. The program folder links the built
// assets ("Language", and later "Flash" and "Skin") so each test can write its own OrinPlayer.ini.
#include <string>

namespace orin::test {

class TempFolders {
 public:
  TempFolders();
  ~TempFolders();
  TempFolders(const TempFolders&) = delete;
  TempFolders& operator=(const TempFolders&) = delete;

  const std::string& root() const { return root_; }          // ends with "/"
  const std::string& program() const { return program_; }    // ends with "/"
  const std::string& data() const { return data_; }          // ends with "/"

  // Writes OrinPlayer.ini in the program folder.
  void WriteIni(const std::string& text) const;

 private:
  std::string root_, program_, data_;
};

// Whole file as bytes ("" when missing), and writing one.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace orin::test
