// Expanding include directives, depth first, with the line map built as the text is copied.
#include "servers/materialserver/pages/asp_page_includes.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/core/ascii_case.h"
#include "platform/core/file_io.h"

namespace materialserver::pages {
namespace {

namespace fs = std::filesystem;

// Blank means space, tab, CR or LF; these are skipped around every part of a directive.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One include directive: begin and end span the whole comment so the caller can skip it.
// wellFormed is set only when kind, '=', a quoted value and "-->" follow each other with nothing
// but blanks between.
struct Directive {
  size_t begin = 0;  // at "<!--"
  size_t end = 0;    // one past "-->"
  bool isVirtual = false;
  std::string value;
  bool wellFormed = false;
};

// The next include directive at or after `from`; other comments are left alone.
std::optional<Directive> FindDirective(std::string_view text, size_t from) {
  static constexpr std::string_view kInclude = "#include";
  // Each pass looks at the next "<!--". A comment whose first word is not "#include" (compared
  // without case) is passed over by resuming just after its opening, so ordinary HTML comments
  // stay in the text.
  for (;;) {
    const size_t open = text.find("<!--", from);
    if (open == std::string_view::npos) return std::nullopt;
    size_t at = open + 4;
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (!platform::EqualsIgnoringAsciiCase(text.substr(at, kInclude.size()), kInclude)) {
      from = open + 4;
      continue;
    }
    at += kInclude.size();
    Directive directive;
    directive.begin = open;
    const size_t close = text.find("-->", at);
    // With no "-->" the directive runs to the end of the text, and Include then reports it as
    // malformed.
    directive.end = close == std::string_view::npos ? text.size() : close + 3;
    const auto skipBlanks = [&] {
      while (at < text.size() && IsBlank(text[at])) ++at;
    };
    skipBlanks();
    const size_t wordStart = at;
    while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at]))) ++at;
    const std::string kind = platform::ToLowerAscii(text.substr(wordStart, at - wordStart));
    skipBlanks();
    // A kind other than file or virtual, or a missing '=', still returns the directive, so the
    // include is reported and never copied as text.
    if ((kind != "file" && kind != "virtual") || at >= text.size() || text[at] != '=')
      return directive;
    ++at;
    skipBlanks();
    if (at >= text.size() || text[at] != '"') return directive;
    const size_t valueEnd = text.find('"', at + 1);
    // A closing quote past the "-->" means the value does not lie inside this comment.
    if (valueEnd == std::string_view::npos || valueEnd > close) return directive;
    directive.value = std::string(text.substr(at + 1, valueEnd - at - 1));
    at = valueEnd + 1;
    skipBlanks();
    directive.isVirtual = kind == "virtual";
    // Example: <!-- #include file="menu.inc" --> gives kind "file", value "menu.inc" and
    // wellFormed true. Any extra word after the closing quote leaves at short of close, so
    // wellFormed is false.
    directive.wellFormed = close != std::string_view::npos && at == close;
    return directive;
  }
}

// Holds the growing output and the stack of files being expanded; one instance serves one call of
// ExpandIncludes.
class Expander {
 public:
  Expander(const fs::path& siteFolder, const IncludeLimits& limits) : m_limits(limits) {
    std::error_code error;
    // When the site folder cannot be resolved, m_root stays empty and every include then fails as
    // "no such file".
    m_root = fs::canonical(siteFolder, error);
  }

  ExpandedPage Run(const fs::path& pageFile, const std::string& pageAddress,
                   std::string_view page) {
    m_out.lines.push_back({pageAddress, 1});
    std::error_code error;
    // The page sits at the bottom of the stack, so an include leading back to it counts as a
    // cycle.
    m_stack.push_back({fs::canonical(pageFile, error), pageAddress});
    Expand(page, pageAddress, 0);
    return std::move(m_out);
  }

 private:
  struct OpenFile {
    fs::path real;
    std::string address;
  };

  bool Fail(const std::string& page, int line, std::string message) {
    m_out.error = std::move(message);
    m_out.errorAt = {page, line};
    return false;
  }

  // line is the counter of the file being copied; it advances in step with the newlines written.
  void Emit(std::string_view text, const std::string& page, int& line) {
    for (const char c : text) {
      m_out.bytes += c;
      if (c == '\n') m_out.lines.push_back({page, ++line});
    }
  }

