// The component object basics in the shape the shells call them: result
// codes, IUnknown, IDispatch (invoke by dispatch identifier, names looked up
// in a table), IDispatchEx, strings (BSTR: 16-bit characters after a 32-bit
// byte length), the VARIANT subset the shells pass, DISPPARAMS, class
// factories, connection points, object safety, service providers, streams
// and task memory.
//
// Nothing here is ever saved or kept in engine data: every record and
// interface has its natural 64-bit size, and interfaces are C++ classes with
// virtual operations in their usual order. Wide strings are char16_t.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "generic/Types.h"
#include "platform/win/Internet.h"  // E_FAIL, E_OUTOFMEMORY, E_INVALIDARG

// ---- result codes ---------------------------------------------------------
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000Au);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000Fu);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT CONNECT_E_ADVISELIMIT = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202u);
constexpr HRESULT OLE_E_NOCONNECTION = static_cast<HRESULT>(0x80040004u);
constexpr HRESULT OLE_E_NOT_INPLACEACTIVE = static_cast<HRESULT>(0x80040010u);
constexpr HRESULT OLEOBJ_E_NOVERBS = static_cast<HRESULT>(0x80040180u);
constexpr HRESULT OLEOBJ_E_INVALIDVERB = static_cast<HRESULT>(0x80040181u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// ---- identifiers ------------------------------------------------------------
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;
typedef const GUID& REFGUID;
typedef int32_t DISPID;
typedef uint32_t LCID;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;
typedef char16_t OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr GUID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// {00020400-0000-0000-C000-000000000046}
constexpr GUID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID IID_IDispatchEx = {
    0xA6EF9860, 0xC720, 0x11D0, {0x93, 0x37, 0x00, 0xA0, 0xC9, 0x0D, 0xCA, 0xA9}};
constexpr GUID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr GUID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr GUID IID_IEnumConnectionPoints = {
    0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr GUID IID_IEnumConnections = {
    0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr GUID IID_IObjectSafety = {
    0xCB5BDC81, 0x93C1, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
constexpr GUID IID_IServiceProvider = {
    0x6D5140C1, 0x7436, 0x11CE, {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}};
constexpr GUID IID_ISequentialStream = {
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
constexpr GUID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// ---- IUnknown, IDispatch ----------------------------------------------------
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct ITypeInfo;  // no type information is handed out: GetTypeInfo answers E_NOTIMPL

// One argument or result: the subset the shells pass.
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_ERROR = 10;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UNKNOWN = 13;

struct IDispatch;

struct VARIANT {
  VARTYPE vt;
  uint16_t wReserved1, wReserved2, wReserved3;
  union {
    int16_t iVal;          // VT_I2
    int32_t lVal;          // VT_I4
    HRESULT scode;         // VT_ERROR
    VARIANT_BOOL boolVal;  // VT_BOOL
    BSTR bstrVal;          // VT_BSTR (owned)
    IDispatch* pdispVal;   // VT_DISPATCH (one reference held)
    IUnknown* punkVal;     // VT_UNKNOWN (one reference held)
    int64_t llVal;         // makes the record 16 bytes on every machine here
  };
};
typedef VARIANT VARIANTARG;

// Arguments of Invoke, last argument first, as the convention has them.
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  uint32_t cArgs;
  uint32_t cNamedArgs;
};

struct EXCEPINFO {
  uint16_t wCode;
  uint16_t wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  uint32_t dwHelpContext;
  HRESULT scode;
};

constexpr uint16_t DISPATCH_METHOD = 0x1;
constexpr uint16_t DISPATCH_PROPERTYGET = 0x2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 0x4;
constexpr uint16_t DISPATCH_PROPERTYPUTREF = 0x8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr LCID LOCALE_USER_DEFAULT = 1024;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 2048;

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
  virtual HRESULT GetTypeInfo(uint32_t index, LCID locale, ITypeInfo** out) = 0;
  virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, uint32_t count, LCID locale, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID iid, LCID locale, uint16_t flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* exception, uint32_t* argError) = 0;

 protected:
  ~IDispatch() = default;
};

struct IServiceProvider : IUnknown {
  virtual HRESULT QueryService(REFGUID service, REFIID iid, void** out) = 0;

 protected:
  ~IServiceProvider() = default;
};

// GetDispID's name flags.
constexpr uint32_t fdexNameCaseSensitive = 0x1;
constexpr uint32_t fdexNameEnsure = 0x2;
constexpr uint32_t fdexNameImplicit = 0x4;
constexpr uint32_t fdexNameCaseInsensitive = 0x8;

struct IDispatchEx : IDispatch {
  virtual HRESULT GetDispID(BSTR name, uint32_t flags, DISPID* id) = 0;
  virtual HRESULT InvokeEx(DISPID id, LCID locale, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, IServiceProvider* caller) = 0;
  virtual HRESULT DeleteMemberByName(BSTR name, uint32_t flags) = 0;
  virtual HRESULT DeleteMemberByDispID(DISPID id) = 0;
  virtual HRESULT GetMemberProperties(DISPID id, uint32_t fetch, uint32_t* properties) = 0;
  virtual HRESULT GetMemberName(DISPID id, BSTR* name) = 0;
  virtual HRESULT GetNextDispID(uint32_t flags, DISPID id, DISPID* next) = 0;
  virtual HRESULT GetNameSpaceParent(IUnknown** out) = 0;

 protected:
  ~IDispatchEx() = default;
};

// ---- class factory ------------------------------------------------------------
struct IClassFactory : IUnknown {
  // `outer` must be null: aggregation is not supported (CLASS_E_NOAGGREGATION).
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The exports of an in-process server, by name.
typedef HRESULT (*DllGetClassObjectProc)(REFCLSID clsid, REFIID iid, void** out);
typedef HRESULT (*DllCanUnloadNowProc)();
typedef HRESULT (*DllRegisterServerProc)();
typedef HRESULT (*DllUnregisterServerProc)();

// ---- connection points --------------------------------------------------------
struct IConnectionPointContainer;
struct IEnumConnections;

struct CONNECTDATA {
  IUnknown* pUnk;
  uint32_t dwCookie;
};

struct IConnectionPoint : IUnknown {
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
  // Keeps the sink (queried for the connection interface; CONNECT_E_CANNOTCONNECT
  // when it has none) and gives a nonzero cookie.
  virtual HRESULT Advise(IUnknown* sink, uint32_t* cookie) = 0;
  // CONNECT_E_NOCONNECTION for an unknown cookie.
  virtual HRESULT Unadvise(uint32_t cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** out) = 0;

 protected:
  ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : IUnknown {
  virtual HRESULT Next(uint32_t count, IConnectionPoint** out, uint32_t* fetched) = 0;
  virtual HRESULT Skip(uint32_t count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** out) = 0;

 protected:
  ~IEnumConnectionPoints() = default;
};

struct IEnumConnections : IUnknown {
  virtual HRESULT Next(uint32_t count, CONNECTDATA* out, uint32_t* fetched) = 0;
  virtual HRESULT Skip(uint32_t count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** out) = 0;

 protected:
  ~IEnumConnections() = default;
};

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) = 0;
  // CONNECT_E_NOCONNECTION for an interface it has no point for.
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

// ---- object safety --------------------------------------------------------------
constexpr uint32_t INTERFACESAFE_FOR_UNTRUSTED_CALLER = 0x1;
constexpr uint32_t INTERFACESAFE_FOR_UNTRUSTED_DATA = 0x2;

struct IObjectSafety : IUnknown {
  virtual HRESULT GetInterfaceSafetyOptions(REFIID iid, uint32_t* supported, uint32_t* enabled) = 0;
  virtual HRESULT SetInterfaceSafetyOptions(REFIID iid, uint32_t mask, uint32_t enabled) = 0;

 protected:
  ~IObjectSafety() = default;
};

// ---- streams ----------------------------------------------------------------------
constexpr uint32_t STREAM_SEEK_SET = 0;
constexpr uint32_t STREAM_SEEK_CUR = 1;
constexpr uint32_t STREAM_SEEK_END = 2;
constexpr uint32_t STATFLAG_DEFAULT = 0;
constexpr uint32_t STATFLAG_NONAME = 1;
constexpr uint32_t STGTY_STREAM = 2;

struct STATSTG {
  LPOLESTR pwcsName;  // task memory, null with STATFLAG_NONAME
  uint32_t type;      // STGTY_STREAM
  uint64_t cbSize;    // the stream's size in bytes
};

struct ISequentialStream : IUnknown {
  // Reads up to `size` bytes; `read` (may be null) gets the count. S_OK, or
  // S_FALSE at the end; a stream that waits for data answers E_PENDING.
  virtual HRESULT Read(void* buffer, uint32_t size, uint32_t* read) = 0;
  virtual HRESULT Write(const void* buffer, uint32_t size, uint32_t* written) = 0;

 protected:
  ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
  virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) = 0;
  virtual HRESULT SetSize(uint64_t size) = 0;
  virtual HRESULT Stat(STATSTG* stat, uint32_t flags) = 0;
  virtual HRESULT Clone(IStream** out) = 0;

 protected:
  ~IStream() = default;
};

// ---- functions --------------------------------------------------------------------

// Task memory: blocks handed between objects (display names, extra headers).
void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* block);

// Strings. A BSTR points at its first character; the 32-bit byte length
// lies before it and a zero character after it. Null stands for the empty
// text. SysAllocString* give null when memory runs out.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length);  // text may be null: zeros
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);      // characters
uint32_t SysStringByteLen(BSTR text);  // bytes

