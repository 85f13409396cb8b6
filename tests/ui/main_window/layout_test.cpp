// The main window's controls: names, containers, captions, fonts and positions
// in both programs, and the state the start-up leaves them in.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>

#include "tests/ui/main_window/window_fixture.h"
#include "ui/twips.h"

namespace Tests::Ui {
namespace {

// Zero is a marker, not a size: a table entry with it expects the application font's point size
// (resolved in the loop below).
constexpr double kDefaultPoints = 0;  // the application's default font

// Returns the text each widget type shows. The types do not overlap, so the order does not matter.
// A combo box gives its current text, which is empty for cmb_slad before start-up fills it; any
// other type gives an empty string.
QString Caption(const QWidget* w) {
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  return {};
}

// Works on a copy of the label's font, so the label is not changed. The text is measured at the
// given size inside the contents rectangle, using the label's alignment and word wrap, and must
// fit in both width and height.
bool Fits(const QLabel* label, double points) {
  QFont font = label->font();
  font.setPointSizeF(points);
  const QRect box = label->contentsRect();
  const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
  const QRect need = QFontMetrics(font).boundingRect(box, flags, label->text());
  return need.width() <= box.width() && need.height() <= box.height();
}

// A fixed caption keeps its design size unless its text would not fit the box on
// this system's fonts; then it takes the largest quarter-point size that fits.
void ExpectNominalOrLargestFitting(const QLabel* label, double nominal) {
  // For example, at a nominal 9.75, a label shrunk to 9.0 passes only if 9.25 would overflow and
  // 9.0 fits. At 6 points or below, overflow is tolerated as the floor.
  const double points = label->font().pointSizeF();
  EXPECT_LE(points, nominal);
  if (points < nominal) {
    EXPECT_FALSE(Fits(label, points + 0.25));
    EXPECT_TRUE(Fits(label, points) || points <= 6.0);
  }
}

// Positions and sizes are in twips, converted by Twips for the comparison and relative to the
// container, which is named by its object name. The alignment is checked only for labels.
struct Control {
  const char* name;
  const char* container;
  int left, top, width, height;
  const char* caption;
  double points;
  Qt::Alignment align;
};

// The layout table, as in the design. Width -1 marks the one control whose width
// differs between the programs (lbl_sys_mes).
const Control kCommon[] = {
    {"frm_eds", "client", 120, 120, 3375, 975, "Дискретные входы", 12, {}},
    {"frm_mb_addr", "client", 3600, 120, 4095, 975, "Адрес Modbus", 12, {}},
    {"txt_par", "frm_mb_addr", 120, 480, 975, 375, "-", kDefaultPoints, {}},
    {"cmd_readall", "frm_mb_addr", 1320, 480, 1215, 375, "Прочитать", 9.75, {}},
    {"cmd_writeall", "frm_mb_addr", 2640, 480, 1215, 375, "Записать", 9.75, {}},
    {"frm_dsout", "client", 120, 1200, 7575, 1335, "Дискретные выходы", 12, {}},
    {"cmd_read", "frm_dsout", 840, 840, 2055, 375, "Прочитать", 9.75, {}},
    {"cmd_set", "frm_dsout", 3240, 840, 2055, 375, "Установить", 9.75, {}},
    {"lblc_tr_id", "client", 360, 2760, 1695, 255, "Код транзакции:", 9.75, Qt::AlignRight},
    {"lbl_tr_id", "client", 2160, 2760, 1095, 255, "-", 9.75, Qt::AlignLeft},
    {"lblc_sw_ver", "client", 5400, 2760, 1335, 255, "Версия ПО:", 9.75, Qt::AlignRight},
    {"lbl_sw_ver", "client", 6840, 2760, 1335, 255, "-", 9.75, Qt::AlignLeft},
    {"lblc_pr_ver", "client", 4800, 3000, 1935, 255, "Версия протокола:", 9.75, Qt::AlignRight},
    {"lbl_pr_ver", "client", 6840, 3000, 1095, 255, "-", 9.75, Qt::AlignLeft},
    {"lblc_slad", "client", 120, 3480, 2055, 255, "Адрес устройства", 9.75, Qt::AlignRight},
    {"cmb_slad", "client", 2280, 3480, 855, 315, "", kDefaultPoints, {}},
    {"lbl_dbg", "client", 4440, 3480, 1335, 255, "debug", 9.75, Qt::AlignLeft},
    {"lbl_sys_mes", "client", 120, 3840, -1, 315, "", 9.75, Qt::AlignLeft},
};

// Appended only for the full program; Label1's position is inside Frame3, not the client area.
const Control kAnalog[] = {
    {"Frame3", "client", 7800, 120, 1695, 2415, "Вых 4-20мА", 12, {}},
    {"Label1", "Frame3", 120, 1440, 1335, 735, "Ввести значение в мА и нажать Ввод", 9.75, Qt::AlignHCenter},
};

// lineLeft and lineRight are the first and last pixel columns, in twips, of Line1 and Line4;
// statusWidth fills the -1 width of lbl_sys_mes.
struct Program {
  const char* name;
  bool full;
  int clientWidth, clientHeight;
  int lineLeft, lineRight;
  int statusWidth;
};

class LayoutTest : public WindowTest, public ::testing::WithParamInterface<Program> {};

TEST_P(LayoutTest, ControlsStandWhereTheLayoutPutsThem) {
  const Program& p = GetParam();
  Gui::frm_main& w = Make(p.full);
  const Gui::Twips twips = Gui::Twips::ForWidget(&w);

  EXPECT_EQ(w.objectName(), "frm_main");
  EXPECT_EQ(w.windowTitle(), "ТРЛ508_ВМЗ. Тест протокола Modbus. 9600N2");
  EXPECT_EQ(Find<QWidget>("client")->size(), twips.Size(p.clientWidth, p.clientHeight));

  std::vector<Control> rows(std::begin(kCommon), std::end(kCommon));
  if (p.full) rows.insert(rows.end(), std::begin(kAnalog), std::end(kAnalog));
  // Taken by value so the -1 width can be replaced without altering the shared table.
  for (Control c : rows) {
    SCOPED_TRACE(c.name);
    if (c.width < 0) c.width = p.statusWidth;
    const auto* widget = w.findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName(), c.container);
    EXPECT_EQ(widget->geometry(), twips.Rect(c.left, c.top, c.width, c.height));
    EXPECT_EQ(Caption(widget), QString::fromUtf8(c.caption));
    const double expectedPoints = c.points == kDefaultPoints ? QApplication::font().pointSizeF() : c.points;
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
      // Only the horizontal bits are compared, so vertical alignment flags on a label do not fail
      // the check.
      EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, c.align);
      ExpectNominalOrLargestFitting(label, expectedPoints);
    } else {
      EXPECT_DOUBLE_EQ(widget->font().pointSizeF(), expectedPoints);
    }
  }

  for (const char* line : {"Line1", "Line4"}) {
    SCOPED_TRACE(line);
    const auto* l = w.findChild<QFrame*>(QString::fromLatin1(line));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->x(), twips.ToPixels(p.lineLeft));
    // The right end is inclusive. For vtk_io_test at 96 dpi, 240 and 8160 twips give pixels 16 and
    // 544, so the line is 529 pixels wide.
    EXPECT_EQ(l->x() + l->width() - 1, twips.ToPixels(p.lineRight));
  }
  EXPECT_EQ(Find<QFrame>("Line1")->y(), twips.ToPixels(2640));
  EXPECT_EQ(Find<QFrame>("Line4")->y(), twips.ToPixels(3360));

  // The analog panel exists only in the full program.
  EXPECT_EQ(w.findChild<QWidget*>("Frame3") != nullptr, p.full);
  // Both boxes share one object name and are told apart by their Index property; the second sits
  // 600 twips below the first.
  const auto dac = w.findChildren<QLineEdit*>("txt_dac");
  ASSERT_EQ(dac.size(), p.full ? 2 : 0);
  for (int i = 0; i < dac.size(); ++i) {
    EXPECT_EQ(dac[i]->property("Index").toInt(), i);
    EXPECT_EQ(dac[i]->parentWidget()->objectName(), "Frame3");
    EXPECT_EQ(dac[i]->text(), "0");
    EXPECT_EQ(dac[i]->geometry(), twips.Rect(360, i == 0 ? 360 : 960, 855, 375));
  }
}

