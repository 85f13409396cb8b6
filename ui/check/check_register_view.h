#pragma once
// "Журнал проверок": the register of checks as a read-only table, the newest check
// first. A window of its own, opened from the check's window; it reads the file
// each time it is opened or "Обновить" is pressed, and never writes it.
#include <QWidget>
#include <filesystem>
#include <vector>

class QLabel;
class QPushButton;
class QTableView;

namespace Gui {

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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ShowTwoLines();
  void FitColumns();

  std::filesystem::path file_;
  RegisterModel* model_ = nullptr;
};

}  // namespace Gui
