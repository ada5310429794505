// HTTP GET behind an interface: into memory (text mode) or into a file (file mode). Calls return
// when the transfer has ended; the Qt client keeps the window's events flowing meanwhile, so the
// window stays responsive. Tests hand in their own client or talk to a real server on loopback.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace platform {

class HttpClient {
 public:
  // Bytes received so far and the total (-1 when the server did not say).
  using ProgressHandler = std::function<void(int64_t received, int64_t total)>;

  virtual ~HttpClient() = default;
  // The reply body. nullopt, with `error` set, on a transport error, an HTTP error status or a body
  // over the text cap. `error` never holds the address (it may carry a password).
  virtual std::optional<QByteArray> GetText(const QByteArray& address, QString& error) = 0;
  // Writes the reply body to `target` (through a new file renamed into place, so a failure leaves
  // no partial file). False, with `error` set, on failure.
  virtual bool GetFile(const QByteArray& address, const std::filesystem::path& target,
                       const ProgressHandler& progress, QString& error) = 0;
};

}  // namespace platform
