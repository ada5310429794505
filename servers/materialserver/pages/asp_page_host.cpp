// One page run: file, parse, script engine, objects, limits, reply.
#include "servers/materialserver/pages/asp_page_host.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QJSEngine>

#include <memory>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "servers/materialserver/pages/asp_code_pages.h"
#include "servers/materialserver/pages/asp_com_bridge.h"
#include "servers/materialserver/pages/asp_item_assignment.h"
#include "servers/materialserver/pages/asp_page_includes.h"
#include "servers/materialserver/pages/asp_page_objects.h"
#include "servers/materialserver/pages/asp_page_parser.h"
#include "servers/materialserver/pages/asp_page_script.h"
#include "servers/materialserver/pages/asp_page_session.h"
#include "servers/materialserver/pages/asp_session_end_calls.h"

namespace materialserver::pages {

namespace com = platform::com;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kMaxProgIdLength = 200;
// Application(name), callable as the page expects it.
constexpr const char* kApplicationFactory =
    "(function (app) { return function (name) { return app.Get(String(name)); }; })";
// The collections a page assigns to by name (`Session("user") = name`).
constexpr std::string_view kItemCollections[] = {"Session", "Response.Cookies"};

std::string HtmlEscape(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The 500 page: the page's address (never its path on this server), the line when known, and
// what went wrong.
PageReply ErrorPage(const std::string& scriptName, int line, const std::string& message) {
  PageReply reply;
  reply.status = 500;
  reply.contentType = "text/html; charset=utf-8";
  const std::string where = scriptName + (line > 0 ? ", line " + std::to_string(line) : "");
  reply.body =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Page error</title>"
      "</head>\n<body>\n<h1>The page could not run</h1>\n<p><b>" +
      HtmlEscape(where) + "</b></p>\n<p>" + HtmlEscape(message) + "</p>\n</body></html>\n";
  return reply;
}

// An error page for a line of the expanded page, named after the file the line came from: the
// page or one it included.
PageReply ErrorPageAt(const ExpandedPage& expanded, int line, const std::string& message) {
  const PageSourceLine at = expanded.Where(line);
  return ErrorPage(at.page, at.line, message);
}

// "2" for 2000 ms, "2.5" for 2500 ms: a limit as the error page states it.
std::string SecondsText(std::chrono::milliseconds ms) {
  return std::to_string(ms.count() / 1000) +
         (ms.count() % 1000 ? "." + std::to_string(ms.count() % 1000 / 100) : "");
}

bool IsJScript(const std::string& language) {
  const QString name = QString::fromStdString(language);
  for (const char* known : {"JScript", "JavaScript", "ECMAScript"})
    if (name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0) return true;
  return false;
}

std::optional<std::string> ReadPageFile(const std::filesystem::path& file, size_t maxBytes) {
  QFile page(QString::fromStdString(file.string()));
  if (!page.open(QIODevice::ReadOnly) || page.size() > static_cast<qint64>(maxBytes))
    return std::nullopt;
  const QByteArray bytes = page.readAll();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::u16string Wide(const std::string& utf8) {
  return QString::fromStdString(utf8).toStdU16String();
}

ServerVariableTable ServerVariablesOf(const PageRequest& request) {
  return {
      {u"REMOTE_ADDR", Wide(request.remoteAddress)},
      {u"REMOTE_HOST", Wide(request.remoteAddress)},
      {u"REQUEST_METHOD", Wide(request.method)},
      {u"QUERY_STRING", Wide(request.queryString)},
      {u"SERVER_NAME", Wide(request.serverName)},
      {u"SERVER_PORT", Wide(std::to_string(request.serverPort))},
      {u"SCRIPT_NAME", Wide(request.scriptName)},
      {u"URL", Wide(request.scriptName)},
      {u"PATH_INFO", Wide(request.scriptName)},
      {u"CONTENT_TYPE", Wide(request.contentType)},
      {u"CONTENT_LENGTH", Wide(std::to_string(request.body.size()))},
      {u"HTTP_USER_AGENT", Wide(request.userAgent)},
      {u"SERVER_SOFTWARE", u"qelda_materialserver"},
  };
}

// The script line of the innermost frame of the page's own script: errors thrown inside the
// automation bridge carry the bridge's line, and the page line is the one that called it.
int PageFrameLine(const QStringList& stack, const QJSValue& error) {
  for (const QString& frame : stack) {
    // "function:line:column:file"
    const QStringList parts = frame.split(u':');
    if (parts.size() < 4) continue;
    const QString file = parts.mid(3).join(u':');
    if (file.endsWith(QLatin1String(kBridgeFileName)) ||
        file.endsWith(QLatin1String(kPageObjectsFileName)))
      continue;
    return parts[1].toInt();
  }
  return error.property(QStringLiteral("lineNumber")).toInt();
}

// The served folder: as configured, else the part of the page's path before its address.
std::filesystem::path SiteFolderOf(const std::filesystem::path& configured,
                                   const std::filesystem::path& file, const std::string& address) {
  if (!configured.empty()) return configured;
  const std::string path = file.generic_string();
  if (!address.empty() && path.ends_with(address))
    return std::filesystem::path(path.substr(0, path.size() - address.size()));
  return file.parent_path();
}

bool IsFormBody(const PageRequest& request) {
  return QString::fromStdString(request.contentType)
      .startsWith(QLatin1String("application/x-www-form-urlencoded"), Qt::CaseInsensitive);
}

// Takes the page apart and builds its script; the result depends on the bytes and the default
// code page alone.
PreparedPage PreparePage(const std::string& bytes) {
  PreparedPage prepared;
  const auto fail = [&](int line, std::string error) {
    prepared.errorLine = line;
    prepared.error = std::move(error);
    return std::move(prepared);
  };
  const ParsedPage parsed = ParsePage(bytes);
  if (!parsed.error.empty()) return fail(parsed.errorLine, parsed.error);
  if (parsed.language && !IsJScript(*parsed.language))
    return fail(1, "the page is written in " + *parsed.language +
                       "; this server runs pages written in JScript only");
  std::optional<PageCodePage> codePage = DefaultCodePage();
  if (parsed.codePage) codePage = FindCodePage(*parsed.codePage);
  if (!codePage)
    return fail(1, "CODEPAGE=" + std::to_string(*parsed.codePage) + " is not a known code page");
  prepared.script = BuildPageScript(parsed, codePage->iconvName);
  if (!prepared.script.error.empty()) return fail(prepared.script.errorLine, prepared.script.error);
  // As one function, so that the page's own variables and functions end with it instead of
  // staying on the global object for the next page the engine runs; and as a function that makes
  // it, so that each run gets a function object of its own. Line 1 stays line 1.
  prepared.script.source = "(function () { return function () {" +
                           RewriteItemAssignments(prepared.script.source, kItemCollections) +
                           "\n}; })";
  // The closing line, where an unclosed block of the page shows, is the page's last.
  prepared.script.pageLines.push_back(
      prepared.script.pageLines.empty() ? 1 : prepared.script.pageLines.back());
  prepared.codePage = *codePage;
  return prepared;
}

}  // namespace

// The state of one run; lives on the calling thread's stack.
class PageRun {
 public:
  PageRun(PageHost& host, const PageRequest& request) : m_host(host), m_request(request) {}
  // Reads, prepares and runs the page; the reply is the page's output or an error page.
  PageReply Run(const std::filesystem::path& file, PageTimes& times);
  // The session cookie goes out with whatever reply the page ended in.
  void AddSessionCookie(PageReply& reply);

 private:
  // What the page's script ended in.
  struct ScriptOutcome {
    PageStop stop = PageStop::kNone;
    bool failed = false;
    int errorLine = 0;  // in the expanded page
    std::string errorText;
  };

  // The page with its includes in place, or the include that failed.
  ExpandedPage ExpandPage(const std::filesystem::path& file, const std::string& bytes);
  // The page's state from the request and the prepared page.
  void FillState(const PreparedPage& prepared);
  // Takes an engine, runs the page's script with its objects in it and gives the engine back
  // (for reuse only when no limit stopped the page).
  ScriptOutcome RunScript(const std::shared_ptr<const PreparedPage>& prepared, PageTimes& times);
  // Response, Request, Server, Application, Session and the automation bridge, as the script's
  // globals; the objects stay the caller's.
  void InstallPageObjects(PageResponse& response, PageRequestObject& requestObject,
                          PageServer& server, PageApplication& application);
  // Runs the page's function under the watchdog; no script value outlives the call.
  ScriptOutcome CallPage(const std::shared_ptr<const PreparedPage>& prepared);
  // The error page for a limit the page reached or a script error it did not end before;
  // nullopt when the page's own reply goes out.
  std::optional<PageReply> FailureReply(const ScriptOutcome& outcome,
                                        const ExpandedPage& expanded) const;
  // The page's own reply: status, headers (private caching unless the page chose), body or move.
  PageReply ReplyFromState();

  QJSEngine& Engine() { return m_pageEngine->Engine(); }
  QJSValue CreateObject(const QString& progId);
  void EndObjects();

  struct CreatedObject {
    com::ComPtr<com::IDispatch> object;
    bool hasEndPage = false;
  };

  PageHost& m_host;
  const PageRequest& m_request;
  PageState m_state;
  std::unique_ptr<PageEngine> m_pageEngine;  // from Take until Give
  std::unique_ptr<ComBridge> m_bridge;
  com::ComPtr<pelloq::IScriptingContext> m_context;
  std::vector<CreatedObject> m_created;
  std::unique_ptr<PageSession> m_session;
};

void PageRun::AddSessionCookie(PageReply& reply) {
  if (!m_session) return;
  if (const std::optional<std::string> cookie = m_session->Finish())
    reply.headers.emplace_back("Set-Cookie", *cookie);
}

QJSValue PageRun::CreateObject(const QString& progId) {
  const std::string name = progId.toStdString();
  const bool plain =
      !name.empty() && name.size() <= kMaxProgIdLength &&
      std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7F; });
  if (!plain) {
    Engine().throwError(QJSValue::TypeError,
                        QStringLiteral("Server.CreateObject needs a ProgID such as "
                                       "\"Pelloq.connection\""));
    return {};
  }
  if (m_created.size() >= ComBridge::kMaxObjects) {
    Engine().throwError(
        QJSValue::RangeError,
        QStringLiteral("a page may create at most %1 objects").arg(ComBridge::kMaxObjects));
    return {};
  }
  com::ComPtr<com::IDispatch> object;
  const com::HRESULT hr = m_host.CreateObject(name, object.ReceiveVoid());
  if (com::FAILED(hr) || !object) {
    Engine().throwError(
        QStringLiteral("Server.CreateObject(\"%1\"): %2")
            .arg(progId, hr == com::REGDB_E_CLASSNOTREG || hr == com::CO_E_CLASSSTRING
                             ? QStringLiteral("no such class is registered")
                             : QStringLiteral("the object could not be created (0x%1)")
                                   .arg(static_cast<uint32_t>(hr), 8, 16, QLatin1Char('0'))));
    return {};
  }
  com::DISPID dispid = 0;
  if (com::SUCCEEDED(com::GetDispId(object.Get(), u"OnStartPage", &dispid))) {
    if (!m_context) m_context = MakeScriptingContext(m_state.variables);
    std::vector<com::Variant> args;
    args.push_back(com::Variant::Unknown(m_context.Get()));
    com::Variant ignored;
    com::InvokeByName(object.Get(), u"OnStartPage", com::DISPATCH_METHOD, args, ignored.Receive());
  }
  m_created.push_back(
      {object, com::SUCCEEDED(com::GetDispId(object.Get(), u"OnEndPage", &dispid))});
  return m_bridge->Wrap(std::move(object), name);
}

