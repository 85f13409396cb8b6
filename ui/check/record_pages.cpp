#include "ui/check/record_pages.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace Gui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The steps' table: the step's name takes a sixth, the verdict what its words
// need, and the values and the notes share the rest (the notes a quarter to two
// thirds of it).
constexpr qreal kStepShare = 0.16;
constexpr qreal kLeastNotesShare = 0.24;
constexpr qreal kWholeNoteShare = 0.46;  // a third of the page
constexpr qreal kMostNotesShare = 0.66;
constexpr qreal kCellPadPt = 1.5;
constexpr qreal kGapPt = 7;     // between the blocks of the record
constexpr qreal kTitlePt = 14;  // "Протокол проверки"

// One line of text as painted: its font and colour.
struct Line {
  QString text;
  bool bold = false;
  bool red = false;
};

// A row of the table, each cell in lines already wrapped to its column.
struct Row {
  std::array<std::vector<Line>, 4> cells;
  int Lines() const {
    size_t n = 1;
    for (const auto& cell : cells) n = std::max(n, cell.size());
    return static_cast<int>(n);
  }
};

class Painter {
 public:
  Painter(QPagedPaintDevice& device, const Check::CheckRecord& record)
      : device_(device), record_(record), unit_(device.logicalDpiY() / 72.0) {
    body_.setPointSizeF(kRecordFontPt);
    bold_ = body_;
    bold_.setBold(true);
    const QRect page = device.pageLayout().paintRectPixels(device.logicalDpiY());
    width_ = page.width();
    line_ = QFontMetricsF(body_, &device).lineSpacing();
    // The page number's line sits under the body, inside the printable area.
    height_ = page.height() - 1.5 * line_;
    columns_[0] = width_ * kStepShare;
    qreal verdict = QFontMetricsF(bold_, &device).horizontalAdvance(QStringLiteral("Итог"));
    for (const Check::Verdict v : {Check::Verdict::Passed, Check::Verdict::Failed, Check::Verdict::Skipped,
                                   Check::Verdict::Pending, Check::Verdict::Running})
      verdict = std::max(verdict, QFontMetricsF(bold_, &device).horizontalAdvance(Q(Check::VerdictText(v))));
    columns_[1] = verdict + 2 * Pt(kCellPadPt) + Pt(1);
    // The split of the rest between the values and the notes that takes the
    // fewest lines, the notes' lines counted twice (a note read whole matters more
    // than a value's line more); the notes' narrowest among equals.
    const qreal rest = width_ - columns_[0] - columns_[1];
    // A note as long as a third of the page keeps its line: no narrower than that.
    qreal longestNote = 0;
    for (const Check::StepResult& step : record.steps)
      longestNote = std::max(longestNote, QFontMetricsF(body_, &device).horizontalAdvance(Q(step.note)));
    const qreal least =
        std::clamp((longestNote + 2 * Pt(kCellPadPt) + Pt(2)) / rest, kLeastNotesShare, kWholeNoteShare);
    std::pair<int, int> fewest{std::numeric_limits<int>::max(), 0};
    qreal best = least;
    for (qreal share = least; share <= kMostNotesShare + 1e-9; share += 0.02) {
      columns_[3] = rest * share;
      columns_[2] = rest - columns_[3];
      std::pair<int, int> lines{0, 0};
      for (const Check::StepResult& step : record.steps) {
        const Row row = StepRow(step);
        lines.first += row.Lines();
        lines.second += static_cast<int>(row.cells[3].size());
      }
      lines.first += lines.second;
      if (lines < fewest) {
        fewest = lines;
        best = share;
      }
    }
    columns_[3] = rest * best;
    columns_[2] = rest - columns_[3];
  }

  bool Paint() {
    std::vector<Row> rows;
    rows.push_back(HeadingRow());
    for (const Check::StepResult& step : record_.steps) rows.push_back(StepRow(step));
    // Laid out twice: first to count the pages, then to paint them.
    Layout(rows, false);
    pages_ = page_;
    if (!painter_.begin(&device_)) return false;
    Layout(rows, true);
    return painter_.end();
  }

