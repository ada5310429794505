// Fixtures of the control's tests.
#include "sorvane/tests/control_fixtures.h"

#include <gtest/gtest.h>

namespace sorvane::testing {

void BuildLesson(const fs::path& package, const std::string& title, const fs::path& scratch) {
  BuildPackage(package,
               {{"pkg.spn", Description("index.htm", "学科=语文\r\n标题=" + title + "\r\n")},
                {"index.htm", "<html><body><h1>" + title + "</h1></body></html>"}},
               scratch);
}

namespace {

// The folder the server serves, with its www folder made first.
const fs::path& WithWww(const fs::path& folder) {
  fs::create_directories(folder / "www");
  return folder;
}

}  // namespace

MaterialServer::MaterialServer(const fs::path& folder, const QString& address)
    : m_folder(folder),
      m_process(address.toStdString(), WithWww(folder), {"--demo-password", "not-used-here"},
                materialserver_test::ServerErrors::kWithOutput),
      m_baseUrl(QString::fromStdString(m_process.BaseUrl())) {}

}  // namespace sorvane::testing
