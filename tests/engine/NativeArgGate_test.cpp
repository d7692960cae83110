// The native-call argument gate: a script's words reach a native slot only
// when each pointer argument is what the slot's type declares. Hostile
// calls stop the script with 17 and change nothing; the engine goes on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spSlots.h"
#include "core/objects/Object.h"
#include "core/objects/uArray.h"
#include "core/render/SoftRenderDevice.h"
#include "platform/LowMemory.h"
#include "script/ScriptSvc.h"
#include "script/scMachine.h"
#include "support/ScriptCallAs.h"
#include "support/ScriptTestClass.h"
#include "support/ScriptTestDefine.h"
#include "support/TestHost.h"

namespace nativegate_test {

struct Outcome {
  INT32 error;
  UINT32 value;
};

// The slot of a native method of Object by its name.
UINT32 ObjectSlot(ScriptMachineHost& h, const char* name) {
  spClassTable* t = h.classes();
  spClass* object = t->Ops()->FindClassByName(t, "Object");
  UINT32 count = 0;
  const spSlotInfo* infos = MethodTableInfos(object->MethodTable(), &count);
  for (UINT32 i = 0; i < count; ++i)
    if (infos[i].name && std::strcmp(infos[i].name, name) == 0) return i;
  ADD_FAILURE() << "no slot " << name;
  return 0;
}

UINT32 ArraySlot(const char* name) {
  UINT32 count = 0;
  const spSlotInfo* infos = MethodTableInfos(uArrayClassDesc()->MethodTable(), &count);
  for (UINT32 i = 0; i < count; ++i)
    if (infos[i].name && std::strcmp(infos[i].name, name) == 0) return i;
  ADD_FAILURE() << "no slot " << name;
  return 0;
}

// Whether object's class or one of its bases is named name.
bool InChain(spHandle* object, const char* name) {
  for (const spClass* c = object->GetClass(); c; c = c->superClass.get())
    if (std::strcmp(c->className.get(), name) == 0) return true;
  return false;
}

// Whether a record check names the pool's own table.
bool PoolTableIs(const spArgCheck& c) {
  return c.bytes == spSlotList<PoolMethods>::kCount &&
         std::strcmp(c.name, spSlotList<PoolMethods>::kNames[spSlotList<PoolMethods>::kOwn - 1]) == 0;
}

struct GateHost : ScriptMachineHost {
  // Slot 44 runs code with two argument words (a1, a2) and one local, and
  // answers 1; slot 45 answers 7.
  spClass* Define(const std::string& name, const std::string& code) {
    return DefineScriptClassOrFail(pool(),
                                   ".class \"" + name +
                                       "\"\n.super \"Object\"\n.size 44\n.methods 46\n.supermethods 44\n"
                                       ".slot 44 0\n.slot 45 1\n"
                                       ".method row args 2 locals 1 result 1\n"
                                       ".method seven args 0 locals 0 result 1\nrow:\n" +
                                       code + "\nPUSH1\nRETURNI\nseven:\nPUSHB 7\nRETURNI\n");
  }
  Outcome Call(spHandle* object, UINT32 slot, UINT32 a1, UINT32 a2) {
    UINT32 args[3] = {a1, a2, 0};
    scCallRecord record{};
    INT32 error = RaisedCode([&] { DispatchMethod(object, args, &record, slot, nullptr); });
    return {error, record.value};
  }
  // After a refusal the host restarts its scripts and they answer.
  void ExpectEngineGoesOn(spHandle* object) {
    svc()->running = TRUE;
    Outcome r = Call(object, 45, 0, 0);
    EXPECT_EQ(r.error, exErrNone);
    EXPECT_EQ(r.value, 7u);
  }
  UINT8* Block(UINT32 size) { return static_cast<UINT8*>(pool()->vtbl->Alloc(pool(), size, FourCC("Mem "))); }
};

// GetName((STRING) this) would copy the name over the object's method word;
// SetName from an unmapped address would read it; Insert of a forged object
// would hand native code a made-up tree. Their twins run.
TEST(NativeArgGate, ObjectMethodsRefuseHostilePointers) {
  GateHost h;
  const std::string getName = std::to_string(ObjectSlot(h, "GetName"));
  const std::string setName = std::to_string(ObjectSlot(h, "SetName"));
  const std::string insert = std::to_string(ObjectSlot(h, "Insert"));
  struct Row {
    const char* what;
    std::string code;
    int a1;  // 0: none, 1: forged, 2: a block of 64, 3: another object, 4: an array, 5: unmapped
    INT32 error;
  };
  const std::vector<Row> rows = {
      {"GetName over its own method word", "LOAD0\nLOAD0\nCALLI 0 0 1 " + getName + "\nPOP", 0,
       exErrBadAddress},
      {"GetName into a block it made", "LOAD1\nLOAD0\nCALLI 0 0 1 " + getName + "\nPOP", 2, exErrNone},
      {"SetName from an unmapped address", "LOAD1\nLOAD0\nCALL 0 0 1 " + setName, 5, exErrBadAddress},
      {"SetName from a block it made", "LOAD1\nLOAD0\nCALL 0 0 1 " + setName, 2, exErrNone},
      {"Insert of a forged object", "LOAD1\nLOAD0\nCALL 0 0 1 " + insert, 1, exErrBadAddress},
      {"Insert of an object of another class", "LOAD1\nLOAD0\nCALL 0 0 1 " + insert, 4, exErrBadAddress},
      {"Insert of a plain block", "LOAD1\nLOAD0\nCALL 0 0 1 " + insert, 2, exErrBadAddress},
      {"Insert of another object", "LOAD1\nLOAD0\nCALL 0 0 1 " + insert, 3, exErrNone},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.what);
    spClass* cls = h.Define("Gate" + std::to_string(i), row.code);
    ASSERT_NE(cls, nullptr);
    spHandle* self = h.New(cls);
    spHandle* other = h.New(cls);
    UINT8* block = h.Block(64);
    std::memcpy(block, "Named", 6);
    uArray* array = static_cast<const uArrayClassMethods*>(uArrayClassDesc()->vtbl.get())
                        ->NewArray(static_cast<uArrayClass*>(uArrayClassDesc()), h.pool(), 4, 4, 0);
    ASSERT_TRUE(self && other && block && array);
    const UINT32 a1[] = {0, 0x41414140u, LowWord(block), LowWord(other), LowWord(array), 0x7FFFF000u};
    const UINT32 method = reinterpret_cast<UINT32*>(self)[0];
    Outcome r = h.Call(self, 44, a1[row.a1], 0);
    EXPECT_EQ(r.error, row.error);
    ASSERT_EQ(reinterpret_cast<UINT32*>(self)[0], method);
    if (row.error) {
      EXPECT_FALSE(h.svc()->running);
      EXPECT_EQ(static_cast<Object*>(static_cast<void*>(self))->hNext.get(), nullptr);
    }
    h.ExpectEngineGoesOn(self);
    other->vtbl->Release(other);
    self->vtbl->Release(self);
    array->vtbl->Release(array);
    h.pool()->vtbl->ReleaseBlock(h.pool(), block);
  }
}

