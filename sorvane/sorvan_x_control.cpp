// The SorvanX control object.
#include "sorvane/sorvan_x_control.h"

#include <QApplication>
#include <QTimer>

#include <exception>
#include <stdexcept>

#include "package_viewing/web/engine_setup.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace sorvane {
namespace {

namespace com = platform::com;

// VARIANT_BOOL true is VARIANT_TRUE, not 1, so callers that compare with VARIANT_TRUE see a match.
VARIANT_BOOL ToVariantBool(bool value) { return value ? com::VARIANT_TRUE : com::VARIANT_FALSE; }

// A member's body: a thrown exception becomes a failure HRESULT, never crosses the interface.
template <class F>
HRESULT Guarded(F&& body) {
  // bad_alloc maps to E_OUTOFMEMORY, other standard exceptions to E_FAIL passed to ReportError
  // with their message, and anything else to a bare E_FAIL.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return com::E_OUTOFMEMORY;
  } catch (const std::exception& error) {
    return com::ReportError(com::E_FAIL, error.what());
  } catch (...) {
    return com::E_FAIL;
  }
}

// A null out pointer is E_POINTER; a null BSTR counts as out of memory only when the text was not
// empty, since empty text may convert to a null BSTR.
HRESULT PutBstr(BSTR* out, const QString& text) {
  if (out == nullptr) return com::E_POINTER;
  *out = com::Utf8ToBstr(text.toStdString());
  return *out == nullptr && !text.isEmpty() ? com::E_OUTOFMEMORY : com::S_OK;
}

QString FromBstr(BSTR text) { return QString::fromStdString(com::BstrToUtf8(text)); }

}  // namespace

// The form is built with hooks back into this object; the font link copies the form's font and
// applies later changes through a QPointer, so a font object that outlives the form changes
// nothing.
SorvanXControl::SorvanXControl(IUnknown* outer, FormServices services)
    : ComClass(outer), m_events(AddConnectionPoint(DIID_ISorvanXEvents)) {
  m_form = new TSorvanX(Hooks(), std::move(services));
  m_font = std::make_shared<FontLink>();
  m_font->font = m_form->font();
  QPointer<TSorvanX> form = m_form;
  m_font->apply = [form](const QFont& font) {
    if (form) form->setFont(font);
  };
  // The first control of this user, in any process, starts the session afresh.
  platform::LocalSocketInstanceFinder finder;
  // The check for other live controls runs before this one announces itself, so it cannot find
  // itself; its answer decides whether the session starts afresh.
  const bool first = !AnyOtherLiveControl(finder, m_presence.Title());
  m_presence.Announce();
  // When the form cannot be created it is deleted here and the constructor throws, so no object is
  // left whose destructor would destroy the session.
  if (!m_form->ActiveFormCreate(first)) {
    delete m_form;
    throw std::runtime_error("CurActive is not a number");
  }
  // OnCreate fires only once the form is set up; FireEvent does nothing while no sink is
  // connected.
  m_created = true;
  FireEvent(kOnCreate);
}

// OnDestroy goes out first, while the form still exists; clearing the font link's apply keeps a
// font object still held elsewhere from reaching the form.
SorvanXControl::~SorvanXControl() {
  FireEvent(kOnDestroy);
  m_font->apply = nullptr;
  if (m_form) {
    // The session is destroyed before the form that carries it is deleted; m_form is a QPointer,
    // so a form already deleted through its parent is skipped.
    m_form->Session().Destroy();
    delete m_form;
  }
}

HRESULT SorvanXControl::CreateInstance(IUnknown* outer, com::REFIID iid, void** object) {
  // This check comes before any widget work: without a widget application, creation fails with
  // E_UNEXPECTED and a null object.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    if (object != nullptr) *object = nullptr;
    return com::E_UNEXPECTED;  // a control needs its host's widgets
  }
  // The browser engine crashes when it starts in a host that did not share its OpenGL contexts,
  // and package pages need their scheme and WebRTC kept off: without them, no control.
  const QStringList missing = package_viewing::PrepareWebEngineLate();
  if (!missing.isEmpty()) {
    if (object != nullptr) *object = nullptr;
    const std::string message = "the host is not prepared for web content: " +
                                missing.join(QStringLiteral("; ")).toStdString();
    qWarning("sorvane: %s", message.c_str());
    return com::ReportError(kHostNotPrepared, message);
  }
  return Create(outer, iid, object);
}

