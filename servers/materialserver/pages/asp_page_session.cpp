// A page's view of its visitor's session.
#include "servers/materialserver/pages/asp_page_session.h"

#include "servers/materialserver/pages/asp_page_objects.h"

#include <QJSEngine>

#include <stdexcept>

namespace materialserver::pages {
namespace {

// Session(name) reads; Contents[name] reads and writes (the target of `Session(name) = value`).
constexpr const char* kSessionFactory = R"((function (session) {
  var contents = new Proxy({}, {
    get: function (target, name) { return session.Get(String(name)); },
    set: function (target, name, value) { session.Set(String(name), value); return true; }
  });
  var read = function (name) { return session.Get(String(name)); };
  read.Abandon = function () { session.Abandon(); };
  read.OnEnd = function (progId, method) {
    session.OnEnd(progId, method, Array.prototype.slice.call(arguments, 2));
  };
  read.Contents = contents;
  return Object.freeze(read);
}))";

// The same attributes go on the cookie that starts a session and on the one that clears it.
std::string CookieAttributes() { return "; Path=/; HttpOnly; SameSite=Lax"; }

}  // namespace

PageSession::PageSession(SessionStore& store, ScriptFunctions& functions,
                         const std::string& cookieId)
    : m_store(store), m_functions(functions), m_engine(functions.Engine()) {
  // A malformed cookie id is never tried; a well-formed one becomes the session only if the store
  // resumes it, else m_id stays empty and no session exists until a write.
  m_cameWithCookie = SessionStore::IsWellFormedId(cookieId);
  if (m_cameWithCookie && m_store.Resume(cookieId)) m_id = cookieId;
}

std::string PageSession::KeyOf(const QJSValue& name) {
  // Case folding makes Session("Name") and Session("NAME") the same value.
  return name.toString().toCaseFolded().toStdString();
}

QJSValue PageSession::Get(const QJSValue& name) const {
  if (m_id.empty()) return QJSValue(QJSValue::UndefinedValue);
  const std::optional<SessionValue> value = m_store.Get(m_id, KeyOf(name));
  if (!value) return QJSValue(QJSValue::UndefinedValue);
  if (const auto* text = std::get_if<std::string>(&*value)) return QString::fromStdString(*text);
  if (const auto* number = std::get_if<double>(&*value)) return QJSValue(*number);
  return QJSValue(std::get<bool>(*value));
}

void PageSession::Abandon() {
  // The store entry stays until Finish or the next write, and m_id is kept, so reads later in this
  // run still see the old values.
  m_abandoned = true;
  if (m_id.empty()) return;
  m_abandonedId = m_id;
  m_store.MakeEndCallsNow(m_id);
}

// Texts, numbers and truth values are kept; undefined and null give nullopt with `refused` false,
// meaning removal; anything else throws a TypeError and sets `refused`.
std::optional<SessionValue> PageSession::ToKept(const QJSValue& value, bool& refused) {
  refused = false;
  if (value.isString()) return value.toString().toStdString();
  if (value.isNumber()) return value.toNumber();
  if (value.isBool()) return value.toBool();
  if (value.isUndefined() || value.isNull()) return std::nullopt;
  refused = true;
  m_engine.throwError(QJSValue::TypeError,
                      QStringLiteral("Session keeps texts, numbers and truth values, not objects"));
  return std::nullopt;
}

void PageSession::Keep(
    const std::function<SessionStore::SetResult(const std::string& id)>& change) {
  if (m_abandoned) {
    // The abandoned session's values are no longer read: a new one takes its place.
    m_abandoned = false;
    m_id.clear();
    if (!m_abandonedId.empty()) m_store.Abandon(m_abandonedId);
    m_abandonedId.clear();
  }
  // Two attempts: when the store answers kNoSession the id is dropped and the second pass starts a
  // fresh session; a second kNoSession ends the loop with nothing kept and no script error.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (m_id.empty()) {
      try {
        m_id = m_store.Start();
      } catch (const std::exception&) {
        m_engine.throwError(QStringLiteral("the visitor's session could not be started"));
        return;
      }
      // Marks that Finish must send the new id as a cookie.
      m_started = true;
    }
    switch (change(m_id)) {
      case SessionStore::SetResult::kOk:
        return;
      case SessionStore::SetResult::kTooLarge:
        m_engine.throwError(QJSValue::RangeError,
                            QStringLiteral("the visitor's session cannot hold this much"));
        return;
      case SessionStore::SetResult::kNoSession:
        m_id.clear();  // expired or made room for others meanwhile: start afresh
        break;
    }
  }
}

void PageSession::Set(const QJSValue& name, const QJSValue& value) {
  bool refused = false;
  const std::optional<SessionValue> kept = ToKept(value, refused);
  if (refused) return;
  const std::string key = KeyOf(name);
  // Removing a value writes only to an existing session; it never starts one.
  if (!kept) {
    if (!m_id.empty()) m_store.Set(m_id, key, std::nullopt);
    return;
  }
  Keep([&](const std::string& id) { return m_store.Set(id, key, kept); });
}

void PageSession::OnEnd(const QJSValue& progId, const QJSValue& method, const QJSValue& args) {
  SessionEndCall call{progId.toString().toStdString(), method.toString().toStdString(), {}};
  if (!progId.isString() || !method.isString() || call.progId.empty() || call.method.empty()) {
    m_engine.throwError(QJSValue::TypeError,
                        QStringLiteral("Session.OnEnd needs a ProgID and a method name"));
    return;
  }
  // `args` holds the arguments after the first two; unlike Set, undefined or null is refused here
  // rather than taken as removal.
  const int count = args.property(QStringLiteral("length")).toInt();
  for (int i = 0; i < count; ++i) {
    bool refused = false;
    std::optional<SessionValue> arg = ToKept(args.property(static_cast<quint32>(i)), refused);
    if (refused) return;
    if (!arg) {
      m_engine.throwError(QJSValue::TypeError,
                          QStringLiteral("Session.OnEnd takes texts, numbers and truth values"));
      return;
    }
    call.args.push_back(std::move(*arg));
  }
  Keep([&](const std::string& id) { return m_store.AddEndCall(id, call); });
}

QJSValue PageSession::MakeScriptValue() {
  // The engine must not delete this object when it collects the wrapper; C++ owns it.
  QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
  return m_functions.Get(kSessionFactory, kPageObjectsFileName).call({m_engine.newQObject(this)});
}

// A visitor who came with a cookie and abandoned gets a clearing cookie; Abandon followed by a
// write sends the new id, because Keep has cleared m_abandoned and set m_started.
std::optional<std::string> PageSession::Finish() {
  if (!m_abandonedId.empty()) m_store.Abandon(m_abandonedId);
  if (m_abandoned) {
    m_id.clear();
    if (m_cameWithCookie || m_started)
      return std::string(kSessionCookieName) + "=; Max-Age=0" + CookieAttributes();
    return std::nullopt;
  }
  // A resumed session's cookie is not sent again; only a session started in this run sends one.
  if (m_started) return std::string(kSessionCookieName) + "=" + m_id + CookieAttributes();
  return std::nullopt;
}

}  // namespace materialserver::pages
