#pragma once
// The COM-number map of the programs, kept in the configuration file.
#include <filesystem>

#include "port/serial_port_names.h"

namespace Port {

// The mapping kept in key "COM<n>" of section "Ports" of the configuration file
// in programDir (e.g. COM5=/dev/ttyUSB0); the file is read at every call.
PortDeviceMap ConfigPortDeviceMap(std::filesystem::path programDir);

}  // namespace Port
