#pragma once
// A button of the check's windows: named for the tests, and never the default
// button, so Enter in a field presses nothing.
#include <QPushButton>
#include <QString>

namespace Gui {

inline QPushButton* MakeCheckButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

}  // namespace Gui
