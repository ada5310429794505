// The HTTP client on Qt Network: each call runs a local event loop until its reply has finished.
#pragma once

#include <memory>

#include "platform/qt/http_client.h"

class QNetworkAccessManager;

namespace platform {

class QtHttpClient final : public HttpClient {
 public:
  // Text replies larger than this fail: listings are a few kilobytes.
  static constexpr int64_t kMaxTextBytes = 16 << 20;
  // A transfer that moves no byte for this long fails.
  static constexpr int kStallTimeoutMs = 30000;

  QtHttpClient();
  ~QtHttpClient() override;

  std::optional<QByteArray> GetText(const QByteArray& address, QString& error) override;
  bool GetFile(const QByteArray& address, const std::filesystem::path& target,
               const ProgressHandler& progress, QString& error) override;

 private:
  std::unique_ptr<QNetworkAccessManager> m_network;
};

}  // namespace platform
