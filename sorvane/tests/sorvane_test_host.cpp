// A small page host for the control's tests: a window standing for a page at PAGE_ADDRESS that
// loads the control by its ProgID, sets PkgFileName and embeds it. It prints each new text of the
// control's title line ("title: ..."), and ends when its standard input closes, when the control
// asks to close the window, or (with --screenshot FILE) once the title has settled and the page
// had time to render, after saving a picture of the window.
//
//   sorvane_test_host PAGE_ADDRESS PKGFILENAME [--screenshot FILE] [--unprepared]
//   sorvane_test_host --register MODULE      (registers the control module, then ends)
#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/loader.h"
#include "platform/com/variant.h"
#include "sorvane/page_embedding.h"
#include "sorvane/tests/test_page_site.h"

namespace {

namespace com = platform::com;

int Fail(const char* what, com::HRESULT hr) {
  std::fprintf(stderr, "sorvane_test_host: %s failed (0x%08x)\n", what, static_cast<unsigned>(hr));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && QByteArray(argv[1]) == "--register") {
    std::string error;
    const com::HRESULT hr = com::CallRegisterServer(argv[2], &error);
    if (com::FAILED(hr)) std::fprintf(stderr, "sorvane_test_host: %s\n", error.c_str());
    return com::FAILED(hr) ? Fail("registering the module", hr) : 0;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: sorvane_test_host PAGE_ADDRESS PKGFILENAME [--screenshot FILE]\n");
    return 2;
  }
  // --unprepared: a host that did nothing for web content before its application object.
  bool unprepared = false;
  for (int i = 3; i < argc; ++i) unprepared = unprepared || QByteArray(argv[i]) == "--unprepared";
  // What a host that knows nothing of the control's web content must do; the control prepares
  // the rest itself while the browser engine has not started.
  if (!unprepared) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  const QString page = QString::fromLocal8Bit(argv[1]);
  const QString pkgFileName = QString::fromLocal8Bit(argv[2]);
  const QString screenshot = argc >= 5 && QByteArray(argv[3]) == "--screenshot"
                                 ? QString::fromLocal8Bit(argv[4])
                                 : QString();

  QWidget window;
  window.setWindowTitle(page);
  window.resize(790, 620);
  auto* address = new QLabel(QStringLiteral("地址: ") + page, &window);
  address->setGeometry(10, 4, 770, 20);
  auto* pageArea = new QWidget(&window);
  pageArea->setObjectName(QStringLiteral("PageArea"));
  pageArea->setGeometry(10, 30, 770, 580);

  com::ModuleLoader loader;
  com::ComPtr<com::IDispatch> control;
  com::HRESULT hr =
      loader.CreateInstance("Sorvane.SorvanX", nullptr, com::IID_IDispatch, control.ReceiveVoid());
  if (com::FAILED(hr)) return Fail("creating Sorvane.SorvanX", hr);
  com::Variant name = com::Variant::Utf8(pkgFileName.toStdString());
  hr = com::InvokeByName(control.Get(), u"PkgFileName", com::DISPATCH_PROPERTYPUT,
                         std::span<com::Variant>(&name, 1), nullptr);
  if (com::FAILED(hr)) return Fail("setting PkgFileName", hr);
  com::ComPtr<sorvane::IPageObject> object = control.As<sorvane::IPageObject>();
  if (!object) return Fail("asking for IPageObject", com::E_NOINTERFACE);
  com::ComPtr<sorvane::IPageSite> site =
      com::ComPtr<sorvane::IPageSite>::Adopt(sorvane::testing::NewTestPageSite(pageArea, page));
  static_cast<sorvane::testing::TestPageSite*>(site.Get())->onClose = [] {
    std::printf("close requested\n");
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  };
  hr = object->SetClientSite(site.Get());
  if (com::FAILED(hr)) return Fail("SetClientSite", hr);
  const sorvane::RECT rect{0, 0, 770, 570};
  hr = object->SetObjectRects(&rect);
  if (com::FAILED(hr)) return Fail("SetObjectRects", hr);
  window.show();
  std::printf("embedded\n");
  std::fflush(stdout);

  // Report the title line as it changes; with a screenshot, take it once it has settled.
  QString lastTitle;
  int settledTicks = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* title = pageArea->findChild<QLabel*>(QStringLiteral("StaTitle"));
    const QString text = title != nullptr ? title->text() : QString();
    if (text != lastTitle) {
      lastTitle = text;
      settledTicks = 0;
      std::printf("title: %s\n", text.toUtf8().constData());
      std::fflush(stdout);
      return;
    }
    if (screenshot.isEmpty() || text.isEmpty() || ++settledTicks < 30) return;
    window.grab().save(screenshot);
    std::printf("screenshot: %s\n", screenshot.toUtf8().constData());
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  watch.start(100);

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QCoreApplication::quit();
  });

  application.exec();
  object->Close();
  object.Reset();
  control.Reset();
  site.Reset();
  std::printf("closed\n");
  std::fflush(stdout);
  return 0;
}
