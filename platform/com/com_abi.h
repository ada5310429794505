// The binary layout of COM and OLE Automation on this platform's C ABI (x86-64 System V,
// Itanium C++ ABI), so that a host or a component written in any language can create and call
// our objects. Everything here is plain data or an interface; the calls that work on it live in
// bstr.h, variant.h, dispatch.h, com_object.h, connection_point.h, registration.h and loader.h.
//
// Layout rules:
//   - An interface pointer points to a pointer to its vtable: an array of function pointers in
//     the usual slot order (IUnknown's three, then IDispatch's four for a dual interface, then
//     the interface's own members in declared order). Every function takes the interface
//     pointer itself first ("this") and returns HRESULT unless stated. The C structs
//     IUnknownVtbl, IDispatchVtbl... below spell this out for C hosts.
//   - The C++ interfaces below are abstract classes whose only members are pure virtual
//     functions, with single inheritance and no virtual destructor: under the Itanium ABI their
//     vtable is exactly that slot array (the two words in front of the address point are not
//     part of the interface). Component interfaces must follow the same rule: derive from
//     IDispatch (or IUnknown), declare only pure virtual functions, no destructor, no data.
//   - Windows' 32-bit integer types stay 32-bit here: LONG, ULONG, DWORD, HRESULT, DISPID, LCID
//     are int32_t/uint32_t (never the 64-bit C `long`).
//   - GUID: 16 bytes, Data1 (u32), Data2 (u16), Data3 (u16), Data4 (8 bytes), host byte order.
//   - BSTR: pointer to UTF-16 code units, preceded by a 4-byte length in bytes (not counting the
//     terminator) and followed by a zero unit. The block starts 4 bytes before the pointer and
//     comes from malloc, so every module of the process can free what another allocated.
//   - VARIANT: 16-bit type tag at offset 0, three reserved 16-bit words, value at offset 8;
//     24 bytes on 64-bit. DISPPARAMS, EXCEPINFO and CONNECTDATA as on Windows, with pointers
//     at their natural 64-bit size.
//   - A component module (.so) exports DllGetClassObject, DllCanUnloadNow, DllRegisterServer
//     and DllUnregisterServer with C linkage (QELDA_COM_EXPORT) and the signatures below.
#pragma once

#include <cstddef>
#include <cstdint>

// Marks a module entry point: C linkage, visible although the build hides symbols by default.
#define QELDA_COM_EXPORT extern "C" __attribute__((visibility("default")))

