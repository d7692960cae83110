// The strings module (service 22) as scripts reach it: an assembled script
// method loads the module from BUILTINS and calls one of its slots, so every
// call passes the machine's method-count check and the slot's adapter.
#include "script/scUtility.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "generic/Words.h"
#include "platform/LowMemory.h"
#include "script/ScriptSvc.h"
#include "support/BuiltinCallHost.h"

namespace {

UINT32 UtilBits(float f) { return std::bit_cast<UINT32>(f); }
UINT32 UtilWord(INT32 i) { return static_cast<UINT32>(i); }

class UtilHost : public BuiltinCallHost {
 public:
  BuiltinOutcome Call(UINT32 slot, BuiltinCall kind, std::vector<UINT32> args) {
    return BuiltinCallHost::Call(kBuiltinUtil, slot, kind, std::move(args));
  }
  UINT32 Word(UINT32 slot, BuiltinCall kind, std::vector<UINT32> args) {
    return BuiltinCallHost::Answer(kBuiltinUtil, slot, kind, std::move(args));
  }
  // A 'Str ' block of the test's pool of size bytes (at least the text)
  // holding text; the rest filled with 'x'.
  CHAR* Text(const char* text, UINT32 size = 0) const {
    const UINT32 need = static_cast<UINT32>(std::strlen(text) + 1);
    if (size < need) size = need;
    auto* p = static_cast<CHAR*>(pool()->vtbl->Alloc(pool(), size, kStrTag));
    std::memset(p, 'x', size);
    std::memcpy(p, text, need);
    return p;
  }
  UINT32 T(const char* text) const { return W(Text(text)); }
};

std::string UtilC(const char* s) { return s ? s : "(null)"; }

TEST(scUtility, IsService22WithItsSlotCountInItsTag) {
  UtilHost h;
  auto* util = static_cast<scUtility*>(h.host()->GetService(spSvcUTILITY));
  ASSERT_NE(util, nullptr);
  EXPECT_EQ(h.svc()->builtin.Util.get(), util);
  EXPECT_EQ(BlockHeader(util)->tag, scUtilityNumMethods);
  EXPECT_EQ(BlockHeader(util)->size, 12u);
  // The last slot answers; the slot equal to the count stops the machine.
  EXPECT_EQ(h.Word(48, kInt, {0, h.T("a")}), 0u);
  EXPECT_EQ(h.Call(49, kInt, {0, 0}).error, exErrBadAddress);
  EXPECT_FALSE(h.svc()->running);
}

// Searching, comparing and converting texts; null texts answer 0, -1 or
// FALSE (a null text sorts before every text).
TEST(scUtility, StringsAndNumbers) {
  UtilHost h;
  constexpr UINT32 kNull = 0;
  const UINT32 inf = UtilBits(std::numeric_limits<float>::infinity());
  struct Row {
    const char* what;
    UINT32 slot;
    BuiltinCall kind;
    std::vector<UINT32> args;
    UINT32 answer;
  };
  const Row rows[] = {
      {"StrLen", 21, kInt, {h.T("hello")}, 5},
      {"StrLen null", 21, kInt, {kNull}, 0},
      {"StrStr abc c", 24, kInt, {h.T("abc"), h.T("c")}, 3},
      {"StrStr abc a", 24, kInt, {h.T("abc"), h.T("a")}, 1},
      {"StrStr abc d", 24, kInt, {h.T("abc"), h.T("d")}, UtilWord(-1)},
      {"StrStr null", 24, kInt, {kNull, h.T("a")}, UtilWord(-1)},
      {"StrStr of null", 24, kInt, {h.T("abc"), kNull}, UtilWord(-1)},
      {"StringCompare less", 25, kInt, {h.T("abc"), h.T("abd")}, UtilWord(-1)},
      {"StringCompare greater", 25, kInt, {h.T("abd"), h.T("abc")}, 1},
      {"StringCompare equal", 25, kInt, {h.T("abc"), h.T("abc")}, 0},
      {"StringCompare unsigned bytes", 25, kInt, {h.T("\xE9"), h.T("a")}, 1},
      {"StringCompare null first", 25, kInt, {kNull, h.T("")}, UtilWord(-1)},
      {"StringCompare null second", 25, kInt, {h.T(""), kNull}, 1},
      {"StringCompare two nulls", 25, kInt, {kNull, kNull}, 0},
      {"StrCmp equal", 26, kInt, {h.T("abc"), h.T("abc")}, 1},
      {"StrCmp case", 26, kInt, {h.T("abc"), h.T("ABC")}, 0},
      {"StrCmp nulls", 26, kInt, {kNull, kNull}, 0},
      {"StringCompareNoCase equal", 27, kInt, {h.T("ABC"), h.T("abc")}, 0},
      {"StringCompareNoCase less", 27, kInt, {h.T("abc"), h.T("ABD")}, UtilWord(-1)},
      {"StringCompareNoCase null", 27, kInt, {kNull, h.T("a")}, UtilWord(-1)},
      {"StrICmp equal", 28, kInt, {h.T("ABC"), h.T("abc")}, 1},
      {"StrICmp null", 28, kInt, {h.T("a"), kNull}, 0},
      {"StrToReal", 29, kReal, {h.T("1.5")}, UtilBits(1.5f)},
      {"StrToReal leading part", 29, kReal, {h.T(" \t-2.5e1xyz")}, UtilBits(-25.0f)},
      {"StrToReal plus and point", 29, kReal, {h.T("+.5")}, UtilBits(0.5f)},
      {"StrToReal hexadecimal", 29, kReal, {h.T("0x1.8p1")}, UtilBits(3.0f)},
      {"StrToReal 0x alone", 29, kReal, {h.T("0xg")}, UtilBits(0.0f)},
      {"StrToReal two signs", 29, kReal, {h.T("--1")}, UtilBits(0.0f)},
      {"StrToReal no number", 29, kReal, {h.T("abc")}, UtilBits(0.0f)},
      {"StrToReal too large", 29, kReal, {h.T("1e999")}, inf},
      {"StrToReal beyond REAL", 29, kReal, {h.T("-1e39")}, UtilBits(-std::numeric_limits<float>::infinity())},
      {"StrToReal too small", 29, kReal, {h.T("0.0001e-999")}, UtilBits(0.0f)},
      {"StrToReal infinity", 29, kReal, {h.T("Infinity")}, inf},
      {"StrToReal null", 29, kReal, {kNull}, UtilBits(0.0f)},
      {"StrToInt hexadecimal", 30, kInt, {h.T("0x1F")}, 31},
      {"StrToInt decimal", 30, kInt, {h.T(" -42abc")}, UtilWord(-42)},
      {"StrToInt saturates", 30, kInt, {h.T("99999999999")}, 0x7FFFFFFFu},
      {"StrToInt null", 30, kInt, {kNull}, 0},
      {"StrToUint hexadecimal", 31, kInt, {h.T("0XFFFFFFFF")}, 0xFFFFFFFFu},
      {"StrToUint decimal", 31, kInt, {h.T("4000000000")}, 4000000000u},
      {"StrToUint null", 31, kInt, {kNull}, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(h.Word(r.slot, r.kind, r.args), r.answer) << r.what;
}

// The formatters write at most maxLength characters, the last of them a NUL:
// nothing for 0, the empty text for 1.
TEST(scUtility, FormattersWriteAtMostMaxLength) {
  UtilHost h;
  REAL* vect = reinterpret_cast<REAL*>(h.Text("", 12));
  vect[0] = 1.0f, vect[1] = 2.5f, vect[2] = -3.0f;
  struct Row {
    UINT32 slot;
    BuiltinCall kind;
    UINT32 value;
    UINT32 maxLength;
    const char* text;  // null: dest unchanged
  };
  // clang-format off
  const Row rows[] = {
  //  slot kind   value                 max  text
    {32, kInt,  UtilWord(-123),         0,  nullptr},
    {32, kInt,  UtilWord(-123),         1,  ""},
    {32, kInt,  UtilWord(-123),         3,  "-1"},
    {32, kInt,  UtilWord(-123),         64, "-123"},
    {33, kInt,  0xFFFFFFFFu,            64, "4294967295"},
    {34, kReal, UtilBits(1.5f),         64, "1.500000"},
    {34, kReal, UtilBits(-0.25f),       1,  ""},
    {34, kReal, UtilBits(-0.25f),       64, "-0.250000"},
    {35, kInt,  2,                      64, "true"},
    {35, kInt,  0,                      64, "false"},
    {35, kInt,  0,                      0,  nullptr},
    {36, kInt,  h.W(vect),              64, "1.000000, 2.500000, -3.000000"},
    {36, kInt,  h.W(vect),              1,  ""},
    {36, kInt,  0,                      64, nullptr},  // a null vector
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE("slot " + std::to_string(r.slot) + " max " + std::to_string(r.maxLength));
    CHAR* dest = h.Text("", 64);
    std::memset(dest, 'x', 64);
    EXPECT_EQ(h.Word(r.slot, r.kind, {r.value, h.W(dest), r.maxLength}), h.W(dest));
    if (r.text)
      EXPECT_STREQ(dest, r.text);
    else
      EXPECT_EQ(std::string(dest, 64), std::string(64, 'x'));
    // A null dest does nothing.
    EXPECT_EQ(h.Word(r.slot, r.kind, {r.value, 0, r.maxLength}), 0u);
  }
}

// Writes stop at the end of the block that holds the destination, also when
// the destination points into it; the text is cut there and terminated.
// A destination in no block, or a text that runs off its block, raises 17.
TEST(scUtility, WritesStayInsideTheDestinationBlock) {
  UtilHost h;
  const CHAR* longText = h.Text("a long source text of forty characters..");
  REAL* large = reinterpret_cast<REAL*>(h.Text("", 12));
  large[0] = large[1] = large[2] = 1e38f;  // "99999996802856924650656260769173209088.000000"
  struct Row {
    const char* what;
    UINT32 slot;
    std::vector<UINT32> args;  // 0xD: the 8-byte destination, 0xD4: 4 bytes into it
    const char* start;         // the destination's text before the call
    const char* expect;        // its text after, from the block's start
  };
  const Row rows[] = {
      {"StrCpy", 22, {0xD, h.W(longText)}, "", "a long "},
      {"StrCpy into the middle", 22, {0xD4, h.W(longText)}, "wxyz", "wxyza l"},
      {"StrCpy that fits", 22, {0xD, h.T("abc")}, "", "abc"},
      {"StrCat", 23, {0xD, h.W(longText)}, "ab", "aba lon"},
      {"StrCat into the middle", 23, {0xD4, h.W(longText)}, "wxyz", "wxyza l"},
      {"IntToStr", 32, {UtilWord(-1234567), 0xD, 64}, "", "-123456"},
      {"RealToStr into the middle", 34, {UtilBits(2.0f), 0xD4, 64}, "wxyz", "wxyz2.0"},
      {"Vect3ToStr", 36, {h.W(large), 0xD, 64}, "", "9999999"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CHAR* dest = h.Text(r.start, 8);
    mmBlockHeader* next =
        reinterpret_cast<mmBlockHeader*>(BytesOf(BlockHeader(dest)) + BlockFootprint(BlockHeader(dest)));
    const mmBlockHeader saved = *next;
    std::vector<UINT32> args = r.args;
    for (UINT32& a : args)
      if (a == 0xD || a == 0xD4) a = h.W(dest + (a == 0xD4 ? 4 : 0));
    EXPECT_EQ(h.Call(r.slot, kInt, args).error, exErrNone);
    EXPECT_STREQ(dest, r.expect);
    EXPECT_EQ(std::memcmp(next, &saved, sizeof saved), 0) << "the next block's header";
  }

  // Faults: nothing is written.
  CHAR* dest = h.Text("ab", 8);
  CHAR* unterminated = h.Text("", 4);
  std::memset(unterminated, 'u', 4);
  CHAR* freed = h.Text("freed", 8);
  h.pool()->vtbl->ReleaseBlock(h.pool(), freed);
  CHAR local[16] = "on the stack";
  auto* staticText = static_cast<CHAR*>(platform::StaticAlloc(8, 4));  // readable, in no block
  std::memcpy(staticText, "static", 7);
  const struct {
    const char* what;
    UINT32 slot;
    std::vector<UINT32> args;
  } faults[] = {
      {"StrCpy to a header", 22, {h.W(BlockHeader(dest)), h.W(dest)}},
      {"StrCpy to a freed block", 22, {h.W(freed), h.W(dest)}},
      {"StrCpy to the static region", 22, {h.W(staticText), h.W(dest)}},
      {"StrCpy to a stack outside the heap's blocks", 22, {h.W(local), h.W(dest)}},
      {"StrCpy to an address no memory holds", 22, {0x10000u, h.W(dest)}},
      {"StrCpy of a text running off its block", 22, {h.W(dest), h.W(unterminated)}},
      {"StrCat onto a text running off its block", 23, {h.W(unterminated), h.W(dest)}},
      {"StrLen of a text in a header", 21, {h.W(BlockHeader(dest))}},
      {"StrStr of an address no memory holds", 24, {0x10000u, h.W(dest)}},
      {"IntToStr to the static region", 32, {7, h.W(staticText), 8}},
      {"Vect3ToStr of an address no memory holds", 36, {0x10000u, h.W(dest), 8}},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.what);
    EXPECT_EQ(h.Call(f.slot, kInt, f.args).error, exErrBadAddress);
    EXPECT_STREQ(dest, "ab");
    EXPECT_EQ(std::memcmp(unterminated, "uuuu", 4), 0);
    EXPECT_STREQ(staticText, "static");
  }
  // Texts outside the heap's blocks are read as the machine reads them: a
  // terminated text in the static region is copied.
  EXPECT_EQ(h.Word(22, kInt, {h.W(dest), h.W(staticText)}), h.W(dest));
  EXPECT_STREQ(dest, "static");
  // The script stack is a block of its own.
  CHAR* stackText = reinterpret_cast<CHAR*>(h.svc()->stackBase.get()) + 16;
  EXPECT_EQ(h.Word(22, kInt, {h.W(stackText), h.T("on the script stack")}), h.W(stackText));
  EXPECT_STREQ(stackText, "on the script stack");
}

// Vectors of large values: the whole text, however long, and maxLength
// characters of it.
TEST(scUtility, Vect3ToStrOfLargeValuesIsBounded) {
  UtilHost h;
  REAL* vect = reinterpret_cast<REAL*>(h.Text("", 12));
  vect[0] = 1e38f, vect[1] = -3.4e38f, vect[2] = std::numeric_limits<float>::max();
  char expect[200];
  std::snprintf(expect, sizeof expect, "%f, %f, %f", vect[0], vect[1], vect[2]);
  ASSERT_GT(std::strlen(expect), 64u);
  CHAR* dest = h.Text("", 200);
  EXPECT_EQ(h.Word(36, kInt, {h.W(vect), h.W(dest), 200}), h.W(dest));
  EXPECT_STREQ(dest, expect);
  EXPECT_EQ(h.Word(36, kInt, {h.W(vect), h.W(dest), 64}), h.W(dest));
  EXPECT_EQ(std::string(dest), std::string(expect, 63));
}

// Numbers read and written with '.' whatever the process locale is (checked
// where a locale with a decimal comma is installed).
TEST(scUtility, NumbersIgnoreTheProcessLocale) {
  UtilHost h;
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    if (!std::setlocale(LC_NUMERIC, name)) continue;
    SCOPED_TRACE(name);
    CHAR* dest = h.Text("", 64);
    const UINT32 read = h.Word(29, kReal, {h.T("1.5")});
    h.Word(34, kInt, {UtilBits(1.5f), h.W(dest), 64});
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(read, UtilBits(1.5f));
    EXPECT_STREQ(dest, "1.500000");
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Buffers of max(len, length + 1) bytes from the host's pool, tagged 'Str ';
// StrBufDelete frees only the data start of a live block that is no engine
// object and not the script stack.
TEST(scUtility, StringBuffers) {
  UtilHost h;
  Pool* hostPool = h.host()->vtbl->GetPool(h.host());
  const struct {
    UINT32 slot;
    const char* text;
    INT32 len;
    UINT32 size;
  } rows[] = {
      {19, "hello", 3, 6}, {19, "hi", 100, 100}, {19, nullptr, 0, 1}, {19, "abc", -5, 4}, {18, "abc", 0, 256},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(UtilC(r.text) + " " + std::to_string(r.len));
    std::vector<UINT32> args{r.text ? h.T(r.text) : 0u};
    if (r.slot == 19) args.push_back(UtilWord(r.len));
    auto* s = FromLowWord<CHAR>(h.Word(r.slot, kInt, args));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(BlockHeader(s)->size, r.size);
    EXPECT_EQ(BlockHeader(s)->tag, kStrTag);
    EXPECT_EQ(PoolOf(s), hostPool);
    EXPECT_STREQ(s, r.text ? r.text : "");
    EXPECT_EQ(h.Call(20, kVoid, {h.W(s)}).error, exErrNone);
    EXPECT_EQ(FindLiveBlock(hostPool->heap, s), nullptr) << "freed";
  }
  EXPECT_EQ(h.Call(20, kVoid, {0}).error, exErrNone);

  CHAR* text = h.Text("text", 8);
  spClassTable* classes = h.classes();
  spHandle* object = h.New(classes->Ops()->FindClassByName(classes, "Object"));
  ASSERT_NE(object, nullptr);
  const struct {
    const char* what;
    const void* p;
  } faults[] = {
      {"an interior pointer", text + 1},
      {"an engine object", object},
      {"the script stack", h.svc()->stackBase.get()},
      {"an address no block holds", platform::StaticAlloc(8, 4)},
  };
  for (const auto& f : faults) {
    EXPECT_EQ(h.Call(20, kVoid, {h.W(f.p)}).error, exErrBadAddress) << f.what;
  }
  EXPECT_STREQ(text, "text");
  EXPECT_NE(FindLiveBlock(hostPool->heap, h.svc()->stackBase.get()), nullptr);
}

// Slots 37 to 48 hand their arguments to the keyword records.
TEST(scUtility, KeywordSlotsForwardToTheKeywordRecords) {
  UtilHost h;
  auto text = [](UINT32 w) { return UtilC(FromLowWord<CHAR>(w)); };
  const UINT32 pkv = h.Word(37, kInt, {h.W(h.pool()), h.T("play Name=Bob speed=2.5 loop=yes;jump")});
  ASSERT_NE(pkv, 0u);
  EXPECT_EQ(text(h.Word(38, kInt, {pkv, h.T("cmd")})), "play");
  EXPECT_EQ(text(h.Word(39, kInt, {pkv, h.T("NAME")})), "Bob");
  EXPECT_EQ(h.Word(40, kInt, {pkv, h.T("loop"), 0}), 1u);
  EXPECT_EQ(h.Word(41, kInt, {pkv, h.T("speed"), 7}), 2u);
  EXPECT_EQ(h.Word(42, kReal, {pkv, h.T("speed"), UtilBits(7.0f)}), UtilBits(2.5f));
  EXPECT_EQ(h.Word(42, kReal, {pkv, h.T("absent"), UtilBits(7.0f)}), UtilBits(7.0f));
  EXPECT_EQ(h.Call(43, kVoid, {5}).error, exErrNone);
  EXPECT_EQ(h.Call(44, kVoid, {0}).error, exErrNone);
  EXPECT_EQ(h.Word(45, kInt, {0, pkv}), 0u);
  EXPECT_EQ(text(h.Word(47, kInt, {pkv, 0})), "jump");
  const UINT32 appended = h.Word(48, kInt, {pkv, h.T("walk")});
  EXPECT_EQ(text(h.Word(47, kInt, {appended, 0})), "jump;walk");
  h.Word(46, kVoid, {pkv});
  EXPECT_EQ(h.Word(47, kInt, {pkv, 0}), 0u);
  EXPECT_EQ(text(h.Word(47, kInt, {pkv, 1})), "jump");
  // A null pool or command parses nothing; a pool the host does not list, a
  // text that runs off its block and a record that is no 'Str ' block raise 17.
  EXPECT_EQ(h.Word(37, kInt, {0, h.T("play")}), 0u);
  EXPECT_EQ(h.Word(37, kInt, {h.W(h.pool()), 0}), 0u);
  CHAR* unterminated = h.Text("", 4);
  std::memset(unterminated, 'u', 4);
  EXPECT_EQ(h.Call(37, kInt, {h.T("not a pool"), h.T("play")}).error, exErrBadAddress);
  EXPECT_EQ(h.Call(37, kInt, {h.W(h.pool()), h.W(unterminated)}).error, exErrBadAddress);
  EXPECT_EQ(h.Call(39, kInt, {pkv, h.W(unterminated)}).error, exErrBadAddress);
  EXPECT_EQ(h.Call(48, kInt, {pkv, h.W(unterminated)}).error, exErrBadAddress);
  EXPECT_EQ(h.Call(46, kVoid, {h.W(unterminated)}).error, exErrBadAddress);
}

}  // namespace
