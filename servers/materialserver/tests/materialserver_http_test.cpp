// The program itself over HTTP on a loopback address of its own: login, folders two levels deep,
// address-bound folder requests, bad parameters, path escapes, files, the add commands, stopping.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "platform/core/code_page.h"
#include "servers/materialserver/tests/material_server_process.h"
#include "testing/temp_dir.h"

// Passed to posix_spawn so the program runs with the test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using materialserver_test::MaterialServerProcess;
using materialserver_test::OwnLoopbackAddress;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The end of a run: exit code (-1 when the program did not exit normally), then standard output
// and standard error.
struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program to its end with `input` on standard input.
Finished RunProgram(const std::vector<std::string>& args, const std::string& input,
                    const fs::path& scratch) {
  // Input and outputs go through files in `scratch`, so the parent only waits for the exit and
  // then reads the files. Each run overwrites the files of the one before.
  const fs::path in = scratch / "stdin.txt", out = scratch / "stdout.txt",
                 err = scratch / "stderr.txt";
  WriteFileBytes(in, input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> words = args;
  words.insert(words.begin(), QELDA_MATERIALSERVER_PROGRAM);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc =
      posix_spawn(&pid, QELDA_MATERIALSERVER_PROGRAM, &actions, nullptr, argv.data(), environ);
  // The actions are destroyed before the check on rc, so they are released on failure too.
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start the program");
  int status = 0;
  waitpid(pid, &status, 0);
  // Unlike Stop(), a death by signal gives -1 here, not 128 + the signal.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes(out), ReadFileBytes(err)};
}

// Every byte outside the unreserved set as %XX, as the viewer sends ANSI texts.
std::string PercentEncode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // The unreserved URL characters are kept as they are. Every other byte, including bytes at or
    // above 0x80, becomes % followed by its two hex digits: a blank becomes "%20", and byte 0xD3
    // becomes "%D3".
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      out += c;
    } else {
      out += {'%', kHex[b >> 4], kHex[b & 15]};
    }
  }
  return out;
}

// Ansi dereferences the conversion result, so its input must be expressible in the ANSI code page.
// Utf8 returns a marker instead, so an expectation shows bytes it could not convert rather than
// failing here.
std::string Ansi(const std::string& utf8) { return *platform::Utf8ToAnsi(utf8); }
std::string Utf8(const std::string& ansi) {
  return platform::AnsiToUtf8(ansi).value_or("(not ANSI)");
}

// Each test gets its own temporary folder and loopback address, and a server started with the demo
// password "demo-pw".
class MaterialServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_server = std::make_unique<MaterialServerProcess>(
        m_address, m_temp / "server", std::vector<std::string>{"--demo-password", "demo-pw"});
    // Port 0 means the listening line never came; the start output and standard error are printed
    // to show why.
    ASSERT_GT(m_server->Port(), 0) << m_server->StartOutput() << m_server->Errors();
  }
  httplib::Result Get(const std::string& target, const std::string& from = "") {
    httplib::Client client(m_address, m_server->Port());
    // URL encoding is turned off so targets are sent exactly as written, and tests control every
    // percent escape, including malformed ones.
    client.set_url_encode(false);
    // Binding the client to another local address makes the server see a different client.
    if (!from.empty()) client.set_interface(from);
    return client.Get(target);
  }
  // The reply to the folder page with these parameters (values in UTF-8, sent as GBK bytes).
  httplib::Result Collect(const std::vector<std::pair<std::string, std::string>>& params,
                          const std::string& from = "") {
    std::string query;
    for (const auto& [name, value] : params)
      query += (query.empty() ? "?" : "&") + name + "=" + PercentEncode(Ansi(value));
    return Get("/qumax/collect/GetPkg.asp" + query, from);
  }
  std::string Body(const httplib::Result& result) {
    return result ? Utf8(result->body) : "(no reply)";
  }
  std::string Base() const {
    return "http://" + m_address + ":" + std::to_string(m_server->Port());
  }

  TempDir m_temp;
  std::string m_address = OwnLoopbackAddress();
  std::unique_ptr<MaterialServerProcess> m_server;
};

