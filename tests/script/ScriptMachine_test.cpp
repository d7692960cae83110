// The script machine: the service and its stack, one table of opcode cases
// (each a method of its own class, run through DispatchMethod), calls
// between scripts (SUPER, masks, nesting), and every error the machine
// raises (34, 35, 4, 17) with the stack pointer it leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/ScriptRuns.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "script/ScriptSvc.h"
#include "script/scOpcodes.h"
#include "script/scVerify.h"
#include "support/EngineProbes.h"
#include "support/ScriptTestClass.h"
#include "support/ScriptTestDefine.h"
#include "support/TestHost.h"

namespace scmachine_test {

// The shared host; a class that does not assemble or cannot be made is a
// test failure.
class MachineHost : public ScriptMachineHost {
 public:
  spClass* Define(const std::string& text) const { return DefineScriptClassOrFail(pool(), text); }
};

// What a call through DispatchMethod left: the error raised and the record.
struct Outcome {
  INT32 error;
  UINT32 value;
  UINT16 kind;
  UINT16 argCount;
};

Outcome Call(spHandle* object, UINT32 slot, std::vector<UINT32> args = {}) {
  args.push_back(0);  // never empty
  scCallRecord record{0xEEEE, 0xEEEE, 0xEEEEEEEEu};
  INT32 error = RaisedCode([&] { DispatchMethod(object, args.data(), &record, slot, nullptr); });
  return {error, record.value, record.kind, record.argCount};
}

// An Object subclass whose slot 44 is one method returning an integer.
std::string OneMethod(const std::string& name, const std::string& code, UINT32 args, UINT32 locals,
                      const std::vector<UINT32>& lits = {}) {
  std::string text = ".class \"" + name + "\"\n.super \"Object\"\n.size 40\n.methods 45\n.supermethods 44\n" +
                     ".slot 44 0\n.method method args " + std::to_string(args) + " locals " +
                     std::to_string(locals) + " result 1\n";
  for (UINT32 w : lits) text += ".lit " + std::to_string(w) + "\n";
  return text + "method:\n" + code + "\nRETURNI\n";
}

// Folds the n words on the stack (the bottom first) into one decimal number
// of their digits, through locals 1 to n - 1: shows the order shuffles leave.
std::string Fold(int n) {
  std::string s;
  for (int k = 1; k < n; ++k) s += "STORE " + std::to_string(k) + "\n";
  for (int k = n - 1; k >= 1; --k) s += "PUSHB 10\nMUL\nLOAD " + std::to_string(k) + "\nADD\n";
  return s;
}

// One opcode case: a method with these literals, code (RETURNI follows) and
// arguments, and the word it returns.
struct OpCase {
  std::string what;
  std::vector<UINT32> lits;
  std::string code;
  std::vector<UINT32> args;
  UINT32 expected;
  UINT32 locals = 6;
};

// Branches: each taken branch skips one INC, so the result has a bit for
// every condition that did not hold (EQ 1, NE 2, LT 4, GE 8, GT 16, LE 32),
// gathered in local 6 (locals start uncleared).
const char* const kIfs =
    "IFEQ a\nINC 6 1\na: LOAD1\nIFNE b\nINC 6 2\nb: LOAD1\nIFLT c\nINC 6 4\nc: LOAD1\n"
    "IFGE d\nINC 6 8\nd: LOAD1\nIFGT e\nINC 6 16\ne: LOAD1\nIFLE f\nINC 6 32\nf: LOAD 6";
const char* const kIfCmps =
    "IFCMPEQ a\nINC 6 1\na: LOAD1\nLOAD2\nIFCMPNE b\nINC 6 2\nb: LOAD1\nLOAD2\nIFCMPLT c\nINC 6 4\n"
    "c: LOAD1\nLOAD2\nIFCMPGE d\nINC 6 8\nd: LOAD1\nLOAD2\nIFCMPGT e\nINC 6 16\ne: LOAD1\nLOAD2\n"
    "IFCMPLE f\nINC 6 32\nf: LOAD 6";
const char* const kIfRefs =
    "IFREFEQ a\nINC 6 1\na: LOAD1\nLOAD2\nIFREFNE b\nINC 6 2\nb: LOAD1\nIFNULL c\nINC 6 4\n"
    "c: LOAD1\nIFNONNULL d\nINC 6 8\nd: LOAD 6";

const std::vector<OpCase>& OpCases() {
  // clang-format off
  static const std::vector<OpCase> cases = {
      // numpy rows (tests/script/opcode_expectations.py)
      {"ADD", {0x7FFFFFFF, 0x00000001}, "LIT 0\nLIT 1\nADD", {}, 0x80000000},  // wraps
      {"ADD", {0xFFFFFFFB, 0x00000003}, "LIT 0\nLIT 1\nADD", {}, 0xFFFFFFFE},
      {"SUB", {0x80000000, 0x00000001}, "LIT 0\nLIT 1\nSUB", {}, 0x7FFFFFFF},  // wraps
      {"SUB", {0x00000003, 0x0000000A}, "LIT 0\nLIT 1\nSUB", {}, 0xFFFFFFF9},
      {"MUL", {0x00010000, 0x00010000}, "LIT 0\nLIT 1\nMUL", {}, 0x00000000},  // wraps to 0
      {"MUL", {0xFFFFFFF9, 0x00000006}, "LIT 0\nLIT 1\nMUL", {}, 0xFFFFFFD6},
      {"DIV", {0x00000007, 0x00000002}, "LIT 0\nLIT 1\nDIV", {}, 0x00000003},
      {"DIV", {0xFFFFFFF9, 0x00000002}, "LIT 0\nLIT 1\nDIV", {}, 0xFFFFFFFD},  // toward zero
      {"DIV", {0x00000007, 0xFFFFFFFE}, "LIT 0\nLIT 1\nDIV", {}, 0xFFFFFFFD},  // toward zero
      {"DIV", {0x80000000, 0xFFFFFFFF}, "LIT 0\nLIT 1\nDIV", {}, 0x80000000},  // wraps to INT32_MIN
      {"REM", {0xFFFFFFF9, 0x00000002}, "LIT 0\nLIT 1\nREM", {}, 0xFFFFFFFF},  // sign of x
      {"REM", {0x00000007, 0xFFFFFFFE}, "LIT 0\nLIT 1\nREM", {}, 0x00000001},  // sign of x
      {"REM", {0x80000000, 0xFFFFFFFF}, "LIT 0\nLIT 1\nREM", {}, 0x00000000},  // 0, no trap
      {"SHL", {0x00000001, 0x0000001F}, "LIT 0\nLIT 1\nSHL", {}, 0x80000000},
      {"SHL", {0x00000003, 0x00000021}, "LIT 0\nLIT 1\nSHL", {}, 0x00000006},  // count & 31
      {"SHR", {0xFFFFFFF0, 0x00000002}, "LIT 0\nLIT 1\nSHR", {}, 0xFFFFFFFC},  // sign-filling
      {"SHR", {0xFFFFFFFF, 0x00000028}, "LIT 0\nLIT 1\nSHR", {}, 0xFFFFFFFF},  // count & 31
      {"USHR", {0xFFFFFFF0, 0x00000002}, "LIT 0\nLIT 1\nUSHR", {}, 0x3FFFFFFC},  // zero-filling
      {"AND", {0x00000FF0, 0x000000FF}, "LIT 0\nLIT 1\nAND", {}, 0x000000F0},
      {"OR", {0x00000FF0, 0x000000FF}, "LIT 0\nLIT 1\nOR", {}, 0x00000FFF},
      {"XOR", {0x00000FF0, 0x000000FF}, "LIT 0\nLIT 1\nXOR", {}, 0x00000F0F},
      {"ADDF", {0x3FC00000, 0x40100000}, "LIT 0\nLIT 1\nADDF", {}, 0x40700000},
      {"SUBF", {0x3F800000, 0x40600000}, "LIT 0\nLIT 1\nSUBF", {}, 0xC0200000},
      {"MULF", {0x60AD78EC, 0x60AD78EC}, "LIT 0\nLIT 1\nMULF", {}, 0x7F800000},  // to infinity
      {"DIVF", {0x40F00000, 0x40000000}, "LIT 0\nLIT 1\nDIVF", {}, 0x40700000},
      {"DIVF", {0x3F800000, 0x00000000}, "LIT 0\nLIT 1\nDIVF", {}, 0x7F800000},  // infinity
      {"REMF", {0x40F00000, 0x40000000}, "LIT 0\nLIT 1\nREMF", {}, 0x3FC00000},
      {"REMF", {0xC0F00000, 0x40000000}, "LIT 0\nLIT 1\nREMF", {}, 0xBFC00000},  // sign of x
      {"REMF", {0x501502F9, 0x40400000}, "LIT 0\nLIT 1\nREMF", {}, 0x00000000},  // single precision
      {"CMPF", {0x3F800000, 0x40000000}, "LIT 0\nLIT 1\nCMPF", {}, 0xFFFFFFFF},
      {"CMPF", {0x40000000, 0x3F800000}, "LIT 0\nLIT 1\nCMPF", {}, 0x00000001},
      {"CMPF", {0x80000000, 0x00000000}, "LIT 0\nLIT 1\nCMPF", {}, 0x00000000},  // equal
      {"CMPF", {0x7FC00000, 0x3F800000}, "LIT 0\nLIT 1\nCMPF", {}, 0x00000001},  // NaN: 1
      {"CMPF", {0x3F800000, 0x7FC00000}, "LIT 0\nLIT 1\nCMPF", {}, 0x00000001},  // NaN: 1
      {"CMPF2", {0x7FC00000, 0x7FC00000}, "LIT 0\nLIT 1\nCMPF2", {}, 0x00000001},  // NaN: 1
      {"NEG", {0x00000005}, "LIT 0\nNEG", {}, 0xFFFFFFFB},
      {"NEG", {0x80000000}, "LIT 0\nNEG", {}, 0x80000000},  // wraps
      {"NEGF", {0x3FC00000}, "LIT 0\nNEGF", {}, 0xBFC00000},
      {"ITOF", {0xFFFFFFFD}, "LIT 0\nITOF", {}, 0xC0400000},
      {"ITOF", {0x01000001}, "LIT 0\nITOF", {}, 0x4B800000},  // rounded to nearest
      {"FTOI", {0xBFC00000}, "LIT 0\nFTOI", {}, 0xFFFFFFFF},  // toward zero
      {"FTOI", {0x4039999A}, "LIT 0\nFTOI", {}, 0x00000002},  // toward zero
      {"FTOI", {0x7FC00000}, "LIT 0\nFTOI", {}, 0x80000000},  // NaN
      {"FTOI", {0x4F32D05E}, "LIT 0\nFTOI", {}, 0x80000000},  // out of range
      {"FTOI", {0xCF32D05E}, "LIT 0\nFTOI", {}, 0x80000000},  // out of range
      {"FTOI", {0xCF000000}, "LIT 0\nFTOI", {}, 0x80000000},  // lowest in range
      {"FTOI", {0x7F800000}, "LIT 0\nFTOI", {}, 0x80000000},  // infinity
      {"ITOB", {0x000001FF}, "LIT 0\nITOB", {}, 0xFFFFFFFF},
      {"ITOB", {0x0000007F}, "LIT 0\nITOB", {}, 0x0000007F},
      {"ITOUS", {0xFFFFFFFF}, "LIT 0\nITOUS", {}, 0x0000FFFF},
      {"ITOS", {0x00018000}, "LIT 0\nITOS", {}, 0xFFFF8000},
      // end of numpy rows
      {"pushes", {}, "PUSHNULL\nPUSHM1\nADD\nPUSH0\nADD\nPUSH1\nADD\nPUSH2\nADD\nPUSH3\nADD\nPUSH4\nADD\nPUSH5\nADD",
       {}, 14},
      {"PUSHB PUSHS LITW", {0, 0, 0, 100000}, "PUSHB -128\nPUSHS -30000\nADD\nLITW 3\nADD", {}, 69872},
      {"float pushes", {}, "PUSHF0\nPUSHF1\nADDF\nPUSHF2\nADDF", {}, 0x40400000},  // 3.0
      {"LOAD forms", {}, "LOAD 1\nLOADF1\nADD\nLOADR1\nADD\nLOADF2\nADD\nLOADR3\nADD", {3, 20, 100}, 129},
      {"STORE forms", {}, "PUSH1\nSTOREF1\nPUSH2\nSTORER2\nPUSH3\nSTORE 3\nLOAD1\nLOAD2\nADD\nLOAD3\nADD", {}, 6},
      {"INC", {}, "INC 1 -7\nLOAD1", {5}, 0xFFFFFFFE},
      {"WIDE INC adds +300", {}, "PUSH0\nWIDE STORE 290\nWIDE INC 290 300\nWIDE INC 290 -1\nWIDE LOAD 290", {}, 299,
       300},
      {"DUP", {}, "PUSH1\nDUP\n" + Fold(2), {}, 11},
      {"DUPX1", {}, "PUSH1\nPUSH2\nDUPX1\n" + Fold(3), {}, 212},
      {"DUPX2", {}, "PUSH1\nPUSH2\nPUSH3\nDUPX2\n" + Fold(4), {}, 3123},
      {"DUP2", {}, "PUSH1\nPUSH2\nDUP2\n" + Fold(4), {}, 1212},
      {"DUP2X1", {}, "PUSH1\nPUSH2\nPUSH3\nDUP2X1\n" + Fold(5), {}, 23123},
      {"DUP2X2", {}, "PUSH1\nPUSH2\nPUSH3\nPUSH4\nDUP2X2\n" + Fold(6), {}, 341234},
      {"SWAP POP", {}, "PUSH1\nPUSH2\nPUSH3\nPOP\nSWAP\n" + Fold(2), {}, 21},
      {"IF below 0", {}, std::string("PUSH0\nSTORE 6\nLOAD1\n") + kIfs, {0xFFFFFFFFu}, 1 + 8 + 16},
      {"IF at 0", {}, std::string("PUSH0\nSTORE 6\nLOAD1\n") + kIfs, {0}, 2 + 4 + 16},
      {"IF above 0", {}, std::string("PUSH0\nSTORE 6\nLOAD1\n") + kIfs, {1}, 1 + 4 + 32},
      {"IFCMP signed less", {}, std::string("PUSH0\nSTORE 6\nLOAD1\nLOAD2\n") + kIfCmps, {0x80000000u, 1}, 1 + 8 + 16},
      {"IFCMP equal", {}, std::string("PUSH0\nSTORE 6\nLOAD1\nLOAD2\n") + kIfCmps, {5, 5}, 2 + 4 + 16},
      {"IFCMP greater", {}, std::string("PUSH0\nSTORE 6\nLOAD1\nLOAD2\n") + kIfCmps, {1, 0xFFFFFFFFu}, 1 + 4 + 32},
      {"IFREF IFNULL null", {}, std::string("PUSH0\nSTORE 6\nLOAD1\nLOAD2\n") + kIfRefs, {0, 0}, 2 + 8},
      {"IFREF IFNULL other", {}, std::string("PUSH0\nSTORE 6\nLOAD1\nLOAD2\n") + kIfRefs, {7, 0}, 1 + 4},
      {"skipped bytes, BREAK, NOP", {}, "PUSH3\n.byte 0x00 0x8E 0xFF\nBREAK\nNOP", {}, 3},
      {"GOTO GOTOW", {}, "GOTO a\nb: PUSHB 9\nGOTO c\na: GOTOW b\nc: NOP\nBREAK", {}, 9},
      {"JSR JSRW RET", {}, "PUSH1\nSTORE1\nJSR s\nJSRW s\nLOAD1\nGOTO out\ns: STORE2\nLOAD1\nDUP\nADD\nSTORE1\nLOAD2\nRET\nout: NOP",
       {}, 4},
      {"SWITCH without pairs", {}, "LOAD1\nSWITCH d\nPUSH1\nRETURNI\nd: PUSHB 7", {3}, 7},
      {"SWITCH below the first match", {}, "LOAD1\nSWITCH d 5:m 9:m\nm: PUSH1\nRETURNI\nd: PUSHB 7", {1}, 7},
      {"SWITCH between matches", {}, "LOAD1\nSWITCH d 5:m 9:m\nm: PUSH1\nRETURNI\nd: PUSHB 7", {6}, 7},
      {"SWITCH above the last", {}, "LOAD1\nSWITCH d 5:m 9:m\nm: PUSH1\nRETURNI\nd: PUSHB 7", {10}, 7},
      {"SWITCH match", {}, "LOAD1\nSWITCH d -5:a 9:b\na: PUSH1\nRETURNI\nb: PUSH2\nRETURNI\nd: PUSHB 7",
       {9}, 2},
      {"SWITCH negative match", {}, "LOAD1\nSWITCH d -5:a 9:b\na: PUSH1\nRETURNI\nb: PUSH2\nRETURNI\nd: PUSHB 7",
       {0xFFFFFFFBu}, 1},
      {"ADDK INDEX", {}, "LOAD1\nADDK 65535\nPUSH3\nINDEX 1000", {5}, 68540},
      {"STI LDI on a field", {}, "PUSHS 1234\nLOAD0\nADDK 32\nSTI\nLOAD0\nADDK 32\nLDI", {}, 1234},
      {"STS LDS", {}, "PUSHS -2\nLOAD0\nADDK 32\nSTS\nLOAD0\nADDK 32\nLDS", {}, 0xFFFFFFFEu},
      {"STS LDUS", {}, "PUSHS -2\nLOAD0\nADDK 32\nSTS\nLOAD0\nADDK 32\nLDUS", {}, 0xFFFE},
      {"STB LDB", {}, "PUSHB -3\nLOAD0\nADDK 33\nSTB\nLOAD0\nADDK 33\nLDB", {}, 0xFFFFFFFDu},
      {"STB LDUB", {}, "PUSHB -3\nLOAD0\nADDK 33\nSTB\nLOAD0\nADDK 33\nLDUB", {}, 0xFD},
      {"ASTORE ALOAD", {}, "PUSHS 999\nLOAD0\nPUSHB 8\nASTOREF\nLOAD0\nPUSHB 8\nALOADR", {}, 999},
      {"ASTOREB ALOADB", {}, "PUSHB -3\nLOAD0\nPUSHB 34\nASTOREB\nLOAD0\nPUSHB 34\nALOADB", {}, 0xFFFFFFFDu},
      {"ASTOREB ALOADUB", {}, "PUSHB -3\nLOAD0\nPUSHB 34\nASTOREB\nLOAD0\nPUSHB 34\nALOADUB", {}, 0xFD},
      {"ASTORES ALOADS", {}, "PUSHS -2\nLOAD0\nPUSHB 17\nASTORES\nLOAD0\nPUSHB 17\nALOADS", {}, 0xFFFFFFFEu},
      {"ASTOREUS ALOADUS", {}, "PUSHS -2\nLOAD0\nPUSHB 17\nASTOREUS\nLOAD0\nPUSHB 17\nALOADUS", {}, 0xFFFE},
      {"FRAME is slot 0", {}, "FRAME\nLDI\nLOAD0\nIFREFEQ same\nPUSH0\nRETURNI\nsame: FRAME\nADDK 4\nLDI", {77}, 77},
      {"STRDUP of null", {}, "PUSHNULL\nSTRDUP", {}, 0},
      // The top of the stack and the words under it: slot 0 changed while the
      // stack is empty stays changed after a push; a store into the word that
      // becomes the top is what the top then reads.
      {"INC of slot 0 under an empty stack", {}, "LOAD0\nSTORE1\nINC 0 4\nPUSH1\nPOP\nLOAD0\nLOAD1\nSUB", {}, 4},
      {"STI into the word under the top", {}, "PUSH0\nPUSHB 7\nFRAME\nPUSHB 4\nSUB\nSTI", {}, 7},
  };
  // clang-format on
  return cases;
}

TEST(ScriptMachine, OpcodeCases) {
  MachineHost h;
  const std::vector<OpCase>& cases = OpCases();
  for (size_t i = 0; i < cases.size(); ++i) {
    const OpCase& c = cases[i];
    SCOPED_TRACE(c.what);
    spClass* cls = h.Define(
        OneMethod("Case" + std::to_string(i), c.code, static_cast<UINT32>(c.args.size()), c.locals, c.lits));
    spHandle* object = h.New(cls);
    if (!object) continue;  // reported by Define
    UINT8* before = h.svc()->stackPtr;
    Outcome r = Call(object, 44, c.args);
    EXPECT_EQ(r.error, exErrNone);
    EXPECT_EQ(r.value, c.expected) << std::hex << r.value;
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.argCount, c.args.size());
    EXPECT_EQ(h.svc()->stackPtr, before);
  }
}

