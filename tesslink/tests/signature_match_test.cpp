// Proves mechanically that tesslink.h declares every export of the shared interface with the
// same name, return type, argument types and order, and the same record layouts. The interface
// header (a verbatim copy in interface/) is compiled in this same translation unit inside
// namespace iface, its functions renamed so they do not collide with ours; every record type of
// its signatures is then mapped to ours and the two function types must be identical.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "tesslink/tesslink.h"

// Every export, in the interface's order.
#define TESSLINK_EXPORTS(X)                    \
  X(QRV_CLIENT_Login)                          \
  X(QRV_CLIENT_Logout)                         \
  X(QRV_CLIENT_IsLinkIdValid)                  \
  X(QRV_CLIENT_KickOutUser)                    \
  X(QRV_CLIENT_GetUserInfo)                    \
  X(QRV_CLIENT_IsUserOnLine)                   \
  X(QRV_CLIENT_GetUserCurLoginNum)             \
  X(QRV_CLIENT_GetUserCurConcurrentNum)        \
  X(QRV_CLIENT_SetTimeOut)                     \
  X(QRV_CLIENT_GetTimeOut)                     \
  X(QRV_CLIENT_SetMaxLinkNum)                  \
  X(QRV_CLIENT_GetMaxLinkNum)                  \
  X(QRV_CLIENT_GetCurLinkNum)                  \
  X(QRV_CLIENT_SetMaxConcurrentNum)            \
  X(QRV_CLIENT_GetMaxConcurrentNum)            \
  X(QRV_CLIENT_SetServerPause)                 \
  X(QRV_CLIENT_SetServerResume)                \
  X(QRV_CLIENT_SetServerLogOn)                 \
  X(QRV_CLIENT_SetServerLogOff)                \
  X(QRV_CLIENT_GetServerLogStatus)             \
  X(QRV_CLIENT_GetServerLogFileLineCount)      \
  X(QRV_CLIENT_GetServerLogFileLine)           \
  X(QRV_CLIENT_SetServerUsername)              \
  X(QRV_CLIENT_GetServerUsername)              \
  X(QRV_CLIENT_SetServerPassword)              \
  X(QRV_CLIENT_GetServerPassword)              \
  X(Is_QRV_SERVER_Running)                     \
  X(QRV_CLIENT_DoSQL)                          \
  X(QRV_CLIENT_ReadRecordDetail)               \
  X(QRV_CLIENT_CloseQuery)                     \
  X(QRV_CLIENT_BulkGetRecord)                  \
  X(QRV_CLIENT_BulkGetRecordEx)                \
  X(QRV_CLIENT_GetTableHead)                   \
  X(QRV_CLIENT_CreateView)                     \
  X(QRV_CLIENT_DeleteView)                     \
  X(QRV_CLIENT_GetViewCount)                   \
  X(QRV_CLIENT_GetViewName)                    \
  X(QRV_CLIENT_GetViewSql)                     \
  X(QRV_CLIENT_IsViewNameExist)                \
  X(QRV_CLIENT_GetLibCount)                    \
  X(QRV_CLIENT_GetLibInfo)                     \
  X(QRV_CLIENT_GetLibFields)                   \
  X(QRV_CLIENT_AppendDatabase)                 \
  X(QRV_CLIENT_PackDatabase)                   \
  X(QRV_CLIENT_CreateDatabase)                 \
  X(QRV_CLIENT_ReIndexDatabase)                \
  X(QRV_CLIENT_ReIndexDatabaseAtRecId)         \
  X(QRV_CLIENT_AddNewRecord)                   \
  X(QRV_CLIENT_DeleteRecord)                   \
  X(QRV_CLIENT_SetFieldData)                   \
  X(QRV_CLIENT_ModifyStru)                     \
  X(QRV_CLIENT_OpenTable)                      \
  X(QRV_CLIENT_CloseTable)                     \
  X(QRV_CLIENT_DropTable)                      \
  X(QRV_CLIENT_ImportTable)                    \
  X(QRV_CLIENT_AppendStart)                    \
  X(QRV_CLIENT_AppendEnd)                      \
  X(QRV_CLIENT_IndexOnCol)                     \
  X(QRV_CLIENT_OpimizeIndex)                   \
  X(QRV_CLIENT_EnableTableActive)              \
  X(QRV_CLIENT_EnableTableDeActive)            \
  X(QRV_CLIENT_GetTableHandle)                 \
  X(QRV_CLIENT_GetTableFieldCount)             \
  X(QRV_CLIENT_GetTableFieldInfo)              \
  X(QRV_CLIENT_GetTableFieldColHandle)         \
  X(QRV_CLIENT_GetTableSize)                   \
  X(QRV_CLIENT_GetTablePath)                   \
  X(QRV_CLIENT_GetUserRightType)               \
  X(QRV_CLIENT_BulkGetUserInfo)                \
  X(QRV_CLIENT_SYSTEM_UserAdd)                 \
  X(QRV_CLIENT_SYSTEM_UserEdit)                \
  X(QRV_CLIENT_SYSTEM_UserDelete)              \
  X(QRV_CLIENT_SYSTEM_GetUserInfoFromUserName) \
  X(QRV_CLIENT_SYSTEM_GetUserInfoFromUserId)   \
  X(QRV_CLIENT_SYSTEM_SetUserStop)             \
  X(QRV_CLIENT_SYSTEM_SetUserResume)           \
  X(QRV_CLIENT_SYSTEM_GetUserCount)            \
  X(QRV_CLIENT_SYSTEM_UserInfoFromSn)          \
  X(QRV_CLIENT_SYSTEM_IsUserIdUnique)          \
  X(QRV_CLIENT_SYSTEM_IsUserNameUnique)        \
  X(QRV_CLIENT_SYSTEM_SetUserRight)            \
  X(QRV_CLIENT_SYSTEM_GetUserRightCount)       \
  X(QRV_CLIENT_SYSTEM_GetUserRightInfoFromSn)  \
  X(QRV_CLIENT_SYSTEM_GetUserCountFromDbs)     \
  X(QRV_CLIENT_SYSTEM_GetUserInfoFromDbs)      \
  X(QRV_CLIENT_SYSTEM_DeleteAllUserRights)     \
  X(QRV_CLIENT_SYSTEM_GetRecCountFromDbs)

