/*
 * Shows the register of checks as a read-only, filterable table with two plots underneath. Reload
 * reads the whole register, from the file or from the database the configuration names, and hands
 * it to RegisterModel. The model owns the rows and keeps a list of pointers to the rows the
 * current filter passes. ApplyFilter builds a RegisterFilter from the controls, reselects the rows
 * and redraws both plots from the rows now shown. Column widths come from FitColumns and
 * FitWidths; they are refit after a load, a resize of the table's viewport and a font change, but
 * not after filtering.
 */
#include "ui/check/check_register_view.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <numeric>
#include <utility>
#include <vector>

#include "check/check_record.h"
#include "config/config_file.h"
#include "config/ini_file.h"
#include "register/database_register_read.h"
#include "register/register_uri.h"
#include "ui/check/check_register_file.h"
#include "ui/check/register_bars.h"
#include "ui/check/register_filter.h"
#include "ui/check/verdict_colour.h"
#include "ui/fit_to_screen.h"

namespace Gui {
namespace {

// Takes an explicit length, so the view needs no terminating zero.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr int kCellPadding = 6;          // pixels about a cell's text
constexpr int kWidestColumnDigits = 40;  // the notes can be long
constexpr int kFitRows = 200;            // the columns fit the newest rows: enough to judge, quick on any register
constexpr int kYieldDays = 14;           // the plot's last days, the latest on top

}  // namespace

// The register's rows as they were read; a verdict is coloured as in the step list.
class RegisterModel final : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Resets the model to a new table. columns_ is the widest of the header and every row, so a row
  // with extra cells still shows them all. Select re-runs the current filter, so the filter
  // survives a reload. It also rebuilds shown_, whose pointers into the old rows would dangle once
  // table_ is replaced.
  void Set(RegisterTable table) {
    beginResetModel();
    table_ = std::move(table);
    columns_ = static_cast<int>(table_.header.size());
    for (const QStringList& row : table_.rows) columns_ = std::max(columns_, static_cast<int>(row.size()));
    where_ = FindColumns(table_.header);
    Select();
    endResetModel();
  }
  // Resets the whole model instead of removing rows one by one; attached views ask for rowCount
  // and data again.
  void SetFilter(const RegisterFilter& filter) {
    beginResetModel();
    filter_ = filter;
    Select();
    endResetModel();
  }
  // Where the named columns stand in the header; the double-click handler treats a negative serial
  // as "no such column".
  const RegisterColumns& Columns() const { return where_; }
  // Pointers into the model's own rows, in the order they were read; they stay valid only until
  // the next Set.
  const std::vector<const QStringList*>& Shown() const { return shown_; }
  size_t AllRows() const { return table_.rows.size(); }

  // A flat table: a valid parent has no children.
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns_; }

  QVariant data(const QModelIndex& index, int role) const override {
    // An index past the shown rows, left over from before a reset, yields nothing.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const QStringList& row = *shown_[static_cast<size_t>(index.row())];
    // A row shorter than columns_ gives an empty cell instead of reading past its end.
    QString text = index.column() < row.size() ? row[index.column()] : QString();
    // The tab that keeps a spreadsheet from reading "3.10" as a number is not shown.
    if (text.startsWith(QLatin1Char('\t'))) text.remove(0, 1);
    // The tooltip carries the whole text because the view cuts long cells with "…".
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return text;
    // Only a cell whose text is exactly a verdict word gets a colour; any other cell keeps the
    // view's default.
    if (role == Qt::ForegroundRole) {
      const QColor colour = ColourOf(text);
      if (colour.isValid()) return colour;
    }
    return {};
  }

  // Columns that exist only because some row is longer than the header get an empty heading.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section < table_.header.size() ? table_.header[section] : QString();
  }

 private:
  // "Проверка прервана", the verdict of a check stopped before its end.
  static QString StoppedText() {
    // The stopped wording is built from a record flagged as stopped, so it always matches what
    // OverallText writes for such a check.
    Check::CheckRecord stopped;
    stopped.overall = Check::Verdict::Skipped;
    stopped.stopped = true;
    return QString::fromStdString(Check::OverallText(stopped));
  }
  static QColor ColourOf(const QString& text) {
    // Built once, on the first call. The comparison is exact, so a cell with any extra text stays
    // uncoloured; a stopped check takes the Skipped colour.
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

  // One linear pass over every row on each filter change; the matching rows keep their read order.
  void Select() {
    shown_.clear();
    for (const QStringList& row : table_.rows)
      if (Matches(where_, row, filter_)) shown_.push_back(&row);
  }

  RegisterTable table_;
  int columns_ = 0;
  RegisterColumns where_;
  RegisterFilter filter_;
  // Points into table_.rows; it is refilled by Select whenever table_ or filter_ changes.
  std::vector<const QStringList*> shown_;
};