void PageRun::EndObjects() {
  for (CreatedObject& created : m_created) {
    if (!created.hasEndPage) continue;
    std::vector<com::Variant> none;
    com::Variant ignored;
    com::InvokeByName(created.object.Get(), u"OnEndPage", com::DISPATCH_METHOD, none,
                      ignored.Receive());
  }
  // Newest first, whatever the script still holds.
  while (!m_created.empty()) m_created.pop_back();
  if (m_bridge) m_bridge->ReleaseAll();
  m_context.Reset();
}

PageReply PageRun::Run(const std::filesystem::path& file, PageTimes& times) {
  const std::optional<std::string> bytes = ReadPageFile(file, m_host.m_options.maxPageFileBytes);
  if (!bytes) return ErrorPage(m_request.scriptName, 0, "the page cannot be read or is too large");
  const ExpandedPage expanded = ExpandPage(file, *bytes);
  if (!expanded.error.empty())
    return ErrorPage(expanded.errorAt.page, expanded.errorAt.line, expanded.error);
  // Kept by the text with every include in place, so an edited include is never missed.
  const std::shared_ptr<const PreparedPage> prepared =
      m_host.m_preparedPages.Get(expanded.bytes, DefaultCodePage().iconvName, PreparePage);
  if (!prepared->error.empty()) return ErrorPageAt(expanded, prepared->errorLine, prepared->error);
  FillState(*prepared);
  const ScriptOutcome outcome = RunScript(prepared, times);
  if (std::optional<PageReply> failure = FailureReply(outcome, expanded)) return *failure;
  return ReplyFromState();
}