// Each export is renamed with an iface_ prefix only for the span of the include below. The
// interface header therefore declares iface::iface_QRV_CLIENT_Login and the rest, which is the
// exact spelling SAME_SIGNATURE builds with iface_##name. A function the interface declares but
// this list leaves out would keep its plain name inside iface, and its check would not compile. So
// this list and the interface header must agree name for name.
#define QRV_CLIENT_Login iface_QRV_CLIENT_Login
#define QRV_CLIENT_Logout iface_QRV_CLIENT_Logout
#define QRV_CLIENT_IsLinkIdValid iface_QRV_CLIENT_IsLinkIdValid
#define QRV_CLIENT_KickOutUser iface_QRV_CLIENT_KickOutUser
#define QRV_CLIENT_GetUserInfo iface_QRV_CLIENT_GetUserInfo
#define QRV_CLIENT_IsUserOnLine iface_QRV_CLIENT_IsUserOnLine
#define QRV_CLIENT_GetUserCurLoginNum iface_QRV_CLIENT_GetUserCurLoginNum
#define QRV_CLIENT_GetUserCurConcurrentNum iface_QRV_CLIENT_GetUserCurConcurrentNum
#define QRV_CLIENT_SetTimeOut iface_QRV_CLIENT_SetTimeOut
#define QRV_CLIENT_GetTimeOut iface_QRV_CLIENT_GetTimeOut
#define QRV_CLIENT_SetMaxLinkNum iface_QRV_CLIENT_SetMaxLinkNum
#define QRV_CLIENT_GetMaxLinkNum iface_QRV_CLIENT_GetMaxLinkNum
#define QRV_CLIENT_GetCurLinkNum iface_QRV_CLIENT_GetCurLinkNum
#define QRV_CLIENT_SetMaxConcurrentNum iface_QRV_CLIENT_SetMaxConcurrentNum
#define QRV_CLIENT_GetMaxConcurrentNum iface_QRV_CLIENT_GetMaxConcurrentNum
#define QRV_CLIENT_SetServerPause iface_QRV_CLIENT_SetServerPause
#define QRV_CLIENT_SetServerResume iface_QRV_CLIENT_SetServerResume
#define QRV_CLIENT_SetServerLogOn iface_QRV_CLIENT_SetServerLogOn
#define QRV_CLIENT_SetServerLogOff iface_QRV_CLIENT_SetServerLogOff
#define QRV_CLIENT_GetServerLogStatus iface_QRV_CLIENT_GetServerLogStatus
#define QRV_CLIENT_GetServerLogFileLineCount iface_QRV_CLIENT_GetServerLogFileLineCount
#define QRV_CLIENT_GetServerLogFileLine iface_QRV_CLIENT_GetServerLogFileLine
#define QRV_CLIENT_SetServerUsername iface_QRV_CLIENT_SetServerUsername
#define QRV_CLIENT_GetServerUsername iface_QRV_CLIENT_GetServerUsername
#define QRV_CLIENT_SetServerPassword iface_QRV_CLIENT_SetServerPassword
#define QRV_CLIENT_GetServerPassword iface_QRV_CLIENT_GetServerPassword
#define Is_QRV_SERVER_Running iface_Is_QRV_SERVER_Running
#define QRV_CLIENT_DoSQL iface_QRV_CLIENT_DoSQL
#define QRV_CLIENT_ReadRecordDetail iface_QRV_CLIENT_ReadRecordDetail
#define QRV_CLIENT_CloseQuery iface_QRV_CLIENT_CloseQuery
#define QRV_CLIENT_BulkGetRecord iface_QRV_CLIENT_BulkGetRecord
#define QRV_CLIENT_BulkGetRecordEx iface_QRV_CLIENT_BulkGetRecordEx
#define QRV_CLIENT_GetTableHead iface_QRV_CLIENT_GetTableHead
#define QRV_CLIENT_CreateView iface_QRV_CLIENT_CreateView
#define QRV_CLIENT_DeleteView iface_QRV_CLIENT_DeleteView
#define QRV_CLIENT_GetViewCount iface_QRV_CLIENT_GetViewCount
#define QRV_CLIENT_GetViewName iface_QRV_CLIENT_GetViewName
#define QRV_CLIENT_GetViewSql iface_QRV_CLIENT_GetViewSql
#define QRV_CLIENT_IsViewNameExist iface_QRV_CLIENT_IsViewNameExist
#define QRV_CLIENT_GetLibCount iface_QRV_CLIENT_GetLibCount
#define QRV_CLIENT_GetLibInfo iface_QRV_CLIENT_GetLibInfo
#define QRV_CLIENT_GetLibFields iface_QRV_CLIENT_GetLibFields
#define QRV_CLIENT_AppendDatabase iface_QRV_CLIENT_AppendDatabase
#define QRV_CLIENT_PackDatabase iface_QRV_CLIENT_PackDatabase
#define QRV_CLIENT_CreateDatabase iface_QRV_CLIENT_CreateDatabase
#define QRV_CLIENT_ReIndexDatabase iface_QRV_CLIENT_ReIndexDatabase
#define QRV_CLIENT_ReIndexDatabaseAtRecId iface_QRV_CLIENT_ReIndexDatabaseAtRecId
#define QRV_CLIENT_AddNewRecord iface_QRV_CLIENT_AddNewRecord
#define QRV_CLIENT_DeleteRecord iface_QRV_CLIENT_DeleteRecord
#define QRV_CLIENT_SetFieldData iface_QRV_CLIENT_SetFieldData
#define QRV_CLIENT_ModifyStru iface_QRV_CLIENT_ModifyStru
#define QRV_CLIENT_OpenTable iface_QRV_CLIENT_OpenTable
#define QRV_CLIENT_CloseTable iface_QRV_CLIENT_CloseTable
#define QRV_CLIENT_DropTable iface_QRV_CLIENT_DropTable
#define QRV_CLIENT_ImportTable iface_QRV_CLIENT_ImportTable
#define QRV_CLIENT_AppendStart iface_QRV_CLIENT_AppendStart
#define QRV_CLIENT_AppendEnd iface_QRV_CLIENT_AppendEnd
#define QRV_CLIENT_IndexOnCol iface_QRV_CLIENT_IndexOnCol
#define QRV_CLIENT_OpimizeIndex iface_QRV_CLIENT_OpimizeIndex
#define QRV_CLIENT_EnableTableActive iface_QRV_CLIENT_EnableTableActive
#define QRV_CLIENT_EnableTableDeActive iface_QRV_CLIENT_EnableTableDeActive
#define QRV_CLIENT_GetTableHandle iface_QRV_CLIENT_GetTableHandle
#define QRV_CLIENT_GetTableFieldCount iface_QRV_CLIENT_GetTableFieldCount
#define QRV_CLIENT_GetTableFieldInfo iface_QRV_CLIENT_GetTableFieldInfo
#define QRV_CLIENT_GetTableFieldColHandle iface_QRV_CLIENT_GetTableFieldColHandle
#define QRV_CLIENT_GetTableSize iface_QRV_CLIENT_GetTableSize
#define QRV_CLIENT_GetTablePath iface_QRV_CLIENT_GetTablePath
#define QRV_CLIENT_GetUserRightType iface_QRV_CLIENT_GetUserRightType
#define QRV_CLIENT_BulkGetUserInfo iface_QRV_CLIENT_BulkGetUserInfo
#define QRV_CLIENT_SYSTEM_UserAdd iface_QRV_CLIENT_SYSTEM_UserAdd
#define QRV_CLIENT_SYSTEM_UserEdit iface_QRV_CLIENT_SYSTEM_UserEdit
#define QRV_CLIENT_SYSTEM_UserDelete iface_QRV_CLIENT_SYSTEM_UserDelete
#define QRV_CLIENT_SYSTEM_GetUserInfoFromUserName iface_QRV_CLIENT_SYSTEM_GetUserInfoFromUserName
#define QRV_CLIENT_SYSTEM_GetUserInfoFromUserId iface_QRV_CLIENT_SYSTEM_GetUserInfoFromUserId
#define QRV_CLIENT_SYSTEM_SetUserStop iface_QRV_CLIENT_SYSTEM_SetUserStop
#define QRV_CLIENT_SYSTEM_SetUserResume iface_QRV_CLIENT_SYSTEM_SetUserResume
#define QRV_CLIENT_SYSTEM_GetUserCount iface_QRV_CLIENT_SYSTEM_GetUserCount
#define QRV_CLIENT_SYSTEM_UserInfoFromSn iface_QRV_CLIENT_SYSTEM_UserInfoFromSn
#define QRV_CLIENT_SYSTEM_IsUserIdUnique iface_QRV_CLIENT_SYSTEM_IsUserIdUnique
#define QRV_CLIENT_SYSTEM_IsUserNameUnique iface_QRV_CLIENT_SYSTEM_IsUserNameUnique
#define QRV_CLIENT_SYSTEM_SetUserRight iface_QRV_CLIENT_SYSTEM_SetUserRight
#define QRV_CLIENT_SYSTEM_GetUserRightCount iface_QRV_CLIENT_SYSTEM_GetUserRightCount
#define QRV_CLIENT_SYSTEM_GetUserRightInfoFromSn iface_QRV_CLIENT_SYSTEM_GetUserRightInfoFromSn
#define QRV_CLIENT_SYSTEM_GetUserCountFromDbs iface_QRV_CLIENT_SYSTEM_GetUserCountFromDbs
#define QRV_CLIENT_SYSTEM_GetUserInfoFromDbs iface_QRV_CLIENT_SYSTEM_GetUserInfoFromDbs
#define QRV_CLIENT_SYSTEM_DeleteAllUserRights iface_QRV_CLIENT_SYSTEM_DeleteAllUserRights
// The #undef block after the include must mirror these definitions. A rename left active would
// turn ::name in SAME_SIGNATURE into ::iface_name, which is not declared at global scope. Only the
// iface_##name half is safe, because operands of ## are not macro-expanded.
#define QRV_CLIENT_SYSTEM_GetRecCountFromDbs iface_QRV_CLIENT_SYSTEM_GetRecCountFromDbs
namespace iface {
#include "tesslink/tests/interface/tesslink_signatures.h"
}  // namespace iface
#undef QRV_CLIENT_Login
#undef QRV_CLIENT_Logout
#undef QRV_CLIENT_IsLinkIdValid
#undef QRV_CLIENT_KickOutUser
#undef QRV_CLIENT_GetUserInfo
#undef QRV_CLIENT_IsUserOnLine
#undef QRV_CLIENT_GetUserCurLoginNum
#undef QRV_CLIENT_GetUserCurConcurrentNum
#undef QRV_CLIENT_SetTimeOut
#undef QRV_CLIENT_GetTimeOut
#undef QRV_CLIENT_SetMaxLinkNum
#undef QRV_CLIENT_GetMaxLinkNum
#undef QRV_CLIENT_GetCurLinkNum
#undef QRV_CLIENT_SetMaxConcurrentNum
#undef QRV_CLIENT_GetMaxConcurrentNum
#undef QRV_CLIENT_SetServerPause
#undef QRV_CLIENT_SetServerResume
#undef QRV_CLIENT_SetServerLogOn
#undef QRV_CLIENT_SetServerLogOff
#undef QRV_CLIENT_GetServerLogStatus
#undef QRV_CLIENT_GetServerLogFileLineCount
#undef QRV_CLIENT_GetServerLogFileLine
#undef QRV_CLIENT_SetServerUsername
#undef QRV_CLIENT_GetServerUsername
#undef QRV_CLIENT_SetServerPassword
#undef QRV_CLIENT_GetServerPassword
#undef Is_QRV_SERVER_Running
#undef QRV_CLIENT_DoSQL
#undef QRV_CLIENT_ReadRecordDetail
#undef QRV_CLIENT_CloseQuery
#undef QRV_CLIENT_BulkGetRecord
#undef QRV_CLIENT_BulkGetRecordEx
#undef QRV_CLIENT_GetTableHead
#undef QRV_CLIENT_CreateView
#undef QRV_CLIENT_DeleteView
#undef QRV_CLIENT_GetViewCount
#undef QRV_CLIENT_GetViewName
#undef QRV_CLIENT_GetViewSql
#undef QRV_CLIENT_IsViewNameExist
#undef QRV_CLIENT_GetLibCount
#undef QRV_CLIENT_GetLibInfo
#undef QRV_CLIENT_GetLibFields
#undef QRV_CLIENT_AppendDatabase
#undef QRV_CLIENT_PackDatabase
#undef QRV_CLIENT_CreateDatabase
#undef QRV_CLIENT_ReIndexDatabase
#undef QRV_CLIENT_ReIndexDatabaseAtRecId
#undef QRV_CLIENT_AddNewRecord
#undef QRV_CLIENT_DeleteRecord
#undef QRV_CLIENT_SetFieldData
#undef QRV_CLIENT_ModifyStru
#undef QRV_CLIENT_OpenTable
#undef QRV_CLIENT_CloseTable
#undef QRV_CLIENT_DropTable
#undef QRV_CLIENT_ImportTable
#undef QRV_CLIENT_AppendStart
#undef QRV_CLIENT_AppendEnd
#undef QRV_CLIENT_IndexOnCol
#undef QRV_CLIENT_OpimizeIndex
#undef QRV_CLIENT_EnableTableActive
#undef QRV_CLIENT_EnableTableDeActive
#undef QRV_CLIENT_GetTableHandle
#undef QRV_CLIENT_GetTableFieldCount
#undef QRV_CLIENT_GetTableFieldInfo
#undef QRV_CLIENT_GetTableFieldColHandle
#undef QRV_CLIENT_GetTableSize
#undef QRV_CLIENT_GetTablePath
#undef QRV_CLIENT_GetUserRightType
#undef QRV_CLIENT_BulkGetUserInfo
#undef QRV_CLIENT_SYSTEM_UserAdd
#undef QRV_CLIENT_SYSTEM_UserEdit
#undef QRV_CLIENT_SYSTEM_UserDelete
#undef QRV_CLIENT_SYSTEM_GetUserInfoFromUserName
#undef QRV_CLIENT_SYSTEM_GetUserInfoFromUserId
#undef QRV_CLIENT_SYSTEM_SetUserStop
#undef QRV_CLIENT_SYSTEM_SetUserResume
#undef QRV_CLIENT_SYSTEM_GetUserCount
#undef QRV_CLIENT_SYSTEM_UserInfoFromSn
#undef QRV_CLIENT_SYSTEM_IsUserIdUnique
#undef QRV_CLIENT_SYSTEM_IsUserNameUnique
#undef QRV_CLIENT_SYSTEM_SetUserRight
#undef QRV_CLIENT_SYSTEM_GetUserRightCount
#undef QRV_CLIENT_SYSTEM_GetUserRightInfoFromSn
#undef QRV_CLIENT_SYSTEM_GetUserCountFromDbs
#undef QRV_CLIENT_SYSTEM_GetUserInfoFromDbs
#undef QRV_CLIENT_SYSTEM_DeleteAllUserRights
#undef QRV_CLIENT_SYSTEM_GetRecCountFromDbs

