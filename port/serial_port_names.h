#pragma once
// Which device a COM port number stands for.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Port {

// The device mapped to COM port n, or none; asked afresh at every opening.
using PortDeviceMap = std::function<std::optional<std::string>(int32_t)>;

// The platform's own name for COM port n (n >= 1): "COMn" on Windows,
// "/dev/ttyS<n-1>" elsewhere.
std::string DefaultPortDevice(int32_t n);

}  // namespace Port
