// The COM-number map of the programs: the [Ports] section of the configuration
// file, read afresh at every opening. Kept apart from the default device names,
// which need no configuration file.
#include <utility>

#include "config/config_file.h"
#include "port/config_port_device_map.h"

namespace Port {

PortDeviceMap ConfigPortDeviceMap(std::filesystem::path programDir) {
  return
      [dir = std::move(programDir)](int32_t n) { return Module2::MappedPortDevice(Module2::ConfigFilePath(dir), n); };
}

}  // namespace Port
