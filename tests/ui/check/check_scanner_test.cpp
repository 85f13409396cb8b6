// A station at work: its name from тп.ini in every record, and the serial number
// from a barcode scanner (the text and Enter), which starts the check and is
// replaced whole by the next unit's.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "config/ini_file.h"
#include "tests/ui/check/check_window_fixture.h"

namespace Tests::Ui {
namespace {

TEST_F(CheckWindowTest, AScannedSerialNumberStartsTheCheckAndTheNextScanReplacesIt) {
  Gui::CheckWindow& w = Open();
  ASSERT_TRUE(Module2::WriteIniValue(ConfigFile(), "Station", "Name", std::string("Линия 2, место 3")));
  w.txt_serial->clear();
  QTest::keyClicks(w.txt_serial, "VTK-0001");
  QTest::keyClick(w.txt_serial, Qt::Key_Return);
  EXPECT_TRUE(w.Busy());
  EXPECT_TRUE(w.cmd_stop->isEnabled());
  Click(w.cmd_stop);
  ASSERT_TRUE(UntilIdle());
  ASSERT_TRUE(w.Record().has_value());
  EXPECT_EQ(w.Record()->header.serialNumber, "VTK-0001");
  EXPECT_EQ(w.Record()->header.station, "Линия 2, место 3");
  EXPECT_EQ(w.Record()->header.id.size(), 36u);
  const std::string first = w.Record()->header.id;

  // The next unit: the scanner types over the last serial number, not after it.
  QTest::keyClicks(w.txt_serial, "VTK-0002");
  EXPECT_EQ(w.txt_serial->text(), "VTK-0002");
  QTest::keyClick(w.txt_serial, Qt::Key_Enter);
  EXPECT_TRUE(w.Busy());
  // Enter again while it runs (a scan too many) starts nothing new.
  QTest::keyClick(w.txt_serial, Qt::Key_Return);
  Click(w.cmd_stop);
  ASSERT_TRUE(UntilIdle());
  EXPECT_EQ(w.Record()->header.serialNumber, "VTK-0002");
  EXPECT_NE(w.Record()->header.id, first);
}

}  // namespace
}  // namespace Tests::Ui
