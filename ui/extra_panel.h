#pragma once
// A panel that only one of the programs has. The window builds it through a
// factory handed in by the program's main, so a program without the panel links
// none of its code.
#include <memory>

#include "exchange/Modbus_lib.h"
#include "ui/twips.h"

class QWidget;

namespace Gui {

class ExtraPanel {
 public:
  virtual ~ExtraPanel() = default;
};

// Builds the panel's controls in the window's client area; its handlers queue
// requests in the ring and send nothing themselves.
using ExtraPanelFactory = std::unique_ptr<ExtraPanel> (*)(QWidget* client, const Twips& twips, Modbus::TxQueue& queue);

}  // namespace Gui
