// Routes, file streaming and start/stop of the HTTP front.
#include "tools/materialserver/material_http_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/core/code_page.h"
#include "tools/materialserver/package_view.h"
#include "tools/materialserver/served_files.h"

namespace materialserver {
namespace {

namespace fs = std::filesystem;

constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kMaxHostBytes = 255;
// Requests carry their parameters in the query string; nothing is uploaded.
constexpr size_t kMaxPayloadBytes = 64 * 1024;
// A connection holds a worker for as long as it is kept alive, and each browser keeps several
// open: the library's default of 8 workers let two browsers' idle connections hold off everyone
// else for the keep-alive timeout.
constexpr size_t kWorkerThreads = 64;
constexpr size_t kRequestsPerConnection = 100;

// The Host header when it is a plain host name or address with an optional port, else nullopt.
bool IsPlainHost(const std::string& host) {
  if (host.empty() || host.size() > kMaxHostBytes) return false;
  for (const char c : host) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    if (!plain) return false;
  }
  return true;
}

void SetText(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_content(text + "\r\n", "text/plain; charset=utf-8");
}

// Pages are never sent as files, also not through a link with another name.
bool IsPagePath(const fs::path& path) {
  const std::string extension = path.extension().string();
  return extension.size() == 4 && extension[0] == '.' && (extension[1] | 0x20) == 'a' &&
         (extension[2] | 0x20) == 's' && (extension[3] | 0x20) == 'p';
}

// Finds the served file of a request; false (with the response set) when there is none.
bool FindFile(const fs::path& servedFolder, const httplib::Request& request,
              httplib::Response& response, ServedFile& found) {
  found = FindServedFile(servedFolder, request.path);
  switch (found.result) {
    case FileLookup::kBadPath:
      SetText(response, 400, "bad path");
      return false;
    case FileLookup::kOutside:
      SetText(response, 403, "outside the served folder");
      return false;
    case FileLookup::kMissing:
      SetText(response, 404, "not found");
      return false;
    case FileLookup::kFound:
      break;
  }
  return true;
}

void ServeFile(const fs::path& servedFolder, const httplib::Request& request,
               httplib::Response& response) {
  ServedFile found;
  if (!FindFile(servedFolder, request, response, found)) return;
  if (IsPagePath(found.path)) return SetText(response, 403, "a page is not sent as a file");
  auto file = std::make_shared<std::ifstream>(found.path, std::ios::binary);
  std::error_code error;
  const uintmax_t size = fs::file_size(found.path, error);
  if (!*file || error) return SetText(response, 403, "cannot read the file");
  response.set_content_provider(static_cast<size_t>(size), ContentTypeFor(found.path),
                                [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                  std::vector<char> chunk(std::min(length, kChunkBytes));
                                  file->seekg(static_cast<std::streamoff>(offset));
                                  file->read(chunk.data(),
                                             static_cast<std::streamsize>(chunk.size()));
                                  if (file->gcount() <= 0)
                                    return false;  // the file shrank: end the connection
                                  sink.write(chunk.data(), static_cast<size_t>(file->gcount()));
                                  return true;
                                });
}

}  // namespace

