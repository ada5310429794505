// Replies that carry a counted text: a length word L, then L bytes of text.
#pragma once

#include <cstdint>

#include "tesslink/reply.h"

namespace tesslink {

enum class EmptyReply { kClearsText, kLeavesText };

// Copies the text of reply to text (NULL: skipped) and adds a zero byte. A negative L counts as
// 0; an L beyond the body is cut to it. Returns L; the transport code on failure (text
// untouched); 0 for an empty body, with the text cleared or left as asked.
int32_t DeliverCountedText(const Reply& reply, char* text, EmptyReply empty);

}  // namespace tesslink
