#pragma once
// Fonts of the windows. Frame titles and the input indicators use 12 pt, buttons
// and the other labels 9.75 pt, both sans-serif; edits, check boxes and lists keep
// the application's default font. Each font is set explicitly on its control, so
// a frame's 12 pt title does not pass on to the controls inside it.
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>

namespace Gui {

inline constexpr double kTitlePoints = 12.0;
inline constexpr double kLabelPoints = 9.75;
inline constexpr double kDialogPoints = 8.25;
inline constexpr double kSmallestPoints = 6.0;

inline QFont DefaultFont() {
  QFont font = QApplication::font();
  font.setFamily(font.family());  // marks every attribute as set, not inherited
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF());
  font.setWeight(font.weight());
  return font;
}

// The layout was drawn for a narrow sans-serif; the first family installed is taken.
inline QFont SansFont(double points) {
  QFont font = DefaultFont();
  font.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans Condensed"), font.family()});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  return font;
}

// Lowers the font of a fixed caption that does not fit its box, a quarter point at
// a time and never below 6 pt: the layout was drawn for a narrower face than some
// systems have, and a cut caption is worse than a slightly smaller one.
inline void ShrinkToFit(QLabel* label) {
  QFont font = label->font();
  const QRect box = label->contentsRect();
  const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
  while (font.pointSizeF() > kSmallestPoints) {
    const QRect need = QFontMetrics(font).boundingRect(box, flags, label->text());
    if (need.width() <= box.width() && need.height() <= box.height()) break;
    font.setPointSizeF(font.pointSizeF() - 0.25);
  }
  label->setFont(font);
}

}  // namespace Gui
