#pragma once
#include <array>
#include <string>
#include <vector>

#include "exchange/main_window_view.h"
#include "tests/fakes/fake_text_box.h"

namespace Tests::Fakes {

// Plain fields standing for the main window's controls.
struct FakeMainWindow final : Modbus::MainWindowView {
  int32_t slaveAddress = 1;
  std::string status;
  std::string debug = "debug";
  std::string transaction = "-";
  std::string protocolVersion = "-";
  std::string softwareVersion = "-";
  std::array<bool, 10> outputs{};
  std::array<bool, 6> inputs{true, true, true, true, true, true};
  std::vector<FakeTextBox> params = std::vector<FakeTextBox>(1);
  std::string separator = ".";

  int32_t SlaveAddress() const override { return slaveAddress; }
  std::string StatusText() const override { return status; }
  void SetStatusText(const std::string& t) override { status = t; }
  void SetDebugText(const std::string& t) override { debug = t; }
  void SetTransactionText(const std::string& t) override { transaction = t; }
  void SetProtocolVersionText(const std::string& t) override { protocolVersion = t; }
  void SetSoftwareVersionText(const std::string& t) override { softwareVersion = t; }
  void SetOutputChecked(int32_t i, bool c) override { outputs.at(static_cast<size_t>(i)) = c; }
  void SetInputActive(int32_t i, bool a) override { inputs.at(static_cast<size_t>(i)) = a; }
  Math::TextBox* ParamBox(int32_t i) override {
    return i >= 0 && static_cast<size_t>(i) < params.size() ? &params[static_cast<size_t>(i)] : nullptr;
  }
  std::string DecimalSeparator() const override { return separator; }
};

}  // namespace Tests::Fakes
