// The control module as a page host sees it: registration, creation by ProgID and CLSID through
// the loader, every member by name and DISPID and through the vtable, the shared Caption and
// PkgFileName, events reaching a sink, Browse from a page on the material server stand-in, and
// the limit of three and the first-control clean-up across processes.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPaintEvent>
#include <QProcess>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/server_settings.h"
#include "package_viewing/web/engine_setup.h"
#include "package_viewing/web/testing/escape_probe.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid_text.h"
#include "platform/com/loader.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "sorvane/control_presence.h"
#include "sorvane/page_embedding.h"
#include "sorvane/sorvane_interfaces.h"
#include "sorvane/tests/control_fixtures.h"
#include "sorvane/tests/test_page_site.h"

namespace sorvane {
namespace {

// Before the test program's QApplication exists: the browser runs as root in CI, where its
// sandbox refuses to start, and wants contexts shared.
const bool kBrowserPrepared = [] {
  // Sets the variable first so PrepareWebEngine and the engine that starts later both see it; the
  // lambda only exists to run these two steps once, during static initialization.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  package_viewing::PrepareWebEngine();
  return true;
}();

namespace com = platform::com;
namespace fs = std::filesystem;
namespace reg = platform::registry;
using com::ComPtr;
using com::Variant;
using testing::BuildLesson;

// kUser holds the viewer's own settings, including the CurActive counter, and kClasses holds what
// registration writes.
constexpr auto kUser = reg::Hive::kCurrentUser;
constexpr auto kClasses = reg::Hive::kClassesRoot;

// Reads the counter of browsing controls as text; it is nullopt when the value is absent, and the
// tests compare it with strings such as "3" or even "viele".
std::optional<std::string> Counter() {
  return reg::ReadString(kUser, common::kViewerRegistryKey, "CurActive");
}

// An events sink that records what it gets; a key passed by reference becomes `keyAnswer`.
class RecordingSink final : public com::ComClass<RecordingSink, com::IDispatch> {
 public:
  // The outer unknown goes to ComClass; this test always passes nullptr, so the sink is never
  // aggregated.
  explicit RecordingSink(IUnknown* outer) : ComClass(outer) {}
  // Offers no type information, and GetTypeInfo and GetIDsOfNames refuse, so the control can only
  // reach the sink by calling Invoke with DISPIDs.
  HRESULT GetTypeInfoCount(com::UINT* count) override {
    *count = 0;
    return com::S_OK;
  }
  HRESULT GetTypeInfo(com::UINT, com::LCID, com::ITypeInfo**) override {
    return com::DISP_E_BADINDEX;
  }
  HRESULT GetIDsOfNames(com::REFIID, com::LPOLESTR*, com::UINT, com::LCID, DISPID*) override {
    return com::DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID dispid, com::REFIID, com::LCID, com::WORD flags, com::DISPPARAMS* params,
                 com::VARIANT*, com::EXCEPINFO*, com::UINT*) override {
    // Only method calls count as events; a property get or put is refused and not recorded.
    if (flags != com::DISPATCH_METHOD) return com::DISP_E_MEMBERNOTFOUND;
    // Every event's DISPID is kept in arrival order, duplicates included, so a test can check both
    // that an event came and which one came last.
    events.push_back(dispid);
    // A key press carries one short by reference: the sink records the key sent and writes
    // keyAnswer back through the pointer, so the control receives what the sink answered, e.g. 'a'
    // in, 'B' back.
    if (dispid == kOnKeyPress && params->cArgs == 1 &&
        params->rgvarg[0].vt == (com::VT_I2 | com::VT_BYREF)) {
      keys.push_back(*params->rgvarg[0].piVal);
      *params->rgvarg[0].piVal = keyAnswer;
    }
    return com::S_OK;
  }
  std::vector<DISPID> events;
  std::vector<SHORT> keys;
  SHORT keyAnswer = 'B';
};

// Members are built before SetUp runs, so m_root already exists when the module registers;
// m_loader is declared last and so is destroyed first.
class SorvaneComTest : public ::testing::Test {
 protected:
  // Registration runs before every test, so a test that unregisters the module leaves the next one
  // unaffected; the ASSERT ends the test at once if registration fails.
  void SetUp() override { ASSERT_EQ(com::CallRegisterServer(SORVANE_MODULE_PATH), com::S_OK); }
  // Runs the events the test's controls left queued, so their work does not spill into the next
  // test.
  void TearDown() override { QCoreApplication::processEvents(); }