TEST_F(MaterialServerTest, DemoLoginListsFoldersTwoLevelsDeepWithChineseNames) {
  EXPECT_THAT(m_server->StartOutput(),
              StartsWith("qelda_materialserver: listening on " + Base() + "/"));
  EXPECT_THAT(m_server->Errors(), ::testing::Not(HasSubstr("warning: the demo user")));

  // The root listing has two folders and one package, and the package's url lies under this
  // server's own base address.
  const httplib::Result root = Collect({{"Username", "teacher"}, {"Password", "demo-pw"}});
  ASSERT_TRUE(root);
  EXPECT_EQ(root->status, 200);
  EXPECT_EQ(root->get_header_value("Content-Type"), "text/plain; charset=GB18030");
  EXPECT_EQ(
      Body(root),
      "#body$dir=语文;pkg=false;url=$dir=自然;pkg=false;url=$dir=false;pkg=校园里的春天;url=" +
          Base() + "/materials/sample.pkg$#end##");
  // No password is sent here. The login above, from the same client address, is what lets these
  // folder requests return a body (see the next test).
  EXPECT_EQ(Body(Collect({{"Username", "teacher"}, {"dirname", "语文"}})),
            "#body$dir=古诗;pkg=false;url=$dir=false;pkg=春晓;url=" + Base() +
                "/materials/chunxiao.pkg$#end##");
  const std::string poems = Body(Collect({{"Username", "teacher"}, {"dirname", "古诗"}}));
  EXPECT_EQ(poems, "#body$dir=false;pkg=静夜思;url=" + Base() + "/materials/jingyesi.pkg$#end##");

  // The material's location is served by this server: the package built from the sample material.
  const httplib::Result package = Get("/materials/jingyesi.pkg");
  ASSERT_TRUE(package);
  EXPECT_EQ(package->status, 200);
  // The served package starts with "PKG" and is byte for byte the file under the server's www
  // folder.
  EXPECT_EQ(package->body.substr(0, 3), "PKG");
  EXPECT_EQ(package->body, ReadFileBytes(m_temp / "server/www/materials/jingyesi.pkg"));
  const httplib::Result sample = Get("/materials/sample.pkg");
  ASSERT_TRUE(sample);
  // The demo sample package is served exactly as it is in the demo files.
  EXPECT_EQ(sample->body, ReadFileBytes(fs::path(QELDA_DEMO_FILES) / "materials/sample.pkg"));
}

TEST_F(MaterialServerTest, FolderWithoutLoginOrFromAnotherAddressHasNoBody) {
  const auto poems = [&](const std::string& from) {
    return Body(Collect({{"Username", "teacher"}, {"dirname", "古诗"}}, from));
  };
  // Before any login, a folder request gets an error reply.
  EXPECT_THAT(poems(""), StartsWith("#error##"));
  // "qelda" is not this server's password, so this login fails and leaves folder requests refused.
  EXPECT_THAT(Body(Collect({{"Username", "teacher"}, {"Password", "qelda"}})),
              StartsWith("#error##"));
  EXPECT_THAT(poems(""), StartsWith("#error##"));
  ASSERT_THAT(Body(Collect({{"Username", "teacher"}, {"Password", "demo-pw"}})),
              StartsWith("#body"));
  EXPECT_THAT(poems(""), StartsWith("#body"));
  // Another client address of this machine has not logged in.
  const std::string other = OwnLoopbackAddress();
  // The login belongs to the client address, so the same request from another loopback address is
  // refused and carries no listing.
  EXPECT_THAT(poems(other), StartsWith("#error##"));
  EXPECT_EQ(poems(other).find("#body"), std::string::npos);
}

