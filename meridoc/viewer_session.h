// One window's current file and how it gets shown: OpenAddress downloads an HTTP address into a
// fresh working folder first, then the local file goes to the opener.
#pragma once

#include <QString>

#include <filesystem>
#include <optional>

#include "meridoc/material_opener.h"
#include "platform/qt/http_client.h"

namespace meridoc {

// An address as it may be shown: without user information and without a password parameter.
QString DisplayAddress(const QString& address);

class ViewerSession {
 public:
  ViewerSession(ViewerSurface& surface, platform::ShellOpener& shell,
                platform::UserPrompts& prompts, platform::HttpClient& http, OpenerPlaces places,
                const common::PackageLibrary& library = common::LinkedPackageLibrary());

  // The current file and where it came from, which is asked about whenever it is opened.
  void SetCurrentFile(const std::filesystem::path& file,
                      const MaterialOrigin& origin = MaterialOrigin::Local()) {
    m_currentFile = file;
    m_origin = origin;
  }
  const std::filesystem::path& CurrentFile() const { return m_currentFile; }
  const MaterialOrigin& CurrentOrigin() const { return m_origin; }
  // True while a download runs (the window keeps handling events meanwhile).
  bool IsDownloading() const { return m_downloading; }

  // Shows the current file again (a package goes to a new working folder).
  void OpenCurrent();
  // Makes `address` (a local path or an HTTP address) the current file and shows it; an HTTP
  // address is downloaded first. A missing file gives the box "<file>不存在!".
  void OpenAddress(const QString& address);
  // Downloads `address` into `folder` (made when missing) for a copy to be saved; the file becomes
  // the current file, known to come from the network. nullopt, with the failure in the title line
  // and the status panel, when the download failed.
  std::optional<std::filesystem::path> FetchInto(const QString& address,
                                                 const std::filesystem::path& folder);

  MaterialOpener& Opener() { return m_opener; }
  const MaterialOpener& Opener() const { return m_opener; }

 private:
  ViewerSurface& m_surface;
  platform::UserPrompts& m_prompts;
  platform::HttpClient& m_http;
  std::filesystem::path m_tempRoot;
  MaterialOpener m_opener;
  std::filesystem::path m_currentFile;
  MaterialOrigin m_origin;
  bool m_downloading = false;
};

}  // namespace meridoc
