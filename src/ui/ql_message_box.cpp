/*
 * Shows a modal message box built from a style word. LayoutMessageBox turns the style into an icon
 * image, a button page and a focus button. InitWindow applies these, showEvent focuses the button,
 * and clicks or Escape close the box with a button code that Show returns.
 */
#include "ui/ql_message_box.h"

#include <QKeyEvent>
#include <QTimer>

#include "platform/prompt.h"
#include "ui/button_ui.h"
#include "ui/label_ui.h"
#include "ui/logic/message_box_layout.h"
#include "ui/tab_layout_ui.h"

namespace orin {

CQLMessageBox::CQLMessageBox(std::string text, std::string caption, uint32_t style)
    : text_(std::move(text)), caption_(std::move(caption)), style_(style) {}

int CQLMessageBox::Show(QWidget* owner, const std::string& text, const std::string& caption, uint32_t style) {
  auto* box = new CQLMessageBox(text, caption, style);
  // If the window cannot be created, the style's default button code is returned without showing
  // anything.
  if (!box->Create(owner, kWindowName, Kind::Dialog, false, true)) {
    delete box;
    return DefaultButton(style);
  }
  box->CenterWindow();
  const int code = box->ShowModal();
  // The box is deleted later, after the modal loop has returned its code.
  box->deleteLater();
  return code;
}

void CQLMessageBox::InitWindow() {
  if (CControlUI* caption = manager_.FindControl("BoxCaption")) caption->SetText(caption_);
  const MessageBoxLayout layout = LayoutMessageBox(style_);
  auto* text = manager_.FindControlAs<CLabelUI>("MsgText");
  if (text) text->SetText(text_);
  if (CControlUI* icon = manager_.FindControl("MsgIcon")) {
    if (layout.iconImage.empty()) {
      // Without an icon, the icon row shrinks to one pixel and the text is centred instead of left
      // or right aligned.
      icon->SetBkImage("");
      icon->SetFixedHeight(1);
      if (text) text->SetTextStyle((text->GetTextStyleBits() & ~(DT_LEFT | DT_RIGHT)) | DT_CENTER);
    } else {
      icon->SetBkImage(layout.iconImage);
    }
  }
  if (auto* pages = manager_.FindControlAs<CTabLayoutUI>("ButtonLayout")) {
    if (CControlUI* page = manager_.FindControl(layout.buttonPage)) pages->SelectItem(page);
  }
  focusButton_ = layout.focusButton;
}

void CQLMessageBox::showEvent(QShowEvent* event) {
  WindowImplBase::showEvent(event);
  // The focused button answers Enter; set it once the page is on screen.
  if (auto* page = manager_.FindControlAs<CTabLayoutUI>("ButtonLayout")) {
    // The focus button is looked up first within the visible button page, and then across the
    // whole window.
    CControlUI* current = page->GetItemAt(page->GetCurSel());
    if (CControlUI* button = manager_.FindSubControlByName(current, focusButton_)) {
      button->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  if (CControlUI* button = manager_.FindControl(focusButton_)) button->setFocus(Qt::OtherFocusReason);
}

void CQLMessageBox::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const int code = MessageBoxButtonCode(msg.pSender->GetName());
  if (code != 0) Close(code);  // the help button closes nothing
}

void CQLMessageBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape closes the box as if OK were pressed.
    Close(IDOK);
    return;
  }
  WindowImplBase::keyPressEvent(event);
}

}  // namespace orin
