// Creating, placing and closing one hosted control.
#include "sorvane/host/hosted_control.h"

#include <cstdio>

#include "platform/com/dispatch.h"
#include "platform/com/guid_text.h"
#include "platform/com/variant.h"

namespace sorvane::host {

using namespace platform::com;

namespace {

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// Always starts with the HRESULT as eight hex digits; a reason is appended only for the codes
// listed. E_NOINTERFACE, for example, becomes its code followed by ": it does not offer the
// interface".
std::string DescribeResult(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  const char* reason = nullptr;
  if (hr == REGDB_E_CLASSNOTREG)
    reason = "the class is not registered (register the control with regsvr)";
  else if (hr == CO_E_DLLNOTFOUND)
    reason = "its module does not load";
  else if (hr == CO_E_ERRORINDLL)
    reason = "its module has no DllGetClassObject";
  else if (hr == E_NOINTERFACE)
    reason = "it does not offer the interface";
  else if (hr == Hresult(0x800401F0))
    reason = "the host is not prepared for web content";
  else if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND)
    reason = "it has no such member";
  return reason ? std::string(code) + ": " + reason : std::string(code);
}

// Tears the control down before storing the message, so after a failed step nothing is
// half-started and m_error names the step and its code; the HRESULT is passed back unchanged.
HRESULT HostedControl::Fail(const std::string& step, HRESULT hr) {
  const std::string error = step + " failed with " + DescribeResult(hr);
  Close();
  m_error = error;
  return hr;
}

// Any control already started is closed first. Then the steps run in order: create, set
// PkgFileName, get IPageObject, give it the site, place it, connect events. Any failure before the
// events step closes everything through Fail.
HRESULT HostedControl::Start(ModuleLoader& loader, ControlStart start) {
  Close();
  m_error.clear();
  HRESULT hr = loader.CreateInstance(start.clsid, nullptr, IID_IDispatch, m_dispatch.ReceiveVoid());
  if (FAILED(hr)) {
    std::string message = "creating " + GuidToString(start.clsid);
    // The loader's own error text is added only when the module failed to load.
    if (!loader.LastError().empty() && hr == CO_E_DLLNOTFOUND)
      message += " (" + loader.LastError() + ")";
    return Fail(message, hr);
  }
  if (start.pkgFileName) {
    Variant value = Variant::Utf8(*start.pkgFileName);
    hr = InvokeByName(m_dispatch.Get(), kPkgFileNameProperty, DISPATCH_PROPERTYPUT,
                      std::span<Variant>(&value, 1), nullptr);
    if (FAILED(hr)) return Fail("setting PkgFileName", hr);
  }
  hr = m_dispatch->QueryInterface(IPageObject::kIid, m_object.ReceiveVoid());
  if (FAILED(hr)) return Fail("asking for IPageObject", hr);

  ComPtr<IPageSite> site;
  hr = PageSite::Create(nullptr, IPageSite::kIid, site.ReceiveVoid(), std::move(start.site));
  if (FAILED(hr)) return Fail("making the site", hr);
  // The site came from PageSite::Create, so this downcast recovers the concrete object that Close
  // needs for Detach.
  m_site = ComPtr<PageSite>(static_cast<PageSite*>(site.Get()));
  hr = m_object->SetClientSite(site.Get());
  if (FAILED(hr)) return Fail("SetClientSite", hr);
  m_position = start.position;
  hr = m_object->SetObjectRects(&m_position);
  if (FAILED(hr)) return Fail("SetObjectRects", hr);

  ComPtr<IConnectionPointContainer> container;
  hr = m_dispatch->QueryInterface(IID_IConnectionPointContainer, container.ReceiveVoid());
  if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(kSorvanXEventsIid, m_events.Receive());
  ComPtr<ISorvanXEventsSink> sink;
  if (SUCCEEDED(hr))
    hr = ControlEventSink::Create(nullptr, ISorvanXEventsSink::kIid, sink.ReceiveVoid(),
                                  std::move(start.onEvent));
  if (SUCCEEDED(hr)) hr = m_events->Advise(sink.Get(), &m_cookie);
  // A failed events connection is not fatal: the control stays up, S_OK is returned, and only
  // m_error tells the caller that events will not arrive.
  if (FAILED(hr)) {
    m_events.Reset();
    m_error = "connecting to the control's events failed with " + DescribeResult(hr);
  }
  return S_OK;
}

HRESULT HostedControl::Place(const RECT& position) {
  if (!m_object) return E_UNEXPECTED;
  // An identical rectangle skips the call to the control; before Start there is no object and the
  // result is E_UNEXPECTED.
  if (SameRect(position, m_position)) return S_OK;
  m_position = position;
  return m_object->SetObjectRects(&m_position);
}

// Each step checks its pointer, so repeated calls and calls after a failed Start do nothing extra.
// Events are disconnected before the object closes and drops its site, and the dispatch reference
// is released last.
void HostedControl::Close() {
  if (m_events) {
    m_events->Unadvise(m_cookie);
    m_events.Reset();
    m_cookie = 0;
  }
  if (m_object) {
    m_object->Close();
    m_object->SetClientSite(nullptr);
    m_object.Reset();
  }
  if (m_site) {
    m_site->Detach();
    m_site.Reset();
  }
  m_dispatch.Reset();
}

}  // namespace sorvane::host
