// The class image builder: its buffers in the host's pool, literals, branch
// patches, method entries, switch tables, the line and context ranges, and
// the Bytecode and Debugcode that Finish lays out (checked by the verifier).
#include "script/ClassImageBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "script/scOpcodes.h"
#include "script/scVerify.h"
#include "support/ScriptCompileFixture.h"

namespace {

// Drives ClassImageBuilder the way a code generator would and reads the result back as raw words,
// through Bytecode and Debugcode accessors and through scVerifyBytecode. A test emits bytes, then
// binds them to a slot with AddMethod, then calls Finish, which lays out a Bytecode with its
// Debugcode. Branch and switch operands are stored as distances from their operation byte, so the
// helpers work from that byte's offset. Scope and position are state that applies to the bytes
// emitted after they are set. Block counts per tag, before and after, show which buffers and
// images are alive.
UINT32 ImageLE32(const UINT8* p) {
  return static_cast<UINT32>(p[0]) | (static_cast<UINT32>(p[1]) << 8) | (static_cast<UINT32>(p[2]) << 16) |
         (static_cast<UINT32>(p[3]) << 24);
}

UINT32 ImagePos(UINT32 file, UINT32 line) { return file << 24 | line; }

class ClassImageBuilderTest : public ScriptCompileFixture {
 protected:
  // gtest builds a new fixture for each test, so the compile is open before a test body creates
  // its first builder.
  ClassImageBuilderTest() { OpenCompile(); }

  // Live blocks of the four buffer tags, in order.
  std::vector<INT32> BufferBlocks() {
    // The order is header, code, line, context; the expected vectors in the tests rely on it.
    return {Blocks(kImageHeaderTag), Blocks(kImageCodeTag), Blocks(kImageLineTag), Blocks(kImageContextTag)};
  }

  // Fills in the arguments most tests don't care about: an instance size of 48 and null for both
  // identifiers. The defaults describe a class over a 44-slot superclass; tests with fewer slots
  // or no superclass pass 0 for superSlots.
  Bytecode* Finish(ClassImageBuilder& b, const CHAR* name = "T", const CHAR* super = "Object",
                   UINT32 superSlots = 44, const CHAR* file = nullptr) {
    Bytecode* code = nullptr;
    // If Finish raises, the assignment never happens and code stays null, so callers check for
    // null before they read the image.
    EXPECT_EQ(RaisedCode([&] {
                code = b.Finish(pool_, nullptr, file, 48, superSlots, name, super, nullptr, nullptr);
              }),
              exErrNone);
    return code;
  }

  static std::string Verify(const Bytecode* code) {
    std::string reason;
    // The block header supplies the size, so the verifier measures the image against the block it
    // really occupies. A failed check returns the verifier's reason, which then shows up in the
    // test output.
    if (!scVerifyBytecode(code, BlockHeader(code)->size, nullptr, &reason)) return reason;
    return "ok";
  }

