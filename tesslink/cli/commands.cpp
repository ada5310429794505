// tesscli's commands over the client library. Texts typed by the user (UTF-8) are converted to
// the server's ANSI code page before they are sent; texts from the server are converted back
// and cleaned of control characters before they are shown.
#include "tesslink/cli/commands.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/core/terminal_text.h"
#include "platform/core/unique_fd.h"
#include "tesslink/cli/text_table.h"
#include "tesslink/tesslink.h"

namespace tesscli {
namespace {

// Records asked for in each BulkGetRecord call of Sql; the entries buffer holds one such page of
// records times the fields shown.
constexpr int32_t kPageRecords = 500;
// The data buffer for one page, 4 MiB, also the bound each field entry is checked against before
// it is read.
constexpr int32_t kPageCapacity = 4 << 20;
// FieldsOf asks for zero records, so this small buffer is all it passes.
constexpr int32_t kProbeCapacity = 64;
// The buffer that GetServerLogFileLine writes one line into in ShowLogLines.
constexpr int32_t kLogLineBufferSize = 1025;
constexpr int32_t kDefaultLogLines = 20;

// A fixed text field of a record: up to its terminator or its end, shown safely.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  // strnlen stops at N, so a field that fills its whole array without a terminator is taken whole
  // and nothing past it is read.
  return platform::AnsiToTerminalText(std::string_view(field, strnlen(field, N)));
}

// Same rule as the command-line parser: the whole text must be one decimal int32, else nullopt.
std::optional<int32_t> ParseNumber(const std::string& text) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end || text.empty()) return std::nullopt;
  return value;
}

// This machine's address on the route to server (no packet is sent); 127.0.0.1 when unknown.
std::string LocalAddressTowards(const std::string& server) {
  std::string local = "127.0.0.1";
  // A datagram socket whose descriptor UniqueFd closes on every return path.
  const platform::UniqueFd socketFd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socketFd.IsOpen()) return local;
  const int fd = socketFd.Get();
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  // On a datagram socket connect only fixes the peer, which lets the kernel choose a route and
  // source address; the port number does not matter for that.
  remote.sin_port = htons(6718);
  sockaddr_in self{};
  socklen_t size = sizeof self;
  char text[INET_ADDRSTRLEN];
  if (inet_pton(AF_INET, server.c_str(), &remote.sin_addr) == 1 &&
      connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&self), &size) == 0 &&
      inet_ntop(AF_INET, &self.sin_addr, text, sizeof text) != nullptr) {
    local = text;
  }
  return local;
}

// Runs one parsed command; it keeps references to the context and its options, so both must
// outlive it, and m_server points into options.server.
class Runner {
 public:
  explicit Runner(const CommandContext& context)
      : m_context(context), m_options(context.options), m_server(context.options.server.c_str()) {}

  int Run();

 private:
  int Ping();
  int Sql();
  int Libraries();
  int Users();
  int User();
  int Status();
  int SetLimit(bool links);
  int SetTimeOuts();
  int PauseOrResume(bool pause);
  int Log();
  int ShowLogLines(const std::string& file);

  // Logs in for commands that need a login; 0 or a failure exit status in `exit`.
  std::optional<int32_t> Login(int& exit);
  // The result of logging out is not checked; each command that logs in calls this on every path
  // after a successful login.
  void Logout(int32_t linkId) { QRV_CLIENT_Logout(m_server, linkId); }
  std::optional<std::vector<int32_t>> FieldsOf(int32_t linkId, const QueryId& id, int& exit);

