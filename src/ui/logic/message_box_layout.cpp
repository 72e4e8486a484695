/*
 * Maps a system message-box style word to the skinned box's icon, button page and focused button,
 * and maps a pressed button's name back to the dialog's return code. IconFor and ButtonsFor test
 * bits in a fixed order where the first match wins, so reordering their checks changes the layout
 * a combined style gets. LayoutMessageBox centres the text exactly when no icon matched.
 */
#include "ui/logic/message_box_layout.h"

#include "platform/prompt.h"

namespace orin {
namespace {

constexpr const char* kInformationIcon = "file='OrinPlayer.png' source='270,640,328,698'";
constexpr const char* kWarningIcon = "file='OrinPlayer.png' source='390,640,448,698'";
constexpr const char* kQuestionIcon = "file='OrinPlayer.png' source='330,640,386,698'";
constexpr const char* kErrorIcon = "file='OrinPlayer.png' source='210,640,268,698'";

// All bits of the mask must be set. MB_ICONWARNING (0x30) holds the question (0x20) and error
// (0x10) bits too, so it is tested before both.
bool Has(uint32_t style, uint32_t bits) { return (style & bits) == bits; }

// The first matching rule decides.
std::string IconFor(uint32_t style) {
  if (Has(style, MB_ICONINFORMATION)) return kInformationIcon;
  if (Has(style, MB_ICONWARNING)) return kWarningIcon;
  if (Has(style, MB_ICONQUESTION)) return kQuestionIcon;
  if (Has(style, MB_ICONERROR)) return kErrorIcon;
  return {};
}

struct ButtonChoice {
  const char* page;
  const char* focus;
};

// The first matching rule decides; the default-button bits are read as the box reads them.
ButtonChoice ButtonsFor(uint32_t style) {
  const uint32_t buttons = style & MB_TYPEMASK;
  // `second` and `third` are bit tests, so MB_DEFBUTTON4 (0x300) sets both; `defaultBits` keeps
  // the exact value for the rows that tell all four apart.
  const uint32_t defaultBits = style & MB_DEFMASK & MB_DEFBUTTON4;
  const bool second = Has(style, MB_DEFBUTTON2);
  const bool third = Has(style, MB_DEFBUTTON3);
  if (Has(style, MB_HELP)) return {"BtnTab2", (third || !second) ? "OKBtn" : "HelpBtn"};
  // Button types are tested as bit patterns from largest down: 6 cancel/try again/continue, 5
  // retry/cancel, 4 yes/no, 3 yes/no/cancel, 2 abort/retry/ignore, 1 OK/cancel, else OK alone.
  // Testing 6 and 5 first keeps them from being taken as yes/no.
  if ((buttons & 6) == 6) return {"BtnTab1", third ? "ContinueBtn" : second ? "RetryBtn" : "CancelBtn"};
  if ((buttons & 5) == 5) return {"BtnTab5", (third || !second) ? "RetryBtn" : "CancelBtn"};
  if (buttons & 4) return {"BtnTab6", second ? "NoBtn" : "YesBtn"};
  // MB_YESNOCANCEL with MB_DEFBUTTON3 gives page "BtnTab7" with "CancelBtn" focused.
  if ((buttons & 3) == 3) {
    if (defaultBits == MB_DEFBUTTON4) return {"BtnTab7", "YesBtn"};
    if (defaultBits == MB_DEFBUTTON3) return {"BtnTab7", "CancelBtn"};
    if (defaultBits == MB_DEFBUTTON2) return {"BtnTab7", "NoBtn"};
    return {"BtnTab7", "YesBtn"};
  }
  if (buttons & 2) {
    if (defaultBits == MB_DEFBUTTON4) return {"BtnTab0", "AbortBtn"};
    if (defaultBits == MB_DEFBUTTON3) return {"BtnTab0", "IgnoreBtn"};
    if (defaultBits == MB_DEFBUTTON2) return {"BtnTab0", "RetryBtn"};
    return {"BtnTab0", "AbortBtn"};
  }
  if (buttons & 1) return {"BtnTab4", (third || !second) ? "OKBtn" : "CancelBtn"};
  return {"BtnTab3", "OKBtn"};
}

}  // namespace

MessageBoxLayout LayoutMessageBox(uint32_t style) {
  MessageBoxLayout layout;
  layout.iconImage = IconFor(style);
  layout.textCentred = layout.iconImage.empty();
  const ButtonChoice choice = ButtonsFor(style);
  layout.buttonPage = choice.page;
  layout.focusButton = choice.focus;
  return layout;
}

int MessageBoxButtonCode(std::string_view buttonName) {
  struct NamedCode {
    std::string_view name;
    int code;
  };
  // The close button ends the box like OK; a name not listed, such as "HelpBtn", gives 0.
  static constexpr NamedCode kCodes[] = {
      {"OKBtn", IDOK},       {"CloseBtn", IDOK},    {"CancelBtn", IDCANCEL},
      {"AbortBtn", IDABORT}, {"RetryBtn", IDRETRY}, {"IgnoreBtn", IDIGNORE},
      {"YesBtn", IDYES},     {"NoBtn", IDNO},       {"ContinueBtn", IDCONTINUE},
  };
  for (const NamedCode& entry : kCodes) {
    if (entry.name == buttonName) return entry.code;
  }
  return 0;
}

}  // namespace orin