// The gate remembers the words a slot's objects last passed with, so a
// loop calling one operation on the same objects pays for the checks once.
// A remembered word is checked again once a block has been freed: an object
// freed between two calls with the same word, or a plain block made where
// it lay, is refused on the next call.
TEST(NativeArgGate, ARememberedWordIsCheckedAgainOnceABlockIsFreed) {
  GateHost h;
  const std::string isAncestorOf = std::to_string(ObjectSlot(h, "IsAncestorOf"));
  spClass* cls = h.Define("GateMemo", "LOAD1\nLOAD0\nCALLI 0 0 1 " + isAncestorOf + "\nPOP");
  ASSERT_NE(cls, nullptr);
  for (bool blockInItsPlace : {false, true}) {
    SCOPED_TRACE(blockInItsPlace ? "a plain block made where the object lay" : "the object freed");
    spHandle* self = h.New(cls);
    spHandle* other = h.New(cls);
    ASSERT_TRUE(self && other);
    const UINT32 word = LowWord(other);
    const UINT32 size = BlockHeader(other)->size;
    EXPECT_EQ(h.Call(self, 44, word, 0).error, exErrNone);
    EXPECT_EQ(h.Call(self, 44, word, 0).error, exErrNone);  // passes again, remembered
    other->vtbl->Release(other);
    UINT8* block = blockInItsPlace ? h.Block(size) : nullptr;
    EXPECT_EQ(h.Call(self, 44, word, 0).error, exErrBadAddress);
    EXPECT_FALSE(h.svc()->running);
    h.ExpectEngineGoesOn(self);
    if (block) h.pool()->vtbl->ReleaseBlock(h.pool(), block);
    self->vtbl->Release(self);
  }
}

