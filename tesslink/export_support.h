// Shared by the export files: sending a built request and keeping exceptions inside the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tesslink/exchange.h"
#include "tesslink/reply.h"
#include "tesslink/request_builder.h"

namespace tesslink {

// Exchanges request with its own capacity and time-out.
inline Reply Send(const char* serverAddress, const RequestBuilder& request) {
  return Exchange(serverAddress, request.Bytes(), static_cast<size_t>(request.Spec().capacity),
                  request.Spec().timeout);
}

// Exchanges request with a capacity the caller chose.
inline Reply Send(const char* serverAddress, const RequestBuilder& request, size_t capacity) {
  return Exchange(serverAddress, request.Bytes(), capacity, request.Spec().timeout);
}

// Runs an export's body; anything thrown (only allocation failures can be) becomes failure, so
// no exception crosses the C boundary.
template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

// Copies the reply body to out and puts a zero byte after it (out holds body size + 1 bytes).
inline void CopyBodyWithTerminator(const Reply& reply, char* out) {
  if (out == nullptr) return;
  reply.CopyTo(0, out, reply.Body().size());
  out[reply.Body().size()] = '\0';
}

}  // namespace tesslink
