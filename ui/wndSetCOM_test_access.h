#pragma once
// The one way in to the port settings dialog for tests: its controls by the names
// of the layout. The programs never include it.
#include "ui/wndSetCOM.h"

namespace Gui {

struct wndSetCOM::TestAccess {
  static QPushButton* OK(const wndSetCOM& d) { return d.OK; }
  static QPushButton* Cancel(const wndSetCOM& d) { return d.Cancel; }
  static QComboBox* cmbCOMList(const wndSetCOM& d) { return d.cmbCOMList; }
  static QLineEdit* txt_settings(const wndSetCOM& d) { return d.txt_settings; }
};

}  // namespace Gui
