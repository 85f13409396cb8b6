#pragma once
// What differs between the two programs in the core, in one place (the window
// geometry is the windows' own: ui/window_geometry.h).
#include <cstdint>

namespace Modbus {

struct Variant {
  int32_t statusRegisterCount;   // registers read by the status poll from 200
  int32_t protocolVersionIndex;  // block index of the protocol version
  int32_t softwareVersionIndex;  // block index of the software version
  bool hasAnalogPanel;           // 4-20 mA outputs panel present
};

// vtk_ravu_test: status block 200..207, versions in 206 and 207, analog panel.
inline constexpr Variant kFullVariant{8, 6, 7, true};
// vtk_io_test: status block 200..205, versions in 204 and 205, no analog panel.
inline constexpr Variant kIoVariant{6, 4, 5, false};

}  // namespace Modbus
