// The HTTP side of the web view: "/view/<package>" answers the view page,
// "/view/<package>/<member>" the package's members from the view cache, and the home page gets the
// list of packages. Members carry "X-Content-Type-Options: nosniff" and a Content-Security-Policy
// sandbox, so a package's pages run in an origin of their own and cannot act on the server's pages.
#pragma once

#include <filesystem>

#include "servers/materialserver/package_web/package_catalog.h"
#include "servers/materialserver/package_web/view_cache.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace materialserver {

// The sandbox every member answer carries: scripts and forms run, but never in the server's
// origin (no allow-same-origin).
inline constexpr const char* kMemberSandbox =
    "sandbox allow-scripts allow-forms allow-popups allow-modals allow-downloads";

class PackageView {
 public:
  PackageView(std::filesystem::path servedFolder, ViewCache& cache, PackageCatalog& catalog);

  // GET /view/...: the view page, a member, or an error page.
  void AnswerView(const httplib::Request& request, httplib::Response& response);
  // GET / and /index.htm(l): the served folder's index page with the package list in place of
  // its marker; a page of its own when the folder has no index page.
  void AnswerHomePage(const httplib::Request& request, httplib::Response& response);

 private:
  void AnswerMember(const std::shared_ptr<const CachedView>& view, std::string_view member,
                    const httplib::Request& request, httplib::Response& response);

  const std::filesystem::path m_servedFolder;
  ViewCache& m_cache;
  PackageCatalog& m_catalog;
};

}  // namespace materialserver
