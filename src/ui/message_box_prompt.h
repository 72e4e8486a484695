#pragma once
// The Prompt the client installs at start-up: every message box of the program, also those the
// core asks for, is a CQLMessageBox.
#include "platform/prompt.h"

namespace orin {

class CMessageBoxPrompt : public Prompt {
 public:
  // UI thread. The owner is the window registered under `owner` (none when it is gone). Asked on
  // any other thread, nothing is shown: the box's default answer is returned and the text logged.
  int Show(WindowHandle owner, const std::string& text, const std::string& caption, uint32_t style) override;
};

}  // namespace orin
