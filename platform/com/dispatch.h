// IDispatch driven by a member table: one table per dual interface lists its methods and
// properties (name, DISPID, kind) with a thunk that calls the interface's vtable member. The
// table is the type library: GetIDsOfNames looks names up in it (without case, as scripts
// expect), Invoke binds positional and named arguments, converts them to the declared
// parameter types and calls the member.
//
//   struct Irecordset : IDispatch {
//     static constexpr IID kIid = {...};
//     static const MemberTable& Members();
//     virtual HRESULT get_RecordCount(LONG* value) = 0;
//     virtual HRESULT put_QueryID(BSTR value) = 0;
//     virtual HRESULT Execute(BSTR host, LONG user, BSTR sql, LONG* result) = 0;
//   };
//   const MemberTable& Irecordset::Members() {
//     static constexpr DispatchMember kMembers[] = {
//         PropertyGet<&Irecordset::get_RecordCount>("RecordCount", 1),
//         PropertyPut<&Irecordset::put_QueryID>("QueryID", 2),
//         Method<&Irecordset::Execute>("Execute", 8, "HostIP,UserID,SQL"),
//     };
//     static constexpr MemberTable kTable{"Irecordset", kMembers};
//     return kTable;
//   }
//
// Parameter types a member may take ([in], by value): LONG (VT_I4), SHORT (VT_I2),
// VARIANT_BOOL (VT_BOOL), BSTR (VT_BSTR), double (VT_R8), float (VT_R4), BYTE (VT_UI1),
// ULONG (VT_UI4), int64_t (VT_I8), IUnknown* (VT_UNKNOWN), IDispatch* (VT_DISPATCH) and VARIANT
// (VT_VARIANT, any type, passed dereferenced). In-arguments are borrowed: the member must not
// free them. A trailing pointer to one of these types is the [out, retval] result, handed to
// the caller (the member allocates BSTRs and AddRefs interfaces it returns). Members must be
// declared in the interface itself or one of its single-inheritance bases.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/com_abi.h"
#include "platform/com/variant.h"

