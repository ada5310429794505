// Qt Network GETs waited for in a local event loop.
#include "platform/qt/qt_http_client.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Both GETs share this request: the address is parsed tolerantly, as in their own validity checks,
// and redirects are followed unless they would go from https down to http.
QNetworkRequest MakeRequest(const QByteArray& address) {
  QNetworkRequest request(QUrl::fromEncoded(address, QUrl::TolerantMode));
  // The timer restarts whenever bytes move, so only a stalled transfer is cut, however long the
  // whole download takes; the abort then reads as a network timeout in DescribeFailure.
  request.setTransferTimeout(QtHttpClient::kStallTimeoutMs);
  // Qt unpacks compressed replies in small steps: a listing of a few megabytes took 20 seconds
  // that way, and under a second plain.
  request.setRawHeader("Accept-Encoding", "identity");
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  return request;
}

// The reply's failure without its address (Qt's own texts quote the address).
QString DescribeFailure(QNetworkReply& reply) {
  // An HTTP error status wins over Qt's error kind, so a 404 page reports "HTTP 404"; status 0,
  // meaning no HTTP answer came, falls through to the switch.
  const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status >= 400) return QStringLiteral("HTTP %1").arg(status);
  switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
      return QStringLiteral("服务器拒绝连接");
    case QNetworkReply::HostNotFoundError:
      return QStringLiteral("找不到服务器");
    case QNetworkReply::TimeoutError:
    // An abort for the stall timeout arrives as a cancel, so both read as a timeout; GetText's own
    // abort for size is reported before this is reached.
    case QNetworkReply::OperationCanceledError:
      return QStringLiteral("网络超时");
    default:
      return QStringLiteral("网络错误 %1").arg(static_cast<int>(reply.error()));
  }
}

}  // namespace

QtHttpClient::QtHttpClient() : m_network(std::make_unique<QNetworkAccessManager>()) {}
QtHttpClient::~QtHttpClient() = default;

// The scheme is checked before any request is made, so only http and https addresses reach the
// network.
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
  // The body grows chunk by chunk; past kMaxTextBytes (16 << 20 = 16,777,216 bytes) the reply is
  // aborted once, and tooLarge keeps later chunks from aborting again.
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
    body += reply->readAll();
    if (body.size() > kMaxTextBytes && !tooLarge) {
      tooLarge = true;
      reply->abort();
    }
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // A reply that has already finished will never emit finished, so waiting on it would block
  // forever.
  if (!reply->isFinished()) loop.exec();
  if (!tooLarge) body += reply->readAll();
  // Checked before the reply's error, because the abort sets a cancel error that would otherwise
  // be reported as a timeout.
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

