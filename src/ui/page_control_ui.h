#pragma once
// The paging control under the download list ("PageCtrl"): "上一页", the page numbers (with "..."
// for pages left out once there are more than nine) and "下一页". A press on a button moves to its
// page, relabels the buttons and sends "clickpage"; Left and Right do the same from the keyboard.
#include <string>
#include <vector>

#include "ui/control_ui.h"

namespace orin {

class CPageControlUI : public CControlUI {
  Q_OBJECT

 public:
  static constexpr unsigned kBorderColor = 0xFF555555;
  static constexpr unsigned kCurrentColor = 0xFF2C2926;
  static constexpr int kInitialWidth = 148;

  explicit CPageControlUI(QWidget* parent = nullptr);

  // UI thread.
  std::string GetClass() const override { return "PageControlUI"; }
  // `total` pages (at least 1), keeping the current page when it still exists (else the last).
  void SetPages(int total);
  // Shows `page` of `total`.
  void SetPage(int page, int total);
  // The number written on the current button.
  int CurrentPage() const;
  int TotalPages() const { return total_; }
  const std::vector<std::string>& Labels() const { return labels_; }
  int CurrentButton() const { return current_; }
  // Where button `index` sits, in the control's coordinates.
  QRect ButtonRect(int index) const;
  // What a press on button `index` does (the mouse calls it; so may a test or the keyboard).
  void PressButton(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Relabel(int page);
  void UpdateAccessibleName();

  int total_ = 1;
  std::vector<std::string> labels_;
  int current_ = 1;  // index of the current page's button
};

}  // namespace orin
