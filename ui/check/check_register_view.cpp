#include "ui/check/check_register_view.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <numeric>
#include <utility>
#include <vector>

#include "check/check_record.h"
#include "ui/check/check_register_file.h"
#include "ui/check/verdict_colour.h"
#include "ui/fit_to_screen.h"

namespace Gui {
namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr int kCellPadding = 6;          // pixels about a cell's text
constexpr int kWidestColumnDigits = 40;  // the notes can be long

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
    QString text = index.column() < row.size() ? row[index.column()] : QString();
    // The tab that keeps a spreadsheet from reading "3.10" as a number is not shown.
    if (text.startsWith(QLatin1Char('\t'))) text.remove(0, 1);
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
  // Every column within the window: a long text wraps onto a second line, is cut
  // there with "…", and shows whole under the pointer.
  grd_register->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grd_register->setWordWrap(true);
  grd_register->setTextElideMode(Qt::ElideRight);
  grd_register->verticalHeader()->hide();
  grd_register->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grd_register->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
  grd_register->horizontalHeader()->setStretchLastSection(true);
  ShowTwoLines();
  grd_register->viewport()->installEventFilter(this);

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

void CheckRegisterView::ShowTwoLines() {
  // Two lines a row and a heading, as the font is now.
  const int twoLines = 2 * grd_register->fontMetrics().lineSpacing();
  grd_register->verticalHeader()->setDefaultSectionSize(twoLines + kCellPadding);
  grd_register->horizontalHeader()->setFixedHeight(
      twoLines + grd_register->horizontalHeader()->style()->pixelMetric(QStyle::PM_HeaderMargin) * 2 + kCellPadding);
}

void CheckRegisterView::FitColumns() {
  // Each column as wide as its longest text on one line, up to a limit for the
  // notes, and at least as wide as its longest word (texts wrap onto two lines);
  // where they do not all fit, the widest are narrowed alike until they do.
  if (model_->columnCount() == 0) return;
  const QFontMetrics metrics = grd_register->fontMetrics();
  // The item's own margins, as the view draws it, and a pixel of slack each side.
  const int pad = 2 * (grd_register->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grd_register) + 2);
  const int limit = metrics.horizontalAdvance(QLatin1Char('0')) * kWidestColumnDigits;
  const auto longestWord = [&metrics](const QString& text) {
    int wide = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
      wide = std::max(wide, metrics.horizontalAdvance(word));
    return wide;
  };
  std::vector<ColumnWidth> columns;
  for (int c = 0; c < model_->columnCount(); ++c) {
    ColumnWidth column{longestWord(model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()), 0};
    column.natural = column.least;
    for (int r = 0; r < model_->rowCount(); ++r) {
      const QString text = model_->index(r, c).data().toString();
      column.natural = std::max(column.natural, metrics.horizontalAdvance(text));
      column.least = std::max(column.least, longestWord(text));
    }
    column.natural = std::min(column.natural + pad, limit);
    column.least = std::min(column.least + pad, column.natural);
    columns.push_back(column);
  }
  const std::vector<int> widths = FitWidths(columns, grd_register->viewport()->width());
  for (int c = 0; c < static_cast<int>(widths.size()); ++c)
    grd_register->setColumnWidth(c, widths[static_cast<size_t>(c)]);
}

namespace {

// The widths with every column capped at `cap`, but none below its floor.
std::vector<int> Capped(const std::vector<ColumnWidth>& columns, int cap, bool keepLeast) {
  std::vector<int> widths;
  for (const ColumnWidth& c : columns) widths.push_back(std::max(keepLeast ? c.least : 1, std::min(c.natural, cap)));
  return widths;
}

int Sum(const std::vector<int>& widths) { return std::accumulate(widths.begin(), widths.end(), 0); }

}  // namespace

std::vector<int> FitWidths(const std::vector<ColumnWidth>& columns, int room) {
  if (columns.empty()) return {};
  int widest = 0;
  for (const ColumnWidth& c : columns) widest = std::max(widest, c.natural);
  // Words kept whole where they fit, else everything narrowed alike.
  const bool keepLeast = Sum(Capped(columns, 1, true)) <= room;
  if (Sum(Capped(columns, widest, keepLeast)) <= room) return Capped(columns, widest, keepLeast);
  // The largest cap under which the widths fit.
  int low = 1;
  int high = widest;
  while (low < high) {
    const int cap = (low + high + 1) / 2;
    if (Sum(Capped(columns, cap, keepLeast)) <= room) {
      low = cap;
    } else {
      high = cap - 1;
    }
  }
  return Capped(columns, low, keepLeast);
}

bool CheckRegisterView::eventFilter(QObject* watched, QEvent* event) {
  // The columns follow the room the table has, however it changed.
  if (watched == grd_register->viewport() && event->type() == QEvent::Resize) FitColumns();
  return QWidget::eventFilter(watched, event);
}

void CheckRegisterView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    ShowTwoLines();
    FitColumns();
  }
}

}  // namespace Gui
