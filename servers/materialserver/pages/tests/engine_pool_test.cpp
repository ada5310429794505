// Script engines kept between pages: a page never sees what an earlier page left in its engine,
// clean engines are kept and changed ones dropped, and an engine never serves another thread.
// (The application object the engines need comes from page_host_test.cpp's environment.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "servers/materialserver/pages/asp_page_host.h"
#include "testing/temp_dir.h"

namespace materialserver::pages {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

class EnginePoolTest : public ::testing::Test {
 protected:
  EnginePoolTest() { m_options.siteFolder = m_home / "www"; }

  static PageReply Run(PageHost& host, const fs::path& file, std::string_view page) {
    WriteFileBytes(file, page);
    PageRequest request;
    request.scriptName = "/" + file.filename().string();
    request.remoteAddress = "127.0.0.9";
    return host.Run(request, file);
  }
  PageReply Run(std::string_view page) { return Run(m_host, m_home / "www" / "t.asp", page); }
  // The same page in a host of its own, whose engine no page has used.
  PageReply RunInNewEngine(std::string_view page) {
    PageHost fresh(m_options);
    return Run(fresh, m_home / "www" / "fresh.asp", page);
  }

  TempDir m_home;
  ScopedEnv m_qeldaHome{"QELDA_HOME", m_home.Path().string()};
  PageHostOptions m_options;
  PageHost m_host{m_options};
};

TEST_F(EnginePoolTest, APageSeesNothingAnEarlierPageLeftInItsEngine) {
  const struct {
    const char* name;
    const char* change;  // an earlier page's statements
    const char* probe;   // what a later page shows
  } rows[] = {
      {"undeclared variable", "leak = 'secret';", "typeof leak"},
      {"variables and functions", "var leak = 'secret'; function leakFn() {}",
       "typeof leak + typeof leakFn"},
      {"global through this", "this.leak = 'secret';", "typeof leak"},
      {"global var through eval", "(0, eval)(\"var leak = 'secret'\");", "typeof leak"},
      {"global let through eval", "(0, eval)(\"let leak = 'secret'\");", "typeof leak"},
      {"global function through eval", "(0, eval)('function leak() {}');", "typeof leak"},
      {"global that cannot be deleted",
       "Object.defineProperty(this, 'leak', {value: 'secret', configurable: false});",
       "typeof leak"},
      {"method on a prototype", "String.prototype.leak = function () { return 'secret'; };",
       "typeof ''.leak"},
      {"replaced function", "Math.max = function () { return 'secret'; };", "Math.max(1, 2)"},
      {"deleted method", "delete Array.prototype.push;", "typeof [].push"},
      {"value on a built-in function", "JSON.parse.leak = 'secret';", "JSON.parse.leak"},
      {"changed prototype", "Object.setPrototypeOf(Array.prototype, {leak: 'secret'});", "[].leak"},
      {"getter on Object.prototype",
       "Object.defineProperty(Object.prototype, 'leak', {get: function () { return 'secret'; }});",
       "({}).leak"},
      {"frozen prototype", "Object.freeze(Date.prototype);", "Object.isFrozen(Date.prototype)"},
      {"element on a prototype", "Array.prototype[3] = 'secret';", "[0, 1, 2, , 4][3]"},
      {"prototype reached only through an iterator",
       "Object.getPrototypeOf([][Symbol.iterator]()).leak = 'secret';",
       "Object.getPrototypeOf([][Symbol.iterator]()).leak"},
      {"last match of a regular expression", "/(secret)/.test('the secret');",
       "RegExp.$1 + '|' + RegExp.lastMatch + '|' + RegExp.input"},
      {"page object replaced by a getter",
       "Object.defineProperty(this, 'Server', {get: function () { return 'secret'; }, "
       "configurable: true});",
       "typeof Server.HTMLEncode"},
      {"page object deleted", "delete Response;", "typeof Response.Write"},
      {"page object kept in a global", "keptResponse = Response;", "typeof keptResponse"},
      {"promise job", "Promise.resolve().then(function () { leak = 'secret'; });", "typeof leak"},
      {"ended early", "Response.Write('x'); Response.End();", "'runs to the end'"},
      {"script error", "throw new Error('secret');", "'runs to the end'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string probe = std::string("<%= ") + row.probe + " %>";
    const PageReply expected = RunInNewEngine(probe);
    ASSERT_EQ(expected.status, 200) << expected.body;
    Run("<%= 1 %>");  // the engine the change goes into has served a page before
    Run(std::string("<% ") + row.change + " %>");
    const PageReply seen = Run(probe);
    EXPECT_EQ(seen.status, 200) << seen.body;
    EXPECT_EQ(seen.body, expected.body);
  }
}

TEST_F(EnginePoolTest, EachRunOfAPageStartsAfresh) {
  // The page is compiled once per engine; what one run leaves on its own function or on the
  // objects its code shares between runs must not reach the next run.
  const struct {
    const char* name;
    const char* page;
  } rows[] = {
      {"the page's function",
       "<%= typeof arguments.callee.leak %><% arguments.callee.leak = 1; %>"},
      {"a function of the page",
       "<% function f() {} %><%= typeof f.leak %><% f.leak = 1; f.prototype.leak = 1; %>"},
      {"a template's strings",
       "<% function tag(s) { var was = typeof s.leak; try { s.leak = 1; } catch (e) {} "
       "return was; } %><%= tag`x` %>"},
      {"an object literal", "<% var o = {}; %><%= typeof o.leak %><% o.leak = 1; %>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (int run = 0; run < 3; ++run) EXPECT_EQ(Run(row.page).body, "undefined") << run;
  }
  EXPECT_EQ(m_host.EngineCounts().made, 1);
}

TEST_F(EnginePoolTest, CleanEnginesAreKeptAndChangedOrStoppedOnesDropped) {
  m_options.limits.timeLimit = std::chrono::milliseconds(200);
  PageHost host(m_options);
  const fs::path file = m_home / "www" / "t.asp";
  const auto run = [&](std::string_view page) { return Run(host, file, page).status; };
  const auto counts = [&] {
    const EnginePoolCounts c = host.EngineCounts();
    return std::vector<int64_t>{c.made, c.reused, c.dropped};
  };

  EXPECT_EQ(run("<% var a = [1, 2, 3].map(function (x) { return x * 2; }); %><%= a %>"), 200);
  EXPECT_EQ(run("<% Response.Redirect('/elsewhere'); %>"), 302);
  EXPECT_EQ(run("<% undefinedFunction(); %>"), 500);
  EXPECT_EQ(counts(), (std::vector<int64_t>{1, 2, 0})) << "pages that touch no built-in";

  EXPECT_EQ(run("<% Array.prototype.leak = 1; %>"), 200);
  EXPECT_EQ(counts(), (std::vector<int64_t>{1, 3, 1})) << "a changed built-in";
  EXPECT_EQ(run("<%= [].leak %>"), 200);
  EXPECT_EQ(counts(), (std::vector<int64_t>{2, 3, 1})) << "the next page gets a new engine";

  EXPECT_EQ(run("<% while (true) {} %>"), 500);
  EXPECT_EQ(counts(), (std::vector<int64_t>{2, 4, 2})) << "a page stopped by its time limit";
  EXPECT_EQ(run("<%= 'after' %>"), 200);
  EXPECT_EQ(counts(), (std::vector<int64_t>{3, 4, 2}));
}

TEST_F(EnginePoolTest, AnEngineServesOnlyTheThreadThatMadeIt) {
  // Deep recursion is stopped by the engine's check of its own thread's stack: an engine made on
  // one thread and used on another would check the wrong stack (and crash, or fail at once).
  constexpr const char* kRecursion =
      "<% function depth(n) { try { return depth(n + 1); } catch (e) { return n; } } %>"
      "<%= depth(0) > 1000 %>";
  std::vector<std::string> bodies;
  for (int round = 0; round < 4; ++round) {
    // Threads that end: a later one may get an ended one's id.
    std::thread worker([&] {
      bodies.push_back(Run(m_host, m_home / "www" / "t.asp", kRecursion).body);
      bodies.push_back(Run(m_host, m_home / "www" / "t.asp", kRecursion).body);
    });
    worker.join();
  }
  EXPECT_THAT(bodies, ::testing::Each(std::string("true")));
  const EnginePoolCounts counts = m_host.EngineCounts();
  EXPECT_EQ(counts.made, 4) << "one engine per thread";
  EXPECT_EQ(counts.reused, 4) << "each thread's second page";
  // The host, destroyed by the fixture, drops the engines of the threads that ended.
}

TEST_F(EnginePoolTest, EnginesOfEndedThreadsMakeRoom) {
  const fs::path file = m_home / "www" / "t.asp";
  for (size_t i = 0; i < EnginePool::kMaxKept; ++i)
    std::thread([&] { Run(m_host, file, "<%= 1 %>"); }).join();
  ASSERT_EQ(m_host.EngineCounts().made, static_cast<int64_t>(EnginePool::kMaxKept));
  ASSERT_EQ(m_host.EngineCounts().dropped, 0);
  std::thread([&] {
    Run(m_host, file, "<%= 1 %>");
    Run(m_host, file, "<%= 1 %>");
  }).join();
  EXPECT_EQ(m_host.EngineCounts().reused, 1) << "the new thread's engine was kept";
  EXPECT_EQ(m_host.EngineCounts().dropped, 0);
}

TEST_F(EnginePoolTest, ConcurrentPagesEachGetTheirOwnValues) {
  constexpr int kThreads = 4;
  constexpr int kPages = 25;
  std::vector<std::thread> threads;
  std::vector<int> wrong(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const fs::path file = m_home / "www" / ("p" + std::to_string(t) + ".asp");
      for (int i = 0; i < kPages; ++i) {
        const std::string mine = std::to_string(t) + "-" + std::to_string(i);
        // Each page checks that its global starts out absent, then leaves it behind.
        const PageReply reply =
            Run(m_host, file, "<%= typeof seen %><% seen = '" + mine + "'; %>|<%= seen %>");
        if (reply.body != "undefined|" + mine) ++wrong[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_THAT(wrong, ::testing::Each(0));
}

}  // namespace
}  // namespace materialserver::pages
