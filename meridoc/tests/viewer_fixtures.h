// Shared fixtures of the viewer's tests: a surface that records what the window would show, with
// the suite's test packages and private per-user root at hand.
#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <vector>

#include "meridoc/viewer_surface.h"
#include "testing/library_package_builder.h"
#include "testing/temp_dir.h"
#include "testing/user_root_fixture.h"

namespace meridoc::testing {

namespace fs = std::filesystem;
using testing_support::BuildPackage;
using testing_support::Description;
using testing_support::UserRootFixture;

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

}  // namespace meridoc::testing
