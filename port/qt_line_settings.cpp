#include "port/qt_line_settings.h"

namespace Port {

using Module2::LineParity;
using Module2::LineStopBits;

QSerialPort::Parity QtParity(LineParity parity) {
  switch (parity) {
    case LineParity::Even: return QSerialPort::EvenParity;
    case LineParity::Odd: return QSerialPort::OddParity;
    case LineParity::Mark: return QSerialPort::MarkParity;
    case LineParity::Space: return QSerialPort::SpaceParity;
    case LineParity::None: break;
  }
  return QSerialPort::NoParity;
}

QSerialPort::StopBits QtStopBits(LineStopBits stop) {
  switch (stop) {
    case LineStopBits::OneAndHalf: return QSerialPort::OneAndHalfStop;
    case LineStopBits::Two: return QSerialPort::TwoStop;
    case LineStopBits::One: break;
  }
  return QSerialPort::OneStop;
}

}  // namespace Port
