// What the control's logic needs of its form and its host: the title line, the description memo,
// the browser, the two toolbar buttons it switches, the save dialog, the hosting page's address
// and the close request to the host window. The form implements it; tests record it.
#pragma once

#include <QString>

#include <filesystem>
#include <optional>

namespace sorvane {

class ControlSurface {
 public:
  virtual ~ControlSurface() = default;
  // The title line `StaTitle`, repainted at once.
  virtual void SetTitle(const QString& text) = 0;
  virtual void SetTitleHint(const QString& text) = 0;
  // The memo `riched`: emptied, then given the description text.
  virtual void SetDescription(const QString& text) = 0;
  // Shows a local file in the browser; `bypassCache` reads it fresh from disk.
  virtual void Navigate(const std::filesystem::path& file, bool bypassCache) = 0;
  // Navigates the browser to the empty address.
  virtual void NavigateBlank() = 0;
  virtual void SetPlayEnabled(bool enabled) = 0;  // `sbplay`
  virtual void SetSaveEnabled(bool enabled) = 0;  // `sbsave`
  // The save dialog `SaveDialog1`: the chosen file, or nullopt when cancelled.
  virtual std::optional<std::filesystem::path> AskSaveFileName(
      const std::filesystem::path& startFolder) = 0;
  // The address of the hosting page as the site reports it ("http://..." or "file:///..."),
  // or nullopt when the control has no site.
  virtual std::optional<QString> PageAddress() = 0;
  // Asks the host to close its window and end its loop.
  virtual void RequestHostClose() = 0;
};

}  // namespace sorvane
