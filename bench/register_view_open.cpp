// "Журнал проверок" opened on the register in FOLDER (its file, or the database that
// FOLDER/тп.ini names in [Register] Uri=) and filtered, each three times: prints the
// time to open (read and show), and to filter by a serial number's part, by
// "Не годен" and by a date range, in ms, and the rows each left.
//   register_view_open FOLDER
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "check/check_record.h"
#include "ui/check/check_register_view.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: register_view_open FOLDER\n");
    return 2;
  }
  const std::filesystem::path file = std::filesystem::path(argv[1]) /
                                     std::filesystem::path(reinterpret_cast<const char8_t*>(Check::kRegisterFileName));
  for (int run = 0; run < 3; ++run) {
    QElapsedTimer took;
    took.start();
    Gui::CheckRegisterView view(file, nullptr);
    view.resize(1280, 800);
    view.show();
    QApplication::processEvents();
    const qint64 open = took.elapsed();
    const int all = view.grd_register->model()->rowCount();
    auto measure = [&](const char* what, const std::function<void()>& set, const std::function<void()>& reset) {
      took.restart();
      set();
      QApplication::processEvents();
      const qint64 ms = took.elapsed();
      std::printf("  %-24s %5lld ms, %d rows\n", what, static_cast<long long>(ms),
                  view.grd_register->model()->rowCount());
      reset();
    };
    std::printf("run %d: open %lld ms (read %lld ms), %d rows\n", run + 1, static_cast<long long>(open),
                static_cast<long long>(view.LastLoadMs()), all);
    measure(
        "serial \"SN-26-01\"", [&] { view.txt_register_serial->setText("SN-26-01"); },
        [&] { view.txt_register_serial->clear(); });
    measure(
        "verdict \"Не годен\"", [&] { view.cmb_register_verdict->setCurrentIndex(2); },
        [&] { view.cmb_register_verdict->setCurrentIndex(0); });
    measure(
        "a week",
        [&] {
          view.dt_register_from->setDate(QDate(2026, 12, 1));
          view.dt_register_to->setDate(QDate(2026, 12, 7));
        },
        [] {});
    // A picture of the view as it was filtered last, to look at.
    if (run == 0 && qEnvironmentVariableIsSet("VTK_REGISTER_SHOT"))
      view.grab().save(qEnvironmentVariable("VTK_REGISTER_SHOT"));
  }
  return 0;
}
