// The font dispatch object of the control's `Font` property: a live view of the form's font.
// Changing a property through it changes the form's font while the control lives; after the
// control has gone, the object keeps its last font and changes nothing else.
#pragma once

#include <QFont>

#include <functional>
#include <memory>

#include "platform/com/com_object.h"
#include "sorvane/sorvane_interfaces.h"

namespace sorvane {

// What a font object and its control share: the font, and how to hand a change to the form
// (empty once the control has gone).
struct FontLink {
  QFont font;
  std::function<void(const QFont&)> apply;
};

class FontObject final : public platform::com::ComClass<FontObject, IFontDisp> {
 public:
  FontObject(IUnknown* outer, std::shared_ptr<FontLink> link)
      : ComClass(outer), m_link(std::move(link)) {}

  HRESULT get_Name(BSTR* value) override;
  HRESULT put_Name(BSTR value) override;
  HRESULT get_Size(double* value) override;
  HRESULT put_Size(double value) override;
  HRESULT get_Bold(VARIANT_BOOL* value) override;
  HRESULT put_Bold(VARIANT_BOOL value) override;
  HRESULT get_Italic(VARIANT_BOOL* value) override;
  HRESULT put_Italic(VARIANT_BOOL value) override;
  HRESULT get_Underline(VARIANT_BOOL* value) override;
  HRESULT put_Underline(VARIANT_BOOL value) override;
  HRESULT get_Strikethrough(VARIANT_BOOL* value) override;
  HRESULT put_Strikethrough(VARIANT_BOOL value) override;
  HRESULT get_Weight(SHORT* value) override;
  HRESULT put_Weight(SHORT value) override;
  HRESULT get_Charset(SHORT* value) override;
  HRESULT put_Charset(SHORT value) override;

 private:
  HRESULT Change(const std::function<void(QFont&)>& change);
  std::shared_ptr<FontLink> m_link;
  SHORT m_charset = 1;  // DEFAULT_CHARSET: Qt picks glyphs by text, not by character set
};

// Reads a font from any dispatch object that answers the font properties by name (a FontObject
// or a script's own font); properties it lacks keep the value of `base`.
QFont FontFromDispatch(IDispatch* object, const QFont& base);

}  // namespace sorvane
