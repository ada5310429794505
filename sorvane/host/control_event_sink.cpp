// Receiving the control's events.
#include "sorvane/host/control_event_sink.h"

namespace sorvane::host {

using namespace platform::com;

// Maps the event DISPIDs to their names for messages; any other DISPID gets a generic phrase,
// never null.
const char* EventName(DISPID dispid) {
  switch (dispid) {
    case kOnActivate:
      return "OnActivate";
    case kOnClick:
      return "OnClick";
    case kOnCreate:
      return "OnCreate";
    case kOnDblClick:
      return "OnDblClick";
    case kOnDestroy:
      return "OnDestroy";
    case kOnDeactivate:
      return "OnDeactivate";
    case kOnKeyPress:
      return "OnKeyPress";
    case kOnPaint:
      return "OnPaint";
    default:
      return "an unknown event";
  }
}

// No type information is offered, and GetIDsOfNames knows no names, so callers must invoke by
// DISPID.
HRESULT ControlEventSink::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT ControlEventSink::GetTypeInfo(UINT, LCID, ITypeInfo**) { return DISP_E_BADINDEX; }

HRESULT ControlEventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return DISP_E_UNKNOWNNAME;
}

HRESULT ControlEventSink::Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT*,
                                 EXCEPINFO*, UINT*) {
  // Property gets and puts are refused. Arguments are ignored, which leaves a by-reference key
  // untouched, and the host callback, if set, receives only the DISPID.
  if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
  if (m_onEvent) m_onEvent(dispid);
  return S_OK;
}

}  // namespace sorvane::host
