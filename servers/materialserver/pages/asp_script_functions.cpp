// Compiling the glue scripts once per engine.
#include "servers/materialserver/pages/asp_script_functions.h"

#include <QJSEngine>

namespace materialserver::pages {

QJSValue ScriptFunctions::Get(const char* source, const char* fileName) {
  const auto known = m_functions.find(source);
  if (known != m_functions.end()) return known->second;
  QJSValue function = m_engine.evaluate(QString::fromUtf8(source), QString::fromUtf8(fileName));
  // An error (there is none in the server's own scripts) is not kept, so it shows each time.
  if (function.isCallable()) m_functions.emplace(source, function);
  return function;
}

}  // namespace materialserver::pages
