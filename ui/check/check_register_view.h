#pragma once
// "Журнал проверок": the register of checks as a read-only table, the newest check
// first. A window of its own, opened from the check's window; it reads the file (or
// the database that [Register] Uri= beside it names) each time it is opened or
// "Обновить" is pressed, and never writes it. Its rows filtered by serial number,
// station, date range and verdict; a row double-clicked shows that unit's history;
// plots of the first-pass yield per day and of the steps that fail most.
#include <QWidget>
#include <filesystem>
#include <memory>
#include <vector>

#include "ui/check/check_register_file.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace Register {
struct RegisterUri;
}

namespace Gui {

class RegisterBars;
class RegisterModel;

// A column's width for its texts on one line, and the least for its longest word.
struct ColumnWidth {
  int least = 0;
  int natural = 0;
};

// The columns' widths within `room` pixels: as they are where they fit, else the
// widest narrowed to one width, as large as lets them all fit, none below its
// least where all of those fit.
std::vector<int> FitWidths(const std::vector<ColumnWidth>& columns, int room);

class CheckRegisterView final : public QWidget {
  Q_OBJECT

 public:
  CheckRegisterView(std::filesystem::path file, QWidget* parent);
  ~CheckRegisterView() override;

  // Reads the register again and shows it, or what stands in the way.
  void Reload();

  QLabel* lbl_register_file = nullptr;
  QLabel* lbl_register_note = nullptr;  // why nothing (or not all) is shown
  QTableView* grd_register = nullptr;
  QPushButton* cmd_register_reload = nullptr;
  QPushButton* cmd_register_close = nullptr;
  QComboBox* cmb_register_source = nullptr;  // shown when a database is configured
  QLineEdit* txt_register_serial = nullptr;
  QLineEdit* txt_register_station = nullptr;
  QDateEdit* dt_register_from = nullptr;  // the least date: no bound
  QDateEdit* dt_register_to = nullptr;
  QComboBox* cmb_register_verdict = nullptr;
  RegisterBars* plt_register_yield = nullptr;
  RegisterBars* plt_register_steps = nullptr;

  // How long the last reading and the last filtering took, for the bench.
  qint64 LastLoadMs() const { return lastLoadMs_; }
  qint64 LastFilterMs() const { return lastFilterMs_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ShowTwoLines();
  void FitColumns();
  void ApplyFilter();
  void ShowPlots();
  RegisterRead ReadDatabase(RegisterTable& table, QString& note) const;

  std::filesystem::path file_;
  std::shared_ptr<const Register::RegisterUri> database_;
  RegisterModel* model_ = nullptr;
  QString note_;
  qint64 lastLoadMs_ = 0;
  qint64 lastFilterMs_ = 0;
};

}  // namespace Gui
