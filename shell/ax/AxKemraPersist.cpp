// The control's persistence (property bags and its own stream layout),
// what it says of its class, its event connection point and its object
// safety rules.
#include <string>

#include "shell/ax/AxKemra.h"

namespace {

// Persists one set of properties, props_, by two routes: a byte stream in the control's own
// layout, and a property bag with one named entry per row of kAxPersisted. Both loads fill a
// separate AxProperties and move it into props_ at the end, and both clear dirty_, as a successful
// save does when asked. The event interface that GetGUID names is the one FindConnectionPoint
// accepts. Safety choices are kept per interface in safety_, under the text this helper makes from
// the interface's id.
std::string IidKey(REFIID iid) { return platform::GuidText(iid); }

}  // namespace

// ---- persistence ----------------------------------------------------------------------------------

HRESULT AxKemra::GetClassID(CLSID* out) {
  if (!out) return E_POINTER;
  *out = CLSID_AxKemra;
  return S_OK;
}
// S_FALSE is a success code too, so a caller must compare with S_OK; FAILED() cannot tell the two
// answers apart.
HRESULT AxKemra::IsDirty() { return dirty_ ? S_OK : S_FALSE; }
// Storage persistence is declined as a whole; the InitNew without arguments further down is the
// one that resets the properties.
HRESULT AxKemra::InitNew(IStorage*) { return E_NOTIMPL; }
HRESULT AxKemra::Load(IStorage*) { return E_NOTIMPL; }
HRESULT AxKemra::Save(IStorage*, BOOL) { return E_NOTIMPL; }
HRESULT AxKemra::SaveCompleted(IStorage*) { return E_NOTIMPL; }
HRESULT AxKemra::HandsOffStorage() { return E_NOTIMPL; }

// A stream that ends early or cannot be parsed gives E_FAIL and leaves props_ and dirty_ as they
// were.
HRESULT AxKemra::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  const AxByteReader read = [stream](void* out, size_t size) {
    auto* p = static_cast<UINT8*>(out);
    // A stream may hand over fewer bytes than asked, so reading goes on until the request is
    // filled: 10 bytes may come as 4 and then 6.
    while (size > 0) {
      uint32_t got = 0;
      const HRESULT hr = stream->Read(p, static_cast<uint32_t>(size), &got);
      // A successful read of 0 bytes means the end of the stream; without this test the loop would
      // never finish.
      if (FAILED(hr) || got == 0) return false;
      p += got;
      size -= got;
    }
    return true;
  };
  AxProperties loaded;
  if (!ReadAxProperties(read, &loaded)) return E_FAIL;
  // Stored with their put rules applied; content starts with the activation.
  props_ = std::move(loaded);
  dirty_ = false;
  return S_OK;
}

// The whole layout is built in memory and handed over in one Write. dirty_ is cleared only after
// that succeeds, so a failed save still counts as unsaved.
HRESULT AxKemra::Save(IStream* stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  std::vector<UINT8> bytes;
  SaveAxProperties(props_, &bytes);
  uint32_t written = 0;
  const HRESULT hr = stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
  if (FAILED(hr)) return hr;
  // A short write may come with a success code, so the count is checked as well.
  if (written != bytes.size()) return E_FAIL;
  if (clearDirty) dirty_ = false;
  return S_OK;
}

// Measures by serialising with the same function Save uses, so the answer is the exact size for
// the current properties and must be asked again after a change.
HRESULT AxKemra::GetSizeMax(uint64_t* size) {
  if (!size) return E_POINTER;
  std::vector<UINT8> bytes;
  SaveAxProperties(props_, &bytes);
  *size = bytes.size();
  return S_OK;
}

HRESULT AxKemra::InitNew() {
  props_ = AxProperties{};
  dirty_ = false;
  return S_OK;
}