  // Uses EXPECT rather than ASSERT so that a failure still returns, with an empty pointer that the
  // caller's ASSERT_TRUE then stops on; the loader's last error text is added to the message.
  ComPtr<com::IDispatch> Create(std::string_view progIdOrClsid = kProgId) {
    ComPtr<com::IDispatch> control;
    EXPECT_EQ(
        m_loader.CreateInstance(progIdOrClsid, nullptr, com::IID_IDispatch, control.ReceiveVoid()),
        com::S_OK)
        << m_loader.LastError();
    return control;
  }
  // Reads a property through InvokeByName; on failure the property name is logged and an empty
  // Variant is returned.
  static Variant Get(com::IDispatch* control, std::u16string_view name) {
    Variant value;
    EXPECT_EQ(com::InvokeByName(control, name, com::DISPATCH_PROPERTYGET, {}, &value), com::S_OK)
        << std::string(name.begin(), name.end());
    return value;
  }
  // Passes the one value as a one-element span and returns the HRESULT unchecked, so tests can
  // expect failures; `error` receives the exception details when given.
  static HRESULT Put(com::IDispatch* control, std::u16string_view name, Variant value,
                     com::EXCEPINFO* error = nullptr) {
    return com::InvokeByName(control, name, com::DISPATCH_PROPERTYPUT,
                             std::span<Variant>(&value, 1), nullptr, error);
  }
  testing::UserRootFixture m_root;
  com::ModuleLoader m_loader;
};

// Each row is read back from the classes root, and then unregistration must remove the top keys
// again.
TEST_F(SorvaneComTest, RegistrationWritesTheControlsEntriesAndUnregistrationRemovesThem) {
  const std::string clsid = "CLSID\\" + com::GuidToString(CLSID_SorvanX);
  const std::string libid = "TypeLib\\" + com::GuidToString(LIBID_Sorvane);
  // `value` is the value name, where an empty name means the key's default value.
  const struct {
    std::string key, value, expected;
  } rows[] = {
      {"Sorvane.SorvanX", "", "SorvanX Control 2.0"},
      {"Sorvane.SorvanX\\CLSID", "", com::GuidToString(CLSID_SorvanX)},
      {clsid, "", "SorvanX Control 2.0"},
      {clsid + "\\ProgID", "", "Sorvane.SorvanX"},
      {clsid + "\\InprocServer32", "", fs::path(SORVANE_MODULE_PATH).string()},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\TypeLib", "", com::GuidToString(LIBID_Sorvane)},
      {clsid + "\\MiscStatus\\1", "", std::to_string(0x12000)},
      {clsid + "\\ToolboxBitmap32", "", fs::path(SORVANE_MODULE_PATH).string() + ", 1"},
      {libid + "\\2.0", "", "Sorvane Library"},
      {libid + "\\2.0\\FLAGS", "", "2"},
      {"Interface\\" + com::GuidToString(ISorvanX::kIid), "", "ISorvanX"},
      {"Interface\\" + com::GuidToString(DIID_ISorvanXEvents), "", "ISorvanXEvents"},
  };
  for (const auto& row : rows) {
    // Key and value name are both traced, because one key such as InprocServer32 appears in two
    // rows.
    SCOPED_TRACE(row.key + " " + row.value);
    // Compares against an optional, so a missing entry (nullopt) fails instead of matching an
    // empty text.
    EXPECT_EQ(reg::ReadString(kClasses, row.key, row.value), std::optional(row.expected));
  }
  // The Control key only has to exist; no value is expected under it.
  EXPECT_TRUE(reg::KeyExists(kClasses, clsid + "\\Control"));

  // After this the module stays unregistered only until the next test's SetUp registers it again.
  ASSERT_EQ(com::CallUnregisterServer(SORVANE_MODULE_PATH), com::S_OK);
  EXPECT_FALSE(reg::KeyExists(kClasses, "Sorvane.SorvanX"));
  EXPECT_FALSE(reg::KeyExists(kClasses, clsid));
  EXPECT_FALSE(reg::KeyExists(kClasses, libid));
}

TEST_F(SorvaneComTest, CreatedByProgIdAndByClsidWithTheInitialCaption) {
  // Creates once by ProgID and once by the CLSID text from GuidToString; both must resolve to the
  // same class.
  for (const std::string& name : {std::string(kProgId), com::GuidToString(CLSID_SorvanX)}) {
    SCOPED_TRACE(name);
    ComPtr<com::IDispatch> control = Create(name);
    ASSERT_TRUE(control);
    // The initial caption is read through PkgFileName, because the two names share one value.
    const Variant caption = Get(control.Get(), u"PkgFileName");
    EXPECT_EQ(com::BstrToUtf8(caption.bstrVal), "QELDA 多媒体素材浏览器 MERIDOC V2.0 插件版");
    // These three QueryInterface checks cover the interfaces a page host uses: the typed one,
    // embedding, and events.
    EXPECT_TRUE(control.As<ISorvanX>());
    EXPECT_TRUE(control.As<IPageObject>());
    EXPECT_TRUE(control.As<com::IConnectionPointContainer>());
  }
}

// The negative DISPIDs are the standard automation stock ids for Caption, BackColor, Font, Enabled
// and AboutBox; the "pkgfilename" row shows that names are matched regardless of case.
TEST_F(SorvaneComTest, EveryMemberAnswersByNameAndDispid) {
  ComPtr<com::IDispatch> control = Create();
  ASSERT_TRUE(control);
  const struct {
    std::u16string_view name;
    DISPID dispid;
    bool readable;
  } rows[] = {
      {u"Visible", 1, true},         {u"AutoScroll", 2, true},
      {u"AutoSize", 3, true},        {u"AxBorderStyle", 4, true},
      {u"Caption", -518, true},      {u"Color", -501, true},
      {u"Font", -512, true},         {u"KeyPreview", 5, true},
      {u"PixelsPerInch", 6, true},   {u"PrintScale", 7, true},
      {u"Scaled", 8, true},          {u"Active", 9, true},
      {u"DropTarget", 10, true},     {u"HelpFile", 11, true},
      {u"DoubleBuffered", 12, true}, {u"VisibleDockClientCount", 13, true},
      {u"Enabled", -514, true},      {u"Cursor", 14, true},
      {u"AboutBox", -552, false},    {u"PkgFileName", 15, true},
      {u"pkgfilename", 15, true},
  };
  // Each name must map to its DISPID, and each readable member must then answer a property get
  // made by that DISPID alone; AboutBox is a method, so it is not read.
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name.begin(), row.name.end()));
    DISPID dispid = 0;
    ASSERT_EQ(com::GetDispId(control.Get(), row.name, &dispid), com::S_OK);
    EXPECT_EQ(dispid, row.dispid);
    if (!row.readable) continue;
    Variant value;
    // Zero-initialised parameters mean no arguments and no named arguments.
    com::DISPPARAMS none{};
    EXPECT_EQ(control->Invoke(dispid, com::IID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, &value,
                              nullptr, nullptr),
              com::S_OK);
  }
  DISPID unknown = 0;
  // A name the control does not have must fail with the standard unknown-name result, not with a
  // DISPID.
  EXPECT_EQ(com::GetDispId(control.Get(), u"Navigate", &unknown), com::DISP_E_UNKNOWNNAME);
  // Read-only members refuse a write.
  EXPECT_EQ(Put(control.Get(), u"Active", Variant::Bool(true)), com::DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Put(control.Get(), u"VisibleDockClientCount", Variant::I4(1)),
            com::DISP_E_MEMBERNOTFOUND);
}

