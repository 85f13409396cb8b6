#pragma once
// What differs between the two programs built from this tree, in one place.
#include <cstdint>

namespace Modbus {

struct Variant {
  int32_t statusRegisterCount;   // registers read by the status poll from 200
  int32_t protocolVersionIndex;  // block index of the protocol version
  int32_t softwareVersionIndex;  // block index of the software version
  bool hasAnalogPanel;           // 4-20 mA outputs panel present
  // The window's geometry, in twips: client area, the two separator lines' ends
  // and the status line's width.
  int32_t clientWidthTwips;
  int32_t clientHeightTwips;
  int32_t lineLeftTwips;
  int32_t lineRightTwips;
  int32_t statusWidthTwips;
};

// vtk_ravu_test: status block 200..207, versions in 206 and 207, analog panel.
inline constexpr Variant kFullVariant{8, 6, 7, true, 9585, 4350, 120, 9480, 9360};
// vtk_io_test: status block 200..205, versions in 204 and 205, no analog panel.
inline constexpr Variant kIoVariant{6, 4, 5, false, 8460, 4245, 240, 8160, 8280};

}  // namespace Modbus