// Apart from a null bag nothing makes this fail: a row that cannot be read or converted is passed
// over and the call still ends in S_OK.
HRESULT AxKemra::Load(IPropertyBag* bag, IErrorLog* log) {
  if (!bag) return E_POINTER;
  // Starts from the current values, not the defaults, so skipped rows keep what the control
  // already holds.
  AxProperties loaded = props_;
  for (int i = 0; i < axPersistCount; ++i) {
    // The row index doubles as the AxPersisted value in the switch below, so the table and the
    // enum must stay in the same order.
    const AxPersistedRow& row = kAxPersisted[i];
    VARIANT v;
    VariantInit(&v);
    // The type set before the call tells the bag which type is wanted; the bag may still answer
    // with another.
    v.vt = row.kind == axKindText ? VT_BSTR : VT_I4;
    if (FAILED(bag->Read(row.name, &v, log))) {
      VariantClear(&v);
      continue;  // a property the page does not give keeps its value
    }
    VARIANT typed;
    VariantInit(&typed);
    // Brings the answer to the row's type, so the text "24" for a number row becomes 24. Text that
    // is no number fails here and the old value stays.
    if (FAILED(VariantChangeType(&typed, &v, 0, row.kind == axKindText ? VT_BSTR : VT_I4))) {
      VariantClear(&v);
      continue;
    }
    VariantClear(&v);
    // A null BSTR stands for an empty string, so the property ends up holding an empty text rather
    // than none.
    const AxText text = typed.vt == VT_BSTR && typed.bstrVal ? AxText(platform::BstrText(typed.bstrVal))
                                                             : AxText(std::u16string());
    const int32_t n = typed.vt == VT_I4 ? typed.lVal : 0;
    switch (static_cast<AxPersisted>(i)) {
      case axPersistUrl:
        loaded.url = text;
        break;
      case axPersistFrameRate:
        loaded.frameRate = n;
        break;
      case axPersistOpaque:
        loaded.opaque = n;
        break;
      case axPersistPicture:
        loaded.picture = text;
        break;
      case axPersistBufferTime:
        // The number is cut to 16 bits before AxBufferTimeOf sees it: 65537 arrives there as 1.
        loaded.bufferTime = AxBufferTimeOf(static_cast<int16_t>(n));
        break;
      case axPersistDebugEnable:
        loaded.debugEnable = n;
        break;
      case axPersistHardware:
        loaded.hardware = AxHardwareOf(n);
        break;
      case axPersistCoreVersion:
        loaded.coreVersion = text;
        break;
      case axPersistCommand:
        loaded.command = text;
        break;
      case axPersistBGColor:
        loaded.bgColor = text;
        break;
      case axPersistCount:
        break;
    }
    VariantClear(&typed);
  }
  props_ = std::move(loaded);
  dirty_ = false;
  return S_OK;
}

// Writes each row under the name Load reads it by. A new property needs a case in both switches.
HRESULT AxKemra::Save(IPropertyBag* bag, BOOL clearDirty, BOOL) {
  if (!bag) return E_POINTER;
  for (int i = 0; i < axPersistCount; ++i) {
    const AxPersistedRow& row = kAxPersisted[i];
    VARIANT v;
    VariantInit(&v);
    switch (static_cast<AxPersisted>(i)) {
      case axPersistUrl:
        // A text that was never set is written as an empty string, so the bag does not keep the
        // difference between unset and empty.
        v = platform::VariantBstr(props_.url ? props_.url->c_str() : u"");
        break;
      case axPersistFrameRate:
        v = platform::VariantI4(props_.frameRate);
        break;
      case axPersistOpaque:
        v = platform::VariantI4(props_.opaque);
        break;
      case axPersistPicture:
        v = platform::VariantBstr(props_.picture ? props_.picture->c_str() : u"");
        break;
      case axPersistBufferTime:
        // Written as a 16-bit number although Load asks for a 32-bit one; the conversion in Load
        // accepts either.
        v = platform::VariantI2(props_.bufferTime);
        break;
      case axPersistDebugEnable:
        v = platform::VariantI4(props_.debugEnable);
        break;
      case axPersistHardware:
        v = platform::VariantI4(props_.hardware);
        break;
      case axPersistCoreVersion:
        v = platform::VariantBstr(props_.coreVersion ? props_.coreVersion->c_str() : u"");
        break;
      case axPersistCommand:
        v = platform::VariantBstr(props_.command ? props_.command->c_str() : u"");
        break;
      case axPersistBGColor:
        v = platform::VariantBstr(props_.bgColor ? props_.bgColor->c_str() : u"");
        break;
      case axPersistCount:
        break;
    }
    const HRESULT hr = bag->Write(row.name, &v);
    // Frees the string the variant owns before the result is tested, so the early return leaks
    // nothing. Rows already written stay in the bag, and dirty_ is left alone.
    VariantClear(&v);
    if (FAILED(hr)) return hr;
  }
  if (clearDirty) dirty_ = false;
  return S_OK;
}