ExpandedPage PageRun::ExpandPage(const std::filesystem::path& file, const std::string& bytes) {
  const std::string& scriptName = m_request.scriptName;
  IncludeLimits includeLimits;
  includeLimits.maxBytes = m_host.m_options.maxPageFileBytes;
  return ExpandIncludes(SiteFolderOf(m_host.m_options.siteFolder, file, scriptName), file,
                        scriptName, bytes, includeLimits);
}

void PageRun::FillState(const PreparedPage& prepared) {
  m_state.codePage = prepared.codePage;
  m_state.charset = prepared.codePage.charset;
  m_state.blocks = prepared.script.blocks;
  m_state.queryString = m_request.queryString;
  m_state.cookies = m_request.cookies;
  m_state.query = FormValues::Parse(m_request.queryString);
  if (m_request.method == "POST" && IsFormBody(m_request))
    m_state.form = FormValues::Parse(m_request.body);
  m_state.variables = ServerVariablesOf(m_request);
  m_state.application = &m_host.m_options.application;
  m_state.maxBodyBytes = m_host.m_options.maxResponseBytes;
}

PageRun::ScriptOutcome PageRun::RunScript(const std::shared_ptr<const PreparedPage>& prepared,
                                          PageTimes& times) {
  const auto engineStart = Clock::now();
  m_pageEngine = m_host.m_engines.Take();
  m_bridge = std::make_unique<ComBridge>(Engine());
  ScriptFunctions& functions = m_pageEngine->Functions();
  PageResponse response(m_state, functions);
  PageRequestObject requestObject(m_state);
  PageServer server(m_state, [this](const QString& progId) { return CreateObject(progId); });
  PageApplication application(m_state);
  m_session = std::make_unique<PageSession>(
      m_host.m_sessions, functions,
      FindCookie(m_request.cookies, kSessionCookieName).value_or(std::string()));
  InstallPageObjects(response, requestObject, server, application);
  times.engine += Clock::now() - engineStart;

  // The run's script values end with CallPage: every one goes before the engine does.
  const ScriptOutcome outcome = CallPage(prepared);
  EndObjects();
  times.invoke += m_bridge->InvokeTime();

  const auto teardownStart = Clock::now();
  m_bridge->DropScriptValues();
  m_bridge.reset();
  m_host.m_engines.Give(std::move(m_pageEngine), outcome.stop == PageStop::kNone);
  times.engine += Clock::now() - teardownStart;
  return outcome;
}

