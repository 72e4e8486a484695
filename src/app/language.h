#pragma once
// The interface language table: text number -> interface text, read from the file of one
// language in the "Language" folder of the program folder. Callers fall back to their own
// built-in Chinese text when Text() is empty, so the client works without any file.
#include <map>
#include <string>
#include <string_view>

namespace orin {

class CLanguage {
 public:
  // Language numbers; any number outside 1-5 reads the Simplified Chinese file.
  static constexpr int kSimpleChinese = 0;
  static constexpr int kEnglish = 1;
  static constexpr int kJapanese = 2;
  static constexpr int kKorean = 3;
  static constexpr int kGerman = 4;
  static constexpr int kFrench = 5;

  explicit CLanguage(int number = kSimpleChinese) : number_(number) {}

  // File name (no extension) of a language number: "SimpleChinese", "English", …
  static std::string FileName(int number);
  // ProgramFolder() + "Language/" + FileName(number).
  static std::string FilePath(int number);

  // Start-up thread (the context is being created or configured).
  // Reads the file of the current number. A file that cannot be opened leaves the texts as they
  // were; otherwise the texts are replaced by the file's entries.
  void Load();
  // Stores the number and loads its file.
  void SetLanguage(int number);
  // Replaces the texts by the entries of `contents` (the bytes of a language file).
  void LoadFromText(std::string_view contents);

  // Any thread, once loaded.
  int Number() const { return number_; }
  // The text of `number`, or "" when the table has none.
  std::string Text(int number) const;
  size_t Size() const { return texts_.size(); }

 private:
  int number_;
  std::map<int, std::string> texts_;
};

}  // namespace orin
