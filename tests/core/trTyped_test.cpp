// The typed text reader and writer over the declarations of
// TypedTestTypes.h: every value form written; a table of texts read into
// one member each (number forms, booleans, enumerators, hex and text
// arrays, lists too short or too long, unknown members, dynamic arrays,
// references, file names); a value at an unaligned offset written and read
// at the same bytes; the errors (9, 4, 18) and what they leave behind; the
// stores and loads by size; the lookups of array element and enum types.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "core/TypedTextTestKit.h"
#include "core/kernel/exSys.h"
#include "core/objects/spObjRefTable.h"

namespace {

using TypedTextTest = TypedTextFixture;

static_assert(offsetof(TypedSample, small) == 4 && offsetof(TypedSample, count) == 8);
static_assert(offsetof(TypedSample, name) == 24 && offsetof(TypedSample, label) == 100);
static_assert(offsetof(TypedSample, color) == 108 && offsetof(TypedSample, values) == 144);

std::string Str(long long v) { return std::to_string(v); }
std::string Bytes4(const UINT8* b) { return Str(b[0]) + "," + Str(b[1]) + "," + Str(b[2]) + "," + Str(b[3]); }

// A sample whose every member holds a value that no case below reads.
TypedSample Preset() {
  TypedSample s{};
  s.small = 11;
  s.tiny = 22;
  s.medium = 33;
  s.count = 44;
  s.ratio = 0.25f;
  s.flag = 7;
  s.mode = 1;
  std::memcpy(s.name, "zzzzzzz", 8);
  const UINT8 hex[4] = {1, 2, 3, 4};
  std::memcpy(s.hex, hex, 4);
  std::memcpy(s.color, hex, 4);
  s.label = 0x123;
  s.hidden = 66;
  return s;
}

TEST_F(TypedTextTest, TheLayoutOfTheDeclarationsIsTheMirrors) {
  EXPECT_EQ(types_->GetSize(t_.sampleType), sizeof(TypedSample));
  EXPECT_EQ(types_->GetFieldOffset(types_->FindField(t_.sampleType, "hidden")),
            offsetof(TypedSample, hidden));
  EXPECT_EQ(types_->GetSize(t_.auLayerType), sizeof(auLayerData));
}

TEST_F(TypedTextTest, WritesEveryValueForm) {
  TypedSample s{};
  s.small = -1;  // zero-extended: 255
  s.tiny = 200;
  s.medium = -1;  // 65535
  s.count = 4000000000u;
  s.ratio = 0.5f;
  s.flag = 3;
  s.mode = 5;
  std::strcpy(s.name, "abc");
  const UINT8 hex[4] = {0xA0, 0x0B, 0xFF, 0x01};
  std::memcpy(s.hex, hex, 4);
  std::strcpy(s.file, "K:\\dir\\a.txt");
  StrTable* strings = StrTableOfPool(pool_);
  strings = strings->Ops()->Add(strings, "say \"hi\"", &s.label);
  strings->Ops()->Add(strings, "K:\\x\\y.kep", &s.path);
  const UINT8 color[4] = {1, 2, 3, 4};
  std::memcpy(s.color, color, 4);
  s.where[0] = 5;
  s.where[1] = -6;
  for (INT32 i = 0; i < 6; ++i) s.grid[i] = i + 1;
  uArray* a = NewArray(uArrayClassDesc(), pool_, 1, 4, 0);
  for (INT32 v : {7, 8, 9}) a = a->Ops()->AddElems(a, &v, 1, nullptr);
  s.values = a;
  spClass* refs = spObjRefTableClassDesc();
  refs->vtbl->New(refs, pool_);
  spObjRefTable* table = ObjRefTableOfPool(pool_);
  s.target = table->Ops()->NewRefEx(table, nullptr, "Lamp", "Light", 0, "");
  s.plain = &s;
  s.hidden = 99;

  // A class with names stands in its caller's list: no braces of its own.
  auto inList = [&](trStruct* out) {
    out->vtbl->BeginList(out);
    WriteTypedObject(types_, t_.sampleType, out, &s, sizeof s, pool_, nullptr);
    out->vtbl->EndList(out);
  };
  std::string text = Unwrapped(Write(inList));
  EXPECT_EQ(
      text.rfind("{ small, 255, tiny, 200, medium, 65535, count, 4000000000, ratio, 0.5, flag, TRUE, ", 0),
      0u)
      << text;
  for (const char* part :
       {"mode, modeAuto, ", "name, \"abc\", ", "hex, \"a00bff01\", ", "file, \"K:dir:a.txt\", ",
        "label, \"say \\\"hi\\\"\", ", "path, \"K:x:y.kep\", ", "color, { 1, 2, 3, 4} , ",
        "where, { x, 5, y, -6} , ", "grid, { 1, 2, 3, 4, 5, 6} , ", "values, { 3, 7, 8, 9} , ",
        "target, { \"Lamp\", \"Light\", 0, \"\"} } "})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  // A plain pointer and an aNoWrite member are left out.
  EXPECT_EQ(text.find("plain"), std::string::npos);
  EXPECT_EQ(text.find("hidden"), std::string::npos);

  // An enum value without enumerator is its number; a null array { 0 }; the
  // null string handle "".
  s.mode = 7;
  s.values = nullptr;
  s.label = 0;
  text = Unwrapped(Write(inList));
  for (const char* part : {"mode, 7, ", "values, { 0} , ", "label, \"\", "})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
}

// One member read from a text of a class's members.
struct ReadCase {
  const char* text;
  std::string (*get)(const TypedSample& s, Pool* pool);
  const char* expected;
};

std::string Small(const TypedSample& s, Pool*) { return Str(s.small); }
std::string Tiny(const TypedSample& s, Pool*) { return Str(s.tiny); }
std::string Medium(const TypedSample& s, Pool*) { return Str(s.medium); }
std::string Count(const TypedSample& s, Pool*) { return Str(s.count); }
std::string Ratio(const TypedSample& s, Pool*) { return std::to_string(s.ratio); }
std::string Flag(const TypedSample& s, Pool*) { return Str(s.flag); }
std::string Mode(const TypedSample& s, Pool*) { return Str(s.mode); }
// The 8 bytes, a zero byte shown as ".".
std::string Name(const TypedSample& s, Pool*) {
  std::string out(s.name, sizeof s.name);
  for (char& c : out)
    if (c == 0) c = '.';
  return out;
}
std::string Hex(const TypedSample& s, Pool*) { return Bytes4(s.hex); }
std::string File(const TypedSample& s, Pool*) { return s.file; }
std::string Color(const TypedSample& s, Pool*) { return Bytes4(s.color); }
std::string Grid(const TypedSample& s, Pool*) {
  std::string out;
  for (INT32 v : s.grid) out += Str(v) + ";";
  return out;
}
std::string Hidden(const TypedSample& s, Pool*) { return Str(s.hidden); }
std::string Plain(const TypedSample& s, Pool*) { return s.plain ? "set" : "null"; }
std::string Handle(strHandle h, Pool* pool) {
  if ((h & strIndexMask) == 0) return "<null>";
  CHAR buffer[256] = "";
  PoolStringText(pool, h, buffer, sizeof buffer);
  return buffer;
}
std::string Label(const TypedSample& s, Pool* pool) { return Handle(s.label, pool); }
std::string Path(const TypedSample& s, Pool* pool) { return Handle(s.path, pool); }
std::string Values(const TypedSample& s, Pool*) {
  if (!s.values) return "null";
  std::string out = "[";
  for (INT32 v : Elements(s.values)) out += Str(v) + ";";
  return out + "]";
}
std::string Target(const TypedSample& s, Pool* pool) {
  spObjRefTable* table = ObjRefTableOfPool(pool);
  ObjRefRec* rec = table ? table->Ops()->GetRefPtr(table, s.target) : nullptr;
  if (!rec) return "none";
  return Handle(rec->itsName, pool) + "/" + Handle(rec->itsClass, pool);
}

const ReadCase kReadCases[] = {
    // text                                           member  expected
    {"small, 255", Small, "-1"},  // written zero-extended, read back signed
    {"small, -1", Small, "-1"},
    {"tiny, -3", Tiny, "253"},
    {"flag, true", Flag, "1"},
    {"flag, Tx", Flag, "1"},
    {"flag, 2", Flag, "1"},
    {"flag, \"t\"", Flag, "1"},
    {"flag, yes", Flag, "0"},
    {"flag, FALSE", Flag, "0"},
    {"flag, 0", Flag, "0"},
    {"count, 0x10", Count, "16"},
    {"count, 010", Count, "8"},
    {"medium, - 5", Medium, "-5"},
    {"medium, 2.9", Medium, "2"},
    {"medium, 1e3", Medium, "1000"},
    {"count, -1", Count, "4294967295"},
    {"count, 99999999999", Count, "4294967295"},  // saturates as on 32-bit words
    {"count, 7up", Count, "7"},                   // what the number's start makes
    {"ratio, 2", Ratio, "2.000000"},
    {"ratio, - 0.5", Ratio, "-0.500000"},
    {"mode, modeAuto", Mode, "5"},
    {"mode, modeauto", Mode, "0"},  // enumerator names compare case-sensitively
    {"mode, 5", Mode, "0"},
    {"name, \"abcdefghij\"", Name, "abcdefg."},
    {"name, ab", Name, "ab......"},       // the rest of the array is zeroed
    {"hex, A0b", Hex, "160,176,3,4"},     // an odd last digit leaves its low nibble 0
    {"hex, \"0506x7\"", Hex, "5,6,3,4"},  // conversion stops at the first non-digit
    {"file, \"K:dir:a.txt\"", File, "K:\\dir\\a.txt"},
    {"path, \"K:x:y.kep\"", Path, "K:\\x\\y.kep"},
    {"label, \"hi\"", Label, "hi"},
    {"label, \"\"", Label, "<null>"},
    {"label, { first, second }, tiny, 3", Label, "first"},
    {"label, { }, tiny, 3", Tiny, "3"},
    {"color, { 9, 8 }", Color, "9,8,3,4"},  // a short list keeps the members after its end
    {"color, { 9, 8, 7, 6, 5, { 4 } }, tiny, 1", Tiny, "1"},
    {"grid, { 1, 2, 3, 4, 5, 6, 7 }, tiny, 9", Grid, "1;2;3;4;5;6;"},
    {"grid, { 1, 2, 3, 4, 5, 6, 7 }, tiny, 9", Tiny, "9"},
    {"bogus, { 1, { 2, 3 }, 4 }, tiny, 7", Tiny, "7"},
    {"hidden, 5, tiny, 8", Hidden, "66"},  // aNoWrite: skipped by name
    {"plain, 1234", Plain, "null"},
    {"values, { 3, 1, 2, 3 }", Values, "[1;2;3;]"},
    {"values, { 2, 1, 2, 3 }", Values, "[1;2;3;]"},  // the count only reserves room
    {"values, { 5, 1 }", Values, "[1;]"},
    {"values, { 0 }", Values, "[]"},
    {"values, 0", Values, "null"},
    {"values, { 2147483647, 1 }, tiny, 5", Values, "[1;]"},  // the reservation is held to 16 MiB
    {"values, { 2147483647, 1 }, tiny, 5", Tiny, "5"},
    {"target, { \"Lamp\", \"Light\", 0, \"\" }", Target, "Lamp/Light"},
    {"target, Lamp", Target, "Lamp/Object"},
};

TEST_F(TypedTextTest, ReadsEachMemberForm) {
  for (const ReadCase& c : kReadCases) {
    TypedSample s = Preset();
    INT32 code = Read(c.text, [&](trStruct* in) {
      ReadTypedObject(types_, t_.sampleType, in, &s, sizeof s, pool_, nullptr);
    });
    EXPECT_EQ(code, exErrNone) << c.text;
    EXPECT_EQ(c.get(s, pool_), c.expected) << c.text;
  }
}

// Within one pass the declarations are asked once; a declaration that
// changes meanwhile (here "count" becomes aNoWrite) is seen at once by both
// the writer and the reader.
TEST_F(TypedTextTest, APassSeesDeclarationsThatChangeWithinIt) {
  trTypedPass pass;
  TypedSample s{};
  auto write = [&] {
    return Write(
        [&](trStruct* out) { WriteTypedObject(types_, t_.sampleType, out, &s, sizeof s, pool_, nullptr); });
  };
  auto readCount = [&] {
    TypedSample r = Preset();
    Read("count, 5",
         [&](trStruct* in) { ReadTypedObject(types_, t_.sampleType, in, &r, sizeof r, pool_, nullptr); });
    return r.count;
  };
  EXPECT_NE(write().find("count"), std::string::npos);
  EXPECT_EQ(readCount(), 5u);
  builder_.Attr(types_->FindField(t_.sampleType, "count"), "aNoWrite");
  EXPECT_EQ(write().find("count"), std::string::npos);
  EXPECT_EQ(readCount(), 44u);
}

TEST_F(TypedTextTest, StringsLongerThanATokenAreSkippedWhole) {
  const std::string q = "\"" + std::string(300, 'q') + "\"";
  for (const std::string& text :
       {"bogus, " + q + ", tiny, 4", "bogus, { " + q + ", { " + q + " } }, tiny, 4",
        "color, { 1, 2, 3, 4, " + q + " }, tiny, 4", "grid, { 1, " + q + " }, tiny, 4"}) {
    TypedSample s = Preset();
    EXPECT_EQ(
        Read(text,
             [&](trStruct* in) { ReadTypedObject(types_, t_.sampleType, in, &s, sizeof s, pool_, nullptr); }),
        0)
        << text;
    EXPECT_EQ(s.tiny, 4) << text;
    EXPECT_EQ(Blocks(kScanTextTag), 0) << text;
  }
}

TEST_F(TypedTextTest, ADynamicArrayKeepsItsElementsABareZeroDropsItAndOneThatCannotBeMadeIsNull) {
  TypedSample s{};
  uArray* a = NewArray(uArrayClassDesc(), pool_, 1, 4, 0);
  INT32 v = 42;
  s.values = a->Ops()->AddElems(a, &v, 1, nullptr);
  EXPECT_EQ(
      Read("values, { 2, 1, 2 }",
           [&](trStruct* in) { ReadTypedObject(types_, t_.sampleType, in, &s, sizeof s, pool_, nullptr); }),
      0);
  EXPECT_EQ(Elements(s.values), (std::vector<INT32>{42, 1, 2}));
  EXPECT_EQ(
      Read("values, 0",
           [&](trStruct* in) { ReadTypedObject(types_, t_.sampleType, in, &s, sizeof s, pool_, nullptr); }),
      0);
  EXPECT_EQ(s.values.get(), nullptr);

  // Elements larger than any array can hold: the array cannot be made, the
  // member becomes null and its list is skipped, without an error.
  UINT32 holder[2] = {0, 77};
  EXPECT_EQ(Read("{ items, { 1, { 2 }, 3 }, items, 0 } tail",
                 [&](trStruct* in) {
                   ReadTypedValue(types_, t_.hugeHolderType, in, holder, 0, 4, pool_, FALSE, 0, nullptr);
                   CHAR next[16];
                   in->vtbl->ReadToken(in, next, sizeof next);
                   EXPECT_STREQ(next, "tail");
                 }),
            0);
  EXPECT_EQ(holder[0], 0u);
  EXPECT_EQ(holder[1], 77u);
}

TEST_F(TypedTextTest, AValueAtAnUnalignedOffsetIsWrittenAndReadAtTheSameBytes) {
  UINT8 data[16] = {};
  INT32 x = 7, y = -9;
  std::memcpy(data + 2, &x, 4);
  std::memcpy(data + 6, &y, 4);
  std::string text = Write([&](trStruct* out) {
    WriteTypedValue(types_, t_.pointType, out, data, 2, 8, pool_, FALSE, 0, nullptr);
  });
  EXPECT_EQ(text, "{ x, 7, y, -9} ");

  UINT8 back[16];
  std::memset(back, 0xEE, sizeof back);
  EXPECT_EQ(Read(text,
                 [&](trStruct* in) {
                   ReadTypedValue(types_, t_.pointType, in, back, 2, 8, pool_, FALSE, 0, nullptr);
                 }),
            0);
  EXPECT_EQ(std::memcmp(back + 2, data + 2, 8), 0);
  EXPECT_EQ(back[1], 0xEE);
  EXPECT_EQ(back[10], 0xEE);
}

TEST_F(TypedTextTest, ErrorsLeaveTheBytesBeyondTheValueAlone) {
  // The object's buffer is one byte short: 18, nothing written or read.
  TypedSample s = Preset();
  INT32 code = RaisedCode([&] {
    Write([&](trStruct* out) {
      WriteTypedObject(types_, t_.sampleType, out, &s, sizeof s - 1, pool_, nullptr);
    });
  });
  EXPECT_EQ(code, exErrBufferTooSmall);
  EXPECT_TRUE(Bytes(dir_ / "typed.txt").empty());
  EXPECT_EQ(Read("tiny, 1",
                 [&](trStruct* in) {
                   ReadTypedObject(types_, t_.sampleType, in, &s, sizeof s - 1, pool_, nullptr);
                 }),
            18);
  EXPECT_EQ(s.tiny, 22);

  // A member that would run past its value: 18 before anything of it.
  UINT8 data[8] = {1, 0, 0, 0, 2, 0, 0, 0};
  code = RaisedCode([&] {
    trText out(host());
    out.OpenWrite("K:\\short.txt", 0);
    WriteTypedValue(types_, t_.pointType, &out, data, 0, 4, pool_, FALSE, 0, nullptr);
  });
  EXPECT_EQ(code, exErrBufferTooSmall);
  std::vector<UINT8> written = Bytes(dir_ / "short.txt");
  EXPECT_EQ(std::string(written.begin(), written.end()), "{ x, 1");
  EXPECT_EQ(Read("{ x, 5, y, 6 }",
                 [&](trStruct* in) {
                   ReadTypedValue(types_, t_.pointType, in, data, 0, 4, pool_, FALSE, 0, nullptr);
                 }),
            18);
  EXPECT_EQ(data[0], 5);
  EXPECT_EQ(data[4], 2);

  // An aHex array of more than 127 bytes.
  UINT8 big[128] = {};
  EXPECT_EQ(RaisedCode([&] {
              Write([&](trStruct* out) {
                WriteTypedValue(types_, t_.bigHexType, out, big, 0, sizeof big, pool_, FALSE, 0, nullptr);
              });
            }),
            exErrBufferTooSmall);
}

struct ErrorCase {
  const char* text;
  INT32 code;
};

TEST_F(TypedTextTest, BadTextRaisesTheStreamsOrThePlatformsError) {
  const ErrorCase cases[] = {
      {"color, { 1, 2", exErrSyntax},  // the list's "}" is missing
      {"grid, { 1, 2, 3, 4, 5, 6, 7", exErrSyntax},
      {"values, { 2, 1, 2", exErrSyntax},     // inside the elements: the buffer is given back
      {"file, \"a::b\"", exErrInvalidParam},  // a colon path that cannot be converted
      {"path, \"a::b\"", exErrInvalidParam},
  };
  for (const ErrorCase& c : cases) {
    INT32 before = Blocks(0);
    TypedSample s = Preset();
    EXPECT_EQ(
        Read(c.text,
             [&](trStruct* in) { ReadTypedObject(types_, t_.sampleType, in, &s, sizeof s, pool_, nullptr); }),
        c.code)
        << c.text;
    EXPECT_EQ(Blocks(0), before) << c.text;
  }
}

TEST_F(TypedTextTest, StoresAndLoadsBySize) {
  struct Case {
    UINT32 size, value, stored, loadedUnsigned;
    INT32 loadedSigned;
  };
  const Case cases[] = {
      // size  value        bytes kept   zero-extended  sign-extended
      {1, 0x1FF, 0xFF, 0xFF, -1},
      {2, 0x18000, 0x8000, 0x8000, -32768},
      {4, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE, -2},
      {3, 0x1234, 0x34, 0x34, 0x34},  // any other size: one byte
  };
  for (const Case& c : cases) {
    UINT8 bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    StoreUintBySize(bytes, c.size, c.value);
    UINT32 kept = c.size == 2 || c.size == 4 ? c.size : 1;
    UINT32 word = 0;
    std::memcpy(&word, bytes, kept);
    EXPECT_EQ(word, c.stored) << c.size;
    if (kept < 4) {
      EXPECT_EQ(bytes[kept], 0xAA) << c.size;
    }
    EXPECT_EQ(LoadUintBySize(bytes, c.size), c.loadedUnsigned) << c.size;
    EXPECT_EQ(LoadIntBySize(bytes, c.size), c.loadedSigned) << c.size;
  }
}

TEST_F(TypedTextTest, FindsArrayElementAndEnumTypesByName) {
  SymTok flags = builder_.Typedef("frFrameFlags", types_->baseTypes[scBtUInt32]);
  SymTok flagsEnum =
      builder_.Get<SymEnum>(builder_.Enum("frFrameFlagsEnum", {{"ffHidden", 1, false}}))->enumType;
  SymTok plain = builder_.Typedef("PlainPtr", types_->baseTypes[scBtPointerToVoid]);
  builder_.Typedef("PlainPtrBase", types_->baseTypes[scBtInt32]);

  EXPECT_EQ(FindArrayElementType(types_, nullptr, t_.intArrayType), types_->FindTypeByName("IntArrayBase"));
  EXPECT_EQ(FindArrayElementType(types_, nullptr, plain), 0u);  // not a uArray pointer
  EXPECT_EQ(FindEnumType(types_, flags), flagsEnum);
  EXPECT_EQ(FindEnumType(types_, t_.modeType), t_.modeType);
  EXPECT_EQ(FindEnumType(types_, types_->baseTypes[scBtInt32]), 0u);  // no "int32Enum"
  EXPECT_EQ(FindEnumType(types_, t_.pointType), 0u);
}

}  // namespace
