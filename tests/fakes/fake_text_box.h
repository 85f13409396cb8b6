#pragma once
#include <cstdint>
#include <string>

#include "arith/text_box.h"

namespace Tests::Fakes {

// A text box that remembers what was done to it. Setting the text turns it white,
// as the window's change handler does.
struct FakeTextBox final : Math::TextBox {
  std::string text;
  uint32_t color = 0xC0C0C0;  // neither white nor green until something sets it
  std::string Text() const override { return text; }
  void SetText(const std::string& t) override {
    text = t;
    color = Math::kColorWhite;
  }
  void SetBackColor(uint32_t rgb) override { color = rgb; }
};

}  // namespace Tests::Fakes