MaterialHttpServer::MaterialHttpServer(CollectService& collect, fs::path servedFolder,
                                       std::function<void(const std::string&)> log,
                                       PackageView* view)
    : m_collect(collect),
      m_servedFolder(std::move(servedFolder)),
      m_log(std::move(log)),
      m_server(std::make_unique<httplib::Server>()) {
  m_server->set_payload_max_length(kMaxPayloadBytes);
  m_server->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  m_server->set_keep_alive_max_count(kRequestsPerConnection);
  // A reply goes out as headers, then body: with Nagle's rule the body waits for the client's
  // delayed acknowledgement, some 40 ms per request on a kept-alive connection.
  m_server->set_tcp_nodelay(true);
  // The library's default also sets SO_REUSEPORT, which would let a second server share the port
  // silently; a restart only needs SO_REUSEADDR.
  m_server->set_socket_options([this](int sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    m_listeningSocket = sock;
  });
  m_server->Get(std::string(kCollectPath), [this](const httplib::Request& request,
                                                  httplib::Response& response) {
    const std::string hostHeader = request.get_header_value("Host");
    const std::string host =
        IsPlainHost(hostHeader) ? hostHeader : m_address + ":" + std::to_string(m_port);
    const CollectReply reply = m_collect.Answer(request.params, request.remote_addr, host);
    response.status = reply.status;
    response.set_content(reply.body, "text/plain; charset=" + platform::AnsiCodePageName());
  });
  if (view != nullptr) {
    m_server->Get(R"(/view/.*)",
                  [view](const httplib::Request& request, httplib::Response& response) {
                    view->AnswerView(request, response);
                  });
    m_server->Get(R"(/(index\.html?)?)",
                  [view](const httplib::Request& request, httplib::Response& response) {
                    view->AnswerHomePage(request, response);
                  });
  }
  const auto runPage = [this](const httplib::Request& request, httplib::Response& response) {
    RunPage(request, response);
  };
  m_server->Get(R"(.*\.[aA][sS][pP])", runPage);
  m_server->Post(R"(.*\.[aA][sS][pP])", runPage);
  m_server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    ServeFile(m_servedFolder, request, response);
  });
  m_server->set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        SetText(response, 500, "internal error");
      });
  m_server->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    // The query is left out: a login carries the password there.
    if (m_log)
      m_log(request.method + " " + request.path + " " + std::to_string(response.status) + " " +
            request.remote_addr);
  });
}

MaterialHttpServer::~MaterialHttpServer() { Stop(); }

void MaterialHttpServer::RunPage(const httplib::Request& request, httplib::Response& response) {
  ServedFile found;
  if (!FindFile(m_servedFolder, request, response, found)) return;
  if (!m_pageRunner)
    return SetText(response, 501, "server-side pages are not built into this server");
  PageRequest page;
  page.method = request.method;
  page.scriptName = request.path;
  const size_t question = request.target.find('?');
  if (question != std::string::npos) page.queryString = request.target.substr(question + 1);
  page.body = request.body;
  page.contentType = request.get_header_value("Content-Type");
  page.remoteAddress = request.remote_addr;
  const std::string hostHeader = request.get_header_value("Host");
  std::string host = IsPlainHost(hostHeader) ? hostHeader : m_address;
  page.serverPort = m_port;
  // The host without its port ("[::1]:8080" and "example:8080" alike).
  const size_t colon = host.rfind(':');
  if (colon != std::string::npos && host.find(']', colon) == std::string::npos &&
      (host.front() == '[' || host.find(':') == colon))
    host = host.substr(0, colon);
  page.serverName = host;
  page.userAgent = request.get_header_value("User-Agent");
  page.cookies = request.get_header_value("Cookie");
  PageReply reply = m_pageRunner(page, found.path);
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  response.set_content(std::move(reply.body), reply.contentType);
}

bool MaterialHttpServer::Start(const std::string& address, uint16_t port) {
  m_address = address;
  if (port == 0) {
    const int bound = m_server->bind_to_any_port(address);
    if (bound <= 0) return false;
    m_port = static_cast<uint16_t>(bound);
  } else {
    if (!m_server->bind_to_port(address, port)) return false;
    m_port = port;
  }
  // The library listens with a backlog of 5 connections. A class opening a page at once
  // overflows it, and each connection past it waits a second or more for its handshake to be
  // retried. Listening again only widens the queue.
  int accepting = 0;
  socklen_t size = sizeof accepting;
  const int listening = m_listeningSocket;
  if (listening >= 0 && getsockopt(listening, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) == 0 &&
      accepting)
    listen(listening, SOMAXCONN);
  m_listener = std::thread([this] {
    m_server->listen_after_bind();
    m_listenerDone = true;
  });
  return true;
}

void MaterialHttpServer::Stop() {
  if (!m_listener.joinable()) return;
  // stop() only reaches a server that runs: wait for the listener to get there (or give up).
  while (!m_server->is_running() && !m_listenerDone)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  m_server->stop();
  m_listener.join();
}

}  // namespace materialserver
