// The objects a page's script sees: Request, Response, Server and the values behind
// Application(name). They share one PageState, which the page run turns into the reply.
#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "servers/materialserver/pages/asp_code_pages.h"
#include "servers/materialserver/pages/asp_form_values.h"
#include "servers/materialserver/pages/asp_script_functions.h"
#include "servers/materialserver/pages/asp_scripting_context.h"

class QJSEngine;

namespace materialserver::pages {

// The file name of the script glue that makes Request, Session and Response.Cookies callable:
// error lines skip its frames, as the page's own line is what matters.
inline constexpr const char* kPageObjectsFileName = "qelda:page-objects";

// Everything one page run reads and writes outside its script.
struct PageState {
  PageCodePage codePage;
  std::vector<std::string> blocks;  // the page's text blocks, sent as they stand
  FormValues query;
  FormValues form;
  std::string queryString;
  std::string cookies;  // the request's Cookie header
  ServerVariableTable variables;
  const std::map<std::string, std::string>* application = nullptr;
  size_t maxBodyBytes = 0;

  std::string body;  // in the page's code page
  std::string contentType = "text/html";
  std::string charset;
  int status = 200;
  std::string location;                                      // set by Redirect
  std::vector<std::pair<std::string, std::string>> headers;  // Response.AddHeader
  bool ended = false;        // Response.End or Redirect stopped the script
  std::string limitFailure;  // set when the page went past a limit of its own
};

// Texts go to the code page; characters it cannot hold become '?'.
std::string EncodeForPage(const QString& text, const PageCodePage& codePage);
// Bytes of the code page to text; bytes that are not text in it become '?'.
QString DecodeFromPage(const std::string& bytes, const PageCodePage& codePage);

class PageResponse : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString ContentType READ ContentType WRITE SetContentType)
  Q_PROPERTY(QString Charset READ Charset WRITE SetCharset)
  // Response.Cookies(name) = value, through its Contents (see asp_item_assignment.h).
  Q_PROPERTY(QJSValue Cookies READ Cookies)
 public:
  PageResponse(PageState& state, ScriptFunctions& functions)
      : m_state(state), m_functions(functions), m_engine(functions.Engine()) {}
  // Sends a cookie for the whole site, its value URL-encoded in the page's code page, out of
  // reach of the browser's scripts and of other sites' forms.
  Q_INVOKABLE void SetCookie(const QJSValue& name, const QJSValue& value);
  QJSValue Cookies();
  Q_INVOKABLE void Write(const QJSValue& value);
  Q_INVOKABLE void WriteBlock(int index);
  Q_INVOKABLE void Redirect(const QString& url);
  Q_INVOKABLE void End();
  // The server sends each reply whole when the page ends, so there is nothing to send early.
  Q_INVOKABLE void Flush() {}
  Q_INVOKABLE void AddHeader(const QString& name, const QString& value);
  QString ContentType() const { return QString::fromStdString(m_state.contentType); }
  void SetContentType(const QString& type);
  QString Charset() const { return QString::fromStdString(m_state.charset); }
  void SetCharset(const QString& charset);

 private:
  void Append(std::string_view bytes);
  void Stop();
  PageState& m_state;
  ScriptFunctions& m_functions;
  QJSEngine& m_engine;
};

class PageRequestObject : public QObject {
  Q_OBJECT
 public:
  explicit PageRequestObject(PageState& state) : m_state(state) {}
  // Without a name: the whole query string (or form body); else the decoded value, undefined
  // when absent, several values joined by ", ".
  Q_INVOKABLE QJSValue QueryString(const QJSValue& name = QJSValue()) const;
  Q_INVOKABLE QJSValue Form(const QJSValue& name = QJSValue()) const;
  Q_INVOKABLE QJSValue ServerVariables(const QString& name) const;
  // A cookie the browser sent, decoded; undefined when absent.
  Q_INVOKABLE QJSValue Cookies(const QJSValue& name) const;
  // Request(name): QueryString, then Form, then Cookies, then ServerVariables.
  Q_INVOKABLE QJSValue Item(const QJSValue& name) const;

  // The script value `Request`: callable as Request(name), with the members above.
  QJSValue MakeScriptValue(ScriptFunctions& functions);

 private:
  QJSValue Lookup(const FormValues& values, const QJSValue& name) const;
  PageState& m_state;
};

// Server.CreateObject goes through `create`, which hands back the script value of the new
// object (or throws a script error and returns undefined).
class PageServer : public QObject {
  Q_OBJECT
 public:
  PageServer(PageState& state, std::function<QJSValue(const QString&)> create)
      : m_state(state), m_create(std::move(create)) {}
  Q_INVOKABLE QJSValue CreateObject(const QString& progId) { return m_create(progId); }
  Q_INVOKABLE QString HTMLEncode(const QJSValue& text) const;
  Q_INVOKABLE QString URLEncode(const QJSValue& text) const;

 private:
  PageState& m_state;
  std::function<QJSValue(const QString&)> m_create;
};

class PageApplication : public QObject {
  Q_OBJECT
 public:
  explicit PageApplication(PageState& state) : m_state(state) {}
  Q_INVOKABLE QJSValue Get(const QString& name) const;

 private:
  PageState& m_state;
};

}  // namespace materialserver::pages
