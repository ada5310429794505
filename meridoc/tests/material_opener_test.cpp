// OpenCurrent: single files by extension, packages through a fresh working folder, the title
// from the description, and the dispatch of the entry file.
#include <gtest/gtest.h>

#include "common/working_folder.h"
#include "meridoc/material_opener.h"
#include "meridoc/tests/viewer_fixtures.h"
#include "platform/qt/testing/fake_desktop.h"
#include "platform/qt/testing/scripted_prompts.h"

namespace meridoc {
namespace {

namespace fs = std::filesystem;
using testing::RecordingSurface;
using testing_support::WriteFileBytes;
using Nav = RecordingSurface::Navigation;
// A network origin with a web address. Programs opened under it must ask before reaching the
// desktop.
const MaterialOrigin kFromNet = MaterialOrigin::Network(QStringLiteral("http://s.example/m/x"));

class MaterialOpenerTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so m_places can use m_root and m_opener gets
  // references to the surface, shell, prompts and places that already exist.
  MaterialOpenerTest()
      : m_places{m_root.Root() / "temp" / "_Temp0", m_root.Root() / "c", m_root.Root() / "temp.jpg",
                 m_root.Root() / "temp1.jpg"},
        m_opener(m_surface, m_shell, m_prompts, m_places) {}

  // Builds a package under "in" whose entry file and description come from the arguments. Each
  // package gets its own source folder, so names must differ within one test.
  fs::path Package(const std::string& name, const std::string& entry, const std::string& section,
                   const std::string& entryBytes = "<p>x</p>") {
    const fs::path package = m_root.Root() / "in" / name;
    fs::create_directories(package.parent_path());
    testing::BuildPackage(package,
                          {{entry, entryBytes}, {"pkg.spn", testing::Description(entry, section)}},
                          m_root.Root() / ("src-" + name));
    return package;
  }

