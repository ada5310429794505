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
  // A download stops before it leaves less than this free on the target's disk.
  static constexpr int64_t kFreeSpaceReserve = 64 << 20;

  QtHttpClient();
  ~QtHttpClient() override;

  std::optional<QByteArray> GetText(const QByteArray& address, QString& error) override;
  std::optional<std::filesystem::path> GetFile(const QByteArray& address, int64_t maxBytes,
                                               const TargetChooser& chooseTarget,
                                               const ProgressHandler& progress,
                                               QString& error) override;

 private:
  static constexpr int64_t kReadBufferBytes = 1 << 20;
  static constexpr int64_t kSpaceCheckBytes = 16 << 20;  // free space is looked at this often
  static constexpr int kProgressIntervalMs = 100;

  std::unique_ptr<QNetworkAccessManager> m_network;
};

}  // namespace platform
