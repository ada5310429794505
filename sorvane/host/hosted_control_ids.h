// What the page host knows of the viewer control it embeds: its class, its events interface and
// the names it sets through IDispatch. Nothing else of the control is compiled into the host.
#pragma once

#include "platform/com/com_abi.h"

namespace sorvane::host {

// {D347109D-04FD-40F5-8667-9034C6ADB11B}: pages embed it as classid="clsid:D347109D-...".
inline constexpr platform::com::CLSID kSorvanXClsid = {
    0xD347109D, 0x04FD, 0x40F5, {0x86, 0x67, 0x90, 0x34, 0xC6, 0xAD, 0xB1, 0x1B}};
// {7BC01155-E224-4DC4-86A7-3DE787CFB54A}: ISorvanXEvents.
inline constexpr platform::com::IID kSorvanXEventsIid = {
    0x7BC01155, 0xE224, 0x4DC4, {0x86, 0xA7, 0x3D, 0xE7, 0x87, 0xCF, 0xB5, 0x4A}};

inline constexpr char16_t kPkgFileNameProperty[] = u"PkgFileName";

// ISorvanXEvents DISPIDs, for the event names in the host's status line.
inline constexpr platform::com::DISPID kOnActivate = 1;
inline constexpr platform::com::DISPID kOnClick = 2;
inline constexpr platform::com::DISPID kOnCreate = 3;
inline constexpr platform::com::DISPID kOnDblClick = 5;
inline constexpr platform::com::DISPID kOnDestroy = 6;
inline constexpr platform::com::DISPID kOnDeactivate = 7;
inline constexpr platform::com::DISPID kOnKeyPress = 11;
inline constexpr platform::com::DISPID kOnPaint = 16;

// "OnClick" for 2; "an unknown event" for a DISPID the interface does not have.
const char* EventName(platform::com::DISPID dispid);

}  // namespace sorvane::host
