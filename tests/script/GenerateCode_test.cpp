// The code generator: golden instruction sequences, the compiled class
// image, refusals of what the instruction encoding cannot hold, and
// generated methods run on the script machine.
#include "script/GenerateCode.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "script/ClassImageBuilder.h"
#include "support/ScriptGenerateFixture.h"

namespace {

class GenerateCodeTest : public ScriptGenerateFixture {};

// The declarations the sources compile against give Object its 44 slots
// and the built-in module record.
TEST_F(GenerateCodeTest, SystemDeclarationsCompile) {
  EXPECT_EQ(Messages(), "");
  OpenCompile();
  const SymTok object = model_->FindTypeByName("Object");
  ASSERT_NE(object, 0u);
  EXPECT_EQ(model_->GetSlotCount(object), 44u);
  EXPECT_EQ(model_->GetSize(object), 40u);
  EXPECT_NE(model_->builtins, 0u);
  EXPECT_EQ(model_->GetSlotCount(model_->FindTypeByName("scSystem")), 23u);
}

// Bytes written as blank-separated hex pairs.
std::vector<UINT8> GenHex(const std::string& text) {
  std::vector<UINT8> bytes;
  std::istringstream words(text);
  std::string w;
  while (words >> w) bytes.push_back(static_cast<UINT8>(std::stoul(w, nullptr, 16)));
  return bytes;
}

std::string GenHexText(const std::vector<UINT8>& bytes) {
  std::string text;
  char pair[4];
  for (UINT8 b : bytes) {
    std::snprintf(pair, sizeof(pair), "%02X ", b);
    text += pair;
  }
  return text;
}

// Locals: pad fills words 1 to 254, x is word 255, pad2 words 256 to 299
// and y word 300.
const std::string kGenWideLocals =
    "class C { int32 f() { int32 pad[254]; int32 x; int32 pad2[44]; int32 y;\nreturn x + y; } }";

// The first method of the source's only class compiles to these bytes
// (typed from the instruction set: opcode numbers, big-endian operands,
// little-endian switch words).
struct GenGoldenCase {
  const char* what;
  std::string source;
  const char* bytes;
  std::vector<UINT32> literals;  // the image's literal words, when checked
};

TEST_F(GenerateCodeTest, GoldenSequences) {
  const GenGoldenCase cases[] = {
      {"5: PUSH5", "class C { int32 f() { return 5; } }", "08 6F", {}},
      {"6: PUSHB", "class C { int32 f() { return 6; } }", "0C 06 6F", {}},
      {"-1: PUSHM1", "const int32 M1 = -1;\nclass C { int32 f() { return M1; } }", "02 6F", {}},
      {"-2: PUSHB", "class C { int32 f() { return 0xFFFFFFFE; } }", "0C FE 6F", {}},
      {"200: PUSHS", "class C { int32 f() { return 200; } }", "0D 00 C8 6F", {}},
      {"40000: LIT", "class C { int32 f() { return 40000; } }", "0E 00 6F", {0x9C40}},
      {"1.0 and 2.5",
       "class C { float f(float a) { return a * 1.0 + 2.5; } }",
       "14 0A 47 0E 00 43 70",
       {0x40200000}},
      {"equal literals share a word",
       "class C { int32 f(int32 a) { return a * 40000 + 40000; } }",
       "14 0E 00 46 0E 00 42 6F",
       {0x9C40}},
      {"int32 comparison",
       "class C { boolean Lt(int32 a, int32 b) { return a < b; } }",
       "14 15 64 00 07 03 6A 00 04 04 6F",
       {}},
      {"float comparison",
       "class C { boolean Lt(float a, float b) { return a < b; } }",
       "14 15 5A 5E 00 07 03 6A 00 04 04 6F",
       {}},
      {"LOAD to word 255, WIDE LOAD beyond", kGenWideLocals, "10 FF 74 10 01 2C 42 6F", {}},
      // SWITCH at 1, two padding bytes, the table at 4: default, count and
      // the pairs sorted (1, 4, 7); offsets count from the SWITCH byte.
      {"switch with cases 7, 1, 4",
       "class C { int32 f(int32 i) { switch (i) { case 7: return 70; case 1: return 10; case 4: return 40;\n"
       "default: return 0; } return 1; } }",
       "14 6E 00 00  2C 00 00 00  03 00 00 00  01 00 00 00 26 00 00 00  04 00 00 00 29 00 00 00"
       "  07 00 00 00 23 00 00 00  0C 46 6F 0C 0A 6F 0C 28 6F 03 6F 04 6F",
       {}},
      // Of two equal cases the one written first comes first.
      {"two equal cases",
       "class C { int32 f(int32 i) { switch (i) { case 2: return 20; case 2: return 30; default: return 0; "
       "}\n"
       "return 1; } }",
       "14 6E 00 00  21 00 00 00  02 00 00 00  02 00 00 00 1B 00 00 00  02 00 00 00 1E 00 00 00"
       "  0C 14 6F 0C 1E 6F 03 6F 04 6F",
       {}},
      // Strings for STRING (uint8 *) parameters: each followed by STRDUP,
      // bit j of the mask for the j-th argument pushed; Sys is BUILTINS,
      // ADDK 0, LDI; Navigate is slot 22 of scSystem.
      {"strings passed as text",
       "class C { void f() { Sys.Navigate(\"u\", \"t\"); } }",
       "7D 00 8D 7D 01 8D 7B 82 00 00 84 7F 00 03 02 16 72",
       {}},
      // instanceof: Sys.ObjIsA(o, "Object"), slot 18.
      {"instanceof",
       "class C { boolean f(Object *o) { return o instanceof Object; } }",
       "7D 00 14 7B 84 80 00 00 02 12 6F",
       {}},
      // A plain compound target is evaluated for the load and the store.
      {"compound on an element",
       "class C { void f(int32 *p, int32 i) { p[i] += 1; } }",
       "14 15 1F 04 42 3B 14 15 34 3A 72",
       {}},
      // An index with a side effect: the address once, kept under the value.
      {"compound on an element with i++",
       "class C { void f(int32 *p, int32 i) { p[i++] += 1; } }",
       "14 15 3B 04 42 2A 83 00 04 3B 84 04 42 3C 41 85 3A 72",
       {}},
      // An integer and a float meet in the float operation; an integer
      // target takes the result back with FTOI.
      {"int32 *= float", "class C { void f(int32 i) { i *= 2.5; } }", "14 55 0E 00 47 56 3B 29 3A 72", {}},
      {"float *= int32", "class C { void f(float x, int32 k) { x *= k; } }", "14 15 55 47 3B 29 3A 72", {}},
      // The module record is not written: the value is dropped.
      {"store into a module field", "class C { void f() { Sys = null; } }", "01 3B 3A 3A 72", {}},
      // n follows Object's 40 bytes.
      {"post increment of a field",
       "class C : Object { int32 n; int32 f() { return n++; } }",
       "1B 82 00 28 84 3B 04 42 1B 82 00 28 85 6F",
       {}},
  };
  for (const GenGoldenCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytecode* code = Compile(c.source);
    ASSERT_NE(code, nullptr) << Messages();
    EXPECT_EQ(GenHexText(MethodCode(code, 0)), GenHexText(GenHex(c.bytes))) << Listing(code);
    if (!c.literals.empty()) {
      EXPECT_EQ(std::vector<UINT32>(code->Literals(), code->Literals() + code->NumLiterals()), c.literals)
          << Listing(code);
    }
  }
}

// Method entries: argument words without this, the result kind and the
// float-argument mask.
TEST_F(GenerateCodeTest, MethodEntries) {
  Bytecode* code = Compile("class C { boolean Lt(int32 a, int32 b) { return a < b; } }");
  ASSERT_NE(code, nullptr) << Messages();
  ASSERT_EQ(code->NumEntries(), 1u);
  const scMethodEntry& e = code->Methods()[0];
  EXPECT_EQ(e.codeOffset, 0u);
  EXPECT_EQ(e.unused, 0u);
  EXPECT_EQ(e.numLocals, 0u);
  EXPECT_EQ(e.numArgs, 2u);
  EXPECT_EQ(e.flags, 0x0001u) << Listing(code);

  code = Compile("class C { boolean Lt(float a, float b) { return a < b; } }");
  ASSERT_NE(code, nullptr) << Messages();
  EXPECT_EQ(code->Methods()[0].flags, 0x0301u) << Listing(code);

  code = Compile(kGenWideLocals);
  ASSERT_NE(code, nullptr) << Messages();
  EXPECT_EQ(code->Methods()[0].numLocals, 300u) << Listing(code);
}

// A string literal's word is its id in the compile pool's string table.
TEST_F(GenerateCodeTest, StringLiteralsAreStringIds) {
  Bytecode* code = Compile("class C { boolean f(Object *o) { return o instanceof Object; } }");
  ASSERT_NE(code, nullptr) << Messages();
  ASSERT_EQ(code->NumLiterals(), 1u);
  StrTable* strings = StrTableOfPool(pool_);
  EXPECT_STREQ(strings->Ops()->GetPtr(strings, code->Literals()[0]), "Object");
}

std::string GenRepeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// before + n + after for n from first on, count times, separated.
std::string GenNumbered(const std::string& before, const std::string& after, int count, const char* separator,
                        int first = 0) {
  std::string all;
  for (int i = 0; i < count; ++i) {
    if (i) all.append(separator);
    all.append(before).append(std::to_string(first + i)).append(after);
  }
  return all;
}

// What the encoding cannot hold is refused with a counted error and no
// image.
TEST_F(GenerateCodeTest, Refusals) {
  struct RefusalCase {
    const char* what;
    std::string source;
    const char* message;
  };
  const RefusalCase cases[] = {
      // 6,000 statements of 6 bytes: the loop's branches span 36,000 bytes.
      {"a branch beyond 32 KB",
       "class C { int32 f(int32 a) { while (a < 1) {\n" + GenRepeat("a = a + 1;\n", 6000) + "} return a; } }",
       "code too large for a branch"},
      {"a backward branch beyond 32 KB",
       "class C { int32 f(int32 a) { do {\n" + GenRepeat("a = a + 1;\n", 6000) +
           "} while (a < 1); return a; } }",
       "code too large for a branch"},
      {"a field beyond 64 KB",
       "struct Big { uint8 pad[70000]; int32 x; };\nclass C { int32 f(Big *b) { return b.x; } }",
       "illegal field offset"},
      {"an element beyond 64 KB",
       "struct Big { uint8 pad[70000]; };\nclass C { int32 f(Big *b) { return &b[1] == null; } }",
       "illegal field offset"},
      {"a call of slot 256",
       "class C {\n" + GenNumbered("void m", "();\n", 256, "") + "void last(); void f() { last(); } }",
       "method slot out of range for a call"},
      {"256 arguments",
       "class C { void g(" + GenNumbered("int32 a", "", 256, ", ") + ");\nvoid f() { g(" +
           GenNumbered("", "", 256, ", ") + "); } }",
       "too many arguments for a method call"},
      {"a ninth converted string",
       "class C { void g(" + GenNumbered("STRING s", "", 9, ", ") + ");\nvoid f() { g(" +
           GenNumbered("\"", "\"", 9, ", ") + "); } }",
       "Cannot convert string arguments for methods with more than 8 parameters."},
      {"more than 65,536 literals",
       "class C { int32 f() { int32 x;\n" + GenNumbered("x = ", ";\n", 65537, "", 100000) + "return x; } }",
       "too many constants in class"},
      // The break stack holds 4096 pending jumps.
      {"4097 breaks in one loop",
       "class C { void f(int32 a) { while (a < 1) {\n" + GenRepeat("break;\n", 4097) + "} } }",
       "too many pending break statements"},
      // A method name has no value to push (the return and the statement
      // would take a word from an empty stack).
      {"a method name returned", "class C { float g(float x) { return x; } float f() { return g; } }",
       "method names cannot be used in expressions"},
      {"a method name as a statement", "class C { float g(float x) { return x; } void f() { g; } }",
       "method names cannot be used in expressions"},
      {"continue in a switch outside every loop",
       "class C { void f(int32 i) { switch (i) { case 1: continue; default: ; } } }",
       "continue outside of a loop"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytecode* code = Compile(c.source);
    EXPECT_EQ(code, nullptr) << Listing(code);
    EXPECT_NE(Messages().find(c.message), std::string::npos) << Messages();
    EXPECT_GT(tree_->errorCount, 0);
  }
}

// Jumps and labels with no enclosing statement to give them a target are
// refused before any byte is written (a GOTO 0 would jump to itself).
TEST_F(GenerateCodeTest, JumpsWithoutTarget) {
  struct JumpCase {
    ParseNode* (*make)(ParseTree* tree);
    const char* message;
  };
  const JumpCase cases[] = {
      {[](ParseTree* t) { return t->NewBreak(1); }, "break outside of a loop or switch"},
      {[](ParseTree* t) { return t->NewContinue(1); }, "continue outside of a loop"},
      {[](ParseTree* t) { return t->NewCase(3, nullptr, 1); }, "case label outside of a switch"},
      {[](ParseTree* t) { return t->NewDefault(nullptr, 1); }, "case label outside of a switch"},
  };
  for (const JumpCase& c : cases) {
    SCOPED_TRACE(c.message);
    OpenCompile();
    out_.Clear();
    ClassImageBuilder builder(model_, 1, 1);
    GenerateCode(tree_, c.make(tree_), 0, &builder);
    EXPECT_EQ(tree_->errorCount, 1);
    EXPECT_NE(Messages().find(c.message), std::string::npos) << Messages();
    EXPECT_EQ(builder.CodeLength(), 0u);
    EXPECT_EQ(tree_->breakDepth, 0);
    EXPECT_EQ(tree_->continueDepth, 0);
  }
}

// Generated methods run on the machine: f, the first method of class C,
// takes the first slot after Object's.
TEST_F(GenerateCodeTest, RunsOnTheMachine) {
  struct RunCase {
    const char* what;
    std::string source;
    std::vector<UINT32> args;
    UINT32 result;
  };
  const RunCase cases[] = {
      // i steps once, and only a[0] changes: 1 * 100 + 6 * 10 + 7.
      {"a[i++] += 1",
       "class C : Object { int32 f() { int32 a[4]; int32 i; i = 0; a[0] = 5; a[1] = 7; a[i++] += 1;\n"
       "return i * 100 + a[0] * 10 + a[1]; } }",
       {},
       167},
      {"a[i++]++ and ++a[i++]",
       "class C : Object { int32 f() { int32 a[4]; int32 i; i = 0; a[0] = 5; a[1] = 7; a[i++]++; ++a[i++];\n"
       "return i * 100 + a[0] * 10 + a[1]; } }",
       {},
       268},
      // Me() runs once: 1 * 100 + 6.
      {"a field through a call",
       "class C;\ntypedef C *pC;\nclass C : Object { int32 n; int32 calls;\n"
       "int32 f() { calls = 0; n = 5; (Me()).n += 1; return calls * 100 + n; }\n"
       "pC Me() { calls = calls + 1; return this; } }",
       {},
       106},
      // A case label in a nested block of the switch body has its pair.
      {"case in a nested block, 1",
       "class C : Object { int32 f(int32 i) { switch (i) { case 1: { case 2: return 20; } default: return 0; "
       "}\n"
       "return 5; } }",
       {1},
       20},
      {"case in a nested block, 2",
       "class C : Object { int32 f(int32 i) { switch (i) { case 1: { case 2: return 20; } default: return 0; "
       "}\n"
       "return 5; } }",
       {2},
       20},
      {"case in a nested block, default",
       "class C : Object { int32 f(int32 i) { switch (i) { case 1: { case 2: return 20; } default: return 0; "
       "}\n"
       "return 5; } }",
       {3},
       0},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytecode* code = Compile(c.source);
    ASSERT_NE(code, nullptr) << Messages();
    spHandle* object = NewObject(code);
    ASSERT_NE(object, nullptr) << Listing(code);
    const UINT32 slot = model_->GetSlotCount(model_->FindTypeByName("Object"));
    EXPECT_EQ(Call(object, slot, c.args), c.result) << Listing(code);
    EXPECT_EQ(raised_, exErrNone) << Listing(code);
  }
}

}  // namespace
