#pragma once
// What the client hands to the updater: which program the installer belongs to, and the
// updater's command line. Pure functions.
#include <string>

namespace orin {

struct UpdateProduct {
  std::string executable;   // full path of the program to start after installing
  std::string displayName;  // shown in the updater's caption
};

// Any thread. The product of an installer URL, in the program folder `programFolder` (ending
// with "/"): "QLPC_Setup_" names the sibling PC client (also when the school edition's name is
// in the URL too), "QL_School_Setup_" the school edition, anything else this client.
UpdateProduct ChooseUpdateProduct(const std::string& installerUrl, const std::string& programFolder);

// Any thread. " url;display name;executable;client command line": the leading blank stands where
// a program-name token would stand, so what follows it is exactly the four fields.
std::string BuildUpdateCommandLine(const std::string& installerUrl, const UpdateProduct& product,
                                   const std::string& clientCommandLine);

// The four fields of an updater command line.
struct UpdateCommand {
  std::string installerUrl;
  std::string displayName;
  std::string clientExecutable;
  std::string clientCommandLine;
};

// Any thread. Splits the updater's argument text at its first three ";" (the fourth field is
// everything after the third) and trims blanks from each field; missing fields stay empty.
UpdateCommand SplitUpdateCommand(const std::string& text);

}  // namespace orin
