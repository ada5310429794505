// Plain-line printing, checked through a PDF printed without a dialog and read back with the
// poppler tools.
#include "platform/qt/line_printer.h"

#include <QFont>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::TempDir;

// Output of a poppler tool run on `pdf`, or nullopt when the tool is missing.
std::optional<QString> RunPoppler(const QString& tool, QStringList arguments) {
  // A missing tool and a run that takes over sixty seconds both give nullopt, so callers cannot
  // tell them apart; only standard output is returned, and stderr is never read.
  if (QStandardPaths::findExecutable(tool).isEmpty()) return std::nullopt;
  QProcess process;
  process.start(tool, arguments);
  if (!process.waitForFinished(60000)) return std::nullopt;
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Every print in these tests uses this font at 14 pixels, so the page-fill and margin checks all
// measure the same line height; the family is asked for by name, and Qt picks a substitute where
// it is not installed.
QFont PreviewFont() {
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(14);
  return font;
}

// Reads the count from pdfinfo's "Pages:" line: mid(6) skips exactly the six characters of that
// label, so "Pages:          3" gives 3. A missing tool or a missing line gives -1, which fails
// both EXPECT_EQ(…, 1) and EXPECT_GT(…, 1).
int PageCount(const std::filesystem::path& pdf) {
  const auto info = RunPoppler("pdfinfo", {QString::fromStdString(pdf.string())});
  if (!info) return -1;
  for (const QString& line : info->split('\n'))
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  return -1;
}

TEST(LinePrinter, PrintsEveryLineInOrderAndStartsPagesWhenFull) {
  TempDir folder;
  // Probing with -v lets the test skip rather than fail where poppler-utils is absent, so a later
  // nullopt means a run that did not finish.
  if (!RunPoppler("pdftotext", {"-v"})) GTEST_SKIP() << "poppler-utils missing";
  const std::filesystem::path shortPdf = folder / "short.pdf";
  PdfLinePrinter shortPrinter(shortPdf);
  const QStringList lines = {"1.  Question:", "", "What does the man want?", "A. Tea  B. 咖啡"};
  ASSERT_EQ(shortPrinter.Print("paper", PreviewFont(), lines), LinePrinter::Result::kPrinted)
      << shortPrinter.LastError().toStdString();
  const auto printed = RunPoppler("pdftotext", {QString::fromStdString(shortPdf.string()), "-"});
  ASSERT_TRUE(printed);
  // pdftotext gives runs of blanks back as one.
  const QString text = printed->simplified();
  const qsizetype first = text.indexOf("1. Question:");
  const qsizetype second = text.indexOf("What does the man want?");
  const qsizetype third = text.indexOf("A. Tea B. 咖啡");
  // first >= 0 is the only explicit presence check, yet with the chained < it proves all three
  // were found: a missing one gives -1, which cannot exceed a non-negative index.
  EXPECT_TRUE(first >= 0 && first < second && second < third) << text.toStdString();
  EXPECT_EQ(PageCount(shortPdf), 1);

  // 200 lines cannot fit one A4 page at this size; none of them is lost on the way.
  QStringList many;
  for (int i = 1; i <= 200; ++i) many << QStringLiteral("line %1").arg(i);
  const std::filesystem::path longPdf = folder / "long.pdf";
  PdfLinePrinter longPrinter(longPdf);
  ASSERT_EQ(longPrinter.Print("paper", PreviewFont(), many), LinePrinter::Result::kPrinted);
  EXPECT_GT(PageCount(longPdf), 1);
  const auto longText = RunPoppler("pdftotext", {QString::fromStdString(longPdf.string()), "-"});
  ASSERT_TRUE(longText);
  for (const int i : {1, 57, 58, 199, 200})
    EXPECT_TRUE(longText->contains(QStringLiteral("line %1\n").arg(i))) << i;
}

// Sixty words joined by single spaces make one line far wider than the page; it passes only if
// both the first and the last word reach the PDF text.
TEST(LinePrinter, LongLineWrapsInsteadOfBeingCut) {
  TempDir folder;
  if (!RunPoppler("pdftotext", {"-v"})) GTEST_SKIP() << "poppler-utils missing";
  QStringList words;
  for (int i = 0; i < 60; ++i) words << QStringLiteral("word%1").arg(i);
  const std::filesystem::path pdf = folder / "wide.pdf";
  PdfLinePrinter printer(pdf);
  ASSERT_EQ(printer.Print("paper", PreviewFont(), {words.join(' ')}),
            LinePrinter::Result::kPrinted);
  const auto text = RunPoppler("pdftotext", {QString::fromStdString(pdf.string()), "-"});
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->contains("word0")) << text->toStdString();
  EXPECT_TRUE(text->contains("word59")) << text->toStdString();
}

