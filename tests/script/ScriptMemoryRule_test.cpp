// What a script may store and load: hostile scripts are stopped with 17 at
// the instruction and the engine goes on; their legitimate twins run.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spPointerClasses.h"
#include "core/kernel/spSlots.h"
#include "core/objects/uArray.h"
#include "platform/LowMemory.h"
#include "script/ScriptSvc.h"
#include "support/ByteStream.h"
#include "support/ScriptTestClass.h"
#include "support/ScriptTestDefine.h"
#include "support/TestHost.h"

namespace scmemrule_test {

// Slot 44 runs a row's code with two argument words (a1, a2) and answers 1;
// slot 45 answers 7. The class adds one word of its own at 40 to Object's 40
// bytes, whose word 9 (36) is a pointer field.
std::string RowClass(const std::string& name, const std::string& code) {
  return ".class \"" + name +
         "\"\n.super \"Object\"\n.size 44\n.methods 46\n.supermethods 44\n"
         ".slot 44 0\n.slot 45 1\n"
         ".method row args 2 locals 1 result 1\n.method seven args 0 locals 0 result 1\n"
         "row:\n" +
         code + "\nPUSH1\nRETURNI\nseven:\nPUSHB 7\nRETURNI\n";
}

// Stores a2 at a1.
const char* const kStoreArg = "LOAD2\nLOAD1\nSTI";

struct Outcome {
  INT32 error;
  UINT32 value;
};

Outcome Call(spHandle* object, UINT32 slot, std::vector<UINT32> args) {
  args.push_back(0);
  scCallRecord record{};
  INT32 error = RaisedCode([&] { DispatchMethod(object, args.data(), &record, slot, nullptr); });
  return {error, record.value};
}

struct RuleHost : ScriptMachineHost {
  spClass* Define(const std::string& name, const std::string& code) {
    return DefineScriptClassOrFail(pool(), RowClass(name, code));
  }

