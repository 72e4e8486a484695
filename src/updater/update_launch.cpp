/*
 * Builds and splits the updater's command line. The client picks the program to restart from the
 * installer URL and joins four fields with ";", and the updater splits them back and trims each
 * one.
 */
#include "updater/update_launch.h"

#include "common/format_text.h"

namespace orin {
namespace {

std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

UpdateProduct ChooseUpdateProduct(const std::string& installerUrl, const std::string& programFolder) {
  const std::string folder = WithoutTrailingSlash(programFolder);
  if (installerUrl.find("QLPC_Setup_") != std::string::npos) return {folder + "/QuillonPC", "QuillonPC端"};
  if (installerUrl.find("QL_School_Setup_") != std::string::npos) return {folder + "/OrinSchool", "OrinSchoolPC端"};
  return {folder + "/OrinPlayer", "Orin播放器"};
}

std::string BuildUpdateCommandLine(const std::string& installerUrl, const UpdateProduct& product,
                                   const std::string& clientCommandLine) {
  // Fields are joined without escaping, so the split returns them unchanged only when the first
  // three hold no ";".
  return FormatText(" %s;%s;%s;%s", installerUrl.c_str(), product.displayName.c_str(), product.executable.c_str(),
                    clientCommandLine.c_str());
}

UpdateCommand SplitUpdateCommand(const std::string& text) {
  std::string fields[4];
  size_t start = 0;
  // "a;b;c;d;e" gives "a", "b", "c" and "d;e"; "a;b" gives "a", "b" and two empty fields.
  for (int i = 0; i < 3; ++i) {
    size_t semicolon = text.find(';', start);
    if (semicolon == std::string::npos) {
      fields[i] = text.substr(start);
      start = std::string::npos;
      break;
    }
    fields[i] = text.substr(start, semicolon - start);
    start = semicolon + 1;
  }
  if (start != std::string::npos) fields[3] = text.substr(start);
  return {Trimmed(fields[0]), Trimmed(fields[1]), Trimmed(fields[2]), Trimmed(fields[3])};
}

}  // namespace orin
