// The font dispatch object.
#include "sorvane/font_object.h"

#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace sorvane {
namespace {

namespace com = platform::com;

// Gives VARIANT_TRUE rather than 1 for true; the setters below accept any nonzero value as true.
VARIANT_BOOL ToVariantBool(bool value) { return value ? com::VARIANT_TRUE : com::VARIANT_FALSE; }

// Font weights of the dispatch interface (100..900) and Qt's (1..1000) are the same scale.
constexpr SHORT kMinWeight = 1;
// put_Weight and FontFromDispatch reject weights outside 1..1000: the setter reports E_INVALIDARG
// for 0 or 1001, and the reader keeps the base weight.
constexpr SHORT kMaxWeight = 1000;

// Reads one property by name through IDispatch; any failed call, including a property the object
// lacks, gives nullopt, so the caller keeps its default.
std::optional<com::Variant> ReadProperty(IDispatch* object, std::u16string_view name) {
  com::Variant value;
  if (com::FAILED(com::InvokeByName(object, name, com::DISPATCH_PROPERTYGET, {}, &value)))
    return std::nullopt;
  return value;
}

}  // namespace

// Every setter goes through here: the shared font is changed first, then handed to the form if the
// link still has an apply function. Once the control has gone, only the shared font changes.
// Always S_OK.
HRESULT FontObject::Change(const std::function<void(QFont&)>& change) {
  change(m_link->font);
  if (m_link->apply) m_link->apply(m_link->font);
  return com::S_OK;
}

HRESULT FontObject::get_Name(BSTR* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = com::Utf8ToBstr(m_link->font.family().toStdString());
  return com::S_OK;
}
HRESULT FontObject::put_Name(BSTR value) {
  // The BSTR is read as UTF-8 text to make Qt's family name.
  const QString family = QString::fromStdString(com::BstrToUtf8(value));
  return Change([&](QFont& font) { font.setFamily(family); });
}
HRESULT FontObject::get_Size(double* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = m_link->font.pointSizeF();
  return com::S_OK;
}
HRESULT FontObject::put_Size(double value) {
  // Accepts only sizes in (0, 1638]; the negated test also rejects NaN, since every comparison
  // with NaN is false. For example, 0 or 2000 report E_INVALIDARG and leave the font unchanged.
  if (!(value > 0 && value <= 1638)) return com::ReportError(com::E_INVALIDARG, "font size");
  return Change([&](QFont& font) { font.setPointSizeF(value); });
}
HRESULT FontObject::get_Bold(VARIANT_BOOL* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = ToVariantBool(m_link->font.bold());
  return com::S_OK;
}
HRESULT FontObject::put_Bold(VARIANT_BOOL value) {
  // Any nonzero value means true, so both VARIANT_TRUE (-1) and 1 set bold.
  return Change([&](QFont& font) { font.setBold(value != 0); });
}
HRESULT FontObject::get_Italic(VARIANT_BOOL* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = ToVariantBool(m_link->font.italic());
  return com::S_OK;
}
HRESULT FontObject::put_Italic(VARIANT_BOOL value) {
  return Change([&](QFont& font) { font.setItalic(value != 0); });
}
HRESULT FontObject::get_Underline(VARIANT_BOOL* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = ToVariantBool(m_link->font.underline());
  return com::S_OK;
}
HRESULT FontObject::put_Underline(VARIANT_BOOL value) {
  return Change([&](QFont& font) { font.setUnderline(value != 0); });
}
HRESULT FontObject::get_Strikethrough(VARIANT_BOOL* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = ToVariantBool(m_link->font.strikeOut());
  return com::S_OK;
}
HRESULT FontObject::put_Strikethrough(VARIANT_BOOL value) {
  return Change([&](QFont& font) { font.setStrikeOut(value != 0); });
}
HRESULT FontObject::get_Weight(SHORT* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = static_cast<SHORT>(m_link->font.weight());
  return com::S_OK;
}
HRESULT FontObject::put_Weight(SHORT value) {
  if (value < kMinWeight || value > kMaxWeight)
    return com::ReportError(com::E_INVALIDARG, "font weight");
  return Change([&](QFont& font) { font.setWeight(static_cast<QFont::Weight>(value)); });
}
HRESULT FontObject::get_Charset(SHORT* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = m_charset;
  return com::S_OK;
}
HRESULT FontObject::put_Charset(SHORT value) {
  // Only stored here and given back by get_Charset; the font is not touched and the form gets no
  // apply call.
  m_charset = value;
  return com::S_OK;
}

QFont FontFromDispatch(IDispatch* object, const QFont& base) {
  QFont font = base;
  // Without an object, the base font comes back unchanged.
  if (object == nullptr) return font;
  // Name is taken only when it reads as a BSTR; any other variant type leaves the base family.
  if (auto name = ReadProperty(object, u"Name"); name && name->vt == com::VT_BSTR)
    font.setFamily(QString::fromStdString(com::BstrToUtf8(name->bstrVal)));
  // Reads a property and coerces it to double, so integers, booleans and numeric strings all work;
  // a boolean VARIANT_TRUE becomes -1.0. A failed read or conversion gives nullopt.
  auto number = [&](std::u16string_view property) -> std::optional<double> {
    auto value = ReadProperty(object, property);
    if (!value) return std::nullopt;
    com::Variant converted;
    if (com::FAILED(com::VariantChangeType(&converted, &*value, 0, com::VT_R8)))
      return std::nullopt;
    return converted.dblVal;
  };
  if (auto size = number(u"Size"); size && *size > 0 && *size <= 1638) font.setPointSizeF(*size);
  if (auto bold = number(u"Bold")) font.setBold(*bold != 0);
  if (auto italic = number(u"Italic")) font.setItalic(*italic != 0);
  if (auto underline = number(u"Underline")) font.setUnderline(*underline != 0);
  if (auto strike = number(u"Strikethrough")) font.setStrikeOut(*strike != 0);
  // A Weight of 700.0 passes the range check and becomes 700; 0 or 1001 keep the base weight.
  if (auto weight = number(u"Weight"); weight && *weight >= kMinWeight && *weight <= kMaxWeight)
    font.setWeight(static_cast<QFont::Weight>(static_cast<int>(*weight)));
  return font;
}

}  // namespace sorvane