// A test's own Enum callback: counts the fields it is shown.
BOOL CountField(spHandle*, EnumArgs* args) {
  ++args->user[1];
  return TRUE;
}
// What CountField follows of a script's record: user[0] must be 7.
bool CountFieldUser(const void* record, const spGateContext&) {
  return static_cast<const EnumArgs*>(record)->user[0] == 7u;
}

// The argument records of Copy and Enum hold pointers the operations follow:
// a script's record passes only with fields an engine record could hold (a
// pool to copy into, the engine's bind lists, a callback the engine allowed
// with the user words it reads); the record the engine itself makes passes.
TEST(NativeArgGate, ArgumentRecordsHoldOnlyWhatTheOperationsFollow) {
  GateHost h;
  spClassTable* table = h.classes();
  spHandle* object = h.New(table->Ops()->FindClassByName(table, "Object"));
  ASSERT_NE(object, nullptr);
  spAllowEnumCallback(CountField, &CountFieldUser);
  UINT8* block = h.Block(96);
  UINT8* record = block + (LowWord(block) & 7u ? 4 : 0);  // EnumArgs holds a native pointer: 8-byte aligned
  auto call = [&](UINT32 slot) {
    UINT32 args[2] = {LowWord(record), 0};
    scCallRecord result{};
    result.argCount = 1;
    result.kind = rkInteger;
    const ScriptCallOutcome outcome = CallAsScript(h.host(), LowWord(object), args, 1, &result, slot);
    EXPECT_EQ(outcome.raised, exErrNone);
    return std::pair<scStatus, UINT32>{outcome.status, result.value};
  };
  const UINT32 copySlot = ObjectSlot(h, "Copy"), enumSlot = ObjectSlot(h, "Enum");
  uArray* array = static_cast<const uArrayClassMethods*>(uArrayClassDesc()->vtbl.get())
                      ->NewArray(static_cast<uArrayClass*>(uArrayClassDesc()), h.pool(), 4, 8, 0);
  ASSERT_NE(array, nullptr);
  struct CopyRow {
    const char* what;
    UINT32 toPool, binds;
    bool passes;
  };
  const CopyRow copies[] = {
      {"no pool", 0, 0, false},
      {"a forged pool", 0x41414140u, 0, false},
      {"the object itself as the pool", LowWord(object), 0, false},
      {"a forged bind list", LowWord(h.pool()), 0x41414140u, false},
      {"a bind list of another class", LowWord(h.pool()), LowWord(object), false},
      {"the pool and no lists", LowWord(h.pool()), 0, true},
      {"the pool and an engine array", LowWord(h.pool()), LowWord(array), true},
  };
  for (const CopyRow& row : copies) {
    SCOPED_TRACE(row.what);
    CopyArgs args{};
    args.options = 0;
    args.toPool = FromLowWord<Pool>(row.toPool);
    args.hBinds = FromLowWord<uArray>(row.binds);
    std::memcpy(record, &args, sizeof(args));
    const auto [status, value] = call(copySlot);
    EXPECT_EQ(status == scFailed, !row.passes);
    if (row.passes) {
      ASSERT_NE(value, 0u);
      auto* copy = FromLowWord<spHandle>(value);
      copy->vtbl->Release(copy);
    }
  }
  struct EnumRow {
    const char* what;
    INT32 mode;
    spEnumCallback callback;
    UINT32 user0;
    bool passes;
  };
  const EnumRow enums[] = {
      {"no callback", 1, nullptr, 7, false},
      {"a callback the engine did not allow", 1, reinterpret_cast<spEnumCallback>(0x41414140u), 7, false},
      {"an allowed callback with user words it refuses", 1, CountField, 8, false},
      {"mode 0 (the field word as the script wrote it)", 0, CountField, 7, false},
      {"an allowed callback", 1, CountField, 7, true},
  };
  for (const EnumRow& row : enums) {
    SCOPED_TRACE(row.what);
    EnumArgs args{};
    args.mode = row.mode;
    args.callback = row.callback;
    args.user[0] = row.user0;
    std::memcpy(record, &args, sizeof(args));
    EXPECT_EQ(call(enumSlot).first == scFailed, !row.passes);
  }
  array->vtbl->Release(array);
  object->vtbl->Release(object);
  h.pool()->vtbl->ReleaseBlock(h.pool(), block);
}

