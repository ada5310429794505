// Exports for databases, tables and fields.
#include <cstdint>
#include <cstring>
#include <limits>

#include "tesslink/export_support.h"
#include "tesslink/reply_decoders.h"
#include "tesslink/tesslink.h"

using namespace tesslink;

namespace {

// This is the width given to AddText for every database, table, path and column name below, and it
// is counted into the fixed sizes.
constexpr size_t kNameField = 256;
// This is the width of each of the two texts AppendDatabase sends, one less than the name width.
constexpr size_t kAppendTextField = 255;
// GetTablePath copies this many bytes into the caller's text and returns this value.
constexpr size_t kTablePathSize = 256;
// ModifyStru returns this value without sending any request.
constexpr int32_t kModifyStruResult = 0;

// The largest variable part that keeps a request's total length within its i32 length field.
constexpr size_t MaxVariableBytes(size_t fixedRequestSize) {
  // For example, AddNewRecord's fixed size is 12 + 256 + 4 = 272, so up to 2147483647 - 272 =
  // 2147483375 data bytes may follow.
  return static_cast<size_t>(std::numeric_limits<int32_t>::max()) - fixedRequestSize;
}

// Requests whose body is one name field, with a status result.
int32_t StatusOfName(const char* serverAddress, const RequestSpec& spec, int32_t link,
                     const char* name) {
  // spec selects the request, and link fills its link slot; the table calls that take no linkId
  // pass 0 here.
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(spec, link);
    request.AddText(name, kNameField);
    return StatusResult(Send(serverAddress, request));
  });
}

// A request that ends in dataLength caller bytes: refused before sending when the bytes are
// missing or the request could not state its own length.
bool IsSendableData(int32_t dataLength, const void* data, size_t fixedRequestSize) {
  // Negative lengths are refused, and a zero length may come with null data. A positive length
  // needs data and must fit MaxVariableBytes. Callers check this before Guarded, so a refused call
  // builds and sends nothing.
  return dataLength >= 0 && (dataLength == 0 || data != nullptr) &&
         static_cast<size_t>(dataLength) <= MaxVariableBytes(fixedRequestSize);
}

}  // namespace