TEST_F(MaterialServerTest, BadParametersGet400AndTheServerGoesOn) {
  // A single percent escape standing for half of a two-byte GBK character, so the folder name
  // cannot be converted.
  const std::string gbkHalf = "%D3";
  const std::vector<std::pair<const char*, std::string>> rows = {
      {"no parameters", "/qumax/collect/GetPkg.asp"},
      {"no user", "/qumax/collect/GetPkg.asp?Password=x"},
      {"user twice", "/qumax/collect/GetPkg.asp?Username=a&Username=b&Password=x"},
      {"oversized user",
       "/qumax/collect/GetPkg.asp?Username=" + std::string(300, 'u') + "&Password=x"},
      {"oversized folder",
       "/qumax/collect/GetPkg.asp?Username=teacher&dirname=" + std::string(3000, 'd')},
      {"half a GBK character", "/qumax/collect/GetPkg.asp?Username=teacher&dirname=" + gbkHalf},
      {"encoded NUL", "/qumax/collect/GetPkg.asp?Username=tea%00cher&Password=x"},
  };
  // Every malformed request gets 400 and no listing. The logins at the end show the server is
  // still answering.
  for (const auto& [name, target] : rows) {
    SCOPED_TRACE(name);
    const httplib::Result reply = Get(target);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400);
    EXPECT_EQ(reply->body.find("#body"), std::string::npos);
  }
  // A 20000-byte target may be refused before its parameters are looked at, so any status of 400
  // or above is accepted.
  const httplib::Result huge = Get("/qumax/collect/GetPkg.asp?Username=" + std::string(20000, 'u'));
  ASSERT_TRUE(huge);
  EXPECT_GE(huge->status, 400);
  // A name holding "&", "#" and a blank, percent-encoded, is one parameter value, not three.
  EXPECT_THAT(Body(Collect({{"Username", "teacher"}, {"Password", "demo-pw&dirname=古诗 #"}})),
              StartsWith("#error##"));
  // The proper password still logs in, so the request above was refused on its value alone.
  EXPECT_THAT(Body(Collect({{"Username", "teacher"}, {"Password", "demo-pw"}})),
              StartsWith("#body"));
}

TEST_F(MaterialServerTest, FilesAreServedAndPathsNeverLeaveTheServedFolder) {
  const fs::path www = m_temp / "server/www";
  WriteFileBytes(www / "课文/第一课.htm", "lesson one");
  WriteFileBytes(m_temp / "secret.txt", "secret");
  // Two links lead out of www: one to a file outside it, one to the whole temporary folder.
  fs::create_symlink(m_temp / "secret.txt", www / "secret-link.txt");
  fs::create_symlink(m_temp.Path(), www / "up");

  const struct {
    const char* target;
    int status;
  } rows[] = {
      {"/", 200},
      {"/materials/sample.pkg", 200},
      {"/%E8%AF%BE%E6%96%87/%E7%AC%AC%E4%B8%80%E8%AF%BE.htm", 200},
      {"/no-such-file.pkg", 404},
      {"/../favourites.sqlite", 400},
      {"/materials/../../favourites.sqlite", 400},
      {"/%2e%2e/favourites.sqlite", 400},
      {"/materials%2F..%2F..%2Ffavourites.sqlite", 400},
      {"/..%5Cfavourites.sqlite", 400},
      {"/index.htm%00.pkg", 400},
      {"/secret-link.txt", 403},
      {"/up/secret.txt", 403},
      {"/up/server/favourites.sqlite", 403},
  };
  // Every reply, whatever its status, must contain neither the secret file's text nor the text
  // "pbkdf2".
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    const httplib::Result reply = Get(row.target);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, row.status);
    EXPECT_THAT(reply->body, ::testing::Not(HasSubstr("secret")));
    EXPECT_THAT(reply->body, ::testing::Not(HasSubstr("pbkdf2")));
  }
  // The percent-encoded path reaches the lesson file written above.
  EXPECT_EQ(Get("/%E8%AF%BE%E6%96%87/%E7%AC%AC%E4%B8%80%E8%AF%BE.htm")->body, "lesson one");
  // The "/" reply contains the heading text the test expects.
  EXPECT_THAT(Get("/")->body, HasSubstr("素材库服务器"));
}

