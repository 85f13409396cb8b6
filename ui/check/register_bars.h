#pragma once
// A plot of the register as horizontal bars, one a line: its label, the bar, and
// its value in words ("87 % (13 из 15)"). Laid out in the font's own units, so it
// reads the same at any screen's dpi.
#include <QWidget>
#include <vector>

namespace Gui {

struct Bar {
  QString label;
  double share = 0;  // 0..1 of the longest bar
  QString value;
};

class RegisterBars final : public QWidget {
  Q_OBJECT

 public:
  RegisterBars(QString title, QColor colour, QWidget* parent);
  void SetBars(std::vector<Bar> bars, QString empty);
  const std::vector<Bar>& Bars() const { return bars_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  QColor colour_;
  QString empty_;
  std::vector<Bar> bars_;
};

}  // namespace Gui
