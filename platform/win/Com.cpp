// The component object basics: task memory, strings, variants, identifiers
// as text, dispatch tables, connection points and memory streams.
#include "platform/win/Com.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "platform/win/CodePages.h"

// ---- task memory ---------------------------------------------------------------

void* CoTaskMemAlloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }

void CoTaskMemFree(void* block) { std::free(block); }

// ---- strings --------------------------------------------------------------------

namespace {

// Counts units, not bytes, up to the terminating zero; null counts as empty.
size_t WideLength(const OLECHAR* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

}  // namespace

// The block is a 4-byte length in bytes, the characters, and a zero the length leaves out; the
// pointer answered is to the characters. Two characters take 4 + 4 + 2 = 10 bytes with 4 in the
// prefix. A null text gives a zero-filled string of that length for the caller to fill.
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
  // The byte length must fit its 32-bit word.
  if (length > (std::numeric_limits<uint32_t>::max() - 8) / 2) return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc(4 + size_t{length} * 2 + 2));
  if (!block) return nullptr;
  const uint32_t bytes = length * 2;
  std::memcpy(block, &bytes, 4);
  auto* chars = reinterpret_cast<OLECHAR*>(block + 4);
  if (text)
    std::memcpy(chars, text, size_t{length} * 2);
  else
    std::memset(chars, 0, size_t{length} * 2);
  chars[length] = 0;
  return chars;
}

// Null stays null rather than becoming an empty string. The text ends at its first zero; use
// SysAllocStringLen to keep zeros inside.
BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<uint32_t>(WideLength(text)));
}

// malloc's pointer lies 4 bytes before the characters, so only strings made by the two allocators
// above may come here.
void SysFreeString(BSTR text) {
  if (text) std::free(reinterpret_cast<uint8_t*>(text) - 4);
}

uint32_t SysStringByteLen(BSTR text) {
  if (!text) return 0;
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<uint8_t*>(text) - 4, 4);
  return bytes;
}

// The length comes from the prefix, not from a search for a zero, so zeros inside the text count.
// Null and empty both give 0.
uint32_t SysStringLen(BSTR text) { return SysStringByteLen(text) / 2; }

// ---- variants ------------------------------------------------------------------

