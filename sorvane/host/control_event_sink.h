// The host's sink for the control's events (ISorvanXEvents): it accepts every event, leaves a
// key passed by reference as it is, and tells the host which event came.
#pragma once

#include <functional>

#include "platform/com/com_object.h"
#include "sorvane/host/hosted_control_ids.h"

namespace sorvane::host {

struct ISorvanXEventsSink : platform::com::IDispatch {
  static constexpr platform::com::IID kIid = kSorvanXEventsIid;
};

class ControlEventSink final
    : public platform::com::ComClass<ControlEventSink, ISorvanXEventsSink> {
 public:
  ControlEventSink(platform::com::IUnknown* outer,
                   std::function<void(platform::com::DISPID)> onEvent)
      : ComClass(outer), m_onEvent(std::move(onEvent)) {}

  platform::com::HRESULT GetTypeInfoCount(platform::com::UINT* count) override;
  platform::com::HRESULT GetTypeInfo(platform::com::UINT, platform::com::LCID,
                                     platform::com::ITypeInfo**) override;
  platform::com::HRESULT GetIDsOfNames(platform::com::REFIID, platform::com::LPOLESTR*,
                                       platform::com::UINT, platform::com::LCID,
                                       platform::com::DISPID*) override;
  // Events are methods; anything else is DISP_E_MEMBERNOTFOUND.
  platform::com::HRESULT Invoke(platform::com::DISPID dispid, platform::com::REFIID,
                                platform::com::LCID, platform::com::WORD flags,
                                platform::com::DISPPARAMS*, platform::com::VARIANT*,
                                platform::com::EXCEPINFO*, platform::com::UINT*) override;

 private:
  std::function<void(platform::com::DISPID)> m_onEvent;
};

}  // namespace sorvane::host
