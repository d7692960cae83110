// The control's class as the outside world sees it without a page: its
// registration, its unload answer, every member through Invoke by dispatch
// identifier, the put rules, object safety, the interface map and the
// persisted properties through a bag and a stream.
#include "shell/ax/AxKemra.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ax/AxTestPage.h"
#include "platform/win/Files.h"
#include "platform/win/Library.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "shell/ax/AxModule.h"

namespace {

// A key and its value are reported apart: *exists tells whether the key opens under
// HKEY_CLASSES_ROOT, and the text is "" for a missing key but "(none)" for a key whose value
// cannot be read. An empty name asks for the key's default value.
std::string ReadValue(const std::string& key, const char* name, bool* exists) {
  HKEY k = 0;
  *exists = RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS;
  if (!*exists) return "";
  // Zero-filled, so a text shorter than the buffer ends in a null even if it was stored without
  // one. The string returned below is built up to the first null.
  char buffer[512] = {};
  uint32_t size = sizeof buffer, type = 0;
  const bool found =
      RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<uint8_t*>(buffer), &size) == ERROR_SUCCESS;
  RegCloseKey(k);
  return found ? std::string(buffer) : "(none)";
}

// Invokes a member: a put with one argument, a get into *result, or a call.
HRESULT Call(IDispatch* d, DISPID id, uint16_t flags, VARIANT* argument, VARIANT* result) {
  // By the rules of IDispatch a property put passes its new value as an argument named
  // DISPID_PROPERTYPUT. Gets and method calls name no argument, so both the name pointer and the
  // name count depend on the flags.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{argument, flags == DISPATCH_PROPERTYPUT ? &named : nullptr, argument ? 1u : 0u,
                    flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  // Exception details and the index of a bad argument are not asked for, so a test sees a failure
  // by its HRESULT alone.
  return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

template <class I>
I* Query(IUnknown* u, REFIID iid) {
  void* out = nullptr;
  return SUCCEEDED(u->QueryInterface(iid, &out)) ? static_cast<I*>(out) : nullptr;
}

}  // namespace

// One table serves both halves: after registration each row must read back its value, and after
// removal each row's key must be gone.
TEST(AxKemraClass, RegistrationAndItsRemoval) {
  ASSERT_EQ(AxDllRegisterServer(), S_OK);
  char module[MAX_PATH] = {};
  GetModuleFileNameA(platform::OwnModule(), module, sizeof module);
  const std::string clsid = "CLSID\\{A48D0309-8DA3-41aa-98E4-89194D471890}";
  // A "(none)" row expects a key that exists without a default value, which ReadValue tells apart
  // from a missing key. The module path is taken at run time, since it depends on where the binary
  // lies.
  const struct {
    std::string key;
    const char* name;
    std::string value;
  } kValues[] = {
      {clsid, "", "Kemra V5 ActiveX Control"},
      {clsid + "\\ProgID", "", "AxKemra.AxKemra5.1"},
      {clsid + "\\VersionIndependentProgID", "", "AxKemra.AxKemra5"},
      {clsid + "\\InprocServer32", "", module},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\Control", "", "(none)"},
      {clsid + "\\Programmable", "", "(none)"},
      {clsid + "\\Insertable", "", "(none)"},
      {clsid + "\\ToolboxBitmap32", "", std::string(module) + ", 1"},
      {clsid + "\\MiscStatus", "", "0"},
      {clsid + "\\MiscStatus\\1", "", "131473"},
      {clsid + "\\TypeLib", "", "{F1DF76FC-7696-465b-8B29-F2F1E44691D7}"},
      {clsid + "\\Version", "", "1.0"},
      {"AxKemra.AxKemra5.1\\CLSID", "", "{A48D0309-8DA3-41aa-98E4-89194D471890}"},
      {"AxKemra.AxKemra5\\CLSID", "", "{A48D0309-8DA3-41aa-98E4-89194D471890}"},
      {"AxKemra.AxKemra5\\CurVer", "", "AxKemra.AxKemra5.1"},
      {"TypeLib\\{F1DF76FC-7696-465b-8B29-F2F1E44691D7}\\1.0", "", "AxKemra 1.0 Type Library"},
      {"TypeLib\\{F1DF76FC-7696-465b-8B29-F2F1E44691D7}\\1.0\\0\\win32", "", module},
  };
  for (const auto& v : kValues) {
    // Starts as the opposite of what is expected, as in the removal loop below, so the check rests
    // on what ReadValue writes.
    bool exists = false;
    EXPECT_EQ(ReadValue(v.key, v.name, &exists), v.value) << v.key << " " << v.name;
    EXPECT_TRUE(exists) << v.key;
  }
  // The loop above uses EXPECT and not ASSERT, so a wrong value still lets the test get here and
  // remove what it registered.
  ASSERT_EQ(AxDllUnregisterServer(), S_OK);
  for (const auto& v : kValues) {
    bool exists = true;
    ReadValue(v.key, v.name, &exists);
    EXPECT_FALSE(exists) << v.key;
  }
  // Unregistering again finds nothing to remove and still succeeds.
  EXPECT_EQ(AxDllUnregisterServer(), S_OK);
}

