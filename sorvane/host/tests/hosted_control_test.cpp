// Creating, placing and closing a control through the loader, against the stand-in control
// module (registered by the test main), and the site's answers.
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "sorvane/host/hosted_control.h"
#include "sorvane/host/tests/fake_control.h"

namespace sorvane::host {
namespace {

using namespace platform::com;
using test::kFakeControlClsid;

// A failed property read counts as a test failure; a non-text result yields "<not text>", so the
// caller's comparison fails visibly instead of comparing against empty.
std::string ReadText(IDispatch* object, std::u16string_view name) {
  Variant result;
  const HRESULT hr = InvokeByName(object, name, DISPATCH_PROPERTYGET, {}, &result);
  EXPECT_EQ(hr, S_OK);
  return result.vt == VT_BSTR ? BstrToUtf8(result.bstrVal) : std::string("<not text>");
}

// Invokes a method with no arguments and no result, returning only the HRESULT.
HRESULT Call(IDispatch* object, std::u16string_view name) {
  return InvokeByName(object, name, DISPATCH_METHOD, {}, nullptr);
}

// Everything one control needs from a page: the module loader, a parent widget, the DISPIDs the
// control's events delivered, and a count of close requests.
struct Harness {
  ModuleLoader loader;
  QWidget window;
  std::vector<DISPID> events;
  int closeRequests = 0;

