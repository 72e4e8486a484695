#pragma once
// A control that hosts another window's widget (the browser, a player) and keeps it fitted to
// its own rectangle, letter-boxed when an aspect ratio is set. Every change of its rectangle
// sends "poschanged". The hosted window always becomes a child of the control (a window of its
// own could not be placed on every desktop), so its rectangle is in the control's coordinates.
#include <QPointer>

#include "ui/control_ui.h"

namespace orin {

class CWinContainerUI : public CControlUI {
  Q_OBJECT

 public:
  explicit CWinContainerUI(QWidget* parent = nullptr);

  // UI thread.
  std::string GetClass() const override { return "WinContainerUI"; }
  // Adopts `window` as a child and fits it; resets the aspect ratio. The window is shown at once,
  // or once the control has an area when it has none yet.
  void SetWindow(QWidget* window);
  bool IsShowPending() const { return pendingShow_; }
  QWidget* GetWindow() const { return window_; }
  // 0 for either value: no ratio, the window takes the whole rectangle.
  void SetAspectRatio(int width, int height);
  void Fit();
  // Where the hosted window goes inside the control.
  QRect FittedRect() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  QPointer<QWidget> window_;
  int ratioWidth_ = 0;
  int ratioHeight_ = 0;
  bool pendingShow_ = false;
};

}  // namespace orin