// The control and a core exchange these blocks as raw memory, so a moved field would be read as
// another one without a compile error. A rectangle is checked by its ends: left at 24 and bottom
// at 36 leave room for exactly four 4-byte edges, and background follows at 40.
TEST(AxKemraClass, StartAndDataBlockLayouts) {
  // The new core's 80-byte start block and the old core's 76-byte one, field
  // by field; the old core's 32-byte data block.
  const struct {
    // The sizeof rows put a block's whole size in the offset column, which catches a field added
    // at the end, where no earlier offset moves.
    size_t offset, expected;
  } kOffsets[] = {
      {offsetof(CoreStartBlock, size), 0},
      {offsetof(CoreStartBlock, hostWord1), 4},
      {offsetof(CoreStartBlock, palette), 8},
      {offsetof(CoreStartBlock, window), 12},
      {offsetof(CoreStartBlock, dc), 16},
      {offsetof(CoreStartBlock, site), 20},
      {offsetof(CoreStartBlock, left), 24},
      {offsetof(CoreStartBlock, bottom), 36},
      {offsetof(CoreStartBlock, background), 40},
      {offsetof(CoreStartBlock, pageUrl), 44},
      {offsetof(CoreStartBlock, contentFile), 48},
      {offsetof(CoreStartBlock, hostWord2), 52},
      {offsetof(CoreStartBlock, contentUrl), 56},
      {offsetof(CoreStartBlock, command), 60},
      {offsetof(CoreStartBlock, hardware), 64},
      {offsetof(CoreStartBlock, hostWord3), 68},
      {sizeof(CoreStartBlock), 80},
      {offsetof(AxStartBlock, owner), 4},
      {offsetof(AxStartBlock, module), 8},
      {offsetof(AxStartBlock, window), 12},
      {offsetof(AxStartBlock, left), 16},
      {offsetof(AxStartBlock, bottom), 28},
      {offsetof(AxStartBlock, background), 32},
      {offsetof(AxStartBlock, pageUrl), 36},
      {offsetof(AxStartBlock, contentUrl), 40},
      {offsetof(AxStartBlock, contentFile), 44},
      {offsetof(AxStartBlock, site), 48},
      {offsetof(AxStartBlock, requestUrl), 52},
      {offsetof(AxStartBlock, event), 56},
      {offsetof(AxStartBlock, hardware), 60},
      {offsetof(AxStartBlock, windowInfo), 64},
      {offsetof(AxStartBlock, command), 68},
      {offsetof(AxStartBlock, palette), 72},
      {sizeof(AxStartBlock), 76},
      {offsetof(AxDataBlock, request), 4},
      {offsetof(AxDataBlock, url), 8},
      {offsetof(AxDataBlock, available), 12},
      {offsetof(AxDataBlock, stream), 16},
      {offsetof(AxDataBlock, binding), 20},
      {offsetof(AxDataBlock, first), 24},
      {offsetof(AxDataBlock, last), 28},
      {sizeof(AxDataBlock), 32},
      {offsetof(StreamDataBlock, reader), 8},
      {offsetof(StreamDataBlock, length), 16},
      {offsetof(StreamDataBlock, failed), 28},
      {offsetof(StreamDataBlock, bufferTime), 32},
      {offsetof(StreamDataBlock, finished), 40},
      {offsetof(StreamDataBlock, totalLength), 44},
      {sizeof(WindowPlaceBlock), 36},
      {sizeof(WindowMessageBlock), 28},
  };
  // The rows carry no names, so a failure is found by its index from 0: row 16, for example, is
  // the 80-byte size of CoreStartBlock.
  for (size_t i = 0; i < sizeof kOffsets / sizeof kOffsets[0]; ++i)
    EXPECT_EQ(kOffsets[i].offset, kOffsets[i].expected) << "row " << i;
}

