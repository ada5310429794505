// The page host tests' stand-in control (see fake_control.h).
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <filesystem>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/registration.h"
#include "sorvane/host/hosted_control_ids.h"
#include "sorvane/host/tests/fake_control.h"
#include "sorvane/page_embedding.h"

using namespace platform::com;
using namespace sorvane;
using namespace sorvane::host::test;

namespace {

// The fake control's dispatch interface under its own interface identifier; FakeControl and
// NotEmbeddable both implement these pure virtuals, and Members() supplies the table that maps the
// names the tests invoke ("Calls", "FireClick" and so on) to them.
struct IFakeControl : IDispatch {
  static constexpr IID kIid = {
      0x6A0D2C13, 0x3B4E, 0x4F50, {0x8A, 0x61, 0x7B, 0x8C, 0x9D, 0xAE, 0xBF, 0x03}};
  static const MemberTable& Members();
  virtual HRESULT get_PkgFileName(BSTR* value) = 0;
  virtual HRESULT put_PkgFileName(BSTR value) = 0;
  virtual HRESULT get_Calls(BSTR* value) = 0;
  virtual HRESULT get_SiteAddress(BSTR* value) = 0;
  virtual HRESULT FireClick() = 0;
  virtual HRESULT AskClose() = 0;
};

const MemberTable& IFakeControl::Members() {
  // The PkgFileName getter and setter share DISPID 15 and differ only as property get and put; the
  // test-only members use 100 to 103. The array and table are static constexpr, so they are built
  // once and returned by reference on every call.
  static constexpr DispatchMember kMembers[] = {
      PropertyGet<&IFakeControl::get_PkgFileName>("PkgFileName", 15),
      PropertyPut<&IFakeControl::put_PkgFileName>("PkgFileName", 15),
      PropertyGet<&IFakeControl::get_Calls>("Calls", 100),
      PropertyGet<&IFakeControl::get_SiteAddress>("SiteAddress", 101),
      Method<&IFakeControl::FireClick>("FireClick", 102),
      Method<&IFakeControl::AskClose>("AskClose", 103),
  };
  static constexpr MemberTable kTable{"IFakeControl", kMembers};
  return kTable;
}

// Implements the embedding interface (SetClientSite, SetObjectRects, Close) and a connection point
// container alongside the dispatch interface. Every host call passes through Log, so a test reads
// the exact call order back through the Calls property.
class FakeControl final
    : public ComClass<FakeControl, IFakeControl, IPageObject, IConnectionPointContainer> {
 public:
  // m_events refers to the connection point added for the viewer's events interface; the host's
  // sink connects there, FireClick fires through it, and SetObjectRects reports its
  // ConnectionCount.
  explicit FakeControl(IUnknown* outer)
      : ComClass(outer), m_events(AddConnectionPoint(host::kSorvanXEventsIid)) {}
  // m_window is null once Close or the parent's destruction has removed the frame, so this delete
  // then acts on null; the site reference taken in SetClientSite is dropped here if the host never
  // detached.
  ~FakeControl() {
    delete m_window.data();
    if (m_site) m_site->Release();
  }

  HRESULT get_PkgFileName(BSTR* value) override {
    *value = Utf8ToBstr(m_pkgFileName);
    return S_OK;
  }
  // "refuse" is rejected before anything is stored or logged, so Calls shows no PkgFileName entry
  // for it; through the dispatch layer the hosted-control test sees this as DISP_E_EXCEPTION.
  HRESULT put_PkgFileName(BSTR value) override {
    const std::string text = BstrToUtf8(value);
    if (text == "refuse") return E_INVALIDARG;
    m_pkgFileName = text;
    Log("PkgFileName=" + text);
    return S_OK;
  }
  HRESULT get_Calls(BSTR* value) override {
    *value = Utf8ToBstr(m_calls);
    return S_OK;
  }
  HRESULT get_SiteAddress(BSTR* value) override {
    *value = Utf8ToBstr(m_siteAddress);
    return S_OK;
  }
  // With no sink connected, for example after the host unadvised on Close, the hosted-control test
  // still expects S_OK here and no event to arrive.
  HRESULT FireClick() override { return m_events.Fire(host::kOnClick, {}); }
  // Without a site (before SetClientSite, or after SetClientSite(null)) this returns E_UNEXPECTED,
  // which is how the test tells the host detached.
  HRESULT AskClose() override { return m_site ? m_site->RequestClose() : E_UNEXPECTED; }

  // A null site only detaches. A non-null site is logged, held, asked for the page address
  // (m_siteAddress keeps the old value if that fails) and then for the parent widget; if GetWindow
  // fails, the site stays held and the failure is returned with no window built.
  HRESULT SetClientSite(IPageSite* site) override {
    if (site == nullptr) {
      Log("SetClientSite(null)");
      if (m_site) m_site->Release();
      m_site = nullptr;
      return S_OK;
    }
    Log("SetClientSite");
    // AddRef before releasing the old site, so passing the site already held cannot drop its count
    // to zero in between.
    site->AddRef();
    if (m_site) m_site->Release();
    m_site = site;
    BSTR address = nullptr;
    if (SUCCEEDED(site->GetPageAddress(&address))) m_siteAddress = BstrToUtf8(address);
    SysFreeString(address);
    void* parent = nullptr;
    const HRESULT hr = site->GetWindow(&parent);
    if (FAILED(hr)) return hr;
    BuildWindow(static_cast<QWidget*>(parent));
    return S_OK;
  }
  // Each call logs the rectangle and how many sinks are connected at that moment; that count is
  // how the host test proves its sink was connected after the first placement. The rectangle holds
  // edges, so {10,20,410,320} becomes geometry (10,20,400,300).
  HRESULT SetObjectRects(const sorvane::RECT* position) override {
    if (position == nullptr) return E_POINTER;
    Log("SetObjectRects(" + std::to_string(position->left) + "," + std::to_string(position->top) +
        "," + std::to_string(position->right) + "," + std::to_string(position->bottom) +
        ") sinks=" + std::to_string(m_events.ConnectionCount()));
    // No frame exists if GetWindow failed or after Close; the call is still logged and succeeds.
    if (m_window)
      m_window->setGeometry(position->left, position->top, position->right - position->left,
                            position->bottom - position->top);
    return S_OK;
  }
  // Only the frame goes; the site stays held until the host follows with SetClientSite(null), the
  // order the tests expect.
  HRESULT Close() override {
    Log("Close");
    delete m_window.data();
    return S_OK;
  }

 private:
  // Joins entries with ";" and no leading separator: logging "a" then "b" gives "a;b".
  void Log(const std::string& call) { m_calls += (m_calls.empty() ? "" : ";") + call; }

  // Replaces any earlier frame so a second SetClientSite leaves one window. The title and the
  // optional browser read m_pkgFileName now, so they reflect PkgFileName only if it was set before
  // SetClientSite.
  void BuildWindow(QWidget* parent) {
    delete m_window.data();
    auto* window = new QFrame(parent);
    window->setObjectName(QStringLiteral("FakeControlWindow"));
    window->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(window);
    auto* title = new QLabel(QString::fromStdString(m_pkgFileName), window);
    title->setObjectName(QStringLiteral("StaTitle"));
    layout->addWidget(title);
    std::error_code error;
    // The error_code overload makes a bad path count as "not a file" instead of throwing; a
    // relative name such as "lesson.pkg" is tested against the process's current directory.
    if (!m_pkgFileName.empty() && std::filesystem::is_regular_file(m_pkgFileName, error)) {
      auto* browser = new QWebEngineView(window);
      browser->setObjectName(QStringLiteral("MyBrowser"));
      layout->addWidget(browser, 1);
      browser->load(QUrl::fromLocalFile(QString::fromStdString(m_pkgFileName)));
    }
    // A widget created under a parent that is already visible stays hidden until it is shown
    // explicitly.
    window->show();
    m_window = window;
  }

  ConnectionPoint& m_events;
  std::string m_pkgFileName;
  std::string m_calls;
  std::string m_siteAddress;
  // One reference, held from SetClientSite until SetClientSite(null) or destruction.
  IPageSite* m_site = nullptr;
  // QPointer becomes null when the frame is destroyed elsewhere, for example with its parent
  // widget.
  QPointer<QFrame> m_window;
};

// The dispatch interface alone: a class a page names that cannot be embedded.
class NotEmbeddable final : public ComClass<NotEmbeddable, IFakeControl> {
 public:
  // Lacks the embedding interface, so the host's query for it fails with E_NOINTERFACE; the
  // methods below just return S_OK with null strings.
  explicit NotEmbeddable(IUnknown* outer) : ComClass(outer) {}
  HRESULT get_PkgFileName(BSTR* value) override {
    *value = nullptr;
    return S_OK;
  }
  HRESULT put_PkgFileName(BSTR) override { return S_OK; }
  HRESULT get_Calls(BSTR* value) override {
    *value = nullptr;
    return S_OK;
  }
  HRESULT get_SiteAddress(BSTR* value) override {
    *value = nullptr;
    return S_OK;
  }
  HRESULT FireClick() override { return S_OK; }
  HRESULT AskClose() override { return S_OK; }
};

// The only classes DllGetClassObject serves from this module.
constexpr ClassEntry kClasses[] = {
    {kFakeControlClsid, &FakeControl::Create<>},
    {kNotEmbeddableClsid, &NotEmbeddable::Create<>},
};

// Only the embeddable class is marked as a control; NotEmbeddable keeps the default.
constexpr ClassRegistration kRegistrations[] = {
    {.clsid = kFakeControlClsid,
     .description = "Fake page control",
     .progId = "PageHostTest.FakeControl.1",
     .versionIndependentProgId = "PageHostTest.FakeControl",
     .isControl = true},
    {.clsid = kNotEmbeddableClsid,
     .description = "Not embeddable",
     .progId = "PageHostTest.NotEmbeddable.1",
     .versionIndependentProgId = "PageHostTest.NotEmbeddable"},
};

}  // namespace

QELDA_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return GetClassObject(kClasses, clsid, iid, object);
}

QELDA_COM_EXPORT HRESULT DllCanUnloadNow() { return CanUnloadModule(); }

QELDA_COM_EXPORT HRESULT DllRegisterServer() {
  // The module finds its own file from the address of one of its functions and registers each
  // class under that path.
  const std::filesystem::path self =
      ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  for (const ClassRegistration& entry : kRegistrations) {
    const HRESULT hr = RegisterClass(entry, self);
    // Stops at the first failure; entries registered before it stay registered.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

QELDA_COM_EXPORT HRESULT DllUnregisterServer() {
  // Tries every entry even after a failure and returns the last failing result.
  HRESULT result = S_OK;
  for (const ClassRegistration& entry : kRegistrations) {
    const HRESULT hr = UnregisterClass(entry);
    if (FAILED(hr)) result = hr;
  }
  return result;
}