  // After a refusal: the machine runs again (an abort stops the host's
  // scripts until the host restarts them), a script call answers, the pool
  // saves, and the heap walker goes through every block, finding each live
  // one owned by a pool of the pool table.
  void ExpectEngineGoesOn(spHandle* object) {
    svc()->running = TRUE;
    Outcome r = Call(object, 45, {});
    EXPECT_EQ(r.error, exErrNone);
    EXPECT_EQ(r.value, 7u);
    ByteStream out;
    uArray* list = nullptr;
    EXPECT_EQ(RaisedCode([&] {
                list = static_cast<const uArrayClassMethods*>(uArrayClassDesc()->vtbl.get())
                           ->NewArray(static_cast<uArrayClass*>(uArrayClassDesc()), host()->pool, 16, 4, 0);
                pool()->vtbl->CollectObjects(pool(), &list, FALSE);
                pool()->vtbl->OrderBinds(pool(), list);
                pool()->vtbl->SavePool(pool(), list, &out);
              }),
              exErrNone);
    EXPECT_GT(out.bytes.size(), 0u);
    if (list) list->vtbl->Release(list);
    mmSys* mm = host()->GetMmSys();
    INT32 blocks = 0;
    EXPECT_EQ(RaisedCode([&] {
                mmBlockWalker walk(mm->heap);
                while (mmBlockHeader* h = walk.Next()) {
                  ++blocks;
                  if (h->refCount == 0) continue;
                  Pool* owner = h->pool;
                  if (!owner) continue;  // the manager's first records (pool 0's own)
                  ASSERT_GT(owner->poolId, 0);
                  ASSERT_LT(owner->poolId, mm->poolTableCapacity);
                  EXPECT_EQ(mm->poolTable.get()[owner->poolId].get(), owner);
                }
              }),
              exErrNone);
    EXPECT_GT(blocks, 0);
  }
};

// What a row gets: the fixture's addresses.
struct Scene {
  RuleHost* h;
  spClass* cls;
  spHandle* self;
  spHandle* other;  // another object of the class, held by the test
  UINT8* made;      // a 16-byte block, as a script's New makes one
  UINT8* freed;     // a block given back
  UINT32* above;    // a local of the test: the engine thread's stack above the frame
};

struct Row {
  const char* what;
  const char* code;
  UINT32 (*a1)(const Scene&);
  UINT32 (*a2)(const Scene&);
  INT32 error;  // 17: refused; 0: runs
};

template <UINT32 V>
UINT32 Word(const Scene&) {
  return V;
}
constexpr auto None = Word<0>;

TEST(ScriptMemoryRule, HostileStoresAreRefusedAndTheirTwinsRun) {
  // clang-format off
  const std::vector<Row> rows = {
      // Refused.
      {"a block header", "PUSH1\nLOAD0\nPUSHB -20\nADD\nSTI", None, None, exErrBadAddress},
      {"an engine object's method word", "PUSH1\nLOAD0\nSTI", None, None, exErrBadAddress},
      {"a script class's method table", "PUSH1\nLOAD0\nLDI\nSTI", None, None, exErrBadAddress},
      {"the machine's service record", "PUSH1\nBUILTINS\nSTI", None, None, exErrBadAddress},
      {"the pool's record", "PUSH1\nLOAD0\nPUSHB -8\nADD\nLDI\nSTI", None, None, exErrBadAddress},
      {"the host record", kStoreArg, [](const Scene& s) { return LowWord(s.h->host()); }, Word<1>, exErrBadAddress},
      {"the class table's descriptors", kStoreArg,
       [](const Scene& s) { return LowWord(s.h->classes()->elems.get()) + 4; }, Word<1>, exErrBadAddress},
      {"the class's compiled code", kStoreArg, [](const Scene& s) { return LowWord(s.cls->byteCode.get()); }, Word<0>, exErrBadAddress},
      {"the class's information record", kStoreArg, [](const Scene& s) { return LowWord(s.cls->hClassInfo.get()); },
       None, exErrBadAddress},
      {"the engine thread's stack above the frame", kStoreArg, [](const Scene& s) { return LowWord(s.above); }, Word<5>,
       exErrBadAddress},
      {"the engine thread's stack below the frame", kStoreArg,
       [](const Scene& s) { return LowWord(s.above) - 8192; }, Word<5>, exErrBadAddress},
      {"a return address found by scanning the stack (its first load)", "LOAD1\nLDI\nLOAD1\nSTI",
       [](const Scene& s) { return LowWord(s.above); }, Word<0>, exErrBadAddress},
      {"a freed block", kStoreArg, [](const Scene& s) { return LowWord(s.freed); }, Word<5>, exErrBadAddress},
      {"one word past the block it made", kStoreArg, [](const Scene& s) { return LowWord(s.made) + 16; }, Word<5>, exErrBadAddress},
      {"a half of a pointer field", "PUSH1\nLOAD0\nADDK 36\nSTS", None, None, exErrBadAddress},
      {"a pointer field, a word that is no block", kStoreArg,
       [](const Scene& s) { return LowWord(s.other) + 36; }, Word<1234>, exErrBadAddress},
      // Their twins.
      {"a field of a held object", kStoreArg, [](const Scene& s) { return LowWord(s.other) + 32; }, Word<5>, exErrNone},
      {"its own object's field, by bytes", "PUSHB 9\nLOAD0\nADDK 41\nSTB\nPUSHB 9\nLOAD0\nADDK 42\nSTS", None, None, exErrNone},
      {"a block it made", kStoreArg, [](const Scene& s) { return LowWord(s.made) + 12; }, Word<5>, exErrNone},
      {"its own frame", "PUSHB 9\nFRAME\nADDK 8\nSTI\nLOAD2\nPUSHB 9\nIFCMPEQ ok\nABORT\nok: NOP", None, None, exErrNone},
      {"a pointer field, another object", kStoreArg, [](const Scene& s) { return LowWord(s.other) + 36; },
       [](const Scene& s) { return LowWord(s.self); }, exErrNone},
      {"a pointer field, null", "PUSH0\nLOAD0\nADDK 36\nSTI", None, None, exErrNone},
      {"a read of the block header", "LOAD0\nPUSHB -20\nADD\nLDI\nPOP", None, None, exErrNone},
  };
  // clang-format on
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.what);
    RuleHost h;
    spClass* cls = h.Define("Rule" + std::to_string(i), row.code);
    ASSERT_NE(cls, nullptr);
    spHandle* self = h.New(cls);
    spHandle* other = h.New(cls);
    ASSERT_TRUE(self && other);
    auto* made = static_cast<UINT8*>(h.pool()->vtbl->Alloc(h.pool(), 16, FourCC("Mem ")));
    auto* freed = static_cast<UINT8*>(h.pool()->vtbl->Alloc(h.pool(), 16, 0));
    h.pool()->vtbl->ReleaseBlock(h.pool(), freed);
    UINT32 above[4] = {0, 0, 0, 0};
    ASSERT_TRUE(platform::InLowStack(above));
    ASSERT_TRUE(platform::InLowStack(reinterpret_cast<UINT8*>(above) - 8192));
    const Scene scene{&h, cls, self, other, made, freed, above};
    const UINT32 a1 = row.a1(scene);
    // The words the refused rows aim at, to see them unchanged.
    const UINT32 selfWord0 = reinterpret_cast<UINT32*>(self)[0];
    const UINT32 otherPtr = reinterpret_cast<UINT32*>(other)[9];
    Outcome r = Call(self, 44, {a1, row.a2(scene)});
    EXPECT_EQ(r.error, row.error);
    if (row.error) {
      EXPECT_FALSE(h.svc()->running);
      EXPECT_EQ(reinterpret_cast<UINT32*>(self)[0], selfWord0);
      EXPECT_EQ(reinterpret_cast<UINT32*>(other)[9], otherPtr);
      EXPECT_EQ(above[0], 0u);
    } else {
      EXPECT_EQ(r.value, 1u);
    }
    h.ExpectEngineGoesOn(self);
    // The pointer field the twin set is released with the object.
    reinterpret_cast<UINT32*>(other)[9] = 0;
    h.pool()->vtbl->ReleaseBlock(h.pool(), made);
    other->vtbl->Release(other);
    self->vtbl->Release(self);
  }
}