// The words' boxes of a printed PDF, in points from the page's top left corner.
struct WordBox {
  double xMin, yMin, xMax, yMax;
};
// Parses the markup from pdftotext -bbox, taking each word element's four coordinates in that
// attribute order; a word written in another order or with other number forms is skipped. An empty
// result means pdftotext was missing or failed.
std::vector<WordBox> WordBoxes(const std::filesystem::path& pdf) {
  std::vector<WordBox> boxes;
  const auto html = RunPoppler("pdftotext", {"-bbox", QString::fromStdString(pdf.string()), "-"});
  if (!html) return boxes;
  const QRegularExpression word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)")re");
  for (auto match = word.globalMatch(*html); match.hasNext();) {
    const QRegularExpressionMatch m = match.next();
    boxes.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                     m.captured(4).toDouble()});
  }
  return boxes;
}

TEST(LinePrinter, TextKeepsAtLeastFifteenMillimetresFromEveryEdge) {
  TempDir folder;
  if (!RunPoppler("pdftotext", {"-v"})) GTEST_SKIP() << "poppler-utils missing";
  // 15 mm in points: 15 / 25.4 inches × 72 points per inch ≈ 42.52 pt.
  constexpr double kMarginPt = 15.0 / 25.4 * 72.0;
  // A4 is 210 × 297 mm, which the same conversion turns into 595.28 × 841.89 pt.
  constexpr double kA4WidthPt = 595.28;
  constexpr double kA4HeightPt = 841.89;
  // A line wider than the page and enough lines for two pages reach every edge there is.
  QStringList words;
  for (int i = 0; i < 60; ++i) words << QStringLiteral("word%1").arg(i);
  QStringList lines = {words.join(' ')};
  for (int i = 1; i <= 120; ++i) lines << QStringLiteral("line %1").arg(i);
  const std::filesystem::path pdf = folder / "margins.pdf";
  PdfLinePrinter printer(pdf);
  ASSERT_EQ(printer.Print("paper", PreviewFont(), lines), LinePrinter::Result::kPrinted);
  const std::vector<WordBox> boxes = WordBoxes(pdf);
  // Without this guard an empty parse would leave the extremes at their starting values, and all
  // four margin checks would pass; only the width check below would catch it.
  ASSERT_GT(boxes.size(), 120u);
  // Each extreme starts at the opposite side of the page, so the first box replaces all four.
  double left = kA4WidthPt, top = kA4HeightPt, right = 0, bottom = 0;
  for (const WordBox& box : boxes) {
    left = std::min(left, box.xMin);
    top = std::min(top, box.yMin);
    right = std::max(right, box.xMax);
    bottom = std::max(bottom, box.yMax);
  }
  EXPECT_GE(left, kMarginPt);
  EXPECT_GE(top, kMarginPt);
  EXPECT_LE(right, kA4WidthPt - kMarginPt);
  EXPECT_LE(bottom, kA4HeightPt - kMarginPt);
  EXPECT_GT(right, kA4WidthPt / 2);  // the long line does use the width
}

// The "missing" folder is never created, so the output cannot be opened; this test needs no
// poppler tools and runs even where the others skip.
TEST(LinePrinter, UnwritableOutputFailsWithAReason) {
  TempDir folder;
  PdfLinePrinter printer(folder / "missing" / "out.pdf");
  EXPECT_EQ(printer.Print("paper", PreviewFont(), {"x"}), LinePrinter::Result::kFailed);
  EXPECT_FALSE(printer.LastError().isEmpty());
}

}  // namespace
}  // namespace platform
