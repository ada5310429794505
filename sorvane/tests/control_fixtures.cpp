// Fixtures of the control's tests.
#include "sorvane/tests/control_fixtures.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace sorvane::testing {

void BuildLesson(const fs::path& package, const std::string& title, const fs::path& scratch) {
  BuildPackage(package,
               {{"pkg.spn", Description("index.htm", "学科=语文\r\n标题=" + title + "\r\n")},
                {"index.htm", "<html><body><h1>" + title + "</h1></body></html>"}},
               scratch);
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