TEST_F(MaterialServerTest, AddCommandsWorkWhileTheServerRuns) {
  const std::string folder = (m_temp / "server").string();
  // add-user reads the password from standard input; "pw 2&#" holds a blank, "&" and "#". These
  // commands run against the folder of the running server.
  const Finished user = RunProgram({"add-user", folder, "王老师"}, "pw 2&#\n", m_temp.Path());
  ASSERT_EQ(user.status, 0) << user.err;
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"add-folder", folder, "王老师", "数学"},
           {"add-folder", folder, "王老师", "代数", "--in", "数学"},
           {"add-material", folder, "王老师", "方程", "/materials/sample.pkg", "--in", "代数"}}) {
    const Finished done = RunProgram(words, "", m_temp.Path());
    EXPECT_EQ(done.status, 0) << done.err;
  }
  const Finished listed = RunProgram({"list", folder, "王老师", "--in", "代数"}, "", m_temp.Path());
  // `list` prints one line per entry: its kind, name and url, separated by two blanks.
  EXPECT_EQ(listed.out, "material  方程  /materials/sample.pkg\n");

  // The running server sees the user and folders added by the separate commands. The password's
  // special characters arrive as one percent-encoded value.
  EXPECT_EQ(Body(Collect({{"Username", "王老师"}, {"Password", "pw 2&#"}})),
            "#body$dir=数学;pkg=false;url=$#end##");
  EXPECT_EQ(Body(Collect({{"Username", "王老师"}, {"dirname", "代数"}})),
            "#body$dir=false;pkg=方程;url=" + Base() + "/materials/sample.pkg$#end##");

  const struct {
    const char* name;
    std::vector<std::string> words;
    std::string input;
    int status;
    const char* message;
  } refusals[] = {
      {"user exists", {"add-user", folder, "王老师"}, "x\n", 1, "exists already"},
      {"empty password", {"add-user", folder, "李老师"}, "\n", 1, "password is empty"},
      {"unknown parent",
       {"add-folder", folder, "王老师", "几何", "--in", "物理"},
       "",
       1,
       "no folder 物理"},
      {"name the listing cannot carry", {"add-folder", folder, "王老师", "a;b"}, "", 1, "';'"},
      {"no database",
       {"add-folder", (m_temp / "nowhere").string(), "王老师", "x"},
       "",
       1,
       "no favourites database"},
      {"wrong command line", {"add-material", folder, "王老师", "x"}, "", 2, "needs 4 arguments"},
  };
  // A refused action exits with 1, a malformed command line with 2, and standard error names the
  // reason.
  for (const auto& row : refusals) {
    SCOPED_TRACE(row.name);
    const Finished done = RunProgram(row.words, row.input, m_temp.Path());
    EXPECT_EQ(done.status, row.status);
    EXPECT_THAT(done.err, HasSubstr(row.message));
  }
}