// The test programs of tests/data/script, run: each row on a host of its own.
struct ProgramRun {
  const char* file;
  UINT32 slot;
  std::vector<UINT32> args;
  INT32 error;
  UINT32 value;
};

TEST(ScriptMachine, TestProgramsRun) {
  const ProgramRun runs[] = {
      {"fib.kasm", 44, {10}, exErrNone, 55},
      {"jsr.kasm", 44, {5}, exErrNone, 20},
      {"loop.kasm", 44, {1000}, exErrNone, 1000},
      {"wide.kasm", 44, {7}, exErrNone, 7 * 300 - 2},
      {"switch.kasm", 44, {0xFFFFFFFBu}, exErrNone, 0xFFFFFFFFu},
      {"switch.kasm", 44, {1000}, exErrNone, 1000},
      {"switch.kasm", 44, {4}, exErrNone, 9},
      {"switch.kasm", 45, {3}, exErrNone, 7},
      {"switch.kasm", 46, {2}, exErrNone, 20},
      {"switch.kasm", 46, {5}, exErrNone, 0},
      {"calls.kasm", 46, {}, exErrNone, 8},        // CALLF and CALL
      {"calls.kasm", 44, {}, exErrNone, 0},        // RETURN: value 0
      {"calls.kasm", 48, {}, exErrBadAddress, 0},  // a module slot past its count: an abort
  };
  for (const ProgramRun& run : runs) {
    SCOPED_TRACE(std::string(run.file) + " slot " + std::to_string(run.slot));
    std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "../data/script" / run.file);
    std::stringstream text;
    text << in.rdbuf();
    MachineHost h;
    spHandle* object = h.New(h.Define(text.str()));
    if (!object) continue;  // reported by Define
    Outcome r = Call(object, run.slot, run.args);
    EXPECT_EQ(r.error, run.error);
    if (run.error == exErrNone) {
      EXPECT_EQ(r.value, run.value);
    }
  }
}

