// The embedding interface between a page host and the viewer control, modelled on the OLE client
// site and in-place object (only the members used). Host and control share the process and the Qt
// library, so a widget travels as void*; this header stays free of Qt. sorvane.idl documents it.
#pragma once

#include "platform/com/com_abi.h"

namespace sorvane {

using platform::com::BSTR;
using platform::com::HRESULT;
using platform::com::IID;
using platform::com::IUnknown;
using platform::com::LONG;

// Host-window pixel coordinates.
struct RECT {
  LONG left, top, right, bottom;
};
static_assert(sizeof(RECT) == 16);

// The host's side, modelled on IOleClientSite + IOleInPlaceSite.
struct IPageSite : IUnknown {
  // {23A41B56-8F07-45C4-857B-E69444FDBDE5}
  static constexpr IID kIid = {
      0x23A41B56, 0x8F07, 0x45C4, {0x85, 0x7B, 0xE6, 0x94, 0x44, 0xFD, 0xBD, 0xE5}};
  // The hosting page: "http://..." or "file:///...".
  virtual HRESULT GetPageAddress(BSTR* address) = 0;
  // The QWidget* the control's window goes into.
  virtual HRESULT GetWindow(void** parentWidget) = 0;
  // The control asks the host to close its window (ends its loop).
  virtual HRESULT RequestClose() = 0;
};

// The control's side, modelled on IOleObject + IOleInPlaceObject.
struct IPageObject : IUnknown {
  // {E713286E-8C25-4D5B-92F9-00B54EA37C45}
  static constexpr IID kIid = {
      0xE713286E, 0x8C25, 0x4D5B, {0x92, 0xF9, 0x00, 0xB5, 0x4E, 0xA3, 0x7C, 0x45}};
  // AddRef'd and kept; null detaches. The control parents its window to site->GetWindow and
  // shows it.
  virtual HRESULT SetClientSite(IPageSite* site) = 0;
  // Place and size within the parent widget.
  virtual HRESULT SetObjectRects(const RECT* position) = 0;
  // The host is going away: hide, detach the site, stop downloads.
  virtual HRESULT Close() = 0;
};

}  // namespace sorvane
