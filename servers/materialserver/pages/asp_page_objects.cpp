// Request, Response, Server and Application of a page.
#include "servers/materialserver/pages/asp_page_objects.h"

#include <QJSEngine>
#include <QUrl>

#include <algorithm>

#include "platform/core/code_page.h"
#include "servers/materialserver/pages/asp_page_session.h"

namespace materialserver::pages {
namespace {

// Pure ASCII bytes skip code page conversion and pass as they are.
bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Header values must not end the header early.
bool IsHeaderSafe(const QString& text) {
  // Rejects CR and LF, and every other control character and DEL as well.
  return std::none_of(text.begin(), text.end(),
                      [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// null and undefined become empty text, so Response.Write(null) writes nothing instead of "null".
QString ScriptText(const QJSValue& value) {
  return value.isUndefined() || value.isNull() ? QString() : value.toString();
}

// Cookie names are tokens; a page must not replace the visitor's session cookie.
bool IsCookieName(const QString& name) {
  // Names of up to 64 ASCII letters, digits and the listed symbols; the session cookie's name is
  // refused in any case.
  static constexpr size_t kLongestName = 64;
  const bool token = !name.isEmpty() && static_cast<size_t>(name.size()) <= kLongestName &&
                     std::all_of(name.begin(), name.end(), [](QChar c) {
                       return (c.isLetterOrNumber() && c.unicode() < 0x80) ||
                              QStringLiteral("!#$&'*+.^_`|~-").contains(c);
                     });
  return token && name.compare(QLatin1String(kSessionCookieName), Qt::CaseInsensitive) != 0;
}

// Every byte but letters, digits and - _ . ~ as %XX; blanks as %20 (cookies know no '+').
std::string PercentEncode(std::string_view bytes) {
  // Example: "a b" gives "a%20b", and the byte 0xE9 gives "%E9".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' || byte == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    }
  }
  return encoded;
}

// The Response.Cookies object: calling it or reading Contents yields undefined, and assigning
// Contents[name] = value calls SetCookie. It is frozen so a page cannot replace Contents.
constexpr const char* kCookiesFactory = R"((function (response) {
  var cookies = function () { return undefined; };
  cookies.Contents = new Proxy({}, {
    get: function () { return undefined; },
    set: function (target, name, value) { response.SetCookie(String(name), value); return true; }
  });
  return Object.freeze(cookies);
}))";

// Request as a callable: Request(name) goes to Item, and the four collections are methods on it.
// It is frozen like the cookies object.
constexpr const char* kRequestFactory = R"((function (request) {
  var read = function (name) { return request.Item(name); };
  read.QueryString = function (name) { return request.QueryString(name); };
  read.Form = function (name) { return request.Form(name); };
  read.Cookies = function (name) { return request.Cookies(name); };
  read.ServerVariables = function (name) { return request.ServerVariables(String(name)); };
  return Object.freeze(read);
}))";

}  // namespace

std::string EncodeForPage(const QString& text, const PageCodePage& codePage) {
  const QByteArray utf8 = text.toUtf8();
  const std::string_view bytes(utf8.constData(), static_cast<size_t>(utf8.size()));
  if (IsAscii(bytes)) return std::string(bytes);
  // Converts the whole text at once when every character maps; if any does not, the loop below
  // takes over.
  if (std::optional<std::string> whole =
          platform::ConvertText(bytes, "UTF-8", codePage.iconvName.c_str()))
    return *whole;
  // Some character has no place in the code page: convert one character at a time.
  std::string out;
  for (qsizetype i = 0; i < text.size();) {
    // The two halves of a surrogate pair are converted together. An unmappable character becomes
    // "?", so "a", X, "b" with X unmappable gives "a?b".
    const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QByteArray one = text.mid(i, length).toUtf8();
    out += platform::ConvertText(std::string_view(one.constData(), static_cast<size_t>(one.size())),
                                 "UTF-8", codePage.iconvName.c_str())
               .value_or("?");
    i += length;
  }
  return out;
}

