// Schema and first-start content of the server's database.
#include "servers/dbserver/server_schema.h"

#include <sqlite3.h>

#include "servers/dbserver/account_store.h"
#include "servers/dbserver/catalog_store.h"
#include "servers/dbserver/settings_store.h"
#include "servers/dbserver/support_names.h"
#include "servers/dbserver/wire_buffer.h"

namespace dbserver {
namespace {

// One row of the demo library. The text fields are converted by ToGb2312 before they are stored,
// while file and created are stored as written. created has 14 digits, matching the width given
// for its column below.
struct SampleMaterial {
  const char* title;
  const char* subject;
  const char* kind;
  const char* file;
  int size;
  const char* created;
};

constexpr SampleMaterial kSamples[] = {
    {"春晓 朗读与赏析", "语文", "音频", "\\materials\\chunxiao.pkg", 183240, "20230904083000"},
    {"分数的初步认识", "数学", "动画", "\\materials\\fenshu.pkg", 524288, "20230911101500"},
    {"英语听力 第一单元", "英语", "听力", "\\materials\\listen01.pkg", 1048576, "20230915140000"},
    {"长江的源头与流域", "地理", "网页", "\\materials\\changjiang.pkg", 262144, "20231009090000"},
    {"牛顿第一定律演示", "物理", "动画", "\\materials\\newton1.pkg", 786432, "20231016103000"},
    {"水的电解实验", "化学", "视频", "\\materials\\water.pkg", 2097152, "20231023150000"},
    {"民歌 茉莉花", "音乐", "音频", "\\materials\\molihua.pkg", 393216, "20231106110000"},
    {"丝绸之路上的城市", "历史", "网页", "\\materials\\silkroad.pkg", 327680, "20231113084500"},
};

constexpr const char* kLibraryName = "教学素材库";

// Builds the demo library in this order: the table and its rows, the column details, the library
// entry and its handle, then a view. SeedIfEmpty calls it inside its transaction.
void SeedLibrary(SqliteDb& db, Clock& clock) {
  db.Exec(
      "CREATE TABLE materials(id INTEGER PRIMARY KEY, title TEXT NOT NULL, subject TEXT, "
      "kind TEXT, file TEXT, size INTEGER, created TEXT)");
  for (const SampleMaterial& s : kSamples) {
    // Prepared anew for each sample and run at once; the bound parameters ?1 to ?6 follow the
    // order of the column list.
    db.Prepare(
          "INSERT INTO materials(title, subject, kind, file, size, created) "
          "VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
        .Bind(1, ToGb2312(s.title))
        .Bind(2, ToGb2312(s.subject))
        .Bind(3, ToGb2312(s.kind))
        .Bind(4, std::string_view(s.file))
        .Bind(5, int64_t{s.size})
        .Bind(6, std::string_view(s.created))
        .Run();
  }
  CatalogStore catalog(db);
  // One entry per column of the CREATE TABLE above, by the same names, with id as the primary key
  // and title as not-null, as declared there.
  const std::vector<ColumnInfo> details = {
      {"id", ToGb2312("编号"), kFieldInteger, 10, 0, kFieldPrimaryKey},
      {"title", ToGb2312("标题"), kFieldText, 80, 0, kFieldNotNull},
      {"subject", ToGb2312("学科"), kFieldText, 20, 0, 0},
      {"kind", ToGb2312("类型"), kFieldText, 20, 0, 0},
      {"file", ToGb2312("文件"), kFieldText, 255, 0, 0},
      {"size", ToGb2312("大小"), kFieldInteger, 10, 0, 0},
      {"created", ToGb2312("创建时间"), kFieldText, 14, 0, 0},
  };
  catalog.SetFieldDetails("materials", details);
  Library library;
  library.libpath = ToGb2312("\\qelda\\教学素材库");
  library.libname = ToGb2312(kLibraryName);
  library.tableName = "materials";
  library.alias = ToGb2312("教学素材");
  library.owner = "admin";
  // A new library starts with its modified time equal to its created time.
  library.created = LocalStamp(clock.Now());
  library.modified = library.created;
  catalog.AddLibrary(library);
  // Its result is not used; CreateDatabase and ImportTable likewise call HandleOf right after
  // AddLibrary.
  catalog.HandleOf("materials");

  // One text is used both to create the real view and to record it with AddView, so the two cannot
  // disagree.
  constexpr const char* kViewSql = "SELECT id, title, subject FROM materials ORDER BY created DESC";
  db.Exec((std::string("CREATE VIEW recent_materials AS ") + kViewSql).c_str());
  catalog.AddView("recent_materials", kViewSql);
}

// The administrator gets every right through kAllRights and kRightTypeAll, with no per-library
// rows.
void SeedAdministrator(SqliteDb& db, const SeedSettings& settings, RandomSource& random) {
  UserAccount admin;
  admin.name = "admin";
  admin.passwordHash = HashPassword(settings.adminPassword, settings.kdfIterations, random);
  admin.rights = kAllRights;
  admin.rightType = kRightTypeAll;
  admin.userType = kUserAdministrator;
  AccountStore(db).Add(admin);
}

// Four demo accounts, all with the demo password, each hashed by its own HashPassword call. Two of
// them get per-library rights, while guest and graduate carry their rights in the account itself.
void SeedDemoUsers(SqliteDb& db, const SeedSettings& settings, RandomSource& random) {
  AccountStore accounts(db);
  const auto hash = [&](const std::string& password) {
    return HashPassword(password, settings.kdfIterations, random);
  };

  UserAccount teacher;
  teacher.name = "teacher";
  teacher.passwordHash = hash(settings.demoPassword);
  teacher.linkNum = 10;
  teacher.concurrentNum = 10;
  teacher.userType = kUserTeacher;
  const int32_t teacherId = accounts.Add(teacher);
  // Rights are keyed by the library name in GB2312, the same bytes SeedLibrary stores as libname,
  // so the two conversions must stay the same.
  accounts.SetRight(teacherId, ToGb2312(kLibraryName), kRightQuery | kRightAdd | kRightModify);

  UserAccount student;
  student.name = "student";
  student.passwordHash = hash(settings.demoPassword);
  student.linkNum = 3;
  student.concurrentNum = 3;
  // These ranges apply to the student only because isUserIp is set on the next line.
  student.userIp = "127.0.0.0/8, 10.0.0.0/8, 192.168.0.0/16";
  student.isUserIp = 1;
  const int32_t studentId = accounts.Add(student);
  accounts.SetRight(studentId, ToGb2312(kLibraryName), kRightQuery);

  UserAccount guest;  // stopped
  guest.name = "guest";
  guest.passwordHash = hash(settings.demoPassword);
  guest.isStop = 1;
  guest.rights = kRightQuery;
  accounts.Add(guest);

  UserAccount graduate;  // validity ended
  graduate.name = "graduate";
  graduate.passwordHash = hash(settings.demoPassword);
  graduate.startDate = "1998-09-01";
  graduate.endDate = "2001-07-31";
  graduate.rights = kRightQuery;
  accounts.Add(graduate);
}

}  // namespace

// Every statement uses IF NOT EXISTS, so on an existing file it leaves the tables as they are,
// even where their columns differ from these. The demo materials table is not part of this schema;
// only SeedLibrary creates it.
void CreateSchema(SqliteDb& db) {
  db.Exec(R"sql(
    CREATE TABLE IF NOT EXISTS srv_settings(key TEXT PRIMARY KEY, value);
    CREATE TABLE IF NOT EXISTS srv_users(
      user_id INTEGER PRIMARY KEY,
      name TEXT NOT NULL UNIQUE,
      password_hash TEXT NOT NULL,
      super_hash TEXT NOT NULL DEFAULT '',
      is_stop INTEGER NOT NULL DEFAULT 0,
      link_num INTEGER NOT NULL DEFAULT 0,
      concurrent_num INTEGER NOT NULL DEFAULT 0,
      start_date TEXT NOT NULL DEFAULT '',
      end_date TEXT NOT NULL DEFAULT '',
      rights INTEGER NOT NULL DEFAULT 0,
      user_ip TEXT NOT NULL DEFAULT '',
      is_user_ip INTEGER NOT NULL DEFAULT 0,
      right_type INTEGER NOT NULL DEFAULT 0,
      user_type INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE IF NOT EXISTS srv_rights(
      user_id INTEGER NOT NULL,
      name TEXT NOT NULL,
      rights INTEGER NOT NULL,
      PRIMARY KEY(user_id, name));
    CREATE TABLE IF NOT EXISTS srv_libraries(
      lib_id INTEGER PRIMARY KEY,
      libpath TEXT NOT NULL,
      libname TEXT NOT NULL UNIQUE,
      table_name TEXT NOT NULL UNIQUE,
      alias TEXT NOT NULL DEFAULT '',
      owner TEXT NOT NULL DEFAULT '',
      created TEXT NOT NULL DEFAULT '',
      modified TEXT NOT NULL DEFAULT '',
      version INTEGER NOT NULL DEFAULT 1,
      sub_version INTEGER NOT NULL DEFAULT 0,
      language INTEGER NOT NULL DEFAULT 1);
    CREATE TABLE IF NOT EXISTS srv_tables(
      handle INTEGER PRIMARY KEY,
      name TEXT NOT NULL UNIQUE,
      active INTEGER NOT NULL DEFAULT 1);
    CREATE TABLE IF NOT EXISTS srv_fields(
      table_name TEXT NOT NULL,
      name TEXT NOT NULL,
      alias TEXT NOT NULL DEFAULT '',
      type INTEGER NOT NULL DEFAULT 0,
      width INTEGER NOT NULL DEFAULT 0,
      decimals INTEGER NOT NULL DEFAULT 0,
      PRIMARY KEY(table_name, name));
    CREATE TABLE IF NOT EXISTS srv_suspended_indexes(
      table_name TEXT NOT NULL,
      index_name TEXT NOT NULL,
      sql TEXT NOT NULL);
    CREATE TABLE IF NOT EXISTS srv_views(
      view_id INTEGER PRIMARY KEY,
      name TEXT NOT NULL UNIQUE,
      sql TEXT NOT NULL);
  )sql");
}

void SeedIfEmpty(SqliteDb& db, const SeedSettings& settings, Clock& clock, RandomSource& random) {
  // Seeds at most once: any existing account stops it. With --no-demo and no admin password, the
  // file keeps empty tables, and a later start that supplies a password seeds the administrator
  // then.
  if (AccountStore(db).Count() > 0 || (!settings.demo && settings.adminPassword.empty())) return;
  // One transaction around all the seeding, committed only after the last step.
  SqliteTransaction transaction(db);
  SeedAdministrator(db, settings, random);
  if (settings.demo) {
    SeedDemoUsers(db, settings, random);
    SeedLibrary(db, clock);
  }
  // Written on every seeding, with the demo or without it.
  SettingsStore(db).SetText(setting::kServerUsername, "qelda");
  transaction.Commit();
}

ServerDatabase::ServerDatabase(const std::filesystem::path& path, const SeedSettings& seed,
                               Clock& clock, RandomSource& random)
    : m_db(path) {
  // The raw handle is needed for the sqlite3_db_config and sqlite3_limit calls.
  sqlite3* db = m_db.Handle();
  // Because the file serves client SQL, defensive mode blocks statements that could corrupt the
  // file directly, and the next call stops SQL functions from running out of the schema's views
  // and triggers unless they are marked innocuous.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  // 16 << 20 = 16,777,216 bytes is the largest string or blob a statement may make.
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 16 << 20);
  // In WAL mode readers do not wait for the writer. With synchronous NORMAL, a commit does not
  // wait for a disk sync.
  m_db.Exec("PRAGMA journal_mode = WAL");
  m_db.Exec("PRAGMA synchronous = NORMAL");
  // The schema must exist before SeedIfEmpty counts accounts in srv_users.
  CreateSchema(m_db);
  SeedIfEmpty(m_db, seed, clock, random);
}

}  // namespace dbserver
