// Building the web view's pages.
#include "servers/materialserver/package_web/view_pages.h"

#include "servers/materialserver/package_web/view_paths.h"

namespace materialserver {
namespace {

// The flex column lets the iframe take whatever height the header leaves.
constexpr std::string_view kStyle =
    "<style>\n"
    "html,body{margin:0;height:100%;font-family:sans-serif}\n"
    "body{display:flex;flex-direction:column}\n"
    "header{padding:6px 12px;background:#e8eef6;border-bottom:1px solid #b8c4d4}\n"
    "header h1{display:inline;font-size:1.2em;margin-right:1em}\n"
    "details{margin-top:4px}\n"
    "details pre{white-space:pre-wrap;max-height:12em;overflow:auto;background:#fff;"
    "padding:6px;margin:4px 0}\n"
    "iframe{flex:1;border:0;width:100%;background:#fff}\n"
    ".notice{padding:2em}\n"
    "</style>\n";

// Opens the document up to <body>; each caller adds its content and closes body and html.
std::string PageStart(std::string_view title) {
  return "<!DOCTYPE html>\n<html lang=\"zh\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         EscapeHtml(title) + "</title>\n" + std::string(kStyle) + "</head>\n<body>\n";
}

std::string DownloadLink(std::string_view packagePath) {
  // Percent-encoded first for the URL, then escaped for the double-quoted attribute.
  return "<a id=\"download\" href=\"" + EscapeHtml(PercentEncodePath(packagePath)) +
         "\" download>下载素材包</a>\n";
}

std::string MemberHref(std::string_view packagePath, std::string_view member) {
  // The member link is kViewPrefix, the package path, a slash and the member name, all encoded
  // together.
  return EscapeHtml(PercentEncodePath(std::string(kViewPrefix) + std::string(packagePath) + "/" +
                                      std::string(member)));
}

}  // namespace

// Works byte by byte, so UTF-8 sequences pass unchanged; "a<b" gives "a&lt;b". The five replaced
// characters cover element text and attribute values in either quote style.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Always shows the title, download link and any description; the body then holds a notice, a
// download link or the entry frame.
std::string ViewPageHtml(const ViewPageContent& content) {
  std::string html = PageStart(content.title);
  html += "<header>\n<h1 id=\"title\">" + EscapeHtml(content.title) + "</h1>\n";
  html += DownloadLink(content.packagePath);
  if (!content.description.empty()) {
    html += "<details id=\"description\"><summary>素材描述</summary><pre>" +
            EscapeHtml(content.description) + "</pre></details>\n";
  }
  html += "</header>\n";
  if (content.entry.empty()) {
    html += "<p class=\"notice\" id=\"no-entry\">这个素材包没有指明可以显示的入口文件。</p>\n";
  } else if (content.entryDownloadOnly) {
    html += "<p class=\"notice\" id=\"entry-download\">这个素材须用其它程序打开：<a href=\"" +
            MemberHref(content.packagePath, content.entry) + "\" download=\"" +
            EscapeHtml(content.entry) + "\">下载 " + EscapeHtml(content.entry) + "</a></p>\n";
  } else {
    // No allow-same-origin: the package's pages run in an origin of their own.
    html += "<iframe id=\"entry\" src=\"" + MemberHref(content.packagePath, content.entry) +
            "\" title=\"" + EscapeHtml(content.title) +
            "\" sandbox=\"allow-scripts allow-forms allow-popups allow-modals allow-downloads\">"
            "</iframe>\n";
  }
  html += "</body>\n</html>\n";
  return html;
}

// Same header as the view page, so the package can still be downloaded when opening it failed.
std::string ViewErrorHtml(std::string_view title, std::string_view packagePath,
                          std::string_view reason) {
  std::string html = PageStart(title);
  html += "<header>\n<h1 id=\"title\">" + EscapeHtml(title) + "</h1>\n" +
          DownloadLink(packagePath) + "</header>\n";
  html += "<p class=\"notice\" id=\"error\">素材包打开失败：" + EscapeHtml(reason) + "</p>\n";
  html += "</body>\n</html>\n";
  return html;
}

// Returns a list fragment, not a whole page; each item links to the view page and to the package
// itself.
std::string PackageListHtml(const std::vector<ListedPackage>& packages) {
  std::string html = "<ul id=\"packages\">\n";
  for (const ListedPackage& package : packages) {
    html += "  <li><a href=\"" +
            EscapeHtml(PercentEncodePath(std::string(kViewPrefix) + package.path)) + "\">" +
            EscapeHtml(package.title) + "</a> (<a href=\"" +
            EscapeHtml(PercentEncodePath(package.path)) + "\">" + EscapeHtml(package.path) +
            "</a>)</li>\n";
  }
  // An empty list still gets one item saying there are no packages.
  if (packages.empty()) html += "  <li>没有素材包</li>\n";
  html += "</ul>\n";
  return html;
}

}  // namespace materialserver
