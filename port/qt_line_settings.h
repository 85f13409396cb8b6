#pragma once
// The parsed line settings in QSerialPort's terms. The text itself is read by
// the core's parser (config/line_settings.h), which the simulator shares.
#include <QSerialPort>

#include "config/line_settings.h"

namespace Port {

QSerialPort::Parity QtParity(Module2::LineParity parity);
QSerialPort::StopBits QtStopBits(Module2::LineStopBits stop);

}  // namespace Port