// A service a script may call that is no script module (a render device, a
// script gets one from a render record) has its words checked like an
// engine class's: a forged poly list never reaches the device.
TEST(NativeArgGate, ServicesOtherThanScriptModulesAreChecked) {
  GateHost h;
  rnRender* device = nullptr;
  ASSERT_EQ(CreateSoftwareRenderer(h.host(), &device), 0);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(BlockHeader(device)->flags & mmfTagReplaced);  // script-visible
  UINT32 count = 0, slot = 0;
  const spSlotInfo* infos =
      MethodTableInfos(FromLowWord<const void>(*reinterpret_cast<const UINT32*>(device)), &count);
  ASSERT_NE(infos, nullptr);
  while (slot < count && !(infos[slot].name && std::strcmp(infos[slot].name, "RenderPolyList") == 0)) ++slot;
  ASSERT_LT(slot, count);
  for (const UINT32 list : {0x41414140u, 0x7FFFF000u, LowWord(h.Block(16))}) {
    SCOPED_TRACE(list);
    UINT32 args[3] = {0, list, 0};
    scCallRecord record{};
    record.argCount = infos[slot].argWords;
    EXPECT_EQ(CallAsScript(h.host(), LowWord(device), args, infos[slot].argWords, &record, slot).status,
              scFailed);
  }
  device->vtbl->Release(device);
}

