// Server and visitor addresses as the objects keep them: at most 255 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelloq {

inline constexpr size_t kMaxHostLength = 255;

inline std::string HostText(std::string_view address) {
  return std::string(address.substr(0, kMaxHostLength));
}

}  // namespace pelloq
