// Texts the viewer and the viewer control derive from a material while opening it: the
// extension that decides the dispatch, the title from the description, the title-line messages.
#pragma once

#include <QString>

#include <filesystem>

namespace package_viewing {

// The upper-cased extension of a path's file name, with its dot (".PKG"); empty when none.
QString UpperExtension(const std::filesystem::path& file);
// The file name part of a path, as text.
QString FileNameText(const std::filesystem::path& file);

// The title in a description text: after the first "标题=" up to the next CR or LF or the end;
// empty without the key.
QString MaterialTitle(const QString& description);
// True when the description is one of version 2.0 (it holds "学科=").
bool IsVersion2Description(const QString& description);

// A hint (tool tip) that shows `text` as it is. Tool tips render markup whenever a text looks
// like it, so a title such as "春晓<img src=...>" would load what it names; this one is escaped
// markup (a text without '<' is left as it is). Empty text gives no hint.
QString PlainToolTip(const QString& text);

inline const QString kNotVersion2Title = QStringLiteral("not [2.0] pkgfile！");
// "文件[" + file + "]不存在!"
QString MissingFileTitle(const QString& file);
// "文件[" + file + "]打开失败!"
QString OpenFailedTitle(const QString& file);

}  // namespace package_viewing
