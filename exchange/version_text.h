#pragma once
// A version number as the window and the monitor show it: the minor number takes
// two digits ("1.02", "3.12"). `number` writes each part in the caller's format.
#include <cstdint>
#include <string>

namespace Modbus {

template <typename NumberText>
std::string VersionText(int32_t major, int32_t minor, NumberText number) {
  return number(major) + (minor > 9 ? "." : ".0") + number(minor);
}

}  // namespace Modbus
