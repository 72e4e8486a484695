#pragma once
// Builds widgets from a skin file: the toolkit's own control classes by their names, then the
// window's custom classes, then whatever Qt's loader knows.
#include <QUiLoader>

#include "ui/paint_manager_ui.h"

namespace orin {

class CSkinLoader : public QUiLoader {
 public:
  explicit CSkinLoader(CPaintManagerUI::ControlFactory factory, QObject* parent = nullptr);

  // UI thread. The toolkit's control for a class name, nullptr for a name it does not know.
  static QWidget* CreateToolkitControl(const QString& className);

  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override;

 private:
  CPaintManagerUI::ControlFactory factory_;
};

}  // namespace orin