  // The address the directive names, or nullopt with `problem` set.
  static std::optional<std::string> Resolve(const std::string& current, const Directive& directive,
                                            std::string& problem) {
    const std::string& value = directive.value;
    if (value.empty() || std::any_of(value.begin(), value.end(), [](char c) {
          return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        })) {
      problem = "names no file";
      return std::nullopt;
    }
    std::vector<std::string> parts;
    // Only a virtual path starting with a slash or backslash starts from the site root. A file
    // path, even with a leading slash, starts from the including file's folder.
    const bool fromRoot = directive.isVirtual && (value[0] == '/' || value[0] == '\\');
    if (!fromRoot) {
      // Collects the folders of current and drops its last part: "/demo/a.asp" gives {"demo"}.
      size_t at = 1;
      for (size_t slash; (slash = current.find('/', at)) != std::string::npos; at = slash + 1)
        parts.push_back(current.substr(at, slash - at));
    }
    size_t at = 0;
    // Both slash kinds separate parts, empty parts and "." vanish, and ".." is refused. Example:
    // from "/demo/a.asp", file="inc\menu.inc" resolves to "/demo/inc/menu.inc".
    while (at <= value.size()) {
      size_t end = value.find_first_of("/\\", at);
      if (end == std::string::npos) end = value.size();
      const std::string part = value.substr(at, end - at);
      at = end + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        problem = "may not climb out of its folder with ..";
        return std::nullopt;
      }
      parts.push_back(part);
    }
    if (parts.empty()) {
      problem = "names no file";
      return std::nullopt;
    }
    std::string address;
    for (const std::string& part : parts) address += "/" + part;
    return address;
  }

  bool Expand(std::string_view text, const std::string& address, int depth) {
    int line = 1;
    size_t at = 0;
    for (;;) {
      const std::optional<Directive> directive = FindDirective(text, at);
      if (!directive) {
        Emit(text.substr(at), address, line);
        break;
      }
      Emit(text.substr(at, directive->begin - at), address, line);
      // The error is already recorded, so returning false unwinds every enclosing Expand without
      // copying more.
      if (!Include(*directive, address, line, depth)) return false;
      const std::string_view written =
          text.substr(directive->begin, directive->end - directive->begin);
      // The directive's text is not copied, so its newlines are added here to keep the following
      // lines numbered as written.
      line += static_cast<int>(std::count(written.begin(), written.end(), '\n'));
      at = directive->end;
    }
    // This catches the top page itself passing the limit; included files are held to the room left
    // when they are read.
    if (m_out.bytes.size() > m_limits.maxBytes)
      return Fail(address, 0,
                  "the page with its included files is larger than " +
                      std::to_string(m_limits.maxBytes >> 10) + " KiB");
    return true;
  }

  bool Include(const Directive& directive, const std::string& address, int line, int depth) {
    const std::string shown = "#include " + std::string(directive.isVirtual ? "virtual" : "file") +
                              "=\"" + directive.value + "\"";
    if (!directive.wellFormed)
      return Fail(address, line,
                  "an include is written <!-- #include file=\"name\" --> or "
                  "<!-- #include virtual=\"/folder/name\" -->");
    std::string problem;
    const std::optional<std::string> target = Resolve(address, directive, problem);
    if (!target) return Fail(address, line, shown + " " + problem);
    // The page is depth 0, so with maxDepth 8 a chain of eight nested includes passes and a ninth
    // fails.
    if (depth + 1 > m_limits.maxDepth)
      return Fail(
          address, line,
          shown + ": includes nest deeper than " + std::to_string(m_limits.maxDepth) + " files");
    std::error_code error;
    // The address is rebuilt under m_root part by part. canonical then follows links, so the
    // containment test sees the real location.
    fs::path file = m_root;
    for (size_t at = 1, end; at < target->size(); at = end + 1) {
      end = target->find('/', at);
      if (end == std::string::npos) end = target->size();
      file /= target->substr(at, end - at);
    }
    const fs::path real = m_root.empty() ? fs::path() : fs::canonical(file, error);
    if (m_root.empty() || error || !fs::is_regular_file(real, error))
      return Fail(address, line, shown + ": there is no such file");
    const fs::path inside = real.lexically_relative(m_root);
    // An empty relative path, or one starting with "..", means the real file lies outside the site
    // folder.
    if (inside.empty() || *inside.begin() == "..")
      return Fail(address, line, shown + ": the file lies outside the site's folder");
    // Files are compared by real path, so different addresses or links reaching the same file are
    // still caught. The message shows the chain, such as "/demo/a.asp -> /demo/b.inc ->
    // /demo/a.asp".
    const auto open = std::find_if(m_stack.begin(), m_stack.end(),
                                   [&](const OpenFile& file) { return file.real == real; });
    if (open != m_stack.end()) {
      std::string chain;
      for (auto it = open; it != m_stack.end(); ++it) chain += it->address + " -> ";
      return Fail(address, line,
                  shown + ": the files include each other (" + chain + *target + ")");
    }
    // room is what remains of maxBytes, so the read itself refuses a file that would push the
    // total over.
    const size_t room =
        m_out.bytes.size() < m_limits.maxBytes ? m_limits.maxBytes - m_out.bytes.size() : 0;
    std::string bytes;
    const platform::ReadFileStatus read = platform::ReadWholeFile(real, room, bytes);
    if (read == platform::ReadFileStatus::kTooLarge)
      return Fail(address, line,
                  shown + ": the page with its included files is larger than " +
                      std::to_string(m_limits.maxBytes >> 10) + " KiB");
    if (read != platform::ReadFileStatus::kOk)
      return Fail(address, line, shown + ": the file cannot be read");
    // An include at the start of a line gives that line to the included file.
    if (m_out.bytes.empty() || m_out.bytes.back() == '\n') m_out.lines.back() = {*target, 1};
    // The file stays on the stack only during its own expansion, so sibling includes of the same
    // file are allowed.
    m_stack.push_back({real, *target});
    const bool expanded = Expand(bytes, *target, depth + 1);
    m_stack.pop_back();
    return expanded;
  }

  fs::path m_root;
  // This is a reference, so the limits must outlive the Expander, as the argument of
  // ExpandIncludes does.
  const IncludeLimits& m_limits;
  ExpandedPage m_out;
  std::vector<OpenFile> m_stack;
};

}  // namespace

PageSourceLine ExpandedPage::Where(int line) const {
  if (line >= 1 && static_cast<size_t>(line) <= lines.size())
    return lines[static_cast<size_t>(line - 1)];
  return {lines.empty() ? std::string() : lines.front().page, 0};
}

ExpandedPage ExpandIncludes(const fs::path& siteFolder, const fs::path& pageFile,
                            const std::string& pageAddress, std::string_view page,
                            const IncludeLimits& limits) {
  // Each call gets a fresh Expander, so no output or stack carries over between pages.
  Expander expander(siteFolder, limits);
  return expander.Run(pageFile, pageAddress, page);
}

}  // namespace materialserver::pages