// The hooks capture this and are held by the form, which this object deletes in its destructor.
FormHooks SorvanXControl::Hooks() {
  FormHooks hooks;
  // Without a site, or when the site fails to answer, the page address is nullopt.
  hooks.pageAddress = [this]() -> std::optional<QString> {
    if (!m_site) return std::nullopt;
    com::Bstr address;
    if (com::FAILED(m_site->GetPageAddress(address.Receive()))) return std::nullopt;
    return QString::fromStdString(com::BstrToUtf8(address.Get()));
  };
  hooks.requestClose = [this] {
    if (m_site) m_site->RequestClose();
  };
  hooks.fire = [this](int dispid) { FireEvent(dispid); };
  hooks.keyPress = [this](short key) { return FireKeyPress(key); };
  // holdControl and releaseControl bracket a Browse: the AddRef keeps this object alive while the
  // page's events run during a download.
  hooks.holdControl = [this] { AddRef(); };
  // Released from the event loop: the last reference may go, and the form's handler that
  // browsed is still on the stack now.
  hooks.releaseControl = [this] {
    // A zero-length timer on the application object runs Release once control is back in the event
    // loop.
    QTimer::singleShot(0, QCoreApplication::instance(), [this] { Release(); });
  };
  return hooks;
}

void SorvanXControl::FireEvent(int dispid) {
  // With no sinks nothing is fired and the reference count is left untouched.
  if (m_events.ConnectionCount() == 0) return;
  AddRef();  // a sink may release its last reference to us while we fire
  m_events.Fire(dispid, {});
  // kOnDestroy is fired only from the destructor; there the AddRef is left unmatched, so no
  // Release runs on an object already being destroyed.
  if (dispid != kOnDestroy) Release();
}

short SorvanXControl::FireKeyPress(short key) {
  if (m_events.ConnectionCount() == 0) return key;
  SHORT value = key;
  // The key goes by reference, so a sink can change it; the value after firing, possibly 0, is
  // what the form acts on.
  com::Variant argument = com::Variant::RefI2(&value);
  AddRef();
  m_events.Fire(kOnKeyPress, std::span<com::Variant>(&argument, 1));
  Release();
  return value;
}

// ---- ISorvanX ---------------------------------------------------------------------------------

