// Turning a parsed page into one script: text blocks become calls that send the page's own bytes
// unchanged, expression blocks Response.Write calls, statement blocks stay as written. A table
// maps each line of the script back to the page line it came from, for error messages.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "servers/materialserver/pages/asp_code_pages.h"
#include "servers/materialserver/pages/asp_page_parser.h"

namespace materialserver::pages {

// The name of the call a text block becomes (a member of the page's Response object).
inline constexpr const char* kWriteBlockCall = "Response.WriteBlock";

struct PageScript {
  std::string source;               // UTF-8
  std::vector<std::string> blocks;  // the text blocks, as bytes of the page's code page
  std::vector<int> pageLines;       // pageLines[i]: the page line of script line i + 1
  std::string error;                // the code is not text in the code page
  int errorLine = 0;

  // The page line of a script line (1-based); 0 when unknown.
  int PageLineOf(int scriptLine) const;
};

// `iconvName`: the page's code page, in which the code blocks are decoded.
PageScript BuildPageScript(const ParsedPage& page, const std::string& iconvName);

// A page made ready to run: its script and code page, or why it cannot run.
struct PreparedPage {
  PageScript script;
  PageCodePage codePage;
  std::string error;  // empty when the page can run
  int errorLine = 0;
};

// Prepared pages by their whole text, so that an unchanged page is taken apart and converted once
// and an edited page is never served from an old version (a name and a file time could miss an
// edit made within the file system's time step). Safe to share between threads; holds at most
// kMaxPages pages and kMaxBytes of page text, dropping the least recently used.
class PreparedPageCache {
 public:
  static constexpr size_t kMaxPages = 256;
  static constexpr size_t kMaxBytes = size_t{32} << 20;

  using Prepare = std::function<PreparedPage(const std::string& bytes)>;
  // The prepared page for `bytes` (with `variant`, whatever else the result depends on, such as
  // the default code page), running `prepare` when it is not held yet.
  std::shared_ptr<const PreparedPage> Get(const std::string& bytes, const std::string& variant,
                                          const Prepare& prepare);
  size_t Size() const;

 private:
  struct Entry {
    std::shared_ptr<const PreparedPage> page;
    std::list<const std::string*>::iterator use;
  };
  mutable std::mutex m_mutex;
  std::unordered_map<std::string, Entry> m_pages;  // key: variant, a zero byte, the page's bytes
  std::list<const std::string*> m_uses;            // the keys, most recently used first
  size_t m_bytes = 0;
};

}  // namespace materialserver::pages