namespace platform::com {

enum class MemberKind : uint8_t { kMethod, kPropertyGet, kPropertyPut, kPropertyPutRef };

// Calls a member through `interfacePointer`. `args` holds the [in] arguments in declared order,
// already converted to the declared types; `result` (VT_EMPTY on entry) receives the retval.
using MemberCall = HRESULT (*)(void* interfacePointer, VARIANT* args, VARIANT* result);

struct DispatchMember {
  std::string_view name;  // ASCII; compared without case
  DISPID dispid;
  MemberKind kind;
  std::span<const VARTYPE> params;  // the [in] parameters in declared order
  VARTYPE result;                   // VT_EMPTY when the member has no [out, retval]
  std::string_view paramNames;      // comma-separated, for named arguments; may be empty
  MemberCall call;
};

struct MemberTable {
  std::string_view interfaceName;  // EXCEPINFO's source when a member fails
  std::span<const DispatchMember> members;
};

// GetIDsOfNames over a table: names[0] is the member, names[1...] its parameters (their
// positions are their DISPIDs). Unknown names get DISPID_UNKNOWN and DISP_E_UNKNOWNNAME.
HRESULT DispatchGetIDsOfNames(const MemberTable& table, LPOLESTR* names, UINT nameCount,
                              DISPID* dispids);
// Invoke over a table, calling members through `interfacePointer`. Errors:
//   DISP_E_UNKNOWNINTERFACE  iid is not IID_NULL
//   DISP_E_MEMBERNOTFOUND    no member with this DISPID and a kind the flags allow
//   DISP_E_BADPARAMCOUNT     too many arguments, or too few without named arguments
//   DISP_E_PARAMNOTFOUND     a named argument that names no free parameter (*argErr: its index)
//   DISP_E_PARAMNOTOPTIONAL  a parameter left without an argument
//   DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW  an argument that does not convert (*argErr: its
//                            index in rgvarg)
//   DISP_E_EXCEPTION         the member failed; *excepInfo (when given) holds its HRESULT in
//                            scode, the interface name and the description from ReportError
// On success *result (when given) receives the retval (VT_EMPTY for none); it is overwritten,
// not cleared, so it must not hold anything the caller still owns.
HRESULT DispatchInvoke(const MemberTable& table, void* interfacePointer, DISPID dispid, REFIID iid,
                       WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                       UINT* argErr);

// Gives the failure a member is about to return a description (UTF-8) for Invoke's EXCEPINFO,
// as the platform's error info does; returns `hr` so a member can `return ReportError(...)`.
// Kept per thread until the next Invoke on that thread picks it up.
HRESULT ReportError(HRESULT hr, std::string_view description);

// For callers: look `name` up and Invoke it with `args` in declared order (reversed for
// DISPPARAMS here). With DISPATCH_PROPERTYPUT/PUTREF the last argument is passed as the named
// DISPID_PROPERTYPUT argument. `result` may be null; otherwise it must be empty or initialised.
HRESULT InvokeByName(IDispatch* object, std::u16string_view name, WORD flags,
                     std::span<Variant> args, VARIANT* result, EXCEPINFO* excepInfo = nullptr);
// GetIDsOfNames for one name.
HRESULT GetDispId(IDispatch* object, std::u16string_view name, DISPID* dispid);

// ---- Building member tables --------------------------------------------------------------

namespace dispatch_detail {

template <class T>
struct ArgTraits;  // [in] parameter types
template <class T>
struct ResultTraits;  // retval types (the pointee of the trailing pointer)

#define QELDA_COM_SCALAR_TRAITS(Type, Vt, Field)          \
  template <>                                             \
  struct ArgTraits<Type> {                                \
    static constexpr VARTYPE kType = Vt;                  \
    static Type Get(const VARIANT& v) { return v.Field; } \
  };                                                      \
  template <>                                             \
  struct ResultTraits<Type> {                             \
    static constexpr VARTYPE kType = Vt;                  \
    static void Put(VARIANT& out, Type value) {           \
      out.vt = Vt;                                        \
      out.Field = value;                                  \
    }                                                     \
  };
QELDA_COM_SCALAR_TRAITS(LONG, VT_I4, lVal)
QELDA_COM_SCALAR_TRAITS(ULONG, VT_UI4, ulVal)
QELDA_COM_SCALAR_TRAITS(SHORT, VT_I2, iVal)
QELDA_COM_SCALAR_TRAITS(BYTE, VT_UI1, bVal)
QELDA_COM_SCALAR_TRAITS(int64_t, VT_I8, llVal)
QELDA_COM_SCALAR_TRAITS(VARIANT_BOOL, VT_BOOL, boolVal)
QELDA_COM_SCALAR_TRAITS(double, VT_R8, dblVal)
QELDA_COM_SCALAR_TRAITS(float, VT_R4, fltVal)
QELDA_COM_SCALAR_TRAITS(BSTR, VT_BSTR, bstrVal)
QELDA_COM_SCALAR_TRAITS(IUnknown*, VT_UNKNOWN, punkVal)
QELDA_COM_SCALAR_TRAITS(IDispatch*, VT_DISPATCH, pdispVal)
#undef QELDA_COM_SCALAR_TRAITS

template <>
struct ArgTraits<VARIANT> {
  static constexpr VARTYPE kType = VT_VARIANT;
  static VARIANT Get(const VARIANT& v) { return v; }
};
template <>
struct ResultTraits<VARIANT> {
  static constexpr VARTYPE kType = VT_VARIANT;
  static void Put(VARIANT& out, const VARIANT& value) { out = value; }
};

template <class T>
concept ResultPointer = std::is_pointer_v<T> && requires {
  ResultTraits<std::remove_pointer_t<T>>::kType;
};

template <class M>
struct Signature;
template <class C, class... A>
struct Signature<HRESULT (C::*)(A...)> {
  using Class = C;
  using Args = std::tuple<A...>;
  static constexpr size_t kCount = sizeof...(A);
};

template <auto M>
struct Shape {
  using Sig = Signature<decltype(M)>;
  using Class = typename Sig::Class;
  using Args = typename Sig::Args;
  static constexpr bool kHasResult = [] {
    if constexpr (Sig::kCount == 0)
      return false;
    else
      return ResultPointer<std::tuple_element_t<Sig::kCount - 1, Args>>;
  }();
  static constexpr size_t kInCount = Sig::kCount - (kHasResult ? 1 : 0);
  template <size_t I>
  using In = std::tuple_element_t<I, Args>;

