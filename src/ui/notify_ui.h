#pragma once
// Notifications: what a control tells its window ("click", "selectchanged", "windowinit", …).
#include <cstdint>
#include <string>

namespace orin {

class CControlUI;

struct TNotifyUI {
  std::string sType;
  CControlUI* pSender = nullptr;  // nullptr for the window's own notifications ("windowinit")
  intptr_t wParam = 0;
  intptr_t lParam = 0;
};

class INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  // UI thread.
  virtual void Notify(TNotifyUI& msg) = 0;
};

}  // namespace orin
