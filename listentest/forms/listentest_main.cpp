// The listening test tool: one instance per user, then the composer.
#include <QApplication>

#include "common/package_unpack.h"
#include "listentest/forms/composer_form.h"
#include "listentest/forms/listentest_app.h"
#include "listentest/package_item_unpacker.h"
#include "platform/qt/instance_lock.h"
#include "platform/qt/instance_registry.h"
#include "platform/qt/qt_clipboard.h"
#include "platform/qt/qt_media_player.h"
#include "platform/qt/qt_translations.h"
#include "platform/qt/qt_user_prompts.h"

int main(int argc, char** argv) {
  // A second start while the tool runs brings the running one to the front and ends, without a
  // window of its own.
  const platform::InstanceLock instance(listentest::kInstanceTitle.toStdString());
  if (instance.GetOutcome() == platform::InstanceLock::Outcome::kHeldElsewhere) {
    const QCoreApplication asking(argc, argv);
    platform::LocalSocketInstanceFinder().Raise(listentest::kInstanceTitle);
    return 0;
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("listentest"));
  QApplication::setApplicationDisplayName(QStringLiteral("听力测试"));
  // Qt's own dialogs (Yes/No, open, save, print) speak the program's language.
  const platform::QtTranslations translations(platform::ProgramLocale());
  // Hidden windows stay alive; the program ends when the composer closes.
  QApplication::setQuitOnLastWindowClosed(false);

  const listentest::ToolFolders folders = listentest::DefaultToolFolders();
  platform::QtUserPrompts prompts;
  platform::QtClipboard clipboard;
  platform::XdgShellOpener shell;
  platform::DialogLinePrinter printer;
  platform::QtMediaPlayer testPlayer;
  platform::QtMediaPlayer previewPlayer;
  listentest::PackageItemUnpacker unpacker(folders.unpack, common::LinkedPackageLibrary());
  listentest::ToolServices services{prompts,    clipboard,     shell,    printer,
                                    testPlayer, previewPlayer, unpacker, folders};

  listentest::ListenTestApp tool(services);
  prompts.SetParent(tool.Windows().composerForm);
  QObject::connect(&tool, &listentest::ListenTestApp::ProgramEnded, &application,
                   &QCoreApplication::exit, Qt::QueuedConnection);
  tool.Start();
  tool.ListenForLaterStarts();
  return QApplication::exec();
}
