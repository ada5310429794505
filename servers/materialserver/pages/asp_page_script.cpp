// Building the script of a page.
#include "servers/materialserver/pages/asp_page_script.h"

#include "platform/core/code_page.h"

namespace materialserver::pages {

int PageScript::PageLineOf(int scriptLine) const {
  if (scriptLine < 1 || static_cast<size_t>(scriptLine) > pageLines.size()) return 0;
  return pageLines[static_cast<size_t>(scriptLine - 1)];
}

PageScript BuildPageScript(const ParsedPage& page, const std::string& iconvName) {
  PageScript script;
  script.pageLines.push_back(1);
  int pageLine = 1;
  // Appends script text whose newlines are page newlines.
  const auto appendCode = [&](const std::string& code) {
    for (const char c : code) {
      script.source += c;
      if (c == '\n') script.pageLines.push_back(++pageLine);
    }
  };
  // A newline of our own: the next script line still belongs to the current page line. It ends
  // a block, so that a trailing // comment in it cannot swallow what follows.
  const auto appendBreak = [&] {
    script.source += '\n';
    script.pageLines.push_back(pageLine);
  };
  for (const PageChunk& chunk : page.chunks) {
    if (chunk.kind == PageChunk::Kind::kText) {
      script.source +=
          std::string(kWriteBlockCall) + "(" + std::to_string(script.blocks.size()) + ");";
      script.blocks.push_back(chunk.bytes);
      for (const char c : chunk.bytes)
        if (c == '\n') ++pageLine;
      continue;
    }
    pageLine = chunk.line;
    if (script.pageLines.back() != pageLine) {
      script.source += '\n';
      script.pageLines.push_back(pageLine);
    }
    const std::optional<std::string> code =
        platform::ConvertText(chunk.bytes, iconvName.c_str(), "UTF-8");
    if (!code) {
      script.error = "the script is not text in the page's code page (" + iconvName + ")";
      script.errorLine = chunk.line;
      return script;
    }
    if (chunk.kind == PageChunk::Kind::kExpression) {
      script.source += "Response.Write(";
      appendCode(*code);
      appendBreak();
      script.source += ");";
    } else {
      appendCode(*code);
      appendBreak();
    }
  }
  return script;
}

std::shared_ptr<const PreparedPage> PreparedPageCache::Get(const std::string& bytes,
                                                           const std::string& variant,
                                                           const Prepare& prepare) {
  std::string key;
  key.reserve(variant.size() + 1 + bytes.size());
  key.append(variant).push_back('\0');
  key.append(bytes);
  {
    const std::lock_guard lock(m_mutex);
    const auto found = m_pages.find(key);
    if (found != m_pages.end()) {
      m_uses.splice(m_uses.begin(), m_uses, found->second.use);
      return found->second.page;
    }
  }
  // Prepared outside the lock: other pages go on meanwhile. Two threads may prepare the same page
  // at once; both results are the same.
  auto page = std::make_shared<const PreparedPage>(prepare(bytes));
  if (key.size() > kMaxBytes) return page;
  const std::lock_guard lock(m_mutex);
  if (const auto found = m_pages.find(key); found != m_pages.end()) return found->second.page;
  while (!m_uses.empty() && (m_pages.size() >= kMaxPages || m_bytes + key.size() > kMaxBytes)) {
    const auto oldest = m_pages.find(*m_uses.back());
    m_bytes -= oldest->first.size();
    m_uses.pop_back();
    m_pages.erase(oldest);
  }
  m_bytes += key.size();
  const auto added = m_pages.emplace(std::move(key), Entry{page, {}}).first;
  m_uses.push_front(&added->first);
  added->second.use = m_uses.begin();
  return page;
}

size_t PreparedPageCache::Size() const {
  const std::lock_guard lock(m_mutex);
  return m_pages.size();
}

}  // namespace materialserver::pages
