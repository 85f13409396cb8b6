/*
 * Builds the 4-20 mA group box, laid out in twips, with two value edits and a wrapped hint label
 * under them. The constructor wires Enter in each edit to txt_dac_KeyPress with that edit's index,
 * which reads the edit through LineEditBox and hands the value to QueueAnalogWrite on the shared
 * queue.
 */
#include "ui/analog_panel.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "exchange/analog_request.h"
#include "ui/window_fonts.h"

namespace Gui {

AnalogPanel::AnalogPanel(QWidget* client, const Twips& twips, Modbus::TxQueue& queue) : queue_(queue) {
  Frame3 = new QGroupBox(QStringLiteral("Вых 4-20мА"), client);
  Frame3->setObjectName(QStringLiteral("Frame3"));
  Frame3->setFont(SansFont(kTitlePoints));
  Frame3->setGeometry(twips.Rect(7800, 120, 1695, 2415));

  // Twip tops of the two edits; entry i places edit i, whose index also picks the output.
  const std::array<int, 2> tops{360, 960};
  for (int i = 0; i < 2; ++i) {
    QLineEdit* edit = new QLineEdit(QStringLiteral("0"), Frame3);
    edit->setObjectName(QStringLiteral("txt_dac"));
    edit->setProperty("Index", i);
    edit->setFont(DefaultFont());
    edit->setGeometry(twips.Rect(360, tops[static_cast<size_t>(i)], 855, 375));
    // The lambda captures i by value, so each edit reports its own index.
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [this, i] { txt_dac_KeyPress(i); });
    txt_dac[static_cast<size_t>(i)] = edit;
  }

  Label1 = new QLabel(QStringLiteral("Ввести значение в мА и нажать Ввод"), Frame3);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(SansFont(kLabelPoints));
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label1->setWordWrap(true);
  Label1->setGeometry(twips.Rect(120, 1440, 1335, 735));
  ShrinkToFit(Label1);
}

void AnalogPanel::txt_dac_KeyPress(int index) {
  // Only indices 0 and 1 reach the array; anything else queues nothing.
  if (index < 0 || index > 1) return;
  Modbus::QueueAnalogWrite(queue_, index, LineEditBox(txt_dac[static_cast<size_t>(index)]));
}

std::unique_ptr<ExtraPanel> MakeAnalogPanel(QWidget* client, const Twips& twips, Modbus::TxQueue& queue) {
  return std::make_unique<AnalogPanel>(client, twips, queue);
}

}  // namespace Gui