  // The position holds edges: {10,20,410,320} is a 400×300 box at (10,20). A nullopt pkg means the
  // page had no PkgFileName parameter.
  ControlStart Start(std::optional<std::string> pkg, const CLSID& clsid = kFakeControlClsid) {
    return {.clsid = clsid,
            .pkgFileName = std::move(pkg),
            .site = {.pageAddress = [] { return std::string("http://127.0.0.1:8080/demo/a.htm"); },
                     .window = &window,
                     .requestClose = [this] { ++closeRequests; }},
            .position = {10, 20, 410, 320},
            .onEvent = [this](DISPID dispid) { events.push_back(dispid); }};
  }
};

TEST(HostedControl, StartsInOrderPlacesHearsEventsAndClosesInReverse) {
  Harness harness;
  HostedControl control;
  ASSERT_EQ(control.Start(harness.loader, harness.Start("lesson.pkg")), S_OK) << control.Error();
  EXPECT_TRUE(control.IsRunning());
  EXPECT_EQ(control.Error(), "");
  ComPtr<IDispatch> fake(control.Dispatch());
  // PkgFileName before the site, so the control's first browse finds it; the sink after the
  // window is placed.
  EXPECT_EQ(ReadText(fake.Get(), u"Calls"),
            "PkgFileName=lesson.pkg;SetClientSite;SetObjectRects(10,20,410,320) sinks=0");
  EXPECT_EQ(ReadText(fake.Get(), u"SiteAddress"), "http://127.0.0.1:8080/demo/a.htm");
  auto* window = harness.window.findChild<QWidget*>(QStringLiteral("FakeControlWindow"));
  ASSERT_NE(window, nullptr);
  // Edges to size: 410 − 10 = 400 and 320 − 20 = 300.
  EXPECT_EQ(window->geometry(), QRect(10, 20, 400, 300));

  EXPECT_EQ(Call(fake.Get(), u"FireClick"), S_OK);
  EXPECT_EQ(harness.events, std::vector<DISPID>{kOnClick});
  EXPECT_EQ(Call(fake.Get(), u"AskClose"), S_OK);
  EXPECT_EQ(harness.closeRequests, 1);

  EXPECT_EQ(control.Place({10, 20, 410, 320}), S_OK);  // unchanged: not passed on
  // The box moves up by 100 and keeps its size, so only the top changes: it becomes −80, with
  // width and height still 400 and 300.
  EXPECT_EQ(control.Place({10, -80, 410, 220}), S_OK);
  EXPECT_EQ(window->geometry(), QRect(10, -80, 400, 300));

  control.Close();
  EXPECT_FALSE(control.IsRunning());
  // The second placement shows sinks=1 because the sink connects after the first; Close comes
  // before the site is detached.
  EXPECT_EQ(ReadText(fake.Get(), u"Calls"),
            "PkgFileName=lesson.pkg;SetClientSite;SetObjectRects(10,20,410,320) sinks=0;"
            "SetObjectRects(10,-80,410,220) sinks=1;Close;SetClientSite(null)");
  EXPECT_EQ(harness.window.findChild<QWidget*>(QStringLiteral("FakeControlWindow")), nullptr);
  // Unadvised: the host hears nothing more, and the control has no site to ask.
  EXPECT_EQ(Call(fake.Get(), u"FireClick"), S_OK);
  EXPECT_EQ(harness.events.size(), 1u);
  EXPECT_NE(Call(fake.Get(), u"AskClose"), S_OK);
  EXPECT_EQ(harness.closeRequests, 1);
  // After Close, placing fails with E_UNEXPECTED instead of reaching the control.
  EXPECT_EQ(control.Place({0, 0, 1, 1}), E_UNEXPECTED);
}

// With no parameter, Calls holds no PkgFileName entry at all, not even an empty one.
TEST(HostedControl, PageWithoutPkgFileNameLeavesThePropertyAlone) {
  Harness harness;
  HostedControl control;
  ASSERT_EQ(control.Start(harness.loader, harness.Start(std::nullopt)), S_OK) << control.Error();
  EXPECT_EQ(ReadText(control.Dispatch(), u"Calls"),
            "SetClientSite;SetObjectRects(10,20,410,320) sinks=0");
}

// Each row fails at a different step, earliest first; Error names the step and the HRESULT in hex,
// and the parent must end with no child widgets.
TEST(HostedControl, FailedStepIsNamedAndNothingIsLeftBehind) {
  // Differs from kFakeControlClsid in its first field and last byte, and nothing registers it.
  constexpr CLSID kUnregistered = {
      0x6A0D2C1F, 0x3B4E, 0x4F50, {0x8A, 0x61, 0x7B, 0x8C, 0x9D, 0xAE, 0xBF, 0x0F}};
  const struct {
    const char* name;
    CLSID clsid;
    std::optional<std::string> pkg;
    HRESULT result;
    std::string error;
  } rows[] = {
      {"class not registered", kUnregistered, "a.pkg", REGDB_E_CLASSNOTREG,
       "creating {6A0D2C1F-3B4E-4F50-8A61-7B8C9DAEBF0F} failed with 0x80040154: the class is "
       "not registered (register the control with regsvr)"},
      {"not embeddable", test::kNotEmbeddableClsid, "a.pkg", E_NOINTERFACE,
       "asking for IPageObject failed with 0x80004002: it does not offer the interface"},
      {"PkgFileName refused", kFakeControlClsid, "refuse", DISP_E_EXCEPTION,
       "setting PkgFileName failed with 0x80020009"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Harness harness;
    HostedControl control;
    EXPECT_EQ(control.Start(harness.loader, harness.Start(row.pkg, row.clsid)), row.result);
    EXPECT_EQ(control.Error(), row.error);
    EXPECT_FALSE(control.IsRunning());
    EXPECT_EQ(control.Dispatch(), nullptr);
    // In every row the failure comes before any window could remain, so the parent widget has no
    // children left.
    EXPECT_TRUE(harness.window.findChildren<QWidget*>().isEmpty());
  }
}

TEST(PageSite, AnswersUntilDetached) {
  QWidget window;
  int closeRequests = 0;
  ComPtr<IPageSite> siteInterface;
  // An address with non-ASCII characters checks that text survives the round trip from UTF-8 to
  // BSTR and back.
  ASSERT_EQ(PageSite::Create(nullptr, IPageSite::kIid, siteInterface.ReceiveVoid(),
                             PageSiteAnswers{[] { return std::string("file:///srv/页面.htm"); },
                                             &window, [&] { ++closeRequests; }}),
            S_OK);
  // Detach is not on IPageSite, so the test reaches it through the concrete class.
  auto* site = static_cast<PageSite*>(siteInterface.Get());
  BSTR address = nullptr;
  ASSERT_EQ(site->GetPageAddress(&address), S_OK);
  EXPECT_EQ(BstrToUtf8(address), "file:///srv/页面.htm");
  SysFreeString(address);
  void* parent = nullptr;
  EXPECT_EQ(site->GetWindow(&parent), S_OK);
  EXPECT_EQ(parent, &window);
  EXPECT_EQ(site->RequestClose(), S_OK);
  EXPECT_EQ(closeRequests, 1);
  EXPECT_EQ(site->GetPageAddress(nullptr), E_POINTER);

  // After Detach every answer is E_UNEXPECTED, the address out-parameter is left null, and the
  // close callback is no longer called.
  site->Detach();
  EXPECT_EQ(site->GetPageAddress(&address), E_UNEXPECTED);
  EXPECT_EQ(address, nullptr);
  EXPECT_EQ(site->GetWindow(&parent), E_UNEXPECTED);
  EXPECT_EQ(site->RequestClose(), E_UNEXPECTED);
  EXPECT_EQ(closeRequests, 1);
}

}  // namespace
}  // namespace sorvane::host