  // Declared first because m_places and the packages are built under its root.
  testing::UserRootFixture m_root;
  OpenerPlaces m_places;
  RecordingSurface m_surface;
  platform::FakeShellOpener m_shell;
  platform::ScriptedPrompts m_prompts;
  // Declared last because it holds references to the four members above.
  MaterialOpener m_opener;
};

// Each row opens a single local file. The extension alone decides whether the browser or the
// desktop shell gets it, whatever its case.
TEST_F(MaterialOpenerTest, SingleFilesGoToTheBrowserOrTheShellByExtension) {
  const struct {
    const char* name;
    bool browser;
  } rows[] = {{"a.txt", true},
              {"b.Htm", true},
              {"c.HTML", true},
              {"d.jpg", true},
              {"i.bmp", true},
              {"j.gif", true},
              {"k.mp4", false},
              {"l.qdx", false},
              {"m.exe", false},
              {"noext", false},
              // Listed for the browser, but the engine offers them as downloads.
              {"e.swf", false},
              {"f.SwF", false},
              {"g.doc", false},
              {"h.ppt", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The fixture's surface and shell are shared by every row, so their records are cleared before
    // each one.
    m_surface.navigations.clear();
    m_shell.opened.clear();
    const fs::path file = m_root.Root() / row.name;
    m_opener.OpenCurrent(file, MaterialOrigin::Local());
    EXPECT_EQ(m_surface.tabCaption, QString::fromUtf8(row.name));
    if (row.browser) {
      // The browser path first shows the waiting picture, then the file itself.
      EXPECT_EQ(m_surface.navigations,
                (std::vector<Nav>{{m_places.showingPicture, false}, {file, true}}));
      EXPECT_TRUE(m_shell.opened.empty());
    } else {
      EXPECT_EQ(m_shell.opened, std::vector<fs::path>{file});
      // The shell path shows only the outside picture in the browser.
      EXPECT_EQ(m_surface.navigations, (std::vector<Nav>{{m_places.outsidePicture, false}}));
    }
  }
  // None of these rows, browser or shell, shows a box.
  EXPECT_TRUE(m_prompts.messages.empty());
}

TEST_F(MaterialOpenerTest, ShellFailureOfASingleFileIsReported) {
  // The fake shell reports failure for every open from here on.
  m_shell.succeed = false;
  const fs::path file = m_root.Root() / "film.avi";
  m_opener.OpenCurrent(file, MaterialOrigin::Local());
  EXPECT_EQ(m_surface.title, QStringLiteral("文件[") + QString::fromStdString(file.string()) +
                                 QStringLiteral("]打开失败!"));
  ASSERT_EQ(m_prompts.messages.size(), 1u);
  EXPECT_EQ(m_prompts.messages[0].caption, QStringLiteral("提示"));
  EXPECT_EQ(m_prompts.messages[0].text,
            QStringLiteral("文件打开失败,请确保您安装了QDX浏览器或其它浏览工具!"));
}

TEST_F(MaterialOpenerTest, PackageShowsTitleDescriptionAndItsPageReadFresh) {
  const fs::path package =
      Package("春晓.pkg", "index.htm", "学科=语文\r\n标题=春晓 古诗\r\n关键字=孟浩然\r\n");
  m_opener.OpenCurrent(package, MaterialOrigin::Local());

  const fs::path working = m_opener.WorkingFolder();
  // Each package is unpacked into a new folder directly under tempRoot.
  EXPECT_EQ(working.parent_path(), m_places.tempRoot);
  EXPECT_TRUE(fs::exists(working / "index.htm"));
  // The description file is moved out of the working folder and its copy is kept in
  // descriptionDir.
  EXPECT_FALSE(fs::exists(working / "pkg.spn"));
  EXPECT_TRUE(fs::exists(m_places.descriptionDir / "pkg.spn"));  // the copy stays
  EXPECT_EQ(m_surface.title, QStringLiteral("春晓 古诗"));
  EXPECT_EQ(m_surface.titleHint, QStringLiteral("春晓 古诗"));
  EXPECT_TRUE(m_surface.description.startsWith(QStringLiteral("[2.0]\r\n学科=语文")));
  EXPECT_EQ(m_surface.statuses,
            (std::vector<QString>{QStringLiteral("正在打开素材,请稍候..."), QString()}));
  EXPECT_EQ(m_surface.navigations,
            (std::vector<Nav>{{m_places.showingPicture, false}, {working / "index.htm", true}}));
  // Every busy indicator that was started has been ended.
  EXPECT_EQ(m_prompts.busyDepth, 0);

  // Opening again makes a new working folder; the old one is not deleted here.
  m_opener.OpenCurrent(package, MaterialOrigin::Local());
  // A second open gets another working folder; the first one remains on disk.
  EXPECT_NE(m_opener.WorkingFolder(), working);
  EXPECT_TRUE(fs::exists(working));
}

TEST_F(MaterialOpenerTest, PackageWithoutVersionTwoDescriptionAfterOneWithIt) {
  m_opener.OpenCurrent(Package("first.pkg", "index.htm", "学科=数学\r\n标题=圆\r\n"),
                       MaterialOrigin::Local());
  ASSERT_EQ(m_surface.title, QStringLiteral("圆"));
  // An empty description section must replace the earlier title, not keep it.
  m_opener.OpenCurrent(Package("plain.pkg", "index.htm", ""), MaterialOrigin::Local());
  EXPECT_EQ(m_surface.title, QStringLiteral("not [2.0] pkgfile！"));
  EXPECT_EQ(m_surface.description, QString());
  EXPECT_EQ(m_surface.navigations.back().file, m_opener.WorkingFolder() / "index.htm");

  // A package without any description file shows no earlier package's description either.
  const fs::path bare = m_root.Root() / "in" / "bare.pkg";
  testing::BuildPackage(bare, {{"index.htm", "x"}}, m_root.Root() / "src-bare");
  m_opener.OpenCurrent(bare, MaterialOrigin::Local());
  EXPECT_EQ(m_surface.description, QString());
  // The last title set, checked through the recorded list rather than the current value.
  EXPECT_EQ(m_surface.titles.at(m_surface.titles.size() - 1),
            QStringLiteral("not [2.0] pkgfile！"));
}

TEST_F(MaterialOpenerTest, TheFiveCharacterRule) {
  // "a.pkg" is five characters and opens; ".pkg" alone is refused before unpacking.
  m_opener.OpenCurrent(Package("a.pkg", "index.htm", "学科=x\r\n标题=T\r\n"),
                       MaterialOrigin::Local());
  EXPECT_EQ(m_surface.title, QStringLiteral("T"));
  m_surface.navigations.clear();
  const fs::path dotOnly = m_root.Root() / "in" / ".pkg";
  // Same bytes under a different name, so only the name decides the refusal.
  fs::copy_file(m_root.Root() / "in" / "a.pkg", dotOnly);
  m_opener.OpenCurrent(dotOnly, MaterialOrigin::Local());
  EXPECT_EQ(m_surface.title, QStringLiteral("素材文件[.PKG]读取错误！"));
  EXPECT_TRUE(m_surface.navigations.empty());
  // The refusal happens before unpacking, so the new working folder stays empty.
  EXPECT_TRUE(fs::is_empty(m_opener.WorkingFolder()));
}

// A file that is not a real package sets the error title but never clears the status, and
// navigates nowhere.
TEST_F(MaterialOpenerTest, DamagedPackageKeepsTheStatusAndShowsNothing) {
  const fs::path broken = m_root.Root() / "broken.pkg";
  WriteFileBytes(broken, "PKG not really a package");
  m_opener.OpenCurrent(broken, MaterialOrigin::Local());
  EXPECT_EQ(m_surface.title, QStringLiteral("not [2.0] pkgfile！"));
  EXPECT_EQ(m_surface.status, QStringLiteral("正在打开素材,请稍候..."));
  EXPECT_TRUE(m_surface.navigations.empty());
  // The busy indicator is balanced even on this failure.
  EXPECT_EQ(m_prompts.busyDepth, 0);
}

// Each row gets its own opener, prompts, shell and surface so no record leaks between rows.
// Package names differ per row.
TEST_F(MaterialOpenerTest, EntryDispatchTable) {
  const struct {
    const char* name;
    const char* entry;
    bool shellSucceeds;
    // Codes mapped below to the waiting picture, the outside picture and the unpacked entry.
    std::vector<const char*> navigations;  // "temp", "temp1", "entry"
    bool shell;
    bool keep;
    const char* title;    // after the dispatch; nullptr: the material's title
    const char* message;  // the box shown, if any
    int closeCalls;
  } rows[] = {
      {"program", "run.exe", true, {"temp1"}, true, true, nullptr, nullptr, 0},
      {"program fails",
       "run.EXE",
       false,
       {"temp1"},
       true,
       true,
       "文件[run.EXE]打开失败!",
       nullptr,
       0},
      {"qdx", "a.qdx", true, {"temp1"}, true, false, nullptr, nullptr, 0},
      {"qdx fails",
       "a.qdx",
       false,
       {"temp1"},
       true,
       false,
       "文件[a.qdx]打开失败!",
       "文件打开失败,请确保您安装了QDX浏览器!",
       0},
      {"sketch fails",
       "b.gsp",
       false,
       {"temp1"},
       true,
       false,
       "文件[b.gsp]打开失败,请安装几何画板程序!",
       "文件打开失败,请确保您安装了几何画板程序!",
       0},
      {"word document", "c.doc", true, {}, true, true, nullptr, nullptr, 1},
      {"word fails", "c.DOC", false, {}, true, true, nullptr, "WORD2000没有安装或有错误", 1},
      {"page", "d.htm", true, {"temp", "entry"}, false, false, nullptr, nullptr, 0},
      {"sound goes to the browser",
       "e.wav",
       true,
       {"temp", "entry"},
       false,
       false,
       nullptr,
       nullptr,
       0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    platform::ScriptedPrompts prompts;
    platform::FakeShellOpener shell;
    shell.succeed = row.shellSucceeds;
    RecordingSurface surface;
    MaterialOpener opener(surface, shell, prompts, m_places);
    opener.OpenCurrent(
        Package(std::string(row.name) + ".pkg", row.entry, "学科=x\r\n标题=标题\r\n"),
        MaterialOrigin::Local());
    const fs::path entry = opener.WorkingFolder() / row.entry;
    std::vector<Nav> expected;
    for (const char* what : row.navigations) {
      if (std::string(what) == "temp") expected.push_back({m_places.showingPicture, false});
      if (std::string(what) == "temp1") expected.push_back({m_places.outsidePicture, false});
      if (std::string(what) == "entry") expected.push_back({entry, true});
    }
    EXPECT_EQ(surface.navigations, expected);
    EXPECT_EQ(shell.opened, row.shell ? std::vector<fs::path>{entry} : std::vector<fs::path>{});
    // Rows that hand a program or document to the desktop keep the working folder. The rows for
    // qdx and sketch entries do not.
    EXPECT_EQ(opener.KeepWorkingFolder(), row.keep);
    EXPECT_EQ(surface.title, row.title ? QString::fromUtf8(row.title) : QStringLiteral("标题"));
    EXPECT_EQ(prompts.MessageTexts(), row.message
                                          ? std::vector<QString>{QString::fromUtf8(row.message)}
                                          : std::vector<QString>{});
    for (const auto& shown : prompts.messages) EXPECT_EQ(shown.caption, QStringLiteral("提示"));
    // Only the word-document rows close the surface, once, whether the shell succeeds or not.
    EXPECT_EQ(surface.closeCalls, row.closeCalls);
    // Local packages never ask a question.
    EXPECT_TRUE(prompts.questions.empty());
  }
}

TEST_F(MaterialOpenerTest, ProgramFromADownloadedPackageRunsOnlyWhenTheUserAgrees) {
  const fs::path package = Package("net.pkg", "setup.exe", "学科=x\r\n标题=T\r\n");
  // Answers are consumed one per question in order: the first open hears no, the second yes.
  m_prompts.yesNoAnswers = {false, true};
  m_opener.OpenCurrent(package, kFromNet);
  ASSERT_EQ(m_prompts.questions.size(), 1u);
  EXPECT_TRUE(m_prompts.questions[0].text.contains(QStringLiteral("setup.exe")));
  EXPECT_TRUE(m_shell.opened.empty());
  // After a refusal the working folder is not kept.
  EXPECT_FALSE(m_opener.KeepWorkingFolder());

  m_opener.OpenCurrent(package, kFromNet);
  EXPECT_EQ(m_shell.opened, std::vector<fs::path>{m_opener.WorkingFolder() / "setup.exe"});
  EXPECT_TRUE(m_opener.KeepWorkingFolder());

  // A single program file that came over the network asks too; a local one does not.
  m_shell.opened.clear();
  // One refusal for the network copy of the program. The local open after it asks nothing, so
  // three questions in total.
  m_prompts.yesNoAnswers = {false};
  m_opener.OpenCurrent(m_root.Root() / "tool.exe", kFromNet);
  EXPECT_TRUE(m_shell.opened.empty());
  m_opener.OpenCurrent(m_root.Root() / "tool.exe", MaterialOrigin::Local());
  EXPECT_EQ(m_shell.opened.size(), 1u);
  EXPECT_EQ(m_prompts.questions.size(), 3u);
}

TEST_F(MaterialOpenerTest, WhatCameFromTheNetworkReachesTheDesktopOnlyAfterYes) {
  const struct {
    const char* name;
    const char* file;  // a single file, or "x.pkg:entry" for a package's entry
    bool fromNetwork;
    const char* shown;  // "browser", "shell" (no question) or "ask"
  } rows[] = {
      {"launcher", "a.desktop", true, "ask"},
      {"script", "run.sh", true, "ask"},
      {"java archive", "app.jar", true, "ask"},
      {"python", "tool.py", true, "ask"},
      {"no extension", "noext", true, "ask"},
      {"word document", "a.doc", true, "ask"},
      {"flash film", "d.swf", true, "ask"},
      {"local script", "run.sh", false, "shell"},
      {"local slides", "b.ppt", false, "shell"},
      {"page from the net", "page.htm", true, "browser"},
      {"word entry", "w.pkg:c.doc", true, "ask"},
      {"sketch entry", "g.pkg:b.gsp", true, "ask"},
      {"qdx entry", "q.pkg:a.qdx", true, "ask"},
      {"slides entry", "p.pkg:s.ppt", true, "ask"},
      {"sheet entry", "x.pkg:t.XLS", true, "ask"},
      {"local slides entry", "lp.pkg:s.ppt", false, "shell"},
      {"page entry", "h.pkg:index.htm", true, "browser"},
  };
  // The whole table runs twice, first answering no to every question, then yes.
  for (const bool agree : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (agree ? " / yes" : " / no"));
      const std::string spec = row.file;
      const size_t colon = spec.find(':');
      platform::ScriptedPrompts prompts;
      prompts.yesNoAnswers = {agree};
      platform::FakeShellOpener shell;
      RecordingSurface surface;
      MaterialOpener opener(surface, shell, prompts, m_places);
      fs::path file = m_root.Root() / spec;
      if (colon != std::string::npos)
        file = Package((agree ? "" : "no-") + spec.substr(0, colon), spec.substr(colon + 1),
                       "学科=x\r\n标题=T\r\n");
      opener.OpenCurrent(file, row.fromNetwork ? kFromNet : MaterialOrigin::Local());
      const fs::path shown = opener.ShownFile();
      const std::string way = row.shown;
      // Local shell rows always reach the desktop; "ask" rows reach it only after yes.
      const bool reached = way == "shell" || (way == "ask" && agree);
      EXPECT_EQ(shell.opened, reached ? std::vector<fs::path>{shown} : std::vector<fs::path>{});
      ASSERT_EQ(prompts.questions.size(), way == "ask" ? 1u : 0u);
      if (way == "ask") {
        const QString question = prompts.questions[0].text;
        EXPECT_EQ(prompts.questions[0].caption, QStringLiteral("提示"));
        // The question names the file being opened and the network address it came from.
        EXPECT_TRUE(question.contains(FileNameText(shown))) << question.toStdString();
        EXPECT_TRUE(question.contains(kFromNet.address)) << question.toStdString();
      }
      if (way == "browser") {
        EXPECT_EQ(surface.navigations.back(), (Nav{shown, true}));
      }
      if (way == "ask" && !agree) {
        // A refusal leaves a title ending in one of two phrases, and the surface is not closed.
        EXPECT_TRUE(surface.title.endsWith(QStringLiteral("没有打开")) ||
                    surface.title.endsWith(QStringLiteral("没有运行")))
            << surface.title.toStdString();
        EXPECT_EQ(surface.closeCalls, 0);
      }
    }
  }
}

// A slides entry in a package fails with the same title and box as a single file.
TEST_F(MaterialOpenerTest, SlidesInAPackageGoToTheDesktopWithTheSingleFileTexts) {
  m_shell.succeed = false;
  m_opener.OpenCurrent(Package("slides.pkg", "show.ppt", "学科=x\r\n标题=T\r\n"),
                       MaterialOrigin::Local());
  const fs::path entry = m_opener.WorkingFolder() / "show.ppt";
  EXPECT_EQ(m_shell.opened, std::vector<fs::path>{entry});
  EXPECT_EQ(m_surface.navigations.back(), (Nav{m_places.outsidePicture, false}));
  EXPECT_EQ(m_surface.title, QStringLiteral("文件[") + QString::fromStdString(entry.string()) +
                                 QStringLiteral("]打开失败!"));
  EXPECT_EQ(
      m_prompts.MessageTexts(),
      std::vector<QString>{QStringLiteral("文件打开失败,请确保您安装了QDX浏览器或其它浏览工具!")});
  // The slide program reads from the working folder after the window has gone.
  EXPECT_TRUE(m_opener.KeepWorkingFolder());
}

TEST_F(MaterialOpenerTest, ALocalPathNamedByTheNetworkIsRefused) {
  // A network origin whose address is a local path is refused with a box before any question or
  // shell call.
  m_opener.OpenCurrent("/usr/bin/id", MaterialOrigin::Network(QStringLiteral("/usr/bin/id")));
  EXPECT_TRUE(m_shell.opened.empty());
  EXPECT_TRUE(m_prompts.questions.empty());
  ASSERT_EQ(m_prompts.messages.size(), 1u);
  EXPECT_TRUE(m_prompts.messages[0].text.contains(QStringLiteral("不是网络地址")));
}

}  // namespace
}  // namespace meridoc
