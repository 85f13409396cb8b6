#pragma once
// The window seam without a window: the slave address the bench chose, and the
// status line kept for the summary. Nothing else is shown anywhere.
#include <string>

#include "exchange/main_window_view.h"

namespace App {

class HeadlessView final : public Modbus::MainWindowView {
 public:
  int32_t address = 1;
  std::string status;

  int32_t SlaveAddress() const override { return address; }
  std::string StatusText() const override { return status; }
  void SetStatusText(const std::string& text) override { status = text; }
  void SetDebugText(const std::string&) override {}
  void SetTransactionText(const std::string&) override {}
  void SetProtocolVersionText(const std::string&) override {}
  void SetSoftwareVersionText(const std::string&) override {}
  void SetOutputChecked(int32_t, bool) override {}
  void SetInputActive(int32_t, bool) override {}
  Math::TextBox* ParamBox(int32_t) override { return nullptr; }
  std::string DecimalSeparator() const override { return ","; }
};

}  // namespace App
