#pragma once
// The control that plays course media: a web view of its own (an off-the-record profile, apart
// from the school site's browser) showing our player pages. It fills the control, goes full
// screen when the page asks, and lets its window filter the view's input.
#include <QPointer>
#include <QVariant>
#include <functional>

#include "ui/control_ui.h"

class QVBoxLayout;
class QWebEngineFullScreenRequest;
class QWebEngineProfile;
class QWebEngineView;

namespace orin {

class CWebPlayerUI : public CControlUI {
  Q_OBJECT

 public:
  explicit CWebPlayerUI(QWidget* parent = nullptr);
  ~CWebPlayerUI() override;

  // UI thread.
  std::string GetClass() const override { return "WebPlayerUI"; }
  bool IsCreated() const { return view_ != nullptr; }
  QWebEngineView* View() const { return view_; }
  void Load(const QString& address);
  QString CurrentAddress() const;
  // Runs `script` in the page's main frame; `done` gets its value (not awaited when a Promise).
  void RunScript(const QString& script, std::function<void(const QVariant&)> done = {});
  bool IsFullScreen() const { return fullScreen_; }
  void ExitFullScreen();
  // `filter` sees the events of the view and of every widget the view creates for its pages.
  void SetInputFilter(QObject* filter);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnFullScreenRequest(QWebEngineFullScreenRequest request);
  void WatchChildren();

  QWebEngineProfile* profile_ = nullptr;
  QWebEngineView* view_ = nullptr;
  QVBoxLayout* layout_ = nullptr;
  QPointer<QObject> inputFilter_;
  bool fullScreen_ = false;
};

}  // namespace orin
