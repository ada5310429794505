// The web view over HTTP against the running program: the view page, members with Chinese and
// nested names, pictures, ranges on sounds, caching headers, a changed package, the cache bound
// against expanding packages and slow readers, concurrent first requests, failing packages and
// every way out of a package's cache refused.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>

#include "pkg/tests/package_fixture.h"
#include "platform/core/code_page.h"
#include "servers/materialserver/tests/material_server_process.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using materialserver_test::MaterialServerProcess;
using materialserver_test::OwnLoopbackAddress;
using pkg_test::BuildPackage12;
using pkg_test::FixtureMember;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

std::string Ansi(const std::string& utf8) { return *platform::Utf8ToAnsi(utf8); }

// A member stored as it is, its name given in UTF-8 and stored in the ANSI code page.
FixtureMember Stored(const std::string& name, std::string data) {
  return FixtureMember(Ansi(name), std::move(data));
}

FixtureMember Description(const std::string& entry, const std::string& section) {
  return Stored("\\pkg.spn", Ansi("[Options]\r\nVersion=1.0\r\nMain.Entry=" + entry +
                                  "\r\nFile.No=4\r\n" + section));
}

const std::string kLessonEntry =
    "<html><body><img src=\"images/sprout.png\"><a href=\"课文/第一课.htm\">1</a></body></html>";
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, '\x01');

std::string Sound() {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i % 251);
  return bytes;
}

std::string LessonPackage(const std::string& entryText = kLessonEntry) {
  return BuildPackage12({
      Stored("\\index.htm", entryText),
      Stored("\\课文\\第一课.htm", Ansi("<p>第一课：春晓</p>")),
      Stored("\\images\\sprout.png", kPng),
      Stored("\\Sounds\\Bird.MP3", Sound()),
      Description("index.htm", "[2.0]\r\n学科=自然\r\n标题=校园里的春天\r\n资源类型=网页课件\r\n"),
  });
}

// Bytes of the regular files below root, leftovers of unfinished work included. The server evicts
// while this walks: a file gone in between counts nothing, and a walk cut short by a folder gone
// in between starts again.
uint64_t BytesBelow(const fs::path& root) {
  for (;;) {
    uint64_t total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
      std::error_code sizeError;
      const uintmax_t size = it->is_regular_file(sizeError) ? it->file_size(sizeError) : 0;
      if (!sizeError) total += size;
    }
    if (!error || !fs::exists(root)) return total;
  }
}

// Everything the process has written so far, to files, pipes and sockets alike.
uint64_t BytesWrittenBy(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string word; io >> word;) {
    uint64_t value = 0;
    if (io >> value && word == "wchar:") return value;
  }
  ADD_FAILURE() << "no write count for process " << pid;
  return 0;
}