// Builds the controls and reads [Register] Uri= from the configuration file in the register file's
// folder. It then reads the register once and sizes the window to the screen.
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

  // Either register: the file beside the configuration, or the database it names.
  cmb_register_source = new QComboBox(this);
  cmb_register_source->setObjectName(QStringLiteral("cmb_register_source"));
  cmb_register_source->addItem(QStringLiteral("Файл журнала"));
  // With no Uri= value the default "" leaves the file as the only source.
  const std::string uri = Module2::ReadIniValue(Module2::ConfigFilePath(file_.parent_path()), "Register", "Uri", "");
  if (!uri.empty()) {
    const Register::ParsedUri parsed = Register::ParseRegisterUri(uri);
    // A Uri= that does not parse adds no item, so the combo stays hidden and the file is read.
    if (parsed.uri) {
      database_ = std::make_shared<Register::RegisterUri>(*parsed.uri);
      cmb_register_source->addItem(QStringLiteral("База: ") + QString::fromStdString(parsed.uri->shown));
      // The second item is selected before the source signal is connected, so this fires no
      // Reload; the constructor's own Reload then reads the database first.
      cmb_register_source->setCurrentIndex(1);
    }
  }
  cmb_register_source->setVisible(cmb_register_source->count() > 1);
  txt_register_serial = new QLineEdit(this);
  txt_register_serial->setObjectName(QStringLiteral("txt_register_serial"));
  txt_register_serial->setPlaceholderText(QStringLiteral("Заводской номер"));
  txt_register_serial->setClearButtonEnabled(true);
  txt_register_station = new QLineEdit(this);
  txt_register_station->setObjectName(QStringLiteral("txt_register_station"));
  txt_register_station->setPlaceholderText(QStringLiteral("Станция"));
  txt_register_station->setClearButtonEnabled(true);
  dt_register_from = new QDateEdit(this);
  dt_register_from->setObjectName(QStringLiteral("dt_register_from"));
  dt_register_to = new QDateEdit(this);
  dt_register_to->setObjectName(QStringLiteral("dt_register_to"));
  for (QDateEdit* date : {dt_register_from, dt_register_to}) {
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The least date stands for "no bound" and shows as a dash.
    date->setMinimumDate(QDate(2000, 1, 1));
    date->setSpecialValueText(QStringLiteral("—"));
    // Starting at the minimum date means ApplyFilter sets no bound until a date is picked.
    date->setDate(date->minimumDate());
  }
  cmb_register_verdict = new QComboBox(this);
  cmb_register_verdict->setObjectName(QStringLiteral("cmb_register_verdict"));
  // Index 0 means no verdict filter; for any other item, ApplyFilter passes the item's own text as
  // the verdict to match.
  cmb_register_verdict->addItems({QStringLiteral("Все"), QStringLiteral("Годен"), QStringLiteral("Не годен"),
                                  QStringLiteral("Проверка неполная"), QStringLiteral("Проверка прервана")});
  auto* filters = new QHBoxLayout;
  filters->addWidget(cmb_register_source);
  filters->addWidget(txt_register_serial, 2);
  filters->addWidget(txt_register_station, 2);
  filters->addWidget(new QLabel(QStringLiteral("с"), this));
  filters->addWidget(dt_register_from);
  filters->addWidget(new QLabel(QStringLiteral("по"), this));
  filters->addWidget(dt_register_to);
  filters->addWidget(cmb_register_verdict, 1);
  // Green bars for the daily first-pass yield, red bars for the failing steps.
  plt_register_yield =
      new RegisterBars(QStringLiteral("Годны с первого раза, по дням"), QColor(0x2e, 0x7d, 0x32), this);
  plt_register_yield->setObjectName(QStringLiteral("plt_register_yield"));
  plt_register_steps = new RegisterBars(QStringLiteral("Чаще всего не проходят"), QColor(0xc6, 0x28, 0x28), this);
  plt_register_steps->setObjectName(QStringLiteral("plt_register_steps"));
  // The plots under the table, scrolled when a fortnight does not fit; the splitter
  // gives the table the room a person wants for it.
  auto* plotsPane = new QWidget(this);
  auto* plots = new QHBoxLayout(plotsPane);
  plots->setContentsMargins(0, 0, 0, 0);
  plots->addWidget(plt_register_yield, 1, Qt::AlignTop);
  // A gap four digit-widths wide between the two plots.
  plots->addSpacing(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 4);
  plots->addWidget(plt_register_steps, 1, Qt::AlignTop);
  auto* plotsScroll = new QScrollArea(this);
  plotsScroll->setObjectName(QStringLiteral("scr_register_plots"));
  plotsScroll->setWidget(plotsPane);
  plotsScroll->setWidgetResizable(true);
  plotsScroll->setFrameShape(QFrame::NoFrame);
  plotsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  plotsScroll->setMinimumHeight(fontMetrics().lineSpacing() * 8);  // a week at a glance
  auto* split = new QSplitter(Qt::Vertical, this);
  split->setObjectName(QStringLiteral("spl_register"));
  // Neither the table nor the plots can be dragged down to nothing.
  split->setChildrenCollapsible(false);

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
  // Every row gets the fixed height ShowTwoLines sets, so no row has to be measured.
  grd_register->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grd_register->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
  // The last column takes whatever width FitWidths leaves over.
  grd_register->horizontalHeader()->setStretchLastSection(true);
  // Needs grd_register to exist; it depends only on the font, not on any rows.
  ShowTwoLines();
  // Watching the viewport catches every resize of the table area, whether from the window or the
  // splitter; see eventFilter.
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
  layout->addLayout(filters);
  layout->addWidget(lbl_register_note);
  split->addWidget(grd_register);
  split->addWidget(plotsScroll);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 1);
  layout->addWidget(split, 1);
  layout->addLayout(buttons);

  // Changing the source reads the other register in full.
  connect(cmb_register_source, &QComboBox::currentIndexChanged, this, &CheckRegisterView::Reload);
  for (QLineEdit* text : {txt_register_serial, txt_register_station})
    connect(text, &QLineEdit::textChanged, this, &CheckRegisterView::ApplyFilter);
  for (QDateEdit* date : {dt_register_from, dt_register_to})
    connect(date, &QDateEdit::dateChanged, this, &CheckRegisterView::ApplyFilter);
  connect(cmb_register_verdict, &QComboBox::currentIndexChanged, this, &CheckRegisterView::ApplyFilter);
  // A row's serial number: that unit's whole history.
  connect(grd_register, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    const int serial = model_->Columns().serial;
    // The text comes through data(), so the spreadsheet tab is already removed. Setting the serial
    // field fires textChanged, which runs ApplyFilter and leaves only that unit's rows.
    if (serial >= 0) txt_register_serial->setText(model_->index(index.row(), serial).data().toString());
  });

  connect(cmd_register_reload, &QPushButton::clicked, this, &CheckRegisterView::Reload);
  connect(cmd_register_close, &QPushButton::clicked, this, &QWidget::close);

  // The first read comes before sizing; the viewport resize from FitToScreen then refits the
  // columns.
  Reload();
  const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  FitToScreen(*this, QSize(digit * 160, fontMetrics().lineSpacing() * 36));
}

