#include "ui/check/check_line.h"

#include <string>

namespace Gui {

QString PortName(const Module2::PortConfig& config) { return QStringLiteral("COM%1").arg(config.PortNumber); }

QString LineText(const Module2::PortConfig& config, int32_t address) {
  QString text = config.PortNumber > 0 ? QStringLiteral("Порт ") + PortName(config) : QStringLiteral("Порт не выбран");
  if (const auto& settings = config.PortSettings; settings && !settings->empty())
    text += QStringLiteral(" (%1)").arg(QString::fromStdString(*settings));
  text += QStringLiteral(", адрес %1").arg(address);
  return text;
}

QString PortRefusal(Modbus::SerialPort& port, const Module2::PortConfig& config) {
  if (port.PortOpen()) return {};
  Modbus::PortResult result = port.SetSettings(config.PortSettings);
  if (result == Modbus::PortResult::Ok) result = port.SetCommPort(config.PortNumber);
  if (result == Modbus::PortResult::Ok) result = port.SetPortOpen(true);
  switch (result) {
    case Modbus::PortResult::Ok: return {};
    case Modbus::PortResult::PortInUse: return QStringLiteral("порт %1 занят").arg(PortName(config));
    case Modbus::PortResult::SettingsRejected:
      return QStringLiteral("порт %1 не принимает настройки %2")
          .arg(PortName(config), QString::fromStdString(config.PortSettings.value_or(std::string())));
    default: return QStringLiteral("порт %1 не открывается").arg(PortName(config));
  }
}

}  // namespace Gui
