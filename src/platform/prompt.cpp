#include "platform/prompt.h"

#include <atomic>

namespace orin {
namespace {

// Answers without asking anyone: the process has no UI to show a box with.
class UnattendedPrompt : public Prompt {
 public:
  int Show(WindowHandle, const std::string&, const std::string&, uint32_t style) override {
    return DefaultButton(style);
  }
};

UnattendedPrompt unattended_prompt;
std::atomic<Prompt*> installed_prompt{nullptr};

bool Has(uint32_t style, uint32_t bits) { return (style & bits) == bits; }

}  // namespace

int DefaultButton(uint32_t style) {
  const uint32_t buttons = style & MB_TYPEMASK;
  const uint32_t default_button = style & MB_DEFBUTTON4;  // the two bits the box looks at
  const bool second = Has(style, MB_DEFBUTTON2);
  const bool third = Has(style, MB_DEFBUTTON3);
  // The first matching rule decides, in this order.
  if (Has(style, MB_HELP)) return IDOK;  // OK or the help button, which closes nothing
  if ((buttons & 6) == 6) return third ? IDCONTINUE : second ? IDRETRY : IDCANCEL;
  if ((buttons & 5) == 5) return (third || !second) ? IDRETRY : IDCANCEL;
  if (buttons & 4) return second ? IDNO : IDYES;
  if ((buttons & 3) == 3) {
    if (default_button == MB_DEFBUTTON4) return IDYES;
    if (default_button == MB_DEFBUTTON3) return IDCANCEL;
    if (default_button == MB_DEFBUTTON2) return IDNO;
    return IDYES;
  }
  if (buttons & 2) {
    if (default_button == MB_DEFBUTTON4) return IDABORT;
    if (default_button == MB_DEFBUTTON3) return IDIGNORE;
    if (default_button == MB_DEFBUTTON2) return IDRETRY;
    return IDABORT;
  }
  if (buttons & 1) return (third || !second) ? IDOK : IDCANCEL;
  return IDOK;
}

Prompt* SetPrompt(Prompt* prompt) { return installed_prompt.exchange(prompt); }

Prompt& GetPrompt() {
  Prompt* prompt = installed_prompt.load();
  return prompt ? *prompt : unattended_prompt;
}

int ShowPrompt(WindowHandle owner, const std::string& text, const std::string& caption, uint32_t style) {
  return GetPrompt().Show(owner, text, caption, style);
}

}  // namespace orin
