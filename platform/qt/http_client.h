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

// The largest file a download may write unless a setting says otherwise: the largest package
// the format can hold.
inline constexpr int64_t kDefaultMaxDownloadBytes = int64_t{2} << 30;

class HttpClient {
 public:
  // Bytes received so far and the total (-1 when the server did not say).
  using ProgressHandler = std::function<void(int64_t received, int64_t total)>;
  // What the reply tells about the file's name, for choosing where it goes.
  struct ReplyNaming {
    QByteArray contentDisposition;  // the header's raw bytes, empty when absent
    QByteArray address;             // the address finally answered (after redirects)
  };
  // Gives the file the body is written to, once the reply's headers are in.
  using TargetChooser = std::function<std::filesystem::path(const ReplyNaming&)>;

  virtual ~HttpClient() = default;
  // The reply body. nullopt, with `error` set, on a transport error, an HTTP error status or a body
  // over the text cap. `error` never holds the address (it may carry a password).
  virtual std::optional<QByteArray> GetText(const QByteArray& address, QString& error) = 0;
  // Writes the reply body to the file `chooseTarget` names (through a new file renamed into place,
  // so a failure leaves no partial file) and returns that file. nullopt, with `error` set, on
  // failure, and when the body would pass `maxBytes` or fill the disk.
  virtual std::optional<std::filesystem::path> GetFile(const QByteArray& address, int64_t maxBytes,
                                                       const TargetChooser& chooseTarget,
                                                       const ProgressHandler& progress,
                                                       QString& error) = 0;
};

}  // namespace platform