// A pointer field that the declarations give a class: a script that builds
// a fake object (a method word copied from a real one) in a block of its own
// and stores it there is refused at the store, before native code could call
// through it; an object of the class is taken.
TEST(ScriptMemoryRule, ADeclaredPointerFieldTakesOnlyAnObjectOfItsClass) {
  const std::vector<spPointerClassEntry> table = {{"Object", 36, "Object"}};
  SetPointerClassOverride(&table);
  RuleHost h;
  // a1: the block; a2: the target object. Copies a2's method word into the
  // block, then stores the block (the fake) into the field.
  spClass* cls = h.Define("Faker", "LOAD2\nLDI\nLOAD1\nSTI\nLOAD1\nLOAD0\nADDK 36\nSTI");
  spClass* honest = h.Define("Honest", "LOAD2\nLOAD0\nADDK 36\nSTI");
  ASSERT_TRUE(cls && honest);
  spHandle* faker = h.New(cls);
  spHandle* target = h.New(honest);
  auto* block = static_cast<UINT8*>(h.pool()->vtbl->Alloc(h.pool(), 64, FourCC("Mem ")));
  Outcome r = Call(faker, 44, {LowWord(block), LowWord(target)});
  EXPECT_EQ(r.error, exErrBadAddress);
  EXPECT_EQ(reinterpret_cast<UINT32*>(faker)[9], 0u);
  EXPECT_EQ(reinterpret_cast<UINT32*>(block)[0], reinterpret_cast<UINT32*>(target)[0]);  // built, never used
  h.ExpectEngineGoesOn(faker);
  // The twin: a real object of the declared class.
  spHandle* holder = h.New(honest);
  r = Call(holder, 44, {0, LowWord(target)});
  EXPECT_EQ(r.error, exErrNone);
  EXPECT_EQ(reinterpret_cast<UINT32*>(holder)[9], LowWord(target));
  // A live block that is no object of the class is refused the same way.
  r = Call(holder, 44, {0, LowWord(block)});
  EXPECT_EQ(r.error, exErrBadAddress);
  EXPECT_EQ(reinterpret_cast<UINT32*>(holder)[9], LowWord(target));
  reinterpret_cast<UINT32*>(holder)[9] = 0;
  SetPointerClassOverride(nullptr);
  h.pool()->vtbl->ReleaseBlock(h.pool(), block);
  holder->vtbl->Release(holder);
  target->vtbl->Release(target);
  faker->vtbl->Release(faker);
}

// A matrix native code hands a script override: 64 bytes on the engine
// thread's stack.
struct LentMatrix {
  REAL m[16];
};
using MatrixSlot = spSlotFn<UINT32 (*)(spHandle*, LentMatrix*, UINT32)>;

struct LentRow {
  const char* what;
  const char* code;  // a1: the matrix, a2: the address of a local that is not lent
  INT32 error;
};

TEST(ScriptMemoryRule, ANativeCallLendsExactlyItsPointerArguments) {
  // clang-format off
  const std::vector<LentRow> rows = {
      {"the lent matrix filled", "PUSHS 1\nLOAD1\nSTI\nPUSHS 16\nLOAD1\nADDK 60\nSTI\nLOAD1\nLDI\nPOP", exErrNone},
      {"the lent matrix by bytes", "PUSHB 3\nLOAD1\nADDK 63\nSTB", exErrNone},
      {"one word past the lent matrix", "PUSH1\nLOAD1\nADDK 64\nSTI", exErrBadAddress},
      {"a word before the lent matrix", "PUSH1\nLOAD1\nPUSHB -4\nADD\nSTI", exErrBadAddress},
      {"a native local that was not lent", "PUSH1\nLOAD2\nSTI", exErrBadAddress},
      {"a read of a native local that was not lent", "LOAD2\nLDI\nPOP", exErrBadAddress},
  };
  // clang-format on
  for (size_t i = 0; i < rows.size(); ++i) {
    const LentRow& row = rows[i];
    SCOPED_TRACE(row.what);
    RuleHost h;
    spClass* cls = h.Define("Lent" + std::to_string(i), row.code);
    ASSERT_NE(cls, nullptr);
    spHandle* self = h.New(cls);
    LentMatrix matrix{};
    UINT32 notLent = 0;
    UINT32 result = 0;
    const INT32 error = RaisedCode([&] { result = MatrixSlot::Thunk<44>(self, &matrix, LowWord(&notLent)); });
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(notLent, 0u);
    if (!row.error) {
      EXPECT_EQ(result, 1u);
    }
    if (i == 0) {
      EXPECT_EQ(std::bit_cast<UINT32>(matrix.m[0]), 1u);
      EXPECT_EQ(std::bit_cast<UINT32>(matrix.m[15]), 16u);
    }
    // The loan ended with the call: the same store from a call that lends
    // nothing is refused.
    h.svc()->running = TRUE;
    EXPECT_EQ(Call(self, 44, {LowWord(&matrix), LowWord(&notLent)}).error, exErrBadAddress);
    h.ExpectEngineGoesOn(self);
    self->vtbl->Release(self);
  }
}

}  // namespace scmemrule_test