CheckRegisterView::~CheckRegisterView() = default;

void CheckRegisterView::Reload() {
  QElapsedTimer took;
  took.start();
  RegisterTable table;
  QString note;
  // The database is read only when a URI parsed and its item is selected.
  const bool fromDatabase = database_ && cmb_register_source->currentIndex() == 1;
  lbl_register_file->setText(fromDatabase ? cmb_register_source->currentText()
                                          : QStringLiteral("Файл: ") + QString::fromStdU16String(file_.u16string()));
  // Disabling the station field also makes ApplyFilter drop any station text left over from the
  // database view.
  txt_register_station->setEnabled(fromDatabase);  // the file has no station
  const RegisterRead read = fromDatabase ? ReadDatabase(table, note) : ReadRegister(file_, table);
  switch (read) {
    case RegisterRead::Missing: note = QStringLiteral("Журнал проверок не найден: проверок ещё не было."); break;
    case RegisterRead::Unreadable: note = QStringLiteral("Журнал проверок не удалось прочитать."); break;
    case RegisterRead::TooLarge:
      // Bytes shifted right by 20 give whole megabytes, rounded down; for example, 3·2^20+5 bytes
      // shows as 3.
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
  // Taken before the table is moved into the model.
  const bool rows = !table.rows.empty();
  model_->Set(std::move(table));
  // Kept so that ApplyFilter can show it again; it takes precedence over the "nothing matches"
  // note.
  note_ = note;
  lbl_register_note->setText(note);
  lbl_register_note->setVisible(!note.isEmpty());
  // When nothing was read, the table stays hidden; ApplyFilter shows it again whenever the model
  // holds rows.
  grd_register->setVisible(rows);
  ApplyFilter();
  // With no rows the columns keep their old widths.
  if (rows) FitColumns();
  lastLoadMs_ = took.elapsed();
}

// Reads at most kRegisterMaxRows rows; the row reader's cut flag becomes the "not in full" note in
// Reload.
RegisterRead CheckRegisterView::ReadDatabase(RegisterTable& table, QString& note) const {
  Register::RegisterRows rows;
  std::string why;
  if (!Register::ReadDatabaseRows(*database_, kRegisterMaxRows, rows, why)) {
    note = QStringLiteral("Журнал проверок в базе не прочитан: ") + QString::fromStdString(why);
    return RegisterRead::Unreadable;
  }
  table.header = std::move(rows.header);
  table.rows = std::move(rows.rows);
  table.cut = rows.cut;
  return RegisterRead::Ok;
}

// Filter fields left empty stay unset, and an unset field passes every row.
void CheckRegisterView::ApplyFilter() {
  QElapsedTimer took;
  took.start();
  RegisterFilter filter;
  filter.serial = txt_register_serial->text().trimmed();
  filter.station = txt_register_station->isEnabled() ? txt_register_station->text().trimmed() : QString();
  // The minimum date means no bound, just as it shows "—".
  if (dt_register_from->date() != dt_register_from->minimumDate()) filter.from = dt_register_from->date();
  if (dt_register_to->date() != dt_register_to->minimumDate()) filter.to = dt_register_to->date();
  if (cmb_register_verdict->currentIndex() > 0) filter.verdict = cmb_register_verdict->currentText();
  model_->SetFilter(filter);
  const bool any = model_->rowCount() > 0;
  // Runs only when the register holds rows; otherwise the note Reload set stays as it is.
  if (model_->AllRows() > 0) {
    const QString shown = any ? QString() : QStringLiteral("Ни одна проверка не подходит под отбор.");
    // A note from reading takes precedence over the no-match message.
    lbl_register_note->setText(note_.isEmpty() ? shown : note_);
    lbl_register_note->setVisible(!lbl_register_note->text().isEmpty());
    grd_register->setVisible(true);
  }
  // The columns keep the widths the whole register gave them: the table does not
  // jump as the filter changes, and filtering stays quick.
  ShowPlots();
  lastFilterMs_ = took.elapsed();
}

// Both plots are built from the shown rows, so they follow the filter.
void CheckRegisterView::ShowPlots() {
  std::vector<DayYield> days = FirstPassYield(model_->Columns(), model_->Shown());
  // Keeps the last kYieldDays entries. For example, 20 days drop their first 6.
  if (days.size() > size_t(kYieldDays)) days.erase(days.begin(), days.end() - kYieldDays);
  std::vector<Bar> yield;
  // The latest day on top, where the eye starts.
  for (auto it = days.rbegin(); it != days.rend(); ++it) {
    const DayYield& d = *it;
    // The bar length is the pass ratio from 0 to 1. The label uses integer percent rounded down: 7
    // of 9 gives 77 %.
    yield.push_back({d.day.toString(QStringLiteral("dd.MM.yyyy")), double(d.firstPass) / d.units,
                     QStringLiteral("%1 % (%2 из %3)").arg(100 * d.firstPass / d.units).arg(d.firstPass).arg(d.units)});
  }
  plt_register_yield->SetBars(std::move(yield), QStringLiteral("Нет проверок с заводским номером."));
  // Bars are scaled to the first entry's count: counts 8, 4 and 2 give lengths 1, 0.5 and 0.25.
  // With no failures the loop never runs, so front() is never read.
  const auto failing = FailingSteps(model_->Columns(), model_->Shown());
  std::vector<Bar> steps;
  for (const auto& [name, count] : failing)
    steps.push_back({name, double(count) / failing.front().second, QString::number(count)});
  plt_register_steps->SetBars(std::move(steps), QStringLiteral("Ни один шаг не отказал."));
}

// Row and heading heights are fixed from the current font. changeEvent calls this again when the
// font changes.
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
  // Measured with the view's own font, the one the cells are drawn in.
  const QFontMetrics metrics = grd_register->fontMetrics();
  // The item's own margins, as the view draws it, and a pixel of slack each side.
  const int pad = 2 * (grd_register->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grd_register) + 2);
  // The cap on any column's natural width: 40 digit widths, for example 320 px at 8 px a digit.
  const int limit = metrics.horizontalAdvance(QLatin1Char('0')) * kWidestColumnDigits;
  // Splits at spaces only, so "A-B" counts as one word.
  const auto longestWord = [&metrics](const QString& text) {
    int wide = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
      wide = std::max(wide, metrics.horizontalAdvance(word));
    return wide;
  };
  std::vector<ColumnWidth> columns;
  for (int c = 0; c < model_->columnCount(); ++c) {
    // The heading adds only its longest word, never its full width, because headings wrap.
    ColumnWidth column{longestWord(model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()), 0};
    column.natural = column.least;
    // Only the first kFitRows rows the current filter shows are measured, so the cost does not
    // grow with the register.
    for (int r = 0; r < std::min(model_->rowCount(), kFitRows); ++r) {
      const QString text = model_->index(r, c).data().toString();
      column.natural = std::max(column.natural, metrics.horizontalAdvance(text));
      column.least = std::max(column.least, longestWord(text));
    }
    // For example, a natural width of 500 with limit 320 becomes 320.
    column.natural = std::min(column.natural + pad, limit);
    // A least width never exceeds the natural one, so a long unbroken word in the notes is capped
    // too.
    column.least = std::min(column.least + pad, column.natural);
    columns.push_back(column);
  }
  // The room is the viewport's width right now; eventFilter calls this again whenever that width
  // changes.
  const std::vector<int> widths = FitWidths(columns, grd_register->viewport()->width());
  for (int c = 0; c < static_cast<int>(widths.size()); ++c)
    grd_register->setColumnWidth(c, widths[static_cast<size_t>(c)]);
}

