// Printing plain lines the way a text device does: each line is printed as one line (wrapped at
// the page's edge rather than cut), in order, and a new page starts when a page is full.
#pragma once

#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <filesystem>

class QPrinter;
class QWidget;

namespace platform {

// Prints `lines` on an already configured `printer` with `font` (a pixel-sized screen font is
// printed at the same size in points as on a 96-dpi screen), inside margins of at least 15 mm. The
// print job starts and ends here. False, with a reason in `error`, when the printer cannot be
// opened or reports an error; pages already sent stay sent.
bool PrintLines(QPrinter& printer, const QFont& font, const QStringList& lines, QString& error);

class LinePrinter {
 public:
  enum class Result { kPrinted, kCancelled, kFailed };
  virtual ~LinePrinter() = default;
  // Chooses the printer (the real one asks with the print dialog), then prints. On kFailed,
  // LastError() says why.
  virtual Result Print(const QString& jobName, const QFont& font, const QStringList& lines) = 0;
  virtual QString LastError() const = 0;
};

// Asks with the platform's print dialog, then prints to the printer chosen there.
class DialogLinePrinter final : public LinePrinter {
 public:
  explicit DialogLinePrinter(QWidget* parent = nullptr);
  Result Print(const QString& jobName, const QFont& font, const QStringList& lines) override;
  QString LastError() const override { return m_lastError; }

 private:
  QPointer<QWidget> m_parent;
  QString m_lastError;
};

// Prints to a PDF file without asking (A4), replacing the file: for tests, previews and people
// without a printer.
class PdfLinePrinter final : public LinePrinter {
 public:
  explicit PdfLinePrinter(std::filesystem::path pdfFile) : m_pdfFile(std::move(pdfFile)) {}
  Result Print(const QString& jobName, const QFont& font, const QStringList& lines) override;
  QString LastError() const override { return m_lastError; }

 private:
  std::filesystem::path m_pdfFile;
  QString m_lastError;
};

}  // namespace platform
