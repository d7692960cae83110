// What the text writers write, the text readers read back: awkward names,
// comments and directives, reals and integers at their limits and several
// values in one statement, written through trText and through typed
// Properties. Each case either reads back equal, or is refused when written
// (error 4) before the refused text reaches the file; none is written unreadable.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/TextFileTestKit.h"
#include "core/kernel/Pool.h"
#include "core/text/trText.h"
#include "script/TypeModel.h"
#include "script/typed/trTyped.h"
#include "support/SymbolBuilder.h"

namespace {

using Writer = std::function<void(trStruct*)>;

// A statement written before and one after every case: the reader must find
// both, so a case that ends early or leaves tokens behind shows.
constexpr const CHAR* kBefore = "before";
constexpr const CHAR* kAfter = "after";

void Mark(trStruct* s, const CHAR* name) {
  s->vtbl->WriteName(s, name);
  s->vtbl->WriteInt(s, 1);
  s->vtbl->EndStatement(s);
}

void ExpectMark(trStruct* s, const CHAR* name) {
  s->vtbl->ExpectName(s, name);
  INT32 v = 0;
  s->vtbl->ReadInt(s, &v, TRUE);
  EXPECT_EQ(v, 1);
  s->vtbl->ExpectStatementEnd(s);
}

std::string Letters(size_t n, char first) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + (first - 'a' + i) % 26);
  return s;
}

bool SameReal(REAL a, REAL b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string RealText(REAL r) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(r));
  return text;
}

class RoundTripFixture : public TextFileFixture {
 protected:
  // Writes mark, the case, mark into a file; answers the code the case
  // raised and the file's text.
  INT32 WriteCase(const Writer& body, std::string* text) {
    INT32 code = 0;
    {
      trText out(host());
      code = RaisedCode([&] {
        out.OpenWrite("K:\\round.txt", 0);
        Mark(&out, kBefore);
      });
      EXPECT_EQ(code, exErrNone);
      code = RaisedCode([&] { body(&out); });
      if (code == exErrNone) {
        EXPECT_EQ(RaisedCode([&] { Mark(&out, kAfter); }), exErrNone);
      }
    }
    std::vector<UINT8> bytes = Bytes(dir_ / "round.txt");
    text->assign(bytes.begin(), bytes.end());
    return code;
  }

  // Reads the text back: the marks around what read takes, then the end.
  INT32 ReadCase(const std::string& text, const Writer& read) {
    std::string name = Memory(text);
    trText in(host());
    return RaisedCode([&] {
      in.OpenRead(name.c_str());
      trStruct* s = &in;
      ExpectMark(s, kBefore);
      read(s);
      ExpectMark(s, kAfter);
      CHAR rest[256];
      EXPECT_FALSE(s->vtbl->PeekToken(s, rest, sizeof rest)) << "left: " << rest;
    });
  }

  struct Case {
    std::string what;
    Writer write, read;
    INT32 refused;       // 0: reads back; 4: refused at writing
    std::string absent;  // when refused: the text that must not be in the file
  };

  void Run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::string text;
      EXPECT_EQ(WriteCase(c.write, &text), c.refused);
      if (c.refused) {
        EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
      } else {
        EXPECT_EQ(ReadCase(text, c.read), 0) << text;
      }
    }
  }
};

using TextRoundTripTest = RoundTripFixture;

