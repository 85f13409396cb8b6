#pragma once
// The one way in to the main window for tests, benchmarks and the screenshot
// program: its clock (to stop it and run the steps themselves), its state, its
// settings dialog, and its controls by the names of the layout. The programs
// never include it.
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <vector>

#include "ui/frm_main.h"

namespace Gui {

struct frm_main::TestAccess {
  static QTimer& Clock(frm_main& window) { return *window.Timer1; }
  static Modbus::ExchangeState& Exchange(frm_main& window) { return *window.exchange_; }
  static EEPROM::ParamTable& Params(frm_main& window) { return window.params_; }
  static const Module2::PortConfig& Config(const frm_main& window) { return window.config_; }
  static Gui::wndSetCOM* SettingsDialog(const frm_main& window) { return window.dialog_.data(); }

  // Every control named `name` (menu items and the panel's controls included), by
  // index: the elements of a control array carry it as their "Index" property.
  template <class T>
  static std::vector<T*> Controls(const frm_main& window, const char* name) {
    const QList<T*> found = window.findChildren<T*>(QString::fromLatin1(name));
    std::vector<T*> out(found.begin(), found.end());
    std::ranges::stable_sort(out, {}, [](const T* c) { return c->property("Index").toInt(); });
    return out;
  }

  // Control `name`, element `index` of a control array; null when there is none.
  template <class T>
  static T* Control(const frm_main& window, const char* name, int index = 0) {
    for (T* c : Controls<T>(window, name))
      if (c->property("Index").toInt() == index) return c;
    return nullptr;
  }
};

}  // namespace Gui
