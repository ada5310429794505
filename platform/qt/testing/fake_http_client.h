// Test double for the HTTP client: answers from a table of addresses and records every request.
#pragma once

#include <fstream>
#include <map>
#include <vector>

#include "platform/qt/http_client.h"

namespace platform {

class FakeHttpClient final : public HttpClient {
 public:
  std::optional<QByteArray> GetText(const QByteArray& address, QString& error) override {
    requests.push_back(address);
    const auto found = replies.find(address);
    if (found == replies.end()) {
      error = QStringLiteral("HTTP 404");
      return std::nullopt;
    }
    return found->second;
  }
  bool GetFile(const QByteArray& address, const std::filesystem::path& target,
               const ProgressHandler& progress, QString& error) override {
    requests.push_back(address);
    const auto found = replies.find(address);
    if (found == replies.end()) {
      error = QStringLiteral("HTTP 404");
      return false;
    }
    if (progress) progress(found->second.size(), found->second.size());
    std::ofstream out(target, std::ios::binary);
    out.write(found->second.constData(), found->second.size());
    targets.push_back(target);
    return static_cast<bool>(out);
  }

  std::map<QByteArray, QByteArray> replies;  // address -> body; others fail with HTTP 404
  std::vector<QByteArray> requests;
  std::vector<std::filesystem::path> targets;
};

}  // namespace platform
