#pragma once
// An animated GIF (the waiting animation of the download selection window). The skin names the
// file with "gifImage", looked up in the program folder's "Res" folder; Start runs the frames
// with the delays the file gives, on the control's timer 10.
#include <QImage>
#include <vector>

#include "ui/control_ui.h"

namespace orin {

class CGifControlUI : public CControlUI {
  Q_OBJECT
  Q_PROPERTY(QString gifImage READ GifImageText WRITE SetGifImageText)

 public:
  static constexpr int kFrameTimer = 10;
  // A frame that gives no delay (or 0) stays this long, as browsers do.
  static constexpr int kDefaultDelayMs = 100;

  explicit CGifControlUI(QWidget* parent = nullptr);

  // UI thread.
  std::string GetClass() const override { return "GifControl"; }
  // Loads "Res/<name>" from the program folder; a missing or unreadable file forgets the name.
  void SetGifImage(const std::string& name);
  std::string GetGifImage() const { return name_; }
  void Start();
  void Stop();
  int FrameCount() const { return static_cast<int>(frames_.size()); }
  int CurrentFrame() const { return current_; }
  int FrameDelayMs(int frame) const;
  void OnTimer(int id) override;

  QString GifImageText() const { return QString::fromStdString(name_); }
  void SetGifImageText(const QString& text) { SetGifImage(text.toStdString()); }

 protected:
  void PaintStatusImage(QPainter& painter) override;
  void PaintBkImage(QPainter& painter) override;

 private:
  std::string name_;
  std::vector<QImage> frames_;
  std::vector<int> delaysMs_;
  int current_ = 0;
};

}  // namespace orin