TEST(ScriptMachine, ServiceStartsWithItsStack) {
  MachineHost h;
  ScriptSvc* svc = h.svc();
  ASSERT_NE(svc, nullptr);
  EXPECT_EQ(svc->vtbl.get(), ScriptSvc::Methods());
  EXPECT_EQ(svc->refCount, 1u);
  mmBlockHeader* stack = BlockHeader(svc->stackBase);
  EXPECT_EQ(stack->size, kScriptStackBytes);
  EXPECT_EQ(stack->tag, FourCC("Stak"));
  EXPECT_EQ(svc->stackPtr.get(), svc->stackBase + 16380);
  EXPECT_TRUE(svc->running);
  // The module services the host made, null where it has none.
  EXPECT_EQ(svc->builtin.Sys.get(), h.host()->GetService(spSvcSYSTEM));
  EXPECT_EQ(svc->builtin.Math.get(), h.host()->GetService(spSvcMATH));
  EXPECT_NE(svc->builtin.Math.get(), nullptr);

  // A second machine of the host: its last release frees the stack.
  mmSys* mm = h.host()->GetMmSys();
  INT32 stacks = LiveBlocksTagged(mm, kScriptStackTag);
  void* out = nullptr;
  ASSERT_EQ(CreateScriptSvc(h.host(), &out), 0);
  auto* second = static_cast<ScriptSvc*>(out);
  EXPECT_EQ(LiveBlocksTagged(mm, kScriptStackTag), stacks + 1);
  EXPECT_EQ(second->vtbl->Release(second->AsService()), 0u);
  EXPECT_EQ(LiveBlocksTagged(mm, kScriptStackTag), stacks);
}

