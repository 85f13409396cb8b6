#pragma once
// "Журнал проверок": the register of checks as a read-only table, the newest check
// first. A window of its own, opened from the check's window; it reads the file
// each time it is opened or "Обновить" is pressed, and never writes it.
#include <QWidget>
#include <filesystem>

class QLabel;
class QPushButton;
class QTableView;

namespace Gui {

class RegisterModel;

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

 private:
  void FitColumns();

  std::filesystem::path file_;
  RegisterModel* model_ = nullptr;
};

}  // namespace Gui
