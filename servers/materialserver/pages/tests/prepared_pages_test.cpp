// Pages are taken apart once and kept by their text: a kept page must never stand in for an edited
// one, and the store stays within its bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "servers/materialserver/pages/asp_page_host.h"
#include "servers/materialserver/pages/asp_page_script.h"
#include "testing/temp_dir.h"

namespace materialserver::pages {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// A prepare function that counts its calls and marks each result with the text it was given.
struct CountingPrepare {
  int calls = 0;
  PreparedPageCache::Prepare Function() {
    return [this](const std::string& bytes) {
      ++calls;
      PreparedPage page;
      page.script.source = bytes;
      return page;
    };
  }
};

TEST(PreparedPageCache, KeepsEachTextOnceAndNeverMixesTexts) {
  PreparedPageCache cache;
  CountingPrepare prepare;
  const auto first = cache.Get("<%= 1 %>", "GB18030", prepare.Function());
  const auto again = cache.Get("<%= 1 %>", "GB18030", prepare.Function());
  EXPECT_EQ(first, again);
  EXPECT_EQ(prepare.calls, 1);

  const struct {
    const char* name;
    const char* bytes;
    const char* variant;
  } others[] = {
      {"one byte changed, same length", "<%= 2 %>", "GB18030"},
      {"same text, other default code page", "<%= 1 %>", "BIG5"},
      {"empty page", "", "GB18030"},
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.name);
    const std::string bytes = other.bytes;
    const int before = prepare.calls;
    const auto page = cache.Get(bytes, other.variant, prepare.Function());
    EXPECT_EQ(prepare.calls, before + 1);
    EXPECT_EQ(page->script.source, bytes);
  }
  EXPECT_EQ(cache.Get("<%= 1 %>", "GB18030", prepare.Function())->script.source, "<%= 1 %>");
}

TEST(PreparedPageCache, DropsTheLeastRecentlyUsedPastItsBound) {
  PreparedPageCache cache;
  CountingPrepare prepare;
  const auto page = [](size_t i) { return "page " + std::to_string(i); };
  for (size_t i = 0; i < PreparedPageCache::kMaxPages; ++i)
    cache.Get(page(i), "", prepare.Function());
  ASSERT_EQ(cache.Size(), PreparedPageCache::kMaxPages);
  cache.Get(page(0), "", prepare.Function());  // used again: now the most recent
  cache.Get(page(PreparedPageCache::kMaxPages), "", prepare.Function());
  EXPECT_EQ(cache.Size(), PreparedPageCache::kMaxPages);

  const int before = prepare.calls;
  cache.Get(page(0), "", prepare.Function());
  EXPECT_EQ(prepare.calls, before) << "the page used last was dropped";
  cache.Get(page(1), "", prepare.Function());
  EXPECT_EQ(prepare.calls, before + 1) << "the page used longest ago was kept";

  // Page text beyond the byte bound is prepared every time and never held.
  const std::string huge(PreparedPageCache::kMaxBytes + 1, 'x');
  EXPECT_EQ(cache.Get(huge, "", prepare.Function())->script.source.size(), huge.size());
  EXPECT_EQ(cache.Get(huge, "", prepare.Function())->script.source.size(), huge.size());
  EXPECT_EQ(prepare.calls, before + 3);
}

TEST(PreparedPageCache, ThreadsShareIt) {
  PreparedPageCache cache;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const std::string bytes = "p" + std::to_string((i * 7 + t) % 300);
        const auto page = cache.Get(bytes, "", [](const std::string& text) {
          PreparedPage prepared;
          prepared.script.source = text;
          return prepared;
        });
        if (page->script.source != bytes) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_LE(cache.Size(), PreparedPageCache::kMaxPages);
}

// Through the page host: the page file changes between requests in ways a name and a file time
// could miss, and the default code page changes under the same text.
TEST(PreparedPagesInHost, EveryEditIsServed) {
  TempDir home;
  ScopedEnv qeldaHome("QELDA_HOME", home.Path().string());
  ScopedEnv codePage("QELDA_ANSI_CODEPAGE", std::nullopt);
  PageHost host{PageHostOptions{}};
  const fs::path file = home / "www" / "p.asp";
  PageRequest request;
  request.method = "GET";
  request.scriptName = "/p.asp";
  const auto run = [&](std::string_view page) {
    WriteFileBytes(file, page);
    return host.Run(request, file);
  };

  EXPECT_EQ(run("a<%= 1 + 1 %>").body, "a2");
  EXPECT_EQ(run("b<%= 1 + 1 %>").body, "b2") << "same length, rewritten at once";
  EXPECT_EQ(run("b<%= 1 + 2 %>").body, "b3");
  EXPECT_EQ(run("b<%= 1 + 2 %>").body, "b3");
  EXPECT_EQ(host.PreparedPageCount(), 3u);
  const PageReply broken = run("b<%= 1 + 2 ");
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(run("b<%= 1 + 2 %>").body, "b3") << "a failed page leaves nothing behind";

  // An include edited while the page stays as it was.
  WriteFileBytes(home / "www" / "part.inc", "<%= 'x' %>");
  EXPECT_EQ(run("<!-- #include file=\"part.inc\" -->!").body, "x!");
  WriteFileBytes(home / "www" / "part.inc", "<%= 'y' %>");
  EXPECT_EQ(host.Run(request, file).body, "y!");

  // The text of the page in the default code page: the same bytes mean another text when the
  // server's code page changes.
  const std::string page = "<%= \"\xB4\xBA\".length %>";
  EXPECT_EQ(run(page).body, "1");
  {
    ScopedEnv latin("QELDA_ANSI_CODEPAGE", "ISO-8859-1");
    EXPECT_EQ(run(page).body, "2");
  }
  EXPECT_EQ(run(page).body, "1");
}

}  // namespace
}  // namespace materialserver::pages
