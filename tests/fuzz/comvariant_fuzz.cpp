// libFuzzer target for the component object basics that read page input: a
// page's PARAM texts and property values arrive as strings and are converted
// (VariantChangeType to a number and back to text), class identifiers are
// read from text, and names are looked up in dispatch tables. The bytes are
// taken both as ANSI text and as 16-bit characters; every conversion must
// end with a result, and a number read back from its own text must match.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/Com.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Convert(BSTR text) {
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = text;
  VARIANT number;
  VariantInit(&number);
  if (VariantChangeType(&number, &source, 0, VT_I4) == S_OK) {
    Check(number.vt == VT_I4);
    VARIANT back;
    VariantInit(&back);
    Check(VariantChangeType(&back, &number, 0, VT_BSTR) == S_OK);
    VARIANT again;
    VariantInit(&again);
    Check(VariantChangeType(&again, &back, 0, VT_I4) == S_OK && again.lVal == number.lVal);
    VariantClear(&back);
  }
  VARIANT copy;
  VariantInit(&copy);
  Check(VariantCopy(&copy, &source) == S_OK);
  Check(SysStringLen(copy.bstrVal) == SysStringLen(text));
  VariantClear(&copy);
  CLSID clsid;
  if (CLSIDFromString(text, &clsid) == S_OK) {
    OLECHAR written[39];
    Check(StringFromGUID2(clsid, written, 39) == 39);
    CLSID back;
    Check(CLSIDFromString(written, &back) == S_OK && back == clsid);
  }
  static const platform::DispatchMember table[] = {
      {"URL", 0, DISPATCH_PROPERTYGET}, {"BGColor", 11, DISPATCH_PROPERTYGET}, {"KemraDebugControl", 1, 2}};
  DISPID id;
  platform::DispatchIdOfName(table, 3, text, fdexNameCaseSensitive, &id);
  LPOLESTR names[] = {text};
  DISPID ids[1];
  platform::DispatchIdsOfNames(table, 3, names, 1, ids);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string ansi(reinterpret_cast<const char*>(data), size);
  BSTR fromAnsi = platform::BstrFromAnsi(ansi.c_str());  // up to the first zero byte, as a C text
  Convert(fromAnsi);
  Check(platform::BstrToAnsi(fromAnsi) == std::string(ansi.c_str()));
  SysFreeString(fromAnsi);

  std::u16string wide(size / 2, u'\0');
  if (!wide.empty()) std::memcpy(wide.data(), data, wide.size() * 2);
  wide = wide.substr(0, wide.find(u'\0'));  // the names and identifiers are zero-terminated texts
  BSTR fromWide = SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
  Convert(fromWide);
  SysFreeString(fromWide);
  return 0;
}
