// The member tables of ISorvanX and the font object: names and DISPIDs as in sorvane.idl.
#include "sorvane/sorvane_interfaces.h"

namespace sorvane {

using platform::com::DispatchMember;
using platform::com::Method;
using platform::com::PropertyGet;
using platform::com::PropertyPut;
using platform::com::PropertyPutRef;

// Every accessor has its own entry, get before put, and both share the property's DISPID; a name
// or DISPID with no matching entry reaches nothing, so a property without a PropertyPut row cannot
// be set late-bound.
const MemberTable& ISorvanX::Members() {
  // Custom DISPIDs run 1 to 15 in vtable order: Visible 1, AutoScroll 2, and so on through Cursor
  // 14 and PkgFileName 15, while stock properties use the negative constants. Active and
  // VisibleDockClientCount have only a get row, and Font has get, put and putref rows.
  static constexpr DispatchMember kMembers[] = {
      PropertyGet<&ISorvanX::get_Visible>("Visible", 1),
      PropertyPut<&ISorvanX::put_Visible>("Visible", 1),
      PropertyGet<&ISorvanX::get_AutoScroll>("AutoScroll", 2),
      PropertyPut<&ISorvanX::put_AutoScroll>("AutoScroll", 2),
      PropertyGet<&ISorvanX::get_AutoSize>("AutoSize", 3),
      PropertyPut<&ISorvanX::put_AutoSize>("AutoSize", 3),
      PropertyGet<&ISorvanX::get_AxBorderStyle>("AxBorderStyle", 4),
      PropertyPut<&ISorvanX::put_AxBorderStyle>("AxBorderStyle", 4),
      PropertyGet<&ISorvanX::get_Caption>("Caption", kDispidCaption),
      PropertyPut<&ISorvanX::put_Caption>("Caption", kDispidCaption),
      PropertyGet<&ISorvanX::get_Color>("Color", kDispidBackColor),
      PropertyPut<&ISorvanX::put_Color>("Color", kDispidBackColor),
      PropertyGet<&ISorvanX::get_Font>("Font", kDispidFont),
      PropertyPut<&ISorvanX::put_Font>("Font", kDispidFont),
      PropertyPutRef<&ISorvanX::putref_Font>("Font", kDispidFont),
      PropertyGet<&ISorvanX::get_KeyPreview>("KeyPreview", 5),
      PropertyPut<&ISorvanX::put_KeyPreview>("KeyPreview", 5),
      PropertyGet<&ISorvanX::get_PixelsPerInch>("PixelsPerInch", 6),
      PropertyPut<&ISorvanX::put_PixelsPerInch>("PixelsPerInch", 6),
      PropertyGet<&ISorvanX::get_PrintScale>("PrintScale", 7),
      PropertyPut<&ISorvanX::put_PrintScale>("PrintScale", 7),
      PropertyGet<&ISorvanX::get_Scaled>("Scaled", 8),
      PropertyPut<&ISorvanX::put_Scaled>("Scaled", 8),
      PropertyGet<&ISorvanX::get_Active>("Active", 9),
      PropertyGet<&ISorvanX::get_DropTarget>("DropTarget", 10),
      PropertyPut<&ISorvanX::put_DropTarget>("DropTarget", 10),
      PropertyGet<&ISorvanX::get_HelpFile>("HelpFile", 11),
      PropertyPut<&ISorvanX::put_HelpFile>("HelpFile", 11),
      PropertyGet<&ISorvanX::get_DoubleBuffered>("DoubleBuffered", 12),
      PropertyPut<&ISorvanX::put_DoubleBuffered>("DoubleBuffered", 12),
      PropertyGet<&ISorvanX::get_VisibleDockClientCount>("VisibleDockClientCount", 13),
      PropertyGet<&ISorvanX::get_Enabled>("Enabled", kDispidEnabled),
      PropertyPut<&ISorvanX::put_Enabled>("Enabled", kDispidEnabled),
      PropertyGet<&ISorvanX::get_Cursor>("Cursor", 14),
      PropertyPut<&ISorvanX::put_Cursor>("Cursor", 14),
      Method<&ISorvanX::AboutBox>("AboutBox", kDispidAboutBox),
      PropertyGet<&ISorvanX::get_PkgFileName>("PkgFileName", 15),
      PropertyPut<&ISorvanX::put_PkgFileName>("PkgFileName", 15),
  };
  // A function-local static constexpr object, so the reference returned stays valid for the whole
  // program and the table is built once.
  static constexpr MemberTable kTable{"ISorvanX", kMembers};
  return kTable;
}

// These use the stock font DISPIDs: Name is 0, then Size through Charset run 2 to 8; no member
// takes 1.
const MemberTable& IFontDisp::Members() {
  static constexpr DispatchMember kMembers[] = {
      PropertyGet<&IFontDisp::get_Name>("Name", 0),
      PropertyPut<&IFontDisp::put_Name>("Name", 0),
      PropertyGet<&IFontDisp::get_Size>("Size", 2),
      PropertyPut<&IFontDisp::put_Size>("Size", 2),
      PropertyGet<&IFontDisp::get_Bold>("Bold", 3),
      PropertyPut<&IFontDisp::put_Bold>("Bold", 3),
      PropertyGet<&IFontDisp::get_Italic>("Italic", 4),
      PropertyPut<&IFontDisp::put_Italic>("Italic", 4),
      PropertyGet<&IFontDisp::get_Underline>("Underline", 5),
      PropertyPut<&IFontDisp::put_Underline>("Underline", 5),
      PropertyGet<&IFontDisp::get_Strikethrough>("Strikethrough", 6),
      PropertyPut<&IFontDisp::put_Strikethrough>("Strikethrough", 6),
      PropertyGet<&IFontDisp::get_Weight>("Weight", 7),
      PropertyPut<&IFontDisp::put_Weight>("Weight", 7),
      PropertyGet<&IFontDisp::get_Charset>("Charset", 8),
      PropertyPut<&IFontDisp::put_Charset>("Charset", 8),
  };
  // Same pattern as the ISorvanX table: a static table, one row per accessor, returned by
  // reference.
  static constexpr MemberTable kTable{"IFontDisp", kMembers};
  return kTable;
}

}  // namespace sorvane