TEST_F(TextRoundTripTest, TrTextValuesNamesCommentsAndDirectivesReadBackOrAreRefused) {
  std::vector<Case> cases;
  // Block names: bare up to 254 characters, quoted beyond; the File
  // header's kind is a block name too.
  for (size_t n : {253u, 254u, 255u, 300u}) {
    std::string name = Letters(n, 'a');
    cases.push_back({"block name of " + std::to_string(n),
                     [name](trStruct* s) {
                       s->vtbl->BeginBlock(s, "Part", name.c_str());
                       Mark(s, "inner");
                       s->vtbl->EndBlock(s);
                     },
                     [name](trStruct* s) {
                       std::vector<CHAR> got(1024);
                       s->vtbl->ReadBlockBegin(s, "Part", got.data(), static_cast<INT32>(got.size()));
                       EXPECT_EQ(std::string(got.data()), name);
                       ExpectMark(s, "inner");
                       s->vtbl->ReadBlockEnd(s);
                     },
                     0, ""});
    cases.push_back({"File kind of " + std::to_string(n),
                     [name](trStruct* s) { trStruct::WriteFileHeader(s, name.c_str(), 7); },
                     [name](trStruct* s) {
                       std::vector<CHAR> kind(1024);
                       UINT32 version = 0;
                       EXPECT_TRUE(trStruct::ReadFileHeader(s, kind.data(), static_cast<INT32>(kind.size()),
                                                            &version, nullptr, 0));
                       EXPECT_EQ(std::string(kind.data()), name);
                       EXPECT_EQ(version, 7u);
                     },
                     0, ""});
    // Statement names and tokens are bare only: too long, they are refused.
    INT32 refused = n > 254 ? 4 : 0;
    cases.push_back({"statement name of " + std::to_string(n),
                     [name](trStruct* s) {
                       s->vtbl->WriteName(s, name.c_str());
                       s->vtbl->WriteInt(s, 5);
                       s->vtbl->EndStatement(s);
                     },
                     [name](trStruct* s) {
                       s->vtbl->ExpectName(s, name.c_str());
                       INT32 v = 0;
                       s->vtbl->ReadInt(s, &v, TRUE);
                       EXPECT_EQ(v, 5);
                       s->vtbl->ExpectStatementEnd(s);
                     },
                     refused, name});
    cases.push_back({"token of " + std::to_string(n),
                     [name](trStruct* s) {
                       s->vtbl->WriteName(s, "token");
                       s->vtbl->WriteToken(s, name.c_str());
                       s->vtbl->EndStatement(s);
                     },
                     [name](trStruct* s) {
                       s->vtbl->ExpectName(s, "token");
                       std::vector<CHAR> got(1024);
                       s->vtbl->ReadIdentifier(s, got.data(), static_cast<INT32>(got.size()));
                       EXPECT_EQ(std::string(got.data()), name);
                       s->vtbl->ExpectStatementEnd(s);
                     },
                     refused, name});
  }

  // Comments and directives: a text holding the end mark is refused; the
  // marks' characters elsewhere are kept.
  auto comment = [](const char* text) {
    return [text](trStruct* s) {
      s->vtbl->NewLine(s);
      s->vtbl->WriteComment(s, text);
    };
  };
  auto directive = [](const char* text) {
    return [text](trStruct* s) {
      s->vtbl->NewLine(s);
      s->vtbl->WriteDirective(s, text);
    };
  };
  auto readDirective = [](const char* text) {
    return [text](trStruct* s) {
      CHAR got[64];
      s->vtbl->ReadDirective(s, got, sizeof got);
      EXPECT_STREQ(got, text);
    };
  };
  Writer none = [](trStruct*) {};
  cases.push_back({"comment with its end", comment("a */ b; c"), none, 4, "a */ b"});
  cases.push_back({"comment ending in its end", comment("z */"), none, 4, "z */"});
  cases.push_back({"comment with a star and a slash", comment("* / *x/ /* ** // x*"), none, 0, ""});
  cases.push_back({"directive with its end", directive("a #/ b; c"), none, 4, "a #/ b"});
  cases.push_back({"directive ending in its end", directive("z#/"), none, 4, "z#/"});
  cases.push_back(
      {"directive with a hash and a slash", directive("# / /# x#"), readDirective("# / /# x#"), 0, ""});

  // Reals: -0.0 keeps its sign, denormals their bits; integers at their limits.
  const std::vector<REAL> reals = {-0.0f,  0.0f, FLT_TRUE_MIN, -3 * FLT_TRUE_MIN, 1000 * FLT_TRUE_MIN,
                                   1e-40f, 0.5f, -2.25f};
  for (REAL r : reals)
    cases.push_back({"real " + RealText(r),
                     [r](trStruct* s) {
                       s->vtbl->WriteName(s, "real");
                       s->vtbl->WriteReal(s, r);
                       s->vtbl->EndStatement(s);
                     },
                     [r](trStruct* s) {
                       s->vtbl->ExpectName(s, "real");
                       REAL got = 1;
                       s->vtbl->ReadReal(s, &got);
                       EXPECT_TRUE(SameReal(got, r)) << got;
                       s->vtbl->ExpectStatementEnd(s);
                     },
                     0, ""});

  // Several values in one statement, outside and inside a list.
  const std::vector<INT32> ints = {0, -1, 1, INT32_MIN, INT32_MAX, -0x7FFF, 10};
  cases.push_back({"several values in one statement",
                   [ints](trStruct* s) {
                     s->vtbl->WriteName(s, "many");
                     for (INT32 v : ints) s->vtbl->WriteInt(s, v);
                     s->vtbl->WriteUInt(s, UINT32_MAX);
                     s->vtbl->WriteReal(s, -0.0f);
                     s->vtbl->WriteBool(s, TRUE);
                     s->vtbl->WriteToken(s, "word");
                     s->vtbl->WriteString(s, "a, b");
                     s->vtbl->BeginList(s);
                     for (INT32 v : ints) s->vtbl->WriteInt(s, v);
                     s->vtbl->EndList(s);
                     s->vtbl->WriteInt(s, -5);
                     s->vtbl->EndStatement(s);
                   },
                   [ints](trStruct* s) {
                     s->vtbl->ExpectName(s, "many");
                     INT32 v = 0;
                     for (INT32 want : ints) {
                       s->vtbl->ReadInt(s, &v, TRUE);
                       EXPECT_EQ(v, want);
                     }
                     s->vtbl->ReadInt(s, &v, FALSE);
                     EXPECT_EQ(static_cast<UINT32>(v), UINT32_MAX);
                     REAL r = 1;
                     s->vtbl->ReadReal(s, &r);
                     EXPECT_TRUE(SameReal(r, -0.0f));
                     BOOL b = FALSE;
                     s->vtbl->ReadBool(s, &b);
                     EXPECT_TRUE(b);
                     CHAR word[16];
                     s->vtbl->ReadIdentifier(s, word, sizeof word);
                     EXPECT_STREQ(word, "word");
                     s->vtbl->ReadString(s, word, sizeof word);
                     EXPECT_STREQ(word, "a, b");
                     s->vtbl->ExpectListBegin(s);
                     for (INT32 want : ints) {
                       s->vtbl->ReadInt(s, &v, TRUE);
                       EXPECT_EQ(v, want);
                     }
                     s->vtbl->ExpectListEnd(s);
                     s->vtbl->ReadInt(s, &v, TRUE);
                     EXPECT_EQ(v, -5);
                     s->vtbl->ExpectStatementEnd(s);
                   },
                   0, ""});
  Run(cases);
}

