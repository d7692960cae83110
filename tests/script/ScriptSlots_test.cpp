// Native calls into script overrides: a probe class with slots of its own
// list, overridden by script classes (an integer and a REAL result, words
// of narrow types, the most derived of two script classes), the typed
// entry of a slot no script implements, the refusal of a slot without an
// entry, and a script OnUpdate run by the update task of its object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"
#include "core/objects/Object.h"
#include "script/ScriptSvc.h"
#include "support/EngineProbes.h"
#include "support/ScriptTestClass.h"
#include "support/ScriptTestDefine.h"
#include "support/TaskProbes.h"
#include "support/TestHost.h"

// An Object with a counter and four slots of its own.
struct SlotsProbe : Object {
  INT32 counter;
};
struct SlotsProbeMethods : ObjectMethods {
  INT32 (*Sum)(SlotsProbe* self, INT32 a, INT16 b, UINT8 c);  // slot 44
  REAL (*Scale)(SlotsProbe* self, REAL x, INT32 n);           // slot 45
  void (*Poke)(SlotsProbe* self);                             // slot 46
  INT32(*Sixteen)
  (SlotsProbe* self, INT32, INT32, INT32, INT32, INT32, INT32, INT32, INT32, INT32, INT32, INT32, INT32,
   INT32, INT32, INT32, INT32);  // slot 47: too wide to override
};
SP_SLOT_LIST(SlotsProbeMethods, ObjectMethods, Sum, Scale, Poke, Sixteen);

namespace scslots_test {

constexpr UINT32 kSumSlot = 44, kScaleSlot = 45, kPokeSlot = 46;

INT32 NativeSum(SlotsProbe*, INT32 a, INT16 b, UINT8 c) { return a + b + c; }
REAL NativeScale(SlotsProbe*, REAL x, INT32 n) { return x * static_cast<REAL>(n); }
void NativePoke(SlotsProbe* self) { ++self->counter; }
INT32 NativeSixteen(SlotsProbe*, INT32, INT32, INT32, INT32, INT32, INT32, INT32, INT32, INT32, INT32, INT32,
                    INT32, INT32, INT32, INT32, INT32) {
  return 16;
}

spClass* SlotsProbeClass() {
  static spClass* cls = [] {
    SlotsProbeMethods t{};
    static_cast<ObjectMethods&>(t) = *Object::Methods();
    t.Sum = NativeSum;
    t.Scale = NativeScale;
    t.Poke = NativePoke;
    t.Sixteen = NativeSixteen;
    return spClass::Create(MakeStaticTable(t), "SlotsProbe", "Object", sizeof(SlotsProbe), nullptr);
  }();
  return cls;
}

// A whole host with the authoring classes and the probe class.
class SlotsHost {
 public:
  SlotsHost() : host_(spInstance::Create()) {
    host_->Init();
    spClassTable* t = host_->GetSpClassTable();
    t->Ops()->InitAuthoringClasses(t);
    t->Ops()->AddClass(t, SlotsProbeClass());
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
  }
  ~SlotsHost() {
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }
  SlotsHost(const SlotsHost&) = delete;
  SlotsHost& operator=(const SlotsHost&) = delete;

  spInstance* host() const { return host_; }
  Pool* pool() const { return pool_; }
  spClass* Define(const std::string& text) const { return DefineScriptClassOrFail(pool_, text); }
  template <class T = SlotsProbe>
  T* New(spClass* cls) const {
    return cls ? reinterpret_cast<T*>(cls->vtbl->New(cls, pool_)) : nullptr;
  }

 private:
  spInstance* host_;
  Pool* pool_;
};

const SlotsProbeMethods* Ops(SlotsProbe* p) { return static_cast<const SlotsProbeMethods*>(p->vtbl.get()); }

// Sum answers (a * 100 + b) * 1000 + c, so the words of the INT16 and the
// UINT8 show their extension; Scale answers x * n + 2.
const char* const kScripted = R"(
.class "ScriptedProbe"
.super "SlotsProbe"
.size 44
.methods 48
.supermethods 48
.slot 44 0
.slot 45 1
.method sum args 3 locals 0 result 1
.method scale args 2 locals 0 result 2
sum:
    LOAD1
    PUSHB 100
    MUL
    LOAD2
    ADD
    PUSHS 1000
    MUL
    LOAD3
    ADD
    RETURNI
scale:
    LOAD1
    LOAD2
    ITOF
    MULF
    PUSHF2
    ADDF
    RETURNF
)";

// A subclass that overrides Sum again.
const char* const kMoreScripted = R"(
.class "MoreScripted"
.super "ScriptedProbe"
.size 44
.methods 48
.supermethods 48
.slot 44 0
.method sum args 3 locals 0 result 1
sum:
    PUSH5
    RETURNI
)";

