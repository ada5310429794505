// What the opening logic needs of the viewer window: its title line, status panel, description
// memo, browser tab and browser, and closing. The form implements it; tests record it.
#pragma once

#include <QString>

#include <filesystem>

namespace meridoc {

class ViewerSurface {
 public:
  virtual ~ViewerSurface() = default;
  // The title line `StaTitle`, repainted at once.
  virtual void SetTitle(const QString& text) = 0;
  virtual void SetTitleHint(const QString& text) = 0;
  // The status panel, repainted at once.
  virtual void SetStatus(const QString& text) = 0;
  virtual void SetTabCaption(const QString& text) = 0;
  // The "素材属性" memo.
  virtual void SetDescription(const QString& text) = 0;
  // Shows a local file in the browser; `bypassCache` reads it fresh from disk.
  virtual void Navigate(const std::filesystem::path& file, bool bypassCache) = 0;
  // Closes the main window through its normal close path.
  virtual void CloseWindow() = 0;
};

}  // namespace meridoc