namespace {

// Maps a type written with the interface's records to the same type written with ours.
template <typename T>
struct ToOurs {
  using type = T;
};
// A pointer maps its pointee and stays a pointer. The recursion goes as deep as the pointer
// nesting, so a record two pointers down is mapped too.
template <typename T>
struct ToOurs<T*> {
  using type = typename ToOurs<T>::type*;
};
// A const type maps its unqualified part and then puts const back. This is how const UserInfo*
// reaches the record: the pointer case strips the *, this case strips the const, and the record
// specialization maps the rest. Top-level const on a parameter is not part of a function type, so
// for parameters this case only matters under a pointer.
template <typename T>
struct ToOurs<const T> {
  using type = const typename ToOurs<T>::type;
};
// A function type maps its return type and each parameter in turn. The result equals our function
// type only when the parameter count, their order and every mapped type agree. Integers, char and
// other non-record types go through the primary template unchanged. Array parameters have already
// decayed to pointers in a function type, so no array case is needed.
template <typename R, typename... A>
struct ToOurs<R(A...)> {
  using type = typename ToOurs<R>::type(typename ToOurs<A>::type...);
};
// Stops the recursion at a record: the interface's record becomes the global record of the same
// name declared by tesslink.h. A record that appears in a signature but is missing from the list
// below keeps its iface type. The is_same check for that export then fails instead of passing.
#define MAP_RECORD(Name)       \
  template <>                  \
  struct ToOurs<iface::Name> { \
    using type = ::Name;       \
  };
// These thirteen records are also the ones the field checks and the thirteen SAME_SIZE checks
// below cover.
MAP_RECORD(RequestHeader)
MAP_RECORD(ReplyHeader)
MAP_RECORD(QueryId)
MAP_RECORD(FieldEntry)
MAP_RECORD(TableHead)
MAP_RECORD(LibInfo)
MAP_RECORD(FieldDef)
MAP_RECORD(UserInfo)
MAP_RECORD(UserRightInfo)
MAP_RECORD(LinkUserInfo)
MAP_RECORD(UserEditRecord)
MAP_RECORD(UserRightRecord)
MAP_RECORD(DbsUserRecord)

#define SAME_SIGNATURE(name)                                                                   \
  static_assert(std::is_same_v<ToOurs<decltype(iface::iface_##name)>::type, decltype(::name)>, \
                #name " differs from the interface");
TESSLINK_EXPORTS(SAME_SIGNATURE)

#define COUNT_ONE(name) +1
static_assert(0 TESSLINK_EXPORTS(COUNT_ONE) == 87, "the interface has 87 exports");

// Same offset and same type for a field of both definitions of a record.
#define SAME_FIELD(Record, field)                                                              \
  static_assert(offsetof(iface::Record, field) == offsetof(::Record, field) &&                 \
                    std::is_same_v<decltype(iface::Record::field), decltype(::Record::field)>, \
                #Record "." #field " differs from the interface")
// Equal offsets and types of the named members cannot reveal a member that only one side has, or
// different trailing padding. Either of those changes sizeof, so sizes are compared as well.
#define SAME_SIZE(Record) \
  static_assert(sizeof(iface::Record) == sizeof(::Record), #Record " differs in size")

// Header fields are checked one by one. Two members of the same type written in the opposite order
// fail on their offsets even though the total size is unchanged.
SAME_FIELD(RequestHeader, code);
SAME_FIELD(RequestHeader, length);
SAME_FIELD(RequestHeader, link);
// The reply header's three named members get the same offset-and-type check as the request
// header's.
SAME_FIELD(ReplyHeader, word0);
SAME_FIELD(ReplyHeader, length);
SAME_FIELD(ReplyHeader, word2);
// QueryId's named members, compared the same way on both offset and declared type.
SAME_FIELD(QueryId, handle);
SAME_FIELD(QueryId, recordCount);
SAME_FIELD(QueryId, tag);
SAME_FIELD(FieldEntry, offset);
SAME_FIELD(FieldEntry, length);
// For TableHead only head, fieldCount and tail are named. Anything lying between them is pinned
// only indirectly, by the offsets of these three and the size check.
SAME_FIELD(TableHead, head);
SAME_FIELD(TableHead, fieldCount);
SAME_FIELD(TableHead, tail);
// LibInfo's members are listed in order. A member inserted or resized early in the record moves
// every later offset, so each later check fails, starting right after the change.
SAME_FIELD(LibInfo, libpath);
SAME_FIELD(LibInfo, libname);
SAME_FIELD(LibInfo, reserved);
SAME_FIELD(LibInfo, datasize);
SAME_FIELD(LibInfo, version);
SAME_FIELD(LibInfo, subVersion);
SAME_FIELD(LibInfo, tableName);
SAME_FIELD(LibInfo, tableAliasName);
SAME_FIELD(LibInfo, tableOwner);
SAME_FIELD(LibInfo, tablePassword);
SAME_FIELD(LibInfo, createTime);
SAME_FIELD(LibInfo, modifyTime);
SAME_FIELD(LibInfo, languadCode);
SAME_FIELD(LibInfo, fieldNum);
SAME_FIELD(LibInfo, recNum);
// Records with a bytes member are compared through that member. Its declared type includes any
// array length, so a byte array of a different length fails the is_same half of the check even at
// offset zero.
SAME_FIELD(FieldDef, bytes);
// UserInfo is checked member by member. This also pins the positions that the user tests write
// into directly, such as UserName, UserIp and SuperPsw.
SAME_FIELD(UserInfo, UserID);
SAME_FIELD(UserInfo, UserName);
SAME_FIELD(UserInfo, Password);
SAME_FIELD(UserInfo, IsStop);
SAME_FIELD(UserInfo, LinkNum);
SAME_FIELD(UserInfo, ConCurrentNum);
SAME_FIELD(UserInfo, StartDate);
SAME_FIELD(UserInfo, EndDate);
SAME_FIELD(UserInfo, Rights);
SAME_FIELD(UserInfo, UserIp);
SAME_FIELD(UserInfo, IsUserIp);
SAME_FIELD(UserInfo, RightType);
SAME_FIELD(UserInfo, UserType);
SAME_FIELD(UserInfo, SuperPsw);
// UserRightInfo's unused member is checked too; dropping it on one side would move name to a
// different offset.
SAME_FIELD(UserRightInfo, unused);
SAME_FIELD(UserRightInfo, name);
// These four records are compared only through their bytes member, in the same way as FieldDef.
SAME_FIELD(LinkUserInfo, bytes);
SAME_FIELD(UserEditRecord, bytes);
SAME_FIELD(UserRightRecord, bytes);
SAME_FIELD(DbsUserRecord, bytes);
// Thirteen size checks, one for each record mapped above.
SAME_SIZE(RequestHeader);
SAME_SIZE(ReplyHeader);
SAME_SIZE(QueryId);
SAME_SIZE(FieldEntry);
SAME_SIZE(TableHead);
SAME_SIZE(LibInfo);
SAME_SIZE(FieldDef);
SAME_SIZE(UserInfo);
SAME_SIZE(UserRightInfo);
SAME_SIZE(LinkUserInfo);
SAME_SIZE(UserEditRecord);
SAME_SIZE(UserRightRecord);
SAME_SIZE(DbsUserRecord);

// The built library exports each of these names (tesslink_exported_symbols proves there are no
// others).
TEST(Signatures, LibraryExportsExactlyTheInterface) {
  // RTLD_NOW resolves every undefined symbol of the library while loading, so an unresolved
  // reference fails here rather than at a later call. RTLD_LOCAL keeps the library's symbols from
  // serving later loads in this process. The path comes from the TESSLINK_LIBRARY_PATH macro.
  void* library = dlopen(TESSLINK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  // dlerror gives the loader's reason when the library cannot be opened. ASSERT ends the test
  // here, so dlsym is never called with a null handle.
  ASSERT_NE(library, nullptr) << dlerror();
// #name stringizes each argument as the plain export name, because the renames were undone above.
// dlsym looks that name up in the loaded library, and the name is streamed into the failure so a
// missing export identifies itself.
#define FIND_EXPORT(name) EXPECT_NE(dlsym(library, #name), nullptr) << #name;
  // Expands to 87 lookups, one per listed export. Each is its own expectation, so one missing
  // export does not hide the others.
  TESSLINK_EXPORTS(FIND_EXPORT)
  dlclose(library);
}

}  // namespace
