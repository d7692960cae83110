// The image check of compiled classes, with the test assembler and the
// disassembler: the test programs verify and survive a round trip through
// text, every opcode does, and each malformed image is refused for its reason.
#include "script/scVerify.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/kernel/Bytecode.h"
#include "script/scDisasm.h"
#include "script/scOpcodes.h"
#include "support/scAssembler.h"

namespace {

// __FILE__ is the path the compiler was given, so the programs are read from the source tree at
// run time: from tests/script this leads to tests/data/script. If the build passes a relative
// path, the working directory matters too.
std::filesystem::path KasmDir() { return std::filesystem::path(__FILE__).parent_path() / "../data/script"; }

// A file that cannot be opened gives an empty string and no error, so a caller notices it only by
// what becomes of the empty text.
std::string ReadKasm(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<UINT8> AssembleKasm(const std::string& text) {
  std::vector<UINT8> bytes;
  std::string error;
  // ASSERT_TRUE does not compile in a function that returns a value, so a failed assembly is
  // recorded and the test goes on with whatever bytes scAssemble left.
  EXPECT_TRUE(scAssemble(text, &bytes, &error)) << error;
  return bytes;
}

// The image is viewed in place, not copied: the pointer holds only while the vector lives and is
// not resized. The vector may be shorter than the header, as in the 80-byte case below, so the
// size has to travel along with the pointer.
const Bytecode* AsImage(const std::vector<UINT8>& bytes) {
  return reinterpret_cast<const Bytecode*>(bytes.data());
}

bool VerifyImage(const std::vector<UINT8>& bytes, std::string* reason, scCodeInfo* info = nullptr) {
  return scVerifyBytecode(AsImage(bytes), static_cast<UINT32>(bytes.size()), info, reason);
}

// Disassembles the image and assembles the text again: the same bytes.
void ExpectDisasmRoundTrip(const std::vector<UINT8>& bytes, const std::string& what) {
  const std::string text = scDisassemble(AsImage(bytes), static_cast<UINT32>(bytes.size()));
  std::vector<UINT8> again;
  std::string error;
  // A failed ASSERT leaves only this helper, not the test that called it, so a loop over programs
  // goes on with the next file.
  ASSERT_TRUE(scAssemble(text, &again, &error)) << what << ": " << error << "\n" << text;
  EXPECT_EQ(again, bytes) << what << ":\n" << text;
}

TEST(scVerify, TestProgramsVerifyAndSurviveTheirDisassembly) {
  int programs = 0;
  for (const auto& file : std::filesystem::directory_iterator(KasmDir())) {
    if (file.path().extension() != ".kasm") continue;
    ++programs;
    SCOPED_TRACE(file.path().filename().string());
    const std::vector<UINT8> bytes = AssembleKasm(ReadKasm(file.path()));
    std::string reason;
    EXPECT_TRUE(VerifyImage(bytes, &reason)) << reason;
    ExpectDisasmRoundTrip(bytes, file.path().filename().string());
  }
  // Without a minimum, a folder with no .kasm files would run no check at all and still pass.
  EXPECT_GE(programs, 8);
}

// Every opcode (indexed ones also after WIDE), each the entry of a method so
// that all are reached; the bytes that are no opcode stay raw.
TEST(scVerify, EveryOpcodeSurvivesItsDisassembly) {
  // This image is not put through the verifier: slots 200 and 1000 lie far outside the frame of a
  // method with args 0 and locals 0. Two literals are declared so that operand 1 of the literal
  // opcodes has an entry.
  std::string head = ".class \"All\"\n.lit 1 2\n";
  std::string code;
  int n = 0;
  // Directives gather in head and instructions in code, and the two are joined at the end. The
  // first call declares method i0 and labels its instruction i0, the next uses i1, so the targets
  // i0 to i3 name the first four instructions added.
  auto add = [&](const std::string& instr) {
    const std::string label = "i" + std::to_string(n++);
    head += ".method " + label + " args 0 locals 0\n";
    code += label + ": " + instr + "\n";
  };
  // Opcodes run from 1 up to and including kNumOpcodes, so kOpInfo must have an entry at that
  // index; 0 is among the raw bytes appended below.
  for (UINT32 op = 1; op <= kNumOpcodes; ++op) {
    const std::string name = kOpInfo[op].name;
    switch (kOpInfo[op].format) {
      case ofNone:
        // WIDE is a prefix and means nothing alone; it is covered by the slot and increment
        // formats, which add it in front of their instruction.
        if (op != opWIDE) add(name);
        break;
      case ofS8:
        add(name + " -7");
        break;
      case ofS16:
        add(name + " -300");
        break;
      case ofLit8:
      case ofLit16:
        add(name + " 1");
        break;
      case ofSlot:
        add(name + " 200");
        // An unprefixed slot operand ends at 255, so 200 fits without the prefix and 1000 needs
        // it.
        add("WIDE " + name + " 1000");
        break;
      case ofInc:
        add(name + " 3 -4");
        // WIDE widens the slot and the step together, so both get values that no single byte
        // holds.
        add("WIDE " + name + " 700 -300");
        break;
      case ofBranch16:
      case ofBranch32:
        add(name + " i0");
        break;
      case ofSwitch:
        for (int i = 0; i < 4; ++i) {  // tables after 3, 2, 1 and 0 bytes of padding
          add(name + " i0 -1:i1 7:i2");
          add("NOP");
        }
        // A switch without pairs has just its default target, the smallest table there can be.
        add(name + " i3");
        break;
      case ofCall:
        add(name + " 1 2 3 4");
        break;
      case ofU16:
        add(name + " 65535");
        break;
    }
  }
  code += ".byte 0 142 255\n";
  const std::vector<UINT8> bytes = AssembleKasm(head + code);
  const std::string text = scDisassemble(AsImage(bytes), static_cast<UINT32>(bytes.size()));
  // The round trip alone would not notice an opcode written out as raw bytes, since those assemble
  // to the same image; so each name is looked for in the text. The space before it and the newline
  // or space after it keep LOAD from being found inside LOAD3 or LOADR. WIDE has no operand format
  // but is followed by its instruction, hence a space.
  for (UINT32 op = 1; op <= kNumOpcodes; ++op)
    EXPECT_NE(text.find(std::string(" ") + kOpInfo[op].name +
                        (kOpInfo[op].format == ofNone && op != opWIDE ? "\n" : " ")),
              std::string::npos)
        << kOpInfo[op].name << " not disassembled:\n"
        << text;
  ExpectDisasmRoundTrip(bytes, "every opcode");
}

// A class of one method at slot 0 (args 1, locals 1: a frame of 3 words)
// and one literal, the code at offset 0 of the code section. Laid out:
// names at 92, slot map 100, entries 104, literal 116, code 120.
std::string OneMethodImage(const std::string& code, const std::string& entry = "m args 1 locals 1 result 1") {
  // The entry text goes straight after .method, so a case can give a bare code offset such as 400
  // in place of the label m, or another frame. A frame has one word more than args and locals
  // together: args 1 locals 1 give slots 0 to 2, args 0 locals 0 only slot 0.
  return ".class \"Bad\"\n.methods 1\n.slot 0 0\n.method " + entry + "\n.lit 7\nm:\n" + code;
}

std::string RepeatLine(const std::string& line, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += line;
  return s;
}

void SetImageWord(std::vector<UINT8>& bytes, size_t offset, UINT32 value) {
  // The word is written in the host's byte order. Nothing checks the range here, so offset + 4
  // must not pass the end of the vector.
  std::memcpy(&bytes[offset], &value, 4);
}

TEST(scVerify, MalformedImagesAreRefusedForTheirReason) {
  using Patch = std::function<void(std::vector<UINT8>&)>;
  auto set = [](size_t offset, UINT32 value) -> Patch {
    // The copies in the capture are needed: the patch runs long after set has returned and its
    // parameters are gone.
    return [=](std::vector<UINT8>& b) { SetImageWord(b, offset, value); };
  };
  // The two one-byte instructions are padded to four, so the block ends at 120 + 4 = 124, the end
  // that the offCode 128 case reports.
  const std::string ok = OneMethodImage("PUSH0\nRETURNI\n");  // 124 bytes
  // All 256 entries share the label m and there is one slot, so the number of entries is the one
  // thing wrong with this image.
  std::string manyEntries = ".class \"Many\"\n.methods 1\n.slot 0 0\nm: RETURN\n";
  for (int i = 0; i < 256; ++i) manyEntries += ".method m args 0 locals 0\n";
  // Both methods start at the same code. JSR at 0 takes three bytes and returns to 3; method 0
  // claims that return point first, and method 1 reaches the same JSR and collides with it.
  const std::string twoEntries =
      ".class \"Two\"\n.methods 1\n.slot 0 0\n.method m args 0 locals 0\n"
      ".method m args 0 locals 0\nm: JSR s\nRETURN\ns: RET\n";
  // Offsets in the reasons count from the start of the code, and a branch counts from its own
  // instruction. PUSHS 7 fills 0 to 2 and POP is at 3, so GOTO -3 at 4 lands on 1, inside the
  // operand of PUSHS. With WIDE LOAD 1 the same target is the LOAD behind its prefix, which is no
  // start either. In the IFEQ case, RETURN at 5 is reached by the branch with depth 0 and through
  // PUSH0 at 4 with depth 1.
  const struct {
    std::string text;
    // Applied to the assembled bytes, for faults in the header or areas of an otherwise good
    // image; null when the text already produces the bad image.
    Patch patch;
    // Matched as a part of the message, so some cases leave out the "method 0: " in front.
    const char* reason;
  } cases[] = {
      // Header and areas.
      {ok, [](std::vector<UINT8>& b) { b.resize(80); },
       "block of 80 bytes is smaller than the 92-byte header"},
      {ok, set(offsetof(Bytecode, offClassName), 88), "offClassName 88 lies before the header end 92"},
      {ok, set(offsetof(Bytecode, offSuperName), 90), "offSuperName 90 lies before offClassName 92"},
      {ok, set(offsetof(Bytecode, offCode), 128), "the block end 124 lies before offCode 128"},
      {ok, set(offsetof(Bytecode, numMethods), 351), "numMethods 351 is above 350"},
      {ok, set(offsetof(Bytecode, numSuperMethods), 2), "numSuperMethods 2 is above numMethods 1"},
      {ok, set(offsetof(Bytecode, numMethods), 5), "slot map of 4 bytes is shorter than numMethods 5"},
      {ok, set(offsetof(Bytecode, offLiterals), 112),
       "method entries of 8 bytes are not whole 12-byte entries"},
      {ok,
       [](std::vector<UINT8>& b) {
         // Both bounds move by 2, so the entries keep their 12 bytes and the check on them passes;
         // the literal area shrinks to 120 - 118 = 2 bytes.
         SetImageWord(b, offsetof(Bytecode, offMethods), 106);
         SetImageWord(b, offsetof(Bytecode, offLiterals), 118);
       },
       "literal table of 2 bytes is not whole words"},
      {ok,
       [](std::vector<UINT8>& b) {
         // Moving all three offsets by 1 keeps 12 bytes of entries and 4 of literals, which leaves
         // the alignment of the code as the first thing to fail.
         SetImageWord(b, offsetof(Bytecode, offMethods), 105);
         SetImageWord(b, offsetof(Bytecode, offLiterals), 117);
         SetImageWord(b, offsetof(Bytecode, offCode), 121);
       },
       "offCode 121 is not 4-aligned"},
      {ok, [](std::vector<UINT8>& b) { b[95] = 'X'; }, "class name is not terminated inside its area"},
      {OneMethodImage("RETURN\n") + ".class " + std::string(64, 'A') + "\n", nullptr,
       "class name is 64 bytes long"},
      {ok, set(offsetof(Bytecode, offIndex), 96), "superclass name is not terminated inside its area"},
      {OneMethodImage("RETURN\n") + ".slot 0 3\n", nullptr, "slot 0 names method entry 3 of 1"},
      {manyEntries, nullptr, "256 method entries; the slot map names at most 255"},
      // Code: decoding, targets, operands.
      {OneMethodImage("RETURN\n", "400 args 1 locals 1"), nullptr,
       "method 0: code offset 400 is outside the code of 4 bytes"},
      {OneMethodImage("PUSHS 7\nPOP\nGOTO -3\n"), nullptr,
       "method 0: branch at 4 to 1 is not an instruction start"},
      {OneMethodImage("WIDE LOAD 1\nGOTO -3\n"), nullptr,
       "method 0: branch at 4 to 1 is not an instruction start"},
      {OneMethodImage("GOTO +100\n"), nullptr, "method 0: branch at 0 to 100 is outside the code of 4 bytes"},
      {OneMethodImage("JSRW -1\n"), nullptr, "method 0: subroutine call at 0 to -1 is outside the code"},
      {OneMethodImage("PUSH0\n"), nullptr, "method 0: code falls off the end after 3"},
      {OneMethodImage("PUSH0\nPOP\nNOP\n.byte 119\n"), nullptr,
       "method 0: instruction at 3 runs past the end of the code"},
      {OneMethodImage("LIT 1\nRETURNI\n"), nullptr,
       "method 0: literal 1 at 0 is not below the literal count 1"},
      {OneMethodImage("LOAD 3\nRETURNI\n"), nullptr,
       "method 0: frame slot 3 at 0 is not below the frame of 3 words"},
      {OneMethodImage("WIDE INC 300 1\nRETURN\n"), nullptr,
       "frame slot 300 at 0 is not below the frame of 3 words"},
      {OneMethodImage("LOAD3\nRETURNI\n"), nullptr,
       "method 0: frame slot 3 at 0 is not below the frame of 3 words"},
      {OneMethodImage("PUSH0\nSTORER1\nRETURN\n", "m args 0 locals 0"), nullptr,
       "method 0: frame slot 1 at 1 is not below the frame of 1 words"},
      {OneMethodImage("WIDE\nPUSH0\nRETURNI\n"), nullptr, "method 0: WIDE at 0 is not followed by LOAD"},
      {OneMethodImage("PUSH0\n.byte 110 0 0\n.word 8 1000\n"), nullptr,
       "instruction at 1 runs past the end of the code"},
      {OneMethodImage("PUSH0\nSWITCH d 5:d 3:d\nd: RETURN\n"), nullptr,
       "switch at 1: match 3 after 5 is not ascending"},
      {OneMethodImage("PUSH0\nSWITCH +1\nRETURN\n"), nullptr,
       "method 0: switch at 1 to 2 is not an instruction start"},
      {OneMethodImage("PUSH0\nPUSH0\nLOADR0\nCALL 0 4 2 44\nRETURN\n"), nullptr,
       "method 0: call at 3: mask 0x04 names words beyond its 2 arguments"},
      // Stack depth and subroutines.
      {OneMethodImage("POP\nRETURN\n"), nullptr, "method 0: stack underflow at 0: POP takes 1 words of 0"},
      {OneMethodImage("PUSH0\nLOADR0\nCALL 0 0 2 44\nRETURN\n"), nullptr,
       "stack underflow at 2: CALL takes 3 words of 2"},
      {OneMethodImage("LOAD1\nIFEQ j\nPUSH0\nj: RETURN\n"), nullptr,
       "method 0: stack depth at 5 is 1 from 4 but 0"},
      {OneMethodImage(RepeatLine("PUSH0\n", 4097) + "RETURN\n"), nullptr,
       "stack deeper than 4096 words at 4096"},
      {OneMethodImage("JSR s\nPUSH0\nJSR s\nPOP\nRETURN\ns: RET\n"), nullptr,
       "JSR at 4 at stack depth 1, another at 0"},
      {OneMethodImage("JSR s\nRETURN\ns: PUSH0\nRET\n"), nullptr, "RET at 5 at stack depth 2; JSRs at 0"},
      {OneMethodImage("PUSH0\nRET\n"), nullptr, "method 0: RET at 1 without a JSR"},
      {twoEntries, nullptr, "method 1: return point 3 is also method 0's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<UINT8> bytes = AssembleKasm(c.text);
    if (c.patch) c.patch(bytes);
    std::string reason;
    scCodeInfo info{};
    // A marker value: if the verifier wrote its result before it had finished checking, a refused
    // image would overwrite it.
    info.codeLength = 12345;
    EXPECT_FALSE(VerifyImage(bytes, &reason, &info));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(info.codeLength, 12345u);  // untouched on failure
  }
}

// What the machine tolerates and the code generator may write passes.
TEST(scVerify, EdgesThatVerify) {
  // Several of these sit right on a limit whose other side is refused above: 4096 pushed words
  // pass and 4097 do not, and slot 2 is the last of a three-word frame. The CALLI takes nine
  // words, its 8 arguments and the LOADR0 on top, which is just what was pushed.
  const std::string cases[] = {
      ".class \"\"\n",                                         // a nameless image without methods
      OneMethodImage("PUSH0\nSWITCH d 3:d 3:d\nd: RETURN\n"),  // equal matches: the first wins
      OneMethodImage(RepeatLine("PUSH0\n", 8) +
                     "LOADR0\nCALLI 0 255 8 44\nRETURNI\n"),         // mask of all 8 arguments
      OneMethodImage("PUSH0\n.byte 0 142 200 255\nRETURNI\n"),       // bytes that are no opcode: skipped
      OneMethodImage("WIDE INC 2 -32768\nWIDE LOADR 2\nRETURNI\n"),  // the highest slot, the widest step
      OneMethodImage(RepeatLine("PUSH0\n", 4096) + "RETURN\n"),      // the whole stack in words
  };
  for (const std::string& text : cases) {
    std::string reason;
    // The text is cut to 200 characters because one case is more than 4096 lines long.
    EXPECT_TRUE(VerifyImage(AssembleKasm(text), &reason)) << reason << "\n" << text.substr(0, 200);
  }
}

TEST(scVerify, RecordsTheReturnPointsOfEachMethod) {
  const std::vector<UINT8> bytes = AssembleKasm(ReadKasm(KasmDir() / "jsr.kasm"));
  scCodeInfo info{};
  std::string reason;
  ASSERT_TRUE(VerifyImage(bytes, &reason, &info)) << reason;
  // The code runs from offCode to the end of the block, so padding after the last instruction
  // counts as well.
  EXPECT_EQ(info.codeLength, bytes.size() - AsImage(bytes)->offCode);
  EXPECT_FALSE(info.stale);
  // JSR at 0 (3 bytes) and JSRW at 3 (5 bytes) continue at 3 and 8.
  for (UINT32 offset = 0; offset < info.codeLength; ++offset)
    EXPECT_EQ(info.IsReturnPoint(offset), offset == 3 || offset == 8) << offset;
  // The second argument is the method's index: a return point belongs to the method whose code
  // reaches its JSR, so 8 is known to method 0 and not to method 1.
  EXPECT_TRUE(info.IsReturnPointOf(8, 0));
  EXPECT_FALSE(info.IsReturnPointOf(8, 1));
  // The length itself is one past the last offset and must be answered with false, not looked up.
  EXPECT_FALSE(info.IsReturnPoint(info.codeLength));
}

TEST(scVerify, AssemblerErrorsNameTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {".class \"X\"\n\nFROB 1\n", "line 3: unknown mnemonic FROB"},
      {"m: GOTO nowhere\n", "line 1: label nowhere is not defined"},
      {"PUSHB 128\n", "line 1: 128 is outside -128 to 127"},
      {"LOAD 256\n", "line 1: 256 is outside 0 to 255"},
      {"SWITCH d 1-d\nd: RETURN\n", "line 1: switch pair 1-d is not match:target"},
      {".methods 2\n.slot 2 0\n", "line 2: .slot 2 is not below .methods"},
      {".methods 1\n.slot 0 0\n.method m args 1\nm: RETURN\nm: RETURN\n", "line 5: label m defined twice"},
      {".lit 1.5x\n", "line 1: \"1.5x\" is no float"},
  };
  for (const auto& c : cases) {
    std::vector<UINT8> bytes;
    std::string error;
    EXPECT_FALSE(scAssemble(c.text, &bytes, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
