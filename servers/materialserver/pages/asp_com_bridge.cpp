// The bridge between the script engine and IDispatch.
#include "servers/materialserver/pages/asp_com_bridge.h"

#include <QJSEngine>

#include <cmath>
#include <limits>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"

namespace materialserver::pages {
namespace {

namespace com = platform::com;

// The proxy factory. A member read first asks the object for a property value; a method answers
// that with "not a property" and from then on is a function. Symbols and the conversions
// JavaScript tries on its own (toString, valueOf) go to the object's default value.
constexpr const char* kProxyFactory = R"JS(
(function (bridge, methodMarker, indexedMarker) {
  return function (handle) {
    var methods = Object.create(null);
    return new Proxy({}, {
      get: function (target, name) {
        if (typeof name !== "string") return undefined;
        if (name === "__aspHandle") return handle;
        var kind = methods[name];
        if (kind === undefined) {
          var value = bridge.Get(handle, name);
          if (value === methodMarker) kind = methods[name] = "method";
          else if (value === indexedMarker) kind = methods[name] = "indexed";
          else if (value === undefined && (name === "toString" || name === "valueOf"))
            return function () { return bridge.DefaultValue(handle); };
          else return value;
        }
        var indexed = kind === "indexed";
        return function () {
          return bridge.Call(handle, name, indexed, Array.prototype.slice.call(arguments));
        };
      },
      set: function (target, name, value) {
        if (typeof name !== "string") return false;
        bridge.Put(handle, name, value);
        return true;
      },
      has: function (target, name) {
        return typeof name === "string" && bridge.Get(handle, name) !== undefined;
      }
    });
  };
})
)JS";

QString HresultText(com::HRESULT hr) {
  // The HRESULT is printed as eight zero-padded lowercase hex digits after the unsigned cast, so
  // an hr of -1 prints "0xffffffff".
  return QStringLiteral("0x%1").arg(static_cast<uint32_t>(hr), 8, 16, QLatin1Char('0'));
}

}  // namespace

ComBridge::ComBridge(QJSEngine& engine) : m_engine(engine) {}

ComBridge::~ComBridge() { ReleaseAll(); }

void ComBridge::Install(ScriptFunctions& functions) {
  // The markers are fresh empty objects compared by identity in the proxy, so no value an object
  // returns can equal them. The bridge itself becomes the script's `bridge`. Wrap calls
  // m_makeProxy, which only this sets.
  m_methodMarker = m_engine.newObject();
  m_indexedMarker = m_engine.newObject();
  m_makeProxy = functions.Get(kProxyFactory, kBridgeFileName)
                    .call({m_engine.newQObject(this), m_methodMarker, m_indexedMarker});
}

QJSValue ComBridge::Wrap(com::ComPtr<com::IDispatch> object, const std::string& label) {
  // A null pointer becomes JavaScript null, not a proxy.
  if (!object) return QJSValue(QJSValue::NullValue);
  // There are at most kMaxObjects entries. Entries are only added, and removed only by ReleaseAll,
  // so until then each handle names one object.
  if (m_entries.size() >= kMaxObjects) {
    m_engine.throwError(QJSValue::RangeError,
                        QStringLiteral("a page may reach at most %1 objects").arg(kMaxObjects));
    return {};
  }
  m_entries.push_back({std::move(object), label});
  // The handle is the entry's index, and it is all the proxy keeps of the object.
  return m_makeProxy.call({static_cast<int>(m_entries.size() - 1)});
}

void ComBridge::ReleaseAll() {
  // Entries are released from the newest back to the oldest.
  while (!m_entries.empty()) {
    m_entries.back().object.Reset();
    m_entries.pop_back();
  }
}

void ComBridge::DropScriptValues() {
  // Clearing these drops the bridge's hold on the engine's objects. Until Install runs again, Wrap
  // has no proxy factory.
  m_makeProxy = QJSValue();
  m_methodMarker = QJSValue();
  m_indexedMarker = QJSValue();
}

ComBridge::Entry* ComBridge::Find(int handle) {
  // An out-of-range or released handle throws into the script and returns null. Callers then
  // return an empty value so the thrown error is what the script sees.
  if (handle < 0 || static_cast<size_t>(handle) >= m_entries.size() ||
      !m_entries[static_cast<size_t>(handle)].object) {
    m_engine.throwError(QStringLiteral("the object was released at the end of the page"));
    return nullptr;
  }
  return &m_entries[static_cast<size_t>(handle)];
}

