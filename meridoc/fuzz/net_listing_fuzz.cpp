// Listing replies come from a server over the network: parsing must never crash, and no entry
// may carry an empty or "false" name.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "meridoc/net_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const QString reply = meridoc::DecodeReply(
      QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  for (const meridoc::NetEntry& entry : meridoc::ParseListing(reply))
    if (entry.name.isEmpty() || entry.name == QStringLiteral("false")) std::abort();
  return 0;
}
