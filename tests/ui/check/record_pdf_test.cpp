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

}  // namespace
