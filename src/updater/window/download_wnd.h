#pragma once
// The Update program's one window: fixed 398 x 272, frameless, painted by itself. Three screens:
// downloading (text, progress bar, cancel/finish button), failed (error, what to try, the
// installer's download link, retry and cancel), and a message. It owns the download job and
// turns the job's progress messages into screens.
#include <QFont>
#include <QRect>
#include <functional>
#include <memory>
#include <string>

#include "updater/fetch_engine.h"
#include "updater/update_launch.h"
#include "updater/window/window_wnd.h"

namespace orin {

class CDownloadWnd : public CWindowWnd {
 public:
  static constexpr const char* kClassName = "DOWNLOADWND";
  static constexpr const char* kCaption = "OrinShare Update";
  static constexpr int kWidth = 398;
  static constexpr int kHeight = 272;
  static constexpr int kCaptionHeight = 41;

  enum Screen { kMessage = 0, kDownloading = 1, kFailed = 2 };
  enum HotArea { kCloseArea = 0, kButtonArea = 1, kCancelArea = 2, kLinkArea = 3, kNoArea = -1 };

  // Opens the installer's address the way the desktop opens a link.
  using LinkOpener = std::function<bool(const std::string& url)>;

  explicit CDownloadWnd(UpdateCommand command);
  ~CDownloadWnd() override;

  // UI thread. Sizes and titles the window and runs Restart(); show it afterwards.
  void Create();
  // UI thread. Stops the running job, chooses the font and starts the download again (or shows
  // that there is nothing to download).
  void Restart();
  // Runs once the window has closed (the program's message loop ends there).
  void SetExitHandler(std::function<void()> onExit) { onExit_ = std::move(onExit); }
  void SetLinkOpener(LinkOpener opener) { openLink_ = std::move(opener); }

  // What is shown (tests, screenshots).
  Screen CurrentScreen() const { return screen_; }
  int Percent() const { return percent_; }
  int SystemError() const { return systemError_; }
  const std::string& MessageText() const { return messageText_; }
  const std::string& ErrorText() const { return errorText_; }
  const std::string& FontFamily() const { return fontFamily_; }
  bool IsHovered(HotArea area) const { return area >= 0 && area < 4 && hover_[area]; }
  // The rectangle of a hot area on the current screen (empty when it has none there).
  QRect AreaRect(HotArea area) const;
  HotArea AreaAt(const QPoint& point) const;

 protected:
  intptr_t HandleMessage(Message& message, bool& handled) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnProgress(int errorCode, intptr_t value);
  void ShowMessage(const std::string& text);
  void StopJob();
  void Click(HotArea area);
  void SetHover(HotArea area);
  QFont FontOfSize(int pixels, bool bold = false) const;
  QRect ProgressRect() const;

  void PaintCaption(class QPainter& painter);
  void PaintDownloading(QPainter& painter);
  void PaintFailed(QPainter& painter);
  void PaintMessage(QPainter& painter);
  void PaintButton(QPainter& painter, HotArea area, const QString& label);

  UpdateCommand command_;
  std::unique_ptr<CFetchEngine> job_;
  Screen screen_ = kDownloading;
  int percent_ = 0;
  int systemError_ = 0;
  std::string messageText_;
  std::string errorText_;
  std::string fontFamily_;
  bool hover_[4] = {false, false, false, false};
  QRect linkRect_;  // laid out by the failed screen's painting
  QPoint dragOffset_;
  bool dragging_ = false;
  bool closing_ = false;
  std::function<void()> onExit_;
  LinkOpener openLink_;
};

}  // namespace orin