TEST(ScriptSlots, NativeCallsReachScriptOverrides) {
  SlotsHost h;
  spClass* scripted = h.Define(kScripted);
  spClass* more = h.Define(kMoreScripted);
  ASSERT_TRUE(scripted && more);
  const spSlotInfo* infos = spSlotList<SlotsProbeMethods>::Infos();
  const auto* table = static_cast<const void* const*>(scripted->MethodTable());
  EXPECT_EQ(table[kSumSlot], infos[kSumSlot].thunk);
  EXPECT_EQ(table[kScaleSlot], infos[kScaleSlot].thunk);
  EXPECT_EQ(table[kPokeSlot], reinterpret_cast<const void*>(&NativePoke));

  SlotsProbe* p = h.New(scripted);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Ops(p)->Sum(p, 3, -2, 200), 298200);  // (300 - 2) * 1000 + 200
  EXPECT_EQ(Ops(p)->Scale(p, 1.5f, 4), 8.0f);
  Ops(p)->Poke(p);  // not overridden: the native operation
  EXPECT_EQ(p->counter, 1);
  EXPECT_EQ(Ops(p)->Sixteen(p, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), 16);

  // The most derived script method wins; the rest is inherited.
  SlotsProbe* m = h.New(more);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Ops(m)->Sum(m, 3, -2, 200), 5);
  EXPECT_EQ(Ops(m)->Scale(m, 0.5f, 2), 3.0f);
  EXPECT_EQ(h.host()->GetScriptSvc()->stackPtr.get(),
            h.host()->GetScriptSvc()->stackBase.get() + kScriptStackTop);

  // A typed entry on an object of a class no script implements the slot
  // for answers the zero of its type.
  SlotsProbe* plain = h.New(SlotsProbeClass());
  ASSERT_NE(plain, nullptr);
  auto sum = reinterpret_cast<decltype(SlotsProbeMethods::Sum)>(const_cast<void*>(infos[kSumSlot].thunk));
  auto scale =
      reinterpret_cast<decltype(SlotsProbeMethods::Scale)>(const_cast<void*>(infos[kScaleSlot].thunk));
  auto poke = reinterpret_cast<decltype(SlotsProbeMethods::Poke)>(const_cast<void*>(infos[kPokeSlot].thunk));
  EXPECT_EQ(sum(plain, 1, 2, 3), 0);
  EXPECT_EQ(scale(plain, 1.0f, 2), 0.0f);
  poke(p);  // ScriptedProbe does not implement Poke either
  EXPECT_EQ(p->counter, 1);
  EXPECT_EQ(infos[kPokeSlot + 1].thunk, nullptr);  // Sixteen: no entry

  for (SlotsProbe* o : {p, m, plain}) o->vtbl->Release(o);
}

TEST(ScriptSlots, ASlotWithoutAnEntryCannotBeOverridden) {
  SlotsHost h;
  const std::string text =
      ".class \"Wide\"\n.super \"SlotsProbe\"\n.size 44\n.methods 48\n.supermethods 48\n.slot 47 0\n"
      ".method m args 16 locals 0 result 1\nm: PUSH0\nRETURNI\n";
  std::string error;
  EXPECT_EQ(DefineScriptClass(h.pool(), text, &error), nullptr);
  EXPECT_EQ(error, "class not made (error 12)");
  spClassTable* t = h.host()->GetSpClassTable();
  EXPECT_EQ(t->Ops()->FindClassByName(t, "Wide"), nullptr);
}

// OnUpdate (slot 19) counts its calls in the word at 40 and keeps its task.
const char* const kTicker = R"(
.class "ScriptTicker"
.super "Object"
.size 44
.methods 44
.supermethods 44
.slot 19 0
.method update args 0 locals 0 result 1
update:
    LOAD0
    ADDK 40
    DUP
    LDI
    PUSH1
    ADD
    SWAP
    STI
    PUSH1
    RETURNI
)";

TEST(ScriptSlots, AScriptOnUpdateRunsEachTick) {
  SlotsHost h;
  spClass* cls = h.Define(kTicker);
  ASSERT_NE(cls, nullptr);
  auto* o = h.New<SlotsProbe>(cls);  // an Object with a word at 40
  ASSERT_NE(o, nullptr);
  taskSvc* tasks = h.host()->GetTask();
  o->Ops()->OnAttach(o);
  // The host's sound service keeps an update task of its own.
  std::vector<taskRecord> records = TaskRecordsWithParameter(tasks, LowWord(o));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].priority, 0x18000u);
  EXPECT_EQ(records[0].parameter, LowWord(o));
  for (INT32 tick = 1; tick <= 3; ++tick) {
    tasks->Ops()->RunUpdateTasks(tasks, 0x10000, 0x1FFFF);
    EXPECT_EQ(o->counter, tick);
  }
  o->Ops()->OnDetach(o);
  tasks->Ops()->RunUpdateTasks(tasks, 0x10000, 0x1FFFF);
  EXPECT_EQ(o->counter, 3);
  o->vtbl->Release(o);
}

}  // namespace scslots_test
