// Feeds arbitrary bytes to the client as a server's reply: framing through the receiving half of
// the exchange, then every decoder of counted replies, each writing into buffers exactly as
// large as the exports' contracts promise. The first four bytes choose the reply capacity, the
// records asked for and the field count.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tesslink/exchange.h"
#include "tesslink/reply_decoders.h"

namespace {

constexpr size_t kMaxInputSize = 64 * 1024;  // fits a socket pair's buffer: one write suffices

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesslink;
  if (size < 4 || size > kMaxInputSize) return 0;
  const size_t capacity = (data[0] | data[1] << 8) % 4096;
  const int32_t recordNum = data[2] % 64;
  const int32_t fieldCount = data[3] % 16;

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  const ssize_t written = write(pair[1], data + 4, size - 4);
  close(pair[1]);
  const Reply reply = written == static_cast<ssize_t>(size - 4)
                          ? ReceiveReply(pair[0], capacity, std::chrono::seconds(1))
                          : Reply::Failure(kNoUsableReply);
  close(pair[0]);
  Check(reply.IsOk() || reply.Result() == kNoUsableReply);
  Check(reply.Body().size() <= capacity);

  std::vector<char> text(capacity + 1);
  const int32_t textLength = DeliverCountedText(reply, text.data(), EmptyReply::kClearsText);
  Check(textLength < 0 || static_cast<size_t>(textLength) <= reply.Body().size());

  DeliverRightTypeText(reply, text.data(), static_cast<int32_t>(capacity));

  std::vector<char> area(capacity);
  std::vector<FieldEntry> entries(static_cast<size_t>(recordNum) * fieldCount);
  int32_t dataLength = 0;
  const int32_t records =
      DeliverBulkRecords(reply, recordNum, fieldCount, {area.data(), entries.data(), &dataLength});
  Check(records <= recordNum);

  std::vector<LinkUserInfo> users(static_cast<size_t>(recordNum));
  Check(DeliverLinkUsers(reply, recordNum, users.data()) <= recordNum);
  return 0;
}