// S_OK from AxDllCanUnloadNow means that nothing holds the module, and a factory, a control or a
// lock each turns it to S_FALSE. The counts belong to the process, so the first check also fails
// if an earlier test in the same run left a control unreleased.
TEST(AxKemraClass, ClassObjectAndUnloading) {
  EXPECT_EQ(AxDllCanUnloadNow(), S_OK);
  IClassFactory* factory = nullptr;
  // IID_IDispatch stands in for a class identifier the module does not serve.
  EXPECT_EQ(AxDllGetClassObject(IID_IDispatch, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(AxDllGetClassObject(CLSID_AxKemra, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(AxDllCanUnloadNow(), S_FALSE) << "the factory is held";
  IUnknown* object = nullptr;
  // A non-null outer object asks for aggregation, which the factory must refuse. The factory
  // itself is passed only because it is an IUnknown at hand.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IUnknown,
                                    reinterpret_cast<void**>(&object)),
            CLASS_E_NOAGGREGATION);
  // The result is an IAxKemra pointer kept as IUnknown, which works because a COM interface begins
  // with the IUnknown methods, and only Release is called through it.
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IAxKemra, reinterpret_cast<void**>(&object)), S_OK);
  // Released before the next check, so that the control alone accounts for the S_FALSE.
  factory->Release();
  EXPECT_EQ(AxDllCanUnloadNow(), S_FALSE) << "a control lives";
  object->Release();
  EXPECT_EQ(AxKemra::LiveObjects(), 0);
  EXPECT_EQ(AxKemra::ServerLocks(), 0);
  EXPECT_EQ(AxDllCanUnloadNow(), S_OK);
  ASSERT_EQ(AxDllGetClassObject(CLSID_AxKemra, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  factory->LockServer(TRUE);
  factory->Release();
  EXPECT_EQ(AxDllCanUnloadNow(), S_FALSE) << "a lock holds";
  factory->LockServer(FALSE);
  EXPECT_EQ(AxDllCanUnloadNow(), S_OK);
}

TEST(AxKemraClass, EveryMemberByDispatchIdentifier) {
  AxKemra* control = AxKemra::Create();
  // The control derives from several COM interfaces, so a plain conversion to IUnknown would be
  // ambiguous, and the cast to IAxKemra picks one. Query adds a reference of its own, which is why
  // both d and control are released at the end.
  IDispatch* d = Query<IDispatch>(static_cast<IAxKemra*>(control), IID_IDispatch);
  ASSERT_NE(d, nullptr);
  // Defaults.
  const struct {
    DISPID id;
    VARTYPE vt;
    // Holds the expected value of the VT_I4 and VT_I2 rows, while text holds that of the VT_BSTR
    // rows and is null elsewhere.
    int32_t number;
    const char* text;
  } kDefaults[] = {
      {axDispUrl, VT_BSTR, 0, ""},
      {axDispFrameRate, VT_I4, 15, nullptr},
      {axDispOpaque, VT_I4, 0, nullptr},
      {axDispVersion, VT_BSTR, 0, "5.0.1.3749"},
      {axDispPicture, VT_BSTR, 0, ""},
      {axDispBufferTime, VT_I2, 10, nullptr},
      {axDispDebugEnable, VT_I4, 0, nullptr},
      {axDispHardware, VT_I4, 0, nullptr},
      {axDispCoreVersion, VT_BSTR, 0, ""},
      {axDispCommand, VT_BSTR, 0, ""},
      {axDispBGColor, VT_BSTR, 0, ""},
  };
  // The defaults have to be read before the puts below, which change the same control.
  for (const auto& c : kDefaults) {
    VARIANT r;
    VariantInit(&r);
    ASSERT_EQ(Call(d, c.id, DISPATCH_PROPERTYGET, nullptr, &r), S_OK) << c.id;
    EXPECT_EQ(r.vt, c.vt) << c.id;
    // The union member must match the type: a VT_I2 answer such as BufferTime's 10 fills only
    // iVal, and reading lVal would take in two bytes that were not set.
    if (c.vt == VT_BSTR)
      EXPECT_EQ(platform::BstrToAnsi(r.bstrVal), c.text) << c.id;
    else
      EXPECT_EQ(c.vt == VT_I2 ? r.iVal : r.lVal, c.number) << c.id;
    // Frees the string that a VT_BSTR get handed over, and does nothing harmful to a number.
    VariantClear(&r);
  }
  // The get above answered 0 for Hardware although the stored value is 2, so the stored value
  // needs a check of its own.
  EXPECT_EQ(control->Properties().hardware, 2) << "the initial policy goes to the core";
  // Puts and the gets after them (numbers given as text, as a page may).
  const struct {
    // BufferTime is expected to have a floor of 2 and to drop odd values to the even number below:
    // -3, 0 and 1 give 2, and 7 gives 6. Hardware keeps only zero or not zero, so 5 reads back as
    // 1.
    DISPID id;
    const char* put;
    const char* got;
  } kPuts[] = {
      {axDispFrameRate, "25", "25"},
      {axDispOpaque, "1", "1"},
      {axDispPicture, "C:\\x.pct", "C:\\x.pct"},
      {axDispBufferTime, "1", "2"},
      {axDispBufferTime, "0", "2"},
      {axDispBufferTime, "-3", "2"},
      {axDispBufferTime, "7", "6"},
      {axDispDebugEnable, "1", "1"},
      {axDispHardware, "5", "1"},
      {axDispHardware, "0", "0"},
      {axDispCoreVersion, "5.0.1", "5.0.1"},
      {axDispCommand, "cmd=Go", "cmd=Go"},
      {axDispBGColor, "#102030", "#102030"},
  };
  // The rows run in order on one control, so a later put for the same identifier replaces the
  // earlier one.
  for (const auto& c : kPuts) {
    VARIANT v = platform::VariantAnsi(c.put);
    EXPECT_EQ(Call(d, c.id, DISPATCH_PROPERTYPUT, &v, nullptr), S_OK) << c.id << " " << c.put;
    VariantClear(&v);
    VARIANT r;
    VariantInit(&r);
    ASSERT_EQ(Call(d, c.id, DISPATCH_PROPERTYGET, nullptr, &r), S_OK);
    // The answer is converted to text so that a single column can check numbers and strings alike:
    // a VT_I2 of 6 becomes "6". The converted copy is a second string with its own VariantClear.
    VARIANT text;
    VariantInit(&text);
    ASSERT_EQ(VariantChangeType(&text, &r, 0, VT_BSTR), S_OK);
    EXPECT_EQ(platform::BstrToAnsi(text.bstrVal), c.got) << c.id << " " << c.put;
    VariantClear(&text);
    VariantClear(&r);
  }
  // Methods: Do and DisplayScene without content do nothing and succeed.
  VARIANT command = platform::VariantAnsi("cmd=ShowPerf");
  EXPECT_EQ(Call(d, axDispDo, DISPATCH_METHOD, &command, nullptr), S_OK);
  VariantClear(&command);
  EXPECT_EQ(Call(d, axDispDisplayScene, DISPATCH_METHOD, nullptr, nullptr), S_OK);
  // Neither the puts nor the two methods may have started a core.
  EXPECT_FALSE(control->HasCore());
  // Read-only, unknown and misused members.
  VARIANT v = platform::VariantAnsi("6.0");
  // A put to the read-only Version is answered as if there were no such member, not with an access
  // error.
  EXPECT_EQ(Call(d, axDispVersion, DISPATCH_PROPERTYPUT, &v, nullptr), DISP_E_MEMBERNOTFOUND);
  VariantClear(&v);
  EXPECT_EQ(Call(d, 12, DISPATCH_PROPERTYGET, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  // With a null argument the helper passes a count of zero, while Do needs its command text.
  EXPECT_EQ(Call(d, axDispDo, DISPATCH_METHOD, nullptr, nullptr), DISP_E_BADPARAMCOUNT);
  // Names from the table.
  std::u16string names[] = {u"BufferTime", u"displayscene", u"command", u"Nothing"};
  // LPOLESTR is not const, hence the writable strings in names, which must outlive the call that
  // reads these pointers.
  LPOLESTR pointers[] = {names[0].data(), names[1].data(), names[2].data(), names[3].data()};
  DISPID ids[4] = {};
  // One unknown name fails the call as a whole, yet the known ones still get their identifiers and
  // the unknown one gets DISPID_UNKNOWN. Case does not matter: "displayscene" finds DisplayScene.
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, pointers, 4, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], axDispBufferTime);
  EXPECT_EQ(ids[1], axDispDisplayScene);
  EXPECT_EQ(ids[2], axDispCommand);
  EXPECT_EQ(ids[3], DISPID_UNKNOWN);
  d->Release();
  control->Release();
}

TEST(AxKemraClass, InterfaceMapAndObjectSafety) {
  AxKemra* control = AxKemra::Create();
  IUnknown* u = static_cast<IAxKemra*>(control);
  const GUID* kAnswered[] = {&IID_IAxKemra,
                             &IID_IDebugTarget,
                             &IID_IDispatch,
                             &IID_IViewObjectEx,
                             &IID_IViewObject2,
                             &IID_IViewObject,
                             &IID_IOleInPlaceObjectWindowless,
                             &IID_IOleInPlaceObject,
                             &IID_IOleWindow,
                             &IID_IOleInPlaceActiveObject,
                             &IID_IOleControl,
                             &IID_IOleObject,
                             &IID_IQuickActivate,
                             &IID_IPersistStorage,
                             &IID_IPersistStreamInit,
                             &IID_IPersistPropertyBag,
                             &IID_ISpecifyPropertyPages,
                             &IID_IDataObject,
                             &IID_IProvideClassInfo,
                             &IID_IProvideClassInfo2,
                             &IID_IConnectionPointContainer,
                             &IID_IObjectSafety};
  // Each answer is taken as a plain IUnknown, since only its presence matters here, and is
  // released at once so that the control's own reference remains the last.
  for (const GUID* iid : kAnswered) {
    IUnknown* i = Query<IUnknown>(u, *iid);
    EXPECT_NE(i, nullptr) << platform::GuidText(*iid);
    if (i) i->Release();
  }
  // Starts non-null to show that a refused query clears the caller's pointer and does not just
  // leave it alone.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(u->QueryInterface(IID_IOleClientSite, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  IObjectSafety* safety = Query<IObjectSafety>(u, IID_IObjectSafety);
  constexpr uint32_t caller = INTERFACESAFE_FOR_UNTRUSTED_CALLER, data = INTERFACESAFE_FOR_UNTRUSTED_DATA;
  // The rows depend on their order, because the control remembers the options of an interface
  // between calls. The first row records data for the property bag, and the three refused calls
  // after it must leave that record as it was.
  const struct {
    const GUID* iid;
    uint32_t mask, enabled;
    HRESULT result;
    // What the get must report after the row's set. Bits outside the mask do not count: the stream
    // row enables caller | data under a mask of caller, so only caller is recorded. An option the
    // interface lacks, or switching data off for the bag, fails the whole call.
    uint32_t recorded;
  } kSafety[] = {
      // interface                mask             enabled         result         recorded
      {&IID_IPersistPropertyBag, data, data, S_OK, data},
      {&IID_IPersistPropertyBag, caller, caller, E_FAIL, data},
      {&IID_IPersistPropertyBag, caller | data, data, E_FAIL, data},
      {&IID_IPersistPropertyBag, data, 0, E_FAIL, data},
      {&IID_IDispatch, caller | data, caller | data, S_OK, caller | data},
      {&IID_IDispatch, 4, 4, E_FAIL, caller | data},
      {&IID_IPersistStreamInit, caller, caller | data, S_OK, caller},
      {&IID_IOleClientSite, caller, caller, E_NOINTERFACE, 0},
  };
  for (const auto& c : kSafety) {
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(*c.iid, c.mask, c.enabled), c.result)
        << platform::GuidText(*c.iid);
    uint32_t supported = 0, enabled = 0;
    const HRESULT got = safety->GetInterfaceSafetyOptions(*c.iid, &supported, &enabled);
    // An interface the control does not answer has no options to report, so the get is refused
    // like the set and there is no record to compare.
    if (c.result == E_NOINTERFACE) {
      EXPECT_EQ(got, E_NOINTERFACE);
      continue;
    }
    EXPECT_EQ(enabled, c.recorded) << platform::GuidText(*c.iid);
  }
  safety->Release();
  control->Release();
}

TEST(AxKemraClass, PropertiesThroughBagAndStream) {
  AxKemra* control = AxKemra::Create();
  IUnknown* u = static_cast<IAxKemra*>(control);
  // A page's PARAMs: texts, the put rules applied.
  axtest::TestBag page;
  const struct {
    const char16_t* name;
    const char* value;
  } kParams[] = {{u"url", "http://h/a.kwc"}, {u"FrameRate", "20"},   {u"BufferTime", "7"},
                 {u"Hardware", "5"},         {u"Command", "cmd=Go"}, {u"BGColor", "0x102030"},
                 {u"CoreVersion", "5.0.1"},  {u"Picture", "C:\\p"},  {u"Opaque", "1"},
                 {u"DebugEnable", "1"}};
  for (const auto& p : kParams) page.values[axtest::TestBag::Key(p.name)] = platform::VariantAnsi(p.value);
  IPersistPropertyBag* bagged = Query<IPersistPropertyBag>(u, IID_IPersistPropertyBag);
  ASSERT_EQ(bagged->Load(&page, nullptr), S_OK);
  const AxProperties& p = control->Properties();
  EXPECT_EQ(AxAnsi(p.url), "http://h/a.kwc");
  EXPECT_EQ(p.frameRate, 20);
  // The put rules hold for a bag as well: 7 was loaded and 6 is kept, and the Hardware of 5
  // becomes 1.
  EXPECT_EQ(p.bufferTime, 6);
  EXPECT_EQ(p.hardware, 1);
  EXPECT_EQ(AxAnsi(p.command), "cmd=Go");
  EXPECT_FALSE(control->HasCore()) << "content starts with the activation";
  // Saved to a bag and loaded by another control.
  axtest::TestBag saved;
  // The two flags ask for the dirty mark to be cleared and for all properties to be written,
  // including any that still have their defaults.
  ASSERT_EQ(bagged->Save(&saved, TRUE, TRUE), S_OK);
  // As many entries as the ten PARAMs loaded above.
  EXPECT_EQ(saved.values.size(), 10u);
  AxKemra* other = AxKemra::Create();
  IPersistPropertyBag* otherBag =
      Query<IPersistPropertyBag>(static_cast<IAxKemra*>(other), IID_IPersistPropertyBag);
  ASSERT_EQ(otherBag->Load(&saved, nullptr), S_OK);
  const AxProperties& q = other->Properties();
  // The second control applies the put rules to values that have already been through them, so the
  // rules must leave their own results alone: 6 stays 6 and 1 stays 1.
  EXPECT_EQ(q.url, p.url);
  EXPECT_EQ(q.frameRate, p.frameRate);
  EXPECT_EQ(q.opaque, p.opaque);
  EXPECT_EQ(q.picture, p.picture);
  EXPECT_EQ(q.bufferTime, p.bufferTime);
  EXPECT_EQ(q.debugEnable, p.debugEnable);
  EXPECT_EQ(q.hardware, p.hardware);
  EXPECT_EQ(q.coreVersion, p.coreVersion);
  EXPECT_EQ(q.command, p.command);
  EXPECT_EQ(q.bgColor, p.bgColor);
  otherBag->Release();
  other->Release();
  // Through a stream: the same properties back; a damaged stream changes nothing.
  IPersistStreamInit* streamed = Query<IPersistStreamInit>(u, IID_IPersistStreamInit);
  IStream* stream = platform::CreateMemoryStream();
  ASSERT_EQ(streamed->Save(stream, TRUE), S_OK);
  // Follows from the TRUE passed to Save, which asks for the dirty mark to be cleared.
  EXPECT_EQ(streamed->IsDirty(), S_FALSE);
  std::vector<uint8_t> bytes = platform::MemoryStreamBytes(stream);
  uint64_t most = 0;
  streamed->GetSizeMax(&most);
  // The size given is exact for the current properties, not just an upper bound, so it has to
  // count the lengths of the texts.
  EXPECT_EQ(most, bytes.size());
  stream->Release();
  AxKemra* third = AxKemra::Create();
  IPersistStreamInit* thirdStream =
      Query<IPersistStreamInit>(static_cast<IAxKemra*>(third), IID_IPersistStreamInit);
  stream = platform::CreateMemoryStream(bytes);
  ASSERT_EQ(thirdStream->Load(stream), S_OK);
  stream->Release();
  EXPECT_EQ(third->Properties().url, p.url);
  EXPECT_EQ(third->Properties().bgColor, p.bgColor);
  EXPECT_EQ(third->Properties().bufferTime, 6);
  // Dropping the last byte leaves a stream whose beginning is still good, so a loader that stored
  // fields as it read them would be caught.
  bytes.resize(bytes.size() - 1);
  stream = platform::CreateMemoryStream(bytes);
  // Clears what the good load left in this control. Without it the URL check below would find the
  // earlier URL and could not tell whether the damaged stream had supplied one.
  thirdStream->InitNew();
  EXPECT_EQ(thirdStream->Load(stream), E_FAIL);
  stream->Release();
  EXPECT_FALSE(third->Properties().url.has_value());
  thirdStream->Release();
  third->Release();
  streamed->Release();
  bagged->Release();
  control->Release();
}

TEST(AxKemraClass, PictureWithoutCore) {
  AxKemra* control = AxKemra::Create();
  // A non-null start shows that the get writes its result even when there is no text to return.
  BSTR path = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(control->get_Picture(&path), S_OK);
  EXPECT_EQ(path, nullptr) << "no core: a null string";
  // A page's text is stored and read back, nothing more.
  BSTR text = platform::BstrFromAnsi("C:\\Users\\me\\precious.doc");
  EXPECT_EQ(control->put_Picture(text), S_OK);
  // The caller's string is freed before the get, so the text read back must come from the
  // control's own copy.
  SysFreeString(text);
  EXPECT_EQ(control->get_Picture(&path), S_OK);
  EXPECT_EQ(platform::BstrToAnsi(path), "C:\\Users\\me\\precious.doc");
  // Each get hands over a string that the caller has to free.
  SysFreeString(path);
  control->Release();
}

TEST(AxKemraClass, QuickActivation) {
  AxKemra* control = AxKemra::Create();
  // The page and the sink live on the stack, so the control, which holds pointers to both, must be
  // released before the test returns.
  axtest::TestPage page;
  axtest::EventSink sink;
  sink.DIID = DIID_IAxKemraEvent;
  // Zeroed first, so anything the container does not offer is a null pointer. Only the site and
  // the event sink are given, and COM expects cbSize to be filled in both structures.
  QACONTAINER container{};
  container.cbSize = sizeof container;
  container.pClientSite = &page;
  container.pUnkEventSink = &sink;
  QACONTROL answer{};
  answer.cbSize = sizeof answer;
  IQuickActivate* quick = Query<IQuickActivate>(static_cast<IAxKemra*>(control), IID_IQuickActivate);
  ASSERT_EQ(quick->QuickActivate(&container, &answer), S_OK);
  // The same status that registration writes under MiscStatus\1, so a container gets one answer by
  // either way.
  EXPECT_EQ(answer.dwMiscStatus, 131473u);
  // A cookie other than 0 means that the sink was connected during the call.
  EXPECT_NE(answer.dwEventCookie, 0u);
  IOleClientSite* site = nullptr;
  static_cast<IOleObject*>(control)->GetClientSite(&site);
  EXPECT_EQ(site, static_cast<IOleClientSite*>(&page));
  // The event arrives over the connection made by QuickActivate, as the test makes no Advise call
  // of its own.
  control->FireEvent("Ping");
  EXPECT_EQ(sink.events, std::vector<std::string>{"Ping"});
  quick->Release();
  control->Release();
}
