// Counted texts in replies: the length word is the server's claim, bounded by what arrived.
#include "tesslink/text_replies.h"

#include <algorithm>

namespace tesslink {

int32_t DeliverCountedText(const Reply& reply, char* text, EmptyReply empty) {
  if (!reply.IsOk()) return reply.Result();
  if (!reply.HasBody()) {
    if (text != nullptr && empty == EmptyReply::kClearsText) text[0] = '\0';
    return 0;
  }
  constexpr size_t kTextOffset = 4;
  const size_t received = reply.Body().size() > kTextOffset ? reply.Body().size() - kTextOffset : 0;
  const size_t claimed = static_cast<size_t>(std::max(reply.WordAt(0), 0));
  const size_t length = std::min(claimed, received);
  if (text != nullptr) {
    reply.CopyTo(kTextOffset, text, length);
    text[length] = '\0';
  }
  return static_cast<int32_t>(length);
}

}  // namespace tesslink
