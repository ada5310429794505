// Content types of package members, beyond the served folder's own table.
#include "servers/materialserver/package_web/view_member_types.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/core/code_page.h"
#include "platform/core/utf8_text.h"
#include "servers/materialserver/package_web/served_files.h"

namespace materialserver {
namespace {

std::string LowerExtension(const std::filesystem::path& name) {
  std::string extension = name.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return extension;
}

// Sounds, videos and pictures that lessons carry and browsers play.
constexpr std::array<std::pair<const char*, const char*>, 16> kMediaTypes{{
    {".mp4", "video/mp4"},
    {".m4v", "video/mp4"},
    {".webm", "video/webm"},
    {".ogv", "video/ogg"},
    {".ogg", "audio/ogg"},
    {".oga", "audio/ogg"},
    {".m4a", "audio/mp4"},
    {".aac", "audio/aac"},
    {".mid", "audio/midi"},
    {".bmp", "image/bmp"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".json", "application/json"},
    {".xml", "application/xml"},
    {".pdf", "application/pdf"},
    {".shtml", "text/html"},
}};

// Programs, office documents, sketches and the maker's documents: the viewer hands these to
// other programs, a browser cannot show them, and the server never runs them. Flash animations
// belong here too: no current browser plays them.
constexpr std::array<const char*, 23> kDownloadOnly{
    ".exe",  ".com", ".bat", ".cmd", ".msi",  ".scr", ".dll",  ".doc",
    ".docx", ".dot", ".rtf", ".xls", ".xlsx", ".ppt", ".pptx", ".pps",
    ".wps",  ".et",  ".dps", ".gsp", ".qdx",  ".swf", ".chm"};

}  // namespace

MemberDelivery DeliveryFor(const std::filesystem::path& name) {
  const std::string extension = LowerExtension(name);
  for (const char* known : kDownloadOnly)
    if (extension == known) return {"application/octet-stream", true};
  for (const auto& [known, type] : kMediaTypes)
    if (extension == known) return {type, false};
  return {ContentTypeFor(name), false};
}

bool IsTextType(std::string_view contentType) {
  return contentType.starts_with("text/") || contentType == "application/json" ||
         contentType == "application/xml" || contentType == "image/svg+xml";
}

std::string CharsetFor(std::string_view bytes) {
  return "; charset=" +
         (platform::IsValidUtf8(bytes) ? std::string("utf-8") : platform::AnsiCodePageName());
}

}  // namespace materialserver
