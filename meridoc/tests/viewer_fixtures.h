// Shared fixtures of the viewer's tests: packages built with the real library, a surface that
// records what the window would show, and a private per-user root (registry, folders).
#pragma once

#include <QString>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "meridoc/viewer_surface.h"
#include "testing/temp_dir.h"

namespace meridoc::testing {

namespace fs = std::filesystem;

// Builds `package` from `members` (file name -> bytes) with the package library. The description
// member, when given, is named "pkg.spn".
void BuildPackage(const fs::path& package, const std::map<std::string, std::string>& members,
                  const fs::path& scratch);

// A description file naming `entry`, with a "[2.0]" section holding `section` (UTF-8, written in
// GB18030 as authoring tools do) when it is not empty.
std::string Description(const std::string& entry, const std::string& section);

class RecordingSurface final : public ViewerSurface {
 public:
  void SetTitle(const QString& text) override {
    title = text;
    titles.push_back(text);
  }
  void SetTitleHint(const QString& text) override { titleHint = text; }
  void SetStatus(const QString& text) override {
    status = text;
    statuses.push_back(text);
  }
  void SetTabCaption(const QString& text) override { tabCaption = text; }
  void SetDescription(const QString& text) override { description = text; }
  void Navigate(const fs::path& file, bool bypassCache) override {
    navigations.push_back({file, bypassCache});
  }
  void CloseWindow() override { ++closeCalls; }

  struct Navigation {
    fs::path file;
    bool bypassCache;
    bool operator==(const Navigation&) const = default;
  };
  QString title, titleHint, status, tabCaption, description;
  std::vector<QString> titles, statuses;
  std::vector<Navigation> navigations;
  int closeCalls = 0;
};

// A private per-user root for one test: registry, temporary folder and runtime folder.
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

}  // namespace meridoc::testing
