#include "ui/monitor/monitor_hooks.h"

#include <QPixmap>

#include "ui/frm_main.h"
#include "ui/monitor/exchange_monitor.h"

namespace Gui {

void ArmMonitorHooks(QApplication& app, frm_main& window) {
  const QString open = qEnvironmentVariable("VTK_OPEN_MONITOR").trimmed();
  if (open.isEmpty() || open == QStringLiteral("0")) return;
  window.mnu_monitor_Click();
  if (open == QStringLiteral("filtered") && window.Monitor() != nullptr) window.Monitor()->HideIdle();
  const QString journal = qEnvironmentVariable("VTK_JOURNAL_FILE");
  const QString picture = qEnvironmentVariable("VTK_MONITOR_SCREENSHOT");
  if (journal.isEmpty() && picture.isEmpty()) return;
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window, journal, picture] {
    ExchangeMonitor* monitor = window.Monitor();
    if (monitor == nullptr) return;
    monitor->Refresh();
    if (!journal.isEmpty()) monitor->Save(journal);
    if (!picture.isEmpty()) {
      // The table lays out the rows it has just taken in on a later pass of the
      // event loop, which does not come at the end: lay them out for the picture.
      monitor->LayOutRows();
      monitor->grab().save(picture, "PNG");
    }
  });
}

}  // namespace Gui
