// The HTTP side of the material server: the network folder page, the web view, the pages and the
// files of the served folder. HttpFront reads and bounds each request; cpp-httplib's router then
// answers it on one of the front's workers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "servers/materialserver/http/http_front.h"
#include "servers/materialserver/network_folder/collect_service.h"
#include "servers/materialserver/pages/page_exchange.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace materialserver {

class PackageView;

class MaterialHttpServer {
 public:
  // `log` receives one line per request (method, path without its query, status, client).
  // `view` (optional) answers the web view of packages and the home page.
  MaterialHttpServer(CollectService& collect, std::filesystem::path servedFolder,
                     std::function<void(const std::string&)> log, PackageView* view = nullptr);
  ~MaterialHttpServer();

  // Files ending in ".asp" are pages run by `runner`; without one they are refused (501), never
  // sent as files. Call before Start.
  void SetPageRunner(PageRunner runner) { m_pageRunner = std::move(runner); }

  // Binds `address`:`port` (port 0: any free port) and starts accepting connections. Returns false
  // when the address cannot be bound.
  bool Start(const std::string& address, uint16_t port);
  // The port bound by Start.
  uint16_t Port() const { return m_front.Port(); }
  // Stops accepting, finishes the requests under way and returns when the server is down.
  void Stop();

 private:
  class Router;

  void RunPage(const httplib::Request& request, std::string body, httplib::Response& response);

  CollectService& m_collect;
  std::filesystem::path m_servedFolder;
  std::function<void(const std::string&)> m_log;
  PageRunner m_pageRunner;
  std::unique_ptr<Router> m_router;
  std::string m_address;
  HttpFront m_front;  // last: its threads stop before the rest goes
};

}  // namespace materialserver