TEST(ScriptMachine, PushAndPopCheckTheirBounds) {
  MachineHost h;
  ScriptSvc* svc = h.svc();
  UINT8* top = svc->stackPtr;
  void* record = nullptr;
  EXPECT_EQ(RaisedCode([&] { record = ScriptSvc::Push(svc, 5); }), exErrNone);
  EXPECT_EQ(record, top - 8);  // rounded up to 4
  EXPECT_EQ(svc->stackPtr.get(), top - 8);
  EXPECT_EQ(RaisedCode([&] { ScriptSvc::Pop(svc, 5); }), exErrNone);
  EXPECT_EQ(svc->stackPtr.get(), top);

  struct Bad {
    const char* what;
    bool push;
    UINT32 bytes;
    INT32 error;
  };
  const Bad bad[] = {
      {"all that is left", true, 16380, exErrStackOverflow},
      {"a count that rounds to 0 in 32 bits", true, 0xFFFFFFFEu, exErrStackOverflow},
      {"a count near 2^32", true, 0xFFFFFFFFu, exErrStackOverflow},
      {"past the top", false, 4, exErrStackUnderflow},
      {"a count near 2^32 past the top", false, 0xFFFFFFFDu, exErrStackUnderflow},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(
        RaisedCode([&] { b.push ? (void)ScriptSvc::Push(svc, b.bytes) : ScriptSvc::Pop(svc, b.bytes); }),
        b.error);
    EXPECT_EQ(svc->stackPtr.get(), top);
  }
  // Below the top, a release larger than what was taken passes it too.
  EXPECT_EQ(RaisedCode([&] { ScriptSvc::Push(svc, 8); }), exErrNone);
  EXPECT_EQ(RaisedCode([&] { ScriptSvc::Pop(svc, 12); }), exErrStackUnderflow);
  EXPECT_EQ(svc->stackPtr.get(), top - 8);
  EXPECT_EQ(RaisedCode([&] { ScriptSvc::Pop(svc, 8); }), exErrNone);
  // A pointer already above the top.
  svc->stackPtr = top + 4;
  EXPECT_EQ(RaisedCode([&] { ScriptSvc::Pop(svc, 0); }), exErrStackUnderflow);
  svc->stackPtr = top;
}