extern "C" {

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetLibCount(const char* serverAddress) {
  return Guarded(kGenericFailure, [&] {
    // This request takes no link: it carries 0 and has no body.
    return StatusResult(Send(serverAddress, RequestBuilder(request::kGetLibCount, 0)));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetLibInfo(const char* serverAddress, int32_t libNo,
                                                    LibInfo* info) {
  // The caller's LibInfo is zeroed before anything is sent, so it reads as zeros whenever the
  // reply leaves it untouched.
  if (info != nullptr) std::memset(info, 0, sizeof *info);
  return Guarded(kGenericFailure, [&] {
    const Reply reply = Send(serverAddress, RequestBuilder(request::kGetLibInfo, 0).AddI32(libNo));
    // Only a reply with a body fills info, copying sizeof(LibInfo) bytes from body offset 4.
    if (reply.HasBody() && info != nullptr) reply.CopyTo(4, info, sizeof *info);
    return StatusOrCodeResult(reply);
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetLibFields(const char* serverAddress, int32_t linkId,
                                                      const char* name, int32_t value, char* text) {
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(request::kGetLibFields, linkId);
    // The fields go in wire order: the name in its 256-byte field, then value.
    request.AddText(name, kNameField).AddI32(value);
    return DeliverCountedText(Send(serverAddress, request), text, EmptyReply::kLeavesText);
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_AppendDatabase(const char* serverAddress, int32_t linkId,
                                                        const char* text1, const char* text2) {
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(request::kAppendDatabase, linkId);
    // Both texts go in 255-byte fields, not the 256 used for names.
    request.AddText(text1, kAppendTextField).AddText(text2, kAppendTextField);
    return StatusResult(Send(serverAddress, request));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_PackDatabase(const char* serverAddress, int32_t linkId,
                                                      const char* name) {
  return StatusOfName(serverAddress, request::kPackDatabase, linkId, name);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_CreateDatabase(const char* serverAddress, int32_t linkId,
                                                        const char* path, TableHead head,
                                                        const FieldDef* fields) {
  // The fixed part is 12, the 256-byte path and the TableHead; the FieldDef array follows it.
  constexpr size_t kFixedSize = 12 + kNameField + sizeof(TableHead);
  const int32_t fieldCount = head.fieldCount;
  // The field count comes from head itself. The bound divides the allowed bytes by
  // sizeof(FieldDef) instead of multiplying fieldCount, so the check itself cannot overflow. A
  // count of zero may come with null fields.
  if (fieldCount < 0 || (fieldCount > 0 && fields == nullptr) ||
      static_cast<size_t>(fieldCount) > MaxVariableBytes(kFixedSize) / sizeof(FieldDef)) {
    return kGenericFailure;
  }
  return Guarded(kGenericFailure, [&] {
    const size_t fieldBytes = static_cast<size_t>(fieldCount) * sizeof(FieldDef);
    // The builder is given the total size computed from the checked count: the fixed part plus
    // fieldBytes.
    RequestBuilder request(request::kCreateDatabase, linkId, kFixedSize + fieldBytes);
    // head goes into the request as its raw bytes, right after the path.
    request.AddText(path, kNameField).AddBytes(&head, sizeof head).AddBytes(fields, fieldBytes);
    return StatusResult(Send(serverAddress, request));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_ReIndexDatabase(const char* serverAddress, int32_t linkId,
                                                         const char* name) {
  return StatusOfName(serverAddress, request::kReIndexDatabase, linkId, name);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_ReIndexDatabaseAtRecId(const char* serverAddress,
                                                                int32_t linkId, const char* name,
                                                                int32_t recId) {
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(request::kReIndexDatabaseAtRecId, linkId);
    // Here recId comes before the name, the reverse of the name-then-number order in GetLibFields
    // and IndexOnCol; the order is the request's layout.
    request.AddI32(recId).AddText(name, kNameField);
    return StatusResult(Send(serverAddress, request));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_AddNewRecord(const char* serverAddress, int32_t linkId,
                                                      const char* tableName, int32_t dataLength,
                                                      const void* data) {
  // The fixed part is 12, the 256-byte table name and the 4-byte length written ahead of the data.
  constexpr size_t kFixedSize = 12 + kNameField + 4;
  if (!IsSendableData(dataLength, data, kFixedSize)) return kGenericFailure;
  return Guarded(kGenericFailure, [&] {
    const auto size = static_cast<size_t>(dataLength);
    RequestBuilder request(request::kAddNewRecord, linkId, kFixedSize + size);
    // dataLength is written as given, so the stated length equals the byte count that follows it.
    request.AddText(tableName, kNameField).AddI32(dataLength).AddBytes(data, size);
    return StatusResult(Send(serverAddress, request));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_DeleteRecord(const char* serverAddress, int32_t linkId,
                                                      int32_t value1, int32_t value2,
                                                      int32_t value3, int32_t value4) {
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(request::kDeleteRecord, linkId);
    // The four values go in argument order and make up the whole body.
    request.AddI32(value1).AddI32(value2).AddI32(value3).AddI32(value4);
    return StatusResult(Send(serverAddress, request));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SetFieldData(const char* serverAddress, int32_t value1,
                                                      int32_t value2, int32_t value3,
                                                      int32_t value4, int32_t value5,
                                                      const void* data, int32_t dataLength) {
  // The fixed part is 12 plus seven 4-byte values: value1 to value5, dataLength and the reserved
  // zero.
  constexpr size_t kFixedSize = 12 + 7 * 4;
  if (!IsSendableData(dataLength, data, kFixedSize)) return kGenericFailure;
  return Guarded(kGenericFailure, [&] {
    const auto size = static_cast<size_t>(dataLength);
    // This call takes no link; the request carries 0 in that slot.
    RequestBuilder request(request::kSetFieldData, 0, kFixedSize + size);
    request.AddI32(value1).AddI32(value2).AddI32(value3).AddI32(value4).AddI32(value5);
    request.AddI32(dataLength).AddI32(0 /* reserved */).AddBytes(data, size);
    return StatusResult(Send(serverAddress, request));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_ModifyStru(void) { return kModifyStruResult; }

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_OpenTable(const char* serverAddress,
                                                   const char* tableName) {
  // Like the other table calls without a linkId, this sends 0 as the link.
  return StatusOfName(serverAddress, request::kOpenTable, 0, tableName);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_CloseTable(const char* serverAddress,
                                                    int32_t tableHandle) {
  return Guarded(kGenericFailure, [&] {
    // The body is the handle alone.
    return StatusResult(
        Send(serverAddress, RequestBuilder(request::kCloseTable, 0).AddI32(tableHandle)));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_DropTable(const char* serverAddress, int32_t linkId,
                                                   const char* tableName) {
  return StatusOfName(serverAddress, request::kDropTable, linkId, tableName);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_ImportTable(const char* serverAddress,
                                                     const char* tableName) {
  return StatusOfName(serverAddress, request::kImportTable, 0, tableName);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_AppendStart(const char* serverAddress,
                                                     const char* tableName) {
  return StatusOfName(serverAddress, request::kAppendStart, 0, tableName);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_AppendEnd(const char* serverAddress,
                                                   const char* tableName) {
  return StatusOfName(serverAddress, request::kAppendEnd, 0, tableName);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_IndexOnCol(const char* serverAddress,
                                                    const char* tableName, int32_t column) {
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(request::kIndexOnCol, 0);
    // The column number follows the 256-byte table name.
    request.AddText(tableName, kNameField).AddI32(column);
    return StatusResult(Send(serverAddress, request));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_OpimizeIndex(const char* serverAddress, int32_t linkId,
                                                      const char* tableName) {
  return StatusOfName(serverAddress, request::kOpimizeIndex, linkId, tableName);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_EnableTableActive(const char* serverAddress,
                                                           const char* tableName) {
  return StatusOfName(serverAddress, request::kEnableTableActive, 0, tableName);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_EnableTableDeActive(const char* serverAddress,
                                                             const char* tableName) {
  return StatusOfName(serverAddress, request::kEnableTableDeActive, 0, tableName);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetTableHandle(const char* serverAddress,
                                                        const char* tableName) {
  return StatusOfName(serverAddress, request::kGetTableHandle, 0, tableName);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetTableFieldCount(const char* serverAddress,
                                                            int32_t linkId, const char* tableName) {
  return StatusOfName(serverAddress, request::kGetTableFieldCount, linkId, tableName);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetTableFieldInfo(const char* serverAddress,
                                                           int32_t linkId, const char* tableName,
                                                           char* buffer) {
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(request::kGetTableFieldInfo, linkId);
    // The name is followed by a reserved zero.
    request.AddText(tableName, kNameField).AddI32(0 /* reserved */);
    const Reply reply = Send(serverAddress, request);
    if (reply.HasBody() && buffer != nullptr) reply.CopyTo(0, buffer, reply.Body().size());
    // This returns reply.Result() unchanged, not through StatusResult as the neighbouring calls
    // do.
    return reply.Result();
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetTableFieldColHandle(const char* serverAddress,
                                                                int32_t linkId,
                                                                const char* tableName,
                                                                const char* columnName) {
  return Guarded(kGenericFailure, [&] {
    RequestBuilder request(request::kGetTableFieldColHandle, linkId);
    // There are two 256-byte name fields: the table first, then the column.
    request.AddText(tableName, kNameField).AddText(columnName, kNameField);
    return StatusResult(Send(serverAddress, request));
  });
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetTableSize(const char* serverAddress, int32_t linkId,
                                                      const char* tableName) {
  return StatusOfName(serverAddress, request::kGetTableSize, linkId, tableName);
}

QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetTablePath(const char* serverAddress, int32_t linkId,
                                                      const char* tableName, char* text) {
  // The text is emptied first, so the caller sees an empty string whenever the reply is not OK and
  // nothing is copied.
  if (text != nullptr) text[0] = '\0';
  Guarded(0, [&] {
    RequestBuilder request(request::kGetTablePath, linkId);
    request.AddText(tableName, kNameField);
    const Reply reply = Send(serverAddress, request);
    // This copies kTablePathSize bytes from body offset 4, and only for a reply that IsOk.
    if (reply.IsOk() && text != nullptr) reply.CopyTo(4, text, kTablePathSize);
    return 0;
  });
  return static_cast<int32_t>(kTablePathSize);
}

}  // extern "C"