  // The first table word is the default distance, signed and counted from the SWITCH byte, not
  // from the table.
  static INT32 Default(const ClassImageBuilder& b, UINT32 sw) {
    return static_cast<INT32>(ImageLE32(b.Code() + Table(sw)));
  }
  // The second table word counts the pairs added so far, not the room reserved by EmitSwitch.
  static UINT32 PairCount(const ClassImageBuilder& b, UINT32 sw) {
    return ImageLE32(b.Code() + Table(sw) + 4);
  }
  // Pairs start 8 bytes into the table and take 8 bytes each: the case value, then the signed
  // distance from the SWITCH byte. The index isn't checked against the count.
  static std::pair<INT32, INT32> Pair(const ClassImageBuilder& b, UINT32 sw, UINT32 i) {
    const UINT8* p = b.Code() + Table(sw) + 8 + 8 * i;
    return {static_cast<INT32>(ImageLE32(p)), static_cast<INT32>(ImageLE32(p + 4))};
  }
  // Rounds sw + 1 up to a multiple of 4. A SWITCH at 3 has its table at 4 with no padding; one at
  // 4 has it at 8, after three padding bytes.
  static UINT32 Table(UINT32 sw) { return (sw + 1 + 3) & ~3u; }
};

// Slot and method counts come from the class record or its type.
TEST_F(ClassImageBuilderTest, CountsFromTheClass) {
  model_->SetSlotCount(s_.derived, 10);
  model_->SetMethodCount(s_.derived, 3);
  {
    // The inner scope destroys this builder before the second one is made; otherwise the block
    // counts at the end would cover two builders.
    ClassImageBuilder b(model_, s_.derivedType);
    EXPECT_EQ(b.SlotCount(), 10u);
    EXPECT_EQ(b.MethodCount(), 3u);
    EXPECT_EQ(b.Model(), model_);
  }
  // With fewer slots than methods, the slot count is raised to the method count: 2 slots and 5
  // methods give 5 and 5.
  model_->SetSlotCount(s_.derived, 2);
  model_->SetMethodCount(s_.derived, 5);
  ClassImageBuilder b(model_, s_.derived);
  EXPECT_EQ(b.SlotCount(), 5u);
  EXPECT_EQ(b.MethodCount(), 5u);
  EXPECT_EQ(BufferBlocks(), (std::vector<INT32>{1, 1, 1, 1}));
}

TEST_F(ClassImageBuilderTest, NothingAllocatedWithoutMethods) {
  ClassImageBuilder b(model_, 44, 0);
  EXPECT_EQ(BufferBlocks(), (std::vector<INT32>{0, 0, 0, 0}));
  // With a method count of 0 there is no buffer to write to, so literals and methods are refused,
  // and the refusal must not allocate one either.
  EXPECT_EQ(b.AddLiteral(7), -1);
  EXPECT_FALSE(b.AddMethod(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(BufferBlocks(), (std::vector<INT32>{0, 0, 0, 0}));
  // Its image: a slot map of 255s, nothing else.
  Bytecode* code = Finish(b);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(Verify(code), "ok");
  // numMethods holds the slot count, not the number of method entries, which is 0 here.
  EXPECT_EQ(code->numMethods, 44u);
  // 44 is already a multiple of 4, so the slot map needs no padding. With no entries, literals or
  // code behind it, the methods, the code and the end of the block all share one offset.
  EXPECT_EQ(code->offMethods - code->offIndex, 44u);
  EXPECT_EQ(code->offCode, code->offMethods);
  for (UINT32 i = 0; i < 44; ++i) EXPECT_EQ(code->SlotMap()[i], kNoMethod) << i;
  EXPECT_EQ(BlockHeader(code)->size, code->offCode);
}

TEST_F(ClassImageBuilderTest, DestructorFreesTheBuffers) {
  {
    ClassImageBuilder b(model_, 45, 1);
    EXPECT_EQ(BufferBlocks(), (std::vector<INT32>{1, 1, 1, 1}));
    // Puts 5000 bytes and a literal into the buffers first, so the destructor is tested on buffers
    // that have been used and not just on fresh ones.
    for (UINT32 i = 0; i < 5000; ++i) b.Emit(static_cast<UINT8>(i));
    b.AddLiteral(3);
    // In the host's pool, not the compile's.
    EXPECT_EQ(PoolOf(b.Code()), host()->pool.get());
  }
  EXPECT_EQ(BufferBlocks(), (std::vector<INT32>{0, 0, 0, 0}));
}

TEST_F(ClassImageBuilderTest, LiteralsShareEqualWords) {
  ClassImageBuilder b(model_, 3, 1);
  EXPECT_EQ(b.AddLiteral(40000), 0);
  EXPECT_EQ(b.AddLiteral(0x40490FDBu), 1);
  EXPECT_EQ(b.AddLiteral(40000), 0);
  // Zero is a literal like the others and gets its own index, so a search must stop at the literal
  // count and not match cleared room behind it.
  EXPECT_EQ(b.AddLiteral(0), 2);
  EXPECT_EQ(b.AddLiteral(0x40490FDBu), 1);
  EXPECT_EQ(b.LiteralCount(), 3u);
  // Many literals grow the header area; the early ones stay.
  for (UINT32 i = 0; i < 2000; ++i) ASSERT_EQ(b.AddLiteral(1000000 + i), static_cast<INT32>(3 + i));
  EXPECT_EQ(b.AddLiteral(40000), 0);
  EXPECT_EQ(b.AddLiteral(1000000 + 1999), 2002);
  b.Emit(opPUSH1);
  b.Emit(opRETURNI);
  // In the images verified here, flag value 1 goes with bodies that end in RETURNI and 0 with
  // those that end in RETURN.
  ASSERT_TRUE(b.AddMethod(2, 0, 0, 0, 0, 1));
  Bytecode* code = Finish(b, "L", "", 0);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(Verify(code), "ok");
  ASSERT_EQ(code->NumLiterals(), 2003u);
  EXPECT_EQ(code->Literals()[0], 40000u);
  EXPECT_EQ(code->Literals()[1], 0x40490FDBu);
  EXPECT_EQ(code->Literals()[2], 0u);
  EXPECT_EQ(code->Literals()[2002], 1000000u + 1999);
}

TEST_F(ClassImageBuilderTest, CodeGrowthKeepsEarlierBytes) {
  ClassImageBuilder b(model_, 1, 1);
  // Emit returns the offset at which the byte was placed, which is how callers remember the place
  // of a branch or a case body.
  for (UINT32 i = 0; i < 5000; ++i) ASSERT_EQ(b.Emit(static_cast<UINT8>(i * 7)), i);
  std::vector<UINT8> more(9000);
  for (UINT32 i = 0; i < more.size(); ++i) more[i] = static_cast<UINT8>(i ^ 0x5A);
  EXPECT_EQ(b.EmitSequence(more.data(), static_cast<UINT32>(more.size())), 5000u);
  // An empty sequence adds nothing and still returns the current end of the code.
  EXPECT_EQ(b.EmitSequence(more.data(), 0), 14000u);
  ASSERT_EQ(b.CodeLength(), 14000u);
  for (UINT32 i = 0; i < 5000; ++i) ASSERT_EQ(b.Code()[i], static_cast<UINT8>(i * 7)) << i;
  for (UINT32 i = 0; i < 9000; ++i) ASSERT_EQ(b.Code()[5000 + i], more[i]) << i;
  // A sequence taken from the code itself, while the code grows.
  EXPECT_EQ(b.EmitSequence(b.Code(), 6000), 14000u);
  // The source lies in the buffer being extended, so if growth moves that buffer the copy must
  // still take the old bytes. 6000 bytes are appended at 14000; the first 5000 of them repeat the
  // i * 7 pattern.
  for (UINT32 i = 0; i < 5000; ++i) ASSERT_EQ(b.Code()[14000 + i], static_cast<UINT8>(i * 7)) << i;
}

// The distance target - at, big-endian after the operation byte; refused
// (nothing written) beyond a signed 16-bit value or outside the code.
TEST_F(ClassImageBuilderTest, PatchOffsetTable) {
  // For a refused patch, hi and lo hold the fill byte 0xEE, meaning that the operand is unchanged.
  struct Case {
    UINT32 at, target;
    BOOL ok;
    UINT8 hi, lo;
  };
  // From 10 to 3 is -7, stored as FF F9. From 40000, target 7232 is -32768 and just fits, while
  // 7231 is one too far. Target 0xFFFFFFFF would wrap to -1 in 32-bit arithmetic and seem to fit,
  // yet it must be refused.
  const Case cases[] = {
      {10, 17, TRUE, 0x00, 0x07},       {10, 3, TRUE, 0xFF, 0xF9},           {10, 10, TRUE, 0x00, 0x00},
      {0, 32767, TRUE, 0x7F, 0xFF},     {0, 32768, FALSE, 0xEE, 0xEE},       {40000, 7232, TRUE, 0x80, 0x00},
      {40000, 7231, FALSE, 0xEE, 0xEE}, {0, 0xFFFFFFFFu, FALSE, 0xEE, 0xEE}, {40001, 0, FALSE, 0xEE, 0xEE},
      {40000, 40300, TRUE, 0x01, 0x2C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.at << " target " << c.target);
    ClassImageBuilder b(model_, 1, 1);
    // 40003 bytes leave room for exactly one operation byte and two operand bytes at 40000. At
    // 40001 the second operand byte would be at 40003, past the end.
    std::vector<UINT8> fill(40003, 0xEE);
    b.EmitSequence(fill.data(), static_cast<UINT32>(fill.size()));
    EXPECT_EQ(b.PatchOffset(c.at, c.target), c.ok);
    // Skips the case at 40001, whose operand bytes would be read past the end of the code; the
    // loop below still checks that nothing else changed.
    if (c.at + 2 < b.CodeLength()) {
      EXPECT_EQ(b.Code()[c.at + 1], c.hi);
      EXPECT_EQ(b.Code()[c.at + 2], c.lo);
      EXPECT_EQ(b.Code()[c.at], 0xEE);
    }
    for (UINT32 i = 0; i < b.CodeLength(); ++i) {
      if (i != c.at + 1 && i != c.at + 2) {
        ASSERT_EQ(b.Code()[i], 0xEE) << i;
      }
    }
  }
  ClassImageBuilder b(model_, 1, 1);
  b.Emit(opGOTO);
  b.Emit(0);
  EXPECT_FALSE(b.PatchOffset(0, 5));  // the second operand byte is not there
}

// The table starts at the next multiple of 4 after the operation byte.
TEST_F(ClassImageBuilderTest, SwitchTableAlignment) {
  struct Case {
    UINT32 before;  // code bytes before the SWITCH
    UINT32 table;   // where its table starts
  };
  const Case cases[] = {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 8}, {5, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "SWITCH at " << c.before);
    ClassImageBuilder b(model_, 1, 1);
    for (UINT32 i = 0; i < c.before; ++i) b.Emit(opNOP);
    // EmitSwitch reserves room for the given number of pairs and returns the offset of the SWITCH
    // byte, which AddCase, SetDefault and SortCases take to find the switch.
    const UINT32 sw = b.EmitSwitch(3);
    EXPECT_EQ(sw, c.before);
    EXPECT_EQ(b.Code()[sw], opSWITCH);
    EXPECT_EQ(Table(sw), c.table);
    EXPECT_EQ(b.CodeLength(), c.table + 8 + 8 * 3);
    // Padding, default, count and reserved pairs all start as zero, which is why the decoder below
    // reports 0 cases although 3 have room.
    for (UINT32 i = sw + 1; i < b.CodeLength(); ++i) EXPECT_EQ(b.Code()[i], 0) << i;
    // The decoder reads the same table.
    scInstr in{};
    ASSERT_EQ(scDecode(b.Code(), b.CodeLength(), sw, &in), drOk);
    EXPECT_EQ(in.table, c.table);
    EXPECT_EQ(in.count, 0u);
  }
}

TEST_F(ClassImageBuilderTest, SwitchPairsSortedStable) {
  ClassImageBuilder b(model_, 1, 1);
  b.Emit(opPUSH3);
  const UINT32 sw = b.EmitSwitch(5);
  EXPECT_EQ(PairCount(b, sw), 0u);
  // PUSH3 puts the SWITCH at 1 and its table at 4, so the code ends at 4 + 8 + 40 = 52. The
  // targets are at or past that end: AddCase and SetDefault accept offsets whose code isn't
  // emitted yet.
  const UINT32 base = b.CodeLength();
  EXPECT_TRUE(b.AddCase(sw, 9, base + 0));
  EXPECT_TRUE(b.AddCase(sw, -4, base + 2));
  EXPECT_TRUE(b.AddCase(sw, 3, base + 4));
  EXPECT_TRUE(b.AddCase(sw, -4, base + 6));
  EXPECT_TRUE(b.AddCase(sw, 3, base + 8));
  EXPECT_FALSE(b.AddCase(sw, 100, base + 10));  // full
  EXPECT_EQ(PairCount(b, sw), 5u);
  b.SetDefault(sw, base + 12);
  // Targets are passed as code offsets and stored relative to the SWITCH: 52 + 12 - 1 = 63.
  EXPECT_EQ(Default(b, sw), static_cast<INT32>(base + 12 - sw));
  b.SortCases(sw);
  const INT32 d = static_cast<INT32>(base - sw);
  // Equal values keep the order in which they were added: for -4 the target at base + 2 stays
  // ahead of base + 6. An unstable sort could swap them and change which body comes first.
  const std::pair<INT32, INT32> sorted[] = {{-4, d + 2}, {-4, d + 6}, {3, d + 4}, {3, d + 8}, {9, d + 0}};
  for (UINT32 i = 0; i < 5; ++i) EXPECT_EQ(Pair(b, sw, i), sorted[i]) << i;
  // Sorting frees no room: the five pairs are still taken.
  EXPECT_FALSE(b.AddCase(sw, 1, base));
  // An offset that is no switch's.
  EXPECT_FALSE(b.AddCase(sw + 1, 1, base));
}

// Nested switches: the inner one is filled first, the outer one after.
TEST_F(ClassImageBuilderTest, NestedSwitchesKeepTheirRoom) {
  ClassImageBuilder b(model_, 1, 1);
  b.Emit(opPUSH1);
  // The outer SWITCH is at 1, its table at 4, and its single pair ends at 20, where the body
  // begins. The inner SWITCH follows at 21.
  const UINT32 outer = b.EmitSwitch(1);
  const UINT32 body = b.Emit(opPUSH2);
  const UINT32 inner = b.EmitSwitch(2);
  EXPECT_TRUE(b.AddCase(inner, 2, b.CodeLength()));
  EXPECT_TRUE(b.AddCase(outer, 1, body));
  // The outer switch has room for one pair. A second one would overwrite the body code right
  // behind the table, so it must be refused even though the inner switch still has room.
  EXPECT_FALSE(b.AddCase(outer, 5, body));
  EXPECT_TRUE(b.AddCase(inner, 1, b.CodeLength()));
  EXPECT_FALSE(b.AddCase(inner, 0, b.CodeLength()));
  b.SortCases(inner);
  EXPECT_EQ(Pair(b, inner, 0).first, 1);
  EXPECT_EQ(Pair(b, inner, 1).first, 2);
  // The body is at 20 and the outer SWITCH at 1, so the stored distance is 19. Filling and sorting
  // the inner table has left this pair alone.
  EXPECT_EQ(Pair(b, outer, 0), (std::pair<INT32, INT32>{1, static_cast<INT32>(body - outer)}));
}

TEST_F(ClassImageBuilderTest, AddMethodRefusals) {
  struct Case {
    const char* what;
    UINT32 slot, locals, args, flags;
    BOOL ok;
  };
  // Each refused row breaks one limit and keeps the other values valid. Slot 45 fails because 45
  // slots are numbered 0 to 44; the last row takes both counts to 65535, the top of their range.
  const Case cases[] = {
      {"slot at the slot count", 45, 0, 0, 0, FALSE},    {"locals above 65535", 3, 65536, 0, 0, FALSE},
      {"arguments above 65535", 3, 0, 65536, 0, FALSE},  {"flags above 16 bits", 3, 0, 0, 0x10000, FALSE},
      {"largest counts", 3, 65535, 65535, 0x0102, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClassImageBuilder b(model_, 45, 2);
    b.Emit(opRETURN);
    EXPECT_EQ(b.AddMethod(c.slot, 0, 0, c.locals, c.args, c.flags), c.ok);
    EXPECT_EQ(b.EntryCount(), c.ok ? 1u : 0u);
    // Finish still yields an image after a refused method, so the map and entry count can show
    // that the refusal left no half-made entry.
    Bytecode* code = Finish(b, "M", "", 0);
    ASSERT_NE(code, nullptr);
    // A slot map byte is the index of the slot's method entry, so the first method added gives 0
    // and the other slots hold kNoMethod.
    for (UINT32 i = 0; i < 45; ++i) EXPECT_EQ(code->SlotMap()[i], c.ok && i == c.slot ? 0 : kNoMethod) << i;
    EXPECT_EQ(code->NumEntries(), c.ok ? 1u : 0u);
    if (c.ok) {
      const scMethodEntry& e = code->Methods()[0];
      EXPECT_EQ(e.numLocals, c.locals);
      EXPECT_EQ(e.numArgs, c.args);
      EXPECT_EQ(e.flags, c.flags);
    }
  }
}

TEST_F(ClassImageBuilderTest, AddMethodEntryLimits) {
  {
    ClassImageBuilder b(model_, 45, 1);
    EXPECT_TRUE(b.AddMethod(1, 0, 0, 0, 0, 0));
    EXPECT_FALSE(b.AddMethod(2, 0, 0, 0, 0, 0));  // beyond the method count
    EXPECT_EQ(b.EntryCount(), 1u);
  }
  {
    ClassImageBuilder b(model_, 45, 3);
    EXPECT_TRUE(b.AddMethod(1, 0, 0, 0, 0, 0));
    // The builder has room for two more entries here, so the repeated slot alone causes the
    // refusal.
    EXPECT_FALSE(b.AddMethod(1, 4, 0, 0, 0, 0));  // the slot has its entry
    EXPECT_EQ(b.EntryCount(), 1u);
  }
  // 300 slots and 300 methods keep those two limits out of the way. What remains is the one-byte
  // slot map: 255 marks an empty slot, so entry indices stop at 254.
  ClassImageBuilder b(model_, 300, 300);
  for (UINT32 i = 0; i < 20; ++i) b.Emit(opRETURN);
  // Methods may share code: the 255 entries reuse the 20 RETURN bytes, so entry 21 starts at
  // offset 21 % 20 = 1.
  for (UINT32 slot = 0; slot < 255; ++slot) ASSERT_TRUE(b.AddMethod(slot, slot % 20, 0, 0, 0, 0)) << slot;
  EXPECT_FALSE(b.AddMethod(255, 0, 0, 0, 0, 0));  // a 256th entry
  EXPECT_EQ(b.EntryCount(), 255u);
  Bytecode* code = Finish(b, "Many", "", 0);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(Verify(code), "ok");
  EXPECT_EQ(code->NumEntries(), 255u);
  EXPECT_EQ(code->SlotMap()[254], 254);
  EXPECT_EQ(code->SlotMap()[255], kNoMethod);
  EXPECT_EQ(code->Methods()[21].codeOffset, 1u);
}

// Class T over a superclass of 44 slots with one new method in slot 44.
TEST_F(ClassImageBuilderTest, FinishLayout) {
  // Offsets to follow below: the fixed part ends at 92, "T" takes 2 bytes and "Object" 7, which
  // gives 101, padded to 104. The map of 45 slots is padded to 48 and ends at 152; one 12-byte
  // entry ends at 164. There are no literals, so the 10 code bytes start there and are padded to
  // 12, ending at 176.
  ClassImageBuilder b(model_, 45, 1);
  const UINT8 body[] = {opPUSHB, 6, opPUSHS, 0x01, 0x02, opADD, opPUSH1, opADD, opRETURNI, opNOP};
  EXPECT_EQ(b.EmitSequence(body, sizeof body), 0u);
  ASSERT_TRUE(b.AddMethod(44, 0, 0, 2, 1, 0x0001));
  const GUID ours = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
  const GUID theirs = {0x99AABBCC, 0xDDEE, 0xFF00, {8, 7, 6, 5, 4, 3, 2, 1}};
  Bytecode* code = nullptr;
  ASSERT_EQ(
      RaisedCode([&] { code = b.Finish(pool_, nullptr, nullptr, 52, 44, "T", "Object", &ours, &theirs); }),
      exErrNone);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(Verify(code), "ok");
  EXPECT_EQ(PoolOf(code), pool_);
  EXPECT_TRUE(reinterpret_cast<spHandle*>(code)->IsClass(BytecodeClassDesc()));
  EXPECT_EQ(code->offClassName, 92u);
  EXPECT_EQ(code->offSuperName, 94u);
  EXPECT_STREQ(code->ClassName(), "T");
  EXPECT_STREQ(code->SuperName(), "Object");
  EXPECT_EQ(code->Bytes()[101], 0);
  EXPECT_EQ(code->Bytes()[102], 0);
  EXPECT_EQ(code->Bytes()[103], 0);
  EXPECT_EQ(code->offIndex, 104u);
  // The loop runs to 48, not 45, because the three padding bytes of the map must hold kNoMethod
  // too.
  for (UINT32 i = 0; i < 48; ++i) EXPECT_EQ(code->SlotMap()[i], i == 44 ? 0 : kNoMethod) << i;
  EXPECT_EQ(code->offMethods, 152u);
  EXPECT_EQ(code->offLiterals, 164u);
  EXPECT_EQ(code->offCode, 164u);
  EXPECT_EQ(BlockHeader(code)->size, 176u);
  EXPECT_EQ(std::memcmp(code->Code(), body, sizeof body), 0);
  EXPECT_EQ(code->Code()[10], 0);
  EXPECT_EQ(code->Code()[11], 0);
  EXPECT_EQ(code->numMethods, 45u);
  EXPECT_EQ(code->numSuperMethods, 44u);
  EXPECT_EQ(code->instanceSize, 52u);
  EXPECT_TRUE(code->ourUuid == ours);
  EXPECT_TRUE(code->superUuid == theirs);
  // Finish leaves the links to other objects null; only debugObj is set, and the Debugcode points
  // back to this image.
  EXPECT_EQ(code->nextCode.get(), nullptr);
  EXPECT_EQ(code->hClassInfo.get(), nullptr);
  EXPECT_EQ(code->classRec.get(), nullptr);
  const scMethodEntry& e = code->Methods()[0];
  EXPECT_EQ(e.codeOffset, 0u);
  EXPECT_EQ(e.unused, 0u);
  EXPECT_EQ(e.numLocals, 2u);
  EXPECT_EQ(e.numArgs, 1u);
  EXPECT_EQ(e.flags, 1u);
  Debugcode* debug = code->debugObj;
  ASSERT_NE(debug, nullptr);
  EXPECT_TRUE(reinterpret_cast<spHandle*>(debug)->IsClass(DebugcodeClassDesc()));
  EXPECT_EQ(debug->byteCode.get(), code);
  EXPECT_EQ(debug->parent.get(), nullptr);
  EXPECT_EQ(debug->filename, 0u);
  // The buffer starts as "x", so an empty result proves that GetFilename wrote it and didn't
  // simply leave the buffer alone.
  CHAR name[32] = "x";
  Debugcode::GetFilename(debug, name, sizeof name);
  EXPECT_STREQ(name, "");
}

// Images without names (cue methods) and without identifiers.
TEST_F(ClassImageBuilderTest, FinishWithoutNames) {
  ClassImageBuilder b(model_, 2, 2);
  b.Emit(opRETURN);
  b.Emit(opPUSH0);
  b.Emit(opRETURNI);
  ASSERT_TRUE(b.AddMethod(0, 0, 0, 0, 0, 0));
  ASSERT_TRUE(b.AddMethod(1, 1, 0, 0, 0, 1));
  // Null names are stored as empty strings of one zero byte each, at 92 and 93, and padding brings
  // the map to 96. Two slots pad to 4, two entries take 24 and three code bytes pad to 4: 100, 124
  // and 128.
  Bytecode* code = Finish(b, nullptr, nullptr, 0);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(Verify(code), "ok");
  EXPECT_EQ(code->offClassName, 92u);
  EXPECT_EQ(code->offSuperName, 93u);
  EXPECT_EQ(code->offIndex, 96u);
  EXPECT_STREQ(code->ClassName(), "");
  EXPECT_STREQ(code->SuperName(), "");
  EXPECT_EQ(code->offMethods, 100u);
  EXPECT_EQ(code->offLiterals, 124u);
  EXPECT_EQ(code->offCode, 124u);
  EXPECT_EQ(BlockHeader(code)->size, 128u);
  const GUID zero{};
  EXPECT_TRUE(code->ourUuid == zero);
  EXPECT_TRUE(code->superUuid == zero);
}

// A method with a branch and a switch, generated through the builder as the
// code generator would, passes the verifier.
TEST_F(ClassImageBuilderTest, SwitchAndBranchesVerify) {
  ClassImageBuilder b(model_, 45, 1);
  b.Emit(opNOP);
  b.Emit(opPUSH1);
  const UINT32 ifeq = b.Emit(opIFEQ);
  // The two operand bytes must be in the code before PatchOffset can fill them, which happens once
  // the target is known.
  b.Emit(0);
  b.Emit(0);
  b.Emit(opPUSH3);
  // Room for three pairs, but two are added. The SWITCH is at 6 and its table at 8, so the code
  // resumes at 40 whatever the count; the unused pair stays as a gap that execution doesn't enter.
  const UINT32 sw = b.EmitSwitch(3);
  const UINT32 c7 = b.Emit(opPUSH1);
  b.Emit(opRETURNI);
  const UINT32 c2 = b.Emit(opPUSH2);
  b.Emit(opRETURNI);
  const UINT32 other = b.Emit(opPUSH0);
  b.Emit(opRETURNI);
  EXPECT_TRUE(b.AddCase(sw, 7, c7));
  EXPECT_TRUE(b.AddCase(sw, 2, c2));
  b.SetDefault(sw, other);
  // The cases were added as 7, then 2; the verifier wants ascending values, so the sort must come
  // after the last AddCase and before Finish.
  b.SortCases(sw);
  // The IFEQ is at 2 and the default body at 44, so the stored distance is 42.
  EXPECT_TRUE(b.PatchOffset(ifeq, other));
  ASSERT_TRUE(b.AddMethod(44, 0, 0, 0, 0, 1));
  Bytecode* code = Finish(b);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(Verify(code), "ok");
  // Unsorted pairs are refused by the verifier: the sort matters.
  ClassImageBuilder u(model_, 45, 1);
  u.Emit(opPUSH3);
  const UINT32 usw = u.EmitSwitch(2);
  const UINT32 u1 = u.Emit(opPUSH1);
  u.Emit(opRETURNI);
  // Both cases and the default share one valid target, which leaves the order of the values as the
  // thing for the verifier to object to.
  EXPECT_TRUE(u.AddCase(usw, 7, u1));
  EXPECT_TRUE(u.AddCase(usw, 2, u1));
  u.SetDefault(usw, u1);
  ASSERT_TRUE(u.AddMethod(44, 0, 0, 0, 0, 1));
  Bytecode* unsorted = Finish(u);
  ASSERT_NE(unsorted, nullptr);
  EXPECT_NE(Verify(unsorted), "ok");
}

// Positions set before emitting become line ranges; scopes context ranges.
TEST_F(ClassImageBuilderTest, LineAndContextRanges) {
  ClassImageBuilder b(model_, 45, 1);
  const UINT32 first = ImagePos(1, 10);
  const UINT32 second = ImagePos(1, 12);
  const SymTok method = 0x40000123u;
  const SymTok block = 0x40000456u;
  // Scope and position are set before the first Emit, so the first byte already belongs to a
  // range.
  b.SetScope(method);
  b.SetPosition(first);
  b.Emit(opPUSH1);
  b.Emit(opPUSH2);
  b.SetPosition(second);  // a position that does not change opens nothing
  b.SetPosition(second);
  b.SetScope(block);
  const UINT8 seq[] = {opADD, opPUSH3, opADD};
  EXPECT_EQ(b.EmitSequence(seq, sizeof seq), 2u);
  // Returning to an earlier scope opens a new range and doesn't extend the old one, so the method
  // scope appears twice in the context triples.
  b.SetScope(method);
  b.Emit(opRETURNI);
  EXPECT_EQ(b.Position(), second);
  EXPECT_EQ(b.Scope(), method);
  ASSERT_TRUE(b.AddMethod(44, 0, 0, 0, 0, 1));
  Bytecode* code = Finish(b, "T", "Object", 44, "scripts\\gen.ksc");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(Verify(code), "ok");
  Debugcode* debug = code->debugObj;
  ASSERT_NE(debug, nullptr);
  // Two line triples, then three context triples.
  EXPECT_EQ(debug->offSymInfo, 20u + 24u);
  EXPECT_EQ(BlockHeader(debug)->size, 20u + 24u + 36u);
  const UINT8* at = reinterpret_cast<const UINT8*>(debug) + 20;
  // Each triple is a value, its first code offset and its last, inclusive. The second line covers
  // 2 to 5 unbroken, since a change of scope doesn't split a line range.
  const UINT32 lines[] = {first, 0, 1, second, 2, 5};
  for (UINT32 i = 0; i < 6; ++i) EXPECT_EQ(ImageLE32(at + 4 * i), lines[i]) << i;
  const UINT32 contexts[] = {method, 0, 1, block, 2, 4, method, 5, 5};
  for (UINT32 i = 0; i < 9; ++i) EXPECT_EQ(ImageLE32(at + 24 + 4 * i), contexts[i]) << i;
  // FindLinenum answers the record's whole position word.
  EXPECT_EQ(Debugcode::FindLinenum(debug, 0), first);
  EXPECT_EQ(Debugcode::FindLinenum(debug, 1), first);
  EXPECT_EQ(Debugcode::FindLinenum(debug, 2), second);
  EXPECT_EQ(Debugcode::FindLinenum(debug, 5), second);
  // The code is 6 bytes padded to 8, so offset 6 is inside the image but in no line range.
  EXPECT_EQ(Debugcode::FindLinenum(debug, 6), 0xFFFFFFFFu);  // padding
  EXPECT_EQ(Debugcode::FindOffset(debug, second), 2u);
  EXPECT_EQ(Debugcode::FindContext(debug, 3), block);
  EXPECT_EQ(Debugcode::FindContext(debug, 5), method);
  CHAR name[64] = "";
  Debugcode::GetFilename(debug, name, sizeof name);
  EXPECT_STREQ(name, "scripts\\gen.ksc");
  EXPECT_NE(debug->filename & strIndexMask, 0u);
}

// A Finish that raises keeps nothing of the image: here the string table
// cannot take a name of 70000 bytes.
TEST_F(ClassImageBuilderTest, FinishThatRaisesFreesTheImage) {
  ClassImageBuilder b(model_, 45, 1);
  b.Emit(opRETURN);
  ASSERT_TRUE(b.AddMethod(44, 0, 0, 0, 0, 0));
  const std::string longName(70000, 'a');
  // Finish makes two objects, the Bytecode and its Debugcode, so both are counted; a leftover of
  // either one would show.
  const INT32 before = Blocks(LowWord(BytecodeClassDesc()));
  const INT32 debugBefore = Blocks(LowWord(DebugcodeClassDesc()));
  Bytecode* code = reinterpret_cast<Bytecode*>(1);
  EXPECT_EQ(RaisedCode([&] {
              code = b.Finish(pool_, nullptr, longName.c_str(), 48, 44, "T", "Object", nullptr, nullptr);
            }),
            exErrOutOfMemory);
  EXPECT_EQ(Blocks(LowWord(BytecodeClassDesc())), before);
  EXPECT_EQ(Blocks(LowWord(DebugcodeClassDesc())), debugBefore);
  // The builder is still whole: a second Finish succeeds.
  code = Finish(b);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(Verify(code), "ok");
  EXPECT_EQ(Blocks(LowWord(BytecodeClassDesc())), before + 1);
  EXPECT_EQ(Blocks(LowWord(DebugcodeClassDesc())), debugBefore + 1);
}

// A table no block can hold raises 1 and leaves the code as it was.
TEST_F(ClassImageBuilderTest, SwitchTooLargeRaises) {
  ClassImageBuilder b(model_, 1, 1);
  b.Emit(opPUSH1);
  // At 8 bytes a pair, 0x10000000 pairs would need 0x80000000 bytes, which is 2 GiB for the pairs
  // alone.
  EXPECT_EQ(RaisedCode([&] { b.EmitSwitch(0x10000000u); }), exErrOutOfMemory);
  EXPECT_EQ(b.CodeLength(), 1u);
  // The failed switch would have been at offset 1. No record of it may remain, or this case would
  // be written to a table that doesn't exist.
  EXPECT_FALSE(b.AddCase(1, 0, 0));
  const UINT32 sw = b.EmitSwitch(1);
  // The same offset is free for a new switch: its table is at 4 and one pair ends the code at 20,
  // the target used next.
  EXPECT_EQ(sw, 1u);
  EXPECT_TRUE(b.AddCase(sw, 0, 20));
}

}  // namespace
