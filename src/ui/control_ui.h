#pragma once
// The base of every control of the skins: a widget named by its object name, with a text, a tag,
// a background colour and image, a border, and the paint manager of its window, through which it
// sends notifications and runs timers. Drawing goes through CRenderEngine in this order:
// background colour, background image, state images, text, border.
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

#include "ui/paint_manager_ui.h"

namespace orin {

class CControlUI : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ QText WRITE SetQText)
  Q_PROPERTY(QString bkColor READ BkColorText WRITE SetBkColorText)
  Q_PROPERTY(QString bkImage READ BkImageText WRITE SetBkImageText)
  Q_PROPERTY(QString borderColor READ BorderColorText WRITE SetBorderColorText)
  Q_PROPERTY(int borderSize READ BorderSize WRITE SetBorderSize)

 public:
  explicit CControlUI(QWidget* parent = nullptr);
  ~CControlUI() override;

  // UI thread.
  virtual std::string GetClass() const { return "ControlUI"; }
  std::string GetName() const { return objectName().toStdString(); }
  virtual std::string GetText() const { return text_; }
  virtual void SetText(const std::string& text);
  bool IsVisible() const { return !isHidden(); }
  void SetVisible(bool visible) { setVisible(visible); }
  bool IsEnabled() const { return isEnabled(); }
  void SetEnabled(bool enabled);
  intptr_t GetTag() const { return tag_; }
  void SetTag(intptr_t tag) { tag_ = tag; }
  int GetFixedHeight() const { return fixedHeight_; }
  void SetFixedHeight(int height);
  void Invalidate() { update(); }
  std::string GetBkImage() const { return bkImage_; }
  void SetBkImage(const std::string& description);
  QColor GetBkColor() const { return bkColor_; }
  void SetBkColor(const QColor& color);
  // The rectangle in the client coordinates of the control's window.
  QRect GetPos() const;

  CPaintManagerUI* GetManager() const { return manager_; }
  // Called once the skin is built (and for controls added later, when they are added).
  void SetManager(CPaintManagerUI* manager);
  // Sends a notification from this control through its manager (nothing without one).
  void SendNotify(const std::string& type, intptr_t wParam = 0, intptr_t lParam = 0);

  // The manager calls these.
  virtual void DoInit() {}
  virtual void OnTimer(int id) { (void)id; }

  // Property access for the skin files (colours as "#RRGGBB" or "#AARRGGBB").
  QString QText() const { return QString::fromStdString(GetText()); }
  void SetQText(const QString& text) { SetText(text.toStdString()); }
  QString BkColorText() const { return bkColor_.name(QColor::HexArgb); }
  void SetBkColorText(const QString& text) { SetBkColor(ParseColor(text)); }
  QString BkImageText() const { return QString::fromStdString(bkImage_); }
  void SetBkImageText(const QString& text) { SetBkImage(text.toStdString()); }
  QString BorderColorText() const { return borderColor_.name(QColor::HexArgb); }
  void SetBorderColorText(const QString& text);
  int BorderSize() const { return borderSize_; }
  void SetBorderSize(int size);

  static QColor ParseColor(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual void PaintBkColor(QPainter& painter);
  virtual void PaintBkImage(QPainter& painter);
  virtual void PaintStatusImage(QPainter& painter) { (void)painter; }
  virtual void PaintText(QPainter& painter) { (void)painter; }
  virtual void PaintBorder(QPainter& painter);
  bool DrawImage(QPainter& painter, const std::string& description);

  std::string text_;

 private:
  QPointer<CPaintManagerUI> manager_;
  intptr_t tag_ = 0;
  int fixedHeight_ = 0;
  QColor bkColor_ = QColor(0, 0, 0, 0);
  std::string bkImage_;
  QColor borderColor_ = QColor(0, 0, 0, 0);
  int borderSize_ = 0;
};

}  // namespace orin