// uArray's element operations: an index that reaches past the elements
// (here onto the script's own object's method word) or an element buffer
// the script may not write is refused; in range they run.
TEST(NativeArgGate, ArrayElementsStayInsideTheArray) {
  GateHost h;
  const std::string setElem = std::to_string(ArraySlot("SetElem"));
  const std::string getElem = std::to_string(ArraySlot("GetElem"));
  const std::string removeElems = std::to_string(ArraySlot("RemoveElems"));
  // a1: the array, a2: the index; the element is the local word (the
  // array's address). Arguments go on the stack last first.
  const std::string set = "LOAD1\nSTORE3\nFRAME\nADDK 12\nLOAD2\nLOAD1\nCALL 0 0 2 " + setElem;
  const std::string get = "FRAME\nADDK 12\nLOAD2\nLOAD1\nCALL 0 0 2 " + getElem;
  const std::string getOver = "LOAD0\nLOAD2\nLOAD1\nCALL 0 0 2 " + getElem;  // into its method word
  const std::string remove = "PUSH0\nPUSH1\nLOAD2\nLOAD1\nCALLI 0 0 3 " + removeElems + "\nPOP";
  struct Row {
    const char* what;
    std::string code;
    bool toSelf;  // the index reaches the object's method word
    INT32 index;
    INT32 error;
  };
  const std::vector<Row> rows = {
      {"SetElem onto its method word", set, true, 0, exErrBadAddress},
      {"SetElem at -1", set, false, -1, exErrBadAddress},
      {"SetElem at numElems", set, false, 3, exErrBadAddress},
      {"SetElem inside", set, false, 2, exErrNone},
      {"GetElem past the elements", get, true, 0, exErrBadAddress},
      {"GetElem into its method word", getOver, false, 0, exErrBadAddress},
      {"GetElem inside", get, false, 1, exErrNone},
      {"RemoveElems past the elements", remove, false, 3, exErrBadAddress},
      {"RemoveElems inside", remove, false, 0, exErrNone},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.what);
    spClass* cls = h.Define("Elems" + std::to_string(i), row.code);
    ASSERT_NE(cls, nullptr);
    spHandle* self = h.New(cls);
    uArray* array = static_cast<const uArrayClassMethods*>(uArrayClassDesc()->vtbl.get())
                        ->NewArray(static_cast<uArrayClass*>(uArrayClassDesc()), h.pool(), 4, 4, 3);
    ASSERT_TRUE(self && array);
    const INT32 index = row.toSelf
                            ? static_cast<INT32>((LowWord(self) - LowWord(uArray::GetElemPtr(array, 0))) / 4)
                            : row.index;
    const UINT32 method = reinterpret_cast<UINT32*>(self)[0];
    Outcome r = h.Call(self, 44, LowWord(array), static_cast<UINT32>(index));
    EXPECT_EQ(r.error, row.error);
    ASSERT_EQ(reinterpret_cast<UINT32*>(self)[0], method);
    EXPECT_EQ(array->numElems, row.error == exErrNone && row.code == remove ? 2 : 3);
    if (row.error == exErrNone && row.code == set) {
      EXPECT_EQ(*static_cast<UINT32*>(uArray::GetElemPtr(array, row.index)), LowWord(array));
    }
    h.ExpectEngineGoesOn(self);
    self->vtbl->Release(self);
    array->vtbl->Release(array);
  }
}

