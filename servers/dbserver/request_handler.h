// What the network front hands a complete request to: ServerCore in the program, a fake in the
// tests of the front itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dbserver {

class RequestHandler {
 public:
  virtual ~RequestHandler() = default;
  // Answers one request from `peer` (IPv4, host order): the reply body, or nullopt to close the
  // connection without a reply. Called from several worker threads at once.
  virtual std::optional<std::string> Handle(int32_t code, int32_t link, std::string_view body,
                                            uint32_t peer) = 0;
};

}  // namespace dbserver