void PageRun::InstallPageObjects(PageResponse& response, PageRequestObject& requestObject,
                                 PageServer& server, PageApplication& application) {
  for (QObject* object : std::initializer_list<QObject*>{&response, &requestObject, &server,
                                                         &application, m_bridge.get()})
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
  ScriptFunctions& functions = m_pageEngine->Functions();
  // The names are among kPageGlobalNames, which the engine puts back to undefined.
  QJSValue global = Engine().globalObject();
  global.setProperty(QStringLiteral("Response"), Engine().newQObject(&response));
  global.setProperty(QStringLiteral("Request"), requestObject.MakeScriptValue(functions));
  global.setProperty(QStringLiteral("Server"), Engine().newQObject(&server));
  global.setProperty(QStringLiteral("Application"),
                     functions.Get(kApplicationFactory, kPageObjectsFileName)
                         .call({Engine().newQObject(&application)}));
  global.setProperty(QStringLiteral("Session"), m_session->MakeScriptValue());
  m_bridge->Install(functions);
}

PageRun::ScriptOutcome PageRun::CallPage(const std::shared_ptr<const PreparedPage>& prepared) {
  const std::string& scriptName = m_request.scriptName;
  const PageScript& script = prepared->script;
  const PageWatchdog::Watch watch(m_host.m_watchdog, Engine());
  QStringList stack;
  QJSValue result = m_pageEngine->PageMaker(prepared, scriptName, script.source, &stack);
  if (result.isCallable()) {
    Engine().globalObject().setProperty(QString::fromLatin1(kPageRunName), result.call());
    result = Engine().evaluate(QLatin1String(kPageRunName) + QLatin1String("()"),
                               QString::fromStdString(scriptName), 1, &stack);
  }
  ScriptOutcome outcome;
  outcome.stop = watch.Reason();
  outcome.failed = result.isError() || !stack.isEmpty();
  if (outcome.failed) {
    outcome.errorLine = script.PageLineOf(PageFrameLine(stack, result));
    outcome.errorText = result.toString().toStdString();
  }
  return outcome;
}