// Typed Properties over one class per member name, each of one INT32
// member, and a class of a REAL, an INT32, an enumeration whose enumerators
// have long names and a text of 4 bytes.
class TypedRoundTripTest : public RoundTripFixture {
 protected:
  TypedRoundTripTest() : builder_(host()->pool, scLocSystem) {
    std::vector<SymTok> base = builder_.BaseTypes();
    const SymTok int32 = base[scBtInt32], flt = base[scBtFloat], uint8 = base[scBtUInt8];
    for (size_t n : {253u, 254u, 255u, 300u})
      named_.push_back(
          builder_.Get<SymClass>(builder_.Class("Named" + std::to_string(n), 0, {{Letters(n, 'a'), int32}}))
              ->classType);
    SymTok names = builder_.Enum(
        "LongNames",
        {{Letters(253, 'c'), 1, false}, {Letters(254, 'd'), 2, false}, {Letters(255, 'e'), 3, false}});
    SymTok values = builder_.Class("Values", 0,
                                   {{"r", flt},
                                    {"i", int32},
                                    {"e", builder_.Get<SymEnum>(names)->enumType},
                                    {"t", builder_.Array(uint8, 4)}});
    values_ = builder_.Get<SymClass>(values)->classType;
    types_ = TypeModel::Create(host()->pool, scLocSystem, nullptr);
    pool_ = host_.mm()->vtbl->NewPool(host_.mm());
    pool_->vtbl->AddRef(pool_);
  }
  ~TypedRoundTripTest() override {
    types_->Release();
    pool_->vtbl->Release(pool_);
  }

  // The instance of `type` in `data` written as a Properties statement and
  // read back into zeroed bytes, which must equal it; or refused (4).
  Case Properties(const std::string& what, SymTok type, std::vector<UINT8> data, INT32 refused,
                  const std::string& absent = "") {
    UINT32 size = types_->GetSize(type);
    EXPECT_LE(size, data.size());
    auto write = [this, type, data](trStruct* s) {
      s->vtbl->WriteName(s, "Properties");
      s->vtbl->BeginList(s);
      WriteTypedObject(types_, type, s, const_cast<UINT8*>(data.data()), static_cast<UINT32>(data.size()),
                       pool_, nullptr);
      s->vtbl->EndList(s);
      s->vtbl->EndStatement(s);
    };
    auto read = [this, type, data, size](trStruct* s) {
      std::vector<UINT8> got(data.size(), 0);
      s->vtbl->ExpectName(s, "Properties");
      s->vtbl->ExpectListBegin(s);
      ReadTypedObject(types_, type, s, got.data(), static_cast<UINT32>(got.size()), pool_, nullptr);
      s->vtbl->ExpectListEnd(s);
      s->vtbl->ExpectStatementEnd(s);
      EXPECT_EQ(std::memcmp(got.data() + 4, data.data() + 4, size - 4), 0);  // all but the vtbl word
    };
    return {what, write, read, refused, absent};
  }