// Before Load, only element 0 of each control array exists and the timer is idle. Load reads the
// config and builds the rest.
TEST_P(LayoutTest, StartUpCompletesTheArraysAndTheLists) {
  const Program& p = GetParam();
  Gui::frm_main& w = Make(p.full);
  const Gui::Twips twips = Gui::Twips::ForWidget(&w);
  // The layout holds element 0 of each array; the start-up adds the rest.
  EXPECT_EQ(w.findChildren<QLabel*>("lbl_eds").size(), 1);
  EXPECT_EQ(w.findChildren<QCheckBox*>("chk_out").size(), 1);
  EXPECT_FALSE(Access::Clock(w).isActive());
  EXPECT_EQ(Access::Clock(w).objectName(), "Timer1");
  EXPECT_EQ(Access::Clock(w).interval(), 50);
  EXPECT_EQ(Access::Clock(w).timerType(), Qt::PreciseTimer);

  WriteConfig("[PC config]\nCOM=1\nCOMSettings=9600,n,8,2\n");
  ASSERT_TRUE(w.Load());
  // Stopped right after Load so no 50 ms tick can change the widgets while they are checked.
  Access::Clock(w).stop();

  const QComboBox* slad = Find<QComboBox>("cmb_slad");
  // Addresses 0 to 127, with address 1 selected; the list is not editable, so no other value can
  // be typed.
  ASSERT_EQ(slad->count(), 128);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(slad->itemText(i), QString::number(i));
  EXPECT_EQ(slad->currentIndex(), 1);
  EXPECT_EQ(slad->currentText(), "1");
  EXPECT_FALSE(slad->isEditable());

  const auto eds = w.findChildren<QLabel*>("lbl_eds");
  ASSERT_EQ(eds.size(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(eds[i]->property("Index").toInt(), i);
    EXPECT_EQ(eds[i]->text(), QString::number(i + 1));
    // Boxes of 495 twips side by side; for example, element 5 starts at 240 + 2475 = 2715 twips,
    // which is 181 pixels at 96 dpi.
    EXPECT_EQ(eds[i]->geometry(), twips.Rect(240 + 495 * i, 360, 495, 375));
    EXPECT_TRUE(eds[i]->isVisible());
    EXPECT_TRUE(eds[i]->autoFillBackground());  // opaque: shows green
    EXPECT_EQ(eds[i]->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_EQ(eds[i]->frameShape(), QFrame::Box);
    EXPECT_EQ(eds[i]->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(eds[i]->font().pointSizeF(), 12);
  }
  const auto outs = w.findChildren<QCheckBox*>("chk_out");
  ASSERT_EQ(outs.size(), 10);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(outs[i]->property("Index").toInt(), i);
    EXPECT_EQ(outs[i]->text(), QString::number(i + 1));
    // Ten switches of 615 twips each; the last starts at 240 + 5535 = 5775 twips.
    EXPECT_EQ(outs[i]->geometry(), twips.Rect(240 + 615 * i, 480, 615, 255));
    EXPECT_TRUE(outs[i]->isVisible());
    EXPECT_FALSE(outs[i]->isChecked());
  }

  EXPECT_TRUE(w.isVisible());
  // The failure counter exists but stays hidden; the reply tests only read its text.
  EXPECT_TRUE(Find<QLabel>("lbl_dbg")->isHidden());
  EXPECT_EQ(Find<QLabel>("lbl_sys_mes")->frameShape(), QFrame::Box);
  // A fixed window: the client area cannot be resized.
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  EXPECT_EQ(Find<QWidget>("client")->size(), twips.Size(p.clientWidth, p.clientHeight));
}

// The port settings item, the exchange monitor's, the check's, and the reply
// timeout in use: told, not a command, and in the bar itself, not behind its ">>"
// even at the longest timeout.
TEST_P(LayoutTest, MenuBarHoldsThePortSettingsTheMonitorTheCheckItemsAndTheReplyTimeout) {
  Gui::frm_main& w = Make(GetParam().full);
  const auto actions = w.menuBar()->actions();
  ASSERT_EQ(actions.size(), 4);
  EXPECT_EQ(actions[0]->objectName(), "mnu_settings");
  EXPECT_EQ(actions[0]->text(), "&Настройка порта");
  EXPECT_EQ(actions[1]->objectName(), "mnu_monitor");
  EXPECT_EQ(actions[1]->text(), "&Журнал обмена");
  EXPECT_EQ(actions[2]->objectName(), "mnu_check");
  EXPECT_EQ(actions[2]->text(), "&Проверка контроллера");
  EXPECT_EQ(actions[3]->objectName(), "mnu_reply_timeout");
  EXPECT_EQ(actions[3]->text(), "Тайм-аут: 30 мс");
  EXPECT_FALSE(actions[3]->isEnabled());
  for (const QAction* a : actions) EXPECT_EQ(a->menu(), nullptr);  // items of their own, not drop-downs

  // The longest timeout gives the widest text; processEvents lets the bar lay out again before its
  // item geometry is read. A non-empty rectangle that ends inside the bar means the item is shown
  // in the bar itself.
  WriteConfig("[PC config]\nCOM=1\nCOMSettings=9600,n,8,2\nReplyTimeoutMs=10000\n");
  ASSERT_TRUE(w.Load());
  Access::Clock(w).stop();
  QApplication::processEvents();
  EXPECT_EQ(actions[3]->text(), "Тайм-аут: 10000 мс");
  const QRect last = w.menuBar()->actionGeometry(actions[3]);
  EXPECT_FALSE(last.isEmpty());
  EXPECT_LE(last.right(), w.menuBar()->rect().right());
}

// Each Program's name becomes the test-name suffix, so the two must stay distinct identifiers.
INSTANTIATE_TEST_SUITE_P(BothPrograms, LayoutTest,
                         ::testing::Values(Program{"vtk_ravu_test", true, 9585, 4350, 120, 9480, 9360},
                                           Program{"vtk_io_test", false, 8460, 4245, 240, 8160, 8280}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pixels are twips times dpi over 1440. At 96 dpi, 9585 and 4350 give 639 and 290. At 144 dpi,
// 958.5 rounds to 959. At 120 dpi, 1440 twips give 120, and a dpi of 0 falls back to 96.
TEST(TwipsTest, FifteenTwipsAreOnePixelAt96DpiAndScaleWithTheDpi) {
  EXPECT_EQ(Gui::Twips(96).Rect(120, 3840, 9360, 315), QRect(8, 256, 624, 21));
  EXPECT_EQ(Gui::Twips(96).Size(9585, 4350), QSize(639, 290));
  EXPECT_EQ(Gui::Twips(144).Size(9585, 4350), QSize(959, 435));
  EXPECT_EQ(Gui::Twips(120).ToPixels(1440), 120);
  EXPECT_EQ(Gui::Twips(0).ToPixels(15), 1);  // an unknown dpi counts as 96
}

}  // namespace
}  // namespace Tests::Ui
