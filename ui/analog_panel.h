#pragma once
// The 4-20 mA output panel of the full program: Frame3 with txt_dac 0..1 and the
// hint Label1. Enter in txt_dac(i) writes analog output i (register 204 + i).
#include <array>
#include <memory>

#include "ui/extra_panel.h"
#include "ui/line_edit_box.h"

class QGroupBox;
class QLabel;
class QLineEdit;

namespace Gui {

class AnalogPanel final : public ExtraPanel {
 public:
  AnalogPanel(QWidget* client, const Twips& twips, Modbus::TxQueue& queue);

 private:
  // Enter in element i: the typed milliamperes as a count, function 16 at 204 + i.
  void txt_dac_KeyPress(int index);

  // Tests find the controls by these names (object names, "Index" for the array).
  QGroupBox* Frame3 = nullptr;
  std::array<QLineEdit*, 2> txt_dac{};
  QLabel* Label1 = nullptr;
  Modbus::TxQueue& queue_;
};

std::unique_ptr<ExtraPanel> MakeAnalogPanel(QWidget* client, const Twips& twips, Modbus::TxQueue& queue);

}  // namespace Gui
