// The member tables of both interfaces: names, DISPIDs and parameter names in slot order.
#include "pelloq/pelloq_interfaces.h"

namespace pelloq {

using platform::com::DispatchMember;
using platform::com::Method;
using platform::com::PropertyGet;
using platform::com::PropertyPut;

// Builds the dispatch table for Iconnection once and returns a reference to it. Because the table
// is a function-local static, every caller gets the same object for the life of the program.
const MemberTable& Iconnection::Members() {
  // Each entry binds one member function to the name scripts call, its DISPID and its parameter
  // names joined by commas; entries without a name list take no arguments. OnStartPage and
  // OnEndPage carry DISPIDs of their own, while the others run from 1 to 13.
  static constexpr DispatchMember kMembers[] = {
      Method<&Iconnection::OnStartPage>("OnStartPage", 0x60020000, "piUnk"),
      Method<&Iconnection::OnEndPage>("OnEndPage", 0x60020001),
      Method<&Iconnection::Login>("Login", 1, "HostIP,UserName,Password"),
      Method<&Iconnection::Logout>("Logout", 2),
      Method<&Iconnection::ErrorMessage>("ErrorMessage", 3, "errorcode"),
      Method<&Iconnection::SetLanguage>("SetLanguage", 4, "LangID"),
      Method<&Iconnection::GetLibCount>("GetLibCount", 5, "HostIP"),
      Method<&Iconnection::GetLibInfo>("GetLibInfo", 6, "No"),
      Method<&Iconnection::GetLibInfoValue>("GetLibInfoValue", 7, "Field"),
      Method<&Iconnection::GetUserRight>("GetUserRight", 8, "HostIP,UserName"),
      Method<&Iconnection::GetUserInfo>("GetUserInfo", 9, "HostIP,UserName"),
      Method<&Iconnection::GetUserInfoValue>("GetUserInfoValue", 10, "Field"),
      Method<&Iconnection::LoginE>("LoginE", 11, "UserIP,HostIP,UserName,Password"),
      Method<&Iconnection::ErrorMessageE>("ErrorMessageE", 12, "errorcode"),
      Method<&Iconnection::LogoutLink>("LogoutLink", 13, "HostIP,LinkID"),
  };
  static constexpr MemberTable kTable{"Iconnection", kMembers};
  return kTable;
}

// Irecordset follows the same pattern. QueryID is listed twice, as a getter and a setter under the
// one DISPID 2, since an IDispatch property get and put share a DISPID and are told apart by the
// invoke flags.
const MemberTable& Irecordset::Members() {
  static constexpr DispatchMember kMembers[] = {
      PropertyGet<&Irecordset::get_RecordCount>("RecordCount", 1),
      PropertyGet<&Irecordset::get_QueryID>("QueryID", 2),
      PropertyPut<&Irecordset::put_QueryID>("QueryID", 2),
      Method<&Irecordset::CloseQueryID>("CloseQueryID", 3, "QueryID"),
      Method<&Irecordset::ReadBulkRecord>("ReadBulkRecord", 4,
                                          "RecordStart,RecordNum,FieldStr,QueryID"),
      Method<&Irecordset::ReadBulkRecordEx>("ReadBulkRecordEx", 5,
                                            "RecordStart,RecordNum,FieldStr,QueryID,begin,end"),
      Method<&Irecordset::ReadBulkRecordFieldValue>("ReadBulkRecordFieldValue", 6, "Column,Row"),
      Method<&Irecordset::CloseBulkRecord>("CloseBulkRecord", 7),
      Method<&Irecordset::Execute>("Execute", 8, "HostIP,UserID,SQL"),
      Method<&Irecordset::SetLanguage>("SetLanguage", 9, "LangID"),
  };
  static constexpr MemberTable kTable{"Irecordset", kMembers};
  return kTable;
}

}  // namespace pelloq
