// Fixed-size records of the client protocol as this server lays them out. Records whose layout the
// client fixes keep its field names; the others (LinkUserRecord, TableHeadRecord, FieldDefRecord,
// UserEditRecord, UserRightRecord, DbsUserRecord, and the reply bodies in README.md) are ours.
// All integers are little-endian i32; texts are zero-padded, cut at the field size.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace dbserver {

static_assert(std::endian::native == std::endian::little,
              "records are copied as they lie in memory");

#pragma pack(push, 1)

struct QueryIdRecord {
  int32_t handle;
  int32_t recordCount;
  int32_t tag;
};

struct FieldEntryRecord {
  int32_t offset;  // within the data area; -1 with length -1 for NULL
  int32_t length;
};

// TableHead (436 bytes): only fieldCount at 428 is fixed by the client.
struct TableHeadRecord {
  char tableName[128];
  char tableAliasName[128];
  char tableOwner[64];
  char createTime[16];  // "YYYYMMDDHHMMSS"
  char modifyTime[16];
  int32_t recNum;
  int32_t languadCode;
  unsigned char reserved[68];
  int32_t fieldCount;
  unsigned char tail[4];
};

// FieldDef (216 bytes): one field of a new table.
struct FieldDefRecord {
  char fieldName[128];
  char aliasName[64];
  int32_t type;      // FieldType below
  int32_t width;     // advisory, kept for GetTableFieldInfo
  int32_t decimals;  // advisory
  int32_t flags;     // FieldFlag bits below
  unsigned char reserved[8];
};

enum FieldType : int32_t { kFieldText = 0, kFieldInteger = 1, kFieldReal = 2, kFieldBlob = 3 };
enum FieldFlag : int32_t { kFieldPrimaryKey = 1, kFieldNotNull = 2 };

struct LibInfoRecord {
  char libpath[255];
  char libname[255];
  unsigned char reserved[2];
  int32_t datasize;
  int32_t version;
  int32_t subVersion;
  char tableName[128];
  char tableAliasName[128];
  char tableOwner[64];
  char tablePassword[64];  // always blank
  char createTime[16];
  char modifyTime[16];
  int32_t languadCode;
  int32_t fieldNum;
  int32_t recNum;
};

struct UserInfoRecord {
  int32_t UserID;
  char UserName[16];
  char Password[8];  // blank in every reply
  int32_t IsStop;
  int32_t LinkNum;        // most logins open at once; 0 = no limit of its own
  int32_t ConCurrentNum;  // most queries open at once; 0 = no limit of its own
  char StartDate[12];     // "YYYY-MM-DD" or empty
  char EndDate[12];       // "YYYY-MM-DD" or empty
  int32_t Rights;         // RightBit mask, applies to every table
  char UserIp[1024];      // address list, see README.md
  int32_t IsUserIp;
  int32_t RightType;  // 0 rights as granted, 1 every right everywhere
  int32_t UserType;   // 0 student, 1 teacher, 2 administrator
  char SuperPsw[8];   // blank in every reply
};

enum RightBit : int32_t {
  kRightQuery = 1,
  kRightAdd = 2,
  kRightDelete = 4,
  kRightModify = 8,
  kRightCreate = 16,
  kAllRights = 31,
};
enum UserTypeValue : int32_t { kUserStudent = 0, kUserTeacher = 1, kUserAdministrator = 2 };
enum RightTypeValue : int32_t { kRightTypeGranted = 0, kRightTypeAll = 1 };

// The edit record of SYSTEM_UserEdit (1128 bytes): the account is found by info.UserID.
struct UserEditRecord {
  UserInfoRecord info;
  int32_t editFlags;  // EditFlag bits: which secret fields to change (replies carry them blank)
  unsigned char reserved[12];
};
enum EditFlag : int32_t { kEditPassword = 1, kEditSuperPsw = 2 };

// One right of a user, as set (268 bytes) and as listed (UserRightInfo, 264 bytes).
struct UserRightRecord {
  int32_t userId;
  int32_t rights;  // RightBit mask on the named library or table; 0 removes the right
  char name[260];
};
struct UserRightInfoRecord {
  int32_t rights;
  char name[260];
};

// One user holding a right on a library (SYSTEM_GetUserInfoFromDbs, 264 bytes).
struct DbsUserRecord {
  int32_t userId;
  int32_t rights;
  char userName[256];
};

// One login (LinkUserInfo, 72 bytes).
struct LinkUserRecord {
  int32_t linkId;
  int32_t userId;
  char userName[16];
  char userIp[16];     // the address sent with the login
  int32_t loginTime;   // seconds since 1970
  int32_t lastActive;  // seconds since 1970
  int32_t openQueries;
  int32_t requestCount;
  int32_t rightType;
  int32_t userType;
  unsigned char reserved[8];
};

#pragma pack(pop)

static_assert(sizeof(QueryIdRecord) == 12);
static_assert(sizeof(FieldEntryRecord) == 8);
static_assert(sizeof(TableHeadRecord) == 436);
static_assert(offsetof(TableHeadRecord, fieldCount) == 428);
static_assert(sizeof(FieldDefRecord) == 216);
static_assert(sizeof(LibInfoRecord) == 952);
static_assert(offsetof(LibInfoRecord, datasize) == 512);
static_assert(offsetof(LibInfoRecord, recNum) == 948);
static_assert(sizeof(UserInfoRecord) == 1112);
static_assert(offsetof(UserInfoRecord, UserIp) == 68);
static_assert(offsetof(UserInfoRecord, SuperPsw) == 1104);
static_assert(sizeof(UserEditRecord) == 1128);
static_assert(sizeof(UserRightRecord) == 268);
static_assert(sizeof(UserRightInfoRecord) == 264);
static_assert(sizeof(DbsUserRecord) == 264);
static_assert(sizeof(LinkUserRecord) == 72);

}  // namespace dbserver