  int Failed(int32_t code, const std::string& what) {
    // Requests of the status kind say only -1; tell an unreachable server apart.
    if (code == -1 && Is_QRV_SERVER_Running(m_server) == 0) code = -12;
    // The message comes from MessageForCode in the context's language and is followed by the
    // numeric code; the exit status is always kExitFailed.
    m_context.err << "tesscli: " << what << ": " << MessageForCode(code, m_context.language) << " ("
                  << code << ")\n";
    return kExitFailed;
  }
  // For calls that answer only done or not done, so there is no code to translate.
  int Refused(const std::string& what) {
    m_context.err << "tesscli: " << what << "\n";
    return kExitFailed;
  }
  int Usage(const std::string& text) {
    m_context.err << "tesscli: " << text << " (see --help)\n";
    return kExitUsage;
  }
  // An exact count: "log on x" has two arguments and fails HasArguments(1).
  bool HasArguments(size_t count) const { return m_options.arguments.size() == count; }
  // A user's text in the server's code page; nullopt (with a message) when it cannot be.
  std::optional<std::string> ServerText(const std::string& utf8, const char* what) {
    // nullopt when the text has characters the server's code page lacks; callers then return
    // kExitUsage without contacting the server.
    std::optional<std::string> ansi = platform::Utf8ToAnsi(utf8);
    if (!ansi)
      m_context.err << "tesscli: the " << what << " cannot be written in the server's code page\n";
    return ansi;
  }

  const CommandContext& m_context;
  const CliOptions& m_options;
  const char* m_server;
};

// A command runs only with its exact argument count; otherwise a known command gets its own usage
// text, and anything else gets "unknown command".
int Runner::Run() {
  const std::string& command = m_options.command;
  const size_t argumentCount = m_options.arguments.size();
  if (command == "ping" && argumentCount == 0) return Ping();
  if (command == "sql" && argumentCount == 1) return Sql();
  if (command == "libs" && argumentCount == 0) return Libraries();
  if (command == "users" && argumentCount == 0) return Users();
  if (command == "user" && argumentCount == 1) return User();
  if (command == "status" && argumentCount == 0) return Status();
  if (command == "set-max-links" && argumentCount == 1) return SetLimit(true);
  if (command == "set-max-concurrent" && argumentCount == 1) return SetLimit(false);
  if (command == "set-timeouts" && argumentCount == 2) return SetTimeOuts();
  if (command == "pause" && argumentCount == 0) return PauseOrResume(true);
  if (command == "resume" && argumentCount == 0) return PauseOrResume(false);
  // log takes one to four arguments; Log sorts out which are valid.
  if (command == "log" && argumentCount >= 1) return Log();
  // Built once on first use and only read afterwards.
  static const std::map<std::string, const char*> kUsages = {
      {"ping", "ping takes no argument"},
      {"sql", "sql takes one SQL statement (quote it)"},
      {"libs", "libs takes no argument"},
      {"users", "users takes no argument"},
      {"user", "user takes one user name"},
      {"status", "status takes no argument"},
      {"set-max-links", "set-max-links takes one number"},
      {"set-max-concurrent", "set-max-concurrent takes one number"},
      {"set-timeouts", "set-timeouts takes two numbers"},
      {"pause", "pause takes no argument"},
      {"resume", "resume takes no argument"},
      {"log", "log needs on, off, lines <file> or show <file>"},
  };
  const auto usage = kUsages.find(command);
  return Usage(usage != kUsages.end() ? usage->second : "unknown command " + command);
}

int Runner::Ping() {
  // -12 is the same code Failed substitutes for a -1 from a server that does not answer.
  if (Is_QRV_SERVER_Running(m_server) == 0) return Failed(-12, m_options.server);
  m_context.out << "The server at " << m_options.server << " accepts connections.\n";
  return kExitDone;
}

std::optional<int32_t> Runner::Login(int& exit) {
  // Checks come before any network call: a user, a name convertible to the server's code page,
  // then a password, so usage errors never reach the server.
  if (m_options.user.empty()) {
    exit = Usage("this command logs in: give the user with --user or $TESSCLI_USER");
    return std::nullopt;
  }
  const std::optional<std::string> user = ServerText(m_options.user, "user name");
  if (!user) {
    exit = kExitUsage;
    return std::nullopt;
  }
  // A --password value wins; otherwise askPassword supplies one or nullopt.
  std::optional<std::string> password =
      m_options.password ? m_options.password : m_context.askPassword();
  if (!password) {
    exit = Usage("no password: set $TESSCLI_PASSWORD or run on a terminal to be asked");
    return std::nullopt;
  }
  const std::string clientIp =
      m_options.clientIp.empty() ? LocalAddressTowards(m_options.server) : m_options.clientIp;
  const int32_t linkId =
      QRV_CLIENT_Login(m_server, user->c_str(), password->c_str(), clientIp.c_str());
  // The local copy of the password is zeroed as soon as the login call returns, whatever the
  // result.
  std::fill(password->begin(), password->end(), '\0');
  if (linkId < 0) {
    exit = Failed(linkId, "login as " + m_options.user);
    return std::nullopt;
  }
  return linkId;
}

