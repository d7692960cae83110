// libFuzzer target for the control's persisted properties, which a page or
// a saved document hands it: the first byte chooses the path.
//   0: the property stream (LoadAxProperties): a stream that loads saves
//      again to bytes that load to the same properties, and the put rules
//      hold for what it loaded;
//   1: a property bag: the rest is "name=value" lines, read as the page's
//      PARAM texts through IPersistPropertyBag::Load of a control, which
//      then saves to a stream that loads back.
// Seeds: none needed (the stream layout is small); a saved default control
// is a good start: "\0AxK5\1\0\0\0...".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "shell/ax/AxKemra.h"
#include "shell/ax/AxProperties.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckRules(const AxProperties& p) {
  Check(p.bufferTime >= 2 && (p.bufferTime & 1) == 0);
  Check(p.hardware == 0 || p.hardware == 1 || p.hardware == kAxDefaultHardware);
}

void RunStream(const uint8_t* data, size_t size) {
  AxProperties p;
  size_t used = 0;
  if (!LoadAxProperties(data, size, &p, &used)) return;
  Check(used <= size);
  CheckRules(p);
  std::vector<UINT8> again;
  SaveAxProperties(p, &again);
  AxProperties q;
  Check(LoadAxProperties(again.data(), again.size(), &q, &used));
  Check(used == again.size());
  Check(q.url == p.url && q.picture == p.picture && q.coreVersion == p.coreVersion &&
        q.command == p.command && q.bgColor == p.bgColor && q.frameRate == p.frameRate &&
        q.bufferTime == p.bufferTime && q.hardware == p.hardware);
  (void)ParseBGColor(p.bgColor);
}

// A page's PARAM tags as a bag: names compared without case, values text.
class FuzzBag final : public IPropertyBag {
 public:
  std::map<std::u16string, std::u16string> values;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IPropertyBag) return E_NOINTERFACE;
    *out = static_cast<IPropertyBag*>(this);
    return S_OK;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    std::u16string key = Lower(name);
    auto it = values.find(key);
    if (it == values.end()) return E_INVALIDARG;
    const VARTYPE want = value->vt;
    VARIANT text = platform::VariantBstr(it->second.c_str());
    HRESULT hr = S_OK;
    if (want == VT_EMPTY || want == VT_BSTR) {
      *value = text;
    } else {
      VariantInit(value);
      hr = VariantChangeType(value, &text, 0, want);
      VariantClear(&text);
    }
    return hr;
  }
  HRESULT Write(LPCOLESTR, VARIANT*) override { return S_OK; }
  static std::u16string Lower(LPCOLESTR s) {
    std::u16string out;
    for (; s && *s; ++s) out += (*s >= u'A' && *s <= u'Z') ? static_cast<char16_t>(*s + 32) : *s;
    return out;
  }
};

void RunBag(const uint8_t* data, size_t size) {
  FuzzBag bag;
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const size_t eq = line.find('=');
    if (eq != std::string::npos)
      bag.values[FuzzBag::Lower(platform::AnsiToWide(line.substr(0, eq).c_str()).c_str())] =
          platform::AnsiToWide(line.substr(eq + 1).c_str());
    at = end + 1;
  }
  AxKemra* control = AxKemra::Create();
  if (!control) return;
  IPersistPropertyBag* persist = nullptr;
  Check(SUCCEEDED(control->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist))));
  persist->Load(&bag, nullptr);
  persist->Release();
  CheckRules(control->Properties());
  std::vector<UINT8> saved;
  SaveAxProperties(control->Properties(), &saved);
  AxProperties back;
  Check(LoadAxProperties(saved.data(), saved.size(), &back, nullptr));
  control->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0)
    RunStream(data + 1, size - 1);
  else
    RunBag(data + 1, size - 1);
  return 0;
}
