// One control embedded in a page, from creation to close, in the order the control expects:
// create by CLSID through the loader (IDispatch), set PkgFileName through Invoke at once,
// QueryInterface for IPageObject, SetClientSite, SetObjectRects, advise the event sink. Close
// undoes it in reverse, so the control lets go of the site and its window before the host's
// window goes.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/loader.h"
#include "sorvane/host/control_event_sink.h"
#include "sorvane/host/page_site.h"

namespace sorvane::host {

struct ControlStart {
  platform::com::CLSID clsid{};
  std::optional<std::string> pkgFileName;  // UTF-8; nullopt: the page gave no PkgFileName
  PageSiteAnswers site;
  RECT position{};
  std::function<void(platform::com::DISPID)> onEvent;
};

class HostedControl {
 public:
  HostedControl() = default;
  ~HostedControl() { Close(); }
  HostedControl(const HostedControl&) = delete;
  HostedControl& operator=(const HostedControl&) = delete;

  // Runs the steps in order and stops at the first that fails; on failure everything done so
  // far is undone, Error() says which step failed and with what result, and the result is
  // returned. A control without a connection point for the events is still shown (the events
  // are then not heard; Error() says so).
  platform::com::HRESULT Start(platform::com::ModuleLoader& loader, ControlStart start);
  // SetObjectRects when the position changed since the last call.
  platform::com::HRESULT Place(const RECT& position);
  // Unadvise, IPageObject::Close, SetClientSite(null), release. Harmless when not started.
  void Close();

  bool IsRunning() const { return static_cast<bool>(m_object); }
  const std::string& Error() const { return m_error; }
  // The control's dispatch interface (null when not running).
  platform::com::IDispatch* Dispatch() const { return m_dispatch.Get(); }

 private:
  platform::com::HRESULT Fail(const std::string& step, platform::com::HRESULT hr);

  platform::com::ComPtr<platform::com::IDispatch> m_dispatch;
  platform::com::ComPtr<IPageObject> m_object;
  platform::com::ComPtr<PageSite> m_site;
  platform::com::ComPtr<platform::com::IConnectionPoint> m_events;
  platform::com::DWORD m_cookie = 0;
  RECT m_position{};
  std::string m_error;
};

// "0x80040154" and, for the results a host meets, a short reason.
std::string DescribeResult(platform::com::HRESULT hr);

}  // namespace sorvane::host