std::optional<PageReply> PageRun::FailureReply(const ScriptOutcome& outcome,
                                               const ExpandedPage& expanded) const {
  const std::string& scriptName = m_request.scriptName;
  const PageLimits& limits = m_host.m_options.limits;
  if (outcome.stop == PageStop::kTimeLimit)
    return ErrorPage(scriptName, 0,
                     "the page ran longer than its time limit of " + SecondsText(limits.timeLimit) +
                         " s and was stopped");
  if (outcome.stop == PageStop::kMemoryLimit)
    return ErrorPage(scriptName, 0,
                     "the page's script took more than its memory limit of " +
                         std::to_string(limits.heapLimitBytes >> 20) + " MiB and was stopped");
  if (!m_state.limitFailure.empty()) return ErrorPage(scriptName, 0, m_state.limitFailure);
  if (outcome.failed && !m_state.ended)
    return ErrorPageAt(expanded, outcome.errorLine, outcome.errorText);
  return std::nullopt;
}

PageReply PageRun::ReplyFromState() {
  PageReply reply;
  reply.status = m_state.status;
  reply.contentType = m_state.contentType + "; charset=" + m_state.charset;
  reply.headers = std::move(m_state.headers);
  const bool hasCacheControl =
      std::any_of(reply.headers.begin(), reply.headers.end(), [](const auto& header) {
        return QString::fromStdString(header.first)
                   .compare(QLatin1String("Cache-Control"), Qt::CaseInsensitive) == 0;
      });
  if (!hasCacheControl) reply.headers.emplace_back("Cache-Control", "private");
  if (!m_state.location.empty()) {
    reply.headers.emplace_back("Location", m_state.location);
    reply.body =
        "<html><body><a href=\"" + HtmlEscape(m_state.location) + "\">moved</a></body></html>";
  } else {
    reply.body = std::move(m_state.body);
  }
  return reply;
}

PageHost::PageHost(PageHostOptions options)
    : m_options(std::move(options)),
      m_watchdog(m_options.limits),
      m_sessions(m_options.clock != nullptr ? *m_options.clock : m_clock, m_random,
                 m_options.sessions, [this](std::vector<SessionEndCall> calls) {
                   MakeSessionEndCalls(calls, [this](const std::string& progId, void** object) {
                     return CreateObject(progId, object);
                   });
                 }) {
  if (m_options.idleSessionSweep.count() > 0)
    m_sweeper = std::thread([this] { SweepIdleSessions(); });
}

PageHost::~PageHost() {
  {
    const std::lock_guard lock(m_sweepMutex);
    m_stopping = true;
  }
  m_sweepWake.notify_all();
  if (m_sweeper.joinable()) m_sweeper.join();
}

void PageHost::SweepIdleSessions() {
  std::unique_lock lock(m_sweepMutex);
  while (!m_sweepWake.wait_for(lock, m_options.idleSessionSweep, [this] { return m_stopping; })) {
    lock.unlock();
    m_sessions.EndIdle();
    lock.lock();
  }
}

com::HRESULT PageHost::CreateObject(const std::string& progId, void** object) {
  const std::lock_guard lock(m_loaderMutex);
  return m_loader.CreateInstance(progId, nullptr, com::IID_IDispatch, object);
}

void PageHost::AddTimes(const PageTimes& times) {
  const std::lock_guard lock(m_timesMutex);
  m_times.pages += times.pages;
  m_times.total += times.total;
  m_times.engine += times.engine;
  m_times.invoke += times.invoke;
}

PageTimes PageHost::Times() const {
  const std::lock_guard lock(m_timesMutex);
  return m_times;
}

PageReply PageHost::Run(const PageRequest& request, const std::filesystem::path& file) {
  const auto start = Clock::now();
  PageTimes times;
  PageReply reply;
  try {
    PageRun run(*this, request);
    reply = run.Run(file, times);
    run.AddSessionCookie(reply);
  } catch (const std::exception&) {
    reply = ErrorPage(request.scriptName, 0, "the server ran out of resources for this page");
  }
  // Objects the engine handed to deleteLater on this thread, which runs no event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  times.pages = 1;
  times.total = Clock::now() - start;
  AddTimes(times);
  return reply;
}

}  // namespace materialserver::pages
