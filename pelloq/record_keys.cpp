// Key tables of the two records and the prefix match over them.
#include "pelloq/record_keys.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/core/ascii_case.h"

namespace pelloq {
namespace {

enum class FieldKind { kText, kNumber };

// One readable field of a record: its name as pages give it, where it lies in the record's bytes
// and how to render it.
struct RecordKey {
  std::string_view key;
  size_t offset;
  size_t size;
  FieldKind kind;
};

// #name turns the member's identifier into the key text, so each key is spelled exactly like the
// struct member it reads.
#define PELLOQ_TEXT_KEY(Record, name) \
  RecordKey { #name, offsetof(Record, name), sizeof(Record::name), FieldKind::kText }
#define PELLOQ_NUMBER_KEY(Record, name) \
  RecordKey { #name, offsetof(Record, name), sizeof(Record::name), FieldKind::kNumber }

// Both tables are in the order the keys are tried.
constexpr RecordKey kLibInfoKeys[] = {
    PELLOQ_TEXT_KEY(LibInfo, libpath),        PELLOQ_TEXT_KEY(LibInfo, libname),
    PELLOQ_NUMBER_KEY(LibInfo, datasize),     PELLOQ_NUMBER_KEY(LibInfo, version),
    PELLOQ_NUMBER_KEY(LibInfo, subVersion),   PELLOQ_TEXT_KEY(LibInfo, tableName),
    PELLOQ_TEXT_KEY(LibInfo, tableAliasName), PELLOQ_TEXT_KEY(LibInfo, tableOwner),
    PELLOQ_TEXT_KEY(LibInfo, tablePassword),  PELLOQ_TEXT_KEY(LibInfo, createTime),
    PELLOQ_TEXT_KEY(LibInfo, modifyTime),     PELLOQ_NUMBER_KEY(LibInfo, languadCode),
    PELLOQ_NUMBER_KEY(LibInfo, fieldNum),     PELLOQ_NUMBER_KEY(LibInfo, recNum),
};

constexpr RecordKey kUserInfoKeys[] = {
    PELLOQ_NUMBER_KEY(UserInfo, UserID),   PELLOQ_TEXT_KEY(UserInfo, UserName),
    PELLOQ_TEXT_KEY(UserInfo, Password),   PELLOQ_NUMBER_KEY(UserInfo, IsStop),
    PELLOQ_NUMBER_KEY(UserInfo, LinkNum),  PELLOQ_NUMBER_KEY(UserInfo, ConCurrentNum),
    PELLOQ_TEXT_KEY(UserInfo, StartDate),  PELLOQ_TEXT_KEY(UserInfo, EndDate),
    PELLOQ_NUMBER_KEY(UserInfo, Rights),   PELLOQ_TEXT_KEY(UserInfo, UserIp),
    PELLOQ_NUMBER_KEY(UserInfo, IsUserIp), PELLOQ_NUMBER_KEY(UserInfo, RightType),
    PELLOQ_NUMBER_KEY(UserInfo, UserType), PELLOQ_TEXT_KEY(UserInfo, SuperPsw),
};

#undef PELLOQ_TEXT_KEY
#undef PELLOQ_NUMBER_KEY

// True when the page's text begins with the key, ignoring ASCII case. "LIBNAMEX" matches libname,
// but "lib" matches nothing because it is shorter than every key.
bool StartsWithKey(std::string_view field, std::string_view key) {
  return field.size() >= key.size() &&
         platform::EqualsIgnoringAsciiCase(field.substr(0, key.size()), key);
}

std::string RenderField(std::span<const std::byte> record, const RecordKey& key) {
  // The offsets come from offsetof on the record type, so they only make sense over the bytes of
  // the record the key table was built for.
  const char* at = reinterpret_cast<const char*>(record.data()) + key.offset;
  // strnlen stops at the first zero byte but never reads past the field, so a full field with no
  // terminator yields all of its bytes.
  if (key.kind == FieldKind::kText) return std::string(at, strnlen(at, key.size));
  int32_t number;
  static_assert(sizeof number == 4);
  // memcpy reads the four bytes without requiring the field's address to suit the alignment of
  // int32_t.
  std::memcpy(&number, at, sizeof number);
  return std::to_string(number);
}

// Every key is tried, so a later match replaces an earlier one.
std::string LookUp(std::span<const std::byte> record, std::span<const RecordKey> keys,
                   std::string_view field) {
  std::string result;
  for (const RecordKey& key : keys)
    if (StartsWithKey(field, key.key)) result = RenderField(record, key);
  return result;
}

}  // namespace

std::string LibInfoValue(const LibInfo& info, std::string_view field) {
  // Views the record as its own bytes so the table's offsets apply directly; a text matching no
  // key gives an empty string.
  return LookUp(std::as_bytes(std::span(&info, 1)), kLibInfoKeys, field);
}

std::string UserInfoValue(const UserInfo& info, std::string_view field) {
  return LookUp(std::as_bytes(std::span(&info, 1)), kUserInfoKeys, field);
}

}  // namespace pelloq