// Calls slot `slot` of the interface's vtable as a function of `this` and one argument.
template <class Arg>
HRESULT CallSlot(void* object, size_t slot, Arg arg) {
  using Fn = HRESULT (*)(void*, Arg);
  // An interface pointer points at its vtable pointer, so the first word of the object gives the
  // table, and the slot is called with the object as its first argument in the place of `this`.
  void** vtable = *static_cast<void***>(object);
  return reinterpret_cast<Fn>(vtable[slot])(object, arg);
}

TEST_F(SorvaneComTest, VtableSlotsFollowTheInterfaceOrder) {
  ComPtr<com::IDispatch> control = Create();
  ComPtr<ISorvanX> sorvan = control.As<ISorvanX>();
  ASSERT_TRUE(sorvan);
  void* raw = sorvan.Get();
  // Each read-write property takes a get slot followed by a put slot, so put_Visible is kFirst+1
  // and put_AutoScroll is kFirst+3; the gaps, such as kFirst+12 to +14 before get_KeyPreview at
  // +15, belong to members that are not called here.
  constexpr size_t kFirst = 7;  // IUnknown's three and IDispatch's four
  // Writes through a put slot, reads back by name through Invoke.
  EXPECT_EQ(CallSlot(raw, kFirst + 1, com::VARIANT_FALSE), com::S_OK);  // put_Visible
  EXPECT_EQ(Get(control.Get(), u"Visible").boolVal, com::VARIANT_FALSE);
  EXPECT_EQ(CallSlot(raw, kFirst + 3, com::VARIANT_TRUE), com::S_OK);  // put_AutoScroll
  EXPECT_EQ(Get(control.Get(), u"AutoScroll").boolVal, com::VARIANT_TRUE);
  EXPECT_EQ(CallSlot(raw, kFirst + 5, com::VARIANT_TRUE), com::S_OK);  // put_AutoSize
  EXPECT_EQ(Get(control.Get(), u"AutoSize").boolVal, com::VARIANT_TRUE);
  // The explicit LONG makes the enum value travel with the slot's parameter type instead of
  // whatever type the enumerator has.
  EXPECT_EQ(CallSlot<LONG>(raw, kFirst + 7, afbRaised), com::S_OK);  // put_AxBorderStyle
  EXPECT_EQ(Get(control.Get(), u"AxBorderStyle").lVal, afbRaised);
  com::Bstr caption = com::Bstr::FromUtf8("课件.pkg");
  // Written through put_Caption and read back as PkgFileName, which proves the shared storage from
  // the vtable side.
  EXPECT_EQ(CallSlot(raw, kFirst + 9, caption.Get()), com::S_OK);  // put_Caption
  EXPECT_EQ(com::BstrToUtf8(Get(control.Get(), u"PkgFileName").bstrVal), "课件.pkg");
  EXPECT_EQ(CallSlot<ULONG>(raw, kFirst + 11, 0x00336699), com::S_OK);  // put_Color
  EXPECT_EQ(Get(control.Get(), u"Color").ulVal, 0x00336699u);
  EXPECT_EQ(CallSlot(raw, kFirst + 16, com::VARIANT_TRUE), com::S_OK);  // put_KeyPreview
  EXPECT_EQ(Get(control.Get(), u"KeyPreview").boolVal, com::VARIANT_TRUE);
  EXPECT_EQ(CallSlot<LONG>(raw, kFirst + 18, 120), com::S_OK);  // put_PixelsPerInch
  EXPECT_EQ(Get(control.Get(), u"PixelsPerInch").lVal, 120);
  EXPECT_EQ(CallSlot<LONG>(raw, kFirst + 20, poPrintToFit), com::S_OK);  // put_PrintScale
  EXPECT_EQ(Get(control.Get(), u"PrintScale").lVal, poPrintToFit);
  EXPECT_EQ(CallSlot(raw, kFirst + 22, com::VARIANT_FALSE), com::S_OK);  // put_Scaled
  EXPECT_EQ(Get(control.Get(), u"Scaled").boolVal, com::VARIANT_FALSE);
  EXPECT_EQ(CallSlot(raw, kFirst + 25, com::VARIANT_TRUE), com::S_OK);  // put_DropTarget
  EXPECT_EQ(Get(control.Get(), u"DropTarget").boolVal, com::VARIANT_TRUE);
  com::Bstr help = com::Bstr::FromUtf8("help.chm");
  EXPECT_EQ(CallSlot(raw, kFirst + 27, help.Get()), com::S_OK);  // put_HelpFile
  EXPECT_EQ(com::BstrToUtf8(Get(control.Get(), u"HelpFile").bstrVal), "help.chm");
  EXPECT_EQ(CallSlot(raw, kFirst + 29, com::VARIANT_TRUE), com::S_OK);  // put_DoubleBuffered
  EXPECT_EQ(Get(control.Get(), u"DoubleBuffered").boolVal, com::VARIANT_TRUE);
  EXPECT_EQ(CallSlot(raw, kFirst + 32, com::VARIANT_FALSE), com::S_OK);  // put_Enabled
  EXPECT_EQ(Get(control.Get(), u"Enabled").boolVal, com::VARIANT_FALSE);
  EXPECT_EQ(CallSlot<SHORT>(raw, kFirst + 34, -11), com::S_OK);  // put_Cursor
  EXPECT_EQ(Get(control.Get(), u"Cursor").iVal, -11);
  com::Bstr name = com::Bstr::FromUtf8("lesson.pkg");
  EXPECT_EQ(CallSlot(raw, kFirst + 37, name.Get()), com::S_OK);  // put_PkgFileName
  EXPECT_EQ(com::BstrToUtf8(Get(control.Get(), u"Caption").bstrVal), "lesson.pkg");
  // Reads through get slots.
  LONG count = -1;
  // Get slots take an out pointer; -1 is overwritten with the count, which is 0 for a fresh
  // control.
  EXPECT_EQ(CallSlot(raw, kFirst + 30, &count), com::S_OK);  // get_VisibleDockClientCount
  EXPECT_EQ(count, 0);
  BSTR read = nullptr;
  // The callee allocates the returned string, so the caller frees it afterwards.
  EXPECT_EQ(CallSlot(raw, kFirst + 36, &read), com::S_OK);  // get_PkgFileName
  EXPECT_EQ(com::BstrToUtf8(read), "lesson.pkg");
  com::SysFreeString(read);
}