// A client that asks for `target` and then takes its answer a kilobyte at a time whenever told
// to, with a small receive window, so the server's answer backs up behind it.
class SlowReader {
 public:
  SlowReader(const std::string& address, int port, const std::string& target)
      : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int window = 4096;
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &server.sin_addr);
    EXPECT_EQ(connect(m_fd, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + address + "\r\n\r\n";
    EXPECT_EQ(send(m_fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
  }
  ~SlowReader() { close(m_fd); }
  SlowReader(const SlowReader&) = delete;
  SlowReader& operator=(const SlowReader&) = delete;

  int Fd() const { return m_fd; }
  // Reads at most a kilobyte of what has arrived, without waiting. The answer's status once its
  // status line is in, else 0.
  int ReadALittle() {
    char bytes[1024];
    const ssize_t got = recv(m_fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (got > 0 && m_start.size() < 12) m_start.append(bytes, static_cast<size_t>(got));
    return m_start.size() >= 12 ? std::stoi(m_start.substr(9, 3)) : 0;
  }

 private:
  int m_fd;
  std::string m_start;
};

class PackageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(Www() / "materials/lesson.pkg", LessonPackage());
    WriteFileBytes(
        Www() / "materials/程序.pkg",
        BuildPackage12({Stored("\\Setup.EXE", "MZ program"), Description("setup.exe", "")}));
    WriteFileBytes(m_temp / "server/secret.txt", "secret");
  }
  void Start(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments = {"--demo-password", "view-test"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    m_server = std::make_unique<MaterialServerProcess>(m_address, m_temp / "server", arguments);
    ASSERT_GT(m_server->Port(), 0) << m_server->StartOutput() << m_server->Errors();
  }
  fs::path Www() const { return m_temp / "server/www"; }
  fs::path Cache() const { return m_temp / "server/view-cache"; }
  httplib::Result Get(const std::string& target, const httplib::Headers& headers = {}) {
    httplib::Client client(m_address, m_server->Port());
    client.set_url_encode(false);
    return client.Get(target, headers);
  }
  // The cache's entry folders (leftovers of unfinished work start with a dot).
  std::vector<fs::path> CacheFolders() const {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(Cache())) folders.push_back(entry.path());
    return folders;
  }

  TempDir m_temp;
  std::string m_address = OwnLoopbackAddress();
  std::unique_ptr<MaterialServerProcess> m_server;
};

TEST_F(PackageViewTest, ViewPageShowsTitleDescriptionDownloadAndEntryFrame) {
  Start();
  const httplib::Result page = Get("/view/materials/lesson.pkg");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200) << page->body;
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_THAT(page->body, HasSubstr("<title>校园里的春天</title>"));
  EXPECT_THAT(page->body, HasSubstr("<h1 id=\"title\">校园里的春天</h1>"));
  EXPECT_THAT(page->body, HasSubstr("<summary>素材描述</summary><pre>[2.0]\r\n学科=自然\r\n"
                                    "标题=校园里的春天\r\n资源类型=网页课件\r\n</pre>"));
  EXPECT_THAT(page->body, HasSubstr("href=\"/materials/lesson.pkg\" download>下载素材包</a>"));
  EXPECT_THAT(page->body, HasSubstr("<iframe id=\"entry\" src=\"/view/materials/lesson.pkg/"
                                    "index.htm\""));
  EXPECT_THAT(page->body, HasSubstr("sandbox=\"allow-scripts allow-forms"));
  EXPECT_THAT(page->body, Not(HasSubstr("allow-same-origin")));

  // A package with a Chinese name, no title and a program for its entry: the file name is the
  // title and the program is offered for download only.
  const httplib::Result program = Get("/view/materials/%E7%A8%8B%E5%BA%8F.pkg");
  ASSERT_TRUE(program);
  ASSERT_EQ(program->status, 200);
  EXPECT_THAT(program->body, HasSubstr("<h1 id=\"title\">程序.pkg</h1>"));
  EXPECT_THAT(program->body, Not(HasSubstr("<iframe")));
  EXPECT_THAT(program->body, Not(HasSubstr("素材描述")));
  EXPECT_THAT(program->body, HasSubstr("href=\"/view/materials/%E7%A8%8B%E5%BA%8F.pkg/Setup.EXE\" "
                                       "download=\"Setup.EXE\""));
  const httplib::Result setup = Get("/view/materials/%E7%A8%8B%E5%BA%8F.pkg/setup.exe");
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->status, 200);
  EXPECT_EQ(setup->get_header_value("Content-Type"), "application/octet-stream");
  EXPECT_EQ(setup->get_header_value("Content-Disposition"),
            "attachment; filename*=UTF-8''Setup.EXE");
  EXPECT_EQ(setup->body, "MZ program");

  // The view page has one address: with a closing slash it redirects there.
  const httplib::Result slash = Get("/view/materials/lesson.pkg/");
  ASSERT_TRUE(slash);
  EXPECT_EQ(slash->status, 301);
  EXPECT_EQ(slash->get_header_value("Location"), "/view/materials/lesson.pkg");
}

