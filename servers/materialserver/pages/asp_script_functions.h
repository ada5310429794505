// The server's own glue scripts (the page objects' callable faces, the automation bridge's
// proxies), compiled once per script engine and reused by every page the engine runs.
#pragma once

#include <QJSValue>

#include <unordered_map>

class QJSEngine;

namespace materialserver::pages {

class ScriptFunctions {
 public:
  explicit ScriptFunctions(QJSEngine& engine) : m_engine(engine) {}

  QJSEngine& Engine() const { return m_engine; }

  // The function the expression `source` evaluates to, compiled on first use. `source` is a
  // string constant of the server's: its address is the key. The function is never handed to a
  // page, so no page can change it for the next.
  QJSValue Get(const char* source, const char* fileName);

 private:
  QJSEngine& m_engine;
  std::unordered_map<const char*, QJSValue> m_functions;
};

}  // namespace materialserver::pages