HRESULT SorvanXControl::get_Visible(VARIANT_BOOL* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = ToVariantBool(!m_form->isHidden());
  return com::S_OK;
}
HRESULT SorvanXControl::put_Visible(VARIANT_BOOL value) {
  return Guarded([&] {
    m_form->setVisible(value != 0);
    return com::S_OK;
  });
}
HRESULT SorvanXControl::get_AutoScroll(VARIANT_BOOL* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = ToVariantBool(m_form->Stored().autoScroll);
  return com::S_OK;
}
HRESULT SorvanXControl::put_AutoScroll(VARIANT_BOOL value) {
  m_form->Stored().autoScroll = value != 0;
  return com::S_OK;
}
HRESULT SorvanXControl::get_AutoSize(VARIANT_BOOL* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = ToVariantBool(m_form->Stored().autoSize);
  return com::S_OK;
}
HRESULT SorvanXControl::put_AutoSize(VARIANT_BOOL value) {
  m_form->Stored().autoSize = value != 0;
  return com::S_OK;
}
HRESULT SorvanXControl::get_AxBorderStyle(LONG* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = m_form->Stored().borderStyle;
  return com::S_OK;
}
HRESULT SorvanXControl::put_AxBorderStyle(LONG value) {
  // Only 0 to 3 are accepted; ApplyBorderStyle stores the value and sets the form's edge.
  if (value < afbNone || value > afbRaised)
    return com::ReportError(com::E_INVALIDARG, "AxBorderStyle: afbNone (0) to afbRaised (3)");
  return Guarded([&] {
    m_form->ApplyBorderStyle(value);
    return com::S_OK;
  });
}
// Caption is the package file name under another name, so both properties read and write the same
// value.
HRESULT SorvanXControl::get_Caption(BSTR* value) { return get_PkgFileName(value); }
HRESULT SorvanXControl::put_Caption(BSTR value) { return put_PkgFileName(value); }
HRESULT SorvanXControl::get_Color(ULONG* value) {
  if (value == nullptr) return com::E_POINTER;
  // Example: red 0x12, green 0x34 and blue 0x56 give 0x00563412.
  const QColor color = m_form->palette().color(QPalette::Window);
  // OLE colours are 0x00BBGGRR.
  *value = static_cast<ULONG>(color.red()) | (static_cast<ULONG>(color.green()) << 8) |
           (static_cast<ULONG>(color.blue()) << 16);
  return com::S_OK;
}
HRESULT SorvanXControl::put_Color(ULONG value) {
  return Guarded([&] {
    QPalette palette = m_form->palette();
    // With the high bit set the value is a system colour index; every index gives the application
    // palette's window colour.
    if (value & 0x80000000u) {
      // A system colour index: the desktop's own window colour.
      palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    } else {
      // Plain colours unpack the other way round: 0x00563412 gives red 0x12, green 0x34 and blue
      // 0x56; bits above the blue byte are ignored.
      palette.setColor(QPalette::Window,
                       QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF));
    }
    m_form->setPalette(palette);
    return com::S_OK;
  });
}
HRESULT SorvanXControl::get_Font(IDispatch** value) {
  if (value == nullptr) return com::E_POINTER;
  *value = nullptr;
  return Guarded([&] {
    // The form's current font is copied into the shared link first, so the new font object starts
    // from what the form shows and writes back through the link.
    m_font->font = m_form->font();
    return FontObject::Create(nullptr, IFontDisp::kIid, reinterpret_cast<void**>(value), m_font);
  });
}
HRESULT SorvanXControl::SetFont(IDispatch* value) {
  if (value == nullptr) return com::E_POINTER;
  return Guarded([&] {
    // FontFromDispatch starts from the form's font, and the result also goes into the link, so
    // get_Font hands out the same font afterwards.
    m_font->font = FontFromDispatch(value, m_form->font());
    m_form->setFont(m_font->font);
    return com::S_OK;
  });
}
HRESULT SorvanXControl::put_Font(IDispatch* value) { return SetFont(value); }
HRESULT SorvanXControl::putref_Font(IDispatch* value) { return SetFont(value); }
HRESULT SorvanXControl::get_KeyPreview(VARIANT_BOOL* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = ToVariantBool(m_form->Stored().keyPreview);
  return com::S_OK;
}
HRESULT SorvanXControl::put_KeyPreview(VARIANT_BOOL value) {
  m_form->Stored().keyPreview = value != 0;
  return com::S_OK;
}
HRESULT SorvanXControl::get_PixelsPerInch(LONG* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = m_form->Stored().pixelsPerInch;
  return com::S_OK;
}
HRESULT SorvanXControl::put_PixelsPerInch(LONG value) {
  // Zero and negative values are refused with an error message, and the stored value stays.
  if (value <= 0) return com::ReportError(com::E_INVALIDARG, "PixelsPerInch must be positive");
  m_form->Stored().pixelsPerInch = value;
  return com::S_OK;
}
HRESULT SorvanXControl::get_PrintScale(LONG* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = m_form->Stored().printScale;
  return com::S_OK;
}
HRESULT SorvanXControl::put_PrintScale(LONG value) {
  // Only 0 to 2 are accepted; the value is only stored, nothing on the form changes.
  if (value < poNone || value > poPrintToFit)
    return com::ReportError(com::E_INVALIDARG, "PrintScale: poNone (0) to poPrintToFit (2)");
  m_form->Stored().printScale = value;
  return com::S_OK;
}
HRESULT SorvanXControl::get_Scaled(VARIANT_BOOL* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = ToVariantBool(m_form->Stored().scaled);
  return com::S_OK;
}
HRESULT SorvanXControl::put_Scaled(VARIANT_BOOL value) {
  m_form->Stored().scaled = value != 0;
  return com::S_OK;
}
HRESULT SorvanXControl::get_Active(VARIANT_BOOL* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = ToVariantBool(m_form->isActiveWindow());
  return com::S_OK;
}
HRESULT SorvanXControl::get_DropTarget(VARIANT_BOOL* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = ToVariantBool(m_form->acceptDrops());
  return com::S_OK;
}
HRESULT SorvanXControl::put_DropTarget(VARIANT_BOOL value) {
  m_form->setAcceptDrops(value != 0);
  return com::S_OK;
}
HRESULT SorvanXControl::get_HelpFile(BSTR* value) {
  return Guarded([&] { return PutBstr(value, m_form->Stored().helpFile); });
}
HRESULT SorvanXControl::put_HelpFile(BSTR value) {
  return Guarded([&] {
    m_form->Stored().helpFile = FromBstr(value);
    return com::S_OK;
  });
}
HRESULT SorvanXControl::get_DoubleBuffered(VARIANT_BOOL* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = ToVariantBool(m_form->Stored().doubleBuffered);
  return com::S_OK;
}
HRESULT SorvanXControl::put_DoubleBuffered(VARIANT_BOOL value) {
  m_form->Stored().doubleBuffered = value != 0;
  return com::S_OK;
}
HRESULT SorvanXControl::get_VisibleDockClientCount(LONG* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = 0;  // nothing docks into the control
  return com::S_OK;
}
HRESULT SorvanXControl::get_Enabled(VARIANT_BOOL* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = ToVariantBool(m_form->isEnabled());
  return com::S_OK;
}
HRESULT SorvanXControl::put_Enabled(VARIANT_BOOL value) {
  m_form->setEnabled(value != 0);
  return com::S_OK;
}
HRESULT SorvanXControl::get_Cursor(SHORT* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = m_form->Stored().cursor;
  return com::S_OK;
}
HRESULT SorvanXControl::put_Cursor(SHORT value) {
  // Any number is stored; ApplyCursor maps the known ones and leaves all others on the default
  // cursor.
  m_form->ApplyCursor(value);
  return com::S_OK;
}
HRESULT SorvanXControl::AboutBox() {
  return Guarded([&] {
    m_form->tbaboutClick();
    return com::S_OK;
  });
}
HRESULT SorvanXControl::get_PkgFileName(BSTR* value) {
  return Guarded([&] { return PutBstr(value, m_form->Session().PkgFileName()); });
}
// The new name also becomes the form's window title.
HRESULT SorvanXControl::put_PkgFileName(BSTR value) {
  return Guarded([&] {
    const QString name = FromBstr(value);
    m_form->Session().SetPkgFileName(name);
    m_form->setWindowTitle(name);
    return com::S_OK;
  });
}

