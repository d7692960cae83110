// The component object basics: strings, variants and their conversions,
// identifiers as text, dispatch tables, connection points and memory streams.
#include "platform/win/Com.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win/Ole.h"
#include "platform/win/UrlMon.h"

namespace {

// The length lives in the four bytes in front of the returned pointer and counts bytes, so five
// UTF-16 units give 10. The terminating zero is left out of both lengths but is still present, at
// text[5].
TEST(Com, BstrKeepsItsByteLengthBeforeTheText) {
  BSTR text = SysAllocString(u"Kemra");
  ASSERT_NE(text, nullptr);
  uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<uint8_t*>(text) - 4, 4);
  EXPECT_EQ(prefix, 10u);
  EXPECT_EQ(SysStringLen(text), 5u);
  EXPECT_EQ(SysStringByteLen(text), 10u);
  EXPECT_EQ(text[5], 0);
  SysFreeString(text);

  // Embedded zeros count; null is the empty text.
  BSTR zeros = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(SysStringLen(zeros), 3u);
  EXPECT_EQ(platform::BstrText(zeros), std::u16string(u"a\0b", 3));
  SysFreeString(zeros);
  // Null may be measured and freed like any BSTR, and allocating from null gives null back, not an
  // empty string.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);
}

// Byte 0x81 has no character in 1252, so it travels as U+0081 and comes back as the same byte; the
// other high bytes go through their real characters, such as 0x80 and the euro.
TEST(Com, AnsiConversionIsCp1252WithQuestionMarks) {
  BSTR text = platform::BstrFromAnsi("caf\xE9 \x80\x93\x81");
  EXPECT_EQ(platform::BstrText(text), u"caf\u00E9 \u20AC\u201C\u0081");
  EXPECT_EQ(platform::BstrToAnsi(text), "caf\xE9 \x80\x93\x81");
  SysFreeString(text);
  // U+0100 has no place in the page. U+0080 has none either, because byte 0x80 belongs to the
  // euro, so unlike U+0081 it also turns into a question mark.
  const char16_t wide[] = u"a\u0100b\u0080";
  EXPECT_EQ(platform::WideToAnsi(wide, 4), "a?b?");
  EXPECT_EQ(platform::BstrToAnsi(nullptr), "");
}

