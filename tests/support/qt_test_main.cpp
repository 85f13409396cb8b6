// The test program's main: one QApplication (offscreen unless told otherwise)
// that outlives every test and is gone before the program exits.
#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef VTK_TEST_LOCALE
  // A test program pinned to a locale: the system locale Qt reads at start.
  qputenv("LC_ALL", VTK_TEST_LOCALE);
  qputenv("LANG", VTK_TEST_LOCALE);
#endif
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
