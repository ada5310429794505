// Shared fixtures of the control's tests: a lesson package, a surface that records what the form
// would show, and the material server stand-in on a loopback address of its own, with the suite's
// test packages and private per-user root at hand.
#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "servers/materialserver/tests/material_server_process.h"
#include "sorvane/control_places.h"
#include "sorvane/control_surface.h"
#include "testing/library_package_builder.h"
#include "testing/temp_dir.h"
#include "testing/user_root_fixture.h"

namespace sorvane::testing {

namespace fs = std::filesystem;
using testing_support::BuildPackage;
using testing_support::Description;
using testing_support::UserRootFixture;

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

// The material server stand-in serving `folder`/www on `address` (a loopback address of the
// test's own, port chosen by the system).
class MaterialServer {
 public:
  MaterialServer(const fs::path& folder, const QString& address);
  // "http://127.0.0.x:port/"; empty when the server did not start.
  const QString& BaseUrl() const { return m_baseUrl; }
  fs::path Www() const { return m_folder / "www"; }

 private:
  fs::path m_folder;
  materialserver_test::MaterialServerProcess m_process;
  QString m_baseUrl;
};

}  // namespace sorvane::testing
