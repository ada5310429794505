// Loading Qt's translations.
#include "platform/qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace platform {

QString QtTranslations::Folder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

QtTranslations::QtTranslations(const QLocale& locale) {
  // "qt" is the catalogue that pulls in the modules' own files (qtbase, qtmultimedia, ...).
  m_loaded = m_translator.load(locale, QStringLiteral("qt"), QStringLiteral("_"), Folder()) &&
             QCoreApplication::installTranslator(&m_translator);
}

QtTranslations::~QtTranslations() {
  if (m_loaded) QCoreApplication::removeTranslator(&m_translator);
}

}  // namespace platform