TEST(ScriptMachine, CopyObjectTakesItsArgumentsFromTheScriptStack) {
  MachineHost h;
  ScriptSvc* svc = h.svc();
  spClass* cls = h.Define(OneMethod("Copied", "PUSH1", 0, 0));
  spHandle* object = h.New(cls);
  ASSERT_NE(object, nullptr);
  UINT8* top = svc->stackPtr;
  spHandle* copy = nullptr;
  EXPECT_EQ(RaisedCode([&] { copy = object->vtbl->CopyObject(object, h.pool(), 0); }), exErrNone);
  EXPECT_NE(copy, nullptr);
  EXPECT_EQ(svc->stackPtr.get(), top);
  // With less than 32 bytes left the copy does not start.
  EXPECT_EQ(RaisedCode([&] { ScriptSvc::Push(svc, 16380 - 28); }), exErrNone);
  UINT8* low = svc->stackPtr;
  EXPECT_EQ(RaisedCode([&] { object->vtbl->CopyObject(object, h.pool(), 0); }), exErrStackOverflow);
  EXPECT_EQ(svc->stackPtr.get(), low);
  svc->stackPtr = top;
}

// Script calls: a subclass, SUPER before calls on this and on another
// object, nesting, and the call mask.
const char* const kBase = R"(
.class "Base"
.super "Object"
.size 40
.methods 45
.supermethods 44
.slot 44 0
.method which args 0 locals 0 result 1
which:
    PUSH1
    RETURNI
)";
const char* const kDerived = R"(
.class "Derived"
.super "Base"
.size 40
.methods 47
.supermethods 45
.slot 44 0
.slot 45 1
.slot 46 2
.method which args 0 locals 0 result 1
.method mix args 1 locals 0 result 1
.method inherited args 0 locals 0 result 1
which:
    PUSH2
    RETURNI
