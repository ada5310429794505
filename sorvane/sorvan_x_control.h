// The coclass SorvanX: the automation object ISorvanX over the form TSorvanX, its events through
// the connection point of ISorvanXEvents, and the embedding object the page host talks to. The
// object needs the host's Qt application: without one it cannot be created.
#pragma once

#include <QPointer>

#include <memory>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "sorvane/control_presence.h"
#include "sorvane/font_object.h"
#include "sorvane/page_embedding.h"
#include "sorvane/sorvan_x_form.h"
#include "sorvane/sorvane_interfaces.h"

namespace sorvane {

class SorvanXControl final
    : public platform::com::ComClass<SorvanXControl, ISorvanX, IPageObject,
                                     platform::com::IConnectionPointContainer> {
 public:
  // `services`: tests hand in their own shell, prompts and HTTP client.
  SorvanXControl(IUnknown* outer, FormServices services = {});
  ~SorvanXControl() override;

  // ClassEntry creator: E_UNEXPECTED without a Qt application, E_FAIL when "CurActive" is not a
  // number.
  static HRESULT CreateInstance(IUnknown* outer, platform::com::REFIID iid, void** object);

  TSorvanX& Form() { return *m_form; }

  // ISorvanX.
  HRESULT get_Visible(VARIANT_BOOL* value) override;
  HRESULT put_Visible(VARIANT_BOOL value) override;
  HRESULT get_AutoScroll(VARIANT_BOOL* value) override;
  HRESULT put_AutoScroll(VARIANT_BOOL value) override;
  HRESULT get_AutoSize(VARIANT_BOOL* value) override;
  HRESULT put_AutoSize(VARIANT_BOOL value) override;
  HRESULT get_AxBorderStyle(LONG* value) override;
  HRESULT put_AxBorderStyle(LONG value) override;
  HRESULT get_Caption(BSTR* value) override;
  HRESULT put_Caption(BSTR value) override;
  HRESULT get_Color(ULONG* value) override;
  HRESULT put_Color(ULONG value) override;
  HRESULT get_Font(IDispatch** value) override;
  HRESULT put_Font(IDispatch* value) override;
  HRESULT putref_Font(IDispatch* value) override;
  HRESULT get_KeyPreview(VARIANT_BOOL* value) override;
  HRESULT put_KeyPreview(VARIANT_BOOL value) override;
  HRESULT get_PixelsPerInch(LONG* value) override;
  HRESULT put_PixelsPerInch(LONG value) override;
  HRESULT get_PrintScale(LONG* value) override;
  HRESULT put_PrintScale(LONG value) override;
  HRESULT get_Scaled(VARIANT_BOOL* value) override;
  HRESULT put_Scaled(VARIANT_BOOL value) override;
  HRESULT get_Active(VARIANT_BOOL* value) override;
  HRESULT get_DropTarget(VARIANT_BOOL* value) override;
  HRESULT put_DropTarget(VARIANT_BOOL value) override;
  HRESULT get_HelpFile(BSTR* value) override;
  HRESULT put_HelpFile(BSTR value) override;
  HRESULT get_DoubleBuffered(VARIANT_BOOL* value) override;
  HRESULT put_DoubleBuffered(VARIANT_BOOL value) override;
  HRESULT get_VisibleDockClientCount(LONG* value) override;
  HRESULT get_Enabled(VARIANT_BOOL* value) override;
  HRESULT put_Enabled(VARIANT_BOOL value) override;
  HRESULT get_Cursor(SHORT* value) override;
  HRESULT put_Cursor(SHORT value) override;
  HRESULT AboutBox() override;
  HRESULT get_PkgFileName(BSTR* value) override;
  HRESULT put_PkgFileName(BSTR value) override;

  // IPageObject.
  HRESULT SetClientSite(IPageSite* site) override;
  HRESULT SetObjectRects(const RECT* position) override;
  HRESULT Close() override;

 private:
  FormHooks Hooks();
  void FireEvent(int dispid);
  short FireKeyPress(short key);
  HRESULT SetFont(IDispatch* value);

  platform::com::ConnectionPoint& m_events;
  QPointer<TSorvanX> m_form;
  std::shared_ptr<FontLink> m_font;
  platform::com::ComPtr<IPageSite> m_site;
  ControlPresence m_presence;
  bool m_created = false;
  bool m_closed = false;
};

}  // namespace sorvane