namespace platform::com {

// ---- Scalar types -------------------------------------------------------------------------

using HRESULT = int32_t;
using SCODE = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using BOOL = int32_t;
using LCID = uint32_t;
using DISPID = int32_t;
using MEMBERID = DISPID;
using VARTYPE = uint16_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;
using DATE = double;

// A 16-bit automation truth value: VARIANT_TRUE (-1) or VARIANT_FALSE (0); readers treat any
// non-zero value as true. A distinct type (same size as SHORT) so member tables can tell a
// VT_BOOL parameter from a VT_I2 one.
enum VARIANT_BOOL : int16_t { VARIANT_FALSE = 0, VARIANT_TRUE = -1 };

static_assert(sizeof(VARIANT_BOOL) == 2);
static_assert(sizeof(OLECHAR) == 2);

// ---- GUID ---------------------------------------------------------------------------------

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

static_assert(sizeof(GUID) == 16);
static_assert(offsetof(GUID, Data2) == 4 && offsetof(GUID, Data3) == 6 &&
              offsetof(GUID, Data4) == 8);

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

inline constexpr GUID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IEnumConnectionPoints = {
    0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IEnumConnections = {
    0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// ---- HRESULT values -----------------------------------------------------------------------

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Written as unsigned hex, as they are documented everywhere, and stored as the signed type.
constexpr HRESULT Hresult(uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = Hresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = Hresult(0x80004002);
inline constexpr HRESULT E_POINTER = Hresult(0x80004003);
inline constexpr HRESULT E_ABORT = Hresult(0x80004004);
inline constexpr HRESULT E_FAIL = Hresult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = Hresult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = Hresult(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = Hresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = Hresult(0x80070057);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = Hresult(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = Hresult(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = Hresult(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = Hresult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = Hresult(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = Hresult(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = Hresult(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = Hresult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = Hresult(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = Hresult(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = Hresult(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = Hresult(0x8002000F);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = Hresult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = Hresult(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = Hresult(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = Hresult(0x80040151);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = Hresult(0x80040154);
inline constexpr HRESULT CO_E_CLASSSTRING = Hresult(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = Hresult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = Hresult(0x800401F9);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = Hresult(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = Hresult(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = Hresult(0x80040202);
inline constexpr HRESULT SELFREG_E_TYPELIB = Hresult(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = Hresult(0x80040201);

// ---- VARIANT ------------------------------------------------------------------------------

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct IUnknown;
struct IDispatch;

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    int64_t llVal;
    uint64_t ullVal;
    LONG lVal;
    ULONG ulVal;
    INT intVal;
    UINT uintVal;
    BYTE bVal;
    int8_t cVal;
    SHORT iVal;
    USHORT uiVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    int64_t* pllVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    void* byref;
    // Two pointers: gives the value area its Windows size (16 bytes on 64-bit).
    struct {
      void* pvRecord;
      void* pRecInfo;
    } record;
  };
};
using VARIANTARG = VARIANT;

static_assert(offsetof(VARIANT, vt) == 0);
static_assert(offsetof(VARIANT, lVal) == 8);
static_assert(offsetof(VARIANT, bstrVal) == 8);
static_assert(sizeof(VARIANT) == (sizeof(void*) == 8 ? 24 : 16));

// ---- IDispatch call records ---------------------------------------------------------------

struct DISPPARAMS {
  VARIANTARG* rgvarg;         // the arguments, last one first
  DISPID* rgdispidNamedArgs;  // DISPIDs of the first cNamedArgs entries of rgvarg
  UINT cArgs;
  UINT cNamedArgs;
};

static_assert(offsetof(DISPPARAMS, rgdispidNamedArgs) == sizeof(void*));
static_assert(offsetof(DISPPARAMS, cArgs) == 2 * sizeof(void*));
static_assert(sizeof(DISPPARAMS) == 2 * sizeof(void*) + 8);

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

static_assert(offsetof(EXCEPINFO, bstrSource) == 8);
static_assert(offsetof(EXCEPINFO, dwHelpContext) == 32);
static_assert(offsetof(EXCEPINFO, scode) == 56);
static_assert(sizeof(EXCEPINFO) == 64);

// Invoke flags.
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

// Reserved DISPIDs.
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

// Locale 0x0409, the one the type libraries of the suite name.
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID kLocaleEnglishUs = 0x0409;

// ---- Interfaces ---------------------------------------------------------------------------
// Pure virtual only, no destructor (see the layout rules at the top). Each carries its IID as
// kIid (a static member: not part of the object).

struct ITypeInfo;  // not provided: GetTypeInfo reports no type information

struct IUnknown {
  static constexpr IID kIid = IID_IUnknown;
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

struct IDispatch : IUnknown {
  static constexpr IID kIid = IID_IDispatch;
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT nameCount, LCID lcid,
                                DISPID* dispids) = 0;
  virtual HRESULT Invoke(DISPID dispid, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) = 0;
};

struct IClassFactory : IUnknown {
  static constexpr IID kIid = IID_IClassFactory;
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

struct IConnectionPointContainer;
struct IEnumConnections;

struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};
static_assert(sizeof(CONNECTDATA) == 2 * sizeof(void*));

struct IConnectionPoint : IUnknown {
  static constexpr IID kIid = IID_IConnectionPoint;
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;
};

struct IEnumConnectionPoints : IUnknown {
  static constexpr IID kIid = IID_IEnumConnectionPoints;
  virtual HRESULT Next(ULONG count, IConnectionPoint** points, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** copy) = 0;
};

struct IEnumConnections : IUnknown {
  static constexpr IID kIid = IID_IEnumConnections;
  virtual HRESULT Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** copy) = 0;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr IID kIid = IID_IConnectionPointContainer;
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;
};

// ---- The same interfaces as C vtables ------------------------------------------------------
// For hosts and components in C: `struct Object { const IDispatchVtbl* vtbl; ... }`.

struct IUnknownVtbl {
  HRESULT (*QueryInterface)(void* self, const IID* iid, void** object);
  ULONG (*AddRef)(void* self);
  ULONG (*Release)(void* self);
};

struct IDispatchVtbl {
  IUnknownVtbl unknown;
  HRESULT (*GetTypeInfoCount)(void* self, UINT* count);
  HRESULT (*GetTypeInfo)(void* self, UINT index, LCID lcid, ITypeInfo** info);
  HRESULT(*GetIDsOfNames)
  (void* self, const IID* iid, LPOLESTR* names, UINT nameCount, LCID lcid, DISPID* dispids);
  HRESULT(*Invoke)
  (void* self, DISPID dispid, const IID* iid, LCID lcid, WORD flags, DISPPARAMS* params,
   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);
};

struct IClassFactoryVtbl {
  IUnknownVtbl unknown;
  HRESULT (*CreateInstance)(void* self, void* outer, const IID* iid, void** object);
  HRESULT (*LockServer)(void* self, BOOL lock);
};

// ---- Module entry points ------------------------------------------------------------------
// What a component module exports (with QELDA_COM_EXPORT):
//   HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
//   HRESULT DllCanUnloadNow();      // S_OK when no object and no lock is alive, else S_FALSE
//   HRESULT DllRegisterServer();    // writes its classes into HKEY_CLASSES_ROOT
//   HRESULT DllUnregisterServer();  // removes them
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();
using DllUnregisterServerFunction = HRESULT (*)();

}  // namespace platform::com
