// One request, one reply: a fresh TCP connection to the server per call, every step bounded by
// the request's time-out, the reply collected across segments up to its length field.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tesslink/reply.h"

namespace tesslink {

inline constexpr uint16_t kDefaultServerPort = 6718;
// Names another port for the server; read on every call so tests and demos need no rebuild.
inline constexpr const char* kServerPortVariable = "QELDA_TESSLINK_PORT";

// The port in effect: QELDA_TESSLINK_PORT when it holds a number from 1 to 65535, else 6718.
uint16_t ServerPort();

// Sends request to serverAddress (dotted IPv4 text) and receives one reply whose body may hold up
// to capacity bytes. Returns the body, or -12 (address invalid or unreachable, connection not
// made in time), -11, -13 (send failed or did not finish in time), -14 (the wait failed) or -15
// (nothing usable arrived in time: closed early, a header shorter than 12 bytes, a length field
// below 12 or beyond capacity + 12). The connection is closed on every path.
Reply Exchange(const char* serverAddress, std::span<const std::byte> request, size_t capacity,
               std::chrono::milliseconds timeout);

// The receiving half of the exchange, on a connected socket: one reply of up to capacity body
// bytes, within timeout. Failures are -15 as for Exchange.
Reply ReceiveReply(int socketFd, size_t capacity, std::chrono::milliseconds timeout);

// Whether a TCP connection to the server can be opened within timeout; it is closed at once.
bool CanConnect(const char* serverAddress, std::chrono::milliseconds timeout);

}  // namespace tesslink
