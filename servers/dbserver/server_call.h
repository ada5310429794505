// One request being answered, and what its route demands of it before it runs. Shared by the
// router and every family of requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "servers/dbserver/wire_buffer.h"

namespace dbserver {

class CallGate;
struct Login;

// How a request's reply looks when it is refused: its result word followed by `padding` zero
// bytes (so records the client copies stay zeros), a zero flag byte, an empty body, or a 128-byte
// empty text.
enum class Shape { kWord, kFlag, kEmpty, kText128 };

// Who may send a request.
enum class Sender {
  kAnyone,
  kLogin,        // the link field names a live login (refreshed by the request)
  kTrustedPeer,  // the request carries no login: only --trusted-peers are served
};

// What every request of a route is checked for before it runs (CallGate::Admit), in this order: a
// trusted sender, a running server, a login. `right` and `refusal` then serve the checks that need
// the request's own fields (RequireTable, RequireRight).
struct Preconditions {
  Sender sender = Sender::kAnyone;
  bool needsRunning = false;  // refused with kServerPaused while the server is paused
  int32_t right = 0;          // the right needed on the request's table, or overall
  int32_t refusal = 0;        // the code when the sender or the right is refused
};

struct Call {
  int32_t code;
  int32_t link;
  uint32_t peer;
  Shape shape;
  size_t padding;
  WireReader in;
  WireWriter out;
  std::unique_lock<std::mutex>* lock;  // held while handling; slow pure work may drop it
  CallGate* gate;
  bool malformed = false;
  std::string note;  // extra words for the log line (never a secret)
  Preconditions rules;
  Login* login = nullptr;  // for kLogin routes, once admitted

  // True when the body was read exactly; else marks the request malformed.
  bool Complete() {
    malformed = malformed || !in.AtEnd();
    return !malformed;
  }
  // Replaces the reply with the refusal `code` in the request's shape.
  void Refuse(int32_t code);

  // The gate's checks on this call; each writes the refusal reply itself and returns false.
  bool Admit();
  bool RequireTable(const std::string& table);
  bool RequireTable(const std::string& table, int32_t right, int32_t refusal);
  bool RequireRight();
};

}  // namespace dbserver