TEST(Com, VariantChangeTypeTable) {
  struct Case {
    VARIANT source;
    VARTYPE type;
    HRESULT result;
    int32_t number;    // VT_I4 results
    const char* text;  // VT_BSTR results
  };
  // The rows mark the edges of each conversion. 2147483647 fits and one more overflows, while a
  // stray letter is a type mismatch. Empty text is a mismatch too, yet an empty variant converts
  // to 0 or to "". True becomes -1, the value of VARIANT_TRUE. VT_DISPATCH is a known type that a
  // number can't reach, whereas 0x1234 is no type at all, hence the different errors.
  const Case cases[] = {
      {platform::VariantAnsi("42"), VT_I4, S_OK, 42, nullptr},
      {platform::VariantAnsi("  -7 "), VT_I4, S_OK, -7, nullptr},
      {platform::VariantAnsi("2147483647"), VT_I4, S_OK, 2147483647, nullptr},
      {platform::VariantAnsi("-2147483648"), VT_I4, S_OK, INT32_MIN, nullptr},
      {platform::VariantAnsi("2147483648"), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
      {platform::VariantAnsi("99999999999999999999"), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
      {platform::VariantAnsi("12x"), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
      {platform::VariantAnsi(""), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
      {platform::VariantI2(-5), VT_I4, S_OK, -5, nullptr},
      {platform::VariantBool(true), VT_I4, S_OK, -1, nullptr},
      {VARIANT{}, VT_I4, S_OK, 0, nullptr},
      {platform::VariantI4(-12), VT_BSTR, S_OK, 0, "-12"},
      {platform::VariantI2(300), VT_BSTR, S_OK, 0, "300"},
      {platform::VariantBool(false), VT_BSTR, S_OK, 0, "0"},
      {VARIANT{}, VT_BSTR, S_OK, 0, ""},
      {platform::VariantI4(1), VT_DISPATCH, DISP_E_TYPEMISMATCH, 0, nullptr},
      {platform::VariantI4(1), 0x1234, DISP_E_BADVARTYPE, 0, nullptr},
  };
  for (const Case& c : cases) {
    // This is a plain copy that shares the row's string, and the VariantClear at the end of the
    // loop frees that string. Each row can therefore be used only once.
    VARIANT source = c.source;
    VARIANT target;
    // The target has to be a valid variant before the call, since the conversion clears whatever
    // it held; uninitialised bytes could be taken for a string to free.
    VariantInit(&target);
    EXPECT_EQ(VariantChangeType(&target, &source, 0, c.type), c.result) << c.type;
    if (c.result == S_OK) {
      ASSERT_EQ(target.vt, c.type);
      if (c.type == VT_I4) {
        EXPECT_EQ(target.lVal, c.number);
      } else {
        EXPECT_EQ(platform::BstrToAnsi(target.bstrVal), c.text);
      }
    } else {
      // A failed conversion leaves nothing behind in the target, so the clear below has no work to
      // do.
      EXPECT_EQ(target.vt, VT_EMPTY);
    }
    VariantClear(&target);
    VariantClear(&source);
  }

  // In place: the source's string goes, the number stays.
  VARIANT v = platform::VariantAnsi("17");
  EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
  // A VT_I4 owns nothing, so v needs no clear after this.
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 17);
}

// A counted object that records its references.
struct Counted final : IDispatch {
  // The test's own hold counts as the first reference, so the expected counts below are one higher
  // than the number of outside holders.
  uint32_t references = 1;
  std::string lastText;
  DISPID lastId = 0;
  uint16_t lastFlags = 0;
  LCID lastLocale = 0;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    // A connection point set up for IDispatch can accept this object because it answers that
    // identifier. The reference added here belongs to the caller, who must release it.
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++references; }
  // Only counts and never deletes: the objects sit on the test's stack, and their count is read
  // after others have let go.
  uint32_t Release() override { return --references; }
  HRESULT GetTypeInfoCount(uint32_t* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
  // Keeps the last call for the test to compare. The text is copied out because the caller frees
  // its BSTR once the event has been fired; a missing argument or one of another type is recorded
  // as "?".
  HRESULT Invoke(DISPID id, REFIID, LCID locale, uint16_t flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 uint32_t*) override {
    lastId = id;
    lastFlags = flags;
    lastLocale = locale;
    VARIANTARG* text = platform::DispatchArgument(params, 0);
    lastText = text && text->vt == VT_BSTR ? platform::BstrToAnsi(text->bstrVal) : "?";
    return S_OK;
  }
};

TEST(Com, VariantCopyAndClearHoldReferences) {
  Counted object;
  VARIANT a;
  VariantInit(&a);
  a.vt = VT_DISPATCH;
  a.pdispVal = &object;
  // The pointer was stored by hand, so the reference that VariantClear will later drop has to be
  // taken by hand too. With the copy's own reference the count is 1 + 1 + 1 = 3.
  object.AddRef();
  VARIANT b;
  VariantInit(&b);
  EXPECT_EQ(VariantCopy(&b, &a), S_OK);
  EXPECT_EQ(object.references, 3u);
  VariantClear(&a);
  VariantClear(&b);
  EXPECT_EQ(object.references, 1u);
  EXPECT_EQ(b.vt, VT_EMPTY);
}

TEST(Com, GuidTextRoundTrips) {
  const GUID clsid = {0xA48D0309, 0x8DA3, 0x41AA, {0x98, 0xE4, 0x89, 0x19, 0x4D, 0x47, 0x18, 0x90}};
  EXPECT_EQ(platform::GuidText(clsid), "{A48D0309-8DA3-41AA-98E4-89194D471890}");
  OLECHAR text[39];
  // The text is 38 characters, braces and hyphens included, and the answer counts the closing
  // zero, making 39. A buffer of 38 gets 0, not a shortened text.
  EXPECT_EQ(StringFromGUID2(clsid, text, 39), 39);
  EXPECT_EQ(StringFromGUID2(clsid, text, 38), 0);
  CLSID back{};
  // Reading accepts lower-case digits although writing produces capitals. One digit too few, or a
  // letter beyond F, is refused.
  EXPECT_EQ(CLSIDFromString(u"{a48d0309-8da3-41aa-98e4-89194d471890}", &back), S_OK);
  EXPECT_TRUE(back == clsid);
  EXPECT_EQ(CLSIDFromString(u"{A48D0309-8DA3-41AA-98E4-89194D47189}", &back), E_INVALIDARG);
  EXPECT_EQ(CLSIDFromString(u"{A48D0309-8DA3-41AA-98E4-89194D47189G}", &back), E_INVALIDARG);
}

TEST(Com, DispatchTableAnswersNames) {
  const platform::DispatchMember table[] = {
      {"URL", 0, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT},
      {"Do", 3, DISPATCH_METHOD},
      {"KemraDebugControl", 7, DISPATCH_PROPERTYGET},
  };
  OLECHAR url[] = u"url";
  OLECHAR missing[] = u"Nothing";
  OLECHAR doName[] = u"DO";
  LPOLESTR names[] = {url, missing, doName};
  DISPID ids[3];
  // One unknown name fails the call as a whole, but the others are still looked up: "url" gives 0
  // and "DO" gives 3, with DISPID_UNKNOWN between them.
  EXPECT_EQ(platform::DispatchIdsOfNames(table, 3, names, 3, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 0);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  EXPECT_EQ(ids[2], 3);
  DISPID id;
  // Case matters only when the caller passes fdexNameCaseSensitive; the same spelling is found
  // with flags of 0.
  EXPECT_EQ(platform::DispatchIdOfName(table, 3, u"kemradebugcontrol", fdexNameCaseSensitive, &id),
            DISP_E_UNKNOWNNAME);
  EXPECT_EQ(platform::DispatchIdOfName(table, 3, u"kemradebugcontrol", 0, &id), S_OK);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(platform::FindDispatchMember(table, 3, 3)->kinds, DISPATCH_METHOD);
  EXPECT_EQ(platform::FindDispatchMember(table, 3, 4), nullptr);
}

struct Container final : IConnectionPointContainer {
  uint32_t references = 1;
  // The point is tied to this container and to IDispatch, the interface a sink must supply. The
  // tests reach it directly, so the two lookup methods below can stay unimplemented.
  platform::ConnectionPoint point{this, IID_IDispatch};
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  uint32_t AddRef() override { return ++references; }
  uint32_t Release() override { return --references; }
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID, IConnectionPoint**) override { return E_NOTIMPL; }
};

TEST(Com, ConnectionPointAdvisesFiresAndUnadvises) {
  Container container;
  Counted first, second;
  uint32_t a = 0, b = 0;
  EXPECT_EQ(container.point.Advise(&first, &a), S_OK);
  EXPECT_EQ(container.point.Advise(&second, &b), S_OK);
  // Connection numbers start at 1 and go up with each Advise. The point also keeps a reference on
  // each sink, which takes the count from 1 to 2.
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(first.references, 2u);

  BSTR text = platform::BstrFromAnsi("Load Main");
  // The text stays the caller's and is freed after the call, so sinks must copy what they want to
  // keep. LOCALE_USER_DEFAULT is the 1024 checked below.
  platform::FireDispatchEvent(container.point.Sinks(), 1, LOCALE_USER_DEFAULT, text);
  SysFreeString(text);
  for (Counted* sink : {&first, &second}) {
    EXPECT_EQ(sink->lastText, "Load Main");
    EXPECT_EQ(sink->lastId, 1);
    EXPECT_EQ(sink->lastFlags, DISPATCH_METHOD);
    EXPECT_EQ(sink->lastLocale, 1024u);
  }

  IEnumConnections* list = nullptr;
  ASSERT_EQ(container.point.EnumConnections(&list), S_OK);
  CONNECTDATA data[3];
  uint32_t fetched = 0;
  // Asking for three when two are connected fills two and answers S_FALSE, so the caller has to go
  // by the fetched count.
  EXPECT_EQ(list->Next(3, data, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  // Each entry comes with a reference of its own. Without these releases the counts after Unadvise
  // would stay above 1.
  for (uint32_t i = 0; i < fetched; ++i) data[i].pUnk->Release();
  list->Release();

  EXPECT_EQ(container.point.Unadvise(a), S_OK);
  // A number already given up is no longer known, so a second Unadvise is an error and releases
  // nothing more.
  EXPECT_EQ(container.point.Unadvise(a), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(first.references, 1u);
  container.point.UnadviseAll();
  EXPECT_EQ(second.references, 1u);

  // A sink without the interface cannot connect; a reference on the point is one on its container.
  struct Nothing final : IUnknown {
    HRESULT QueryInterface(REFIID, void** out) override {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    // The counts are constants because the object keeps no state; only its refusal in
    // QueryInterface matters here.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
  } nothing;
  EXPECT_EQ(container.point.Advise(&nothing, &a), CONNECT_E_CANNOTCONNECT);
  container.point.AddRef();
  EXPECT_EQ(container.references, 2u);
  container.point.Release();
  EXPECT_EQ(container.references, 1u);
}

TEST(Com, MemoryStreamReadsWritesAndSeeks) {
  IStream* stream = platform::CreateMemoryStream({1, 2, 3});
  uint8_t buffer[8];
  uint32_t read = 0;
  EXPECT_EQ(stream->Read(buffer, 2, &read), S_OK);
  EXPECT_EQ(read, 2u);
  // One of the three bytes is left, so a request for eight returns that byte with S_FALSE, which
  // marks a short read and not a failure.
  EXPECT_EQ(stream->Read(buffer, 8, &read), S_FALSE);
  EXPECT_EQ(read, 1u);
  const uint8_t more[] = {9, 9};
  // The position is now 3, the end, so writing there grows the stream to five bytes.
  EXPECT_EQ(stream->Write(more, 2, nullptr), S_OK);
  uint64_t position = 0;
  EXPECT_EQ(stream->Seek(-1, STREAM_SEEK_END, &position), S_OK);
  EXPECT_EQ(position, 4u);
  // From position 4 this would land at -6; a place before the start is refused.
  EXPECT_EQ(stream->Seek(-10, STREAM_SEEK_CUR, &position), E_INVALIDARG);
  STATSTG stat{};
  // STATFLAG_NONAME asks for no name, so there is no string in the record to free afterwards.
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize, 5u);
  EXPECT_EQ(platform::MemoryStreamBytes(stream), (std::vector<uint8_t>{1, 2, 3, 9, 9}));
  stream->Release();
}

TEST(Com, OleColoursTranslate) {
  COLORREF rgb = 0;
  // A top byte of 0 marks a plain colour, returned unchanged. 0x80 marks a system colour whose
  // index is in the low bits; index 255 doesn't exist, and 0x40 is no known marker, so both fail.
  EXPECT_EQ(OleTranslateColor(0x00302010, 0, &rgb), S_OK);
  EXPECT_EQ(rgb, 0x00302010u);
  EXPECT_EQ(OleTranslateColor(0x80000005, 0, &rgb), S_OK);  // the window colour
  EXPECT_EQ(rgb, 0x00FFFFFFu);
  EXPECT_EQ(OleTranslateColor(0x800000FF, 0, &rgb), E_INVALIDARG);
  EXPECT_EQ(OleTranslateColor(0x40000000, 0, &rgb), E_INVALIDARG);
  // 131473: the status bits a control registers under MiscStatus.
  EXPECT_EQ(OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST,
            131473u);
}

}  // namespace