 private:
  qreal Pt(qreal points) const { return points * unit_; }

  std::vector<Line> Wrap(const QString& text, qreal width, bool bold = false, bool red = false) const {
    std::vector<Line> lines;
    if (text.isEmpty()) return lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
      QTextLayout layout(paragraph, bold ? bold_ : body_, &device_);
      layout.setTextOption(option);
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.push_back({paragraph.mid(line.textStart(), line.textLength()).trimmed(), bold, red});
      }
      layout.endLayout();
    }
    return lines;
  }

  qreal CellText(size_t column) const { return columns_[column] - 2 * Pt(kCellPadPt); }

  Row HeadingRow() const {
    Row row;
    const char* titles[] = {"Проверка", "Итог", "Измерено", "Замечание"};
    for (size_t c = 0; c < 4; ++c) row.cells[c] = Wrap(QString::fromUtf8(titles[c]), CellText(c), true);
    return row;
  }

  Row StepRow(const Check::StepResult& step) const {
    Row row;
    const bool failed = step.verdict == Check::Verdict::Failed;
    row.cells[0] = Wrap(Q(Check::StepName(step.id)), CellText(0));
    row.cells[1] = Wrap(Q(Check::VerdictText(step.verdict)), CellText(1), failed, failed);
    for (const Check::Measure& m : Check::ShownMeasures(step)) {
      Check::StepResult one;
      one.values = {m};
      for (Line& l : Wrap(Q(Check::MeasuresText(one)), CellText(2))) row.cells[2].push_back(std::move(l));
    }
    row.cells[3] = Wrap(Q(step.note), CellText(3));
    return row;
  }

  qreal RowHeight(int lines) const { return lines * line_ + 2 * Pt(kCellPadPt); }

  // The unit's head on the first page: the title and the fields in two columns.
  qreal HeadHeight() { return Pt(kTitlePt) * 1.4 + HeadFields(false, 0); }

  qreal HeadFields(bool paint, qreal top) {
    const auto fields = Check::RecordFields(record_);
    const qreal half = width_ / 2;
    qreal caption = 0;
    for (const auto& [name, value] : fields)
      caption = std::max(caption, QFontMetricsF(bold_, &device_).horizontalAdvance(Q(name)));
    caption += Pt(6);
    qreal y = top;
    for (size_t i = 0; i < fields.size(); i += 2) {
      int lines = 1;
      for (size_t k = i; k < std::min(i + 2, fields.size()); ++k) {
        const qreal x = (k - i) * half;
        const std::vector<Line> value = Wrap(Q(fields[k].second), half - caption - Pt(6));
        lines = std::max(lines, static_cast<int>(value.size()));
        if (!paint) continue;
        Text(x, y, {Q(fields[k].first), true});
        for (size_t l = 0; l < value.size(); ++l) Text(x + caption, y + l * line_, value[l]);
      }
      y += lines * line_;
    }
    return y - top;
  }

  // A page after the first: the unit's head in a line, over a rule.
  qreal RunningHead(bool paint, qreal top) {
    const QString text = QStringLiteral("%1 — заводской номер %2, %3, итог: %4")
                             .arg(QString::fromUtf8(Check::kRecordTitle), Q(Field("Заводской номер")),
                                  Q(record_.header.dateTime), Q(Check::OverallText(record_)));
    const std::vector<Line> lines = Wrap(text, width_);
    if (paint) {
      for (size_t l = 0; l < lines.size(); ++l) Text(0, top + l * line_, lines[l]);
      painter_.drawLine(QPointF(0, top + lines.size() * line_ + Pt(2)),
                        QPointF(width_, top + lines.size() * line_ + Pt(2)));
    }
    return lines.size() * line_ + Pt(kGapPt);
  }

  std::string Field(const char* name) const {
    for (const auto& [caption, value] : Check::RecordFields(record_))
      if (caption == name) return value;
    return {};
  }

  // "Итог: …", then "Проверил: ____ / name /" with its captions, and the date line.
  qreal Closing(bool paint, qreal top) {
    QFont big = bold_;
    big.setPointSizeF(12);
    const qreal bigLine = QFontMetricsF(big, &device_).lineSpacing();
    QFont small = body_;
    small.setPointSizeF(kRecordCaptionPt);
    const qreal smallLine = QFontMetricsF(small, &device_).lineSpacing();
    const QString verdict = QStringLiteral("Итог: ") + Q(Check::OverallText(record_));
    const qreal verdictHeight = std::max(
        bigLine,
        QFontMetricsF(big, &device_).boundingRect(QRectF(0, 0, width_, 1e6), Qt::TextWordWrap, verdict).height());
    const qreal height = Pt(kGapPt) + verdictHeight + Pt(4) + line_ + smallLine + line_ * 1.5;
    if (!paint) return height;
    qreal y = top + Pt(kGapPt);
    painter_.setFont(big);
    painter_.setPen(Qt::black);
    painter_.drawText(QRectF(0, y, width_, verdictHeight), Qt::TextWordWrap, verdict);
    y += verdictHeight + Pt(4);
    const QFontMetricsF metrics(body_, &device_);
    const qreal signLine = Pt(130);
    const qreal nameLine = Pt(130);
    const qreal x0 = metrics.horizontalAdvance(QStringLiteral("Проверил: "));
    Text(0, y, {QStringLiteral("Проверил:")});
    const qreal under = y + metrics.ascent() + Pt(2);
    painter_.drawLine(QPointF(x0, under), QPointF(x0 + signLine, under));
    Text(x0 + signLine + Pt(4), y, {QStringLiteral("/")});
    const qreal x1 = x0 + signLine + Pt(12);
    const QString name = Q(record_.header.operatorName);
    painter_.setFont(body_);
    painter_.drawText(QRectF(x1, y, nameLine, line_), Qt::AlignHCenter | Qt::AlignTop, name);
    painter_.drawLine(QPointF(x1, under), QPointF(x1 + nameLine, under));
    Text(x1 + nameLine + Pt(4), y, {QStringLiteral("/")});
    painter_.setFont(small);
    painter_.drawText(QRectF(x0, under + Pt(1), signLine, smallLine), Qt::AlignHCenter | Qt::AlignTop,
                      QStringLiteral("подпись"));
    painter_.drawText(QRectF(x1, under + Pt(1), nameLine, smallLine), Qt::AlignHCenter | Qt::AlignTop,
                      QStringLiteral("фамилия, инициалы"));
    y += line_ + smallLine + line_ * 0.5;
    Text(0, y, {QStringLiteral("Дата:")});
    const qreal dateUnder = y + metrics.ascent() + Pt(2);
    painter_.drawLine(QPointF(x0, dateUnder), QPointF(x0 + signLine, dateUnder));
    return height;
  }

  void Text(qreal x, qreal top, const Line& line) {
    const QFont& font = line.bold ? bold_ : body_;
    painter_.setFont(font);
    painter_.setPen(line.red ? QColor(0xC0, 0x00, 0x00) : QColor(Qt::black));
    painter_.drawText(QPointF(x, top + QFontMetricsF(font, &device_).ascent()), line.text);
  }

  // Lines first..first+count of the row; a part after the first shows its step's
  // name (marked as continued) and verdict from their first line.
  void DrawRow(const Row& row, int first, int count, qreal top, bool continued = false) {
    const qreal height = RowHeight(count);
    painter_.setPen(QPen(Qt::black, Pt(0.5)));
    qreal x = 0;
    for (size_t c = 0; c < 4; ++c) {
      painter_.setPen(QPen(Qt::black, Pt(0.5)));
      painter_.drawRect(QRectF(x, top, columns_[c], height));
      const std::vector<Line> cell = continued && c == 0 ? Continued(row) : row.cells[c];
      const int from = continued && c < 2 ? 0 : first;
      for (int l = from; l < from + count && l < static_cast<int>(cell.size()); ++l)
        Text(x + Pt(kCellPadPt), top + Pt(kCellPadPt) + (l - from) * line_, cell[static_cast<size_t>(l)]);
      x += columns_[c];
    }
  }

  // A step's name on a continued part of its row.
  std::vector<Line> Continued(const Row& row) const {
    QString name;
    for (const Line& line : row.cells[0]) name += (name.isEmpty() ? QString() : QStringLiteral(" ")) + line.text;
    return Wrap(name + QStringLiteral(", продолжение"), CellText(0));
  }

  void NextPage(bool paint) {
    if (paint) {
      PageFoot();
      device_.newPage();
    }
    ++page_;
  }

  void NewPage(bool paint, const Row& heading, qreal& y) {
    NextPage(paint);
    y = RunningHead(paint, 0);
    if (paint) DrawRow(heading, 0, heading.Lines(), y);
    y += RowHeight(heading.Lines());
  }

  void Layout(const std::vector<Row>& rows, bool paint) {
    page_ = 1;
    qreal y = HeadHeight();
    if (paint) {
      QFont title = bold_;
      title.setPointSizeF(kTitlePt);
      painter_.setFont(title);
      painter_.setPen(Qt::black);
      painter_.drawText(QPointF(0, QFontMetricsF(title, &device_).ascent()), QString::fromUtf8(Check::kRecordTitle));
      HeadFields(true, Pt(kTitlePt) * 1.4);
    }
    y += Pt(kGapPt);
    const Row& heading = rows.front();
    if (paint) DrawRow(heading, 0, heading.Lines(), y);
    y += RowHeight(heading.Lines());
    for (size_t r = 1; r < rows.size(); ++r) {
      Row row = rows[r];
      int first = 0;
      int left = row.Lines();
      bool continued = false;
      while (left > 0) {
        const int room = static_cast<int>((height_ - y - 2 * Pt(kCellPadPt)) / line_);
        const qreal fresh = height_ - RunningHead(false, 0) - RowHeight(heading.Lines());
        // The row whole where it fits, here or on a fresh page; a row taller than a
        // page is cut at a line, and its step's name goes with each part.
        if (left <= room) {
          if (paint) DrawRow(row, first, left, y, continued);
          y += RowHeight(left);
          break;
        }
        if (RowHeight(left) <= fresh || room < 2) {
          NewPage(paint, heading, y);
          if (first > 0) continued = true;
          continue;
        }
        if (paint) DrawRow(row, first, room, y, continued);
        first += room;
        left -= room;
        NewPage(paint, heading, y);
        continued = true;
      }
    }
    // The overall verdict and the lines to sign on one page, under the unit's head.
    if (y + Closing(false, y) > height_) {
      NextPage(paint);
      y = RunningHead(paint, 0) - Pt(kGapPt);
    }
    Closing(paint, y);
    if (paint) PageFoot();
  }

  // "стр. 2 из 3" under the body, at the right; pages count from 1.
  void PageFoot() {
    painter_.setFont(body_);
    painter_.setPen(Qt::black);
    painter_.drawText(QRectF(0, height_ + line_ * 0.3, width_, line_ * 1.2), Qt::AlignRight | Qt::AlignTop,
                      QStringLiteral("стр. %1 из %2").arg(page_).arg(pages_));
  }

  QPagedPaintDevice& device_;
  const Check::CheckRecord& record_;
  const qreal unit_;  // device pixels in a point
  QPainter painter_;
  QFont body_;
  QFont bold_;
  qreal width_ = 0;
  qreal height_ = 0;
  qreal line_ = 0;
  std::array<qreal, 4> columns_{};
  int page_ = 1;
  int pages_ = 1;
};

}  // namespace

bool PaintRecordPages(QPagedPaintDevice& device, const Check::CheckRecord& record) {
  return Painter(device, record).Paint();
}

}  // namespace Gui
