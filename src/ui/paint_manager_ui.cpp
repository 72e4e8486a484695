/*
 * Loads a window's skin file into a widget tree, attaches every control in it to this manager, and
 * then serves those controls: name lookups over the window's children, notifications fanned out to
 * registered notifiers, and repeating timers keyed by control and id. The instance path and the
 * image cache are process-wide statics shared by every manager, while the root, skin path,
 * notifier list and timers belong to one manager. LoadSkin must run before Root, SkinPath and the
 * controls' notifications are of use, because it is what calls AttachControls.
 */
#include "ui/paint_manager_ui.h"

#include <QApplication>
#include <QFile>
#include <QWidget>
#include <algorithm>

#include "platform/folders.h"
#include "ui/control_ui.h"
#include "ui/option_ui.h"
#include "ui/skin_loader.h"

namespace orin {
namespace {

// Function-local statics are created on first use, so SetInstancePath may run before any window
// exists.
std::string& InstancePath() {
  static std::string path;
  return path;
}

QHash<QString, QPixmap>& ImageCache() {
  static QHash<QString, QPixmap> cache;
  return cache;
}

}  // namespace

CPaintManagerUI::CPaintManagerUI(QWidget* window) : QObject(window), window_(window) {}

CPaintManagerUI::~CPaintManagerUI() {
  // Timers are created without a parent, so the manager deletes any that are still registered.
  for (auto& [key, timer] : timers_) delete timer;
}

void CPaintManagerUI::SetInstancePath(const std::string& folder) { InstancePath() = folder; }

std::string CPaintManagerUI::GetInstancePath() { return InstancePath().empty() ? ProgramFolder() : InstancePath(); }

std::string CPaintManagerUI::DefaultSkinPath() { return GetInstancePath() + "Skin/"; }

QPixmap CPaintManagerUI::GetImage(const std::string& skinPath, const std::string& file) {
  const QString path = QString::fromStdString(skinPath + file);
  auto found = ImageCache().find(path);
  if (found != ImageCache().end()) return *found;
  QPixmap pixmap(path);
  // Only pixmaps that load are cached, so a missing file is looked up again on every call.
  if (!pixmap.isNull()) ImageCache().insert(path, pixmap);
  return pixmap;
}

int CPaintManagerUI::MessageLoop() { return QApplication::exec(); }

QWidget* CPaintManagerUI::LoadSkin(const std::string& folder, const std::string& file, const ControlFactory& factory,
                                   QWidget* parent, std::string* error) {
  // The skin path is recorded even when the load fails, so SkinPath shows the folder that was
  // tried.
  skinPath_ = GetInstancePath() + folder + "/";
  QFile skin(QString::fromStdString(skinPath_ + file));
  if (!skin.open(QIODevice::ReadOnly)) {
    if (error) *error = "cannot open " + skinPath_ + file;
    return nullptr;
  }
  CSkinLoader loader(factory);
  QWidget* root = loader.load(&skin, parent);
  if (!root) {
    if (error) *error = "cannot build " + skinPath_ + file + ": " + loader.errorString().toStdString();
    return nullptr;
  }
  root_ = root;
  AttachControls(root_);
  return root_;
}

void CPaintManagerUI::AttachControls(QWidget* widget) {
  std::vector<CControlUI*> controls;
  if (auto* control = qobject_cast<CControlUI*>(widget)) controls.push_back(control);
  for (CControlUI* child : widget->findChildren<CControlUI*>()) controls.push_back(child);
  // Children first, so a container's DoInit sees its items ready.
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    // Controls already attached are skipped, so calling this again for a subtree added later runs
    // DoInit only for the new controls.
    if ((*it)->GetManager() == this) continue;
    (*it)->SetManager(this);
    (*it)->DoInit();
  }
}

void CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
  // Null and duplicate notifiers are ignored, so each notifier receives a message at most once.
  if (notifier && std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end()) {
    notifiers_.push_back(notifier);
  }
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), notifier), notifiers_.end());
}

void CPaintManagerUI::SendNotify(CControlUI* sender, const std::string& type, intptr_t wParam, intptr_t lParam) {
  TNotifyUI msg;
  msg.sType = type;
  msg.pSender = sender;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg);
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg) {
  // A notifier may remove itself (a window closing on a click); walk a copy.
  const std::vector<INotifyUI*> notifiers = notifiers_;
  for (INotifyUI* notifier : notifiers) {
    // The membership check skips a notifier that an earlier notifier's handler removed during this
    // same send.
    if (std::find(notifiers_.begin(), notifiers_.end(), notifier) != notifiers_.end()) notifier->Notify(msg);
  }
}

CControlUI* CPaintManagerUI::FindControl(const std::string& name) const {
  if (!window_ || name.empty()) return nullptr;
  // Searches every descendant of the window by object name and returns the first match.
  return window_->findChild<CControlUI*>(QString::fromStdString(name));
}

CControlUI* CPaintManagerUI::FindSubControlByName(QWidget* parent, const std::string& name) const {
  if (!parent || name.empty()) return nullptr;
  return parent->findChild<CControlUI*>(QString::fromStdString(name));
}

std::vector<COptionUI*> CPaintManagerUI::GetOptionGroup(const std::string& group) const {
  std::vector<COptionUI*> options;
  if (!window_ || group.empty()) return options;
  for (COptionUI* option : window_->findChildren<COptionUI*>()) {
    // Options of the same group under another manager in the window are left out.
    if (option->GetGroup() == group && option->GetManager() == this) options.push_back(option);
  }
  return options;
}

bool CPaintManagerUI::SetTimer(CControlUI* control, int id, int elapseMs) {
  // A negative interval is refused; zero starts a timer that fires each time the event loop is
  // idle.
  if (!control || elapseMs < 0) return false;
  const auto key = std::make_pair(control, id);
  // The key is the pair (control, id), so equal ids on different controls are separate timers.
  QTimer*& timer = timers_[key];
  if (!timer) {
    timer = new QTimer;
    QPointer<CControlUI> target(control);
    QObject::connect(timer, &QTimer::timeout, this, [target, id]() {
      // The guarded pointer drops ticks for a control that has already been deleted, without
      // needing the control to kill its timers.
      if (target) target->OnTimer(id);
    });
  }
  timer->start(elapseMs);
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, int id) {
  auto found = timers_.find(std::make_pair(control, id));
  if (found == timers_.end()) return false;
  found->second->stop();
  // Deleted later rather than at once, because KillTimer may be called from inside this timer's
  // own timeout handler.
  found->second->deleteLater();
  timers_.erase(found);
  return true;
}

void CPaintManagerUI::KillTimers(CControlUI* control) {
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->first.first == control) {
      it->second->stop();
      it->second->deleteLater();
      // erase returns the following entry, which keeps the loop valid while entries are removed.
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

bool CPaintManagerUI::HasTimer(CControlUI* control, int id) const {
  return timers_.count(std::make_pair(control, id)) != 0;
}

}  // namespace orin
