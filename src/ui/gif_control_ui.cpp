/*
 * Reads every frame of a GIF, with its delay, into memory, then animates by rearming one manager
 * timer per frame with that frame's delay and repainting. Only the current frame is drawn, and the
 * skin background is painted only while no frames are loaded.
 */
#include "ui/gif_control_ui.h"

#include <QImageReader>
#include <QPainter>

#include "platform/folders.h"
#include "ui/paint_manager_ui.h"

namespace orin {

CGifControlUI::CGifControlUI(QWidget* parent) : CControlUI(parent) {}

void CGifControlUI::SetGifImage(const std::string& name) {
  // Asking again for the name already loaded does nothing. Any other call first stops the timer
  // and drops the old frames, so a failed load leaves an empty control.
  if (name == name_ && !frames_.empty()) return;
  Stop();
  frames_.clear();
  delaysMs_.clear();
  current_ = 0;
  name_.clear();
  const std::string path = ProgramFolder() + "Res/" + name;
  if (name.empty() || !FileExists(path)) {
    update();
    return;
  }
  QImageReader reader(QString::fromStdString(path));
  QImage frame;
  while (reader.read(&frame)) {
    frames_.push_back(frame);
    // Each frame's delay is stored at the same index as its frame.
    delaysMs_.push_back(reader.nextImageDelay());
  }
  if (!frames_.empty()) name_ = name;
  update();
}

int CGifControlUI::FrameDelayMs(int frame) const {
  if (frame < 0 || frame >= FrameCount()) return kDefaultDelayMs;
  const int delay = delaysMs_[static_cast<size_t>(frame)];
  return delay > 0 ? delay : kDefaultDelayMs;
}

void CGifControlUI::Start() {
  if (frames_.empty() || !GetManager()) return;
  GetManager()->SetTimer(this, kFrameTimer, FrameDelayMs(current_));
}

void CGifControlUI::Stop() {
  if (GetManager()) GetManager()->KillTimer(this, kFrameTimer);
}

void CGifControlUI::OnTimer(int id) {
  if (id != kFrameTimer || frames_.empty()) return;
  // The frame index wraps around: with 3 frames it runs 0, 1, 2, 0.
  current_ = (current_ + 1) % FrameCount();
  if (GetManager()) GetManager()->SetTimer(this, kFrameTimer, FrameDelayMs(current_));
  update();
}

void CGifControlUI::PaintBkImage(QPainter& painter) {
  if (frames_.empty()) CControlUI::PaintBkImage(painter);
}

void CGifControlUI::PaintStatusImage(QPainter& painter) {
  if (frames_.empty()) return;
  const QImage& frame = frames_[static_cast<size_t>(current_)];
  // Centred on each axis where the frame is smaller than the control, else at its edge.
  const int x = frame.width() < width() ? (width() - frame.width()) / 2 : 0;
  const int y = frame.height() < height() ? (height() - frame.height()) / 2 : 0;
  painter.drawImage(QPoint(x, y), frame);
}

}  // namespace orin
