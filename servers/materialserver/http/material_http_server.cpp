// Routes, file streaming and start/stop of the HTTP front.
#include "servers/materialserver/http/material_http_server.h"

#include <httplib.h>

#include <algorithm>
#include <cstring>

#include "platform/core/code_page.h"
#include "servers/materialserver/package_web/file_body.h"
#include "servers/materialserver/package_web/package_view.h"
#include "servers/materialserver/package_web/served_files.h"

namespace materialserver {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxHostBytes = 255;
// Requests carry their parameters in the query string or a small form; nothing is uploaded.
constexpr size_t kMaxPayloadBytes = 64 * 1024;
// Seconds a kept-alive connection waits for its next request.
constexpr int kKeepAliveSeconds = 5;
// A connection serves as long as its client wants; the bound only ends one that never stops.
constexpr size_t kRequestsPerConnection = 100000;

HttpFrontSettings FrontSettings() {
  HttpFrontSettings settings;
  settings.limits.bodyBytes = kMaxPayloadBytes;
  settings.idleTimeoutMs = kKeepAliveSeconds * 1000;
  settings.requestsPerConnection = kRequestsPerConnection;
  return settings;
}

// A complete request for the router to read, and the way its reply goes out.
class ExchangeStream final : public httplib::Stream {
 public:
  ExchangeStream(const std::string& request, HttpExchange& exchange)
      : m_request(request), m_exchange(exchange) {}
  bool is_readable() const override { return m_read < m_request.size(); }
  bool is_writable() const override { return !m_exchange.Failed(); }
  ssize_t read(char* ptr, size_t size) override {
    const size_t n = std::min(size, m_request.size() - m_read);
    std::memcpy(ptr, m_request.data() + m_read, n);
    m_read += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    return m_exchange.Write(ptr, size) ? static_cast<ssize_t>(size) : -1;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = m_exchange.PeerIp();
    port = m_exchange.PeerPort();
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = m_exchange.LocalIp();
    port = m_exchange.LocalPort();
  }
  int socket() const override { return m_exchange.Fd(); }

 private:
  const std::string& m_request;
  HttpExchange& m_exchange;
  size_t m_read = 0;
};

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
  std::shared_ptr<const FileBody> body = FileBody::Open(std::move(found.fd));
  if (!body) return SetText(response, 403, "cannot read the file");
  FileBody::Reply(std::move(body), ContentTypeFor(found.path), response);
}

}  // namespace

// The library's server used as a router only: it never listens; HttpFront hands it each
// complete, bounded request.
class MaterialHttpServer::Router : public httplib::Server {
 public:
  // The library stops streaming a reply from a content provider once its listening socket is
  // gone. It never has one here: the front listens. Any value but "none" lets replies stream.
  Router() { svr_sock_ = kNoListeningSocketNeeded; }
  using httplib::Server::process_request;

 private:
  static constexpr int kNoListeningSocketNeeded = 0;
};

MaterialHttpServer::MaterialHttpServer(CollectService& collect, fs::path servedFolder,
                                       std::function<void(const std::string&)> log,
                                       PackageView* view)
    : m_collect(collect),
      m_servedFolder(std::move(servedFolder)),
      m_log(std::move(log)),
      m_router(std::make_unique<Router>()),
      m_front(
          [this](const std::string& request, HttpExchange& exchange, bool last) {
            ExchangeStream stream(request, exchange);
            bool closed = false;
            return m_router->process_request(stream, last, closed, nullptr) && !closed;
          },
          FrontSettings(), m_log) {
  m_router->set_payload_max_length(kMaxPayloadBytes);
  m_router->set_keep_alive_max_count(kRequestsPerConnection);
  m_router->set_keep_alive_timeout(kKeepAliveSeconds);
  m_router->Get(std::string(kCollectPath), [this](const httplib::Request& request,
                                                  httplib::Response& response) {
    const std::string hostHeader = request.get_header_value("Host");
    const std::string host =
        IsPlainHost(hostHeader) ? hostHeader : m_address + ":" + std::to_string(Port());
    const CollectReply reply = m_collect.Answer(request.params, request.remote_addr, host);
    response.status = reply.status;
    response.set_content(reply.body, "text/plain; charset=" + platform::AnsiCodePageName());
  });
  if (view != nullptr) {
    m_router->Get(R"(/view/.*)",
                  [view](const httplib::Request& request, httplib::Response& response) {
                    view->AnswerView(request, response);
                  });
    m_router->Get(R"(/(index\.html?)?)",
                  [view](const httplib::Request& request, httplib::Response& response) {
                    view->AnswerHomePage(request, response);
                  });
  }
  m_router->Get(R"(.*\.[aA][sS][pP])",
                [this](const httplib::Request& request, httplib::Response& response) {
                  RunPage(request, request.body, response);
                });
  // The body is taken as it is: the library's own reading would refuse a form over 8 KiB with an
  // empty reply. Its size is bounded already by the front.
  m_router->Post(R"(.*\.[aA][sS][pP])",
                 [this](const httplib::Request& request, httplib::Response& response,
                        const httplib::ContentReader& reader) {
                   std::string body;
                   if (request.is_multipart_form_data()) {
                     // Pages read url-encoded forms; a multipart body is read through.
                     reader([](const httplib::MultipartFormData&) { return true; },
                            [](const char*, size_t) { return true; });
                   } else {
                     reader([&body](const char* data, size_t size) {
                       body.append(data, size);
                       return true;
                     });
                   }
                   RunPage(request, std::move(body), response);
                 });
  m_router->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    ServeFile(m_servedFolder, request, response);
  });
  m_router->set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        SetText(response, 500, "internal error");
      });
  m_router->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    // The query is left out: a login carries the password there.
    if (m_log)
      m_log(request.method + " " + request.path + " " + std::to_string(response.status) + " " +
            request.remote_addr);
  });
}

MaterialHttpServer::~MaterialHttpServer() { Stop(); }

void MaterialHttpServer::RunPage(const httplib::Request& request, std::string body,
                                 httplib::Response& response) {
  ServedFile found;
  if (!FindFile(m_servedFolder, request, response, found)) return;
  if (!m_pageRunner)
    return SetText(response, 501, "server-side pages are not built into this server");
  PageRequest page;
  page.method = request.method;
  page.scriptName = request.path;
  const size_t question = request.target.find('?');
  if (question != std::string::npos) page.queryString = request.target.substr(question + 1);
  page.body = std::move(body);
  page.contentType = request.get_header_value("Content-Type");
  page.remoteAddress = request.remote_addr;
  const std::string hostHeader = request.get_header_value("Host");
  std::string host = IsPlainHost(hostHeader) ? hostHeader : m_address;
  page.serverPort = Port();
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
  std::string error;
  return m_front.Start(address, port, error);
}

void MaterialHttpServer::Stop() { m_front.Stop(); }

}  // namespace materialserver
