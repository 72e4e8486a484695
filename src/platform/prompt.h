#pragma once
// Message boxes. Every box of the program goes through the installed Prompt: the GUI installs its
// skinned box at start-up, tests install a scripted one. The style takes the system message-box
// values (button set, icon, default button) and the result is the system's code of the button
// that closed the box.
#include <cstdint>
#include <string>

#include "platform/message_bus.h"

namespace orin {

// Button sets (the low four bits of the style).
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
constexpr uint32_t MB_TYPEMASK = 0xF;
// Icons.
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_ICONMASK = 0xF0;
// Default button.
constexpr uint32_t MB_DEFBUTTON1 = 0x000;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_DEFBUTTON4 = 0x300;
constexpr uint32_t MB_DEFMASK = 0xF00;
// A help button beside OK.
constexpr uint32_t MB_HELP = 0x4000;

// Codes of the buttons that close a box (closing it by its close button gives IDOK).
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCONTINUE = 11;

class Prompt {
 public:
  virtual ~Prompt() = default;

  // UI thread. Shows a modal box owned by `owner` (kNoWindow: none) and returns the code of the
  // button that closed it.
  virtual int Show(WindowHandle owner, const std::string& text, const std::string& caption, uint32_t style) = 0;
};

// The code of the button that has the keyboard focus when a box of `style` opens, that is what
// pressing Enter answers. A focused help button closes nothing; IDOK stands in for it.
int DefaultButton(uint32_t style);

// Any thread. Installs `prompt` for the whole process (not owned: it must outlive its
// installation); nullptr puts the built-in one back. Returns what was installed before (nullptr
// for the built-in one).
Prompt* SetPrompt(Prompt* prompt);

// The installed prompt. Until one is installed (a process without UI, such as a test or a tool)
// the built-in one answers every box at once with DefaultButton(style), shows and logs nothing.
Prompt& GetPrompt();

// Shorthand for GetPrompt().Show(...).
int ShowPrompt(WindowHandle owner, const std::string& text, const std::string& caption, uint32_t style);

}  // namespace orin