mix:                ; 100 * other.which() + 10 * which() + super.which()
    SUPER           ; no effect on a call on another object, and gone after it
    LOAD1
    CALLI 0 0 0 44
    PUSHB 10
    MUL
    LOADR0
    CALLI 0 0 0 44
    ADD
    PUSHB 10
    MUL
    SUPER
    LOADR0
    CALLI 0 0 0 44
    ADD
    RETURNI
inherited:          ; a slot only Object has: native, refused
    LOADR0
    CALLI 0 0 0 13
    RETURNI
)";

TEST(ScriptMachine, SuperAppliesToTheNextCallOnThisObjectOnly) {
  MachineHost h;
  h.Define(kBase);
  spClass* derived = h.Define(kDerived);
  spHandle* a = h.New(derived);
  spHandle* b = h.New(derived);
  ASSERT_TRUE(a && b);
  Outcome r = Call(a, 45, {LowWord(b)});
  EXPECT_EQ(r.error, exErrNone);
  EXPECT_EQ(r.value, 221u);
  // DispatchMethod from the base class runs the base's method.
  scCallRecord record{};
  UINT32 none = 0;
  EXPECT_EQ(RaisedCode([&] { DispatchMethod(a, &none, &record, 44, derived->superClass); }), exErrNone);
  EXPECT_EQ(record.value, 1u);
  // A slot no script class implements leaves the record as it was.
  record = scCallRecord{3, 3, 3};
  EXPECT_EQ(RaisedCode([&] { DispatchMethod(a, &none, &record, 13, nullptr); }), exErrNone);
  EXPECT_EQ(record.value, 3u);
  EXPECT_EQ(record.argCount, 3u);
}

TEST(ScriptMachine, NestedCallsGiveTheStackBack) {
  MachineHost h;
  std::string fib = R"(
.class "Fib"
.super "Object"
.size 40
.methods 45
.supermethods 44
.slot 44 0
.method fib args 1 locals 0 result 1
fib:
    LOAD1
    PUSH2
    IFCMPLT small
    LOAD1
    PUSH1
    SUB
    LOADR0
    CALLI 0 0 1 44
    LOAD1
    PUSH2
    SUB
    LOADR0
    CALLI 0 0 1 44
    ADD
    RETURNI
small:
    LOAD1
    RETURNI
)";
  spHandle* object = h.New(h.Define(fib));
  ASSERT_NE(object, nullptr);
  UINT8* top = h.svc()->stackPtr;
  Outcome r = Call(object, 44, {20});
  EXPECT_EQ(r.error, exErrNone);
  EXPECT_EQ(r.value, 6765u);
  EXPECT_EQ(h.svc()->stackPtr.get(), top);
  // InvokeMethod, as a call instruction performs it.
  scCallRecord record{1, 1, 0};
  UINT32 arg = 10;
  EXPECT_EQ(InvokeMethod(object, &arg, &record, 44, nullptr), 0);
  EXPECT_EQ(record.value, 55u);
  EXPECT_EQ(h.svc()->stackPtr.get(), top);
}