TEST_F(SorvaneComTest, TruthValuesAndBadValuesFollowTheAutomationRules) {
  ComPtr<com::IDispatch> control = Create();
  // Any non-zero truth value counts as true and reads back as -1.
  EXPECT_EQ(Put(control.Get(), u"AutoSize", Variant::I4(5)), com::S_OK);
  EXPECT_EQ(Get(control.Get(), u"AutoSize").boolVal, com::VARIANT_TRUE);
  EXPECT_EQ(Put(control.Get(), u"AutoSize", Variant::I4(0)), com::S_OK);
  EXPECT_EQ(Get(control.Get(), u"AutoSize").boolVal, com::VARIANT_FALSE);
  // A value out of its enumeration is a failure result with a description, not a crash.
  for (const auto& [name, value] :
       {std::pair{u"AxBorderStyle", 9}, {u"PrintScale", -1}, {u"PixelsPerInch", 0}}) {
    SCOPED_TRACE(std::string(std::u16string_view(name).begin(), std::u16string_view(name).end()));
    com::EXCEPINFO error{};
    // Through IDispatch a refused value surfaces as DISP_E_EXCEPTION, and the real result,
    // E_INVALIDARG, sits in the EXCEPINFO scode.
    EXPECT_EQ(Put(control.Get(), name, Variant::I4(value), &error), com::DISP_E_EXCEPTION);
    EXPECT_EQ(error.scode, com::E_INVALIDARG);
    // The EXCEPINFO strings belong to the caller; freeing a null BSTR does nothing, so unset
    // fields are harmless.
    com::SysFreeString(error.bstrSource);
    com::SysFreeString(error.bstrDescription);
    com::SysFreeString(error.bstrHelpFile);
  }
  ComPtr<ISorvanX> sorvan = control.As<ISorvanX>();
  // Called directly on the interface, a bad value (4 here) returns E_INVALIDARG with no exception
  // wrapping.
  EXPECT_EQ(sorvan->put_AxBorderStyle(4), com::E_INVALIDARG);
  // A null out pointer is refused with E_POINTER rather than written through.
  EXPECT_EQ(sorvan->get_Visible(nullptr), com::E_POINTER);
}

TEST_F(SorvaneComTest, CaptionAndPkgFileNameAreOneValue) {
  ComPtr<com::IDispatch> control = Create();
  // Writing either name changes what the other reads; the URL is stored exactly as given.
  EXPECT_EQ(Put(control.Get(), u"Caption", Variant::Utf8("a.pkg")), com::S_OK);
  EXPECT_EQ(com::BstrToUtf8(Get(control.Get(), u"PkgFileName").bstrVal), "a.pkg");
  EXPECT_EQ(Put(control.Get(), u"PkgFileName", Variant::Utf8("http://h/b.pkg")), com::S_OK);
  EXPECT_EQ(com::BstrToUtf8(Get(control.Get(), u"Caption").bstrVal), "http://h/b.pkg");
}

TEST_F(SorvaneComTest, FontIsALiveFontObject) {
  ComPtr<com::IDispatch> control = Create();
  // Font comes back as a dispatch object whose Size and Bold can be set directly.
  Variant font = Get(control.Get(), u"Font");
  ASSERT_EQ(font.vt, com::VT_DISPATCH);
  EXPECT_EQ(Put(font.pdispVal, u"Size", Variant::R8(17)), com::S_OK);
  EXPECT_EQ(Put(font.pdispVal, u"Bold", Variant::Bool(true)), com::S_OK);
  // A second read shows the earlier changes, so both reads reach the same font state.
  Variant again = Get(control.Get(), u"Font");
  EXPECT_DOUBLE_EQ(Get(again.pdispVal, u"Size").dblVal, 17);
  EXPECT_EQ(Get(again.pdispVal, u"Bold").boolVal, com::VARIANT_TRUE);
  // Setting the property copies another font object's values.
  EXPECT_EQ(Put(font.pdispVal, u"Size", Variant::R8(9)), com::S_OK);
  // Putting a font object copies its values; since `font` was set to 9 just before, the control
  // must read 9 afterwards.
  EXPECT_EQ(Put(control.Get(), u"Font", Variant::Dispatch(font.pdispVal)), com::S_OK);
  EXPECT_DOUBLE_EQ(Get(Get(control.Get(), u"Font").pdispVal, u"Size").dblVal, 9);
}

