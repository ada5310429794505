// The web server's page context as the connection object sees it: the scripting context a page
// hands to OnStartPage, its Request object and the request's server variables. A web server host
// (and the tests' page host) implements these interfaces.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/com_abi.h"
#include "platform/com/dispatch.h"

namespace pelloq {

using platform::com::HRESULT;
using platform::com::IDispatch;
using platform::com::IID;
using platform::com::MemberTable;
using platform::com::VARIANT;

// A collection of the request's values by name ("REMOTE_ADDR" and the like).
struct IRequestDictionary : IDispatch {
  static constexpr IID kIid = {
      0xBDE69B88, 0x9B8F, 0x486E, {0xA6, 0x7F, 0x7D, 0xB4, 0xA1, 0x9E, 0xB9, 0x71}};
  static const MemberTable& Members();
  // The value named by `key` (a text); an object value yields its text as its default value.
  virtual HRESULT get_Item(VARIANT key, VARIANT* value) = 0;
};

// The page's Request object.
struct IRequest : IDispatch {
  static constexpr IID kIid = {
      0xC78EEC9F, 0x0F19, 0x48B2, {0xBD, 0x0E, 0x34, 0xA0, 0xC0, 0x0A, 0x23, 0xE7}};
  static const MemberTable& Members();
  // The server variables, an object that answers IRequestDictionary.
  virtual HRESULT get_ServerVariables(IDispatch** value) = 0;
};

// The page's scripting context; its first property is the Request object, which answers
// IRequest.
struct IScriptingContext : IDispatch {
  static constexpr IID kIid = {
      0xD97A6DA0, 0xA868, 0x11CF, {0x83, 0xAE, 0x00, 0xB0, 0xC9, 0x0C, 0x2B, 0xD8}};
  static const MemberTable& Members();
  virtual HRESULT get_Request(IDispatch** value) = 0;
};

// The server variable `name` of the request as ANSI text; nullopt when it cannot be read or
// turned into text.
std::optional<std::string> ReadServerVariable(IRequest& request, std::u16string_view name);

}  // namespace pelloq
