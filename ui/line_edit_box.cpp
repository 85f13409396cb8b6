/*
 * Implements the LineEditBox seam over a QLineEdit that may be absent: with no edit attached,
 * reads give an empty string or 0 and writes do nothing. The background lives in the palette's
 * Base role.
 */
#include "ui/line_edit_box.h"

#include <QLineEdit>
#include <QPalette>

namespace Gui {

std::string LineEditBox::Text() const { return edit_ != nullptr ? edit_->text().toStdString() : std::string(); }

void LineEditBox::SetText(const std::string& text) {
  if (edit_ != nullptr) edit_->setText(QString::fromStdString(text));
}

void LineEditBox::SetBackColor(uint32_t rgb) {
  if (edit_ != nullptr) SetEditBackground(edit_, rgb);
}

uint32_t LineEditBox::BackColor() const {
  // Masks off the alpha byte, so a colour set as 0x336699 reads back as 0x336699 rather than
  // 0xFF336699.
  return edit_ != nullptr ? edit_->palette().color(QPalette::Base).rgb() & 0xFFFFFFu : 0;
}

void SetEditBackground(QLineEdit* edit, uint32_t rgb) {
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, QColor::fromRgb(rgb & 0xFFFFFFu));
  edit->setPalette(palette);
  edit->update();
}

}  // namespace Gui
