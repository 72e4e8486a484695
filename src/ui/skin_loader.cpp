/*
 * Lets Qt's UI loader build the toolkit's controls. createWidget asks the window's factory first,
 * then the toolkit's fixed table of class names, and only then Qt's own loader.
 */
#include "ui/skin_loader.h"

#include "ui/button_ui.h"
#include "ui/container_ui.h"
#include "ui/gif_control_ui.h"
#include "ui/horizontal_layout_ui.h"
#include "ui/label_ui.h"
#include "ui/option_ui.h"
#include "ui/tab_layout_ui.h"
#include "ui/vertical_layout_ui.h"
#include "ui/win_container_ui.h"

namespace orin {

CSkinLoader::CSkinLoader(CPaintManagerUI::ControlFactory factory, QObject* parent)
    : QUiLoader(parent), factory_(std::move(factory)) {}

QWidget* CSkinLoader::CreateToolkitControl(const QString& className) {
  if (className == "CControlUI") return new CControlUI;
  if (className == "CLabelUI") return new CLabelUI;
  if (className == "CButtonUI") return new CButtonUI;
  if (className == "COptionUI") return new COptionUI;
  if (className == "CContainerUI") return new CContainerUI;
  if (className == "CVerticalLayoutUI") return new CVerticalLayoutUI;
  if (className == "CHorizontalLayoutUI") return new CHorizontalLayoutUI;
  if (className == "CTabLayoutUI") return new CTabLayoutUI;
  // Both class names produce the same GIF control.
  if (className == "GifControl" || className == "CGifControlUI") return new CGifControlUI;
  return nullptr;
}

QWidget* CSkinLoader::createWidget(const QString& className, QWidget* parent, const QString& name) {
  QWidget* widget = factory_ ? factory_(className.toStdString()) : nullptr;
  if (!widget) widget = CreateToolkitControl(className);
  // Names unknown to both the factory and the toolkit fall back to Qt's loader, which sets parent
  // and name itself.
  if (!widget) return QUiLoader::createWidget(className, parent, name);
  // Widgets made here get their parent and object name set by hand, so lookups by name in the skin
  // find them.
  widget->setParent(parent);
  widget->setObjectName(name);
  return widget;
}

}  // namespace orin
