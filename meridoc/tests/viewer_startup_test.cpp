// The program entry: reset when no viewer runs, the file already shown, the limit of three.
#include <gtest/gtest.h>

#include <set>

#include "meridoc/tests/viewer_fixtures.h"
#include "meridoc/viewer_startup.h"
#include "platform/qt/testing/scripted_prompts.h"
#include "platform/registry/registry.h"

namespace meridoc {
namespace {

namespace reg = platform::registry;
// The test writes and reads this key directly, so it can set up values without going through
// ViewerRegistry.
constexpr const char* kKey = "Software\\QELDA\\MERIDOC";

// Find and Raise both answer from `live`. Raise records every title it is asked for, even one that
// is not live, and succeeds only for a live one. CloseAndWait records the title, removes it from
// `live` and always succeeds.
class FakeFinder final : public platform::InstanceFinder {
 public:
  bool Find(const QString& title) override { return live.count(title) != 0; }
  bool Raise(const QString& title) override {
    raised.push_back(title);
    return live.count(title) != 0;
  }
  bool CloseAndWait(const QString& title) override {
    closed.push_back(title);
    live.erase(title);
    return true;
  }
  // Titles that count as running windows; tests fill it with ApplicationTitle(slot).
  std::set<QString> live;
  std::vector<QString> raised, closed;
};

class ViewerStartupTest : public ::testing::Test {
 protected:
  // Builds a new ViewerStartup on every call over the same registry, finder and prompts, so
  // registry values, `live`, `raised` and scripted answers carry over between calls within one
  // test.
  std::optional<std::string> Start(std::vector<std::string> arguments) {
    return ViewerStartup(m_registry, m_finder, m_prompts).Run(arguments);
  }
  testing::UserRootFixture m_root;
  ViewerRegistry m_registry;
  FakeFinder m_finder;
  platform::ScriptedPrompts m_prompts;
};

// `live` is empty here, so FindAnyWindow finds nothing and Run resets the key before it looks at
// the arguments. With no arguments, Run then returns nullopt.
TEST_F(ViewerStartupTest, WithoutViewerTheKeyIsResetAndWithoutArgumentNothingOpens) {
  reg::WriteString(reg::Hive::kCurrentUser, kKey, "pkgUser", "u");
  reg::WriteString(reg::Hive::kCurrentUser, kKey, "FileName2", "/stale.pkg");
  reg::WriteString(reg::Hive::kCurrentUser, kKey, "opennum", "2");
  EXPECT_EQ(Start({}), std::nullopt);
  const auto values = reg::EnumerateValues(reg::Hive::kCurrentUser, kKey);
  // Only two values survive the reset: FileName2 is dropped, "opennum" is rewritten from "2" to
  // "0", and "pkgUser" is one of the settings Reset keeps.
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, "opennum");
  EXPECT_EQ(values[0].text, "0");
  // The user's settings stay.
  EXPECT_EQ(values[1].name, "pkgUser");
  EXPECT_EQ(values[1].text, "u");
  // The stale slot of the crashed window is gone, so its file opens anew.
  EXPECT_EQ(Start({"/stale.pkg"}), "/stale.pkg");
  EXPECT_TRUE(m_finder.raised.empty());
}

// Two registrations give "opennum" = 2 and slots 1 and 2. FindAnyWindow answers with slot 1.
// "/M/B.PKG" matches slot 2 when ASCII case is ignored, and raising title 2 succeeds, so no window
// is started.
TEST_F(ViewerStartupTest, AFileAlreadyShownRaisesItsWindow) {
  m_registry.Reset();
  m_registry.RegisterWindow("/m/a.pkg");
  m_registry.RegisterWindow("/m/b.pkg");
  m_finder.live = {ApplicationTitle(1), ApplicationTitle(2)};
  EXPECT_EQ(Start({"/M/B.PKG"}), std::nullopt);
  EXPECT_EQ(m_finder.raised, std::vector<QString>{QStringLiteral("QUMAX-PKG浏览器 - 2")});
  EXPECT_EQ(m_registry.ReadOpenCount(), 2);  // the key is not reset while a viewer runs
  // The expectation is that ParseCommandLine gets "/m/a.pkg" out of this argument form; that path
  // then matches slot 1, whose title is raised.
  EXPECT_EQ(Start({"-f/m/a.pkg -t title"}), std::nullopt);
  EXPECT_EQ(m_finder.raised.back(), QStringLiteral("QUMAX-PKG浏览器 - 1"));
}

// Only std::filesystem::path::extension counts, compared to ".med" without regard to case. A name
// that is only ".med" counts as a hidden file with no extension, and "a.med.pkg" has the extension
// ".pkg".
TEST(IsMaterialSetFile, OnlyTheLastExtensionCountsInAnyCase) {
  const struct {
    const char* name;
    const char* file;
    bool isSet;
  } rows[] = {
      {"lower case", "/home/t/语文.med", true},
      {"upper case", "/home/t/LESSONS.MED", true},
      {"mixed case, blanks", "/home/t/my sets/a b.Med", true},
      {"package", "/home/t/a.pkg", false},
      {"package inside a folder named .med", "/home/t/sets.med/a.pkg", false},
      {"set extension earlier in the name", "/home/t/a.med.pkg", false},
      {"package extension earlier in the name", "/home/t/a.pkg.med", true},
      {"hidden file named .med", "/home/t/.med", false},
      {"no extension", "/home/t/med", false},
      {"empty", "", false},
  };
  for (const auto& row : rows) {
    // Tags any failure with the row's name, so a failing row can be told apart in the loop.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsMaterialSetFile(row.file), row.isSet);
  }
}

TEST_F(ViewerStartupTest, AMaterialSetStartsAWindowAndASecondStartRaisesIt) {
  m_registry.Reset();
  // After the reset, openCount is 0 and no window is live, so the file is returned for a new
  // window.
  EXPECT_EQ(Start({"/m/课程.med"}), "/m/课程.med");
  m_registry.RegisterWindow("/m/课程.med");
  m_finder.live = {ApplicationTitle(1)};
  // The stored path differs only in the ASCII letter case of its extension, so FindSlotShowing
  // still finds slot 1 and the start raises that window instead of opening a second one.
  EXPECT_EQ(Start({"/M/课程.MED"}), std::nullopt);
  EXPECT_EQ(m_finder.raised, std::vector<QString>{ApplicationTitle(1)});
}

// Slot 2 still names crashed.pkg, but title 2 is not live. Raise fails, openCount 2 is below 3, so
// no question is asked and the file is returned.
TEST_F(ViewerStartupTest, AStaleSlotWhoseWindowIsGoneDoesNotSwallowTheStart) {
  m_registry.Reset();
  m_registry.RegisterWindow("/m/a.pkg");
  m_registry.RegisterWindow("/m/crashed.pkg");
  m_finder.live = {ApplicationTitle(1)};
  EXPECT_EQ(Start({"/m/crashed.pkg"}), "/m/crashed.pkg");
}

// Three live windows and "opennum" = 3. "/d.pkg" is in no slot, so the limit check runs, and
// FindAnyWindow names slot 1 as the window to close.
TEST_F(ViewerStartupTest, TheFourthWindowAsksAndClosesTheFirstOneFound) {
  m_registry.Reset();
  for (const char* file : {"/a.pkg", "/b.pkg", "/c.pkg"}) m_registry.RegisterWindow(file);
  m_finder.live = {ApplicationTitle(1), ApplicationTitle(2), ApplicationTitle(3)};

  // The scripted answer to the next yes/no question. "No" ends the start without closing anything.
  m_prompts.yesNoAnswers = {false};
  EXPECT_EQ(Start({"/d.pkg"}), std::nullopt);
  ASSERT_EQ(m_prompts.questions.size(), 1u);
  EXPECT_EQ(m_prompts.questions[0].caption, QStringLiteral("提示"));
  EXPECT_EQ(m_prompts.questions[0].text,
            QStringLiteral("同时只能浏览三条素材，要关闭其它素材浏览器窗口继续执行么？"));
  EXPECT_TRUE(m_finder.closed.empty());

  m_prompts.yesNoAnswers = {true};
  // "Yes" closes the window FindAnyWindow found first (slot 1), and the file is returned for the
  // new window.
  EXPECT_EQ(Start({"/d.pkg"}), "/d.pkg");
  EXPECT_EQ(m_finder.closed, std::vector<QString>{QStringLiteral("QUMAX-PKG浏览器 - 1")});
}

}  // namespace
}  // namespace meridoc
