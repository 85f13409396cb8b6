// "Протокол проверки" as the technician gets it on paper: A4, body text of about
// 10 pt inside margins of 15-20 mm, a long record flowing onto numbered pages, and
// the lines to sign at its end; the same on any screen (run at 96, 144 and 192 dpi).
// The PDF is measured with pdftotext -bbox, which gives every word's box in points.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "check/check_record.h"
#include "ui/check/check_record_pdf.h"

namespace {

constexpr double kMm = 72.0 / 25.4;  // points in a millimetre

struct Word {
  int page = 0;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  QString text;
};

struct Pdf {
  double width = 0, height = 0;
  int pages = 0;
  std::vector<Word> words;
};

Pdf Measure(const QString& file) {
  QProcess tool;
  tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
  EXPECT_TRUE(tool.waitForFinished(-1)) << "pdftotext (poppler-utils) did not run";
  const QString html = QString::fromUtf8(tool.readAllStandardOutput());
  Pdf pdf;
  static const QRegularExpression page(QString::fromLatin1(R"x(<page width="([\d.]+)" height="([\d.]+)">)x"));
  static const QRegularExpression word(
      QString::fromLatin1(R"x(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)x"));
  for (const QString& part : html.split(QStringLiteral("<page "), Qt::SkipEmptyParts)) {
    const auto p = page.match(QStringLiteral("<page ") + part);
    if (!p.hasMatch()) continue;
    ++pdf.pages;
    pdf.width = p.captured(1).toDouble();
    pdf.height = p.captured(2).toDouble();
    for (auto it = word.globalMatch(part); it.hasNext();) {
      const auto m = it.next();
      pdf.words.push_back({pdf.pages, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                           m.captured(4).toDouble(), m.captured(5)});
    }
  }
  return pdf;
}

// A record of every step; `noteLines` long notes make it run past one page.
Check::CheckRecord Record(int noteLines) {
  Check::CheckState state;
  for (Check::StepId id : Check::kAllSteps) state.steps.push_back({id, Check::Verdict::Passed, {}, {}});
  state.steps[0].values = {{"ошибок", "0 из 100 (0 %)", "не более 1 %"}, {"задержка ответа", "12,5 мс", ""}};
  for (int i = 0; i < noteLines; ++i)
    state.steps[2].note += "выход " + std::to_string(i % 10 + 1) + " не включается при записи и чтении; ";
  if (noteLines > 0) state.steps[2].verdict = Check::Verdict::Failed;
  Check::RecordHeader header;
  header.dateTime = "2026-12-12 14:03:05";
  header.program = "vtk_check";
  header.programVersion = "1.0";
  header.operatorName = "Иванов И. И.";
  header.serialNumber = "2612-0042";
  header.port = "/dev/ttyUSB0";
  header.settings = "9600,n,8,2";
  return Check::MakeRecord(state, header);
}

// The height of a line of body text: the most common word height.
double BodyWordHeight(const Pdf& pdf) {
  std::vector<double> heights;
  for (const Word& w : pdf.words) heights.push_back(std::round((w.yMax - w.yMin) * 10) / 10);
  std::sort(heights.begin(), heights.end());
  double best = 0;
  size_t bestCount = 0;
  for (size_t i = 0; i < heights.size();) {
    size_t j = i;
    while (j < heights.size() && heights[j] == heights[i]) ++j;
    if (j - i > bestCount) {
      bestCount = j - i;
      best = heights[i];
    }
    i = j;
  }
  return best;
}

class RecordPdf : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The screen this run has: the same PDF is expected at each.
    if (const QByteArray dpi = qgetenv("VTK_TEST_SCREEN_DPI"); !dpi.isEmpty()) {
      ASSERT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()), dpi.toInt());
    }
  }
  Pdf Write(const Check::CheckRecord& record) {
    written = dir.filePath(QStringLiteral("протокол.pdf"));
    EXPECT_FALSE(Gui::WriteRecordPdfFile(record, std::filesystem::path(written.toStdU16String())));
    return Measure(written);
  }
  QTemporaryDir dir;
  QString written;
};