TEST_F(PackageViewTest, MembersAreServedByUtf8PathsNestedNamesAndAnyLetterCase) {
  Start();
  const struct {
    const char* name;
    const char* path;
    std::string body;
    const char* type;
  } rows[] = {
      {"entry", "/index.htm", kLessonEntry, "text/html; charset=utf-8"},
      {"Chinese nested name, ANSI text", "/%E8%AF%BE%E6%96%87/%E7%AC%AC%E4%B8%80%E8%AF%BE.htm",
       Ansi("<p>第一课：春晓</p>"), "text/html; charset=GB18030"},
      {"picture", "/images/sprout.png", kPng, "image/png"},
      {"other letter case", "/IMAGES/Sprout.PNG", kPng, "image/png"},
      {"sound", "/sounds/bird.mp3", Sound(), "audio/mpeg"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const httplib::Result member = Get(std::string("/view/materials/lesson.pkg") + row.path);
    ASSERT_TRUE(member);
    ASSERT_EQ(member->status, 200) << member->body;
    EXPECT_EQ(member->body, row.body);
    EXPECT_EQ(member->get_header_value("Content-Type"), row.type);
    EXPECT_EQ(member->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(member->get_header_value("Content-Security-Policy"),
              "sandbox allow-scripts allow-forms allow-popups allow-modals allow-downloads");
  }
  const httplib::Result missing = Get("/view/materials/lesson.pkg/nothing.htm");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // The description is the package's own business, not a member.
  const httplib::Result description = Get("/view/materials/lesson.pkg/pkg.spn");
  ASSERT_TRUE(description);
  EXPECT_EQ(description->status, 404);
}

TEST_F(PackageViewTest, RangesAndValidatorsLetBrowsersSeekAndCache) {
  Start();
  const std::string sound = "/view/materials/lesson.pkg/sounds/bird.mp3";
  const httplib::Result part = Get(sound, {{"Range", "bytes=1000-1099"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, Sound().substr(1000, 100));
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 1000-1099/5000");
  EXPECT_EQ(part->get_header_value("Accept-Ranges"), "bytes");

  const httplib::Result whole = Get(sound);
  ASSERT_TRUE(whole);
  const std::string etag = whole->get_header_value("ETag");
  const std::string modified = whole->get_header_value("Last-Modified");
  EXPECT_THAT(etag, ::testing::MatchesRegex("\"[0-9a-f]{16}-[0-9a-f]{16}\""));
  EXPECT_THAT(modified, HasSubstr(" GMT"));
  const struct {
    const char* name;
    httplib::Headers headers;
    int status;
  } rows[] = {
      {"same tag", {{"If-None-Match", etag}}, 304},
      {"other tag", {{"If-None-Match", "\"other\""}}, 200},
      {"not modified since", {{"If-Modified-Since", modified}}, 304},
      {"modified since", {{"If-Modified-Since", "Thu, 01 Jan 1970 00:00:00 GMT"}}, 200},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const httplib::Result answer = Get(sound, row.headers);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, row.status);
    EXPECT_EQ(answer->body.size(), row.status == 200 ? 5000u : 0u);
  }
  // Another member has another tag.
  const httplib::Result picture = Get("/view/materials/lesson.pkg/images/sprout.png");
  ASSERT_TRUE(picture);
  EXPECT_NE(picture->get_header_value("ETag"), etag);
}

TEST_F(PackageViewTest, ChangedPackageIsUnpackedAgain) {
  Start();
  const httplib::Result before = Get("/view/materials/lesson.pkg/index.htm");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->body, kLessonEntry);
  const std::string oldTag = before->get_header_value("ETag");
  WriteFileBytes(Www() / "materials/lesson.pkg", LessonPackage("<p>changed</p>"));
  const httplib::Result after = Get("/view/materials/lesson.pkg/index.htm");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "<p>changed</p>");
  EXPECT_NE(after->get_header_value("ETag"), oldTag);
  // The old tag no longer passes for current.
  const httplib::Result revalidated =
      Get("/view/materials/lesson.pkg/index.htm", {{"If-None-Match", oldTag}});
  ASSERT_TRUE(revalidated);
  EXPECT_EQ(revalidated->status, 200);
}

TEST_F(PackageViewTest, CacheStaysUnderItsBoundDroppingTheLeastRecentlyUsed) {
  // Two packages of 600 KB each under a bound of 1 MB.
  for (const char* name : {"one", "two"}) {
    WriteFileBytes(Www() / (std::string(name) + ".pkg"),
                   BuildPackage12({Stored("\\index.htm", std::string(600 << 10, name[0])),
                                   Description("index.htm", "")}));
  }
  Start({"--view-cache-mb", "1"});
  ASSERT_EQ(Get("/view/one.pkg")->status, 200);
  ASSERT_EQ(Get("/view/two.pkg")->status, 200);
  ASSERT_EQ(CacheFolders().size(), 1u);
  EXPECT_EQ(ReadFileBytes(CacheFolders()[0] / "files/index.htm").substr(0, 1), "t");
  // The dropped package comes back on demand.
  const httplib::Result again = Get("/view/one.pkg/index.htm");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, std::string(600 << 10, 'o'));
  EXPECT_EQ(CacheFolders().size(), 1u);
  const std::string log = m_server->Stop(SIGTERM).output;
  // The entry's size is its files', the description's included.
  const size_t entryBytes = (600 << 10) + Description("index.htm", "").data.size();
  EXPECT_THAT(log, HasSubstr("from the cache (" + std::to_string(entryBytes) + " bytes)"));
}