TEST_F(MaterialServerTest, ManyConnectionsArrivingAtOnceAreAllTakenIn) {
  // The kernel completes handshakes into the listening queue even while the server is stopped;
  // a connection past the queue's length stays unanswered (and would be retried a second later).
  constexpr int kConnections = 40;
  // SIGSTOP freezes the server so it can accept none of the connections. Any connection that
  // completes is held by the kernel's listening queue, so all 40 completing shows that queue is
  // long enough.
  ASSERT_EQ(kill(m_server->Pid(), SIGSTOP), 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(m_server->Port()));
  inet_pton(AF_INET, m_address.c_str(), &address.sin_addr);
  std::vector<int> sockets;
  for (int i = 0; i < kConnections; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    // A nonblocking connect returns at once. Whether the handshake finished is checked below with
    // poll and SO_ERROR.
    connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    sockets.push_back(fd);
  }
  int connected = 0;
  for (const int fd : sockets) {
    pollfd ready{fd, POLLOUT, 0};
    int error = -1;
    socklen_t size = sizeof error;
    // Each socket gets up to 500 ms to become writable, and it counts only if no error is pending
    // on it.
    if (poll(&ready, 1, 500) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
        error == 0)
      ++connected;
  }
  // The server is resumed before the count is checked, so it runs for the rest of the test and its
  // teardown.
  ASSERT_EQ(kill(m_server->Pid(), SIGCONT), 0);
  EXPECT_EQ(connected, kConnections);
  // Each is then served.
  int answered = 0;
  const std::string request = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  for (const int fd : sockets) {
    const int flags = fcntl(fd, F_GETFL);
    // The sockets go back to blocking mode with a 10-second receive timeout, so a connection the
    // server never answers counts as unanswered instead of hanging the test.
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval wait{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char head[12] = {};
    // MSG_NOSIGNAL turns a reset connection into an error instead of SIGPIPE. MSG_WAITALL waits
    // for all 12 bytes of "HTTP/1.1 200".
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size()) &&
        recv(fd, head, sizeof head, MSG_WAITALL) == static_cast<ssize_t>(sizeof head) &&
        std::string(head, sizeof head) == "HTTP/1.1 200")
      ++answered;
    close(fd);
  }
  EXPECT_EQ(answered, kConnections);
}

TEST_F(MaterialServerTest, StopsCleanlyOnSigtermAndLogsNoPassword) {
  ASSERT_THAT(Body(Collect({{"Username", "teacher"}, {"Password", "demo-pw"}})),
              StartsWith("#body"));
  // Stop returns the exit code and everything printed after the listening line.
  const auto [status, printed] = m_server->Stop(SIGTERM);
  EXPECT_EQ(status, 0);
  EXPECT_THAT(printed, HasSubstr("GET /qumax/collect/GetPkg.asp 200"));
  EXPECT_THAT(printed, HasSubstr("qelda_materialserver: stopped on signal 15"));
  // The password was sent in the query string. The log line holds only the path and status, so the
  // password appears nowhere in the output.
  EXPECT_THAT(printed, ::testing::Not(HasSubstr("demo-pw")));
}

// With no demo password from the flag or the environment, the server seeds the user teacher with
// "qelda" and warns about it on standard error.
TEST(MaterialServerDemo, DefaultPasswordWarnsAndARestartKeepsTheDatabase) {
  TempDir temp;
  const std::string address = OwnLoopbackAddress();
  testing_support::ScopedEnv unset("QELDA_MATERIAL_DEMO_PASSWORD", std::nullopt);
  {
    MaterialServerProcess server(address, temp / "server");
    ASSERT_GT(server.Port(), 0) << server.Errors();
    httplib::Client client(address, server.Port());
    const httplib::Result reply =
        client.Get("/qumax/collect/GetPkg.asp?Username=teacher&Password=qelda");
    ASSERT_TRUE(reply);
    EXPECT_THAT(reply->body, StartsWith("#body"));
    EXPECT_THAT(server.Errors(),
                HasSubstr("warning: the demo user teacher has the password \"qelda\""));
    EXPECT_EQ(server.Stop(SIGINT).status, 0);
  }
  // The second start finds the database: no new seeding, so neither the new password nor a warning.
  testing_support::ScopedEnv password("QELDA_MATERIAL_DEMO_PASSWORD", "changed");
  // The restart uses the same folder, with a new password in the environment that must not be
  // applied.
  MaterialServerProcess again(address, temp / "server");
  ASSERT_GT(again.Port(), 0) << again.Errors();
  httplib::Client client(address, again.Port());
  EXPECT_THAT(client.Get("/qumax/collect/GetPkg.asp?Username=teacher&Password=qelda")->body,
              StartsWith("#body"));
  EXPECT_THAT(client.Get("/qumax/collect/GetPkg.asp?Username=teacher&Password=changed")->body,
              StartsWith("#error##"));
  // An existing database gives a start with nothing on standard error.
  EXPECT_EQ(again.Errors(), "");
}

