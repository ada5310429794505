// A stand-in for the viewer control, for the page host's tests: a real component module with the
// control's embedding and events interfaces, under test class identifiers, whose dispatch
// interface also tells the test what the host did to it. Its window is a frame with the title
// line "StaTitle" showing PkgFileName and, when PkgFileName names a page on disk, a browser
// showing that page (as the control shows its entry page).
#pragma once

#include "platform/com/com_abi.h"

namespace sorvane::host::test {

// {6A0D2C11-3B4E-4F50-8A61-7B8C9DAEBF01}: the embeddable stand-in.
inline constexpr platform::com::CLSID kFakeControlClsid = {
    0x6A0D2C11, 0x3B4E, 0x4F50, {0x8A, 0x61, 0x7B, 0x8C, 0x9D, 0xAE, 0xBF, 0x01}};
// {6A0D2C12-3B4E-4F50-8A61-7B8C9DAEBF02}: an object with the dispatch interface only.
inline constexpr platform::com::CLSID kNotEmbeddableClsid = {
    0x6A0D2C12, 0x3B4E, 0x4F50, {0x8A, 0x61, 0x7B, 0x8C, 0x9D, 0xAE, 0xBF, 0x02}};

// Dispatch members of the stand-in (besides PkgFileName, DISPID 15 as in the control):
//   Calls (get, BSTR)    what the host called, in order, separated by ";": "PkgFileName=x",
//                        "SetClientSite", "SetObjectRects(l,t,r,b) sinks=N", "Close",
//                        "SetClientSite(null)"
//   SiteAddress (get)    what the site's GetPageAddress answered at SetClientSite
//   FireClick()          fires OnClick (2) to the connected sinks
//   AskClose()           calls the site's RequestClose
// Writing PkgFileName "refuse" fails with E_INVALIDARG.

}  // namespace sorvane::host::test
