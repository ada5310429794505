// Fixtures of the control's tests.
#include "sorvane/tests/control_fixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QRegularExpression>

#include "pkg/pkg.h"
#include "platform/core/code_page.h"

namespace sorvane::testing {

using testing_support::WriteFileBytes;

void BuildPackage(const fs::path& package, const std::map<std::string, std::string>& members,
                  const fs::path& scratch) {
  fs::create_directories(scratch);
  fs::create_directories(package.parent_path());
  void* handle = PKG_BuildPack(package.c_str());
  ASSERT_NE(handle, nullptr) << PKG_GetLastErrorMsg();
  for (const auto& [name, bytes] : members) {
    const fs::path source = scratch / name;
    WriteFileBytes(source, bytes);
    ASSERT_EQ(PKG_AddToPack(handle, source.c_str(), -1), 1)
        << name << ": " << PKG_GetLastErrorMsg();
  }
  ASSERT_EQ(PKG_ClosePack(handle, 0), 1) << PKG_GetLastErrorMsg();
}

std::string Description(const std::string& entry, const std::string& section) {
  std::string text = "[Main]\r\nMain.Entry=" + entry + "\r\n";
  if (!section.empty()) text += "[2.0]\r\n" + section;
  return platform::ConvertText(text, "UTF-8", "GB18030").value_or("conversion failed");
}

void BuildLesson(const fs::path& package, const std::string& title, const fs::path& scratch) {
  BuildPackage(package,
               {{"pkg.spn", Description("index.htm", "学科=语文\r\n标题=" + title + "\r\n")},
                {"index.htm", "<html><body><h1>" + title + "</h1></body></html>"}},
               scratch);
}

UserRootFixture::UserRootFixture()
    : m_home("QELDA_HOME", (m_dir.Path() / "home").string()),
      m_tmp("TMPDIR", (m_dir.Path() / "tmp").string()),
      m_runtime("XDG_RUNTIME_DIR", (m_dir.Path() / "run").string()),
      m_codePage("QELDA_ANSI_CODEPAGE", "GB18030") {
  fs::create_directories(m_dir.Path() / "run");
  fs::create_directories(m_dir.Path() / "tmp");
  chmod((m_dir.Path() / "run").c_str(), 0700);
}

MaterialServer::MaterialServer(const fs::path& folder, const QString& address) : m_folder(folder) {
  fs::create_directories(folder / "www");
  m_process.setProcessChannelMode(QProcess::MergedChannels);
  m_process.start(QStringLiteral(MATERIALSERVER_PROGRAM),
                  {QStringLiteral("--demo-password"), QStringLiteral("not-used-here"),
                   address + QStringLiteral(":0"), QString::fromStdString(folder.string())});
  if (!m_process.waitForStarted(10000)) return;
  const QRegularExpression where(QStringLiteral("listening on (http://[0-9.]+:[0-9]+/)"));
  QByteArray output;
  while (m_process.waitForReadyRead(10000)) {
    output += m_process.readAll();
    const QRegularExpressionMatch match = where.match(QString::fromUtf8(output));
    if (match.hasMatch()) {
      m_baseUrl = match.captured(1);
      return;
    }
  }
}

MaterialServer::~MaterialServer() {
  if (m_process.state() == QProcess::NotRunning) return;
  m_process.terminate();
  if (!m_process.waitForFinished(5000)) m_process.kill();
  m_process.waitForFinished(5000);
}

}  // namespace sorvane::testing
