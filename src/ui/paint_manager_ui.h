#pragma once
// The paint manager of one window: builds the window's controls from its skin (a Qt Designer
// file in the skin folder, loaded at run time), finds controls by name, carries notifications
// from the controls to the window, runs the controls' timers and caches the skin images.
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/notify_ui.h"

class QWidget;

namespace orin {

class CControlUI;
class COptionUI;

class CPaintManagerUI : public QObject {
  Q_OBJECT

 public:
  // Makes a control for a class name of the skin that the toolkit does not know; nullptr: none.
  using ControlFactory = std::function<QWidget*(const std::string& className)>;

  explicit CPaintManagerUI(QWidget* window);
  ~CPaintManagerUI() override;

  // UI thread. The folder the skin folders live in: the program folder unless set.
  static void SetInstancePath(const std::string& folder);
  static std::string GetInstancePath();
  // The program's "Skin" folder.
  static std::string DefaultSkinPath();
  // The image `file` of a skin folder, loaded once per process; a null pixmap when it does not load.
  static QPixmap GetImage(const std::string& skinPath, const std::string& file);
  // The toolkit's message loop: runs until the application quits; returns its exit code.
  static int MessageLoop();

  // UI thread. Builds the skin `file` of `folder` (below the instance path) as a child of
  // `parent`: custom class names go to `factory` first. nullptr with `error` set on failure.
  QWidget* LoadSkin(const std::string& folder, const std::string& file, const ControlFactory& factory, QWidget* parent,
                    std::string* error);
  QWidget* Root() const { return root_; }
  std::string SkinPath() const { return skinPath_; }
  // Gives `widget` and every control below it this manager and runs their DoInit once.
  void AttachControls(QWidget* widget);

  // UI thread: notifications.
  void AddNotifier(INotifyUI* notifier);
  void RemoveNotifier(INotifyUI* notifier);
  void SendNotify(CControlUI* sender, const std::string& type, intptr_t wParam = 0, intptr_t lParam = 0);
  void SendNotify(TNotifyUI& msg);

  // UI thread: controls by name (exact object names); nullptr when there is none.
  CControlUI* FindControl(const std::string& name) const;
  CControlUI* FindSubControlByName(QWidget* parent, const std::string& name) const;
  template <class T>
  T* FindControlAs(const std::string& name) const {
    return qobject_cast<T*>(FindControl(name));
  }
  std::vector<COptionUI*> GetOptionGroup(const std::string& group) const;

  // UI thread: timers. A timer repeats every `elapseMs` until killed; setting it again re-arms it.
  bool SetTimer(CControlUI* control, int id, int elapseMs);
  bool KillTimer(CControlUI* control, int id);
  void KillTimers(CControlUI* control);
  bool HasTimer(CControlUI* control, int id) const;

 private:
  QWidget* window_;
  QWidget* root_ = nullptr;
  std::string skinPath_;
  std::vector<INotifyUI*> notifiers_;
  std::map<std::pair<CControlUI*, int>, QTimer*> timers_;
};

}  // namespace orin