// The field numbers to show: those given, or every field the server accepts, found by asking
// for no records of field 0, 1, 2, ... until it refuses one.
std::optional<std::vector<int32_t>> Runner::FieldsOf(int32_t linkId, const QueryId& id, int& exit) {
  // Fields given with --fields are used as they are, without checking them against the query.
  if (!m_options.fields.empty()) return m_options.fields;
  std::vector<int32_t> fields;
  char data[kProbeCapacity];
  FieldEntry entry;
  int32_t dataLength = 0;
  // At most 256 fields are probed: a refusal at field 0 is an error, and a later one ends the
  // list, so a 5-field table answers for 0 to 4 and gives {0, 1, 2, 3, 4}.
  for (int32_t field = 0; field < 256; ++field) {
    const int32_t result =
        QRV_CLIENT_BulkGetRecord(m_server, linkId, id.handle, id.recordCount, id.tag, 1, &field, 0,
                                 0, data, kProbeCapacity, &entry, &dataLength);
    if (result < 0) {
      if (field == 0) {
        exit = Failed(result, "reading the fields of the query");
        return std::nullopt;
      }
      break;
    }
    fields.push_back(field);
  }
  return fields;
}

int Runner::Sql() {
  // The statement is converted before logging in, so text the code page cannot hold never costs a
  // login.
  const std::optional<std::string> sql = ServerText(m_options.arguments[0], "SQL statement");
  if (!sql) return kExitUsage;
  int exit = kExitDone;
  const std::optional<int32_t> linkId = Login(exit);
  if (!linkId) return exit;
  QueryId id{};
  const int32_t result = QRV_CLIENT_DoSQL(m_server, *linkId, sql->c_str(), &id);
  if (result < 0) {
    Logout(*linkId);
    return Failed(result, "the query");
  }
  // A query with neither handle nor tag has no records to fetch, so only the server's answer is
  // printed.
  if (id.handle == 0 && id.tag == 0) {
    Logout(*linkId);
    m_context.out << "Done; the server answered " << result << ".\n";
    return kExitDone;
  }

  std::vector<std::vector<std::string>> rows;
  // On failure exit is already set; the table is skipped, but the query is still closed and the
  // link logged out below.
  const std::optional<std::vector<int32_t>> fields = FieldsOf(*linkId, id, exit);
  if (fields) {
    const int32_t fieldCount = static_cast<int32_t>(fields->size());
    // Computed in 64 bits so from plus limit cannot overflow: 1200 records, --from 100, --limit
    // 500 gives end 600; without a limit end is 1200, and --from 2000 gives end 1200, so no page
    // is asked for.
    const int64_t wanted = m_options.limit ? *m_options.limit : id.recordCount;
    const int32_t end =
        static_cast<int32_t>(std::min<int64_t>(id.recordCount, int64_t{m_options.from} + wanted));
    std::vector<char> data(kPageCapacity);
    std::vector<FieldEntry> entries(static_cast<size_t>(kPageRecords) * fieldCount);
    // Pages of at most 500 records: from 0 to an end of 1200 asks for 500, 500 and then 200.
    for (int32_t start = m_options.from; start < end;) {
      int32_t dataLength = 0;
      const int32_t count =
          QRV_CLIENT_BulkGetRecord(m_server, *linkId, id.handle, id.recordCount, id.tag, fieldCount,
                                   fields->data(), start, std::min(kPageRecords, end - start),
                                   data.data(), kPageCapacity, entries.data(), &dataLength);
      // A failed page stops the fetching, but the records already read are still printed and exit
      // keeps the failure.
      if (count < 0) {
        exit = Failed(count, "fetching records");
        break;
      }
      // A page of no records ends the loop, which would otherwise ask for the same start forever.
      if (count == 0) break;
      for (int32_t r = 0; r < count; ++r) {
        std::vector<std::string>& row = rows.emplace_back();
        for (int32_t f = 0; f < fieldCount; ++f) {
          // Entries are record by record, each record's fields in a row: record r, field f is at r
          // * fieldCount + f.
          const FieldEntry& entry = entries[static_cast<size_t>(r) * fieldCount + f];
          // Entries are the server's numbers: a value outside the buffer shows as empty.
          const bool isInside = entry.offset >= 0 && entry.length >= 0 &&
                                int64_t{entry.offset} + entry.length <= kPageCapacity;
          // An entry with offset 4194300 and length 10 ends at 4194310, beyond the 4194304-byte
          // buffer, so it shows as empty.
          row.push_back(isInside
                            ? platform::AnsiToTerminalText(std::string_view(
                                  data.data() + entry.offset, static_cast<size_t>(entry.length)))
                            : std::string());
        }
      }
      // Advances by the records actually returned, which may be fewer than asked for.
      start += count;
    }
    std::vector<std::string> headers;
    // Headers are "field N" with the field numbers, since no names are fetched.
    for (const int32_t field : *fields) headers.push_back("field " + std::to_string(field));
    m_context.out << FormatTable(headers, rows);
    // rows.size() can be below the record count because of --from, --limit or a failed page.
    m_context.out << rows.size() << " of " << id.recordCount << " records\n";
  }
  // The query is closed before the logout, on every path that reaches here, including a failed
  // FieldsOf or fetch.
  QRV_CLIENT_CloseQuery(m_server, *linkId, id.handle, id.recordCount, id.tag);
  Logout(*linkId);
  return exit;
}

