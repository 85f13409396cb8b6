#pragma once
// The main window's geometry for each program, in twips: the client area, the two
// separator lines' ends and the status line's width.
#include <cstdint>

#include "exchange/variant.h"

namespace Gui {

struct WindowGeometry {
  int32_t clientWidth;
  int32_t clientHeight;
  int32_t lineLeft;
  int32_t lineRight;
  int32_t statusWidth;
};

inline constexpr WindowGeometry kFullGeometry{9585, 4350, 120, 9480, 9360};  // vtk_ravu_test
inline constexpr WindowGeometry kIoGeometry{8460, 4245, 240, 8160, 8280};    // vtk_io_test

// The program a variant stands for is the one with or without the analog panel.
inline const WindowGeometry& GeometryOf(const Modbus::Variant& variant) {
  return variant.hasAnalogPanel ? kFullGeometry : kIoGeometry;
}

}  // namespace Gui
