#pragma once
// The line the check and the search use: what the window says of it, and opening
// the port where the main window has not.
#include <QString>
#include <cstdint>

#include "config/port_config.h"
#include "exchange/serial_port.h"

namespace Gui {

// "COM3".
QString PortName(const Module2::PortConfig& config);

// "Порт COM3 (9600,n,8,2), адрес 1", or "Порт не выбран, адрес 1".
QString LineText(const Module2::PortConfig& config, int32_t address);

// Opens the port where it is closed, as the main window does (the settings, the
// port, then the opening); what stands in the way ("порт COM3 занят"), or "".
QString PortRefusal(Modbus::SerialPort& port, const Module2::PortConfig& config);

}  // namespace Gui
