// Kept apart from the default names so that only a program that reads the
// configuration file links the configuration library for it.
#include <utility>

#include "config/config_file.h"
#include "ui/serial_port_names.h"

namespace Ui {

PortDeviceMap ConfigPortDeviceMap(std::filesystem::path programDir) {
  return
      [dir = std::move(programDir)](int32_t n) { return Module2::MappedPortDevice(Module2::ConfigFilePath(dir), n); };
}

}  // namespace Ui
