// Shared fixtures of the control's tests: packages built with the real library, a surface that
// records what the form would show, a private per-user root, and the material server stand-in
// on a loopback address of its own.
#pragma once

#include <QProcess>
#include <QString>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sorvane/control_places.h"
#include "sorvane/control_surface.h"
#include "testing/temp_dir.h"

namespace sorvane::testing {

namespace fs = std::filesystem;

// Builds `package` from `members` (file name -> bytes) with the package library.
void BuildPackage(const fs::path& package, const std::map<std::string, std::string>& members,
                  const fs::path& scratch);

// A description naming `entry`, with a "[2.0]" section holding `section` (UTF-8, written in
// GB18030 as authoring tools do) when it is not empty.
std::string Description(const std::string& entry, const std::string& section);

// A lesson package: index.htm as its entry, titled `title` ("学科=" present).
void BuildLesson(const fs::path& package, const std::string& title, const fs::path& scratch);

class RecordingSurface final : public ControlSurface {
 public:
  void SetTitle(const QString& text) override {
    title = text;
    titles.push_back(text);
  }
  void SetTitleHint(const QString& text) override { titleHint = text; }
  void SetDescription(const QString& text) override { description = text; }
  void Navigate(const fs::path& file, bool bypassCache) override {
    navigations.push_back({file, bypassCache});
  }
  void NavigateBlank() override { ++blankNavigations; }
  void SetPlayEnabled(bool enabled) override { playEnabled = enabled; }
  void SetSaveEnabled(bool enabled) override { saveEnabled = enabled; }
  std::optional<fs::path> AskSaveFileName(const fs::path& startFolder) override {
    saveStartFolders.push_back(startFolder);
    return saveAnswer;
  }
  std::optional<QString> PageAddress() override { return pageAddress; }
  void RequestHostClose() override { ++closeRequests; }

  struct Navigation {
    fs::path file;
    bool bypassCache;
    bool operator==(const Navigation&) const = default;
  };
  QString title, titleHint, description;
  std::vector<QString> titles;
  std::vector<Navigation> navigations;
  std::vector<fs::path> saveStartFolders;
  std::optional<fs::path> saveAnswer;
  std::optional<QString> pageAddress;
  int blankNavigations = 0;
  int closeRequests = 0;
  bool playEnabled = true;
  bool saveEnabled = false;
};

// A private per-user root for one test: registry, drive folders, temporary and runtime folders.
class UserRootFixture {
 public:
  UserRootFixture();
  const fs::path& Root() const { return m_dir.Path(); }

 private:
  testing_support::TempDir m_dir;
  testing_support::ScopedEnv m_home;
  testing_support::ScopedEnv m_tmp;
  testing_support::ScopedEnv m_runtime;
  testing_support::ScopedEnv m_codePage;
};

// The material server stand-in serving `folder`/www on `address` (a loopback address of the
// test's own, port chosen by the system).
class MaterialServer {
 public:
  MaterialServer(const fs::path& folder, const QString& address);
  ~MaterialServer();
  // "http://127.0.0.x:port/"; empty when the server did not start.
  const QString& BaseUrl() const { return m_baseUrl; }
  fs::path Www() const { return m_folder / "www"; }

 private:
  fs::path m_folder;
  QProcess m_process;
  QString m_baseUrl;
};

}  // namespace sorvane::testing
