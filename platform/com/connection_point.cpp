// Connection points, their container and the two enumerators.
#include "platform/com/connection_point.h"

#include <algorithm>

#include "platform/com/com_object.h"

namespace platform::com {

namespace {

// A snapshot enumerator: `Item` is what Next hands out, `Copy` makes the caller's own copy of
// one (AddRef'ing what it holds).
template <class Interface, class Item, void (*Copy)(const Item&, Item*), void (*Drop)(Item&)>
class SnapshotEnumerator final
    : public ComClass<SnapshotEnumerator<Interface, Item, Copy, Drop>, Interface> {
  using Base = ComClass<SnapshotEnumerator<Interface, Item, Copy, Drop>, Interface>;

 public:
  // Takes over the references each item already holds; `position` lets Clone start the copy where
  // this enumerator stands.
  SnapshotEnumerator(IUnknown* outer, std::vector<Item> items, size_t position)
      : Base(outer), m_items(std::move(items)), m_position(position) {}
  // Drops the enumerator's own reference on every item; the copies Next handed out were AddRef'd
  // separately and belong to the caller.
  ~SnapshotEnumerator() {
    for (Item& item : m_items) Drop(item);
  }

  // `fetched` may be null only when one item (or none) is asked for. Example: 3 items, position 1,
  // count 5 copies items 1 and 2, sets *fetched to 2 and returns S_FALSE.
  HRESULT Next(ULONG count, Item* out, ULONG* fetched) override {
    if (out == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
    ULONG done = 0;
    for (; done < count && m_position < m_items.size(); ++done, ++m_position)
      Copy(m_items[m_position], &out[done]);
    if (fetched != nullptr) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  }
  // m_position never passes m_items.size(), so `left` cannot wrap. Example: 4 items, position 3,
  // Skip(2) moves to 4 and returns S_FALSE.
  HRESULT Skip(ULONG count) override {
    const size_t left = m_items.size() - m_position;
    m_position += std::min<size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    m_position = 0;
    return S_OK;
  }
  // The copy gets its own reference on every item and the same position, so it advances
  // independently of this enumerator.
  HRESULT Clone(Interface** copy) override {
    if (copy == nullptr) return E_POINTER;
    std::vector<Item> items(m_items.size());
    for (size_t i = 0; i < m_items.size(); ++i) Copy(m_items[i], &items[i]);
    return Base::Create(nullptr, Interface::kIid, reinterpret_cast<void**>(copy), std::move(items),
                        m_position);
  }

 private:
  // Each entry holds one reference, released by the destructor.
  std::vector<Item> m_items;  // each holds a reference
  size_t m_position;
};

// The cookie is copied as is; only a non-null pUnk gains a reference.
void CopyConnection(const CONNECTDATA& from, CONNECTDATA* to) {
  *to = from;
  if (to->pUnk != nullptr) to->pUnk->AddRef();
}
void DropConnection(CONNECTDATA& item) {
  if (item.pUnk != nullptr) item.pUnk->Release();
}
// AddRefs unconditionally; the points enumerated always come from the container's non-null
// unique_ptrs.
void CopyPoint(IConnectionPoint* const& from, IConnectionPoint** to) {
  *to = from;
  from->AddRef();
}
void DropPoint(IConnectionPoint*& item) { item->Release(); }

using ConnectionsEnumerator =
    SnapshotEnumerator<IEnumConnections, CONNECTDATA, CopyConnection, DropConnection>;
using PointsEnumerator =
    SnapshotEnumerator<IEnumConnectionPoints, IConnectionPoint*, CopyPoint, DropPoint>;

}  // namespace

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* container, const IID& source)
    : m_container(container), m_source(source) {}

// Answers only IUnknown and IConnectionPoint; any reference it hands out is counted on the
// container.
HRESULT ConnectionPoint::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// The point has no count of its own: the container's unique_ptr owns it, and a reference to the
// point keeps the whole object alive.
ULONG ConnectionPoint::AddRef() { return m_container->AddRef(); }
ULONG ConnectionPoint::Release() { return m_container->Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = m_source;
  return S_OK;
}

// The caller receives a new reference on the container.
HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (container == nullptr) return E_POINTER;
  *container = m_container;
  m_container->AddRef();
  return S_OK;
}

