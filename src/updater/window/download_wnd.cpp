/*
 * Drives the updater's frameless window. Restart picks a font family and starts a CFetchEngine for
 * the installer URL, whose progress comes back as kUpdateProgressMessage through HandleMessage.
 * OnProgress turns each message into a screen: an error code gives the failed screen, a percentage
 * repaints the bar, and 100 starts the client and closes the window, or shows a message. The
 * failed screen lays out linkRect_ while it paints, and AreaRect uses it for hit tests. Mouse
 * handlers track hover per hot area, drag the window by its caption and route clicks to Click;
 * closeEvent runs the exit handler once.
 */
#include "updater/window/download_wnd.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QWindow>

#include "common/format_text.h"
#include "common/log.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "updater/download_errors.h"
#include "updater/update_program.h"

namespace orin {
namespace {

// Colours are written as 0xAARRGGBB with full alpha.
const QColor kTextColour(0xFF151515u);
const QColor kBarColour(0xFF7092BEu);
const QColor kHoverGreen(0xFF22B14Cu);
const QColor kFailRed(0xFFED1C24u);
const QColor kFailTitle(0xFF333333u);
const QColor kLinkColour(0xFF00A2E8u);
const QColor kMessageColour(0xFF555555u);
const QColor kCaptionBack(0xFFF2F5F9u);
const QColor kBorder(0xFFC9D3DFu);
const QColor kButtonBack(0xFFF4F4F4u);

// kMargin is both the distance from the right and bottom edges and the gap between the failed
// screen's two buttons.
constexpr int kButtonWidth = 68;
constexpr int kButtonHeight = 25;
constexpr int kMargin = 20;

// Converts with the explicit byte size, so the whole UTF-8 text is used, embedded NULs included.
QString Q(const std::string& text) { return QString::fromUtf8(text.c_str(), static_cast<int>(text.size())); }

}  // namespace

CDownloadWnd::CDownloadWnd(UpdateCommand command) : CWindowWnd(kClassName), command_(std::move(command)) {
  // The default opener uses the desktop's URL handler; SetLinkOpener replaces it.
  openLink_ = [](const std::string& url) { return QDesktopServices::openUrl(QUrl(Q(url))); };
}

// Stops a running download before the window's members are destroyed.
CDownloadWnd::~CDownloadWnd() { StopJob(); }

void CDownloadWnd::Create() {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setWindowTitle(kCaption);
  setFixedSize(kWidth, kHeight);
  setMouseTracking(true);
  // The painting fills every pixel (white first), which this attribute relies on.
  setAttribute(Qt::WA_OpaquePaintEvent);
  Restart();
}

void CDownloadWnd::Restart() {
  // Stopping first makes a retry or a repeated call replace the running job rather than run a
  // second one.
  StopJob();
  const QStringList installed = QFontDatabase::families();
  std::vector<std::string> families;
  for (const QString& family : installed) families.push_back(family.toStdString());
  fontFamily_ = ChooseFontFamily(families);
  // An empty font list leaves the "SimSun" fallback that ChooseFontFamily returns.
  if (families.empty()) Log("Error : get local font failed, set front family= %s", fontFamily_.c_str());
  Log("Info : set front family= %s", fontFamily_.c_str());

  // Without an installer URL no job is created, so no progress arrives and the message screen
  // stays.
  if (command_.installerUrl.empty()) {
    ShowMessage("启动参数为空，无法启动更新");
    return;
  }
  screen_ = kDownloading;
  // The engine gets this window's handle to post its progress messages back.
  job_ = std::make_unique<CFetchEngine>(Handle());
  job_->Start(command_.installerUrl);
  update();
}

void CDownloadWnd::StopJob() {
  if (!job_) return;
  job_->Stop();
  job_.reset();
}

void CDownloadWnd::ShowMessage(const std::string& text) {
  screen_ = kMessage;
  messageText_ = text.substr(0, 300);  // up to 100 characters of Chinese text
  update();
}

intptr_t CDownloadWnd::HandleMessage(Message& message, bool& handled) {
  // Only progress messages are taken. Other messages return unhandled, so Dispatch can still close
  // the window on WM_CLOSE.
  if (message.id != kUpdateProgressMessage) return 0;
  handled = true;
  // wParam carries the error code; lParam carries the percentage, or the system error when there
  // is an error.
  OnProgress(static_cast<int>(message.wParam), message.lParam);
  return 0;
}

void CDownloadWnd::OnProgress(int errorCode, intptr_t value) {
  // An error leaves percent_ at its last value, which the failed screen shows as the completed
  // share.
  if (errorCode != 0) {
    screen_ = kFailed;
    systemError_ = static_cast<int>(value);
    errorText_ = DownloadErrorText(errorCode);
    update();
    return;
  }
  // A repeated percentage causes no repaint.
  if (value == percent_) return;
  percent_ = static_cast<int>(value);
  // Below 100, only the bar (widened 2 px for its outline) and the button are repainted; the
  // button's label depends on percent_.
  if (percent_ < 100) {
    update(ProgressRect().adjusted(-2, -2, 2, 2));
    update(AreaRect(kButtonArea));
    return;
  }
  // At 100: with no client named, a success message is shown. An existing client is started and
  // the window closes whether or not the start worked. A missing client file gives the
  // install-failed message.
  if (command_.clientExecutable.empty()) {
    ShowMessage("已经更新成功");
  } else if (FileExists(command_.clientExecutable)) {
    pid_t pid = 0;
    int error = SpawnProcess(command_.clientExecutable, ArgumentsFor(command_.clientCommandLine), &pid);
    if (error != 0) Log("Error : start %s failed, error = %d", command_.clientExecutable.c_str(), error);
    close();
  } else {
    ShowMessage("安装失败，路径不存在");
  }
}

// Bar at x 30, y 128, width 398 - 60 = 338, height 22.
QRect CDownloadWnd::ProgressRect() const { return QRect(30, 128, kWidth - 60, 22); }

QRect CDownloadWnd::AreaRect(HotArea area) const {
  // With the constants, 272 - 25 - 20 = 227.
  const int buttonTop = kHeight - kButtonHeight - kMargin;
  switch (area) {
    case kCloseArea: return QRect(kWidth - kCaptionHeight, 0, kCaptionHeight, kCaptionHeight);
    case kButtonArea:
      // The single downloading button sits at x = 398 - 68 - 20 = 310.
      if (screen_ == kDownloading)
        return QRect(kWidth - kButtonWidth - kMargin, buttonTop, kButtonWidth, kButtonHeight);
      if (screen_ == kFailed)
        return QRect((kWidth - 2 * kButtonWidth - kMargin) / 2, buttonTop, kButtonWidth, kButtonHeight);
      return QRect();
    case kCancelArea:
      if (screen_ == kFailed) {
        return QRect((kWidth - 2 * kButtonWidth - kMargin) / 2 + kButtonWidth + kMargin, buttonTop, kButtonWidth,
                     kButtonHeight);
      }
      return QRect();
    // Empty until the failed screen has been painted once, so the link cannot be hit before it is
    // drawn.
    case kLinkArea: return screen_ == kFailed ? linkRect_ : QRect();
    default: return QRect();
  }
}

CDownloadWnd::HotArea CDownloadWnd::AreaAt(const QPoint& point) const {
  // The first area containing the point wins.
  for (HotArea area : {kCloseArea, kButtonArea, kCancelArea, kLinkArea}) {
    if (AreaRect(area).contains(point)) return area;
  }
  return kNoArea;
}

QFont CDownloadWnd::FontOfSize(int pixels, bool bold) const {
  QFont font(Q(fontFamily_));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// --- painting ---

void CDownloadWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // White fill first, then caption and screen, then the 1 px border drawn last so nothing covers
  // it.
  painter.fillRect(rect(), Qt::white);
  PaintCaption(painter);
  switch (screen_) {
    case kDownloading: PaintDownloading(painter); break;
    case kFailed: PaintFailed(painter); break;
    case kMessage: PaintMessage(painter); break;
  }
  painter.setPen(kBorder);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CDownloadWnd::PaintCaption(QPainter& painter) {
  painter.fillRect(QRect(0, 0, kWidth, kCaptionHeight), kCaptionBack);
  painter.setPen(kBorder);
  painter.drawLine(0, kCaptionHeight - 1, kWidth, kCaptionHeight - 1);
  painter.setPen(kTextColour);
  painter.setFont(FontOfSize(14));
  painter.drawText(QRect(16, 0, kWidth - kCaptionHeight - 16, kCaptionHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   Q(command_.displayName) + QString::fromUtf8("正在更新中..."));
  // The close area: a cross, on red while hovered.
  const QRect close = AreaRect(kCloseArea).adjusted(0, 0, 0, -1);
  // The hovered close area gets a red background and a white cross.
  if (hover_[kCloseArea]) painter.fillRect(close, kFailRed);
  painter.setPen(QPen(hover_[kCloseArea] ? Qt::white : kTextColour, 1.6));
  const QPoint centre = close.center();
  painter.drawLine(centre + QPoint(-6, -6), centre + QPoint(6, 6));
  painter.drawLine(centre + QPoint(-6, 6), centre + QPoint(6, -6));
}

void CDownloadWnd::PaintButton(QPainter& painter, HotArea area, const QString& label) {
  // The half-pixel inset puts the 1 px antialiased outline exactly on pixel rows.
  const QRectF box = QRectF(AreaRect(area)).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(hover_[area] ? kHoverGreen : kBorder);
  painter.setBrush(hover_[area] ? kHoverGreen : kButtonBack);
  painter.drawRoundedRect(box, 3, 3);
  painter.setPen(hover_[area] ? QColor(Qt::white) : kTextColour);
  painter.setFont(FontOfSize(13));
  painter.drawText(AreaRect(area), Qt::AlignCenter, label);
}

void CDownloadWnd::PaintDownloading(QPainter& painter) {
  painter.setPen(kTextColour);
  painter.setFont(FontOfSize(16));
  painter.drawText(QRect(30, 70, kWidth - 60, 40), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromUtf8("正在更新中，请耐心等待..."));

  const QRect bar = ProgressRect();
  painter.setPen(kBorder);
  painter.setBrush(QColor(0xFFF7F9FCu));
  painter.drawRect(QRectF(bar).adjusted(0.5, 0.5, -0.5, -0.5));
  const int shown = std::clamp(percent_, 0, 100);
  // Filled width inside the 1 px outline. For example, 50% gives (338 - 2) * 50 / 100 = 168 px.
  const int filled = (bar.width() - 2) * shown / 100;
  if (filled > 0) painter.fillRect(QRect(bar.x() + 1, bar.y() + 1, filled, bar.height() - 2), kBarColour);
  painter.setPen(kTextColour);
  painter.setFont(FontOfSize(13));
  painter.drawText(bar, Qt::AlignCenter, QString::asprintf("%d%%", shown));

  // The label becomes the finish text once percent_ reaches 100.
  PaintButton(painter, kButtonArea, QString::fromUtf8(percent_ > 99 ? "完成" : "取 消"));
}

void CDownloadWnd::PaintFailed(QPainter& painter) {
  painter.setPen(kFailRed);
  painter.setFont(FontOfSize(30, true));
  painter.drawText(QRect(30, 52, 44, 48), Qt::AlignCenter, "!!");

  painter.setPen(kFailTitle);
  painter.setFont(FontOfSize(18, true));
  const QString title = QString::fromUtf8("更新失败");
  painter.drawText(QRect(82, 52, 120, 26), Qt::AlignVCenter | Qt::AlignLeft, title);
  // Measured with the bold 18 px title font before switching to 13 px, so the percentage follows
  // the title with an 8 px gap.
  const int titleWidth = QFontMetrics(painter.font()).horizontalAdvance(title);
  painter.setFont(FontOfSize(13));
  painter.drawText(QRect(82 + titleWidth + 8, 52, 200, 26), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromUtf8("( 已完成%1% )").arg(percent_));

  painter.setPen(kFailRed);
  painter.drawText(QRect(82, 78, kWidth - 100, 22), Qt::AlignVCenter | Qt::AlignLeft,
                   Q(FormatText("%s,错误码(%d)", errorText_.c_str(), systemError_)));

  painter.setPen(kTextColour);
  painter.drawText(QRect(30, 112, kWidth - 60, 22), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromUtf8("请尝试以下解决办法"));
  painter.drawText(QRect(30, 138, kWidth - 60, 22), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromUtf8("1.单击【重试】按钮，再次启动更新"));
  const QString manual = QString::fromUtf8("2.下载安装程序，手动安装，请点击");
  painter.drawText(QRect(30, 164, kWidth - 60, 22), Qt::AlignVCenter | Qt::AlignLeft, manual);
  const QFontMetrics metrics(painter.font());
  const QString link = QString::fromUtf8("下载链接");
  // Laid out here during painting, 2 px after the measured instruction text in the same 13 px
  // font. Hit tests and hover use this rectangle until the next paint.
  linkRect_ = QRect(30 + metrics.horizontalAdvance(manual) + 2, 164, metrics.horizontalAdvance(link) + 2, 22);
  QFont linkFont = painter.font();
  // Underlined only while hovered.
  linkFont.setUnderline(hover_[kLinkArea]);
  painter.setFont(linkFont);
  painter.setPen(kLinkColour);
  painter.drawText(linkRect_, Qt::AlignVCenter | Qt::AlignLeft, link);

  PaintButton(painter, kButtonArea, QString::fromUtf8("重 试"));
  PaintButton(painter, kCancelArea, QString::fromUtf8("取 消"));
}

void CDownloadWnd::PaintMessage(QPainter& painter) {
  painter.setPen(kMessageColour);
  painter.setFont(FontOfSize(18));
  painter.drawText(QRect(20, kCaptionHeight, kWidth - 40, kHeight - kCaptionHeight), Qt::AlignCenter | Qt::TextWordWrap,
                   Q(messageText_));
}

// --- mouse ---

void CDownloadWnd::SetHover(HotArea area) {
  // Only areas whose hover flag changes are repainted, with a 1 px margin so the button outline is
  // included.
  for (HotArea each : {kCloseArea, kButtonArea, kCancelArea, kLinkArea}) {
    const bool hovered = each == area;
    if (hover_[each] == hovered) continue;
    hover_[each] = hovered;
    update(AreaRect(each).adjusted(-1, -1, 1, 1));
  }
  setCursor(area == kLinkArea ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CDownloadWnd::mouseMoveEvent(QMouseEvent* event) {
  // Manual dragging, used only when startSystemMove was refused at press time.
  if (dragging_ && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - dragOffset_);
    return;
  }
  SetHover(AreaAt(event->position().toPoint()));
}

void CDownloadWnd::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  // The caption strip outside the close area moves the window.
  if (event->button() == Qt::LeftButton && point.y() < kCaptionHeight && AreaAt(point) != kCloseArea) {
    // startSystemMove hands the move to the window system. If it is refused, the offset from the
    // frame's corner is kept so mouseMoveEvent can move the window itself.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
  }
}

void CDownloadWnd::mouseReleaseEvent(QMouseEvent* event) {
  // Any release ends a manual drag.
  dragging_ = false;
  if (event->button() != Qt::LeftButton) return;
  const HotArea area = AreaAt(event->position().toPoint());
  // A click fires on release over any hot area, wherever the press happened.
  if (area != kNoArea) Click(area);
}

// Leaving the window clears all hover highlights and resets the cursor.
void CDownloadWnd::leaveEvent(QEvent*) { SetHover(kNoArea); }

void CDownloadWnd::Click(HotArea area) {
  switch (area) {
    case kCloseArea:
    case kCancelArea:
      StopJob();
      close();
      break;
    case kButtonArea:
      if (screen_ == kFailed) {  // retry
        screen_ = kDownloading;
        // Reset before Restart so the downloading screen starts again from 0% with no stale error.
        percent_ = 0;
        errorText_.clear();
        update();
        StopJob();
        Restart();
      } else {  // cancel, or finish
        // Cancel during the download, or finish at 100%: either way the window closes.
        StopJob();
        close();
      }
      break;
    case kLinkArea:
      // The download stops, the failed screen stays, and the installer URL is handed to the link
      // opener.
      StopJob();
      if (openLink_ && !openLink_(command_.installerUrl)) {
        Log("Error : open the download link failed, url = %s", command_.installerUrl.c_str());
      }
      break;
    default: break;
  }
}

void CDownloadWnd::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    // closing_ makes the stop, the log line and the exit handler run only once, however many close
    // events arrive.
    closing_ = true;
    StopJob();
    Log("Info : Update EXIT");
    if (onExit_) onExit_();
  }
  event->accept();
}

}  // namespace orin
