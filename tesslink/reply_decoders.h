// Decoders of replies whose content the server counts: texts with a length word, bulk records
// with their field entries, the list of logins. Every count is checked against what arrived and
// against the caller's buffers before anything is written.
#pragma once

#include <cstdint>

#include "tesslink/reply.h"
#include "tesslink/tesslink.h"

namespace tesslink {

enum class EmptyReply { kClearsText, kLeavesText };

// A length word L, then L bytes of text. Copies the text to text (NULL: skipped) and adds a zero
// byte. A negative L counts as 0; an L beyond the body is cut to it. Returns L; the transport
// code on failure (text untouched); 0 for an empty body, with the text cleared or left as asked.
int32_t DeliverCountedText(const Reply& reply, char* text, EmptyReply empty);

// A result word R, a length word L, then L bytes of text. When R >= 0, copies the text to text
// (capacity + 1 bytes; NULL: skipped) and adds a zero byte, L cut to the body; when R < 0 the
// text is made empty. Returns R; the transport code on failure and 0 for an empty body (text
// untouched); -15 when L exceeds capacity.
int32_t DeliverRightTypeText(const Reply& reply, char* text, int32_t capacity);

struct BulkRecordOutputs {
  char* data;           // the caller's data buffer, as large as the reply capacity
  FieldEntry* entries;  // room for recordNum * fieldCount entries
  int32_t* dataLength;
};

// n, the data-length word, n * fieldCount field entries, then the data area. Returns n (a
// negative n is the server's code and delivers only the data length) or the transport code;
// -15, with nothing written, when n exceeds recordNum or the entries exceed the body. NULL
// outputs are skipped.
int32_t DeliverBulkRecords(const Reply& reply, int32_t recordNum, int32_t fieldCount,
                           const BulkRecordOutputs& out);

// n, then n LinkUserInfo records. Returns n (a negative n is the server's code, nothing copied);
// 0 on failure, for an empty body, and when n exceeds count or the records exceed the body.
int32_t DeliverLinkUsers(const Reply& reply, int32_t count, LinkUserInfo* records);

}  // namespace tesslink