// The body streams into a QSaveFile, so the target only appears or is replaced when commit
// succeeds; every stop cancels the writing.
std::optional<fs::path> QtHttpClient::GetFile(const QByteArray& address, int64_t maxBytes,
                                              const TargetChooser& chooseTarget,
                                              const ProgressHandler& progress, QString& error) {
  const QUrl url = QUrl::fromEncoded(address, QUrl::TolerantMode);
  if (!url.isValid() ||
      (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https"))) {
    error = QStringLiteral("地址无效");
    return std::nullopt;
  }
  std::unique_ptr<QNetworkReply> reply(m_network->get(MakeRequest(address)));
  // A disk slower than the network holds the server back instead of filling memory.
  reply->setReadBufferSize(kReadBufferBytes);

  enum class Stop { kNone, kCannotWrite, kTooLarge, kDiskFull };
  Stop stop = Stop::kNone;
  fs::path target;
  std::unique_ptr<QSaveFile> file;
  int64_t written = 0;
  int64_t nextSpaceCheck = 0;
  // Only the first reason is kept, and the abort makes finished arrive, which ends the loop.
  const auto fail = [&](Stop why) {
    if (stop != Stop::kNone) return;
    stop = why;
    reply->abort();
  };
  const auto freeBytes = [&] {
    std::error_code ignored;
    // With the error_code overload, a failed query reports available as all ones, which the cast
    // turns into -1, so the space checks then report a full disk.
    const fs::space_info space = fs::space(target.parent_path(), ignored);
    return static_cast<int64_t>(space.available);
  };
  // The target is chosen and opened once the headers are in, when the name is known.
  const auto open = [&] {
    // Runs at most once, since it returns as soon as a file exists or a stop is set; write() may
    // also call it, even for the body of an error reply, and that file is cancelled at the end.
    if (file || stop != Stop::kNone) return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // Without Content-Length, announced is -1: it passes the size test and skips the space test,
    // leaving both to write().
    const int64_t announced = length.isValid() ? length.toLongLong() : -1;
    // For example, 200 MiB announced against a 100 MiB limit stops before the chooser is asked for
    // a target.
    if (announced > maxBytes) return fail(Stop::kTooLarge);
    target = chooseTarget({reply->rawHeader("Content-Disposition"), reply->url().toEncoded()});
    file = std::make_unique<QSaveFile>(QString::fromStdString(target.string()));
    // The QSaveFile is made before the test, so `file` is set even for an empty target, and the
    // failure names that target.
    if (target.empty() || !file->open(QIODevice::WriteOnly)) return fail(Stop::kCannotWrite);
    // For example, 100 MiB free and 50 MiB announced leaves 50 MiB, under the 64 MiB reserve, so
    // the download stops at once.
    if (announced > 0 && freeBytes() - announced < kFreeSpaceReserve) fail(Stop::kDiskFull);
  };
  const auto write = [&](const QByteArray& chunk) {
    if (chunk.isEmpty()) return;
    open();
    if (stop != Stop::kNone) return;
    // Counts bytes actually received, which also covers a missing or wrong Content-Length.
    if (written + chunk.size() > maxBytes) return fail(Stop::kTooLarge);
    // Free space is read at 0 bytes written, then only after every further kSpaceCheckBytes (16
    // MiB).
    if (written >= nextSpaceCheck) {
      if (freeBytes() - chunk.size() < kFreeSpaceReserve) return fail(Stop::kDiskFull);
      nextSpaceCheck = written + kSpaceCheckBytes;
    }
    if (file->write(chunk) != chunk.size()) return fail(Stop::kCannotWrite);
    written += chunk.size();
  };

  QElapsedTimer sinceProgress;
  sinceProgress.start();
  QEventLoop loop;
  // Only a 2xx reply chooses its target here, so the headers of a redirect never pick a file name.
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300) open();
  });
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] { write(reply->readAll()); });
  QObject::connect(
      reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        // The window repaints on every report: a few a second are enough.
        if (!progress || (sinceProgress.elapsed() < kProgressIntervalMs && received != total))
          return;
        sinceProgress.restart();
        progress(received, total);
      });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  if (stop == Stop::kNone && reply->error() == QNetworkReply::NoError) {
    // Bytes left after the last readyRead are written here.
    write(reply->readAll());
    open();  // an empty body still makes its file
  }
  // With no stop, open() has run and made `file`, so it is set here.
  if (stop == Stop::kNone && reply->error() == QNetworkReply::NoError && file->commit())
    return target;

  // `file` is null when the announced size stopped the download before a target was chosen.
  if (file) file->cancelWriting();
  switch (stop) {
    case Stop::kTooLarge:
      // The limit is shown in whole MiB, rounded down: a limit of 100 MiB plus one byte shows 100.
      error = QStringLiteral("文件超过%1 MB的下载限制").arg(maxBytes >> 20);
      break;
    case Stop::kDiskFull:
      error = QStringLiteral("磁盘空间不足");
      break;
    case Stop::kCannotWrite:
      error = QStringLiteral("无法写入 ") + QString::fromStdString(target.string());
      break;
    case Stop::kNone:
      // No stop and no network error means commit() failed.
      error = reply->error() != QNetworkReply::NoError
                  ? DescribeFailure(*reply)
                  : QStringLiteral("无法写入 ") + QString::fromStdString(target.string());
      break;
  }
  return std::nullopt;
}

}  // namespace platform
