// Generated code on the script machine: the compiled class image's layout
// and line table, and generated methods called on objects of their class
// with the results they must give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/kernel/Bytecode.h"
#include "core/objects/Object.h"
#include "support/FloatBits.h"
#include "support/ScriptGenerateFixture.h"
#include "support/ScriptRunCases.h"
#include "support/SpinnerScript.h"

namespace {

class GenerateRunTest : public ScriptGenerateFixture {
 protected:
  // The slot of the method of the class.
  UINT32 Slot(const char* cls, const char* method) {
    const SymTok m = model_->FindMethod(model_->FindTypeByName(cls), model_->FindName(method));
    EXPECT_NE(m, 0u) << cls << "." << method;
    return static_cast<UINT32>(model_->GetMethodIndex(m));
  }
};

// The image of a class over Object (44 slots) holding one method: names,
// slot map, entry and code laid out back to back.
TEST_F(GenerateRunTest, ImageOfOneMethod) {
  Bytecode* code = Compile("class T : Object {\n  boolean Lt(int32 a, int32 b) { return a < b; }\n}\n");
  ASSERT_NE(code, nullptr) << Messages();
  EXPECT_EQ(code->nextCode.get(), nullptr);
  EXPECT_STREQ(code->ClassName(), "T");
  EXPECT_STREQ(code->SuperName(), "Object");
  EXPECT_EQ(code->offClassName, 92u);
  EXPECT_EQ(code->offSuperName, 94u);
  EXPECT_EQ(code->offIndex, 104u);
  EXPECT_EQ(code->numMethods, 45u);
  EXPECT_EQ(code->numSuperMethods, 44u);
  EXPECT_EQ(code->instanceSize, 40u);
  for (UINT32 slot = 0; slot < 48; ++slot)
    EXPECT_EQ(code->SlotMap()[slot], slot == 44 ? 0 : 255) << "slot " << slot;
  EXPECT_EQ(code->offMethods, 152u);
  EXPECT_EQ(code->offLiterals, 164u);
  EXPECT_EQ(code->offCode, 164u);
  EXPECT_EQ(BlockHeader(code)->size, 176u) << Listing(code);
  const scMethodEntry& e = code->Methods()[0];
  EXPECT_EQ(e.codeOffset, 0u);
  EXPECT_EQ(e.numLocals, 0u);
  EXPECT_EQ(e.numArgs, 2u);
  EXPECT_EQ(e.flags, 0x0001u);
  ASSERT_NE(code->classRec.get(), nullptr);
  EXPECT_STREQ(code->classRec->className.get(), "T");
  ASSERT_NE(code->debugObj.get(), nullptr);
  EXPECT_EQ(code->debugObj->byteCode.get(), code);
  CHAR file[256] = {};
  code->debugObj->vtbl->GetFilename(code->debugObj, file, sizeof(file));
  EXPECT_STREQ(file, "gen.ksc");
}

// Every code byte of a method maps to the line of the statement it belongs to.
TEST_F(GenerateRunTest, LineTableFollowsStatements) {
  Bytecode* code = Compile(
      "class T : Object {\n"
      "  int32 n;\n"
      "  int32 Count(int32 a) {\n"
      "    n = a;\n"
      "    n = n + 1;\n"
      "    return n;\n"
      "  }\n"
      "}\n");
  ASSERT_NE(code, nullptr) << Messages();
  Debugcode* debug = code->debugObj;
  ASSERT_NE(debug, nullptr);
  const std::vector<UINT8> bytes = MethodCode(code, 0);
  std::vector<UINT32> lines;
  for (UINT32 offset = 0; offset < bytes.size(); ++offset) {
    const UINT32 line = debug->vtbl->FindLinenum(debug, offset) & 0x00FFFFFFu;
    if (lines.empty() || lines.back() != line) lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<UINT32>{4, 5, 6})) << Listing(code);
}