com::HRESULT ComBridge::Invoke(Entry& entry, const QString& name, com::WORD flags,
                               std::vector<com::Variant>& args, com::Variant& result,
                               QString& description) {
  com::EXCEPINFO exception{};
  // Hold the object: a call may end the page's last other reference to it.
  const com::ComPtr<com::IDispatch> object = entry.object;
  // The name is passed as a length and UTF-16 units, so no terminator is needed.
  const std::u16string member(reinterpret_cast<const char16_t*>(name.utf16()),
                              static_cast<size_t>(name.size()));
  const auto start = std::chrono::steady_clock::now();
  const com::HRESULT outcome =
      com::InvokeByName(object.Get(), member, flags, args, result.Receive(), &exception);
  // Time spent inside objects adds up across every call made through this bridge.
  m_invokeTime += std::chrono::steady_clock::now() - start;
  // The description is copied out before the exception's strings are freed.
  if (exception.bstrDescription != nullptr)
    description =
        QString::fromUtf16(com::BstrView(exception.bstrDescription).data(),
                           static_cast<qsizetype>(com::SysStringLen(exception.bstrDescription)));
  com::SysFreeString(exception.bstrSource);
  com::SysFreeString(exception.bstrDescription);
  com::SysFreeString(exception.bstrHelpFile);
  return outcome;
}

void ComBridge::ThrowFailure(const Entry& entry, const QString& name, com::HRESULT hr,
                             const QString& description) {
  // The message begins with the object's label and the member, as in "object.Open: wrong number of
  // arguments".
  QString message = QString::fromStdString(entry.label) + "." + name + ": ";
  switch (hr) {
    case com::DISP_E_UNKNOWNNAME:
      message += QStringLiteral("the object has no such member");
      break;
    case com::DISP_E_MEMBERNOTFOUND:
      message += QStringLiteral("the member cannot be used this way");
      break;
    case com::DISP_E_BADPARAMCOUNT:
      message += QStringLiteral("wrong number of arguments");
      break;
    case com::DISP_E_TYPEMISMATCH:
      message += QStringLiteral("an argument has the wrong type");
      break;
    default:
      // For any other code, the object's own description is used when it gave one, otherwise the
      // hex code.
      message +=
          description.isEmpty() ? QStringLiteral("failed with ") + HresultText(hr) : description;
  }
  m_engine.throwError(message);
}

QJSValue ComBridge::Get(int handle, const QString& name) {
  Entry* entry = Find(handle);
  if (entry == nullptr) return {};
  std::vector<com::Variant> none;
  com::Variant result;
  QString description;
  const com::HRESULT hr =
      Invoke(*entry, name, com::DISPATCH_PROPERTYGET, none, result, description);
  // A failed property read is turned into the proxy's protocol. An unknown name gives undefined,
  // so `has` answers false and toString/valueOf fall back to the default value. "Member not found"
  // marks a method. A parameter count error marks a property that takes arguments.
  if (com::SUCCEEDED(hr)) return FromVariant(result);
  if (hr == com::DISP_E_UNKNOWNNAME) return QJSValue(QJSValue::UndefinedValue);
  if (hr == com::DISP_E_MEMBERNOTFOUND) return m_methodMarker;
  if (hr == com::DISP_E_BADPARAMCOUNT || hr == com::DISP_E_PARAMNOTOPTIONAL) return m_indexedMarker;
  ThrowFailure(*entry, name, hr, description);
  return {};
}

void ComBridge::Put(int handle, const QString& name, const QJSValue& value) {
  Entry* entry = Find(handle);
  if (entry == nullptr) return;
  std::vector<com::Variant> args(1);
  // ToVariant has already thrown when it returns false.
  if (!ToVariant(value, args[0])) return;
  com::Variant ignored;
  QString description;
  const com::HRESULT hr =
      Invoke(*entry, name, com::DISPATCH_PROPERTYPUT, args, ignored, description);
  if (com::FAILED(hr)) ThrowFailure(*entry, name, hr, description);
}

QJSValue ComBridge::Call(int handle, const QString& name, bool indexed, const QJSValue& args) {
  Entry* entry = Find(handle);
  if (entry == nullptr) return {};
  const int count = args.property(QStringLiteral("length")).toInt();
  // A negative length is clamped to zero before sizing the vector.
  std::vector<com::Variant> values(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i)
    if (!ToVariant(args.property(static_cast<quint32>(i)), values[static_cast<size_t>(i)]))
      return {};
  com::Variant result;
  // A property that takes arguments is read as a property get with them, as in obj.Item(2); a
  // plain method is invoked as a method.
  const com::WORD flags = indexed ? com::DISPATCH_PROPERTYGET : com::DISPATCH_METHOD;
  QString description;
  const com::HRESULT hr = Invoke(*entry, name, flags, values, result, description);
  if (com::FAILED(hr)) {
    ThrowFailure(*entry, name, hr, description);
    return {};
  }
  return FromVariant(result);
}

