// What the HTTP front hands a server-side page and what it gets back. The front knows nothing of
// scripts: a runner (the page host, when the server is built with it) turns one into the other.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace materialserver {

struct PageRequest {
  std::string method;       // "GET", "POST"
  std::string scriptName;   // the decoded request path, "/demo/materials.asp"
  std::string queryString;  // as sent, still percent-encoded, without the '?'
  std::string body;         // the request body (a posted form)
  std::string contentType;  // of the body
  std::string remoteAddress;
  std::string serverName;  // the host the client reached, without the port
  int serverPort = 0;
  std::string userAgent;
  std::string cookies;  // the Cookie header: "name=value; name2=value2"
};

struct PageReply {
  int status = 200;
  std::string contentType;  // with its charset
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Runs the page stored at `file` (a regular file inside the served folder) for `request`.
using PageRunner =
    std::function<PageReply(const PageRequest& request, const std::filesystem::path& file)>;

}  // namespace materialserver
