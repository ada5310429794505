// Answering the web view's requests.
#include "servers/materialserver/package_web/package_view.h"

#include <fcntl.h>
#include <httplib.h>

#include <ctime>
#include <fstream>
#include <optional>

#include "platform/core/utf8_text.h"
#include "servers/materialserver/package_web/file_body.h"
#include "servers/materialserver/package_web/served_files.h"
#include "servers/materialserver/package_web/view_member_types.h"
#include "servers/materialserver/package_web/view_pages.h"
#include "servers/materialserver/package_web/view_paths.h"

namespace materialserver {
namespace {

namespace fs = std::filesystem;

// Text members up to this size get their charset from all their bytes.
constexpr size_t kWholeCharsetBytes = 1 << 20;
// Large text members get their charset from this much of their start.
constexpr size_t kCharsetProbeBytes = 64 * 1024;
// Nothing loads by default. Only inline styles, same-origin frames and same-origin images are
// allowed.
constexpr const char* kPageSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; frame-src 'self'; img-src 'self'";
// Members are the package's, which can change under the same address: caches ask again soon.
constexpr const char* kMemberCacheControl = "max-age=60";
// When the view cache had no room, readers of other packages are likely done within this.
constexpr const char* kBusyRetrySeconds = "10";

void SetPlain(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_header("X-Content-Type-Options", "nosniff");
  // A CRLF is appended to every plain text.
  response.set_content(text + "\r\n", "text/plain; charset=utf-8");
}

void SetPage(httplib::Response& response, int status, const std::string& html) {
  response.status = status;
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("Content-Security-Policy", kPageSecurityPolicy);
  // no-cache makes clients ask again before reusing a page, because listings and error pages
  // change with the cache.
  response.set_header("Cache-Control", "no-cache");
  response.set_content(html, "text/html; charset=utf-8");
}

// Answers a path lookup that failed; false when it did not.
bool AnswerLookupFailure(ViewPathResult result, httplib::Response& response) {
  // Maps a bad path to 400, an escape from the package to 403, and a missing member to 404.
  switch (result) {
    case ViewPathResult::kFound:
      return false;
    case ViewPathResult::kBadPath:
      SetPlain(response, 400, "bad path");
      return true;
    case ViewPathResult::kOutside:
      SetPlain(response, 403, "outside the package");
      return true;
    case ViewPathResult::kMissing:
      SetPlain(response, 404, "not found");
      return true;
  }
  // A value not named in the switch also counts as answered, so the caller stops.
  return true;
}

// Formats seconds as UTC, for example 0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
std::string HttpDate(int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

std::optional<int64_t> ParseHttpDate(const std::string& text) {
  std::tm parts{};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  // Trailing text after the date is rejected. timegm reads the parts as UTC, matching HttpDate.
  if (end == nullptr || *end != '\0') return std::nullopt;
  return static_cast<int64_t>(timegm(&parts));
}

uint64_t Fnv1a(std::string_view text) {
  // The 64-bit FNV-1a offset basis; each byte is XORed in, then multiplied by the FNV prime.
  uint64_t hash = 1469598103934665603ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string Hex(uint64_t value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  // Always 16 lowercase digits, zero-padded from the right end, so 255 gives "00000000000000ff".
  for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kHex[value & 0xF];
  return text;
}

// True when the client's copy, named by If-None-Match or dated by If-Modified-Since, is current.
bool IsClientCopyCurrent(const httplib::Request& request, const std::string& etag,
                         int64_t modifiedSeconds) {
  // If-None-Match decides alone when present, and If-Modified-Since is then ignored. A substring
  // test lets a list of tags match.
  if (request.has_header("If-None-Match")) {
    const std::string wanted = request.get_header_value("If-None-Match");
    return wanted == "*" || wanted.find(etag) != std::string::npos;
  }
  if (request.has_header("If-Modified-Since")) {
    const std::optional<int64_t> since =
        ParseHttpDate(request.get_header_value("If-Modified-Since"));
    // An unparsable date never counts as current.
    return since && modifiedSeconds <= *since;
  }
  return false;
}

// The file's bytes, or its first `limit` bytes.
std::string ReadBytes(const fs::path& file, uintmax_t limit) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(static_cast<size_t>(limit), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // gcount trims the buffer when the file turns out shorter than `limit`, for example when it
  // shrank after being sized.
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

// The charset of a text that may end inside a character.
std::string CharsetOfStart(std::string_view start) {
  // Drops up to 3 trailing bytes, because a UTF-8 character is at most 4 bytes. A probe cut two
  // bytes into a three-byte character still passes, at cut 2.
  for (size_t cut = 0; cut < 4 && cut < start.size(); ++cut)
    if (platform::IsValidUtf8(start.substr(0, start.size() - cut))) return "; charset=utf-8";
  return CharsetFor(start);
}

std::string FileNameOf(std::string_view requestPath) {
  // The last path segment, or the whole path when it has no '/'.
  const size_t slash = requestPath.rfind('/');
  return std::string(slash == std::string_view::npos ? requestPath : requestPath.substr(slash + 1));
}

}  // namespace

PackageView::PackageView(fs::path servedFolder, ViewCache& cache, PackageCatalog& catalog)
    : m_servedFolder(std::move(servedFolder)), m_cache(cache), m_catalog(catalog) {}

void PackageView::AnswerView(const httplib::Request& request, httplib::Response& response) {
  std::string_view path = request.path;
  // Only the part after the view prefix is split into package and member.
  path.remove_prefix(kViewPrefix.size());
  ViewTarget target;
  if (AnswerLookupFailure(SplitViewPath(m_servedFolder, path, target), response)) return;
  // A member of just "/" means a trailing slash after the package; the reply redirects to the
  // package path without it.
  if (target.member == "/") {
    // The view page lives at the package's own path; its frame's links are absolute anyway.
    response.set_redirect(PercentEncodePath(std::string(kViewPrefix) + target.packagePath), 301);
    return;
  }
  // The cached view of the package, which may have to be unpacked first.
  const ViewOpen opened = m_cache.Open(target.package);
  const std::string fileName = FileNameOf(target.packagePath);
  switch (opened.status) {
    case ViewStatus::kReady:
      break;
    case ViewStatus::kMissing:
      return SetPlain(response, 404, "not found");
    case ViewStatus::kFailed:
      // A package that cannot be unpacked gets 422, one larger than the cache can hold gets 507,
      // and a full cache gets 503 with Retry-After.
      return SetPage(response, 422, ViewErrorHtml(fileName, target.packagePath, opened.message));
    case ViewStatus::kTooLarge:
      return SetPage(response, 507, ViewErrorHtml(fileName, target.packagePath, opened.message));
    case ViewStatus::kBusy:
      response.set_header("Retry-After", kBusyRetrySeconds);
      return SetPage(response, 503, ViewErrorHtml(fileName, target.packagePath, opened.message));
  }
  // A non-empty member is a file inside the package; otherwise the view page is built from the
  // cached entry.
  if (!target.member.empty()) return AnswerMember(opened.view, target.member, request, response);
  const CachedView& view = *opened.view;
  ViewPageContent content;
  content.title = view.title.empty() ? fileName : view.title;
  content.description = view.description;
  content.packagePath = target.packagePath;
  content.entry = view.entry;
  // An entry only offered for download is flagged on the page.
  content.entryDownloadOnly = !view.entry.empty() && DeliveryFor(view.entry).downloadOnly;
  SetPage(response, 200, ViewPageHtml(content));
}

void PackageView::AnswerMember(const std::shared_ptr<const CachedView>& view,
                               std::string_view member, const httplib::Request& request,
                               httplib::Response& response) {
  fs::path file;
  if (AnswerLookupFailure(FindMember(view->files, member, file), response)) return;
  // No link was met on the way to the member, and none is followed now.
  std::shared_ptr<const FileBody> body = FileBody::Open(
      platform::UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)));
  // A failed open, a link or a non-regular file all get the same 404.
  if (!body) return SetPlain(response, 404, "not found");
  const std::string relative = file.lexically_relative(view->files).generic_string();
  // The tag joins the first 16 characters of the view key with a hash of the member path, so it
  // changes when the cached view's key does.
  const std::string etag = "\"" + view->key.substr(0, 16) + "-" + Hex(Fnv1a(relative)) + "\"";
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("Content-Security-Policy", kMemberSandbox);
  response.set_header("ETag", etag);
  response.set_header("Last-Modified", HttpDate(view->modifiedSeconds));
  response.set_header("Cache-Control", kMemberCacheControl);
  response.set_header("Accept-Ranges", "bytes");
  // The headers are set first so a 304 carries them as well.
  if (IsClientCopyCurrent(request, etag, view->modifiedSeconds)) {
    response.status = 304;
    return;
  }
  const MemberDelivery delivery = DeliveryFor(file.filename());
  if (delivery.downloadOnly) {
    // The name goes in the RFC 5987 form `filename*=UTF-8''`, percent-encoded.
    response.set_header("Content-Disposition", "attachment; filename*=UTF-8''" +
                                                   PercentEncodePath(file.filename().string()));
  }
  std::string type = delivery.contentType;
  if (IsTextType(delivery.contentType)) {
    // A large text gets its charset from its start; it may end inside a character there.
    type += body->Size() <= kWholeCharsetBytes ? CharsetFor(body->Start(body->Size()))
                                               : CharsetOfStart(body->Start(kCharsetProbeBytes));
  }
  // The entry stays held while its file is sent, so the cache cannot drop it meanwhile.
  FileBody::Reply(std::move(body), type, response, view);
}

void PackageView::AnswerHomePage(const httplib::Request&, httplib::Response& response) {
  // The package list is built before it is known whether a home page file exists, since both page
  // forms use it.
  const std::string list = PackageListHtml(m_catalog.List());
  const ServedFile index = FindServedFile(m_servedFolder, "/");
  // Without an index file, a built-in page carries the list.
  if (index.result != FileLookup::kFound) {
    return SetPage(response, 200,
                   "<!DOCTYPE html>\n<html lang=\"zh\">\n<head>\n<meta charset=\"utf-8\">\n"
                   "<title>素材库服务器</title>\n</head>\n<body>\n<h1>素材库服务器</h1>\n" +
                       list + "</body>\n</html>\n");
  }
  std::error_code error;
  const uintmax_t size = fs::file_size(index.path, error);
  // A file that cannot be sized gets 403.
  if (error) return SetPlain(response, 403, "cannot read the file");
  std::string page = ReadBytes(index.path, size);
  // Only the first marker is replaced; a page without one is sent as it is.
  if (const size_t at = page.find(kPackageListMarker); at != std::string::npos)
    page.replace(at, kPackageListMarker.size(), list);
  response.status = 200;
  response.set_header("Cache-Control", "no-cache");
  // The charset is judged from the finished page, list included.
  response.set_content(page, ("text/html" + CharsetFor(page)).c_str());
}

}  // namespace materialserver