  template <size_t... I>
  static constexpr std::array<VARTYPE, kInCount> ParamTypes(std::index_sequence<I...>) {
    return {ArgTraits<In<I>>::kType...};
  }
  static constexpr std::array<VARTYPE, kInCount> kParamTypes =
      ParamTypes(std::make_index_sequence<kInCount>());

  static constexpr VARTYPE ResultType() {
    if constexpr (kHasResult)
      return ResultTraits<
          std::remove_pointer_t<std::tuple_element_t<Sig::kCount - 1, Args>>>::kType;
    else
      return VT_EMPTY;
  }

  template <size_t... I>
  static HRESULT CallWith(void* self, VARIANT* args, VARIANT* result, std::index_sequence<I...>) {
    Class* object = static_cast<Class*>(self);
    if constexpr (kHasResult) {
      using R = std::remove_pointer_t<std::tuple_element_t<Sig::kCount - 1, Args>>;
      R value{};
      const HRESULT hr = (object->*M)(ArgTraits<In<I>>::Get(args[I])..., &value);
      if (SUCCEEDED(hr)) ResultTraits<R>::Put(*result, value);
      return hr;
    } else {
      (void)args;
      (void)result;
      return (object->*M)(ArgTraits<In<I>>::Get(args[I])...);
    }
  }
  static HRESULT Call(void* self, VARIANT* args, VARIANT* result) {
    return CallWith(self, args, result, std::make_index_sequence<kInCount>());
  }
};

template <auto M>
constexpr DispatchMember Make(std::string_view name, DISPID dispid, MemberKind kind,
                              std::string_view paramNames) {
  using S = Shape<M>;
  return {name, dispid, kind, S::kParamTypes, S::ResultType(), paramNames, &S::Call};
}

}  // namespace dispatch_detail

// A method; a trailing pointer parameter is its [out, retval].
template <auto M>
constexpr DispatchMember Method(std::string_view name, DISPID dispid,
                                std::string_view paramNames = {}) {
  return dispatch_detail::Make<M>(name, dispid, MemberKind::kMethod, paramNames);
}
// A property read: the member's trailing pointer receives the value.
template <auto M>
constexpr DispatchMember PropertyGet(std::string_view name, DISPID dispid) {
  static_assert(dispatch_detail::Shape<M>::kHasResult, "a property get returns its value");
  return dispatch_detail::Make<M>(name, dispid, MemberKind::kPropertyGet, {});
}
// A property write: the member's last parameter is the new value.
template <auto M>
constexpr DispatchMember PropertyPut(std::string_view name, DISPID dispid) {
  static_assert(dispatch_detail::Shape<M>::kInCount >= 1, "a property put takes the value");
  return dispatch_detail::Make<M>(name, dispid, MemberKind::kPropertyPut, {});
}
template <auto M>
constexpr DispatchMember PropertyPutRef(std::string_view name, DISPID dispid) {
  static_assert(dispatch_detail::Shape<M>::kInCount >= 1, "a property put takes the value");
  return dispatch_detail::Make<M>(name, dispid, MemberKind::kPropertyPutRef, {});
}

// Implements IDispatch's four members for interface I from I::Members(). GetTypeInfoCount
// reports 0: the member table stands in for type information.
template <class I>
class DispatchImpl : public I {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT nameCount, LCID,
                        DISPID* dispids) override {
    if (!(iid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return DispatchGetIDsOfNames(I::Members(), names, nameCount, dispids);
  }
  HRESULT Invoke(DISPID dispid, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepInfo, UINT* argErr) override {
    return DispatchInvoke(I::Members(), static_cast<I*>(this), dispid, iid, flags, params, result,
                          excepInfo, argErr);
  }
};

}  // namespace platform::com