TEST_F(SorvaneComTest, FormEventsReachTheSinkAndTheKeyComesBack) {
  QWidget window;
  window.resize(800, 600);
  ComPtr<com::IDispatch> control = Create();
  ComPtr<IPageSite> site =
      ComPtr<IPageSite>::Adopt(testing::NewTestPageSite(&window, QStringLiteral("about:blank")));
  ComPtr<IPageObject> object = control.As<IPageObject>();
  // SetClientSite builds the form inside `window`, which is why findChild can find "TSorvanX"
  // below.
  ASSERT_EQ(object->SetClientSite(site.Get()), com::S_OK);
  const RECT rect{0, 0, 770, 570};
  // 770 by 570 is the form's largest size in TheFormFitsTheElementItIsPlacedIn, so the form fills
  // the whole rectangle here.
  ASSERT_EQ(object->SetObjectRects(&rect), com::S_OK);
  window.show();

  ComPtr<com::IConnectionPointContainer> container = control.As<com::IConnectionPointContainer>();
  ComPtr<com::IConnectionPoint> point;
  // Events are offered on the connection point of the events dispinterface.
  ASSERT_EQ(container->FindConnectionPoint(DIID_ISorvanXEvents, point.Receive()), com::S_OK);
  com::IDispatch* sinkDispatch = nullptr;
  ASSERT_EQ(
      RecordingSink::Create(nullptr, com::IID_IDispatch, reinterpret_cast<void**>(&sinkDispatch)),
      com::S_OK);
  // The static_cast is possible because RecordingSink derives from IDispatch through ComClass; it
  // gives access to the recorded lists.
  RecordingSink* sink = static_cast<RecordingSink*>(sinkDispatch);
  com::DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink, &cookie), com::S_OK);

  QWidget* form = window.findChild<QWidget*>(QStringLiteral("TSorvanX"));
  ASSERT_NE(form, nullptr);
  // (5, 5) lies inside the form, so the click, the double click and the key all reach it.
  QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseDClick(form, Qt::LeftButton, {}, QPoint(5, 5));
  // With this answer set, the control receives 'B' back from the key event.
  sink->keyAnswer = 'B';
  QTest::keyClick(form, Qt::Key_A, {}, 0);
  // The paint event is sent directly instead of waiting for the window system to paint.
  QPaintEvent paint(form->rect());
  QApplication::sendEvent(form, &paint);
  const auto has = [&](DISPID dispid) {
    return std::count(sink->events.begin(), sink->events.end(), dispid) > 0;
  };
  EXPECT_TRUE(has(kOnClick));
  EXPECT_TRUE(has(kOnDblClick));
  EXPECT_TRUE(has(kOnPaint));
  ASSERT_EQ(sink->keys.size(), 1u);
  // Key_A without Shift arrives as lowercase 'a', and exactly one key event is expected.
  EXPECT_EQ(sink->keys[0], 'a');

  // Close comes first; after that every reference the test holds is dropped, so the control can go
  // and fire its last event.
  ASSERT_EQ(object->Close(), com::S_OK);
  point.Reset();
  container.Reset();
  object.Reset();
  control.Reset();
  QCoreApplication::processEvents();  // the automatic browse holds the control until it ends
  // OnDestroy must be the final event, after click, double click, key and paint.
  EXPECT_EQ(sink->events.back(), kOnDestroy);
  // Drops the reference that Create handed out; the sink has outlived the control.
  sink->Release();
}

class SorvaneServerTest : public SorvaneComTest {
 protected:
  // The base class is built first, so m_root.Root() is ready when the server's folder is chosen;
  // the server listens on 127.0.0.62.
  SorvaneServerTest() : m_server(m_root.Root() / "server", QStringLiteral("127.0.0.62")) {}
  testing::MaterialServer m_server;
};

// The address of a page in the package's folder.
QString PageBeside(const fs::path& package) {
  return QStringLiteral("file://") +
         QString::fromStdString((package.parent_path() / "page.htm").string());
}

// Embeds a control for `page` with `pkgFileName` and lets the events run until its title line
// shows something other than the progress texts; returns that text.
QString BrowseInWindow(com::ModuleLoader& loader, const QString& page, const QString& pkgFileName,
                       ComPtr<com::IDispatch>* keep = nullptr) {
  // The window is local, so the form inside it goes when the function returns, even when `keep`
  // holds the control.
  QWidget window;
  ComPtr<com::IDispatch> control;
  // Failures return marker texts instead of asserting, so the caller's EXPECT_EQ shows which step
  // failed.
  if (com::FAILED(
          loader.CreateInstance(kProgId, nullptr, com::IID_IDispatch, control.ReceiveVoid())))
    return QStringLiteral("<not created>");
  Variant name = Variant::Utf8(pkgFileName.toStdString());
  // The result is not checked; a failed write shows up later as a wrong title.
  com::InvokeByName(control.Get(), u"PkgFileName", com::DISPATCH_PROPERTYPUT,
                    std::span<Variant>(&name, 1), nullptr);
  ComPtr<IPageSite> site = ComPtr<IPageSite>::Adopt(testing::NewTestPageSite(&window, page));
  ComPtr<IPageObject> object = control.As<IPageObject>();
  object->SetClientSite(site.Get());
  // The title label exists only after SetClientSite has built the form.
  auto* title = window.findChild<QLabel*>(QStringLiteral("StaTitle"));
  if (title == nullptr) return QStringLiteral("<no form>");
  // Timer1 browses once, 200 ms after creation.
  const auto settled = [&] {
    // Settled means the title is not empty and no longer one of the progress texts, all of which
    // begin with 正在.
    return !title->text().isEmpty() && !title->text().startsWith(QStringLiteral("正在"));
  };
  if (!QTest::qWaitFor(settled, 20000)) return QStringLiteral("<still browsing>");
  const QString text = title->text();
  // The control is closed while its window still exists.
  object->Close();
  if (keep != nullptr) *keep = control;
  return text;
}