TEST_F(PackageViewTest, PackageExpandingPastTheBoundIsRefusedWithoutWritingAnything) {
  // A megabyte that unpacks to 48, under a bound of 16.
  WriteFileBytes(Www() / "bomb.pkg",
                 BuildPackage12({pkg_test::ExpandingMember("\\index.htm", 1 << 20),
                                 Description("index.htm", "")}));
  Start({"--view-cache-mb", "16"});
  const uint64_t writtenBefore = BytesWrittenBy(m_server->Pid());
  for (const char* path : {"/view/bomb.pkg", "/view/bomb.pkg/index.htm"}) {
    SCOPED_TRACE(path);
    const httplib::Result answer = Get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 507);
    EXPECT_THAT(answer->body, HasSubstr("素材包打开失败：unpacked, the package needs 48 MB, "
                                        "more than the view cache holds"));
    EXPECT_THAT(answer->body, HasSubstr("href=\"/bomb.pkg\" download"));
  }
  // Only the two answers went out: nothing was unpacked anywhere.
  EXPECT_LT(BytesWrittenBy(m_server->Pid()) - writtenBefore, uint64_t{64} << 10);
  EXPECT_EQ(BytesBelow(Cache()), 0u);
}

TEST_F(PackageViewTest, SlowReadersNeverPushTheCachePastTheBoundByMoreThanOnePackage) {
  constexpr int kPackages = 6;
  constexpr size_t kVideoBytes = 8 << 20;
  constexpr uint64_t kBound = 20 << 20;
  const FixtureMember description = Description("video.mp3", "");
  const uint64_t onePackage = kVideoBytes + description.data.size();
  for (int i = 0; i < kPackages; ++i) {
    WriteFileBytes(
        Www() / ("p" + std::to_string(i) + ".pkg"),
        BuildPackage12({Stored("\\video.mp3", std::string(kVideoBytes, 'a' + i)), description}));
  }
  Start({"--view-cache-mb", "20"});
  std::vector<std::unique_ptr<SlowReader>> readers;
  std::map<size_t, int> statuses;  // by reader
  uint64_t mostHeld = 0;
  // Reads a little from every reader, waiting for answers to begin, until `done`.
  const auto readUntil = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      mostHeld = std::max(mostHeld, BytesBelow(Cache()));
      std::vector<pollfd> waiting;
      for (size_t i = 0; i < readers.size(); ++i) {
        if (const int status = readers[i]->ReadALittle()) statuses[i] = status;
        if (!statuses.contains(i)) waiting.push_back({readers[i]->Fd(), POLLIN, 0});
      }
      poll(waiting.data(), waiting.size(), 100);
    }
  };
  const auto read = [&](int package) {
    readers.push_back(std::make_unique<SlowReader>(
        m_address, m_server->Port(), "/view/p" + std::to_string(package) + ".pkg/video.mp3"));
  };
  // 0 + 8 and 8 + 8 fit under 20 MB, and 16 + 8 passes it by one package.
  for (int i = 0; i < 3; ++i) read(i);
  readUntil([&] { return statuses.size() == 3; });
  for (const auto& [reader, status] : statuses) EXPECT_EQ(status, 200) << reader;

  // While those are read, nothing else finds room: readers and a browser get 503 after a while.
  read(3);
  read(4);
  std::future<httplib::Result> asked =
      std::async(std::launch::async, [this] { return Get("/view/p5.pkg"); });
  readUntil([&] {
    return statuses.size() == 5 &&
           asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  ASSERT_EQ(statuses.size(), 5u);
  EXPECT_EQ(statuses[3], 503);
  EXPECT_EQ(statuses[4], 503);
  const httplib::Result busy = asked.get();
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503);
  EXPECT_EQ(busy->get_header_value("Retry-After"), "10");
  EXPECT_THAT(busy->body,
              HasSubstr("素材包打开失败：the view cache is full of packages being read"));
  EXPECT_LE(mostHeld, kBound + onePackage);
  EXPECT_LE(BytesBelow(Cache()), kBound + onePackage);

  // Once the readers leave, the cache falls back under its bound.
  readers.clear();
  const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (BytesBelow(Cache()) > kBound && std::chrono::steady_clock::now() < settled)
    std::this_thread::yield();
  EXPECT_LE(BytesBelow(Cache()), kBound);
  EXPECT_GT(BytesBelow(Cache()), 0u);  // what fits stays for the next visitor
}

