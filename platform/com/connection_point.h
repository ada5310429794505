// Connection points: how an object fires events to the sinks its container connected.
// An object lists IConnectionPointContainer among its ComClass interfaces, adds one connection
// point per source interface in its constructor, and fires through it:
//
//   class Control final : public ComClass<Control, IControl, IConnectionPointContainer> {
//    public:
//     explicit Control(IUnknown* outer)
//         : ComClass(outer), m_events(AddConnectionPoint(DIID_IControlEvents)) {}
//     void Clicked() { m_events.Fire(2, {}); }   // arguments: a span of Variant
//    private:
//     ConnectionPoint& m_events;
//   };
//
// A sink is accepted when it answers QueryInterface for the source interface's IID or, failing
// that, for IDispatch: events are always delivered through IDispatch::Invoke.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "platform/com/com_abi.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

namespace platform::com {

class ConnectionPoint final : public IConnectionPoint {
 public:
  // `container` keeps the point alive: the point's AddRef and Release are the container's.
  ConnectionPoint(IConnectionPointContainer* container, const IID& source);
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  // Cookies start at 1 and are never reused by this point. E_POINTER for a null sink or
  // cookie; CONNECT_E_CANNOTCONNECT when the sink has neither interface.
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  // CONNECT_E_NOCONNECTION for a cookie that is not connected.
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(IEnumConnections** connections) override;

  // Calls Invoke(dispid, DISPATCH_METHOD) on every connected sink with `args` in declared
  // order (a sink may write through VT_BYREF arguments; later sinks see what it wrote). Sinks
  // that advise or unadvise during the call do not disturb it. Returns S_OK, or the last
  // failure a sink reported (every sink is still called). The object must stay alive while it
  // fires (its caller holds a reference, or it fires from its own destructor).
  HRESULT Fire(DISPID dispid, std::span<Variant> args);
  size_t ConnectionCount() const { return m_sinks.size(); }
  // Releases every sink (for the container's shutdown).
  void UnadviseAll();
  const IID& Source() const { return m_source; }

 private:
  struct Sink {
    DWORD cookie;
    ComPtr<IUnknown> advised;  // what the container passed to Advise
    ComPtr<IDispatch> dispatch;
  };
  IConnectionPointContainer* m_container;
  IID m_source;
  std::vector<Sink> m_sinks;
  DWORD m_nextCookie = 1;
};

// IConnectionPointContainer over the connection points an object adds. Used through ComClass.
class ConnectionPointContainerImpl : public IConnectionPointContainer {
 public:
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
  // CONNECT_E_NOCONNECTION for a source interface the object does not have.
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

 protected:
  ConnectionPointContainerImpl() = default;
  ~ConnectionPointContainerImpl();
  // A new point for the source interface `source`; lives as long as the object.
  ConnectionPoint& AddConnectionPoint(const IID& source);

 private:
  std::vector<std::unique_ptr<ConnectionPoint>> m_points;
};

}  // namespace platform::com