TEST_F(RecordPdf, BodyTextIsReadableInsideTheMarginsOfAnA4Page) {
  const Pdf pdf = Write(Record(0));
  ASSERT_EQ(pdf.pages, 1);
  EXPECT_NEAR(pdf.width, 595.3, 1);  // A4 in points
  EXPECT_NEAR(pdf.height, 841.9, 1);
  // A word's box spans the font's ascent and descent: about 1.16 of its size.
  const double line = BodyWordHeight(pdf);
  EXPECT_GE(line / 1.17, 9.0) << "body text box " << line << " pt";
  EXPECT_LE(line / 1.17, 11.0) << "body text box " << line << " pt";
  double left = pdf.width, top = pdf.height, right = 0, bottom = 0;
  for (const Word& w : pdf.words) {
    left = std::min(left, w.xMin);
    top = std::min(top, w.yMin);
    right = std::max(right, w.xMax);
    bottom = std::max(bottom, w.yMax);
  }
  EXPECT_NEAR(left / kMm, 20, 1.5);
  EXPECT_NEAR(top / kMm, 15, 2.5);
  EXPECT_GE((pdf.width - right) / kMm, 14);
  EXPECT_GE((pdf.height - bottom) / kMm, 10);  // the page number sits in the bottom margin
  // The record takes the page's width, not a corner of it: the steps' table spans it.
  EXPECT_GE((right - left) / kMm, 150);
}

// Where the ink is on a page as pdftoppm draws it (50 dpi, grey), in millimetres
// from each edge. Text that the page's clip hides is no ink, where pdftotext
// would still list it.
struct Ink {
  double left = 0, top = 0, right = 0, bottom = 0;
};

std::vector<Ink> InkOfPages(const QString& file, const QTemporaryDir& dir) {
  QProcess tool;
  tool.start(QStringLiteral("pdftoppm"),
             {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-gray"), file, dir.filePath("page")});
  EXPECT_TRUE(tool.waitForFinished(-1)) << "pdftoppm (poppler-utils) did not run";
  std::vector<Ink> pages;
  QStringList names = QDir(dir.path()).entryList({QStringLiteral("page*.pgm")}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    const QImage image(dir.filePath(name));
    int x0 = image.width(), y0 = image.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 160) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x);
          y1 = std::max(y1, y);
        }
    const double mm = 25.4 / 50;
    pages.push_back({x0 * mm, y0 * mm, (image.width() - 1 - x1) * mm, (image.height() - 1 - y1) * mm});
  }
  return pages;
}

TEST_F(RecordPdf, ALongRecordFlowsOntoNumberedPagesInsideTheMarginsAndEndsWithTheLinesToSign) {
  const Pdf pdf = Write(Record(120));
  ASSERT_GE(pdf.pages, 2);
  const std::vector<Ink> ink = InkOfPages(written, dir);
  ASSERT_EQ(ink.size(), static_cast<size_t>(pdf.pages));
  for (size_t i = 0; i < ink.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_NEAR(ink[i].left, 20, 1.5);
    EXPECT_NEAR(ink[i].top, 15, 1.5);
    EXPECT_NEAR(ink[i].right, 15, 1.5);  // the steps' table reaches the right margin
    EXPECT_GE(ink[i].bottom, 15 - 1.5);  // the page number ends above the bottom margin
    EXPECT_LE(ink[i].bottom, 25);
  }
  QStringList lastPage;
  int numbered = 0;
  for (const Word& w : pdf.words) {
    if (w.page == pdf.pages) lastPage << w.text;
    if (w.text == QStringLiteral("стр.")) ++numbered;
  }
  EXPECT_EQ(numbered, pdf.pages) << "every page says \"стр. N из M\"";
  const QString text = lastPage.join(u' ');
  for (const char* part : {"Проверил:", "подпись", "Иванов", "Дата:"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " not on the last page: " << text.toStdString();
}

// The words of one page, top to bottom and left to right, as one text.
QString PageText(const Pdf& pdf, int page) {
  std::vector<Word> words;
  for (const Word& w : pdf.words)
    if (w.page == page) words.push_back(w);
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    return std::abs(a.yMin - b.yMin) > 2 ? a.yMin < b.yMin : a.xMin < b.xMin;
  });
  QStringList texts;
  for (const Word& w : words) texts << w.text;
  return texts.join(u' ');
}