// Every native slot a script can call (the engine classes' tables, the
// host's and the class descriptors'), each pointer argument in turn given
// hostile words, the other words 0: the gate refuses each one (the machine
// then stops the script with 17), so no operation ever runs on them.
TEST(NativeArgGate, EverySlotRefusesHostilePointers) {
  GateHost h;
  spClassTable* table = h.classes();
  spClass* wrongClass = uArrayClassDesc();                                // for a class outside its chain
  spClass* objectClass = table->Ops()->FindClassByName(table, "Object");  // for uArray's own chain
  spHandle* wrongArray = h.New(wrongClass);
  spHandle* wrongObject = h.New(objectClass);
  ASSERT_TRUE(wrongArray && wrongObject);
  UINT8* plain = h.Block(16);                          // a block the script made: no object, no record
  std::memset(plain, 'x', 16);                         // and no text: no NUL inside it
  const UINT32 sealed = LowWord(PoolOf(wrongObject));  // the pool's record: closed to scripts
  constexpr UINT32 kForged = 0x41414140u, kUnmapped = 0x7FFFF000u;
  ASSERT_FALSE(platform::LowRangeReadable(kForged, 4));
  ASSERT_FALSE(platform::LowRangeReadable(kUnmapped, 4));

  struct Target {
    void* object;
    const void* table;
  };
  // The host's method word is 32 bits, as every record's.
  std::vector<Target> targets = {
      {h.host(), FromLowWord<const void>(*reinterpret_cast<const UINT32*>(h.host()))}};
  std::vector<spHandle*> made;
  for (INT32 i = 1; i < table->count; ++i) {
    spClass* cls = table->elems.get()[i].get();
    if (!cls || !cls->MethodTable()) continue;
    targets.push_back({cls, cls->vtbl.get()});
    spHandle* object = nullptr;
    if (RaisedCode([&] { object = h.New(cls); }) == exErrNone && object) {
      made.push_back(object);
      targets.push_back({object, cls->MethodTable()});
    }
  }

  UINT32 slots = 0, refusals = 0;
  for (const Target& t : targets) {
    UINT32 count = 0;
    const spSlotInfo* infos = MethodTableInfos(t.table, &count);
    for (UINT32 slot = 0; slot < count; ++slot) {
      const spSlotInfo& info = infos[slot];
      if (!info.adapter || !info.plan) continue;
      ++slots;
      for (UINT32 k = 0; k < info.plan->count; ++k) {
        const spArgCheck& c = info.plan->checks[k];
        // The hostile words for this kind of argument.
        std::vector<std::pair<const char*, UINT32>> words = {{"forged", kForged}, {"unmapped", kUnmapped}};
        UINT32 sizeWord = 0;
        switch (c.kind) {
          case sakText:
            words.push_back({"a block without a NUL", LowWord(plain)});
            break;
          case sakArgRecord:
            words.push_back({"0 for an argument record", 0u});  // the operations reach through it
            words.push_back({"a misaligned record", LowWord(plain) + 2u});
            if (!(c.flags & safReadOnly)) words.push_back({"a sealed record", sealed});
            if (c.bytes > 16) words.push_back({"a record too small", LowWord(plain)});
            break;
          case sakWrite:
            if (c.flags & (safAlign4 | safAlign8))
              words.push_back({"a misaligned buffer", LowWord(plain) + 2u});
            words.push_back({"a sealed record", sealed});
            words.push_back({"an object's method word", LowWord(wrongObject)});
            if (c.flags & safInPlace) break;
            if (c.sizeArg != kNoSizeArg) {
              sizeWord = 17;  // one past the block
              words.push_back({"a buffer too small", LowWord(plain)});
            } else if (c.bytes > 16) {
              words.push_back({"a buffer too small", LowWord(plain)});
            }
            break;
          case sakObject:
          case sakNamed:
          case sakRecord:
            words.push_back({"a plain block", LowWord(plain)});
            // A record of a type the slot's header does not define passes
            // as any engine record.
            if ((c.kind == sakObject || (c.kind == sakRecord && c.name && !PoolTableIs(c))) ||
                (c.kind == sakNamed && table->Ops()->FindClassByName(table, c.name)))
              words.push_back({"a record of another kind", sealed});
            if (c.kind == sakRecord) words.push_back({"0 for a record", 0u});  // reached through at once
            if (c.kind != sakRecord && std::strcmp(c.name, "spHandle") != 0)
              words.push_back({"an object of another class",
                               LowWord(InChain(wrongArray, c.name) ? wrongObject : wrongArray)});
            break;
          default:
            break;
        }
        for (const auto& [what, word] : words) {
          SCOPED_TRACE(std::string(info.name ? info.name : "?") + " argument " + std::to_string(c.index) +
                       ": " + what);
          std::vector<UINT32> args(info.argWords + 1u, 0u);
          args[c.index] = word;
          if (c.sizeArg != kNoSizeArg) args[c.sizeArg] = sizeWord ? sizeWord : 16;
          scCallRecord record{};
          record.argCount = info.argWords;
          EXPECT_EQ(
              CallAsScript(h.host(), LowWord(t.object), args.data(), info.argWords, &record, slot).status,
              scFailed);
          ++refusals;
        }
      }
    }
  }
  EXPECT_GT(slots, 100u);
  EXPECT_GT(refusals, slots);
  for (spHandle* object : made) object->vtbl->Release(object);
  wrongArray->vtbl->Release(wrongArray);
  wrongObject->vtbl->Release(wrongObject);
  h.pool()->vtbl->ReleaseBlock(h.pool(), plain);
}

}  // namespace nativegate_test
