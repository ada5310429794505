// Qt's own translations (the texts of its standard dialogs and buttons: Yes/No, open, save,
// print), so that they speak the language the programs are written in.
#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

namespace platform {

// Installs Qt's translation for `locale` into the running application for as long as it lives.
class QtTranslations {
 public:
  explicit QtTranslations(const QLocale& locale);
  ~QtTranslations();
  QtTranslations(const QtTranslations&) = delete;
  QtTranslations& operator=(const QtTranslations&) = delete;

  // False when the translation files are not installed (Debian: qt6-translations-l10n); Qt's
  // dialogs then stay in English.
  bool IsLoaded() const { return m_loaded; }
  // Where the files were looked for.
  static QString Folder();

 private:
  QTranslator m_translator;
  bool m_loaded = false;
};

// The language of the suite's programs.
inline QLocale ProgramLocale() { return QLocale(QLocale::Chinese, QLocale::China); }

}  // namespace platform