// Variants: init empties; clear releases what it holds (string, reference)
// and empties; copy clears the target and copies (a new string, one more
// reference). VariantChangeType converts in place or into another record:
// to VT_I4 from VT_I2, VT_I4, VT_BOOL, VT_EMPTY (0) and VT_BSTR (a decimal
// number, blanks around it allowed; DISP_E_TYPEMISMATCH otherwise,
// DISP_E_OVERFLOW beyond 32 bits); to VT_BSTR from VT_I2, VT_I4 and VT_BOOL
// (decimal: a true VT_BOOL is "-1"), VT_EMPTY (empty) and VT_BSTR. Other
// pairs: DISP_E_TYPEMISMATCH; a type outside the subset DISP_E_BADVARTYPE.
// `flags` is not used.
void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* target, const VARIANT* source);
HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, uint16_t flags, VARTYPE type);

// In-process servers found through the registration in the settings store:
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32's unnamed value names the
// library (an engine path or a name LoadLibraryA finds); its
// DllGetClassObject gives the class factory. A library stays loaded until
// CoFreeUnusedLibraries finds that its DllCanUnloadNow answers S_OK.
constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;
HRESULT CoGetClassObject(REFCLSID clsid, uint32_t context, void* reserved, REFIID iid, void** out);
// `outer` must be null (CLASS_E_NOAGGREGATION otherwise).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID iid, void** out);
void CoFreeUnusedLibraries();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; `size` characters
// with the terminator (39 needed). The characters written, 0 when too small.
int32_t StringFromGUID2(REFGUID guid, LPOLESTR text, int32_t size);
// Reads that form (either case); E_INVALIDARG when it is not one.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out);

