/*
 * tesslink: the client library of the material library's database server.
 *
 * Every export performs one request: it opens a fresh TCP connection to the server (port 6718),
 * sends one request, reads one reply, closes the connection and turns the reply into its result
 * and its outputs. The library keeps no state between calls, so every export may be called from
 * several threads at once. A login is the `linkId` number the server hands out; the caller passes
 * it back with later requests.
 *
 * Conventions that hold for every export below (each comment adds what is particular to it):
 *   - serverAddress: dotted IPv4 text ("192.168.0.10"), no host names. NULL or a text that is not
 *     a dotted address counts as an unreachable server (transport code -12).
 *   - Texts are zero-terminated narrow texts in the system's ANSI code page, owned by the caller,
 *     and sent as they are. A text sent in a fixed field of N bytes is cut to N bytes and then
 *     travels without terminator. A NULL text is sent as an empty text.
 *   - Outputs are buffers and records owned by the caller; the library allocates nothing that
 *     outlives a call. A NULL output is skipped (the request is still made), unless the comment
 *     says otherwise.
 *   - Transport codes: -10 socket layer start-up failed (a Windows step; not returned on systems
 *     that need no start-up), -11 socket creation failed, -12 the
 *     connection failed, -13 sending failed, -14 waiting for the reply failed, -15 no usable
 *     reply (nothing received, a reply shorter than its 12-byte header, a length field below 12
 *     or beyond the request's capacity, the connection closed early, the time-out ran out, or a
 *     reply that contradicts the request). -1 is the generic failure. Other negative results are
 *     the server's own codes, passed on unchanged.
 *   - Result kinds: "status" gives the reply's result word, -1 on failure or an empty reply;
 *     "count" the result word, 0 on failure; "flag" the first reply byte, 0 on failure; "status or
 *     code" the result word, the transport code on failure, -1 for an empty reply; "length" the
 *     reply body's length or the transport code.
 *   - Untrusted input: every result word, length and record comes from the server. Counts and
 *     lengths are checked against the buffers this library fills, but values inside records
 *     (field entries, texts without terminator) must be checked by the reader before use.
 *   - The wait for a reply is bounded: 30 seconds for QRV_CLIENT_SYSTEM_*, 120 for the bulk record
 *     fetches, 60 for all others. The port can be changed with the environment variable
 *     QELDA_TESSLINK_PORT (read on every call; default 6718).
 *   - No export throws.
 */
#ifndef TESSLINK_TESSLINK_H
#define TESSLINK_TESSLINK_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define TESSLINK_CALL __stdcall
#else
#define TESSLINK_CALL
#endif