  // The bytes of a Values instance.
  std::vector<UINT8> ValuesData(REAL r, INT32 i, INT32 e) {
    std::vector<UINT8> data(types_->GetSize(values_), 0);
    auto put = [&](const char* member, const void* v) {
      std::memcpy(data.data() + types_->GetFieldOffset(types_->FindField(values_, member)), v, 4);
    };
    put("r", &r);
    put("i", &i);
    put("e", &e);
    return data;
  }

  SymbolBuilder builder_;
  std::vector<SymTok> named_;
  SymTok values_ = 0;
  TypeModel* types_ = nullptr;
  Pool* pool_ = nullptr;
};

TEST_F(TypedRoundTripTest, PropertiesReadBackOrAreRefused) {
  std::vector<Case> cases;
  // Member names are written bare: up to 254 characters they read back,
  // longer ones are refused.
  const size_t lengths[] = {253, 254, 255, 300};
  for (size_t k = 0; k < 4; ++k) {
    std::vector<UINT8> data(types_->GetSize(named_[k]), 0);
    INT32 v = -77;
    std::memcpy(data.data() + data.size() - 4, &v, 4);
    cases.push_back(Properties("member name of " + std::to_string(lengths[k]), named_[k], data,
                               lengths[k] > 254 ? 4 : 0, Letters(lengths[k], 'a')));
  }
  // Enumerators by name: 253 and 254 characters read back, 255 is refused.
  cases.push_back(Properties("enumerator of 253", values_, ValuesData(0, 0, 1), 0));
  cases.push_back(Properties("enumerator of 254", values_, ValuesData(0, 0, 2), 0));
  cases.push_back(Properties("enumerator of 255", values_, ValuesData(0, 0, 3), 4, Letters(255, 'e')));
  // Reals (-0.0 through the integer form "-0"), denormals and the INT32 limits.
  for (REAL r : {-0.0f, FLT_TRUE_MIN, -5 * FLT_TRUE_MIN, 1e-40f, -1.5f})
    cases.push_back(Properties("real " + RealText(r), values_, ValuesData(r, 0, 1), 0));
  for (INT32 i : {INT32_MIN, INT32_MAX, -1, 0})
    cases.push_back(Properties("int " + std::to_string(i), values_, ValuesData(1, i, 2), 0));
  Run(cases);
}

// Two losses the format keeps: reals are written with "%g", 6 significant
// digits; a byte text is read back with room for its zero byte, so one that
// fills its array without one loses its last character.
TEST_F(TypedRoundTripTest, RealsKeepSixDigitsAndAFullByteTextLosesItsLastCharacter) {
  std::vector<UINT8> data = ValuesData(16777216.0f, 0, 1);
  const UINT32 t = types_->GetFieldOffset(types_->FindField(values_, "t"));
  std::memcpy(data.data() + t, "abcd", 4);
  std::string text;
  ASSERT_EQ(WriteCase(Properties("", values_, data, 0).write, &text), 0);
  EXPECT_NE(text.find("r, 1.67772e+007, "), std::string::npos) << text;
  std::vector<UINT8> got(data.size(), 0xEE);
  EXPECT_EQ(ReadCase(text,
                     [&](trStruct* s) {
                       s->vtbl->ExpectName(s, "Properties");
                       s->vtbl->ExpectListBegin(s);
                       ReadTypedObject(types_, values_, s, got.data(), static_cast<UINT32>(got.size()), pool_,
                                       nullptr);
                       s->vtbl->ExpectListEnd(s);
                       s->vtbl->ExpectStatementEnd(s);
                     }),
            0);
  REAL r = 0;
  std::memcpy(&r, got.data() + types_->GetFieldOffset(types_->FindField(values_, "r")), 4);
  EXPECT_EQ(r, 16777200.0f);
  EXPECT_EQ(std::memcmp(got.data() + t, "abc", 4), 0);
}

}  // namespace