TEST_F(SorvaneServerTest, BrowseFromAnHttpPageADiskPageAndAMissingPackage) {
  ASSERT_FALSE(m_server.BaseUrl().isEmpty());
  // BuildLesson writes a package with the given title, using the third path as its scratch folder.
  BuildLesson(m_server.Www() / "Demo" / "Spring.pkg", "春晓", m_root.Root() / "s1");
  // A relative name is resolved against the page's folder: page Demo/page.htm with "Spring.pkg"
  // finds www/Demo/Spring.pkg.
  EXPECT_EQ(BrowseInWindow(m_loader, m_server.BaseUrl() + QStringLiteral("Demo/page.htm"),
                           QStringLiteral("Spring.pkg")),
            QStringLiteral("春晓"));

  const fs::path pages = m_root.Root() / "Pages";
  BuildLesson(pages / "Night.pkg", "静夜思", m_root.Root() / "s2");
  // The same lookup also works for a page on disk.
  EXPECT_EQ(BrowseInWindow(
                m_loader,
                QStringLiteral("file://") + QString::fromStdString((pages / "page.htm").string()),
                QStringLiteral("Night.pkg")),
            QStringLiteral("静夜思"));

  const QString missing = m_server.BaseUrl() + QStringLiteral("Demo/missing.pkg");
  // An absolute URL is used as it stands, and the failure title embeds it between 下载 and 失败.
  EXPECT_EQ(BrowseInWindow(m_loader, m_server.BaseUrl() + QStringLiteral("Demo/page.htm"), missing),
            QStringLiteral("下载") + missing + QStringLiteral("失败"));
}

TEST_F(SorvaneComTest, FormShowsThePackageAndTheDescriptionPaneOnDemand) {
  const fs::path package = m_root.Root() / "Pages" / "Night.pkg";
  BuildLesson(package, "静夜思", m_root.Root() / "s");
  QWidget window;
  ComPtr<com::IDispatch> control = Create();
  EXPECT_EQ(Put(control.Get(), u"PkgFileName", Variant::Utf8("Night.pkg")), com::S_OK);
  ComPtr<IPageSite> site = ComPtr<IPageSite>::Adopt(testing::NewTestPageSite(
      &window, QStringLiteral("file://") +
                   QString::fromStdString((m_root.Root() / "Pages" / "page.htm").string())));
  ComPtr<IPageObject> object = control.As<IPageObject>();
  ASSERT_EQ(object->SetClientSite(site.Get()), com::S_OK);
  // These widgets are found by their object names, all inside the form that SetClientSite built in
  // `window`.
  auto* title = window.findChild<QLabel*>(QStringLiteral("StaTitle"));
  auto* play = window.findChild<QToolButton*>(QStringLiteral("sbplay"));
  auto* save = window.findChild<QToolButton*>(QStringLiteral("sbsave"));
  auto* describe = window.findChild<QCheckBox*>(QStringLiteral("checkabs"));
  auto* pane = window.findChild<QWidget*>(QStringLiteral("pshow"));
  auto* memo = window.findChild<QTextEdit*>(QStringLiteral("riched"));
  ASSERT_TRUE(title && play && save && describe && pane && memo);
  EXPECT_EQ(play->toolTip(), QStringLiteral("开始浏览"));
  EXPECT_EQ(save->toolTip(), QStringLiteral("文件另存为"));
  // Saving is disabled until a package has been shown.
  EXPECT_FALSE(save->isEnabled());

  // Timer1 browses once without a click.
  EXPECT_TRUE(QTest::qWaitFor([&] { return title->text() == QStringLiteral("静夜思"); }, 20000))
      << title->text().toStdString();
  EXPECT_EQ(title->toolTip(), QStringLiteral("静夜思"));
  // Once browsing has finished, play is disabled, save is enabled and this control has counted
  // itself once.
  EXPECT_FALSE(play->isEnabled());
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(Counter(), std::optional<std::string>("1"));

  EXPECT_FALSE(describe->isChecked());
  EXPECT_TRUE(pane->isHidden());
  // The check box toggles the pane, and the description text contains the package's title line.
  describe->click();
  EXPECT_FALSE(pane->isHidden());
  EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("标题=静夜思")));
  describe->click();
  EXPECT_TRUE(pane->isHidden());
  object->Close();
}

// A page host process with a control browsing `package` from a page beside it.
class HostProcess {
 public:
  explicit HostProcess(const fs::path& package, const QStringList& options = {}) {
    // Merged channels let WaitForTitle and Output also see what the host writes to stderr.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(
        QStringLiteral(SORVANE_TEST_HOST),
        QStringList{PageBeside(package), QString::fromStdString(package.filename())} + options);
  }
  ~HostProcess() { Stop(); }
  QProcess& Process() { return m_process; }
  // Waits for a title line holding `text`.
  bool WaitForTitle(const QString& text) {
    // Output is collected across reads because a title line can arrive in pieces; the loop gives
    // up when no output comes for 30 s or the process ends.
    while (m_process.waitForReadyRead(30000)) {
      m_output += QString::fromUtf8(m_process.readAll());
      if (m_output.contains(QStringLiteral("title: ") + text)) return true;
    }
    return false;
  }
  void Stop() {
    if (m_process.state() == QProcess::NotRunning) return;
    // When its input closes, the host reads end of file and quits.
    m_process.closeWriteChannel();  // the host ends when its input closes
    // A host that does not finish within 30 s is killed, so the test never hangs on it.
    if (!m_process.waitForFinished(30000)) m_process.kill();
  }
  const QString& Output() const { return m_output; }

 private:
  QProcess m_process;
  QString m_output;
};

