// main() of the page host tests: an offscreen Qt application with the browser engine allowed to
// run as root, a private registry store for the whole run, and the stand-in control registered
// in it.
#include <QApplication>

#include <gtest/gtest.h>
#include <unistd.h>

#include "package_viewing/web/engine_setup.h"
#include "platform/com/loader.h"
#include "testing/temp_dir.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  testing::InitGoogleTest(&argc, argv);
  const testing_support::TempDir home;
  const testing_support::ScopedEnv homeEnv("QELDA_HOME", home.Path().string());
  std::string error;
  if (platform::com::FAILED(platform::com::CallRegisterServer(FAKE_CONTROL_MODULE, &error))) {
    std::fprintf(stderr, "registering the stand-in control failed: %s\n", error.c_str());
    return 1;
  }
  package_viewing::PrepareWebEngine();
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
