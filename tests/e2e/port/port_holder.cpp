// Holds a serial device open through the port service until its standard input
// closes, so that a test meets a port held by another process. Prints "held"
// once the port is open; otherwise the failure's class ("in use", "not available",
// "settings rejected") and ends. With --as-nobody it first gives up root, so that
// a test running as root can meet a device it may not open.
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include <unistd.h>

#include "port/serial_port_service.h"

int main(int argc, char** argv) {
  const bool asNobody = argc == 3 && std::strcmp(argv[1], "--as-nobody") == 0;
  if (argc != 2 && !asNobody) return 2;
  if (asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
  QCoreApplication app(argc, argv);
  const std::string device = argv[argc - 1];
  Port::SerialPortService port([device](int32_t) { return std::optional<std::string>(device); });
  switch (port.SetPortOpen(true)) {
    case Modbus::PortResult::Ok: break;
    case Modbus::PortResult::PortInUse: std::puts("in use"); return 1;
    case Modbus::PortResult::SettingsRejected: std::puts("settings rejected"); return 1;
    case Modbus::PortResult::NotAvailable: std::puts("not available"); return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