void VariantInit(VARIANT* v) {
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

// Gives up what the variant owns, chosen by vt, and leaves it VT_EMPTY, so clearing again does no
// harm. vt must therefore be valid on entry: call VariantInit on fresh memory first. An unknown
// type is refused and left unchanged.
HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  switch (v->vt) {
    case VT_BSTR:
      SysFreeString(v->bstrVal);
      break;
    case VT_DISPATCH:
      if (v->pdispVal) v->pdispVal->Release();
      break;
    case VT_UNKNOWN:
      if (v->punkVal) v->punkVal->Release();
      break;
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_ERROR:
    case VT_BOOL:
      break;
    default:
      return DISP_E_BADVARTYPE;
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* target, const VARIANT* source) {
  if (!target || !source) return E_INVALIDARG;
  if (target == source) return S_OK;
  // The bitwise copy is enough for plain values; a string or an object still shares its pointer
  // with the source until the switch gives the copy its own string or reference.
  VARIANT copy = *source;
  switch (source->vt) {
    case VT_BSTR:
      if (source->bstrVal) {
        // Copying by stored length keeps zeros inside the text. A null string is copied as null,
        // which is not a memory failure.
        copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
      }
      break;
    case VT_DISPATCH:
      if (copy.pdispVal) copy.pdispVal->AddRef();
      break;
    case VT_UNKNOWN:
      if (copy.punkVal) copy.punkVal->AddRef();
      break;
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_ERROR:
    case VT_BOOL:
      break;
    default:
      return DISP_E_BADVARTYPE;
  }
  // The target is cleared only once the copy is complete, so a failed allocation leaves it as it
  // was.
  const HRESULT cleared = VariantClear(target);
  if (FAILED(cleared)) {
    // The target held an unknown type and was kept, so the string or reference taken for the copy
    // must be given back.
    VARIANT undo = copy;
    VariantClear(&undo);
    return cleared;
  }
  *target = copy;
  return S_OK;
}

namespace {

// VariantChangeType lets through what passes here, so a type added to this list also needs a case
// in VariantClear and VariantCopy.
bool KnownType(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
      return true;
  }
  return false;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// A decimal number with an optional sign, blanks around it.
HRESULT ParseI4(BSTR text, int32_t* out) {
  // The length is the stored one, so a null string has no characters and ends as a type mismatch
  // below.
  const uint32_t n = SysStringLen(text);
  uint32_t i = 0;
  while (i < n && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t value = 0;
  uint32_t digits = 0;
  while (i < n && text[i] >= u'0' && text[i] <= u'9') {
    value = value * 10 + (text[i++] - u'0');
    // Checked at each digit, so value never grows far enough to overflow 64 bits. 2^31 itself must
    // pass here, because with a minus sign it is a valid result.
    if (value > int64_t{1} << 31) return DISP_E_OVERFLOW;
    ++digits;
  }
  while (i < n && IsBlank(text[i])) ++i;
  // Rejects text without digits, such as "" or "+", and anything left after the trailing blanks:
  // "12 3" stops at the 3.
  if (!digits || i != n) return DISP_E_TYPEMISMATCH;
  if (negative) value = -value;
  // Only a positive 2147483648 is caught here; "-2147483648" has been negated and fits.
  if (value > std::numeric_limits<int32_t>::max()) return DISP_E_OVERFLOW;
  *out = static_cast<int32_t>(value);
  return S_OK;
}

}  // namespace

// Builds the converted value in a separate result and replaces the target last, so a failed
// conversion leaves the target as it was, and target and source may be the same variant. Apart
// from a copy to the same type, the conversions are to VT_I4 from empty, short, bool or string,
// and to VT_BSTR from empty or those numbers.
HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, uint16_t /*flags*/, VARTYPE type) {
  if (!target || !source) return E_INVALIDARG;
  if (!KnownType(source->vt) || !KnownType(type)) return DISP_E_BADVARTYPE;
  VARIANT result;
  VariantInit(&result);
  if (type == source->vt) {
    const HRESULT hr = VariantCopy(&result, source);
    if (FAILED(hr)) return hr;
  } else if (type == VT_I4) {
    result.vt = VT_I4;
    switch (source->vt) {
      case VT_EMPTY:
        result.lVal = 0;
        break;
      case VT_I2:
        result.lVal = source->iVal;
        break;
      case VT_BOOL:
        // The stored number is taken over, so true becomes -1, not 1.
        result.lVal = source->boolVal;
        break;
      case VT_BSTR: {
        const HRESULT hr = ParseI4(source->bstrVal, &result.lVal);
        if (FAILED(hr)) return hr;
        break;
      }
      default:
        return DISP_E_TYPEMISMATCH;
    }
  } else if (type == VT_BSTR) {
    int32_t number;
    switch (source->vt) {
      case VT_EMPTY:
        result.vt = VT_BSTR;
        // Empty becomes an allocated string of length zero, so a null pointer here can only mean
        // that memory failed.
        result.bstrVal = SysAllocStringLen(nullptr, 0);
        if (!result.bstrVal) return E_OUTOFMEMORY;
        break;
      case VT_I2:
      case VT_I4:
      case VT_BOOL:
        number = source->vt == VT_I4 ? source->lVal : source->vt == VT_I2 ? source->iVal : source->boolVal;
        // Replaces the whole result, its type included; nothing is lost, as result was still
        // VT_EMPTY. A null string in it means the allocation failed.
        result = platform::VariantAnsi(std::to_string(number).c_str());
        if (!result.bstrVal) return E_OUTOFMEMORY;
        break;
      default:
        return DISP_E_TYPEMISMATCH;
    }
  } else {
    return DISP_E_TYPEMISMATCH;
  }
  // The source may be the target: clear it only now.
  const HRESULT cleared = VariantClear(target);
  if (FAILED(cleared)) {
    // The target could not be cleared and keeps its value, so the result has no owner and is freed
    // here.
    VariantClear(&result);
    return cleared;
  }
  *target = result;
  return S_OK;
}

// ---- identifiers as text -----------------------------------------------------------

namespace {

// The 16 bytes in the order the text form writes them.
void GuidDigits(const GUID& g, char out[39]) {
  static const char kHex[] = "0123456789ABCDEF";
  uint8_t bytes[16];
  // Shifting puts the highest byte first whatever the machine's byte order: Data1 0x00020400 is
  // written as 00020400. Data4 is already bytes in text order.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(g.Data1 >> (24 - 8 * i));
  bytes[4] = static_cast<uint8_t>(g.Data2 >> 8);
  bytes[5] = static_cast<uint8_t>(g.Data2);
  bytes[6] = static_cast<uint8_t>(g.Data3 >> 8);
  bytes[7] = static_cast<uint8_t>(g.Data3);
  std::memcpy(bytes + 8, g.Data4, 8);
  int o = 0;
  out[o++] = '{';
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 make digit groups of 8-4-4-4-12. With two braces and the
    // zero that is 32 + 4 + 2 + 1 = 39 characters, the size of out.
    if (i == 4 || i == 6 || i == 8 || i == 10) out[o++] = '-';
    out[o++] = kHex[bytes[i] >> 4];
    out[o++] = kHex[bytes[i] & 15];
  }
  out[o++] = '}';
  out[o] = 0;
}

int GuidHexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

// The size and the answer both count the terminating zero; a buffer of 38 gets nothing.
int32_t StringFromGUID2(REFGUID guid, LPOLESTR text, int32_t size) {
  if (!text || size < 39) return 0;
  char digits[39];
  GuidDigits(guid, digits);
  for (int i = 0; i < 39; ++i) text[i] = static_cast<char16_t>(digits[i]);
  return 39;
}

// Takes exactly the braced form that GuidDigits writes, with hex digits in either case. The output
// is filled only after the whole text has been checked, so a bad text leaves it unchanged.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out) {
  if (!text || !out || WideLength(text) != 38 || text[0] != u'{' || text[37] != u'}') return E_INVALIDARG;
  uint8_t bytes[16];
  int b = 0;
  for (int i = 1; i < 37;) {
    // Each group between these dash positions has an even number of digits, so a pair never
    // straddles a dash or reaches the closing brace, and exactly 16 bytes are collected.
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (text[i] != u'-') return E_INVALIDARG;
      ++i;
      continue;
    }
    const int hi = GuidHexDigit(text[i]), lo = GuidHexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return E_INVALIDARG;
    bytes[b++] = static_cast<uint8_t>(hi << 4 | lo);
    i += 2;
  }
  out->Data1 = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
  out->Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  out->Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  std::memcpy(out->Data4, bytes + 8, 8);
  return S_OK;
}