// Reverses EncodeForPage: unmappable bytes are replaced, and a failed conversion gives empty text.
QString DecodeFromPage(const std::string& bytes, const PageCodePage& codePage) {
  if (IsAscii(bytes))
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  const std::optional<std::string> utf8 = platform::ConvertText(
      bytes, codePage.iconvName.c_str(), "UTF-8", platform::Unmappable::kReplace);
  return utf8 ? QString::fromStdString(*utf8) : QString();
}

void PageResponse::Append(std::string_view bytes) {
  // The limit is checked before appending, so a write that would pass it adds nothing. The message
  // rounds down to whole MiB.
  if (m_state.body.size() + bytes.size() > m_state.maxBodyBytes) {
    m_state.limitFailure =
        "the page wrote more than " + std::to_string(m_state.maxBodyBytes / (1024 * 1024)) + " MiB";
    Stop();
    return;
  }
  m_state.body.append(bytes);
}

// Interrupting the engine stops the running script. Redirect, End and an oversized write all end
// the page this way.
void PageResponse::Stop() { m_engine.setInterrupted(true); }

void PageResponse::Write(const QJSValue& value) {
  Append(EncodeForPage(ScriptText(value), m_state.codePage));
}

// Out-of-range indexes are ignored, and block bytes are appended without code page conversion.
void PageResponse::WriteBlock(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_state.blocks.size()) return;
  Append(m_state.blocks[static_cast<size_t>(index)]);
}

void PageResponse::Redirect(const QString& url) {
  // An empty address, or one with control characters, raises a URIError in the page and never
  // reaches the Location header.
  if (url.isEmpty() || !IsHeaderSafe(url)) {
    m_engine.throwError(QJSValue::URIError,
                        QStringLiteral("Response.Redirect needs an address without control "
                                       "characters"));
    return;
  }
  // Characters outside ASCII travel percent-encoded as UTF-8, as browsers send them.
  m_state.location =
      QString::fromLatin1(QUrl::toPercentEncoding(url, ":/?#[]@!$&'()*+,;=%~")).toStdString();
  m_state.status = 302;
  // A redirect drops anything the page already wrote.
  m_state.body.clear();
  m_state.ended = true;
  Stop();
}

void PageResponse::End() {
  m_state.ended = true;
  Stop();
}

void PageResponse::AddHeader(const QString& name, const QString& value) {
  // The 50-entry limit also counts Set-Cookie lines added by SetCookie. Content-Type and Location
  // are refused because they have their own setters.
  static constexpr size_t kMaxHeaders = 50;
  const bool goodName = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
    return (c.isLetterOrNumber() && c.unicode() < 0x80) || c == u'-' || c == u'_';
  });
  const bool reserved = name.compare(QLatin1String("Content-Length"), Qt::CaseInsensitive) == 0 ||
                        name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0 ||
                        name.compare(QLatin1String("Location"), Qt::CaseInsensitive) == 0;
  if (!goodName || reserved || !IsHeaderSafe(value) || m_state.headers.size() >= kMaxHeaders) {
    m_engine.throwError(QJSValue::TypeError,
                        QStringLiteral("Response.AddHeader takes a header name and a value "
                                       "without line breaks (not Content-Type, Content-Length "
                                       "or Location)"));
    return;
  }
  // The value is converted to the page's code page, as written text is.
  m_state.headers.emplace_back(name.toStdString(), EncodeForPage(value, m_state.codePage));
}

