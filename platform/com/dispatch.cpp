// GetIDsOfNames and Invoke over a member table.
#include "platform/com/dispatch.h"

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/core/ascii_case.h"

namespace platform::com {

namespace {

// The error description a member left for the Invoke that called it (per thread, as the
// platform's error info).
thread_local std::optional<std::string> t_pendingDescription;

// A script's name against a table's ASCII name, without case.
bool NameMatches(const OLECHAR* name, std::string_view tableName) {
  // Compares up to the name's terminator. Example: "recordcount" matches "RecordCount"; "Record"
  // reaches the end with i = 6, not 11, and fails.
  if (name == nullptr) return false;
  size_t i = 0;
  for (; name[i] != 0; ++i) {
    if (i >= tableName.size()) return false;
    if (platform::ToLowerAscii(name[i]) !=
        platform::ToLowerAscii(static_cast<unsigned char>(tableName[i])))
      return false;
  }
  return i == tableName.size();
}

// The position of `name` in a comma-separated list, or -1.
DISPID ParamIndex(const OLECHAR* name, std::string_view paramNames) {
  // Example: "sql" in "HostIP,UserID,SQL" returns 2; an empty list returns DISPID_UNKNOWN at once.
  DISPID index = 0;
  while (!paramNames.empty()) {
    const size_t cut = paramNames.find(',');
    if (NameMatches(name, paramNames.substr(0, cut))) return index;
    if (cut == std::string_view::npos) break;
    paramNames.remove_prefix(cut + 1);
    ++index;
  }
  return DISPID_UNKNOWN;
}

// For each kind the last table entry with this DISPID wins; put flags take precedence over method
// and get.
const DispatchMember* SelectMember(const MemberTable& table, DISPID dispid, WORD flags) {
  const DispatchMember* method = nullptr;
  const DispatchMember* get = nullptr;
  const DispatchMember* put = nullptr;
  const DispatchMember* putRef = nullptr;
  for (const DispatchMember& member : table.members) {
    if (member.dispid != dispid) continue;
    switch (member.kind) {
      case MemberKind::kMethod:
        method = &member;
        break;
      case MemberKind::kPropertyGet:
        get = &member;
        break;
      case MemberKind::kPropertyPut:
        put = &member;
        break;
      case MemberKind::kPropertyPutRef:
        putRef = &member;
        break;
    }
  }
  if (flags & DISPATCH_PROPERTYPUTREF) return putRef;
  if (flags & DISPATCH_PROPERTYPUT) return put;
  // A script that calls obj.Name may ask for a method or a property read at once.
  if ((flags & DISPATCH_METHOD) && method != nullptr) return method;
  if (flags & DISPATCH_PROPERTYGET) return get;
  return nullptr;
}

void FillException(const MemberTable& table, HRESULT hr, EXCEPINFO* excepInfo) {
  // The pending description is taken and cleared even without an EXCEPINFO, so it cannot reach a
  // later call.
  std::optional<std::string> description = std::move(t_pendingDescription);
  t_pendingDescription.reset();
  if (excepInfo == nullptr) return;
  *excepInfo = EXCEPINFO{};
  excepInfo->scode = hr;
  // bstrSource and bstrDescription are newly allocated strings the caller now owns.
  excepInfo->bstrSource = Utf8ToBstr(table.interfaceName);
  if (description) excepInfo->bstrDescription = Utf8ToBstr(*description);
}

HRESULT InvokeMember(const MemberTable& table, const DispatchMember& member, void* interfacePointer,
                     WORD flags, const DISPPARAMS& params, VARIANT* result, EXCEPINFO* excepInfo,
                     UINT* argErr) {
  const size_t paramCount = member.params.size();
  const bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  // Example: a two-parameter member called with three arguments fails here.
  if (params.cArgs > paramCount || params.cNamedArgs > params.cArgs) return DISP_E_BADPARAMCOUNT;
  if (params.cArgs > 0 && params.rgvarg == nullptr) return E_INVALIDARG;
  if (params.cNamedArgs > 0 && params.rgdispidNamedArgs == nullptr) return E_INVALIDARG;

  // Which entry of rgvarg feeds each parameter: positional arguments come last in rgvarg,
  // the first of them at the very end.
  std::vector<int> source(paramCount, -1);
  // Named arguments sit first in rgvarg (index j), positional ones after them in reverse. Example:
  // cArgs 3, one named: source[0] = 2, source[1] = 1.
  const UINT positional = params.cArgs - params.cNamedArgs;
  for (UINT i = 0; i < positional; ++i) source[i] = static_cast<int>(params.cArgs - 1 - i);
  for (UINT j = 0; j < params.cNamedArgs; ++j) {
    DISPID target = params.rgdispidNamedArgs[j];
    // For a put, DISPID_PROPERTYPUT names the last declared parameter. Example: put_QueryID's
    // single parameter gets target 0.
    if (target == DISPID_PROPERTYPUT && isPut) target = static_cast<DISPID>(paramCount) - 1;
    // Rejects a target out of range or already filled, whether by a positional argument or a
    // duplicate name.
    if (target < 0 || static_cast<size_t>(target) >= paramCount || source[target] >= 0) {
      if (argErr != nullptr) *argErr = j;
      return DISP_E_PARAMNOTFOUND;
    }
    source[target] = static_cast<int>(j);
  }
  // Without named arguments a gap means too few positional ones. Example: three parameters with
  // cArgs 2 gives DISP_E_BADPARAMCOUNT.
  for (size_t k = 0; k < paramCount; ++k)
    if (source[k] < 0)
      return params.cNamedArgs == 0 ? DISP_E_BADPARAMCOUNT : DISP_E_PARAMNOTOPTIONAL;

  std::vector<Variant> converted(paramCount);
  for (size_t k = 0; k < paramCount; ++k) {
    const VARIANT& argument = params.rgvarg[source[k]];
    HRESULT hr = VariantChangeType(&converted[k], &argument, 0, member.params[k]);
    if (FAILED(hr)) {
      // *argErr is the argument's index in rgvarg, not the parameter's position.
      if (argErr != nullptr) *argErr = static_cast<UINT>(source[k]);
      // Every conversion failure except overflow is reported as a type mismatch.
      return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
    }
  }

  Variant value;
  // Cleared just before the call, so only a ReportError made by this member reaches EXCEPINFO.
  t_pendingDescription.reset();
  const HRESULT hr = member.call(interfacePointer, converted.data(), &value);
  if (FAILED(hr)) {
    FillException(table, hr, excepInfo);
    return DISP_E_EXCEPTION;
  }
  // Detach hands the retval to the caller; *result is overwritten, not cleared. A failed member
  // leaves *result untouched.
  if (result != nullptr) *result = value.Detach();
  return S_OK;
}

}  // namespace

HRESULT ReportError(HRESULT hr, std::string_view description) {
  // A later ReportError on the same thread replaces the earlier description.
  t_pendingDescription = std::string(description);
  return hr;
}

HRESULT DispatchGetIDsOfNames(const MemberTable& table, LPOLESTR* names, UINT nameCount,
                              DISPID* dispids) {
  if (names == nullptr || dispids == nullptr) return E_POINTER;
  // With no names nothing is looked up and `dispids` is left untouched.
  if (nameCount == 0) return S_OK;
  // Pre-filled so that every name that fails to match reads DISPID_UNKNOWN.
  for (UINT i = 0; i < nameCount; ++i) dispids[i] = DISPID_UNKNOWN;
  const DispatchMember* found = nullptr;
  for (const DispatchMember& member : table.members) {
    if (!NameMatches(names[0], member.name)) continue;
    // Property get and put share a name and DISPID; parameter names come from a method.
    if (found == nullptr || (found->paramNames.empty() && !member.paramNames.empty()))
      found = &member;
  }
  if (found == nullptr) return DISP_E_UNKNOWNNAME;
  dispids[0] = found->dispid;
  HRESULT hr = S_OK;
  // Parameter names resolve against the chosen member only; unknown ones get DISPID_UNKNOWN while
  // the rest are still filled, and the whole call returns DISP_E_UNKNOWNNAME.
  for (UINT i = 1; i < nameCount; ++i) {
    dispids[i] = ParamIndex(names[i], found->paramNames);
    if (dispids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT DispatchInvoke(const MemberTable& table, void* interfacePointer, DISPID dispid, REFIID iid,
                       WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                       UINT* argErr) {
  if (!(iid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  constexpr WORD kKnownFlags =
      DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;
  // Zero flags or any bit outside the four dispatch kinds are rejected before a member is looked
  // up.
  if (flags == 0 || (flags & ~kKnownFlags) != 0) return E_INVALIDARG;
  const DispatchMember* member = SelectMember(table, dispid, flags);
  if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
  // A null DISPPARAMS is treated as a call with no arguments.
  static const DISPPARAMS kNoArguments{nullptr, nullptr, 0, 0};
  // Exceptions from argument conversion or from the member thunk become DISP_E_EXCEPTION, with
  // scode E_OUTOFMEMORY or E_FAIL.
  try {
    return InvokeMember(table, *member, interfacePointer, flags, params ? *params : kNoArguments,
                        result, excepInfo, argErr);
  } catch (const std::bad_alloc&) {
    FillException(table, E_OUTOFMEMORY, excepInfo);
  } catch (...) {
    FillException(table, E_FAIL, excepInfo);
  }
  return DISP_E_EXCEPTION;
}

HRESULT GetDispId(IDispatch* object, std::u16string_view name, DISPID* dispid) {
  if (object == nullptr || dispid == nullptr) return E_POINTER;
  // Copied so the name is null-terminated: NameMatches reads up to the terminator.
  std::u16string text(name);
  LPOLESTR names[] = {text.data()};
  return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, dispid);
}

HRESULT InvokeByName(IDispatch* object, std::u16string_view name, WORD flags,
                     std::span<Variant> args, VARIANT* result, EXCEPINFO* excepInfo) {
  DISPID dispid = DISPID_UNKNOWN;
  const HRESULT hr = GetDispId(object, name, &dispid);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID putId = DISPID_PROPERTYPUT;
  // Only with at least one argument. Example: put with args {i, v} gives rgvarg {v, i}; the named
  // entry rgvarg[0] = v binds to the last parameter and i stays positional.
  const bool isPut =
      (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0 && !args.empty();
  DISPPARAMS params{reversed.data(), isPut ? &putId : nullptr, static_cast<UINT>(reversed.size()),
                    isPut ? 1u : 0u};
  // Freed here because Invoke overwrites *result without clearing it.
  if (result != nullptr) VariantClear(result);
  // Invoke's argument index is collected but not returned to the caller.
  UINT argErr = 0;
  return object->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, excepInfo,
                        &argErr);
}

}  // namespace platform::com
