// Test double for the HTTP client: answers from a table of addresses and records every request.
#pragma once

#include <fstream>
#include <map>
#include <vector>

#include "platform/qt/http_client.h"

namespace platform {

// The tests fill the public maps beforehand and read the recorded vectors afterwards.
class FakeHttpClient final : public HttpClient {
 public:
  // The address is recorded before the lookup, so requests that fail are counted too.
  std::optional<QByteArray> GetText(const QByteArray& address, QString& error) override {
    requests.push_back(address);
    const auto found = replies.find(address);
    if (found == replies.end()) {
      error = QStringLiteral("HTTP 404");
      return std::nullopt;
    }
    return found->second;
  }
  std::optional<std::filesystem::path> GetFile(const QByteArray& address, int64_t maxBytes,
                                               const TargetChooser& chooseTarget,
                                               const ProgressHandler& progress,
                                               QString& error) override {
    requests.push_back(address);
    // requests also gets GetText calls, so fileLimits lines up with requests only when every call
    // is a file request.
    fileLimits.push_back(maxBytes);
    const auto found = replies.find(address);
    if (found == replies.end()) {
      error = QStringLiteral("HTTP 404");
      return std::nullopt;
    }
    // An oversized body fails before progress or the chooser is called, so targets stays
    // unchanged.
    if (found->second.size() > maxBytes) {
      error = QStringLiteral("too large");
      return std::nullopt;
    }
    // A single report in which received equals total.
    if (progress) progress(found->second.size(), found->second.size());
    const auto disposition = dispositions.find(address);
    const std::filesystem::path target = chooseTarget(
        {disposition == dispositions.end() ? QByteArray() : disposition->second, address});
    std::ofstream out(target, std::ios::binary);
    out.write(found->second.constData(), found->second.size());
    // The target is recorded before the stream is checked, so a failed write still appears in
    // targets; the call then returns nullopt and leaves `error` as it was.
    targets.push_back(target);
    if (!out) return std::nullopt;
    return target;
  }

  std::map<QByteArray, QByteArray> replies;       // address -> body; others fail with HTTP 404
  std::map<QByteArray, QByteArray> dispositions;  // address -> Content-Disposition header
  std::vector<QByteArray> requests;
  std::vector<int64_t> fileLimits;  // the size limit of every file request
  std::vector<std::filesystem::path> targets;
};

}  // namespace platform