TEST_F(SorvaneComTest, LimitOfThreeAndFirstControlAcrossProcesses) {
  const fs::path package = m_root.Root() / "lesson.pkg";
  BuildLesson(package, "第三课", m_root.Root() / "s");
  // This file under webtemp must be removed by the first control, as checked at the end of the
  // test.
  testing_support::WriteFileBytes(m_root.Root() / "home" / "c" / "webtemp" / "left" / "a.htm", "x");
  {
    std::vector<std::unique_ptr<HostProcess>> hosts;
    // Each host must show the title before the next one starts, so the counter climbs one step at
    // a time to 3.
    for (int i = 0; i < 3; ++i) {
      hosts.push_back(std::make_unique<HostProcess>(package));
      ASSERT_TRUE(hosts.back()->WaitForTitle(QStringLiteral("第三课")))
          << hosts.back()->Output().toStdString();
    }
    EXPECT_EQ(Counter(), std::optional<std::string>("3"));
    // A control in this process is not the first one: the counter stays, and stops it.
    EXPECT_EQ(BrowseInWindow(m_loader, PageBeside(package), QStringLiteral("lesson.pkg")),
              QStringLiteral("同时只能浏览三条素材，请<关闭>其他素材浏览窗口"));
    EXPECT_EQ(Counter(), std::optional<std::string>("3"));
  }
  QCoreApplication::processEvents();  // this process's control goes once its browse has ended
  // Each host's control counted down when it went; this process's control too (never below 0).
  EXPECT_EQ(Counter(), std::optional<std::string>("0"));
  // A stale value of 2 with no control alive stands for a count that was never taken back down.
  reg::WriteString(kUser, common::kViewerRegistryKey, "CurActive", "2");  // left by a crash
  // With no other control alive, the next one starts afresh.
  ComPtr<com::IDispatch> control = Create();
  EXPECT_EQ(Counter(), std::optional<std::string>("0"));
  EXPECT_FALSE(fs::exists(m_root.Root() / "home" / "c" / "webtemp" / "left"));
}

// A page may hold many controls and only three browse: the others must not pay for a browser,
// and their buttons that act on one must cope without it.
TEST_F(SorvaneComTest, OnlyControlsThatShowSomethingMakeABrowser) {
  const fs::path package = m_root.Root() / "lesson.pkg";
  BuildLesson(package, "第四课", m_root.Root() / "s");
  QWidget window;
  std::vector<ComPtr<IPageObject>> objects;
  // Each control gets its own site in the same window; `control` goes out of scope each round, but
  // `objects` keeps the control alive.
  for (int i = 0; i < 4; ++i) {
    ComPtr<com::IDispatch> control = Create();
    ASSERT_EQ(Put(control.Get(), u"PkgFileName", Variant::Utf8("lesson.pkg")), com::S_OK);
    ComPtr<IPageSite> site =
        ComPtr<IPageSite>::Adopt(testing::NewTestPageSite(&window, PageBeside(package)));
    objects.push_back(control.As<IPageObject>());
    ASSERT_EQ(objects.back()->SetClientSite(site.Get()), com::S_OK);
  }
  const QList<QWidget*> forms = window.findChildren<QWidget*>(QStringLiteral("TSorvanX"));
  ASSERT_EQ(forms.size(), 4);
  const auto titleOf = [](QWidget* form) {
    return form->findChild<QLabel*>(QStringLiteral("StaTitle"))->text();
  };
  const QString refused = QStringLiteral("同时只能浏览三条素材，请<关闭>其他素材浏览窗口");
  // Waits until every form has either shown the title or been refused; no form is left mid-browse.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return std::all_of(forms.begin(), forms.end(), [&](QWidget* form) {
          return titleOf(form) == QStringLiteral("第四课") || titleOf(form) == refused;
        });
      },
      30000));
  int browsing = 0;
  for (QWidget* form : forms) {
    const bool shown = titleOf(form) == QStringLiteral("第四课");
    browsing += shown ? 1 : 0;
    // A form that shows the package has exactly one browser, and a refused form has none.
    EXPECT_EQ(form->findChildren<QWebEngineView*>().size(), shown ? 1 : 0)
        << titleOf(form).toStdString();
    if (shown) continue;
    // On a refused form these buttons must work without a browser and must not create one.
    form->findChild<QToolButton*>(QStringLiteral("ToolButton4"))->click();
    form->findChild<QCheckBox*>(QStringLiteral("checkabs"))->click();
    EXPECT_TRUE(form->findChildren<QWebEngineView*>().isEmpty());
  }
  // Exactly three of the four forms browse.
  EXPECT_EQ(browsing, 3);
  // Closes the controls in the reverse order of their creation.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) (*it)->Close();
}

TEST_F(SorvaneComTest, BrokenCounterRefusesCreation) {
  // A value that is not a number cannot be counted.
  reg::WriteString(kUser, common::kViewerRegistryKey, "CurActive", "viele");
  ComPtr<com::IDispatch> control;
  // Creation then fails with E_FAIL, no control comes back, and the stored value is left
  // untouched.
  EXPECT_EQ(m_loader.CreateInstance(kProgId, nullptr, com::IID_IDispatch, control.ReceiveVoid()),
            com::E_FAIL);
  EXPECT_FALSE(control);
  EXPECT_EQ(Counter(), std::optional<std::string>("viele"));
}