namespace platform {

// ANSI conversion: the ANSI code page here is Windows-1252 (CodePages.h);
// a character it cannot hold becomes '?'.
std::u16string AnsiToWide(const char* text);
std::string WideToAnsi(const char16_t* text, size_t length);
BSTR BstrFromAnsi(const char* text);
std::string BstrToAnsi(BSTR text);
// The same as a std::u16string (empty for null).
std::u16string BstrText(BSTR text);
// "{...}" as StringFromGUID2 writes it, in ANSI.
std::string GuidText(const GUID& guid);

// Variants made ready: empty, or holding the value (the string is copied).
VARIANT VariantI4(int32_t value);
VARIANT VariantI2(int16_t value);
VARIANT VariantBool(bool value);
VARIANT VariantBstr(const char16_t* text);
VARIANT VariantAnsi(const char* text);

// A dispatch table: names (compared without case unless asked otherwise),
// their identifiers and what each accepts. GetIDsOfNames of a table-driven
// object answers from it: DISP_E_UNKNOWNNAME for a name not in it (its
// identifier DISPID_UNKNOWN), the other names still answered.
struct DispatchMember {
  const char* name;
  DISPID id;
  uint16_t kinds;  // DISPATCH_* flags the member accepts
};
HRESULT DispatchIdsOfNames(const DispatchMember* table, size_t count, LPOLESTR* names, uint32_t nameCount,
                           DISPID* ids);
// The member for an identifier, or null.
const DispatchMember* FindDispatchMember(const DispatchMember* table, size_t count, DISPID id);
// The name looked up as GetDispID does: case-sensitively when `flags` holds
// fdexNameCaseSensitive; DISP_E_UNKNOWNNAME when absent.
HRESULT DispatchIdOfName(const DispatchMember* table, size_t count, const char16_t* name, uint32_t flags,
                         DISPID* id);

// Argument `index` of an Invoke call (0 is the first argument, which the
// convention puts last), or null when there are not that many.
VARIANTARG* DispatchArgument(DISPPARAMS* params, uint32_t index);

// A connection point for one outgoing interface, a member of its container:
// a reference on the point is a reference on the container, so the point
// lives as long as anyone holds it. Sinks are kept (each queried for the
// interface) in the order they connected; cookies count from 1.
class ConnectionPoint final : public IConnectionPoint {
 public:
  ConnectionPoint(IConnectionPointContainer* container, const IID& iid);
  ~ConnectionPoint();  // releases the sinks still connected
  HRESULT QueryInterface(REFIID iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
  HRESULT Advise(IUnknown* sink, uint32_t* cookie) override;
  HRESULT Unadvise(uint32_t cookie) override;
  HRESULT EnumConnections(IEnumConnections** out) override;

  // The connected sinks (each as the connection interface), for firing.
  std::vector<IUnknown*> Sinks() const;
  // Releases every sink (the container's teardown).
  void UnadviseAll();
  // The container is going: the point forgets it.
  void Detach() { container_ = nullptr; }

 private:
  IConnectionPointContainer* container_;
  IID iid_;
  uint32_t references_ = 0;
  uint32_t nextCookie_ = 1;
  std::vector<CONNECTDATA> sinks_;
};

// Invokes method `id` of every sink with one BSTR argument, DISPATCH_METHOD,
// the locale given and no result (how events reach a page).
void FireDispatchEvent(const std::vector<IUnknown*>& sinks, DISPID id, LCID locale, BSTR text);

// A stream over bytes held in memory (readable, writable, seekable), one
// reference for the caller.
IStream* CreateMemoryStream(const std::vector<uint8_t>& bytes = {});
// The whole content of a stream made by CreateMemoryStream; empty for another.
std::vector<uint8_t> MemoryStreamBytes(IStream* stream);

}  // namespace platform

KEMRA_PLATFORM_API_END
