// The HTTP front of the material server on cpp-httplib: the network folder page and the files of
// the served folder. Requests are answered on the library's worker threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tools/materialserver/collect_service.h"
#include "tools/materialserver/page_exchange.h"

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
  uint16_t Port() const { return m_port; }
  // Stops accepting, finishes the requests under way and returns when the server is down.
  void Stop();

 private:
  void RunPage(const httplib::Request& request, httplib::Response& response);

  CollectService& m_collect;
  std::filesystem::path m_servedFolder;
  std::function<void(const std::string&)> m_log;
  PageRunner m_pageRunner;
  std::unique_ptr<httplib::Server> m_server;
  std::thread m_listener;
  std::atomic<bool> m_listenerDone{false};
  // The socket the library last handed to the socket-options hook: the listening one, when read
  // right after binding.
  std::atomic<int> m_listeningSocket{-1};
  std::string m_address;
  uint16_t m_port = 0;
};

}  // namespace materialserver