// An installed server starts without the demo: no account exists until the administrator adds
// one, and the server says how.
TEST(MaterialServerDemo, NoDemoSeedsNobodyAndSaysHowToAddTheFirstUser) {
  TempDir temp;
  const std::string address = OwnLoopbackAddress();
  const fs::path folder = temp / "server";
  {
    // With --no-demo, the server makes no user and copies no demo files.
    MaterialServerProcess server(address, folder, {"--no-demo"});
    ASSERT_GT(server.Port(), 0) << server.Errors();
    httplib::Client client(address, server.Port());
    EXPECT_THAT(client.Get("/qumax/collect/GetPkg.asp?Username=teacher&Password=qelda")->body,
                StartsWith("#error##"));
    EXPECT_FALSE(fs::exists(folder / "www" / "materials")) << "no demo files either";
    EXPECT_THAT(server.Errors(), HasSubstr("no users yet: add the first with "
                                           "`qelda_materialserver add-user " +
                                           folder.string() + " NAME`"));
    EXPECT_THAT(server.Errors(), ::testing::Not(HasSubstr("warning: the demo user")));
    EXPECT_EQ(server.Stop(SIGTERM).status, 0);
  }
  // A user added while the server is stopped is found by the next start, which then prints no
  // hint.
  const Finished added = RunProgram({"add-user", folder.string(), "head"}, "s3cret\n", temp.Path());
  ASSERT_EQ(added.status, 0) << added.err;
  MaterialServerProcess again(address, folder, {"--no-demo"});
  ASSERT_GT(again.Port(), 0) << again.Errors();
  httplib::Client client(address, again.Port());
  EXPECT_THAT(client.Get("/qumax/collect/GetPkg.asp?Username=head&Password=s3cret")->body,
              StartsWith("#body"));
  EXPECT_EQ(again.Errors(), "");
}

TEST(MaterialServerDemo, EnvironmentPasswordSeedsTheDemoAndBadAddressesFail) {
  TempDir temp;
  // The environment password is the one used to seed the demo user.
  testing_support::ScopedEnv password("QELDA_MATERIAL_DEMO_PASSWORD", "from-env");
  const std::string address = OwnLoopbackAddress();
  MaterialServerProcess server(address, temp / "server");
  ASSERT_GT(server.Port(), 0) << server.Errors();
  httplib::Client client(address, server.Port());
  EXPECT_THAT(client.Get("/qumax/collect/GetPkg.asp?Username=teacher&Password=from-env")->body,
              StartsWith("#body"));

  // A target without a valid ADDRESS:PORT exits with 2: a bare word, a port beyond 65535, and an
  // empty port.
  for (const std::string where : {"nonsense", "127.0.0.1:99999", "127.0.0.1:"}) {
    const Finished done = RunProgram({where, (temp / "other").string()}, "", temp.Path());
    EXPECT_EQ(done.status, 2) << where;
    EXPECT_THAT(done.err, HasSubstr("not ADDRESS:PORT"));
  }
  // The live server already holds this address and port, so listening fails and the program exits
  // with 1.
  const Finished taken = RunProgram(
      {address + ":" + std::to_string(server.Port()), (temp / "other").string()}, "", temp.Path());
  EXPECT_EQ(taken.status, 1);
  EXPECT_THAT(taken.err, HasSubstr("cannot listen on " + address));
}

}  // namespace
