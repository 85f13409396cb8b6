#include "ui/program_main.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <filesystem>
#include <system_error>

#include "port/config_port_device_map.h"
#include "port/serial_port_names.h"
#include "port/serial_port_service.h"
#include "ui/frm_main.h"
#include "ui/monitor/monitor_hooks.h"
#include "ui/program_config_dir.h"
#include "ui/qt_message_boxes.h"
#include "ui/qt_translations.h"

namespace Gui {
namespace {

constexpr int kDefaultScreenshotMs = 2000;

int EnvMilliseconds(const char* name) {
  bool ok = false;
  const int value = qEnvironmentVariable(name).trimmed().toInt(&ok);
  return ok && value >= 0 ? value : -1;
}

// The demo and test hooks of the header: a picture of the window, then the end.
void ArmDemoHooks(QApplication& app, frm_main& window) {
  const QString file = qEnvironmentVariable("VTK_SCREENSHOT");
  const int quitAfter = EnvMilliseconds("VTK_QUIT_AFTER_MS");
  if (file.isEmpty() && quitAfter < 0) return;
  QTimer::singleShot(quitAfter >= 0 ? quitAfter : kDefaultScreenshotMs, &window,
                     [&app, &window, file, quit = quitAfter >= 0] {
                       if (!file.isEmpty()) window.grab().save(file, "PNG");
                       if (quit) app.quit();
                     });
}

// The program's configuration folder, made when it is the user's: the window saves there.
std::filesystem::path ConfigDir() {
  std::filesystem::path dir = ProgramConfigDir();
  std::error_code ec;
  const std::filesystem::path programDir(QCoreApplication::applicationDirPath().toStdU16String());
  if (dir != programDir) std::filesystem::create_directories(dir, ec);  // a failure shows when the file is saved
  return dir;
}

}  // namespace

int RunProgram(int argc, char** argv, const Modbus::Variant& variant, ExtraPanelFactory panel) {
  // The menu stays in the window on every desktop. A desktop's global menu bar
  // would take it out of the window's layout, and asking for one opens the
  // session bus at start-up, or forks dbus-launch where there is none.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  QApplication app(argc, argv);
  InstallQtRussian(app);
  const std::filesystem::path configDir = ConfigDir();

  Port::SerialPortService port(Port::ConfigPortDeviceMap(configDir));
  QtMessageBoxes boxes(ParseAnswer(qEnvironmentVariable("VTK_AUTO_ANSWER")));
  frm_main window(variant, port, boxes, configDir, panel);
  if (!window.Load()) return 0;
  ArmDemoHooks(app, window);
  ArmMonitorHooks(app, window);
  return app.exec();
}

}  // namespace Gui
