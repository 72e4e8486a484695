/*
 * Sets the tip label's text and resizes the window to fit it: a text that measures 120 pixels
 * makes the window 170 wide, with the height unchanged.
 */
#include "ui/error_tip_wnd.h"

#include "ui/label_ui.h"
#include "ui/render_engine.h"

namespace orin {

void CErrorTipWnd::SetText(const std::string& text) {
  auto* label = manager_.FindControlAs<CLabelUI>("errorlabel");
  if (!label) return;
  label->SetText(text);
  neededWidth_ = CRenderEngine::GetTextSize(label->font(), text, label->GetTextStyleBits()).width() + kTextMargin;
  resize(neededWidth_, height());
}

}  // namespace orin
