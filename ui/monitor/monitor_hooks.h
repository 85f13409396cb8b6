#pragma once
// Demo and test hooks of the exchange monitor, read from the environment; unset,
// nothing changes. VTK_OPEN_MONITOR=1 opens "Журнал обмена" at start (=filtered:
// with the idle exchange hidden);
// VTK_JOURNAL_FILE=<file> saves its journal (CSV for *.csv, else text) and
// VTK_MONITOR_SCREENSHOT=<file.png> a picture of it when the program ends normally.
#include <QApplication>

namespace Gui {

class frm_main;

void ArmMonitorHooks(QApplication& app, frm_main& window);

}  // namespace Gui
