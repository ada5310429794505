// Qt's standard dialogs speak Chinese once the translations are installed, and English again
// after.
#include "platform/qt/qt_translations.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace platform {
namespace {

// Each row pairs a translation context and its English source text with Chinese that the
// translated text must contain; contains() rather than equality lets the accelerator mark and any
// surrounding words differ.
TEST(QtTranslations, StandardButtonsAndDialogsSpeakChineseWhileInstalled) {
  const struct {
    const char* context;
    const char* text;
    const char* chinese;
  } rows[] = {{"QPlatformTheme", "&Yes", "是"},
              {"QPlatformTheme", "&No", "否"},
              {"QFileDialog", "File &name:", "文件名"},
              {"QPrintDialog", "Print", "打印"}};
  {
    // Kept inside its own block so the translations are destroyed before the last check below; a
    // failed load stops the test with a hint about the folder searched.
    const QtTranslations translations(ProgramLocale());
    ASSERT_TRUE(translations.IsLoaded())
        << "Qt's translations are missing in " << QtTranslations::Folder().toStdString()
        << " (Debian: qt6-translations-l10n)";
    for (const auto& row : rows) {
      SCOPED_TRACE(row.text);
      EXPECT_TRUE(QCoreApplication::translate(row.context, row.text)
                      .contains(QString::fromUtf8(row.chinese)))
          << QCoreApplication::translate(row.context, row.text).toStdString();
    }
  }
  // Once the object is gone, the same lookup yields the English source text unchanged.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
}

TEST(QtTranslations, UnknownLanguageLoadsNothing) {
  // No translations are expected to load for Zulu, and the source text stays untranslated.
  const QtTranslations translations(QLocale(QLocale::Zulu));
  EXPECT_FALSE(translations.IsLoaded());
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
}

}  // namespace
}  // namespace platform