// Calls on the method's own object run inside one loop, a new loop taking
// over every so many calls: deep recursion answers, raises and overflows as
// any call does, and leaves the stack and the running methods as it found them.
TEST(ScriptMachine, DeepCallsOnTheOwnObject) {
  // down(n) = n + down(n - 1); down(0) runs the case's code.
  auto down = [](const std::string& bottom) {
    return OneMethod("Down",
                     "LOAD1\nIFEQ bottom\nLOAD1\nPUSH1\nSUB\nLOADR0\nCALLI 0 0 1 44\nLOAD1\nADD\nRETURNI\n"
                     "bottom:\n" +
                         bottom,
                     1, 0);
  };
  struct Case {
    const char* what;
    const char* bottom;
    UINT32 n;
    INT32 error;
    UINT32 value;
  } cases[] = {
      {"one call", "PUSHB 7", 1, exErrNone, 8},
      {"past many loops", "PUSH0", 300, exErrNone, 45150},
      {"a raise at the bottom", "PUSH1\nPUSH0\nDIV", 40, exErrInvalidParam, 0},
      {"deeper than the stack", "PUSH0", 100000, exErrStackOverflow, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MachineHost h;
    spHandle* object = h.New(h.Define(down(c.bottom)));
    ASSERT_NE(object, nullptr);
    UINT8* top = h.svc()->stackPtr;
    Outcome r = Call(object, 44, {c.n});
    EXPECT_EQ(r.error, c.error);
    if (c.error == exErrNone) {
      EXPECT_EQ(r.value, c.value);
    }
    EXPECT_EQ(h.svc()->stackPtr.get(), top);
    EXPECT_EQ(scRunningMethods.innermost, nullptr);
    EXPECT_TRUE(h.svc()->running);
    // Inside a handler the raise returns: every calling method stops.
    if (c.error != exErrNone) {
      UINT32 args[2] = {c.n, 0};
      scCallRecord record{};
      INT32 held = 0;
      exTRY {
        exThrow(exErrFileCorrupt, exNoWhere);
        exPopTry(FALSE);
      }
      exCATCH {
        DispatchMethod(object, args, &record, 44, nullptr);
        held = exGetErrorCode();
        exPopTry(FALSE);
      }
      exEND
      EXPECT_EQ(held, 12);
      EXPECT_EQ(h.svc()->stackPtr.get(), top);
      EXPECT_EQ(scRunningMethods.innermost, nullptr);
    }
  }
}

TEST(ScriptMachine, CallMaskFreesOnlyLiveTexts) {
  MachineHost h;
  strHandle hello = 0;
  h.pool()->root0 = StrTable::Add(StrTableOfPool(h.pool()), "hello", &hello);
  std::string text = R"(
.class "Texts"
.super "Object"
.size 40
.methods 48
.supermethods 44
.slot 44 0
.slot 45 1
.slot 46 2
.slot 47 3
.method dup args 1 locals 0 result 1
.method pass args 0 locals 0 result 0
.method take args 3 locals 0 result 0
.method handle args 0 locals 0 result 1
.lit )" + std::to_string(hello) +
                     R"( 0xFFFFF
dup:                ; a copy of the text of literal 0 (1: of a handle with no text)
    LOAD1
    IFNE other
    LITSTR 0
    STRDUP
    RETURNI
other:
    LITSTRW 1
    STRDUP
    RETURNI
pass:               ; take(this, null, copy) with every mask bit set
    LITSTR 0
    STRDUP
    PUSHNULL
    LOADR0
    LOADR0
    CALL 9 7 3 46
    RETURN
take:
    RETURN
handle:
    LITSTR 0
    RETURNI
)";
  spClass* cls = h.Define(text);
  spHandle* object = h.New(cls);
  ASSERT_NE(object, nullptr);
  mmSys* mm = h.host()->GetMmSys();
  const INT32 texts = LiveBlocksTagged(mm, kStrTag);

  Outcome r = Call(object, 47);
  EXPECT_EQ(r.value, (hello & strIndexMask) | (static_cast<UINT32>(h.pool()->poolId) << 20));
  r = Call(object, 44, {0});
  ASSERT_EQ(r.error, exErrNone);
  const CHAR* copy = FromLowWord<CHAR>(r.value);
  EXPECT_STREQ(copy, "hello");
  EXPECT_EQ(BlockHeader(copy)->pool.get(), h.host()->pool.get());
  EXPECT_EQ(LiveBlocksTagged(mm, kStrTag), texts + 1);
  r = Call(object, 44, {1});
  EXPECT_STREQ(FromLowWord<CHAR>(r.value), "");  // no text: the empty one
  EXPECT_EQ(LiveBlocksTagged(mm, kStrTag), texts + 2);

  // The text is freed; the null and the object (not a text) are left alone.
  r = Call(object, 45);
  EXPECT_EQ(r.error, exErrNone);
  EXPECT_EQ(LiveBlocksTagged(mm, kStrTag), texts + 2);
  EXPECT_EQ(BlockHeader(object)->refCount, 1);
  EXPECT_EQ(Call(object, 45).error, exErrNone);
}

// Errors: each case is a method of one argument, called by a script method
// of another class, on a host of its own (an abort stops the machine for good).
struct ErrorCase {
  const char* what;
  std::string code;
  UINT32 arg;
  INT32 error;
  UINT32 locals = 2;
};

const char* const kOuter = R"(
.class "Outer"
.super "Object"
.size 40
.methods 45
.supermethods 44
.slot 44 0
.method outer args 2 locals 0 result 1  ; inner.m(arg)
outer:
    LOAD2
    LOAD1
    CALLI 0 0 1 44
    RETURNI
)";