void PageResponse::SetCookie(const QJSValue& name, const QJSValue& value) {
  static constexpr size_t kMostCookies = 20;
  static constexpr size_t kLongestValue = 4096;
  const QString cookieName = name.toString();
  if (!IsCookieName(cookieName)) {
    m_engine.throwError(QJSValue::TypeError,
                        QStringLiteral("Response.Cookies takes a name of letters, digits and "
                                       "-_.!#$&'*+^`|~ (not %1)")
                            .arg(QLatin1String(kSessionCookieName)));
    return;
  }
  // The value is converted to the page's code page, then percent-encoded. The 4096-byte limit
  // applies to the encoded form.
  const std::string encoded = PercentEncode(EncodeForPage(ScriptText(value), m_state.codePage));
  if (encoded.size() > kLongestValue) {
    m_engine.throwError(QJSValue::RangeError, QStringLiteral("a cookie holds at most 4096 bytes"));
    return;
  }
  const std::string prefix = cookieName.toStdString() + "=";
  const std::string header = prefix + encoded + "; Path=/; HttpOnly; SameSite=Lax";
  auto& headers = m_state.headers;
  // A cookie set again under the same name (same case) replaces its earlier line. This happens
  // before the count check, so re-setting still works at 20.
  const auto same = std::find_if(headers.begin(), headers.end(), [&](const auto& entry) {
    return entry.first == "Set-Cookie" && entry.second.starts_with(prefix);
  });
  if (same != headers.end()) {
    same->second = header;
    return;
  }
  if (std::count_if(headers.begin(), headers.end(), [](const auto& entry) {
        return entry.first == "Set-Cookie";
      }) >= static_cast<std::ptrdiff_t>(kMostCookies)) {
    m_engine.throwError(QJSValue::RangeError, QStringLiteral("a page sets at most 20 cookies"));
    return;
  }
  headers.emplace_back("Set-Cookie", header);
}

QJSValue PageResponse::Cookies() {
  // CppOwnership keeps the script engine's garbage collector from deleting this object when its
  // wrapper is collected.
  QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
  return m_functions.Get(kCookiesFactory, kPageObjectsFileName).call({m_engine.newQObject(this)});
}

void PageResponse::SetContentType(const QString& type) {
  // The type may not carry parameters (no ';'); the charset is set separately by SetCharset.
  if (type.isEmpty() || !IsHeaderSafe(type) || type.contains(u';')) {
    m_engine.throwError(QJSValue::TypeError,
                        QStringLiteral("Response.ContentType takes a type such as text/html"));
    return;
  }
  m_state.contentType = type.toStdString();
}

void PageResponse::SetCharset(const QString& charset) {
  const bool token = !charset.isEmpty() && std::all_of(charset.begin(), charset.end(), [](QChar c) {
    return (c.isLetterOrNumber() && c.unicode() < 0x80) || c == u'-' || c == u'_' || c == u'.' ||
           c == u':';
  });
  if (!token) {
    m_engine.throwError(QJSValue::TypeError,
                        QStringLiteral("Response.Charset takes a name such as GBK"));
    return;
  }
  m_state.charset = charset.toStdString();
}

QJSValue PageRequestObject::Lookup(const FormValues& values, const QJSValue& name) const {
  // The name is converted to the page's code page so it matches the raw stored bytes, and the
  // found value is decoded back.
  const std::optional<std::string> value =
      values.Get(EncodeForPage(name.toString(), m_state.codePage));
  if (!value) return QJSValue(QJSValue::UndefinedValue);
  return DecodeFromPage(*value, m_state.codePage);
}

QJSValue PageRequestObject::QueryString(const QJSValue& name) const {
  // Without a name, the whole raw query string is returned, decoded.
  if (name.isUndefined()) return DecodeFromPage(m_state.queryString, m_state.codePage);
  return Lookup(m_state.query, name);
}

QJSValue PageRequestObject::Form(const QJSValue& name) const {
  if (name.isUndefined()) {
    std::string all;
    // Without a name, the form pairs are joined back as key=value&key=value in the order Pairs
    // gives them.
    for (const auto& [key, value] : m_state.form.Pairs())
      all += (all.empty() ? "" : "&") + key + "=" + value;
    return DecodeFromPage(all, m_state.codePage);
  }
  return Lookup(m_state.form, name);
}

