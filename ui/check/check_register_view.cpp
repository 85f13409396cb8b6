#include "ui/check/check_register_view.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <utility>

#include "check/check_record.h"
#include "ui/check/check_register_file.h"
#include "ui/check/verdict_colour.h"
#include "ui/fit_to_screen.h"

namespace Gui {
namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// The register's rows as they were read; a verdict is coloured as in the step list.
class RegisterModel final : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  void Set(RegisterTable table) {
    beginResetModel();
    table_ = std::move(table);
    columns_ = static_cast<int>(table_.header.size());
    for (const QStringList& row : table_.rows) columns_ = std::max(columns_, static_cast<int>(row.size()));
    endResetModel();
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns_; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const QStringList& row = table_.rows[static_cast<size_t>(index.row())];
    const QString text = index.column() < row.size() ? row[index.column()] : QString();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return text;
    if (role == Qt::ForegroundRole) {
      const QColor colour = ColourOf(text);
      if (colour.isValid()) return colour;
    }
    return {};
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section < table_.header.size() ? table_.header[section] : QString();
  }

 private:
  // "Проверка прервана", the verdict of a check stopped before its end.
  static QString StoppedText() {
    Check::CheckRecord stopped;
    stopped.overall = Check::Verdict::Skipped;
    stopped.stopped = true;
    return QString::fromStdString(Check::OverallText(stopped));
  }
  static QColor ColourOf(const QString& text) {
    static const std::array<std::pair<QString, Check::Verdict>, 4> verdicts{{
        {Text(Check::VerdictText(Check::Verdict::Passed)), Check::Verdict::Passed},
        {Text(Check::VerdictText(Check::Verdict::Failed)), Check::Verdict::Failed},
        {Text(Check::VerdictText(Check::Verdict::Skipped)), Check::Verdict::Skipped},
        {StoppedText(), Check::Verdict::Skipped},
    }};
    for (const auto& [word, verdict] : verdicts)
      if (text == word) return VerdictColour(verdict);
    return {};
  }

  RegisterTable table_;
  int columns_ = 0;
};

CheckRegisterView::CheckRegisterView(std::filesystem::path file, QWidget* parent)
    : QWidget(parent, Qt::Window), file_(std::move(file)) {
  setObjectName(QStringLiteral("frm_register"));
  setWindowTitle(QStringLiteral("Журнал проверок"));
  lbl_register_file = new QLabel(this);
  lbl_register_file->setObjectName(QStringLiteral("lbl_register_file"));
  lbl_register_file->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lbl_register_file->setWordWrap(true);
  lbl_register_file->setText(QStringLiteral("Файл: ") + QString::fromStdU16String(file_.u16string()));
  lbl_register_note = new QLabel(this);
  lbl_register_note->setObjectName(QStringLiteral("lbl_register_note"));
  lbl_register_note->setWordWrap(true);

  model_ = new RegisterModel(this);
  grd_register = new QTableView(this);
  grd_register->setObjectName(QStringLiteral("grd_register"));
  grd_register->setModel(model_);
  grd_register->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grd_register->setSelectionBehavior(QAbstractItemView::SelectRows);
  grd_register->setWordWrap(false);
  grd_register->verticalHeader()->hide();
  grd_register->horizontalHeader()->setStretchLastSection(true);

  cmd_register_reload = new QPushButton(QStringLiteral("Обновить"), this);
  cmd_register_reload->setObjectName(QStringLiteral("cmd_register_reload"));
  cmd_register_close = new QPushButton(QStringLiteral("Закрыть"), this);
  cmd_register_close->setObjectName(QStringLiteral("cmd_register_close"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmd_register_reload);
  buttons->addWidget(cmd_register_close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbl_register_file);
  layout->addWidget(lbl_register_note);
  layout->addWidget(grd_register, 1);
  layout->addLayout(buttons);

  connect(cmd_register_reload, &QPushButton::clicked, this, &CheckRegisterView::Reload);
  connect(cmd_register_close, &QPushButton::clicked, this, &QWidget::close);

  Reload();
  const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  FitToScreen(*this, QSize(digit * 160, fontMetrics().lineSpacing() * 36));
}

CheckRegisterView::~CheckRegisterView() = default;

void CheckRegisterView::Reload() {
  RegisterTable table;
  const RegisterRead read = ReadRegister(file_, table);
  QString note;
  switch (read) {
    case RegisterRead::Missing: note = QStringLiteral("Журнал проверок не найден: проверок ещё не было."); break;
    case RegisterRead::Unreadable: note = QStringLiteral("Журнал проверок не удалось прочитать."); break;
    case RegisterRead::TooLarge:
      note = QStringLiteral("Журнал проверок слишком велик для просмотра (более %1 МБ).").arg(kRegisterMaxBytes >> 20);
      break;
    case RegisterRead::Ok:
      if (table.rows.empty()) {
        note = QStringLiteral("В журнале проверок нет записей.");
      } else if (table.cut) {
        note = QStringLiteral("Журнал показан не полностью: самые старые строки или длинные тексты опущены.");
      }
      break;
  }
  const bool rows = !table.rows.empty();
  model_->Set(std::move(table));
  lbl_register_note->setText(note);
  lbl_register_note->setVisible(!note.isEmpty());
  grd_register->setVisible(rows);
  if (rows) FitColumns();
}

void CheckRegisterView::FitColumns() {
  // Each column as wide as its texts, up to a limit: the notes can be long.
  const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  grd_register->resizeColumnsToContents();
  for (int c = 0; c < model_->columnCount(); ++c)
    grd_register->setColumnWidth(c, std::min(grd_register->columnWidth(c), digit * 40));
}

}  // namespace Gui
