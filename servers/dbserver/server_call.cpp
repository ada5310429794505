/*
 * Builds a call's refusal reply in its route's shape and passes each admission check on to the
 * call's gate.
 */
#include "servers/dbserver/server_call.h"

#include "servers/dbserver/call_gate.h"

namespace dbserver {

// Clearing first drops any partial reply. Only kWord carries the code: with padding 12 the body is
// 16 bytes, the code and then twelve zeros.
void Call::Refuse(int32_t code) {
  std::string& body = out.Body();
  body.clear();
  switch (shape) {
    case Shape::kWord:
      out.I32(code);
      body.append(padding, '\0');
      break;
    case Shape::kFlag:
      body.push_back('\0');
      break;
    case Shape::kEmpty:
      break;
    case Shape::kText128:
      body.append(128, '\0');
      break;
  }
}

bool Call::Admit() { return gate->Admit(*this); }
bool Call::RequireTable(const std::string& table) { return gate->RequireTable(*this, table); }
bool Call::RequireTable(const std::string& table, int32_t right, int32_t refusal) {
  return gate->RequireTable(*this, table, right, refusal);
}
bool Call::RequireRight() { return gate->RequireRight(*this); }

}  // namespace dbserver