QJSValue PageRequestObject::ServerVariables(const QString& name) const {
  // Upper-casing the name makes lookups case-insensitive. A missing variable gives empty text, not
  // undefined.
  const std::u16string key = name.toUpper().toStdU16String();
  const auto found = m_state.variables.find(key);
  return found == m_state.variables.end() ? QString() : QString::fromStdU16String(found->second);
}

QJSValue PageRequestObject::Cookies(const QJSValue& name) const {
  const std::optional<std::string> value =
      FindCookie(m_state.cookies, EncodeForPage(ScriptText(name), m_state.codePage));
  if (!value) return QJSValue(QJSValue::UndefinedValue);
  // Cookie values are form-decoded before the code page conversion.
  return DecodeFromPage(DecodeFormComponent(*value), m_state.codePage);
}

// Searches query string, form, cookies and then server variables, and returns the first value
// found; if none has it, the result is undefined.
QJSValue PageRequestObject::Item(const QJSValue& name) const {
  if (name.isUndefined()) return QJSValue(QJSValue::UndefinedValue);
  for (const FormValues* values : {&m_state.query, &m_state.form}) {
    const QJSValue found = Lookup(*values, name);
    if (!found.isUndefined()) return found;
  }
  const QJSValue cookie = Cookies(name);
  if (!cookie.isUndefined()) return cookie;
  const std::u16string key = name.toString().toUpper().toStdU16String();
  const auto variable = m_state.variables.find(key);
  if (variable == m_state.variables.end()) return QJSValue(QJSValue::UndefinedValue);
  return QString::fromStdU16String(variable->second);
}

QJSValue PageRequestObject::MakeScriptValue(ScriptFunctions& functions) {
  // Ownership stays with C++, as in PageResponse::Cookies.
  QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
  return functions.Get(kRequestFactory, kPageObjectsFileName)
      .call({functions.Engine().newQObject(this)});
}

// Example: <a href="x"> becomes &lt;a href=&quot;x&quot;&gt;; null and undefined give empty text.
QString PageServer::HTMLEncode(const QJSValue& value) const {
  const QString text = ScriptText(value);
  QString encoded;
  // Reserves an eighth more for entity expansion.
  encoded.reserve(text.size() + text.size() / 8);
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '&':
        encoded += QLatin1String("&amp;");
        break;
      case '<':
        encoded += QLatin1String("&lt;");
        break;
      case '>':
        encoded += QLatin1String("&gt;");
        break;
      case '"':
        encoded += QLatin1String("&quot;");
        break;
      case '\'':
        encoded += QLatin1String("&#39;");
        break;
      default:
        encoded += c;
    }
  }
  return encoded;
}

QString PageServer::URLEncode(const QJSValue& value) const {
  // The bytes of the page's code page, as a form from that page would send them.
  const std::string bytes = EncodeForPage(ScriptText(value), m_state.codePage);
  static constexpr char kHex[] = "0123456789ABCDEF";
  QString encoded;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' || byte == '~') {
      encoded += QChar(byte);
    } else if (byte == ' ') {
      encoded += u'+';
    } else {
      encoded += u'%';
      encoded += QChar(kHex[byte >> 4]);
      encoded += QChar(kHex[byte & 15]);
    }
  }
  return encoded;
}

// Example: Application("databaseserver") finds "DatabaseServer". When keys differ only by case,
// the first in map order wins.
QJSValue PageApplication::Get(const QString& name) const {
  // Without application values, every name gives undefined.
  if (m_state.application == nullptr) return QJSValue(QJSValue::UndefinedValue);
  // Names without regard to case, as pages expect.
  for (const auto& [key, value] : *m_state.application)
    if (QString::fromStdString(key).compare(name, Qt::CaseInsensitive) == 0)
      return QString::fromStdString(value);
  return QJSValue(QJSValue::UndefinedValue);
}

}  // namespace materialserver::pages
