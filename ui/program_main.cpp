#include "ui/program_main.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "ui/frm_main.h"
#include "ui/qt_message_boxes.h"
#include "ui/serial_port_names.h"
#include "ui/serial_port_service.h"

namespace Ui {
namespace {

constexpr int kDefaultScreenshotMs = 2000;

int EnvMilliseconds(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return -1;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end != text && value >= 0 && value < 24L * 3600 * 1000 ? static_cast<int>(value) : -1;
}

// The demo and test hooks of the header: a picture of the window and a timed end.
void ArmDemoHooks(QApplication& app, frm_main& window) {
  const char* shot = std::getenv("VTK_SCREENSHOT");
  const QString file = shot != nullptr ? QString::fromLocal8Bit(shot) : QString();
  const int quitAfter = EnvMilliseconds("VTK_QUIT_AFTER_MS");
  if (!file.isEmpty()) {
    QTimer::singleShot(quitAfter >= 0 ? quitAfter : kDefaultScreenshotMs, &window,
                       [&window, file] { window.grab().save(file, "PNG"); });
  }
  if (quitAfter >= 0) QTimer::singleShot(quitAfter, &app, [&app] { app.quit(); });
}

}  // namespace

int RunProgram(int argc, char** argv, const Modbus::Variant& variant, ExtraPanelFactory panel) {
  QApplication app(argc, argv);
  const std::filesystem::path programDir(QCoreApplication::applicationDirPath().toStdU16String());

  SerialPortService port(ConfigPortDeviceMap(programDir));
  QtMessageBoxes boxes(ParseAnswer(std::getenv("VTK_AUTO_ANSWER")));
  frm_main window(variant, port, boxes, programDir, panel);
  if (!window.Load()) return 0;
  ArmDemoHooks(app, window);
  return app.exec();
}

}  // namespace Ui
