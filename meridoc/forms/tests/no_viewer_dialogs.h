// Viewer dialogs that are never answered, for tests and benchmarks that open no dialog.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "meridoc/forms/viewer_dialogs.h"

namespace meridoc {

class NoViewerDialogs final : public ViewerDialogs {
 public:
  std::optional<QString> AskOpenMaterialSet(const QString&) override { return std::nullopt; }
  std::optional<QString> AskSaveMaterialSet(const QString&) override { return std::nullopt; }
  QStringList AskLocalFiles(const QString&) override { return {}; }
  std::optional<QString> AskSaveMaterialCopy(const QString&, const QString&,
                                             const QString&) override {
    return std::nullopt;
  }
};

}  // namespace meridoc