TEST_F(PackageViewTest, ConcurrentFirstRequestsUnpackOnce) {
  // Large enough that the second request arrives while the first unpacks.
  WriteFileBytes(Www() / "big.pkg",
                 BuildPackage12({Stored("\\index.htm", std::string(30 << 20, 'b')),
                                 Description("index.htm", "")}));
  Start();
  std::vector<std::future<httplib::Result>> answers;
  for (int i = 0; i < 4; ++i)
    answers.push_back(std::async(std::launch::async, [this] { return Get("/view/big.pkg"); }));
  for (auto& answer : answers) {
    const httplib::Result result = answer.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
  }
  const std::string log = m_server->Stop(SIGTERM).output;
  size_t unpacks = 0;
  for (size_t at = log.find("view: unpacked"); at != std::string::npos;
       at = log.find("view: unpacked", at + 1))
    ++unpacks;
  EXPECT_EQ(unpacks, 1u) << log;
}

TEST_F(PackageViewTest, EveryWayOutOfThePackageIsRefused) {
  fs::create_symlink(m_temp / "server/secret.txt", Www() / "link.pkg");
  Start();
  ASSERT_EQ(Get("/view/materials/lesson.pkg")->status, 200);
  // A link planted in the unpacked files is not followed, whether it leads out or stays in.
  const fs::path files = CacheFolders().at(0) / "files";
  fs::create_symlink(m_temp / "server/secret.txt", files / "planted.htm");
  fs::create_symlink(files / "index.htm", files / "inside.htm");
  const struct {
    const char* name;
    const char* path;
    int status;
  } rows[] = {
      {"parent of the package", "/view/materials/lesson.pkg/../../secret.txt", 400},
      {"parent, encoded", "/view/materials/lesson.pkg/%2e%2e/%2e%2e/%2e%2e/secret.txt", 400},
      {"parent before the package", "/view/../secret.txt", 400},
      {"encoded slash and parent", "/view/materials/lesson.pkg/..%2F..%2F..%2Fsecret.txt", 400},
      {"encoded backslash", "/view/materials/lesson.pkg/..%5C..%5Csecret.txt", 400},
      {"NUL byte", "/view/materials/lesson.pkg/index.htm%00.png", 400},
      {"absolute name", "/view/materials/lesson.pkg/%2Fetc%2Fpasswd", 404},
      {"absolute package", "/view//etc/passwd", 404},
      {"favourites beside www", "/view/favourites.sqlite", 404},
      {"link to a file outside", "/view/materials/lesson.pkg/planted.htm", 403},
      {"link staying inside", "/view/materials/lesson.pkg/inside.htm", 403},
      {"package link leading out", "/view/link.pkg", 403},
      {"the cache folder itself", "/view-cache/", 404},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const httplib::Result answer = Get(row.path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, row.status) << answer->body;
    EXPECT_THAT(answer->body, Not(HasSubstr("secret")));
    EXPECT_THAT(answer->body, Not(HasSubstr("root:")));
  }
}

