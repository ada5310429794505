// The Session object of one page run: Session(name) reads a value kept for this visitor,
// `Session(name) = value` keeps one (texts, numbers and truth values), Session.Abandon() forgets
// the visitor, Session.OnEnd(progId, method, args...) names a component call to make when the
// session ends (to log out a database login it holds). The visitor's session is made on the
// first value kept, so pages that keep nothing set no cookie.
#pragma once

#include <QJSValue>
#include <QObject>

#include <functional>
#include <optional>
#include <string>

#include "servers/materialserver/pages/asp_script_functions.h"
#include "servers/materialserver/pages/asp_session_store.h"

class QJSEngine;

namespace materialserver::pages {

// The cookie that carries the session id.
inline constexpr const char* kSessionCookieName = "QELDA_SESSION";

class PageSession : public QObject {
  Q_OBJECT
 public:
  // `cookieId`: the id the request's cookie carried (checked here; empty when none).
  PageSession(SessionStore& store, ScriptFunctions& functions, const std::string& cookieId);

  Q_INVOKABLE QJSValue Get(const QJSValue& name) const;
  Q_INVOKABLE void Set(const QJSValue& name, const QJSValue& value);
  // The session's values stay readable until the page ends or keeps a new value, which starts a
  // new session with a new id (so a page that logs a visitor in can leave any earlier id behind).
  // Makes the session's end calls at once.
  Q_INVOKABLE void Abandon();
  // `args`: a script array of texts, numbers and truth values.
  Q_INVOKABLE void OnEnd(const QJSValue& progId, const QJSValue& method, const QJSValue& args);

  // The script value `Session`: callable, with Abandon() and Contents[name] (which the page's
  // `Session(name) = value` statements are turned into).
  QJSValue MakeScriptValue();

  // Ends the run: forgets an abandoned session. Returns the Set-Cookie value the reply must
  // carry, if any.
  std::optional<std::string> Finish();

 private:
  // The store's key for a script name: names ignore case.
  static std::string KeyOf(const QJSValue& name);
  // A script value as a kept value; nullopt for undefined and null. Throws a TypeError into the
  // script (and returns nullopt with `refused` set) for anything else.
  std::optional<SessionValue> ToKept(const QJSValue& value, bool& refused);
  // Applies `change` to the visitor's session, starting one (in place of an abandoned one) when
  // there is none; a change too large for the session throws a RangeError into the script.
  void Keep(const std::function<SessionStore::SetResult(const std::string& id)>& change);

  SessionStore& m_store;
  ScriptFunctions& m_functions;
  QJSEngine& m_engine;
  std::string m_id;  // empty until the visitor has a session
  bool m_cameWithCookie = false;
  bool m_started = false;  // made by this run: its cookie goes out
  bool m_abandoned = false;
  std::string m_abandonedId;  // forgotten when the page ends
};

}  // namespace materialserver::pages
