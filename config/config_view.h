#pragma once
// What the configuration operations need of the main window.
#include <cstdint>
#include <string>

namespace Module2 {

class ConfigView {
 public:
  virtual ~ConfigView() = default;
  // lbl_sys_mes: set the text and repaint it at once.
  virtual void ShowStatusNow(const std::string& text) = 0;
  // cmb_slad: the selected list index, -1 when nothing is selected.
  virtual int32_t SlaveListIndex() const = 0;
};

}  // namespace Module2