TEST_F(SorvaneComTest, AHostilePackageReachesOnlyItsOwnFilesAndItsTitleIsText) {
  package_viewing::testing::EscapeCatchers catchers(QStringLiteral("127.0.0.64"));
  ASSERT_TRUE(catchers.Listening());
  const fs::path pages = m_root.Root() / "Pages";
  auto members =
      package_viewing::testing::WriteHostileMaterial(m_root.Root() / "m", catchers).members;
  // Markup in the title would load what it names (3000 pixels here, /dev/zero for an attacker).
  const QString title =
      QStringLiteral("probe<img src=\"file:///nowhere.png\" width=\"3000\" height=\"3000\">");
  // The description names index.htm as the entry page and gives subject and title lines separated
  // by CRLF; the title carries markup.
  members.emplace("pkg.spn", testing::Description(
                                 "index.htm", "学科=语文\r\n标题=" + title.toStdString() + "\r\n"));
  testing::BuildPackage(pages / "probe.pkg", members, m_root.Root() / "s");

  QWidget window;
  ComPtr<com::IDispatch> control = Create();
  EXPECT_EQ(Put(control.Get(), u"PkgFileName", Variant::Utf8("probe.pkg")), com::S_OK);
  ComPtr<IPageSite> site =
      ComPtr<IPageSite>::Adopt(testing::NewTestPageSite(&window, PageBeside(pages / "probe.pkg")));
  ComPtr<IPageObject> object = control.As<IPageObject>();
  ASSERT_EQ(object->SetClientSite(site.Get()), com::S_OK);
  auto* label = window.findChild<QLabel*>(QStringLiteral("StaTitle"));
  ASSERT_NE(label, nullptr);
  // The label must show the title's markup exactly as written, i.e. as plain text.
  ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() == title; }, 20000))
      << label->text().toStdString();
  auto* browser = window.findChild<QWebEngineView*>(QStringLiteral("MyBrowser"));
  ASSERT_NE(browser, nullptr);
  // ExpectFencedIn checks the browser's page against the catchers.
  package_viewing::testing::ExpectFencedIn(browser->page(), catchers);

  // A rendered 3000-pixel image would make the label far taller than 100.
  EXPECT_LT(label->sizeHint().height(), 100);
  QTextDocument hint;
  // Parsing the tooltip as HTML gives back the raw title only if the markup in it was escaped.
  hint.setHtml(label->toolTip());
  EXPECT_EQ(hint.toPlainText().toStdString(), title.toStdString());
  object->Close();
}

TEST_F(SorvaneComTest, TheFormFitsTheElementItIsPlacedIn) {
  QWidget window;
  window.resize(1200, 900);
  ComPtr<com::IDispatch> control = Create();
  ComPtr<IPageSite> site =
      ComPtr<IPageSite>::Adopt(testing::NewTestPageSite(&window, QStringLiteral("about:blank")));
  ComPtr<IPageObject> object = control.As<IPageObject>();
  ASSERT_EQ(object->SetClientSite(site.Get()), com::S_OK);
  auto* form = window.findChild<QWidget*>(QStringLiteral("TSorvanX"));
  ASSERT_NE(form, nullptr);
  const struct {
    const char* name;
    RECT element;
    QRect form;
  } rows[] = {
      {"smaller than the form's own size", {10, 20, 310, 170}, QRect(10, 20, 300, 150)},
      {"between", {0, 0, 600, 500}, QRect(0, 0, 600, 500)},
      {"larger than the form's largest size", {5, 5, 1105, 805}, QRect(5, 5, 770, 570)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The form's geometry must follow every call, not only the first.
    ASSERT_EQ(object->SetObjectRects(&row.element), com::S_OK);
    EXPECT_EQ(form->geometry(), row.form);
  }
  object->Close();
}

// Counts the questions asked of other processes' controls.
class CountingFinder final : public platform::InstanceFinder {
 public:
  // Records each title asked about and answers that no such control lives in another process.
  bool Find(const QString& title) override {
    asked.push_back(title);
    return false;
  }
  bool Raise(const QString&) override { return false; }
  bool CloseAndWait(const QString&) override { return false; }
  std::vector<QString> asked;
};

TEST(ControlPresence, ControlsOfThisProcessAreKnownWithoutAsking) {
  // Asking a control of this process through its socket waits for an answer only this thread
  // could give: every control on a page waited 5 s for each one before it.
  ControlPresence first;
  ControlPresence second;
  CountingFinder finder;
  // Before anything has been announced, no other live control is known.
  EXPECT_FALSE(AnyOtherLiveControl(finder, first.Title()));
  // After the announcement, `second` sees `first` as live, while `first` does not count itself.
  ASSERT_TRUE(first.Announce());
  EXPECT_TRUE(AnyOtherLiveControl(finder, second.Title()));
  EXPECT_FALSE(AnyOtherLiveControl(finder, first.Title()));
  // section(., 0, 0) is the part of first's title before its first dot; no question put to the
  // finder may start with it, so this process's controls are never asked through the finder.
  for (const QString& title : finder.asked)
    EXPECT_FALSE(title.startsWith(first.Title().section(QLatin1Char('.'), 0, 0)))
        << title.toStdString();
}

TEST_F(SorvaneComTest, AnUnpreparedHostGetsAClearFailureNotACrash) {
  const fs::path package = m_root.Root() / "lesson.pkg";
  BuildLesson(package, "x", m_root.Root() / "s");
  HostProcess host(package, {QStringLiteral("--unprepared")});
  // Allows up to 60 s, because the host has to fail and exit on its own.
  ASSERT_TRUE(host.Process().waitForFinished(60000));
  // Channels are merged, so this also holds the host's stderr messages.
  const QString output = QString::fromUtf8(host.Process().readAll());
  EXPECT_EQ(host.Process().exitStatus(), QProcess::NormalExit) << output.toStdString();
  // Exit code 2 is what the host returns after a failed step.
  EXPECT_EQ(host.Process().exitCode(), 2) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("creating Sorvane.SorvanX failed (0x800401f0)")))
      << output.toStdString();
  // The message must name the attribute that the unprepared host left unset.
  EXPECT_TRUE(output.contains(QStringLiteral("AA_ShareOpenGLContexts"))) << output.toStdString();
}

}  // namespace
}  // namespace sorvane
