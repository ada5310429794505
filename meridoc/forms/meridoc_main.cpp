// The package viewer: entry checks (window limit, file already shown), then the main window.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "common/working_folder.h"
#include "meridoc/forms/pkg_reader_form.h"
#include "meridoc/forms/viewer_dialogs.h"
#include "meridoc/viewer_startup.h"
#include "package_viewing/web/engine_setup.h"
#include "platform/core/user_folders.h"
#include "platform/qt/qt_http_client.h"
#include "platform/qt/qt_translations.h"
#include "platform/qt/qt_user_prompts.h"
#include "platform/qt/waiting_shell_opener.h"

namespace {

namespace fs = std::filesystem;

// Returns false when pavucontrol is not found on the search path or cannot be started, and the
// form then shows its own message. The mixer is started detached, so it outlives the viewer.
bool StartVolumeControl() {
  const QString mixer = QStandardPaths::findExecutable(QStringLiteral("pavucontrol"));
  return !mixer.isEmpty() && QProcess::startDetached(mixer, {});
}

// Where the file dialogs start before one was used: the user's documents folder (XDG), else home.
fs::path DocumentsFolder() {
  // An unset documents location or one that does not exist falls back to the home folder.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QDir(documents).exists()) return documents.toStdString();
  return QDir::homePath().toStdString();
}

// With QELDA_MERIDOC_SCREENSHOT set, the window saves a picture of itself once its pages have
// settled (for the main job and checks without a display), and closes when
// QELDA_MERIDOC_EXIT_AFTER_SCREENSHOT is set too.
void ArrangeScreenshot(meridoc::TPkgReaderForm& form) {
  const QString path = qEnvironmentVariable("QELDA_MERIDOC_SCREENSHOT");
  if (path.isEmpty()) return;
  // The timer is a child of the form and is deleted with it.
  auto* settle = new QTimer(&form);
  settle->setSingleShot(true);
  settle->setInterval(2000);
  // Only a successful load starts the two-second wait. A later successful load restarts the
  // running timer, so the picture is taken two seconds after the last successful load.
  QObject::connect(&form, &meridoc::TPkgReaderForm::LoadFinished, settle, [settle](bool ok) {
    if (ok) settle->start();
  });
  // The form is captured by reference; it lives in main until exec returns.
  QObject::connect(settle, &QTimer::timeout, &form, [&form, path] {
    QPixmap picture;
    // Under X11 the window is grabbed from the screen. Elsewhere, or when that grab gives nothing,
    // the widget renders itself into the pixmap.
    if (QGuiApplication::platformName() == QStringLiteral("xcb") && form.screen() != nullptr)
      picture = form.screen()->grabWindow(form.winId());
    if (picture.isNull()) picture = form.grab();
    const bool saved = picture.save(path, "PNG");
    std::fprintf(stderr, "meridoc: screenshot %s %s\n",
                 saved ? "saved to" : "could not be saved to", path.toLocal8Bit().constData());
    if (qEnvironmentVariableIsSet("QELDA_MERIDOC_EXIT_AFTER_SCREENSHOT")) form.close();
  });
}

}  // namespace

int main(int argc, char** argv) {
  package_viewing::PrepareWebEngine();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("meridoc"));
  // The buttons and file dialogs of the boxes speak the program's language.
  const platform::QtTranslations translations(platform::ProgramLocale());
  // This is the installed data folder if one is found, else the program's own folder. It supplies
  // the window icon, the help files and the two picture paths below.
  const fs::path data =
      platform::InstalledDataFolder("meridoc").value_or(platform::ProgramFolder());
  QApplication::setWindowIcon(QIcon(QString::fromStdString((data / "meridoc.png").string())));

  platform::QtUserPrompts prompts;
  meridoc::ViewerRegistry registry;
  platform::LocalSocketInstanceFinder finder;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // Run gives the file to show. When the entry checks end this start it gives nothing, and the
  // program exits with 0 without opening a window.
  const std::optional<std::string> file =
      meridoc::ViewerStartup(registry, finder, prompts).Run(arguments);
  if (!file) return 0;

  const std::optional<fs::path> tempRoot = common::GetTempRoot();
  const std::optional<fs::path> driveC = platform::MapDrivePath("c:\\");
  // Both the temporary root and the mapped "c:\\" path are required. Without either, an error box
  // is shown and the program exits with 1 before any window exists.
  if (!tempRoot || !driveC) {
    prompts.ShowMessage(meridoc::kPromptCaption, QStringLiteral("无法使用临时文件夹"),
                        platform::MessageIcon::kError);
    return 1;
  }
  platform::WaitingXdgShellOpener shell;
  platform::QtHttpClient http;
  meridoc::QtViewerDialogs dialogs;
  // DocumentsFolder is used for both starting folders.
  meridoc::ViewerServices services{prompts,
                                   shell,
                                   http,
                                   dialogs,
                                   {*tempRoot, *driveC, data / "temp.jpg", data / "temp1.jpg"},
                                   data,
                                   *driveC / "webtemp",
                                   DocumentsFolder(),
                                   DocumentsFolder(),
                                   StartVolumeControl};

  // formPointer is null before the form is built and again after exec returns. Any listener
  // callback outside that span does nothing.
  meridoc::TPkgReaderForm* formPointer = nullptr;
  // The first callback raises the existing window, for example when another start of the viewer
  // finds this one. The second callback closes it.
  platform::InstanceListener listener({[&] {
                                         if (formPointer) formPointer->BringToFront();
                                       },
                                       [&] {
                                         if (formPointer) formPointer->close();
                                       }});
  meridoc::TPkgReaderForm form(services, *file, &listener);
  formPointer = &form;
  // Prompts and dialogs get the form as parent only after it exists. Boxes raised during the
  // form's own construction have no parent.
  prompts.SetParent(&form);
  dialogs.SetParent(&form);
  ArrangeScreenshot(form);
  form.show();
  const int code = QApplication::exec();
  formPointer = nullptr;
  return code;
}