// ---- IPageObject ------------------------------------------------------------------------------

HRESULT SorvanXControl::SetClientSite(IPageSite* site) {
  return Guarded([&] {
    // A null site detaches: the form is hidden and unparented, and the site reference is dropped.
    if (site == nullptr) {
      m_form->hide();
      m_form->setParent(nullptr);
      m_site.Reset();
      return com::S_OK;
    }
    void* parent = nullptr;
    const HRESULT hr = site->GetWindow(&parent);
    if (com::FAILED(hr)) return hr;
    // A site that succeeds but gives no widget is refused before anything changes.
    if (parent == nullptr) return com::E_INVALIDARG;
    // The site is kept only once its window is known; m_closed goes back to false as the control
    // is placed again.
    m_site = com::ComPtr<IPageSite>(site);
    m_closed = false;
    m_form->setParent(static_cast<QWidget*>(parent));
    m_form->show();
    return com::S_OK;
  });
}

HRESULT SorvanXControl::SetObjectRects(const RECT* position) {
  if (position == nullptr) return com::E_POINTER;
  // Empty rectangles (right equal to left) pass, and only inverted ones are refused; {10, 20, 110,
  // 70} becomes a 100 x 50 box at (10, 20).
  if (position->right < position->left || position->bottom < position->top)
    return com::E_INVALIDARG;
  return Guarded([&] {
    m_form->PlaceIn(QRect(position->left, position->top, position->right - position->left,
                          position->bottom - position->top));
    return com::S_OK;
  });
}

HRESULT SorvanXControl::Close() {
  return Guarded([&] {
    // The host's window goes away: the form leaves it, so that the window takes nothing of ours
    // with it, and a download still running finds no site to report to.
    m_closed = true;
    m_form->hide();
    m_form->setParent(nullptr);
    m_site.Reset();
    return com::S_OK;
  });
}

}  // namespace sorvane