QJSValue ComBridge::DefaultValue(int handle) {
  Entry* entry = Find(handle);
  if (entry == nullptr) return {};
  com::Variant self = com::Variant::Dispatch(entry->object.Get());
  com::Variant text;
  // The object itself is converted to text; if that fails, the text is "[object <label>]".
  if (com::FAILED(com::VariantChangeType(&text, &self, 0, com::VT_BSTR)))
    return QStringLiteral("[object %1]").arg(QString::fromStdString(entry->label));
  return FromVariant(text);
}

bool ComBridge::ToVariant(const QJSValue& value, com::Variant& out) {
  if (value.isBool()) {
    out = com::Variant::Bool(value.toBool());
  } else if (value.isNumber()) {
    const double number = value.toNumber();
    // Whole numbers within int32 become I4 and all others R8, so 3 gives I4 3, while 3.5,
    // 2147483648 and -0 give R8. Sending -0 as R8 keeps its sign.
    if (std::trunc(number) == number && number >= std::numeric_limits<int32_t>::min() &&
        number <= std::numeric_limits<int32_t>::max() && !(number == 0 && std::signbit(number)))
      out = com::Variant::I4(static_cast<com::LONG>(number));
    else
      out = com::Variant::R8(number);
  } else if (value.isString()) {
    const QString text = value.toString();
    out = com::Variant::Text(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                 static_cast<size_t>(text.size())));
  } else if (value.isNull()) {
    out = com::Variant::Null();
  } else if (value.isUndefined()) {
    out = com::Variant();
  } else if (value.isObject() && value.property(QStringLiteral("__aspHandle")).isNumber()) {
    Entry* entry = Find(value.property(QStringLiteral("__aspHandle")).toInt());
    if (entry == nullptr) return false;
    out = com::Variant::Dispatch(entry->object.Get());
  } else {
    m_engine.throwError(QJSValue::TypeError,
                        QStringLiteral("only numbers, texts, truth values, null, undefined and "
                                       "automation objects can be passed to an object"));
    return false;
  }
  return true;
}

QJSValue ComBridge::FromVariant(const com::VARIANT& input) {
  com::Variant value;
  // VariantCopyInd reads a by-reference value through its target. If the copy fails, the result is
  // undefined.
  if (com::FAILED(com::VariantCopyInd(&value, &input))) return {};
  switch (value.vt) {
    case com::VT_EMPTY:
      return QJSValue(QJSValue::UndefinedValue);
    case com::VT_NULL:
      return QJSValue(QJSValue::NullValue);
    case com::VT_I1:
      return value.cVal;
    case com::VT_UI1:
      return value.bVal;
    case com::VT_I2:
      return value.iVal;
    case com::VT_UI2:
      return value.uiVal;
    case com::VT_I4:
    case com::VT_INT:
      return value.lVal;
    case com::VT_UI4:
    case com::VT_UINT:
      // Unsigned 32-bit and all 64-bit integers come back as doubles, the only number type
      // JavaScript has here.
      return static_cast<double>(value.ulVal);
    case com::VT_I8:
      return static_cast<double>(value.llVal);
    case com::VT_UI8:
      return static_cast<double>(value.ullVal);
    case com::VT_R4:
      return value.fltVal;
    case com::VT_R8:
      return value.dblVal;
    case com::VT_BOOL:
      return value.boolVal != com::VARIANT_FALSE;
    case com::VT_BSTR:
      return QString::fromUtf16(com::BstrView(value.bstrVal).data(),
                                static_cast<qsizetype>(com::SysStringLen(value.bstrVal)));
    case com::VT_DISPATCH:
      // Each returned object gets a new entry and handle, even one wrapped before, and counts
      // toward kMaxObjects.
      return Wrap(com::ComPtr<com::IDispatch>(value.pdispVal), "object");
    case com::VT_UNKNOWN: {
      // A null IUnknown, or one without IDispatch, becomes null.
      if (value.punkVal == nullptr) return QJSValue(QJSValue::NullValue);
      com::ComPtr<com::IDispatch> object;
      if (com::FAILED(value.punkVal->QueryInterface(com::IID_IDispatch, object.ReceiveVoid())))
        return QJSValue(QJSValue::NullValue);
      return Wrap(std::move(object), "object");
    }
    default: {
      com::Variant text;
      // Any other type is converted to text and returned as a string. The recursion ends because
      // the converted value is VT_BSTR. If conversion fails, the result is undefined.
      if (com::SUCCEEDED(com::VariantChangeType(&text, &value, 0, com::VT_BSTR)))
        return FromVariant(text);
      return QJSValue(QJSValue::UndefinedValue);
    }
  }
}

}  // namespace materialserver::pages
