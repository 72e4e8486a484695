#pragma once
// The client's own page over the browser's page: a neutral "signing in…" while the page is an
// account reply (whose raw text is not for the learner), or what went wrong when a page could not
// be loaded, with a Retry button and, where the window offers one, a second way on (the learner's
// downloaded courses). A plain widget that covers its parent, the browser's view, so it
// adds nothing to the page's history and needs no web content. Texts come from the caller (the
// interface language).
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace orin {

class CBrowserNotice : public QWidget {
  Q_OBJECT

 public:
  enum class Kind { None, SigningIn, LoadFailed };

  // UI thread. Hidden until Show…; covers `parent` and follows its size.
  explicit CBrowserNotice(QWidget* parent);

  // A neutral waiting text, nothing to click.
  void ShowSigningIn(const QString& text);
  // What happened, a detail line (the address and the error) and a Retry button that runs `retry`.
  void ShowLoadFailed(const QString& title, const QString& text, const QString& detail, const QString& retryLabel,
                      std::function<void()> retry);
  // A failure notice shown gains a second button beside Retry that runs `action` (it goes with the
  // next Show…).
  void ShowSecondAction(const QString& label, std::function<void()> action);
  void HideNotice();
  Kind CurrentKind() const { return kind_; }

  // Tests: what the notice shows.
  QString TitleText() const;
  QString DetailText() const;
  QPushButton* RetryButton() const { return retry_; }
  QPushButton* SecondButton() const { return second_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Cover();
  void DropSecondAction();

  Kind kind_ = Kind::None;
  QLabel* title_;
  QLabel* text_;
  QLabel* detail_;
  QPushButton* retry_;
  QPushButton* second_;
  std::function<void()> onRetry_;
  std::function<void()> onSecond_;
};

}  // namespace orin