#if defined(_WIN32)
#define QRV_API
#else
#define QRV_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define QRV_STATIC_ASSERT(condition, message) static_assert(condition, message)
extern "C" {
#else
#define QRV_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

#pragma pack(push, 1)

/* ---- framing ------------------------------------------------------------------------------ */

/* The 12 bytes in front of every request. */
typedef struct RequestHeader {
  int32_t code;   /* request code */
  int32_t length; /* total request length in bytes, header included */
  int32_t link;   /* the caller's linkId for requests that name a login, else 0 */
} RequestHeader;

/* The 12 bytes in front of every reply. */
typedef struct ReplyHeader {
  int32_t word0;  /* not interpreted */
  int32_t length; /* total reply length in bytes, header included */
  int32_t word2;  /* not interpreted */
} ReplyHeader;

/* ---- queries ------------------------------------------------------------------------------ */

/* A query that lives on the server, from QRV_CLIENT_DoSQL until QRV_CLIENT_CloseQuery. */
typedef struct QueryId {
  int32_t handle;      /* assigned by the server */
  int32_t recordCount; /* number of records the query found */
  int32_t tag;         /* assigned by the server; sent back with the handle */
} QueryId;

/* One value of a bulk fetch: its bytes are data[offset, offset + length). Not checked by the
 * library: a reader must check both numbers against the data length before use. */
typedef struct FieldEntry {
  int32_t offset;
  int32_t length;
} FieldEntry;

/* The server's description of one table; the library reads only fieldCount. */
typedef struct TableHead {
  unsigned char head[428];
  int32_t fieldCount; /* number of FieldDef records that follow it in QRV_CLIENT_CreateDatabase */
  unsigned char tail[4];
} TableHead;

/* ---- databases, tables and fields --------------------------------------------------------- */

/* One library (database) of the server. Texts are zero-terminated within their fields as the
 * server sends them; a reader must not rely on the terminator. */
typedef struct LibInfo {
  char libpath[255];
  char libname[255];
  unsigned char reserved[2];
  int32_t datasize;
  int32_t version;
  int32_t subVersion;
  char tableName[128];
  char tableAliasName[128];
  char tableOwner[64];
  char tablePassword[64];
  char createTime[16];
  char modifyTime[16];
  int32_t languadCode;
  int32_t fieldNum;
  int32_t recNum;
} LibInfo;

/* The definition of one field of a new table; the server's layout, copied whole. */
typedef struct FieldDef {
  unsigned char bytes[216];
} FieldDef;

/* ---- users and rights --------------------------------------------------------------------- */

/* One user account. Texts are zero-terminated within their fields as the server sends them. */
typedef struct UserInfo {
  int32_t UserID;
  char UserName[16];
  char Password[8];
  int32_t IsStop;
  int32_t LinkNum;
  int32_t ConCurrentNum;
  char StartDate[12];
  char EndDate[12];
  int32_t Rights;
  char UserIp[1024];
  int32_t IsUserIp;
  int32_t RightType;
  int32_t UserType;
  char SuperPsw[8];
} UserInfo;

/* One right of a user. */
typedef struct UserRightInfo {
  int32_t unused; /* not read by the system */
  char name[260]; /* the right's name, zero-terminated as the server sends it */
} UserRightInfo;

/* The server's record of one login; copied whole. */
typedef struct LinkUserInfo {
  unsigned char bytes[72];
} LinkUserInfo;

/* The edit record of QRV_CLIENT_SYSTEM_UserEdit; the server's layout. */
typedef struct UserEditRecord {
  unsigned char bytes[1128];
} UserEditRecord;

/* The rights record of QRV_CLIENT_SYSTEM_SetUserRight; the server's layout. */
typedef struct UserRightRecord {
  unsigned char bytes[268];
} UserRightRecord;

/* The record QRV_CLIENT_SYSTEM_GetUserInfoFromDbs delivers; the server's layout. */
typedef struct DbsUserRecord {
  unsigned char bytes[264];
} DbsUserRecord;

#pragma pack(pop)

QRV_STATIC_ASSERT(sizeof(RequestHeader) == 12, "RequestHeader is 12 bytes");
QRV_STATIC_ASSERT(sizeof(ReplyHeader) == 12, "ReplyHeader is 12 bytes");
QRV_STATIC_ASSERT(sizeof(QueryId) == 12, "QueryId is 12 bytes");
QRV_STATIC_ASSERT(sizeof(FieldEntry) == 8, "FieldEntry is 8 bytes");
QRV_STATIC_ASSERT(sizeof(TableHead) == 436, "TableHead is 436 bytes");
QRV_STATIC_ASSERT(offsetof(TableHead, fieldCount) == 428, "TableHead.fieldCount at 428");
QRV_STATIC_ASSERT(sizeof(LibInfo) == 952, "LibInfo is 952 bytes");
QRV_STATIC_ASSERT(offsetof(LibInfo, datasize) == 512, "LibInfo.datasize at 512");
QRV_STATIC_ASSERT(offsetof(LibInfo, tableName) == 524, "LibInfo.tableName at 524");
QRV_STATIC_ASSERT(offsetof(LibInfo, languadCode) == 940, "LibInfo.languadCode at 940");
QRV_STATIC_ASSERT(offsetof(LibInfo, recNum) == 948, "LibInfo.recNum at 948");
QRV_STATIC_ASSERT(sizeof(FieldDef) == 216, "FieldDef is 216 bytes");
QRV_STATIC_ASSERT(sizeof(UserInfo) == 1112, "UserInfo is 1112 bytes");
QRV_STATIC_ASSERT(offsetof(UserInfo, UserIp) == 68, "UserInfo.UserIp at 68");
QRV_STATIC_ASSERT(offsetof(UserInfo, SuperPsw) == 1104, "UserInfo.SuperPsw at 1104");
QRV_STATIC_ASSERT(sizeof(UserRightInfo) == 264, "UserRightInfo is 264 bytes");
QRV_STATIC_ASSERT(sizeof(LinkUserInfo) == 72, "LinkUserInfo is 72 bytes");
QRV_STATIC_ASSERT(sizeof(UserEditRecord) == 1128, "UserEditRecord is 1128 bytes");
QRV_STATIC_ASSERT(sizeof(UserRightRecord) == 268, "UserRightRecord is 268 bytes");
QRV_STATIC_ASSERT(sizeof(DbsUserRecord) == 264, "DbsUserRecord is 264 bytes");

/* ============================================================================================ */
/* Logins and server administration                                                             */
/* ============================================================================================ */

/* Logs a user in (request 29). userName, password and userIp (the address of the end user the
 * login is made for) are sent in fields of 16, 8 and 16 bytes.
 * Returns the new linkId, or the server's negative code when it refuses the login (for example
 * -5005 wrong password, -5011 address not permitted); -1 when the exchange fails or the reply is
 * empty. NULL texts are sent empty. The linkId is the server's number: only its sign is
 * meaningful to the caller. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_Login(const char* serverAddress, const char* userName,
                                               const char* password, const char* userIp);

/* Ends the login linkId (request 30). Returns the result word, -1 on failure. No pointer argument
 * besides serverAddress. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_Logout(const char* serverAddress, int32_t linkId);

/* Asks whether the login linkId is still alive (request 28). Returns the first reply byte widened
 * to 0..255 (non-zero: alive), 0 on failure. No pointer argument besides serverAddress. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_IsLinkIdValid(const char* serverAddress, int32_t linkId);

/* Ends the login linkId on the server's side (request 34). Returns the length of the reply body
 * (0 or more; its content is not read) or the transport code. No pointer argument besides
 * serverAddress. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_KickOutUser(const char* serverAddress, int32_t linkId);

/* Reads the server's record of the login linkId (request 33) into *info (out, 72 bytes, zeroed
 * first, then filled from the reply). Returns the result word, the transport code on failure, -1
 * for an empty reply. A NULL info is skipped. The record is the server's and is not checked. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetUserInfo(const char* serverAddress, int32_t linkId,
                                                     LinkUserInfo* info);

/* Asks whether the account userId has a login open (request 65). Returns the result word, -1 on
 * failure. No pointer argument besides serverAddress. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_IsUserOnLine(const char* serverAddress, int32_t userId);

/* The number of logins the account userId has open (request 35). Returns the result word, -1 on
 * failure. No pointer argument besides serverAddress. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetUserCurLoginNum(const char* serverAddress,
                                                            int32_t userId);

/* The concurrency count of the account userId (request 36). Returns the result word, -1 on
 * failure. No pointer argument besides serverAddress. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetUserCurConcurrentNum(const char* serverAddress,
                                                                 int32_t userId);

/* Sets the server's two time-out values (request 10, naming the login linkId); their meaning is
 * the server's. Returns the first reply byte (non-zero: done), 0 on failure. No pointer argument
 * besides serverAddress. */
QRV_API unsigned char TESSLINK_CALL QRV_CLIENT_SetTimeOut(const char* serverAddress, int32_t linkId,
                                                          int32_t value1, int32_t value2);

/* Reads the server's two time-out values (request 11) into *value1 and *value2 (out, zeroed
 * first). Returns the result word, the transport code on failure, -1 for an empty reply. A NULL
 * output is skipped. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetTimeOut(const char* serverAddress, int32_t* value1,
                                                    int32_t* value2);

/* Sets the server's limit of open logins (request 12). Returns the first reply byte widened to
 * 0..255 (non-zero: done), 0 on failure. No pointer argument besides serverAddress. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SetMaxLinkNum(const char* serverAddress, int32_t number);

/* The server's limit of open logins (request 13). Returns the result word, 0 on failure. No
 * pointer argument besides serverAddress. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetMaxLinkNum(const char* serverAddress);

/* The number of logins open now (request 14). Returns the result word, 0 on failure. No pointer
 * argument besides serverAddress. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetCurLinkNum(const char* serverAddress);

/* Sets the server's concurrency limit (request 15). Returns the first reply byte widened to
 * 0..255 (non-zero: done), 0 on failure. No pointer argument besides serverAddress. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SetMaxConcurrentNum(const char* serverAddress,
                                                             int32_t number);

/* The server's concurrency limit (request 16). Returns the result word, 0 on failure. No pointer
 * argument besides serverAddress. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetMaxConcurrentNum(const char* serverAddress);

/* Pause (17) and resume (18) the server, switch its log on (19) and off (20), and read its log
 * state (21). Each returns the first reply byte (non-zero: done, or for the state: logging), 0 on
 * failure. No pointer argument besides serverAddress. */
QRV_API unsigned char TESSLINK_CALL QRV_CLIENT_SetServerPause(const char* serverAddress);
QRV_API unsigned char TESSLINK_CALL QRV_CLIENT_SetServerResume(const char* serverAddress);
QRV_API unsigned char TESSLINK_CALL QRV_CLIENT_SetServerLogOn(const char* serverAddress);
QRV_API unsigned char TESSLINK_CALL QRV_CLIENT_SetServerLogOff(const char* serverAddress);
QRV_API unsigned char TESSLINK_CALL QRV_CLIENT_GetServerLogStatus(const char* serverAddress);

/* The number of lines of the server's log file fileName (request 26; the name is sent in a
 * 256-byte field). Returns the result word, -1 on failure. A NULL fileName is sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetServerLogFileLineCount(const char* serverAddress,
                                                                   const char* fileName);

/* Reads line lineNo of the server's log file fileName (request 27) into text (out, at least 1025
 * bytes): the whole reply body (at most 1024 bytes) and a zero byte. Returns 1024 when a
 * non-empty reply arrived, -1 otherwise (text untouched). A NULL fileName is sent empty; a NULL
 * text is skipped. The line may itself contain zero bytes: it is the server's text. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetServerLogFileLine(const char* serverAddress,
                                                              const char* fileName, int32_t lineNo,
                                                              char* text);

/* Sets the name of the server's own account (request 24; at most 19 characters are meaningful,
 * 20 bytes are sent). Returns the result word, -1 on failure. A NULL name is sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SetServerUsername(const char* serverAddress,
                                                           const char* name);

/* Reads the name of the server's own account (request 25) into text (out, 128 bytes): the first
 * 128 bytes of the reply body, zero-padded, on success; untouched on failure. Always returns 128.
 * A NULL text is skipped. The text may lack a terminator when the server fills all 128 bytes. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetServerUsername(const char* serverAddress, char* text);

/* Sets the password of the server's own account (request 22; at most 19 characters are
 * meaningful). Returns the result word, -1 on failure. A NULL password is sent empty. The
 * password travels in the clear, as the server's protocol has it: use it on a trusted network. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SetServerPassword(const char* serverAddress,
                                                           const char* password);

/* Reads the password of the server's own account (request 23) into text (out, 128 bytes), as
 * QRV_CLIENT_GetServerUsername. Always returns 128. A NULL text is skipped. The caller should
 * clear the buffer once done with it. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetServerPassword(const char* serverAddress, char* text);

/* Tests whether the server accepts TCP connections: opens a connection to its port and closes it
 * at once, sending nothing. Returns 1 when the connection was made, 0 otherwise (NULL or invalid
 * address included). */
QRV_API unsigned char TESSLINK_CALL Is_QRV_SERVER_Running(const char* serverAddress);

/* ============================================================================================ */
/* Queries, records and views                                                                   */
/* ============================================================================================ */

/* Runs the SQL text sql for the login linkId (request 31; at most its first 10240 bytes are sent)
 * and delivers the query's identity in *queryId (out, zeroed first, filled on success). Returns
 * the result word (negative: the server's code, for example -5012), the transport code on
 * failure, -1 for an empty reply. A NULL sql is sent empty; a NULL queryId is skipped. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_DoSQL(const char* serverAddress, int32_t linkId,
                                               const char* sql, QueryId* queryId);

/* Reads record details (request 32); the five values are the server's and are passed in order.
 * The reply body and a zero byte go to buffer (out, capacity + 1 bytes). Returns the body length
 * or the transport code (-15 for a body longer than capacity). A NULL buffer is skipped; a
 * negative capacity returns -1 without a request. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_ReadRecordDetail(const char* serverAddress, int32_t linkId,
                                                          int32_t value1, int32_t value2,
                                                          int32_t value3, int32_t value4,
                                                          int32_t value5, char* buffer,
                                                          int32_t capacity);

/* Releases the query (handle, recordCount, tag) of the login linkId on the server (request 37).
 * Returns the result word, -1 on failure. No pointer argument besides serverAddress. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_CloseQuery(const char* serverAddress, int32_t linkId,
                                                    int32_t handle, int32_t recordCount,
                                                    int32_t tag);

/* Fetches up to recordNum records from record recordStart of the query (handle, recordCount,
 * tag), fieldCount values each, for the field numbers fieldNumbers[0..fieldCount) (request 64).
 * Outputs (owned by the caller, untouched unless records arrived in a valid reply):
 *   data:       capacity bytes; receives the data area (the values' bytes) when n > 0;
 *   entries:    room for recordNum * fieldCount entries; entry r * fieldCount + f locates field f
 *               of record r in data;
 *   dataLength: the server's data-length word.
 * Returns n, the number of records returned (a negative n is the server's code), or the
 * transport code; -15 when the reply holds more than recordNum records, or more entries than its
 * body; -1 without a request when fieldCount is outside 0..256, recordNum or capacity is
 * negative, or fieldNumbers is NULL while fieldCount > 0. NULL outputs are skipped. The entries
 * are the server's numbers: check each against the data length before reading a value. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_BulkGetRecord(
    const char* serverAddress, int32_t linkId, int32_t handle, int32_t recordCount, int32_t tag,
    int32_t fieldCount, const int32_t* fieldNumbers, int32_t recordStart, int32_t recordNum,
    char* data, int32_t capacity, FieldEntry* entries, int32_t* dataLength);

/* As QRV_CLIENT_BulkGetRecord (request 66), with the texts begin and end passed to the server in
 * 64-byte fields (each should be shorter than 64 bytes). NULL texts are sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_BulkGetRecordEx(
    const char* serverAddress, int32_t linkId, int32_t handle, int32_t recordCount, int32_t tag,
    int32_t fieldCount, const int32_t* fieldNumbers, int32_t recordStart, int32_t recordNum,
    char* data, int32_t capacity, FieldEntry* entries, int32_t* dataLength, const char* begin,
    const char* end);

/* Reads the description of the table tableName (request 48) into *head (out, zeroed first, filled
 * on success). Returns the result word, the transport code on failure, -1 for an empty reply. A
 * NULL tableName is sent empty; a NULL head is skipped. head->fieldCount is the server's number. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetTableHead(const char* serverAddress, int32_t linkId,
                                                      const char* tableName, TableHead* head);

/* Stores the SQL text sql as the view viewName (request 57; the name in a 256-byte field, at most
 * 10240 bytes of SQL). Returns the result word, -1 on failure. NULL texts are sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_CreateView(const char* serverAddress, int32_t linkId,
                                                    const char* viewName, const char* sql);

/* Deletes the view numbered viewNo (request 70). Returns the result word, -1 on failure. No
 * pointer argument besides serverAddress. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_DeleteView(const char* serverAddress, int32_t viewNo);

/* The number of views (request 67). Returns the result word, 0 on failure. No pointer argument
 * besides serverAddress. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetViewCount(const char* serverAddress);

/* Reads the name of the view viewNo (request 68) into text (out, at least 1021 bytes): the L
 * bytes of the reply's text and a zero byte. Returns L (a negative length word counts as 0, one
 * beyond the reply is cut to it); 0 with an empty text for an empty reply; the transport code on
 * failure (text untouched). A NULL text is skipped. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetViewName(const char* serverAddress, int32_t viewNo,
                                                     char* text);

/* Reads the SQL text of the view viewNo (request 69) into text (out, at least 11261 bytes), as
 * QRV_CLIENT_GetViewName. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetViewSql(const char* serverAddress, int32_t viewNo,
                                                    char* text);

/* Asks whether a view named viewName exists (request 72). Returns the first reply byte
 * (non-zero: it exists), 0 on failure. A NULL viewName is sent empty. */
QRV_API unsigned char TESSLINK_CALL QRV_CLIENT_IsViewNameExist(const char* serverAddress,
                                                               const char* viewName);

/* ============================================================================================ */
/* Databases, tables and fields                                                                 */
/* ============================================================================================ */

/* The number of libraries (request 38). Returns the result word, -1 on failure. No pointer
 * argument besides serverAddress. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetLibCount(const char* serverAddress);

/* Reads the description of library libNo (request 39; the server decides whether libraries count
 * from 0 or 1) into *info (out, zeroed first, filled on success). Returns the result word, the
 * transport code on failure, -1 for an empty reply. A NULL info is skipped. The texts of the
 * record are the server's: they may lack a terminator. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetLibInfo(const char* serverAddress, int32_t libNo,
                                                    LibInfo* info);

/* Reads a text about library fields (request 40; name in a 256-byte field, value passed on) into
 * text (out, at least 1021 bytes): the L bytes of the reply's text and a zero byte. Returns L (a
 * negative length word counts as 0, one beyond the reply is cut to it); for an empty reply 0 and
 * for a failed exchange its transport code, with the text untouched. A NULL name is sent empty; a
 * NULL text is skipped. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetLibFields(const char* serverAddress, int32_t linkId,
                                                      const char* name, int32_t value, char* text);

/* Appends to a database (request 41); text1 and text2 are the server's, sent in 255-byte fields.
 * Returns the result word, -1 on failure. NULL texts are sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_AppendDatabase(const char* serverAddress, int32_t linkId,
                                                        const char* text1, const char* text2);

/* Packs the database name (request 42). Returns the result word, -1 on failure. A NULL name is
 * sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_PackDatabase(const char* serverAddress, int32_t linkId,
                                                      const char* name);

/* Creates a database at path (request 43) with the table description head and its
 * head.fieldCount field definitions read from fields (in, the caller's array). Returns the result
 * word, -1 on failure; -1 without a request when head.fieldCount is negative or too large for one
 * request, or fields is NULL while head.fieldCount > 0. A NULL path is sent empty. The caller must
 * make head.fieldCount match the length of fields: the library cannot check it. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_CreateDatabase(const char* serverAddress, int32_t linkId,
                                                        const char* path, TableHead head,
                                                        const FieldDef* fields);

/* Re-indexes the database name (request 45). Returns the result word, -1 on failure. A NULL name
 * is sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_ReIndexDatabase(const char* serverAddress, int32_t linkId,
                                                         const char* name);

/* Re-indexes the database name from record recId (request 75). Returns the result word, -1 on
 * failure. A NULL name is sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_ReIndexDatabaseAtRecId(const char* serverAddress,
                                                                int32_t linkId, const char* name,
                                                                int32_t recId);

/* Adds a record of dataLength bytes from data (in) to the table tableName (request 44). Returns the
 * result word, -1 on failure; -1 without a request when dataLength is negative or too large for
 * one request, or data is NULL while dataLength > 0. A NULL tableName is sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_AddNewRecord(const char* serverAddress, int32_t linkId,
                                                      const char* tableName, int32_t dataLength,
                                                      const void* data);

/* Deletes a record (request 46); the four values are the server's and are passed in order.
 * Returns the result word, -1 on failure. No pointer argument besides serverAddress. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_DeleteRecord(const char* serverAddress, int32_t linkId,
                                                      int32_t value1, int32_t value2,
                                                      int32_t value3, int32_t value4);

/* Sets field data (request 56): the five values are the server's, followed by dataLength bytes
 * from data (in). Returns the result word, -1 on failure; -1 without a request when dataLength is
 * negative or too large for one request, or data is NULL while dataLength > 0. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SetFieldData(const char* serverAddress, int32_t value1,
                                                      int32_t value2, int32_t value3,
                                                      int32_t value4, int32_t value5,
                                                      const void* data, int32_t dataLength);

/* Does nothing: sends no request, reads no argument. Always returns 0. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_ModifyStru(void);

/* Opens the table tableName (request 58). Returns the result word (a table handle), -1 on
 * failure. A NULL tableName is sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_OpenTable(const char* serverAddress,
                                                   const char* tableName);

/* Closes the table tableHandle (request 59). Returns the result word, -1 on failure. No pointer
 * argument besides serverAddress. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_CloseTable(const char* serverAddress, int32_t tableHandle);

/* Drops the table tableName (request 54). Returns the result word, -1 on failure. A NULL
 * tableName is sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_DropTable(const char* serverAddress, int32_t linkId,
                                                   const char* tableName);

/* Import (60), start (61) and end (62) an append to the table tableName. Each returns the result
 * word, -1 on failure. A NULL tableName is sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_ImportTable(const char* serverAddress,
                                                     const char* tableName);
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_AppendStart(const char* serverAddress,
                                                     const char* tableName);
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_AppendEnd(const char* serverAddress,
                                                   const char* tableName);

/* Indexes the table tableName on column (request 63). Returns the result word, -1 on failure. A
 * NULL tableName is sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_IndexOnCol(const char* serverAddress,
                                                    const char* tableName, int32_t column);

/* Optimises the indexes of the table tableName (request 55). Returns the result word, -1 on
 * failure. A NULL tableName is sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_OpimizeIndex(const char* serverAddress, int32_t linkId,
                                                      const char* tableName);

/* Activate (76) and deactivate (77) the table tableName. Each returns the result word, -1 on
 * failure. A NULL tableName is sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_EnableTableActive(const char* serverAddress,
                                                           const char* tableName);
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_EnableTableDeActive(const char* serverAddress,
                                                             const char* tableName);

/* The handle of the table tableName (request 71). Returns the result word, -1 on failure. A NULL
 * tableName is sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetTableHandle(const char* serverAddress,
                                                        const char* tableName);

/* The number of fields of the table tableName (request 50). Returns the result word, -1 on
 * failure. A NULL tableName is sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetTableFieldCount(const char* serverAddress,
                                                            int32_t linkId, const char* tableName);

/* Reads the field information of the table tableName (request 49) into buffer (out, 262144
 * bytes): a non-empty reply body is copied whole, without terminator. Returns the body length or
 * the transport code. A NULL tableName is sent empty; a NULL buffer is skipped. The layout is the
 * server's. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetTableFieldInfo(const char* serverAddress,
                                                           int32_t linkId, const char* tableName,
                                                           char* buffer);

/* The handle of the column columnName of the table tableName (request 51). Returns the result
 * word, -1 on failure. NULL texts are sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetTableFieldColHandle(const char* serverAddress,
                                                                int32_t linkId,
                                                                const char* tableName,
                                                                const char* columnName);

/* The size of the table tableName (request 52). Returns the result word, -1 on failure. A NULL
 * tableName is sent empty. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetTableSize(const char* serverAddress, int32_t linkId,
                                                      const char* tableName);

/* Reads the path of the table tableName (request 53) into text (out, 256 bytes): set empty first,
 * then on success the 256 bytes after the result word. Always returns 256. A NULL tableName is
 * sent empty; a NULL text is skipped. The text lacks a terminator when the server fills all 256
 * bytes. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetTablePath(const char* serverAddress, int32_t linkId,
                                                      const char* tableName, char* text);

/* ============================================================================================ */
/* Users and rights                                                                             */
/* ============================================================================================ */

/* Reads the right type of the login linkId as text (request 74) into text (out, capacity + 1
 * bytes). Returns -1 without a request when linkId is 0 or less or capacity is negative; the
 * transport code on failure and 0 for an empty reply (text untouched in both); else the result
 * word R: when R >= 0 the text is the reply's L bytes and a zero byte (L cut to the reply), when R
 * is negative the text is empty; -15 when L exceeds capacity. A NULL text is skipped. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_GetUserRightType(const char* serverAddress, int32_t linkId,
                                                          char* text, int32_t capacity);

/* Lists up to count current logins (request 73) into records (out, room for count records).
 * Returns the number n of records delivered (a negative n is the server's code, nothing copied);
 * 0 without a request when count is above 1501 or negative; 0 when the exchange fails or the reply
 * holds more than count records or fewer records than it announces. A NULL records is skipped. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_BulkGetUserInfo(const char* serverAddress, int32_t count,
                                                         LinkUserInfo* records);

/* The QRV_CLIENT_SYSTEM_* family maintains user accounts (requests 1000 to 1017). Each returns
 * the server's result word, -1 when the exchange fails or the reply is empty. Names are sent in
 * 256-byte fields; NULL names are sent empty. Records passed in are sent whole. Records passed
 * out are filled from the reply on success and are skipped when NULL; they are the server's
 * data, with texts that may lack a terminator. Passwords travel in the clear, as the server's
 * protocol has it: use these on a trusted network. */

/* Adds the account user (1000). */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_UserAdd(const char* serverAddress, UserInfo user);
/* Edits an account with the server's edit record (1001). */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_UserEdit(const char* serverAddress,
                                                         UserEditRecord record);
/* Deletes the account userName (1002). */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_UserDelete(const char* serverAddress,
                                                           const char* userName);
/* Reads the account userName (1003) into *info (out; untouched on failure). */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_GetUserInfoFromUserName(const char* serverAddress,
                                                                        const char* userName,
                                                                        UserInfo* info);
/* Reads the account userId (1004) into *info (out; untouched on failure). */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_GetUserInfoFromUserId(const char* serverAddress,
                                                                      int32_t userId,
                                                                      UserInfo* info);
/* Stops (1005) and resumes (1006) the account userName. */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_SetUserStop(const char* serverAddress,
                                                            const char* userName);
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_SetUserResume(const char* serverAddress,
                                                              const char* userName);
/* The number of accounts (1007). */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_GetUserCount(const char* serverAddress);
/* Reads the account at position serialNo (1008) into *info (out, zeroed first). */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_UserInfoFromSn(const char* serverAddress,
                                                               int32_t serialNo, UserInfo* info);
/* Whether no account has the number userId (1009) or the name userName (1010). */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_IsUserIdUnique(const char* serverAddress,
                                                               int32_t userId);
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_IsUserNameUnique(const char* serverAddress,
                                                                 const char* userName);
/* Sets one right with the server's rights record (1011). */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_SetUserRight(const char* serverAddress,
                                                             UserRightRecord record);
/* The number of rights of the account userId (1012). */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_GetUserRightCount(const char* serverAddress,
                                                                  int32_t userId);
/* Reads right serialNo of the account userId (1013) into *info (out, zeroed first). */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_GetUserRightInfoFromSn(const char* serverAddress,
                                                                       int32_t userId,
                                                                       int32_t serialNo,
                                                                       UserRightInfo* info);
/* The number of accounts of the database dbName (1014). */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_GetUserCountFromDbs(const char* serverAddress,
                                                                    const char* dbName);
/* Reads user serialNo of the database dbName (1015) into record (out, 264 bytes: a DbsUserRecord;
 * untouched on failure). */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_GetUserInfoFromDbs(const char* serverAddress,
                                                                   const char* dbName,
                                                                   int32_t serialNo, void* record);
/* Deletes every right of the account userId (1016). */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_DeleteAllUserRights(const char* serverAddress,
                                                                    int32_t userId);
/* The number of records of the database dbName (1017). */
QRV_API int32_t TESSLINK_CALL QRV_CLIENT_SYSTEM_GetRecCountFromDbs(const char* serverAddress,
                                                                   const char* dbName);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TESSLINK_TESSLINK_H */