// Success with an empty list means no property pages; the null pointer leaves the caller nothing
// to free.
HRESULT AxKemra::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = nullptr;
  return S_OK;
}

// ---- IDataObject: not offered ----------------------------------------------------------------------

HRESULT AxKemra::GetData(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }
HRESULT AxKemra::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }
HRESULT AxKemra::QueryGetData(FORMATETC*) { return E_NOTIMPL; }
HRESULT AxKemra::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) { return E_NOTIMPL; }
HRESULT AxKemra::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }
HRESULT AxKemra::EnumFormatEtc(uint32_t, IEnumFORMATETC** out) {
  // The out pointer is cleared even though the call is declined, so a caller that ignores the
  // result finds null and not garbage.
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT AxKemra::DAdvise(FORMATETC*, uint32_t, IAdviseSink*, uint32_t*) { return E_NOTIMPL; }
HRESULT AxKemra::DUnadvise(uint32_t) { return E_NOTIMPL; }
HRESULT AxKemra::EnumDAdvise(IEnumSTATDATA** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

// ---- class information, events, safety ------------------------------------------------------------

HRESULT AxKemra::GetClassInfo(ITypeInfo** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT AxKemra::GetGUID(uint32_t kind, GUID* out) {
  if (!out) return E_POINTER;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  *out = DIID_IAxKemraEvent;
  return S_OK;
}

HRESULT AxKemra::EnumConnectionPoints(IEnumConnectionPoints** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT AxKemra::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != DIID_IAxKemraEvent) return CONNECT_E_NOCONNECTION;
  // The point is a member of the control, not a new object; the reference added here belongs to
  // the caller, who must release it.
  events_.AddRef();
  *out = &events_;
  return S_OK;
}

HRESULT AxKemra::GetInterfaceSafetyOptions(REFIID iid, uint32_t* supported, uint32_t* enabled) {
  if (!supported || !enabled) return E_POINTER;
  void* probe = nullptr;
  // Asks only whether the control has the interface. Success adds a reference, which the next line
  // gives back.
  if (FAILED(QueryInterface(iid, &probe))) return E_NOINTERFACE;
  static_cast<IUnknown*>(static_cast<IAxKemra*>(this))->Release();
  *supported = iid == IID_IPersistPropertyBag
                   ? INTERFACESAFE_FOR_UNTRUSTED_DATA
                   : INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
  auto it = safety_.find(IidKey(iid));
  *enabled = it == safety_.end() ? 0 : it->second;
  return S_OK;
}

HRESULT AxKemra::SetInterfaceSafetyOptions(REFIID iid, uint32_t mask, uint32_t enabled) {
  if (iid == IID_IPersistPropertyBag) {
    // Only the enabled option safe-for-untrusted-data.
    if (mask != INTERFACESAFE_FOR_UNTRUSTED_DATA || enabled != INTERFACESAFE_FOR_UNTRUSTED_DATA)
      return E_FAIL;
    // Reached only when mask and option both equal the data flag, so the entry for this interface
    // never holds anything else.
    safety_[IidKey(iid)] = enabled;
    return S_OK;
  }
  void* probe = nullptr;
  if (FAILED(QueryInterface(iid, &probe))) return E_NOINTERFACE;
  static_cast<IUnknown*>(static_cast<IAxKemra*>(this))->Release();
  if (mask > (INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA)) return E_FAIL;
  // Options outside the mask are dropped: mask 1 with enabled 3 stores 1.
  safety_[IidKey(iid)] = enabled & mask;
  return S_OK;
}