// The jumps of an if or a loop lie on the line of its test, never on the
// line after the statement (where the parser closed it): a breakpoint on
// the line after an if or a loop stops only once its body has run.
TEST_F(GenerateRunTest, JumpsOfIfsAndLoopsLieOnTheirTestsLine) {
  Bytecode* code = Compile(
      "class T : Object {\n"
      "  int32 n;\n"
      "  int32 F(int32 a) {\n"
      "    if (a > 0) {\n"
      "      n = a;\n"
      "    }\n"
      "    n = n + 1;\n"
      "    while (n < 10) {\n"
      "      n = n + 2;\n"
      "    }\n"
      "    for (a = 0; a < 3; a = a + 1) {\n"
      "      n = n + a;\n"
      "    }\n"
      "    do {\n"
      "      n = n - 1;\n"
      "    } while (n > 20);\n"
      "    return n;\n"
      "  }\n"
      "}\n");
  ASSERT_NE(code, nullptr) << Messages();
  Debugcode* debug = code->debugObj;
  ASSERT_NE(debug, nullptr);
  const std::vector<UINT8> bytes = MethodCode(code, 0);
  std::vector<UINT32> lines;
  for (UINT32 offset = 0; offset < bytes.size(); ++offset) {
    const UINT32 line = debug->vtbl->FindLinenum(debug, offset) & 0x00FFFFFFu;
    if (lines.empty() || lines.back() != line) lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<UINT32>{4, 5, 7, 8, 9, 8, 11, 12, 11, 15, 16, 17})) << Listing(code);
}

TEST_F(GenerateRunTest, MethodsGiveTheirResults) {
  for (const ScriptRunCase& row : kScriptRunCases) {
    const std::string source = std::string("class R : Object {\n  ") + row.members + "\n  " + row.type +
                               " f() {\n    " + row.body + "\n  }\n}\n";
    Bytecode* code = Compile(source);
    ASSERT_NE(code, nullptr) << row.what << "\n" << Messages() << source;
    spHandle* object = NewObject(code);
    ASSERT_NE(object, nullptr) << row.what;
    const bool isFloat = std::strcmp(row.type, "float") == 0;
    const UINT32 result = Call(object, Slot("R", "f"), {}, isFloat ? 2 : 1);
    EXPECT_EQ(raised_, exErrNone) << row.what;
    EXPECT_EQ(result, row.result) << row.what << "\n" << Listing(code);
  }
}

// An override of a native slot runs for the native caller, and its super
// call reaches the native operation.
TEST_F(GenerateRunTest, SuperCallReachesTheNativeOperation) {
  Bytecode* code = Compile(
      "class Spinner : Object {\n"
      "  int32 ticks;\n"
      "  boolean OnUpdate() { ticks = ticks + 1; if (ticks > 2) { return super.OnUpdate(); } return 1 == 1; "
      "}\n"
      "}\n");
  ASSERT_NE(code, nullptr) << Messages();
  EXPECT_EQ(Slot("Spinner", "OnUpdate"), 19u);
  ExpectOnlyOnUpdateOverridden(code);
  auto* object = reinterpret_cast<Object*>(NewObject(code));
  ASSERT_NE(object, nullptr);
  ExpectSpinnerCountsToThree(object);
}

// Module calls through the built-in record: a class test, and texts
// converted for the call and freed after it.
TEST_F(GenerateRunTest, ModuleCalls) {
  Bytecode* code = Compile(
      "class A : Object { int32 One() { return 1; } }\n"
      "class B : Object {\n"
      "  boolean IsB(Object *o) { return o instanceof B; }\n"
      "  boolean IsObject(Object *o) { return o instanceof Object; }\n"
      "  void Tell() { Sys.FireEventStr(\"hello\"); Sys.Navigate(\"page.htm\", \"_top\"); }\n"
      "}\n");
  ASSERT_NE(code, nullptr) << Messages();
  ASSERT_NE(code->nextCode.get(), nullptr);
  spHandle* b = NewObject(code);
  spHandle* a = NewObject(code->nextCode);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const UINT32 isB = Slot("B", "IsB"), isObject = Slot("B", "IsObject");
  EXPECT_EQ(Call(b, isB, {LowWord(b)}), 1u) << Listing(code);
  EXPECT_EQ(Call(b, isB, {LowWord(a)}), 0u);
  EXPECT_EQ(Call(b, isB, {0}), 0u);
  EXPECT_EQ(Call(b, isObject, {LowWord(a)}), 1u);

  const INT32 texts = Blocks(kStrTag);
  Call(b, Slot("B", "Tell"), {}, 0);
  EXPECT_EQ(raised_, exErrNone);
  EXPECT_EQ(TestScriptModule::Received(), (std::vector<std::string>{"hello", "page.htm", "_top"}));
  EXPECT_EQ(Blocks(kStrTag), texts) << "a converted text was left";
}

}  // namespace