int Runner::Libraries() {
  // No login is needed; library numbers start at --first-number, so 3 libraries with
  // --first-number 1 are read as 1, 2 and 3.
  const int32_t count = QRV_CLIENT_GetLibCount(m_server);
  if (count < 0) return Failed(count, "counting the libraries");
  std::vector<std::vector<std::string>> rows;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t number = m_options.firstNumber + i;
    LibInfo info;
    const int32_t result = QRV_CLIENT_GetLibInfo(m_server, number, &info);
    // A failed read ends the command before the table is printed, so the listing is all or
    // nothing.
    if (result < 0) return Failed(result, "reading library " + std::to_string(number));
    rows.push_back({std::to_string(number), FieldText(info.libname), FieldText(info.libpath),
                    FieldText(info.tableName), FieldText(info.tableAliasName),
                    std::to_string(info.recNum), std::to_string(info.fieldNum),
                    FieldText(info.modifyTime)});
  }
  m_context.out << FormatTable(
      {"No", "Name", "Path", "Table", "Alias", "Records", "Fields", "Modified"}, rows);
  return kExitDone;
}

int Runner::Users() {
  // The same numbering and all-or-nothing rule as Libraries, for user accounts.
  const int32_t count = QRV_CLIENT_SYSTEM_GetUserCount(m_server);
  if (count < 0) return Failed(count, "counting the users");
  std::vector<std::vector<std::string>> rows;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t number = m_options.firstNumber + i;
    UserInfo user;
    const int32_t result = QRV_CLIENT_SYSTEM_UserInfoFromSn(m_server, number, &user);
    if (result < 0) return Failed(result, "reading user " + std::to_string(number));
    rows.push_back({std::to_string(user.UserID), FieldText(user.UserName),
                    user.IsStop != 0 ? "yes" : "no", std::to_string(user.LinkNum),
                    std::to_string(user.ConCurrentNum), FieldText(user.StartDate),
                    FieldText(user.EndDate), std::to_string(user.RightType),
                    std::to_string(user.UserType)});
  }
  m_context.out << FormatTable(
      {"ID", "Name", "Stopped", "Logins", "Concurrency", "From", "To", "Right type", "User type"},
      rows);
  return kExitDone;
}

