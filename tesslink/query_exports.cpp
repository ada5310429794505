// Exports for queries, records and views.
#include <cstdint>
#include <cstring>

#include "tesslink/export_support.h"
#include "tesslink/reply_decoders.h"
#include "tesslink/tesslink.h"
#include "tesslink/wire_format.h"

using namespace tesslink;

namespace {

// Width of the fixed fields for table and view names: AddText cuts a longer name to 256 bytes and
// zero-fills the rest, so a 256-byte name travels with no terminator.
constexpr size_t kNameField = 256;
constexpr size_t kBulkRangeField = 64;  // begin and end texts of the Ex fetch

// Carries the arguments of both bulk exports into BulkFetch so that both lay out the same body;
// begin and end are read only when withRange is set, which is why the plain fetch may pass nullptr
// for them.
struct BulkRequest {
  int32_t linkId;
  QueryId queryId;
  int32_t fieldCount;
  const int32_t* fieldNumbers;
  int32_t recordStart;
  int32_t recordNum;
  // Sent to the server and also passed to Send as the largest reply body accepted, since both bulk
  // specs carry capacity 0.
  int32_t capacity;
  const char* begin;  // Ex fetch only
  const char* end;
};

// Both bulk fetches: the request, then the reply through the bulk decoder.
int32_t BulkFetch(const char* serverAddress, const RequestSpec& spec, const BulkRequest& in,
                  const BulkRecordOutputs& out, bool withRange) {
  // Checked before anything is sent: a negative recordNum or capacity would turn into a huge
  // size_t when cast below, and fieldNumbers is read fieldCount times.
  if (in.fieldCount < 0 || in.fieldCount > kMaxBulkFields || in.recordNum < 0 || in.capacity < 0 ||
      (in.fieldCount > 0 && in.fieldNumbers == nullptr)) {
    return kGenericFailure;
  }
  RequestBuilder request(spec, in.linkId);
  // The body starts with the query's three words, then fieldCount, recordStart, recordNum,
  // capacity and two zero words, so the fixed part is 36 bytes; with fieldCount 3 the plain body
  // is 36 + 12 = 48 bytes and the request is 60 bytes with its header.
  request.AddI32(in.queryId.handle)
      .AddI32(in.queryId.recordCount)
      .AddI32(in.queryId.tag)
      .AddI32(in.fieldCount)
      .AddI32(in.recordStart)
      .AddI32(in.recordNum)
      .AddI32(in.capacity)
      .AddI32(0)   // reserved
      .AddI32(0);  // reserved
  // The range sits between the fixed words and the field list, so the field numbers start at body
  // offset 36 in the plain fetch and at 164 (36 + 2 * 64) in the Ex fetch.
  if (withRange) request.AddText(in.begin, kBulkRangeField).AddText(in.end, kBulkRangeField);
  for (int32_t i = 0; i < in.fieldCount; ++i) request.AddI32(in.fieldNumbers[i]);
  const Reply reply = Send(serverAddress, request, static_cast<size_t>(in.capacity));
  // The decoder rejects a reply holding more than recordNum records, which keeps its writes within
  // the caller's recordNum * fieldCount entries.
  return DeliverBulkRecords(reply, in.recordNum, in.fieldCount, out);
}

}  // namespace