TEST_F(PackageViewTest, PackagesThatDoNotUnpackGiveTheLibraryMessageAndLeaveNothing) {
  std::string damaged = LessonPackage();
  damaged.resize(damaged.size() - 1);  // no trailer
  WriteFileBytes(Www() / "damaged.pkg", damaged);
  // A member that claims to expand far beyond what its package could hold.
  pkg_test::FixtureMember bomb =
      pkg_test::CompressedMember("\\bomb.htm", pkg_test::kHundredAStream, 1500 << 20);
  WriteFileBytes(Www() / "bomb.pkg",
                 BuildPackage12({std::move(bomb), Description("bomb.htm", "")}));
  Start();
  for (const char* name : {"damaged", "bomb"}) {
    SCOPED_TRACE(name);
    for (const std::string& path :
         {"/view/" + std::string(name) + ".pkg", "/view/" + std::string(name) + ".pkg/index.htm"}) {
      const httplib::Result answer = Get(path);
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->status, 422);
      EXPECT_THAT(answer->body, HasSubstr("素材包打开失败：Not a PKG File or File Error!"));
      EXPECT_THAT(answer->body, HasSubstr("href=\"/" + std::string(name) + ".pkg\" download"));
    }
  }
  EXPECT_TRUE(CacheFolders().empty());
}

TEST_F(PackageViewTest, HomePageListsPackagesWithTitlesAndViewLinks) {
  WriteFileBytes(Www() / "index.htm",
                 "<html><body><h1>素材</h1><!--qelda:package-list--></body></html>");
  // A description that unpacks to 48 MB is never written out to be read for its title.
  WriteFileBytes(Www() / "bomb.pkg",
                 BuildPackage12({Stored("\\index.htm", "x"),
                                 pkg_test::ExpandingMember("\\pkg.spn", 1 << 20)}));
  Start();
  const uint64_t writtenBefore = BytesWrittenBy(m_server->Pid());
  const httplib::Result home = Get("/");
  ASSERT_TRUE(home);
  ASSERT_EQ(home->status, 200);
  EXPECT_LT(BytesWrittenBy(m_server->Pid()) - writtenBefore, uint64_t{64} << 10);
  EXPECT_THAT(home->body, HasSubstr("<a href=\"/view/bomb.pkg\">bomb.pkg</a>"));
  EXPECT_THAT(home->body, HasSubstr("<h1>素材</h1><ul id=\"packages\">"));
  EXPECT_THAT(home->body, HasSubstr("<li><a href=\"/view/materials/lesson.pkg\">校园里的春天</a> "
                                    "(<a href=\"/materials/lesson.pkg\">/materials/lesson.pkg</a>)"
                                    "</li>"));
  EXPECT_THAT(home->body, HasSubstr("<a href=\"/view/materials/%E7%A8%8B%E5%BA%8F.pkg\">"
                                    "程序.pkg</a>"));
  EXPECT_EQ(Get("/index.htm")->body, home->body);
  // The listing unpacks nothing into the view cache.
  EXPECT_TRUE(CacheFolders().empty());
}

}  // namespace