int Runner::User() {
  const std::optional<std::string> name = ServerText(m_options.arguments[0], "user name");
  if (!name) return kExitUsage;
  UserInfo user;
  // The user is looked up by the converted name; an error message still quotes the name as typed.
  const int32_t result = QRV_CLIENT_SYSTEM_GetUserInfoFromUserName(m_server, name->c_str(), &user);
  if (result < 0) return Failed(result, "reading user " + m_options.arguments[0]);
  // The passwords in the record are never shown.
  m_context.out << FormatTable({"Key", "Value"},
                               {{"UserID", std::to_string(user.UserID)},
                                {"UserName", FieldText(user.UserName)},
                                {"IsStop", std::to_string(user.IsStop)},
                                {"LinkNum", std::to_string(user.LinkNum)},
                                {"ConCurrentNum", std::to_string(user.ConCurrentNum)},
                                {"StartDate", FieldText(user.StartDate)},
                                {"EndDate", FieldText(user.EndDate)},
                                {"Rights", std::to_string(user.Rights)},
                                {"UserIp", FieldText(user.UserIp)},
                                {"IsUserIp", std::to_string(user.IsUserIp)},
                                {"RightType", std::to_string(user.RightType)},
                                {"UserType", std::to_string(user.UserType)}});
  // Rights are counted by the numeric user id from the record just read, and numbered from
  // --first-number like libraries and users.
  const int32_t rightCount = QRV_CLIENT_SYSTEM_GetUserRightCount(m_server, user.UserID);
  if (rightCount < 0) return Failed(rightCount, "counting the rights");
  std::vector<std::vector<std::string>> rows;
  for (int32_t i = 0; i < rightCount; ++i) {
    UserRightInfo right;
    const int32_t number = m_options.firstNumber + i;
    const int32_t got =
        QRV_CLIENT_SYSTEM_GetUserRightInfoFromSn(m_server, user.UserID, number, &right);
    if (got < 0) return Failed(got, "reading right " + std::to_string(number));
    rows.push_back({std::to_string(number), FieldText(right.name)});
  }
  // A blank line separates the rights table from the account table.
  m_context.out << "\n" << FormatTable({"No", "Right"}, rows);
  return kExitDone;
}

int Runner::Status() {
  // The server is checked first because the getters below report failure only as -1, which would
  // otherwise be printed as if it were a value.
  if (Is_QRV_SERVER_Running(m_server) == 0) return Failed(-12, m_options.server);
  int32_t timeOut1 = 0, timeOut2 = 0;
  // A negative result shows its message in place of the two values.
  const int32_t timeOuts = QRV_CLIENT_GetTimeOut(m_server, &timeOut1, &timeOut2);
  m_context.out << FormatTable(
      {"Setting", "Value"},
      {{"Logins open", std::to_string(QRV_CLIENT_GetCurLinkNum(m_server))},
       {"Limit of logins", std::to_string(QRV_CLIENT_GetMaxLinkNum(m_server))},
       {"Concurrency limit", std::to_string(QRV_CLIENT_GetMaxConcurrentNum(m_server))},
       {"Time-outs", timeOuts < 0 ? MessageForCode(timeOuts, m_context.language)
                                  : std::to_string(timeOut1) + " " + std::to_string(timeOut2)},
       {"Log", QRV_CLIENT_GetServerLogStatus(m_server) != 0 ? "on" : "off"}});
  return kExitDone;
}

int Runner::SetLimit(bool links) {
  // 0 is an accepted limit; negative numbers and anything that is not a whole number are usage
  // errors.
  const std::optional<int32_t> number = ParseNumber(m_options.arguments[0]);
  if (!number || *number < 0) return Usage("the limit must be a number of 0 or more");
  const int32_t done = links ? QRV_CLIENT_SetMaxLinkNum(m_server, *number)
                             : QRV_CLIENT_SetMaxConcurrentNum(m_server, *number);
  // A zero result means the server did not make the change, reported as a failure with no code.
  if (done == 0) return Refused("the server did not change the limit");
  m_context.out << (links ? "Limit of logins" : "Concurrency limit") << " set to " << *number
                << ".\n";
  return kExitDone;
}

int Runner::SetTimeOuts() {
  // Both values are parsed before logging in, and, unlike the limits, negative values are passed
  // on.
  const std::optional<int32_t> value1 = ParseNumber(m_options.arguments[0]);
  const std::optional<int32_t> value2 = ParseNumber(m_options.arguments[1]);
  if (!value1 || !value2) return Usage("set-timeouts takes two numbers");
  int exit = kExitDone;
  const std::optional<int32_t> linkId = Login(exit);
  if (!linkId) return exit;
  const unsigned char done = QRV_CLIENT_SetTimeOut(m_server, *linkId, *value1, *value2);
  // The link is released before the result is looked at, so a refusal leaves no login open.
  Logout(*linkId);
  if (done == 0) return Refused("the server did not change its time-outs");
  m_context.out << "Time-outs set to " << *value1 << " " << *value2 << ".\n";
  return kExitDone;
}

