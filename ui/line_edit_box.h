#pragma once
// The text-box seam over a QLineEdit: text in UTF-8, background through the
// palette's base colour.
#include <QColor>
#include <cstdint>
#include <string>

#include "arith/text_box.h"

class QLineEdit;

namespace Gui {

class LineEditBox final : public Math::TextBox {
 public:
  explicit LineEditBox(QLineEdit* edit = nullptr) : edit_(edit) {}

  std::string Text() const override;
  void SetText(const std::string& text) override;
  void SetBackColor(uint32_t rgb) override;

  // The colour last set, as 0xRRGGBB.
  uint32_t BackColor() const;
  QLineEdit* Edit() const { return edit_; }

 private:
  QLineEdit* edit_ = nullptr;
};

// Sets a line edit's background to 0xRRGGBB.
void SetEditBackground(QLineEdit* edit, uint32_t rgb);

}  // namespace Gui