extern "C" {

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_DoSQL(const char* serverAddress, int32_t linkId,
                                               const char* sql, QueryId* queryId) {
  // Zeroed before the exchange so that a failed or empty reply leaves zeros rather than the
  // caller's old contents.
  if (queryId != nullptr) std::memset(queryId, 0, sizeof *queryId);
  return Guarded(kGenericFailure, [&] {
    // SQL beyond kMaxSqlBytes is cut off; the same length goes into the length word and into the
    // size hint, so the two never disagree.
    const size_t sqlLength = BoundedLength(sql, kMaxSqlBytes);
    // The hint 12 counts the three words in front of the SQL bytes: a 100-byte SQL makes a
    // 112-byte body.
    RequestBuilder request(request::kDoSQL, linkId, 12 + sqlLength);
    // linkId travels twice, once in the header and once as the first body word; the second word is
    // sent as zero.
    request.AddI32(linkId)
        .AddI32(0)
        .AddI32(static_cast<int32_t>(sqlLength))
        .AddBytes(sql, sqlLength);
    const Reply reply = Send(serverAddress, request);
    // Word 0 is the result; the 12-byte QueryId follows at offset 4, and a body shorter than 16
    // bytes leaves the missing part zero.
    if (reply.HasBody() && queryId != nullptr) reply.CopyTo(4, queryId, sizeof *queryId);
    return StatusOrCodeResult(reply);
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_ReadRecordDetail(const char* serverAddress, int32_t linkId,
                                                          int32_t value1, int32_t value2,
                                                          int32_t value3, int32_t value4,
                                                          int32_t value5, char* buffer,
                                                          int32_t capacity) {
  // Rejected before the cast to size_t below, which would turn -1 into a huge limit.
  if (capacity < 0) return kGenericFailure;
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(request::kReadRecordDetail, linkId);
    request.AddI32(value1).AddI32(value2).AddI32(value3).AddI32(value4).AddI32(value5).AddI32(
        capacity);
    // The spec's capacity is 0, so the caller's capacity is the largest reply body accepted.
    const Reply reply = Send(serverAddress, request, static_cast<size_t>(capacity));
    if (reply.IsOk()) CopyBodyWithTerminator(reply, buffer);
    return reply.Result();
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_CloseQuery(const char* serverAddress, int32_t linkId,
                                                    int32_t handle, int32_t recordCount,
                                                    int32_t tag) {
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(request::kCloseQuery, linkId);
    request.AddI32(handle).AddI32(recordCount).AddI32(tag);
    return StatusResult(Send(serverAddress, request));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_BulkGetRecord(
    const char* serverAddress, int32_t linkId, int32_t handle, int32_t recordCount, int32_t tag,
    int32_t fieldCount, const int32_t* fieldNumbers, int32_t recordStart, int32_t recordNum,
    char* data, int32_t capacity, FieldEntry* entries, int32_t* dataLength) {
  return Guarded(kGenericFailure, [&] {
    return BulkFetch(serverAddress, request::kBulkGetRecord,
                     {linkId,
                      {handle, recordCount, tag},
                      fieldCount,
                      fieldNumbers,
                      recordStart,
                      recordNum,
                      capacity,
                      nullptr,
                      nullptr},
                     {data, entries, dataLength}, false);
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_BulkGetRecordEx(
    const char* serverAddress, int32_t linkId, int32_t handle, int32_t recordCount, int32_t tag,
    int32_t fieldCount, const int32_t* fieldNumbers, int32_t recordStart, int32_t recordNum,
    char* data, int32_t capacity, FieldEntry* entries, int32_t* dataLength, const char* begin,
    const char* end) {
  return Guarded(kGenericFailure, [&] {
    return BulkFetch(serverAddress, request::kBulkGetRecordEx,
                     {linkId,
                      {handle, recordCount, tag},
                      fieldCount,
                      fieldNumbers,
                      recordStart,
                      recordNum,
                      capacity,
                      begin,
                      end},
                     {data, entries, dataLength}, true);
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetTableHead(const char* serverAddress, int32_t linkId,
                                                      const char* tableName, TableHead* head) {
  if (head != nullptr) std::memset(head, 0, sizeof *head);
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(request::kGetTableHead, linkId);
    request.AddText(tableName, kNameField);
    const Reply reply = Send(serverAddress, request);
    // Offset 4 skips the result word; the result word plus 436 bytes of TableHead is 440 bytes,
    // within the spec's 441-byte limit.
    if (reply.HasBody() && head != nullptr) reply.CopyTo(4, head, sizeof *head);
    return StatusOrCodeResult(reply);
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_CreateView(const char* serverAddress, int32_t linkId,
                                                    const char* viewName, const char* sql) {
  return Guarded(kGenericFailure, [&] {
    const size_t sqlLength = BoundedLength(sql, kMaxSqlBytes);
    // Unlike DoSQL, this body carries no linkId word: it holds the name field, the length word and
    // the SQL, so the hint is 256 + 4 + sqlLength.
    RequestBuilder request(request::kCreateView, linkId, kNameField + 4 + sqlLength);
    request.AddText(viewName, kNameField)
        .AddI32(static_cast<int32_t>(sqlLength))
        .AddBytes(sql, sqlLength);
    return StatusResult(Send(serverAddress, request));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_DeleteView(const char* serverAddress, int32_t viewNo) {
  return Guarded(kGenericFailure, [&] {
    return StatusResult(
        Send(serverAddress, RequestBuilder(request::kDeleteView, 0).AddI32(viewNo)));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetViewCount(const char* serverAddress) {
  // The fallback of 0 matches the count kind, which also yields 0 for an empty body.
  return Guarded(0, [&] {
    return CountResult(Send(serverAddress, RequestBuilder(request::kGetViewCount, 0)));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetViewName(const char* serverAddress, int32_t viewNo,
                                                     char* text) {
  return Guarded(kGenericFailure, [&] {
    const Reply reply =
        Send(serverAddress, RequestBuilder(request::kGetViewName, 0).AddI32(viewNo));
    // The text buffer needs 1024 - 4 + 1 = 1021 bytes: the spec's body limit less the length word,
    // plus the zero byte; kClearsText makes an empty reply leave an empty text.
    return DeliverCountedText(reply, text, EmptyReply::kClearsText);
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetViewSql(const char* serverAddress, int32_t viewNo,
                                                    char* text) {
  return Guarded(kGenericFailure, [&] {
    const Reply reply = Send(serverAddress, RequestBuilder(request::kGetViewSql, 0).AddI32(viewNo));
    return DeliverCountedText(reply, text, EmptyReply::kClearsText);
  });
}

QRV_API unsigned char TESSLINK_CALL QRV_CLIENT_IsViewNameExist(const char* serverAddress,
                                                               const char* viewName) {
  return Guarded<uint8_t>(0, [&] {
    RequestBuilder request(request::kIsViewNameExist, 0);
    request.AddText(viewName, kNameField);
    return FlagResult(Send(serverAddress, request));
  });
}

}  // extern "C"