// A record with the values a whole check gives today, every item listed.
Check::CheckRecord WholeCheck(bool analog, bool failed) {
  Check::CheckRecord record = Record(0);
  using M = Check::Measure;
  auto& steps = record.steps;
  steps[0].values = {{"Обменов", "100", ""},
                     {"Нет ответа", "0", ""},
                     {"Ошибка КС", "0", ""},
                     {"Исключения", "0", ""},
                     {"Доля ошибок", "0 %", "не более 1 %"},
                     {"Задержка ответа, медиана", "4,3 мс", ""},
                     {"Задержка ответа, максимум", "17,3 мс", ""}};
  steps[1].values = {{"Версия протокола", "1.02", ""}, {"Версия ПО", "3.18", ""}};
  for (int i = 1; i <= 10; ++i)
    steps[2].values.push_back(
        M{"Выход " + std::to_string(i) + ": вкл", std::to_string(i), "вкл: " + std::to_string(i)});
  steps[2].values.push_back({"Выходы 1–10: вкл", "1–10", "вкл: 1–10"});
  steps[2].values.push_back({"Выходы выкл", "все выкл", "все выкл"});
  for (int i = 1; i <= 6; ++i) steps[3].values.push_back({"Вход " + std::to_string(i), "срабатывает", ""});
  if (analog) {
    for (int ch = 1; ch <= 2; ++ch)
      for (const char* ma : {"4", "12", "20"})
        steps[4].values.push_back({"Выход " + std::to_string(ch) + ", " + ma + " мА", "подтверждено", ""});
  } else {
    steps[4].verdict = Check::Verdict::Skipped;
    steps[4].applies = false;
  }
  steps[5].values = {{"Адрес Modbus, чтение", "1", ""},
                     {"Запись того же значения", "подтверждена", ""},
                     {"Адрес Modbus, чтение после записи", "1", "1"},
                     {"Запись проверена тем же значением", "сохранение другого значения не проверялось", ""}};
  if (failed) {
    steps[2].verdict = Check::Verdict::Failed;
    steps[2].values[3] = {"Выход 4: вкл", "все выкл", "вкл: 4"};
    steps[2].note = "выход 4 не включается";
    steps[5].verdict = Check::Verdict::Failed;
    steps[5].note = "запись не подтверждена: нет ответа";
    record.overall = Check::Verdict::Failed;
  }
  return record;
}

struct WholeCase {
  const char* name;
  bool analog;
  bool failed;
};

class DefaultRecord : public RecordPdf, public testing::WithParamInterface<WholeCase> {};

// One A4 page, the lines to sign and their captions (8 pt at least) on it, beside
// the unit's serial number and verdict.
TEST_P(DefaultRecord, IsOnePageWithItsSignature) {
  const Pdf pdf = Write(WholeCheck(GetParam().analog, GetParam().failed));
  EXPECT_EQ(pdf.pages, 1);
  const QString text = PageText(pdf, 1);
  for (const char* part : {"2612-0042", "Проверил:", "Иванов", "подпись", "Дата:", "стр. 1 из 1"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
  // Sizes in proportion to the body's 10 pt ("Проверил:", in the same face): a
  // word's box grows with its font.
  double body = 0;
  for (const Word& w : pdf.words)
    if (w.text == QStringLiteral("Проверил:")) body = w.yMax - w.yMin;
  ASSERT_GT(body, 0);
  for (const Word& w : pdf.words) {
    if (w.text == QStringLiteral("подпись") || w.text == QStringLiteral("инициалы")) {
      EXPECT_GE(10 * (w.yMax - w.yMin) / body, 7.9) << w.text.toStdString() << " box " << w.yMax - w.yMin << " pt";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultRecord,
                         testing::Values(WholeCase{"FullProgram", true, false}, WholeCase{"IoProgram", false, false},
                                         WholeCase{"FailedWithNotes", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A record of several pages: each page says whose record it is (serial number,
// date, verdict) and its number counted from 1; a step's row cut by a page carries
// the step's name on the next one; the verdict and the lines to sign stay together.
TEST_F(RecordPdf, EveryPageOfALongRecordNamesTheUnitAndEveryRowItsStep) {
  const Pdf pdf = Write(Record(120));
  ASSERT_GE(pdf.pages, 3);
  const double left = 20 * kMm;
  const double stepColumnEnd = left + (pdf.width - 35 * kMm) * 0.16;
  for (int page = 1; page <= pdf.pages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const QString text = PageText(pdf, page);
    for (const char* part : {"2612-0042", "2026-12-12", "14:03:05", "Не годен"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    EXPECT_TRUE(text.contains(QStringLiteral("стр. %1 из %2").arg(page).arg(pdf.pages)))
        << text.right(40).toStdString();
    // The first line of the table's body: a step's name at its left.
    double headingBottom = 0;
    for (const Word& w : pdf.words)
      if (w.page == page && w.text == QStringLiteral("Замечание")) headingBottom = w.yMax;
    ASSERT_GT(headingBottom, 0);
    const Word* first = nullptr;
    for (const Word& w : pdf.words)
      if (w.page == page && w.yMin > headingBottom && (first == nullptr || w.yMin < first->yMin - 1)) first = &w;
    ASSERT_NE(first, nullptr);
    bool named = false;
    for (const Word& w : pdf.words)
      if (w.page == page && std::abs(w.yMin - first->yMin) < 1 && w.xMax <= stepColumnEnd) named = true;
    EXPECT_TRUE(named) << "the first row starts without its step's name: " << first->text.toStdString();
  }
  const QString last = PageText(pdf, pdf.pages);
  EXPECT_TRUE(last.contains(QStringLiteral("Итог: Не годен")) && last.contains(QStringLiteral("Проверил:")));
}

}  // namespace