namespace platform {

std::string GuidText(const GUID& guid) {
  char digits[39];
  GuidDigits(guid, digits);
  return digits;
}

// ---- ANSI ------------------------------------------------------------------------

std::u16string AnsiToWide(const char* text) {
  std::u16string out;
  if (text)
    for (const char* p = text; *p; ++p) out.push_back(Cp1252ToWide(static_cast<uint8_t>(*p)));
  return out;
}

std::string WideToAnsi(const char16_t* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const char16_t unit = text[i];
    // Stays '?' when the unit has no byte, because WideToCp1252 writes only on success.
    uint8_t byte = '?';
    // The page's five empty places came in as the units of their own
    // numbers and go back out as those bytes.
    if (!WideToCp1252(unit, &byte) && unit >= 0x80 && unit < 0xA0 &&
        Cp1252ToWide(static_cast<uint8_t>(unit)) == unit)
      byte = static_cast<uint8_t>(unit);
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

// Null gives an empty string, not a null one, so a null result means that memory failed or the
// text was too long.
BSTR BstrFromAnsi(const char* text) {
  const std::u16string wide = AnsiToWide(text);
  return SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
}

std::string BstrToAnsi(BSTR text) { return text ? WideToAnsi(text, SysStringLen(text)) : std::string(); }

// Built from the stored length, so zeros inside the text are kept.
std::u16string BstrText(BSTR text) {
  return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

// ---- ready variants ------------------------------------------------------------------

VARIANT VariantI4(int32_t value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT VariantI2(int16_t value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I2;
  v.iVal = value;
  return v;
}

VARIANT VariantBool(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

VARIANT VariantBstr(const char16_t* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  // Null is stored as an empty string, so a null bstrVal afterwards means the allocation failed.
  // The caller owns the string and frees it with VariantClear.
  v.bstrVal = SysAllocString(text ? text : u"");
  return v;
}

VARIANT VariantAnsi(const char* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = BstrFromAnsi(text ? text : "");
  return v;
}

// ---- dispatch tables -------------------------------------------------------------------

namespace {

// Folds only A to Z; accented letters must match exactly.
char16_t Folded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Compares a table name with a UTF-16 one. Table bytes are widened by number, not through code
// page 1252, so names there should be plain ASCII. Both must end together: a name that is only the
// start of the other does not match.
bool SameName(const char* name, const char16_t* text, bool caseSensitive) {
  size_t i = 0;
  for (; name[i] && text[i]; ++i) {
    const char16_t a = static_cast<uint8_t>(name[i]);
    if (caseSensitive ? a != text[i] : Folded(a) != Folded(text[i])) return false;
  }
  return !name[i] && !text[i];
}

}  // namespace

HRESULT DispatchIdsOfNames(const DispatchMember* table, size_t count, LPOLESTR* names, uint32_t nameCount,
                           DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  HRESULT hr = S_OK;
  // An unknown or null name does not stop the loop: its place gets DISPID_UNKNOWN, the others are
  // still looked up, and the call as a whole reports the failure.
  for (uint32_t n = 0; n < nameCount; ++n) {
    ids[n] = DISPID_UNKNOWN;
    if (!names[n]) {
      hr = DISP_E_UNKNOWNNAME;
      continue;
    }
    bool found = false;
    for (size_t i = 0; i < count && !found; ++i)
      if (SameName(table[i].name, names[n], false)) {
        ids[n] = table[i].id;
        found = true;
      }
    if (!found) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

// The answer points into the caller's table and is good only as long as the table is.
const DispatchMember* FindDispatchMember(const DispatchMember* table, size_t count, DISPID id) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].id == id) return &table[i];
  return nullptr;
}

HRESULT DispatchIdOfName(const DispatchMember* table, size_t count, const char16_t* name, uint32_t flags,
                         DISPID* id) {
  if (!id) return E_POINTER;
  *id = DISPID_UNKNOWN;
  if (!name) return DISP_E_UNKNOWNNAME;
  // Unlike DispatchIdsOfNames, the caller chooses here whether case matters.
  const bool caseSensitive = (flags & fdexNameCaseSensitive) != 0;
  for (size_t i = 0; i < count; ++i)
    if (SameName(table[i].name, name, caseSensitive)) {
      *id = table[i].id;
      return S_OK;
    }
  return DISP_E_UNKNOWNNAME;
}

VARIANTARG* DispatchArgument(DISPPARAMS* params, uint32_t index) {
  if (!params || !params->rgvarg || index >= params->cArgs) return nullptr;
  // Arguments are stored last first: of three, index 0 is rgvarg[2] and index 2 is rgvarg[0].
  return &params->rgvarg[params->cArgs - 1 - index];
}

// ---- connection points -------------------------------------------------------------------

namespace {

// A snapshot of a point's connections.
class ConnectionList final : public IEnumConnections {
 public:
  explicit ConnectionList(std::vector<CONNECTDATA> items, size_t at = 0) : items_(std::move(items)), at_(at) {
    // The list holds its own reference on each sink, so a sink disconnected from the point during
    // the enumeration stays alive until the list is gone.
    for (auto& c : items_) c.pUnk->AddRef();
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumConnections) {
      *out = static_cast<IEnumConnections*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (!left) delete this;
    return left;
  }
  // Each entry handed out carries a reference the caller must release. With three connections,
  // asking for two twice gives two with S_OK, then one with S_FALSE.
  HRESULT Next(uint32_t count, CONNECTDATA* out, uint32_t* fetched) override {
    if (!out) return E_POINTER;
    uint32_t n = 0;
    while (n < count && at_ < items_.size()) {
      out[n] = items_[at_++];
      out[n++].pUnk->AddRef();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  // Moving exactly to the end still succeeds; only going past it is cut back to the end and
  // answered with S_FALSE.
  HRESULT Skip(uint32_t count) override {
    at_ += count;
    if (at_ > items_.size()) {
      at_ = items_.size();
      return S_FALSE;
    }
    return S_OK;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }
  // The clone starts at the same place, then moves on its own with its own references on the
  // sinks.
  HRESULT Clone(IEnumConnections** out) override {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) ConnectionList(items_, at_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  // Private, so the list can only live on the heap and end through Release.
  ~ConnectionList() {
    for (auto& c : items_) c.pUnk->Release();
  }
  std::vector<CONNECTDATA> items_;
  size_t at_;
  // Starts at one, the reference of whoever created the list.
  uint32_t references_ = 1;
};

}  // namespace

// The container is kept without taking a reference; one held here for the point's whole life would
// keep the container from ever reaching zero.
ConnectionPoint::ConnectionPoint(IConnectionPointContainer* container, const IID& iid)
    : container_(container), iid_(iid) {}

ConnectionPoint::~ConnectionPoint() { UnadviseAll(); }

HRESULT ConnectionPoint::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// The point lives with its container: a reference on the point is one on the
// container, so the point is never deleted while someone holds it.
uint32_t ConnectionPoint::AddRef() {
  ++references_;
  if (container_) container_->AddRef();
  return references_;
}

uint32_t ConnectionPoint::Release() {
  // Read before the container is released, since that may destroy the container and this point
  // with it. The count here is only reported; reaching zero deletes nothing.
  const uint32_t left = references_ ? --references_ : 0;
  if (container_) container_->Release();
  return left;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  *out = container_;
  if (!container_) return E_UNEXPECTED;
  container_->AddRef();
  return S_OK;
}

// Connects a sink that supports the point's interface. The reference from QueryInterface is the
// one the list keeps, so there is no further AddRef; Unadvise or UnadviseAll releases it.
// Connecting the same sink twice makes two entries with different cookies.
HRESULT ConnectionPoint::Advise(IUnknown* sink, uint32_t* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  void* asInterface = nullptr;
  if (FAILED(sink->QueryInterface(iid_, &asInterface)) || !asInterface) return CONNECT_E_CANNOTCONNECT;
  const uint32_t given = nextCookie_++;
  sinks_.push_back(CONNECTDATA{static_cast<IUnknown*>(asInterface), given});
  *cookie = given;
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(uint32_t cookie) {
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it)
    if (it->dwCookie == cookie) {
      IUnknown* sink = it->pUnk;
      // Removed from the list before the release: letting go of the last reference can run code
      // that calls back into this point, which must then find the list consistent.
      sinks_.erase(it);
      sink->Release();
      return S_OK;
    }
  return CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) ConnectionList(sinks_);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The pointers are lent without a reference; a caller that keeps them beyond the connection must
// take its own.
std::vector<IUnknown*> ConnectionPoint::Sinks() const {
  std::vector<IUnknown*> out;
  for (const auto& c : sinks_) out.push_back(c.pUnk);
  return out;
}

void ConnectionPoint::UnadviseAll() {
  std::vector<CONNECTDATA> gone;
  // The list is emptied first, so a sink that calls Unadvise while being released finds no entry
  // and is not released twice.
  gone.swap(sinks_);
  for (auto& c : gone) c.pUnk->Release();
}

// Calls each sink in turn with the text as the only argument. The sinks must come from a point
// whose interface is a dispatch one, because the pointer is cast without asking. Results are
// ignored, so a failing sink does not keep the event from the next.
void FireDispatchEvent(const std::vector<IUnknown*>& sinks, DISPID id, LCID locale, BSTR text) {
  for (IUnknown* sink : sinks) {
    // The sink may disconnect while it runs: hold it for the call.
    sink->AddRef();
    VARIANTARG argument;
    VariantInit(&argument);
    argument.vt = VT_BSTR;
    // Lent for the call: the caller still owns the text, so the argument must not be cleared here.
    argument.bstrVal = text;
    // One argument by position and none by name.
    DISPPARAMS params{&argument, nullptr, 1, 0};
    static_cast<IDispatch*>(sink)->Invoke(id, IID_NULL, locale, DISPATCH_METHOD, &params, nullptr, nullptr,
                                          nullptr);
    sink->Release();
  }
}

// ---- memory streams ---------------------------------------------------------------------

namespace {

class MemoryStream final : public IStream {
 public:
  // Works on its own copy of the bytes; the caller's vector is never changed.
  explicit MemoryStream(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
      *out = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (!left) delete this;
    return left;
  }
  HRESULT Read(void* buffer, uint32_t size, uint32_t* read) override {
    if (!buffer && size) return E_POINTER;
    // The position may lie past the end after a Seek or a smaller SetSize; nothing is left to read
    // then, and the subtraction must not wrap.
    const uint64_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const uint32_t n = static_cast<uint32_t>(left < size ? left : size);
    if (n) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    if (read) *read = n;
    // A short read is no error: asking for 8 with 3 left copies 3, reports 3 and answers S_FALSE.
    return n == size ? S_OK : S_FALSE;
  }
  HRESULT Write(const void* buffer, uint32_t size, uint32_t* written) override {
    if (!buffer && size) return E_POINTER;
    if (position_ + size > bytes_.max_size()) return E_OUTOFMEMORY;
    // Grows only when the write passes the end; any gap is filled with zeros. With 4 bytes and
    // position 6, writing 2 makes 8, with bytes 4 and 5 zero.
    if (position_ + size > bytes_.size()) bytes_.resize(position_ + size);
    if (size) std::memcpy(bytes_.data() + position_, buffer, size);
    position_ += size;
    if (written) *written = size;
    return S_OK;
  }
  HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) override {
    int64_t base;
    switch (origin) {
      case STREAM_SEEK_SET:
        base = 0;
        break;
      case STREAM_SEEK_CUR:
        base = static_cast<int64_t>(position_);
        break;
      case STREAM_SEEK_END:
        base = static_cast<int64_t>(bytes_.size());
        break;
      default:
        return E_INVALIDARG;
    }
    // Refuses a place before the start, or a sum beyond int64_t, and leaves the position alone.
    // From the end of 10 bytes, -4 gives 6 and -11 fails. Past the end is allowed.
    if ((move < 0 && base + move < 0) || (move > 0 && base > std::numeric_limits<int64_t>::max() - move))
      return E_INVALIDARG;
    position_ = static_cast<uint64_t>(base + move);
    if (position) *position = position_;
    return S_OK;
  }
  HRESULT SetSize(uint64_t size) override {
    if (size > (uint64_t{1} << 32)) return E_OUTOFMEMORY;
    // Growing adds zeros, shrinking drops the tail; the position does not move either way.
    bytes_.resize(size);
    return S_OK;
  }
  HRESULT Stat(STATSTG* stat, uint32_t) override {
    if (!stat) return E_POINTER;
    // No name is given, so the caller has none to free.
    stat->pwcsName = nullptr;
    stat->type = STGTY_STREAM;
    stat->cbSize = bytes_.size();
    return S_OK;
  }
  HRESULT Clone(IStream** out) override {
    if (!out) return E_POINTER;
    // The copy has its own bytes, so later writes to one stream do not show in the other; only the
    // starting position is carried over.
    auto* copy = new (std::nothrow) MemoryStream(bytes_);
    if (!copy) return E_OUTOFMEMORY;
    copy->position_ = position_;
    *out = copy;
    return S_OK;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  ~MemoryStream() = default;
  std::vector<uint8_t> bytes_;
  uint64_t position_ = 0;
  std::atomic<uint32_t> references_{1};
};

}  // namespace

// The caller gets the one reference and ends the stream with Release; null when the object cannot
// be allocated.
IStream* CreateMemoryStream(const std::vector<uint8_t>& bytes) {
  return new (std::nothrow) MemoryStream(bytes);
}

std::vector<uint8_t> MemoryStreamBytes(IStream* stream) {
  // Recognises the streams made above by their real type. Null or any other stream gives an empty
  // vector, the same as a memory stream without bytes.
  auto* memory = dynamic_cast<MemoryStream*>(stream);
  return memory ? memory->Bytes() : std::vector<uint8_t>();
}

}  // namespace platform