int Runner::PauseOrResume(bool pause) {
  // Pausing and resuming need no login, like the limit setters.
  const unsigned char done =
      pause ? QRV_CLIENT_SetServerPause(m_server) : QRV_CLIENT_SetServerResume(m_server);
  if (done == 0) return Refused(pause ? "the server was not paused" : "the server was not resumed");
  m_context.out << (pause ? "The server is paused.\n" : "The server is running.\n");
  return kExitDone;
}

int Runner::Log() {
  const std::vector<std::string>& arguments = m_options.arguments;
  const std::string& action = arguments[0];
  // on and off take no further argument; "log on x" falls through to the usage text at the end.
  if ((action == "on" || action == "off") && HasArguments(1)) {
    const bool on = action == "on";
    const unsigned char done =
        on ? QRV_CLIENT_SetServerLogOn(m_server) : QRV_CLIENT_SetServerLogOff(m_server);
    if (done == 0) return Refused("the server's log was not switched");
    m_context.out << "The server's log is " << action << ".\n";
    return kExitDone;
  }
  if (action == "lines" && HasArguments(2)) {
    const std::optional<std::string> file = ServerText(arguments[1], "file name");
    if (!file) return kExitUsage;
    const int32_t count = QRV_CLIENT_GetServerLogFileLineCount(m_server, file->c_str());
    if (count < 0) return Failed(count, "counting the lines of " + arguments[1]);
    m_context.out << count << "\n";
    return kExitDone;
  }
  // show takes a file and optionally a first line and a count: two to four arguments in all.
  if (action == "show" && arguments.size() >= 2 && arguments.size() <= 4) {
    const std::optional<std::string> file = ServerText(arguments[1], "file name");
    if (!file) return kExitUsage;
    return ShowLogLines(*file);
  }
  return Usage("log needs on, off, lines <file> or show <file> [first [count]]");
}

int Runner::ShowLogLines(const std::string& file) {
  const std::vector<std::string>& arguments = m_options.arguments;
  // A missing first line means the last lines are shown; a missing count means kDefaultLogLines.
  std::optional<int32_t> first = arguments.size() >= 3 ? ParseNumber(arguments[2]) : std::nullopt;
  std::optional<int32_t> count =
      arguments.size() >= 4 ? ParseNumber(arguments[3]) : kDefaultLogLines;
  // Only values actually given are checked: a first line that is given must be a number of 0 or
  // more, and so must the count, which always has a value here.
  if ((arguments.size() >= 3 && (!first || *first < 0)) || !count || *count < 0) {
    return Usage("log show takes a first line and a count of 0 or more");
  }
  if (!first) {
    const int32_t lines = QRV_CLIENT_GetServerLogFileLineCount(m_server, file.c_str());
    if (lines < 0) return Failed(lines, "counting the lines of " + arguments[1]);
    first = m_options.firstNumber + std::max(0, lines - *count);
    count = std::min(*count, lines);
  }
  char line[kLogLineBufferSize];
  for (int32_t i = 0; i < *count; ++i) {
    // The call's own code is not kept, so -1 is reported, which Failed turns into -12 when the
    // server no longer answers.
    if (QRV_CLIENT_GetServerLogFileLine(m_server, file.c_str(), *first + i, line) < 0) {
      return Failed(-1, "reading line " + std::to_string(*first + i) + " of " + arguments[1]);
    }
    // Each line is converted from the server's code page and cleaned of control characters before
    // printing.
    m_context.out << platform::AnsiToTerminalText(line) << "\n";
  }
  return kExitDone;
}

}  // namespace

// The Runner is a temporary that lives only for this call, within the lifetime of the context it
// refers to.
int RunCommand(const CommandContext& context) { return Runner(context).Run(); }

}  // namespace tesscli
