#pragma once
// How the skinned message box arranges itself for a style made of the system message-box bits:
// which icon image, which page of buttons, which button takes the keyboard focus, and the code
// each button closes the box with. Window-free, so the tables are tested without a display.
#include <cstdint>
#include <string>
#include <string_view>

namespace orin {

struct MessageBoxLayout {
  std::string iconImage;     // image description cut from OrinPlayer.png; empty: no icon
  bool textCentred = false;  // without an icon the text stands centred
  std::string buttonPage;    // "BtnTab0" … "BtnTab7" of "ButtonLayout"
  std::string focusButton;   // the button that has the keyboard focus when the box opens
};

// Any thread.
MessageBoxLayout LayoutMessageBox(uint32_t style);

// The code a button closes the box with ("OKBtn" 1, "CloseBtn" 1, "CancelBtn" 2, …); 0 for a
// button that closes nothing ("HelpBtn") or a name that is no button of the box.
int MessageBoxButtonCode(std::string_view buttonName);

}  // namespace orin
