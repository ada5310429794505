// pagehost ADDRESS-OR-FILE: shows a page and the viewer controls it embeds.
//
// Without a display (the main job, checks), QELDA_PAGEHOST_SCREENSHOT=FILE saves a picture of
// the window once the controls' entry pages have settled (or, when none shows one, a while after
// the page loaded), and QELDA_PAGEHOST_EXIT_AFTER_SCREENSHOT closes it then.
// QELDA_PAGEHOST_EXIT_WHEN_SHOWN closes the window as soon as a control's entry page finished
// loading, printing the time since start (for the benchmark).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>

#include "package_viewing/web/engine_setup.h"
#include "platform/com/loader.h"
#include "platform/qt/qt_translations.h"
#include "sorvane/host/hosted_control_ids.h"
#include "sorvane/host/page_host_window.h"

namespace {

using sorvane::host::PageHostWindow;

constexpr int kSettleAfterEntryMs = 1500;
constexpr int kSettleWithoutEntryMs = 8000;

QUrl AddressFromArgument(const QString& argument) {
  if (QFileInfo::exists(argument))
    return QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath());
  return QUrl::fromUserInput(argument, QDir::currentPath(), QUrl::AssumeLocalFile);
}

void ArrangeScreenshot(PageHostWindow& window) {
  const QString path = qEnvironmentVariable("QELDA_PAGEHOST_SCREENSHOT");
  if (path.isEmpty()) return;
  auto* settle = new QTimer(&window);
  settle->setSingleShot(true);
  QObject::connect(window.View(), &QWebEngineView::loadFinished, settle,
                   [settle] { settle->start(kSettleWithoutEntryMs); });
  QObject::connect(&window, &PageHostWindow::ControlPageLoaded, settle,
                   [settle] { settle->start(kSettleAfterEntryMs); });
  QObject::connect(settle, &QTimer::timeout, &window, [&window, path] {
    QPixmap picture;
    if (QGuiApplication::platformName() == QStringLiteral("xcb") && window.screen() != nullptr)
      picture = window.screen()->grabWindow(window.winId());
    if (picture.isNull()) picture = window.grab();
    const bool saved = picture.save(path, "PNG");
    std::fprintf(stderr, "pagehost: screenshot %s %s\n",
                 saved ? "saved to" : "could not be saved to", path.toLocal8Bit().constData());
    if (qEnvironmentVariableIsSet("QELDA_PAGEHOST_EXIT_AFTER_SCREENSHOT")) window.close();
  });
}

void ArrangeExitWhenShown(PageHostWindow& window, const QElapsedTimer& sinceStart) {
  if (!qEnvironmentVariableIsSet("QELDA_PAGEHOST_EXIT_WHEN_SHOWN")) return;
  QObject::connect(&window, &PageHostWindow::ControlPageLoaded, &window,
                   [&window, &sinceStart](const QUrl& address) {
                     std::printf("pagehost: control page %s loaded after %lld ms\n",
                                 address.toString().toLocal8Bit().constData(),
                                 static_cast<long long>(sinceStart.elapsed()));
                     std::fflush(stdout);
                     window.close();
                   });
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  package_viewing::PrepareWebEngine();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("pagehost"));
  // The controls' boxes and file dialogs speak the programs' language.
  const platform::QtTranslations translations(platform::ProgramLocale());
  const QStringList arguments = QApplication::arguments().mid(1);
  if (arguments.size() != 1 || arguments.front().startsWith(QLatin1Char('-'))) {
    std::fprintf(stderr,
                 "usage: pagehost ADDRESS-OR-FILE\n"
                 "  Shows the page (http://... or a file) with the viewer controls it embeds.\n"
                 "  The control must be registered first: regsvr libsorvane.so\n");
    return 2;
  }
  int code = 0;
  {
    // Declared first, so it goes last: no control's code is unloaded under its objects.
    platform::com::ModuleLoader loader;
    {
      PageHostWindow window(loader, sorvane::host::kSorvanXClsid);
      ArrangeScreenshot(window);
      ArrangeExitWhenShown(window, sinceStart);
      window.Open(AddressFromArgument(arguments.front()));
      window.show();
      code = QApplication::exec();
    }
    // Controls delete some of their widgets later: let that happen while their code is loaded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return code;
}
