#pragma once
// The folding tab at the edge of the play window's course list: a small window of its own whose
// option folds the list away and brings it back (UM_FOLD_COURSE_LIST to the play window). Drawn
// inside the play window, above the player; only its tab image is painted, the rest shows through.
#include "course/playback_windows.h"
#include "ui/window_impl_base.h"

namespace orin {

class CFolderWnd : public WindowImplBase {
  Q_OBJECT

 public:
  explicit CFolderWnd(WindowHandle owner) : owner_(owner) {}

  std::string GetWindowClassName() const override { return kFolderWndClass; }
  std::string GetSkinFile() const override { return "FolderWnd.ui"; }

 protected:
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnFinalMessage() override { deleteLater(); }

 private:
  WindowHandle owner_;
};

}  // namespace orin
