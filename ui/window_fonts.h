#pragma once
// Fonts of the windows. Frame titles and the input indicators use 12 pt, buttons
// and the other labels 9.75 pt, both sans-serif; edits, check boxes and lists keep
// the application's default font. Each font is set explicitly on its control, so
// a frame's 12 pt title does not pass on to the controls inside it.
#include <QApplication>
#include <QFont>

namespace Ui {

inline constexpr double kTitlePoints = 12.0;
inline constexpr double kLabelPoints = 9.75;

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

}  // namespace Ui