TEST(ScriptMachine, ErrorsLeaveTheStackWhereTheCallFoundIt) {
  const UINT32 staticWord = LowWord(&spHandleClass()->instanceSize);
  // The tables a host builds on first use are made first, so that the
  // static region's committed end stays where it is read.
  { MachineHost warm; }
  const UINT32 staticEnd = static_cast<UINT32>(platform::lowmap::staticCommitted.load());
  std::string deep;
  for (int i = 0; i < 4090; ++i) deep += "PUSH0\n";  // 16360 bytes: more than the stack holds
  const ErrorCase cases[] = {
      {"DIV by 0", "PUSH1\nPUSH0\nDIV", 0, exErrInvalidParam},
      {"REM by 0", "PUSH1\nPUSH0\nREM", 0, exErrInvalidParam},
      {"stack limit before an instruction", deep, 0, exErrStackOverflow},
      {"a frame larger than the stack left", "PUSH1", 0, exErrStackOverflow, 5000},
      {"ABORT", "ABORT\nPUSH0", 0, exErrBadAddress},
      {"call on null", "PUSHNULL\nCALLI 0 0 0 44", 0, exErrBadAddress},
      {"slot beyond the class", "LOADR0\nCALLI 0 0 0 200", 0, exErrBadAddress},
      {"native operation, argc unlike its own", "PUSH0\nLOADR0\nCALLI 0 0 1 13", 0, exErrBadAddress},
      {"target inside a block", "BUILTINS\nCALLI 0 0 0 1", 0, exErrBadAddress},
      {"target in no memory", "PUSHB 16\nCALLI 0 0 0 1", 0, exErrBadAddress},
      {"load from page 0", "PUSHB 16\nLDI", 0, exErrBadAddress},
      {"load from unmapped memory", "LOAD1\nPUSH0\nALOAD", 0x7FFE0000u, exErrBadAddress},
      {"load across the end of the static region", "LOAD1\nLDI", staticEnd - 2, exErrBadAddress},
      {"store into the static region", "PUSH1\nLOAD1\nSTI\nPUSH0", staticWord, exErrBadAddress},
      {"byte store into the static region", "PUSH1\nLOAD1\nPUSH0\nASTOREB\nPUSH0", staticWord,
       exErrBadAddress},
      {"RET to no return point", "PUSH0\nJSR s\nRETURNI\ns: PUSH1\nADD\nRET", 0, exErrBadAddress},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    MachineHost h;
    spHandle* outer = h.New(h.Define(kOuter));
    spHandle* inner = h.New(h.Define(OneMethod("Inner", c.code, 1, c.locals)));
    ASSERT_TRUE(outer && inner);
    UINT8* top = h.svc()->stackPtr;
    EXPECT_EQ(Call(outer, 44, {LowWord(inner), c.arg}).error, c.error);
    EXPECT_EQ(h.svc()->stackPtr.get(), top);
    // After an abort every entry raises 4; other errors leave the machine running.
    EXPECT_EQ(h.svc()->running, c.error != exErrBadAddress);
    if (c.error == exErrBadAddress) {
      EXPECT_EQ(Call(inner, 44, {0}).error, exErrInvalidParam);
    }
  }
}

// Inside a handler the frame already holds an error, so a raise returns:
// the failing method stops, and so does the script method that called it.
TEST(ScriptMachine, ARaiseThatReturnsStopsEveryCallingMethod) {
  MachineHost h;
  spHandle* outer = h.New(h.Define(R"(
.class "Caller"
.super "Object"
.size 40
.methods 45
.supermethods 44
.slot 44 0
.method outer args 2 locals 0 result 1  ; inner.m(arg), then field 36 = 99
outer:
    LOAD2
    LOAD1
    CALLI 0 0 1 44
    POP
    PUSHB 99
    LOAD0
    ADDK 36
    STI
    PUSH0
    RETURNI
)"));
  spHandle* inner = h.New(h.Define(OneMethod("Divider", "PUSH1\nPUSH0\nDIV", 1, 0)));
  ASSERT_TRUE(outer && inner);
  UINT8* top = h.svc()->stackPtr;
  UINT32 args[2] = {LowWord(inner), 0};
  scCallRecord record{};
  INT32 held = 0;
  exTRY {
    exThrow(exErrFileCorrupt, exNoWhere);
    exPopTry(FALSE);
  }
  exCATCH {
    DispatchMethod(outer, args, &record, 44, nullptr);
    held = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  EXPECT_EQ(held, 12);
  EXPECT_EQ(reinterpret_cast<UINT32*>(outer)[9], 0u);  // the caller did not go on
  EXPECT_EQ(h.svc()->stackPtr.get(), top);
  EXPECT_TRUE(h.svc()->running);
}

TEST(ScriptMachine, ReadsOfTheStaticRegionAreAllowed) {
  MachineHost h;
  spHandle* object = h.New(h.Define(OneMethod("Reader", "LOAD1\nLDI", 1, 0)));
  ASSERT_NE(object, nullptr);
  Outcome r = Call(object, 44, {LowWord(&spHandleClass()->instanceSize)});
  EXPECT_EQ(r.error, exErrNone);
  EXPECT_EQ(r.value, spHandleClass()->instanceSize);
}

TEST(ScriptMachine, ChangedCodeIsProvedAgainBeforeItRuns) {
  MachineHost h;
  spClass* cls = h.Define(OneMethod("Patched", "PUSH1", 0, 0));
  spHandle* object = h.New(cls);
  ASSERT_NE(object, nullptr);
  auto* code = static_cast<Bytecode*>(cls->byteCode.get());
  EXPECT_EQ(code->vtbl->SetOpcode(code, 0, opPUSH5), static_cast<UINT32>(opPUSH1));
  EXPECT_EQ(Call(object, 44).value, 5u);
  EXPECT_FALSE(ScriptClassOf(cls)->info->stale);
  // A change the verifier refuses (ADD on an empty stack) stops the machine.
  code->vtbl->SetOpcode(code, 0, opADD);
  EXPECT_EQ(Call(object, 44).error, exErrBadAddress);
  EXPECT_FALSE(h.svc()->running);
}

}  // namespace scmachine_test
