#pragma once
// The tip that explains why a row of the download selection list is greyed: a small borderless
// window with one label ("errorlabel") whose width follows its text.
#include "ui/window_impl_base.h"

namespace orin {

class CErrorTipWnd : public WindowImplBase {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "__OrinPlayerErrorTipWnd__";
  static constexpr int kTextMargin = 50;

  CErrorTipWnd() = default;

  std::string GetWindowClassName() const override { return kClassName; }
  std::string GetSkinFile() const override { return "ErrorTipWnd.ui"; }

  // UI thread. Shows `text`; the width it needs is the text's width in the label's style + 50.
  void SetText(const std::string& text);
  int NeededWidth() const { return neededWidth_; }

 private:
  int neededWidth_ = 0;
};

}  // namespace orin
