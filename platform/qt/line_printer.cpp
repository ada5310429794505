// Plain-line printing through QPrinter and QPainter.
#include "platform/qt/line_printer.h"

#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace platform {
namespace {

// Screen fonts are sized for 96 pixels to the inch; the printer keeps their size in points.
constexpr double kScreenPixelsPerInch = 96.0;
constexpr double kPointsPerInch = 72.0;
// Printers cannot print up to the paper's edge, and the default margins of some (a few
// millimetres for a PDF) let a real printer clip the text. No side gets less than this.
constexpr double kMinimumMarginMm = 15.0;

void KeepMinimumMargins(QPrinter& printer) {
  const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
  const QMarginsF kept(
      std::max(margins.left(), kMinimumMarginMm), std::max(margins.top(), kMinimumMarginMm),
      std::max(margins.right(), kMinimumMarginMm), std::max(margins.bottom(), kMinimumMarginMm));
  if (kept != margins) printer.setPageMargins(kept, QPageLayout::Millimeter);
}

QFont PrinterFont(const QFont& screenFont) {
  QFont font = screenFont;
  if (screenFont.pixelSize() > 0)
    font.setPointSizeF(screenFont.pixelSize() * kPointsPerInch / kScreenPixelsPerInch);
  return font;
}

}  // namespace

bool PrintLines(QPrinter& printer, const QFont& font, const QStringList& lines, QString& error) {
  KeepMinimumMargins(printer);
  QPainter painter;
  if (!painter.begin(&printer)) {
    error = QStringLiteral("无法打开打印机");
    return false;
  }
  painter.setFont(PrinterFont(font));
  const QRectF page = printer.pageRect(QPrinter::DevicePixel);
  const qreal width = page.width();
  const qreal height = page.height();
  constexpr int kFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;
  qreal y = 0;
  for (const QString& line : lines) {
    // An empty line still takes a line's height.
    const QString shown = line.isEmpty() ? QStringLiteral(" ") : line;
    const QRectF needed = painter.boundingRect(QRectF(0, 0, width, height), kFlags, shown);
    if (y > 0 && y + needed.height() > height) {
      if (!printer.newPage()) {
        error = QStringLiteral("打印机无法换页");
        painter.end();
        return false;
      }
      y = 0;
    }
    painter.drawText(QRectF(0, y, width, needed.height()), kFlags, shown);
    y += needed.height();
  }
  painter.end();
  if (printer.printerState() == QPrinter::Error) {
    error = QStringLiteral("打印出错");
    return false;
  }
  return true;
}

DialogLinePrinter::DialogLinePrinter(QWidget* parent) : m_parent(parent) {}

LinePrinter::Result DialogLinePrinter::Print(const QString& jobName, const QFont& font,
                                             const QStringList& lines) {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, m_parent.data());
  if (dialog.exec() != QDialog::Accepted) return Result::kCancelled;
  printer.setDocName(jobName);
  return PrintLines(printer, font, lines, m_lastError) ? Result::kPrinted : Result::kFailed;
}

LinePrinter::Result PdfLinePrinter::Print(const QString& jobName, const QFont& font,
                                          const QStringList& lines) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(m_pdfFile.string()));
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setDocName(jobName);
  return PrintLines(printer, font, lines, m_lastError) ? Result::kPrinted : Result::kFailed;
}

}  // namespace platform
