#pragma once
// The window seam: the controls the exchange engine and the reply decoder read and
// write. Writes are expected to show at once.
#include <cstdint>
#include <string>

#include "arith/text_box.h"

namespace Modbus {

class MainWindowView {
 public:
  virtual ~MainWindowView() = default;
  // cmb_slad: the selected index is the slave address (-1 when nothing is selected).
  virtual int32_t SlaveAddress() const = 0;
  // lbl_sys_mes
  virtual std::string StatusText() const = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  // lbl_dbg (hidden), lbl_tr_id, lbl_pr_ver, lbl_sw_ver
  virtual void SetDebugText(const std::string& text) = 0;
  virtual void SetTransactionText(const std::string& text) = 0;
  virtual void SetProtocolVersionText(const std::string& text) = 0;
  virtual void SetSoftwareVersionText(const std::string& text) = 0;
  // chk_out(i), i = 0..9
  virtual void SetOutputChecked(int32_t index, bool checked) = 0;
  // lbl_eds(i), i = 0..5: opaque (filled) when the input is active
  virtual void SetInputActive(int32_t index, bool active) = 0;
  // txt_par(j); nullptr when the window has no box j
  virtual Math::TextBox* ParamBox(int32_t index) = 0;
  // Decimal separator of the user's regional settings, for values shown.
  virtual std::string DecimalSeparator() const = 0;
};

}  // namespace Modbus
