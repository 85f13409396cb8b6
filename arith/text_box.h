#pragma once
// The text-box seam: any single-line edit whose text can be read and set and whose
// background colour can be set. Texts are UTF-8.
#include <cstdint>
#include <string>

namespace Math {

inline constexpr uint32_t kColorGreen = 0x00FF00;
inline constexpr uint32_t kColorWhite = 0xFFFFFF;
inline constexpr uint32_t kColorRed = 0xFF0000;

class TextBox {
 public:
  virtual ~TextBox() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual void SetBackColor(uint32_t rgb) = 0;
};

}  // namespace Math
