// Qt Network GETs waited for in a local event loop.
#include "platform/qt/qt_http_client.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

namespace platform {
namespace {

QNetworkRequest MakeRequest(const QByteArray& address) {
  QNetworkRequest request(QUrl::fromEncoded(address, QUrl::TolerantMode));
  request.setTransferTimeout(QtHttpClient::kStallTimeoutMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  return request;
}

// The reply's failure without its address (Qt's own texts quote the address).
QString DescribeFailure(QNetworkReply& reply) {
  const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status >= 400) return QStringLiteral("HTTP %1").arg(status);
  switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
      return QStringLiteral("服务器拒绝连接");
    case QNetworkReply::HostNotFoundError:
      return QStringLiteral("找不到服务器");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
      return QStringLiteral("网络超时");
    default:
      return QStringLiteral("网络错误 %1").arg(static_cast<int>(reply.error()));
  }
}

}  // namespace

QtHttpClient::QtHttpClient() : m_network(std::make_unique<QNetworkAccessManager>()) {}
QtHttpClient::~QtHttpClient() = default;

std::optional<QByteArray> QtHttpClient::GetText(const QByteArray& address, QString& error) {
  const QUrl url = QUrl::fromEncoded(address, QUrl::TolerantMode);
  if (!url.isValid() ||
      (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https"))) {
    error = QStringLiteral("地址无效");
    return std::nullopt;
  }
  std::unique_ptr<QNetworkReply> reply(m_network->get(MakeRequest(address)));
  QByteArray body;
  bool tooLarge = false;
  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
    body += reply->readAll();
    if (body.size() > kMaxTextBytes && !tooLarge) {
      tooLarge = true;
      reply->abort();
    }
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  if (!tooLarge) body += reply->readAll();
  if (tooLarge) {
    error = QStringLiteral("回复太大");
    return std::nullopt;
  }
  if (reply->error() != QNetworkReply::NoError) {
    error = DescribeFailure(*reply);
    return std::nullopt;
  }
  return body;
}

bool QtHttpClient::GetFile(const QByteArray& address, const std::filesystem::path& target,
                           const ProgressHandler& progress, QString& error) {
  const QUrl url = QUrl::fromEncoded(address, QUrl::TolerantMode);
  if (!url.isValid() ||
      (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https"))) {
    error = QStringLiteral("地址无效");
    return false;
  }
  QSaveFile file(QString::fromStdString(target.string()));
  if (!file.open(QIODevice::WriteOnly)) {
    error = QStringLiteral("无法写入 ") + QString::fromStdString(target.string());
    return false;
  }
  std::unique_ptr<QNetworkReply> reply(m_network->get(MakeRequest(address)));
  bool writeFailed = false;
  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
    const QByteArray chunk = reply->readAll();
    if (!writeFailed && file.write(chunk) != chunk.size()) {
      writeFailed = true;
      reply->abort();
    }
  });
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop,
                   [&](qint64 received, qint64 total) {
                     if (progress) progress(received, total);
                   });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  const QByteArray rest = reply->readAll();
  if (!writeFailed && file.write(rest) != rest.size()) writeFailed = true;
  if (writeFailed) {
    file.cancelWriting();
    error = QStringLiteral("无法写入 ") + QString::fromStdString(target.string());
    return false;
  }
  if (reply->error() != QNetworkReply::NoError) {
    file.cancelWriting();
    error = DescribeFailure(*reply);
    return false;
  }
  if (!file.commit()) {
    error = QStringLiteral("无法写入 ") + QString::fromStdString(target.string());
    return false;
  }
  return true;
}

}  // namespace platform
