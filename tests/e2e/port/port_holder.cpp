// Holds a serial device open through the port service until its standard input
// closes, so that a test meets a port held by another process. Prints "held"
// once the port is open, "failed" when it cannot be opened.
#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "ui/serial_port_service.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  QCoreApplication app(argc, argv);
  const std::string device = argv[1];
  Ui::SerialPortService port([device](int32_t) { return std::optional<std::string>(device); });
  if (port.SetPortOpen(true) != Modbus::PortResult::Ok) {
    std::puts("failed");
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
