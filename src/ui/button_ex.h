#pragma once
// The account button of the main window: one line of text, vertically centred, cut with an
// ellipsis; the mouse entering it opens the account menu (while signed in), leaving it closes
// the menu unless the mouse went into the menu, and the button going closes the menu too.
#include <functional>

#include "ui/button_ui.h"

namespace orin {

class CButtonEx : public CButtonUI {
  Q_OBJECT

 public:
  // UI thread.
  struct MenuHooks {
    std::function<void()> show;  // opens the menu when the user is signed in
    std::function<void()> hide;  // closes it unless the mouse is over it
    std::function<void()> close;
  };

  explicit CButtonEx(QWidget* owner = nullptr);
  ~CButtonEx() override;

  std::string GetClass() const override { return "ButtonEx"; }
  QWidget* Owner() const { return owner_; }
  void SetOwner(QWidget* owner) { owner_ = owner; }
  void SetMenuHooks(MenuHooks hooks) { hooks_ = std::move(hooks); }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QWidget* owner_;
  MenuHooks hooks_;
};

}  // namespace orin