// *cookie is zeroed first so every failure leaves 0. Either QueryInterface result is kept as
// IDispatch, because Fire always calls Invoke; ReceiveVoid releases anything the first attempt
// left.
HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  if (sink == nullptr) return E_POINTER;
  ComPtr<IDispatch> dispatch;
  if (FAILED(sink->QueryInterface(m_source, dispatch.ReceiveVoid())) &&
      FAILED(sink->QueryInterface(IID_IDispatch, dispatch.ReceiveVoid())))
    return CONNECT_E_CANNOTCONNECT;
  // m_nextCookie wraps to 0 after handing out 0xFFFFFFFF, so 0 is never a cookie and further
  // Advise calls fail here.
  if (m_nextCookie == 0) return CONNECT_E_ADVISELIMIT;  // all 2^32 - 1 cookies were handed out
  // Two references per sink: `advised` for EnumConnections, `dispatch` for Fire.
  m_sinks.push_back({m_nextCookie, ComPtr<IUnknown>(sink), std::move(dispatch)});
  *cookie = m_nextCookie++;
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  const auto found = std::find_if(m_sinks.begin(), m_sinks.end(),
                                  [cookie](const Sink& sink) { return sink.cookie == cookie; });
  if (found == m_sinks.end()) return CONNECT_E_NOCONNECTION;
  // Release after the list is consistent: the sink's Release may call back into us.
  Sink removed = std::move(*found);
  m_sinks.erase(found);
  return S_OK;
}

// Each CONNECTDATA carries its own AddRef, owned by the new enumerator.
HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections == nullptr) return E_POINTER;
  *connections = nullptr;
  std::vector<CONNECTDATA> items;
  for (const Sink& sink : m_sinks) {
    CONNECTDATA item{sink.advised.Get(), sink.cookie};
    // `advised` is never null here, since Advise rejects a null sink.
    item.pUnk->AddRef();
    items.push_back(item);
  }
  return ConnectionsEnumerator::Create(nullptr, IID_IEnumConnections,
                                       reinterpret_cast<void**>(connections), std::move(items), 0);
}

HRESULT ConnectionPoint::Fire(DISPID dispid, std::span<Variant> args) {
  // A snapshot with its own references: sinks may unadvise (or release us) while called.
  std::vector<ComPtr<IDispatch>> sinks;
  for (const Sink& sink : m_sinks) sinks.push_back(sink.dispatch);
  HRESULT last = S_OK;
  for (const ComPtr<IDispatch>& sink : sinks) {
    // DISPPARAMS takes the arguments last one first; the copies borrow what args own.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    const HRESULT hr = sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                    nullptr, nullptr, nullptr);
    // Later failures overwrite earlier ones: E_FAIL from the first sink then DISP_E_MEMBERNOTFOUND
    // from the second returns the latter.
    if (FAILED(hr)) last = hr;
  }
  return last;
}

void ConnectionPoint::UnadviseAll() {
  // The sinks are moved out first, so any callback reaching this point during their release finds
  // m_sinks empty.
  std::vector<Sink> removed = std::move(m_sinks);
  m_sinks.clear();
}

ConnectionPointContainerImpl::~ConnectionPointContainerImpl() {
  // Runs in the container's destructor body, before m_points and its points are destroyed.
  for (const auto& point : m_points) point->UnadviseAll();
}

ConnectionPoint& ConnectionPointContainerImpl::AddConnectionPoint(const IID& source) {
  // Each point is passed this container; unique_ptr keeps its address stable, so the returned
  // reference survives later growth of m_points.
  m_points.push_back(std::make_unique<ConnectionPoint>(this, source));
  return *m_points.back();
}

HRESULT ConnectionPointContainerImpl::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points == nullptr) return E_POINTER;
  *points = nullptr;
  std::vector<IConnectionPoint*> items;
  for (const auto& point : m_points) {
    // AddRef on a point is AddRef on the container, so the enumerator keeps the object alive.
    point->AddRef();
    items.push_back(point.get());
  }
  return PointsEnumerator::Create(nullptr, IID_IEnumConnectionPoints,
                                  reinterpret_cast<void**>(points), std::move(items), 0);
}

HRESULT ConnectionPointContainerImpl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
  for (const auto& candidate : m_points) {
    // The first point with a matching source wins; a later point with the same IID is never found.
    if (candidate->Source() == iid) {
      *point = candidate.get();
      candidate->AddRef();
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

}  // namespace platform::com