namespace {

// The widths with every column capped at `cap`, but none below its floor.
std::vector<int> Capped(const std::vector<ColumnWidth>& columns, int cap, bool keepLeast) {
  std::vector<int> widths;
  // For example, natural 300 and least 80: cap 100 gives 100; cap 50 gives 80 with keepLeast and
  // 50 without.
  for (const ColumnWidth& c : columns) widths.push_back(std::max(keepLeast ? c.least : 1, std::min(c.natural, cap)));
  return widths;
}

// Starts from 0, so an empty list sums to 0.
int Sum(const std::vector<int>& widths) { return std::accumulate(widths.begin(), widths.end(), 0); }

}  // namespace

std::vector<int> FitWidths(const std::vector<ColumnWidth>& columns, int room) {
  // No columns, no widths.
  if (columns.empty()) return {};
  int widest = 0;
  for (const ColumnWidth& c : columns) widest = std::max(widest, c.natural);
  // Words kept whole where they fit, else everything narrowed alike.
  const bool keepLeast = Sum(Capped(columns, 1, true)) <= room;
  // Everything fits at its natural width, so nothing is narrowed.
  if (Sum(Capped(columns, widest, keepLeast)) <= room) return Capped(columns, widest, keepLeast);
  // The largest cap under which the widths fit.
  int low = 1;
  int high = widest;
  while (low < high) {
    // Rounding the midpoint up means "low = cap" always moves, so the loop ends.
    const int cap = (low + high + 1) / 2;
    if (Sum(Capped(columns, cap, keepLeast)) <= room) {
      low = cap;
    } else {
      high = cap - 1;
    }
  }
  return Capped(columns, low, keepLeast);
}

// Refits on every resize of the table's viewport; the event is passed on unchanged.
bool CheckRegisterView::eventFilter(QObject* watched, QEvent* event) {
  // The columns follow the room the table has, however it changed.
  if (watched == grd_register->viewport() && event->type() == QEvent::Resize) FitColumns();
  return QWidget::eventFilter(watched, event);
}

// The base handler runs first. A new font makes both the fixed row heights and the column widths
// stale.
void CheckRegisterView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    ShowTwoLines();
    FitColumns();
  }
}

}  // namespace Gui
