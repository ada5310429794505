// Texts derived from a material while opening it.
#include "package_viewing/material_text.h"

namespace package_viewing {

// Only the file name is searched, so a dot in a folder name never counts; a hidden name such as
// ".bashrc" has its only dot at 0 and gives ".BASHRC" whole.
QString UpperExtension(const std::filesystem::path& file) {
  const QString name = FileNameText(file);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot).toUpper();
}

// A path that ends in a separator has an empty file name, so this gives empty text and, through
// it, no extension.
QString FileNameText(const std::filesystem::path& file) {
  return QString::fromStdString(file.filename().string());
}

QString MaterialTitle(const QString& description) {
  const QString key = QStringLiteral("标题=");
  // The key is matched anywhere, not only at the start of a line, so it can be found inside a
  // longer key that ends with it.
  const qsizetype at = description.indexOf(key);
  if (at < 0) return QString();
  const qsizetype start = at + key.size();
  qsizetype end = start;
  while (end < description.size() && description[end] != QLatin1Char('\r') &&
         description[end] != QLatin1Char('\n'))
    ++end;
  return description.mid(start, end - start);
}

bool IsVersion2Description(const QString& description) {
  return description.contains(QStringLiteral("学科="));
}

QString MissingFileTitle(const QString& file) {
  return QStringLiteral("文件[") + file + QStringLiteral("]不存在!");
}

QString OpenFailedTitle(const QString& file) {
  return QStringLiteral("文件[") + file + QStringLiteral("]打开失败!");
}

QString PlainToolTip(const QString& text) {
  // Without a '<' nothing is taken for markup.
  if (!text.contains(QLatin1Char('<'))) return text;
  // Wrapping the escaped text in a paragraph makes the hint markup itself, so the escapes show as
  // the literal characters; pre-wrap keeps the spaces and line breaks that markup would fold.
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}

}  // namespace package_viewing
