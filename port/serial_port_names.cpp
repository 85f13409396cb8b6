#include "port/serial_port_names.h"

namespace Port {

std::string DefaultPortDevice(int32_t n) {
#ifdef _WIN32
  return "COM" + std::to_string(n);
#else
  return "/dev/ttyS" + std::to_string(n - 1);
#endif
}

}  // namespace Port
