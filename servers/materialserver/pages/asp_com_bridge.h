// Automation objects in a page's script. Each object is a script Proxy over one IDispatch: reading
// a member asks the object through GetIDsOfNames and Invoke (a property yields its value, a method
// a function that invokes it), assigning to a member puts the property. Values cross as VARIANTs:
// numbers, texts, truth values, empty (undefined), null and objects. The bridge holds one
// reference on every object the page reached and drops them all in ReleaseAll.
#pragma once

#include <QJSValue>
#include <QObject>

#include <chrono>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "servers/materialserver/pages/asp_script_functions.h"

class QJSEngine;

namespace materialserver::pages {

// The file name of the bridge's own script, which stack traces of errors show.
inline constexpr const char* kBridgeFileName = "qelda:automation-bridge";

class ComBridge : public QObject {
  Q_OBJECT
 public:
  // Caps what one page can hold: objects handed to the script over the page's life.
  static constexpr size_t kMaxObjects = 10000;

  explicit ComBridge(QJSEngine& engine);
  ~ComBridge() override;

  // Makes the proxy factory for this page (once, before the page runs).
  void Install(ScriptFunctions& functions);
  // The script value for `object`; `label` names it in error messages ("Pelloq.connection").
  // Throws a script error and returns undefined past kMaxObjects.
  QJSValue Wrap(platform::com::ComPtr<platform::com::IDispatch> object, const std::string& label);
  // Drops the bridge's references, newest first; later script access fails with an error.
  void ReleaseAll();
  // Forgets the script values it keeps, before the engine goes.
  void DropScriptValues();
  // Time spent inside the objects' Invoke (component and whatever it calls).
  std::chrono::nanoseconds InvokeTime() const { return m_invokeTime; }

  // Converts a script value into a VARIANT; false (with a script error thrown) when it cannot.
  bool ToVariant(const QJSValue& value, platform::com::Variant& out);
  QJSValue FromVariant(const platform::com::VARIANT& value);

  // Called by the proxies.
  Q_INVOKABLE QJSValue Get(int handle, const QString& name);
  Q_INVOKABLE void Put(int handle, const QString& name, const QJSValue& value);
  Q_INVOKABLE QJSValue Call(int handle, const QString& name, bool indexed, const QJSValue& args);
  Q_INVOKABLE QJSValue DefaultValue(int handle);

 private:
  struct Entry {
    platform::com::ComPtr<platform::com::IDispatch> object;
    std::string label;
  };
  Entry* Find(int handle);
  // Invoke by name, timed. `description`: the object's own words for a failure.
  platform::com::HRESULT Invoke(Entry& entry, const QString& name, platform::com::WORD flags,
                                std::vector<platform::com::Variant>& args,
                                platform::com::Variant& result, QString& description);
  // Throws a script error naming the object and member.
  void ThrowFailure(const Entry& entry, const QString& name, platform::com::HRESULT hr,
                    const QString& description);

  QJSEngine& m_engine;
  QJSValue m_makeProxy;
  QJSValue m_methodMarker;
  QJSValue m_indexedMarker;
  std::vector<Entry> m_entries;
  std::chrono::nanoseconds m_invokeTime{0};
};

}  // namespace materialserver::pages
