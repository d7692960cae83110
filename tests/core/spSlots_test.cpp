// Slot lists and the method-table registry: every table struct's list lies
// member by member at 8 x its position and goes with the tables
// MakeStaticTable makes; words of every kind; the native adapters on a
// probe table (pointer-to-pointer arguments written back as words); literal
// texts as low copies; the registry under growth, forgetting and readers on
// other threads; and every class a host registers has recorded infos.
#include "core/kernel/spSlots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/files/Document.h"
#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osWinSvc.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandleSvc.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spTime.h"
#include "core/kernel/taskSvc.h"
#include "core/net/ComponentManager.h"
#include "core/net/IKemraComponent.h"
#include "core/net/inet.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/text/trStruct.h"
#include "platform/LowMemory.h"
#include "platform/ProgramImage.h"
#include "script/ScriptSvc.h"
#include "script/scSymbol.h"

// A probe table with a slot of each word kind, a pointer to a pointer, and
// one that does not pass as words.
struct SlotsWordProbe {
  INT16 a;
  UINT8 b;
  BOOL c;
  REAL d;
  const CHAR* e;
  INT32* f;
};
struct SlotsWordProbeMethods {
  INT32 (*Mix)(SlotsWordProbe* self, INT16 a, UINT8 b, BOOL c, REAL d, const CHAR* e, INT32* f);
  REAL (*Half)(SlotsWordProbe* self, REAL x);
  void (*Give)(SlotsWordProbe* self, void** out);
  int64_t (*Wide)(SlotsWordProbe* self);
};
SP_NATIVE_SLOT(SlotsWordProbeMethods, Wide);
SP_SLOT_LIST(SlotsWordProbeMethods, spNoSlots, Mix, Half, Give, Wide);

namespace {

INT32 ProbeMix(SlotsWordProbe* self, INT16 a, UINT8 b, BOOL c, REAL d, const CHAR* e, INT32* f) {
  *self = SlotsWordProbe{a, b, c, d, e, f};
  return -7;
}
REAL ProbeHalf(SlotsWordProbe*, REAL x) { return x / 2; }
void* g_slotsGiven = nullptr;
void ProbeGive(SlotsWordProbe*, void** out) {
  if (out) {
    EXPECT_EQ(*out, reinterpret_cast<void*>(0x1234));  // the word's value on the way in
    *out = g_slotsGiven;
  }
}

template <class T>
void ExpectListCoversTable(const char* name) {
  SCOPED_TRACE(name);
  const spSlotInfo* infos = spSlotList<T>::Infos();
  constexpr UINT32 n = spSlotList<T>::kCount;
  static_assert(n * 8 == sizeof(T));
  for (UINT32 i = 0; i < n; ++i) {
    EXPECT_EQ(infos[i].offset, 8 * i) << i;
    EXPECT_NE(infos[i].name, nullptr) << i;
    EXPECT_LE(infos[i].resultKind, rkReal) << i;
    EXPECT_EQ(infos[i].thunk != nullptr, infos[i].adapter && infos[i].argWords <= kMaxOverrideWords) << i;
  }
  // A table the engine makes of this struct is recorded with the list.
  const T* table = MakeStaticTable(T{});
  UINT32 count = 0;
  EXPECT_EQ(MethodTableInfos(table, &count), infos);
  EXPECT_EQ(count, n);
}

template <class... T>
struct TableTypes {};

template <class... T>
void ExpectListsCoverTables(TableTypes<T...>, const std::vector<const char*>& names) {
  size_t i = 0;
  (ExpectListCoversTable<T>(names[i++]), ...);
}

#define SLOTS_TEST_TABLES(...) ExpectListsCoverTables(TableTypes<__VA_ARGS__>{}, SlotsTestNames(#__VA_ARGS__))

std::vector<const char*> SlotsTestNames(const char* list) {
  static std::vector<std::string> kept;
  std::vector<const char*> names;
  std::string all(list);
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find(',', at);
    if (end == std::string::npos) end = all.size();
    std::string one = all.substr(at, end - at);
    one.erase(0, one.find_first_not_of(' '));
    kept.push_back(one);
    at = end + 1;
  }
  for (const std::string& s : kept) names.push_back(s.c_str());
  return names;
}

const spSlotInfo& InfoOf(const spSlotInfo* infos, UINT32 count, const char* name) {
  for (UINT32 i = 0; i < count; ++i)
    if (std::string(infos[i].name) == name) return infos[i];
  static const spSlotInfo none{};
  ADD_FAILURE() << "no slot " << name;
  return none;
}

}  // namespace

TEST(spSlots, EveryListLiesAtItsSlotsAndGoesWithItsTables) {
  SLOTS_TEST_TABLES(
      piComMethods, spHandleMethods, ObjectMethods, uArrayMethods, ModelArrayMethods, spObjRefTableMethods,
      uArrayClassMethods, StrTableMethods, spClassMethods, spInstanceMethods, spServiceMethods, mmSysMethods,
      mmLowMethods, mmHeapMethods, exSysMethods, PoolMethods, spClassTableMethods, spHandleSvcMethods,
      osWinSvcMethods, spTimeMethods, taskSvcMethods, trStructMethods, IKemraComponentMethods,
      ComponentManagerMethods, inetMethods, PackageMethods, KepFileMethods, fiSysMethods, DocumentMethods,
      FileTableMethods, fiFileMethods, fiMemoryStreamMethods, BytecodeMethods, DebugcodeMethods,
      BytecodeClassMethods, scSymbolMethods, ScriptSvcMethods, SlotsWordProbeMethods);
}

TEST(spSlots, SlotsCarryTheirWordsAndResultKinds) {
  struct Case {
    const spSlotInfo* infos;
    UINT32 count;
    const char* slot;
    UINT32 position;
    UINT8 argWords;
    UINT8 resultKind;
    bool scriptable;  // has an entry and an adapter
  };
  using O = spSlotList<ObjectMethods>;
  using F = spSlotList<fiSysMethods>;
  using W = spSlotList<osWinSvcMethods>;
  using T = spSlotList<trStructMethods>;
  using S = spSlotList<spTimeMethods>;
  using I = spSlotList<spInstanceMethods>;
  using C = spSlotList<spClassMethods>;
  const Case cases[] = {
      // table          slot                  position words kind         scriptable
      {O::Infos(), O::kCount, "QueryInterface", 0, 2, rkInteger, true},
      {O::Infos(), O::kCount, "OnUpdate", 19, 0, rkInteger, true},
      {O::Infos(), O::kCount, "OnCommand", 21, 4, rkInteger, true},
      {O::Infos(), O::kCount, "ListCopy", 43, 1, rkInteger, true},
      {S::Infos(), S::kCount, "GetTime", 18, 0, rkReal, true},
      {I::Infos(), I::kCount, "GetPool", 8, 0, rkInteger, true},
      {C::Infos(), C::kCount, "GetUuid", 11, 1, rkNone, true},
      {F::Infos(), F::kCount, "WalkFolderTree", 58, 3, rkInteger, false},  // a native callback
      {T::Infos(), T::kCount, "RestoreState", 41, 1, rkNone, false},       // a structure by value
      {W::Infos(), W::kCount, "GetFrameWindow", 49, 0, rkInteger, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    const spSlotInfo& info = InfoOf(c.infos, c.count, c.slot);
    EXPECT_EQ(&info - c.infos, static_cast<ptrdiff_t>(c.position));
    EXPECT_EQ(info.argWords, c.argWords);
    EXPECT_EQ(info.resultKind, c.resultKind);
    EXPECT_EQ(info.thunk != nullptr, c.scriptable);
    EXPECT_EQ(info.adapter != nullptr, c.scriptable);
  }
  // The window framework's 30 slots are native only.
  for (UINT32 i = 18; i < 48; ++i) {
    EXPECT_EQ(W::Infos()[i].thunk, nullptr);
    EXPECT_EQ(W::Infos()[i].adapter, nullptr);
  }
  EXPECT_EQ(spSlotList<SlotsWordProbeMethods>::Infos()[3].adapter, nullptr);
}

TEST(spSlots, WordsOfEveryKind) {
  enum Small : UINT8 { kSmallMax = 200 };
  void* low = platform::LowAlloc(16);
  EXPECT_EQ(spToWord<INT16>(-2), 0xFFFFFFFEu);  // sign-extended
  EXPECT_EQ(spToWord<INT8>(-128), 0xFFFFFF80u);
  EXPECT_EQ(spToWord<UINT8>(200), 200u);  // zero-extended
  EXPECT_EQ(spToWord<UINT16>(0xFFFF), 0xFFFFu);
  EXPECT_EQ(spToWord<BOOL>(TRUE), 1u);
  EXPECT_EQ(spToWord<bool>(true), 1u);
  EXPECT_EQ(spToWord<Small>(kSmallMax), 200u);
  EXPECT_EQ(spToWord<REAL>(-1.5f), 0xBFC00000u);  // by bit pattern
  EXPECT_EQ(spToWord<void*>(nullptr), 0u);
  EXPECT_EQ(spToWord<void*>(low), LowWord(low));
  EXPECT_EQ(spFromWord<INT16>(0x1234FFFEu), -2);  // cut back
  EXPECT_EQ(spFromWord<UINT8>(0x1FFu), 0xFF);
  EXPECT_EQ(spFromWord<Small>(200u), kSmallMax);
  EXPECT_EQ(spFromWord<REAL>(0xBFC00000u), -1.5f);
  EXPECT_EQ(spFromWord<void*>(LowWord(low)), low);
  EXPECT_EQ(spFromWord<const CHAR*>(0u), nullptr);
  platform::LowFree(low);
}

TEST(spSlots, LiteralTextsPassAsLowCopies) {
  const CHAR* literal = "a literal of the program";
  ASSERT_FALSE(platform::IsLow(literal));
  EXPECT_TRUE(platform::InProgramImage(literal));
  const UINT32 word = spToWord<const CHAR*>(literal);
  EXPECT_STREQ(FromLowWord<const CHAR>(word), literal);
  EXPECT_EQ(spToWord<const CHAR*>(literal), word);  // one copy per literal
  EXPECT_NE(spToWord<const CHAR*>("another literal"), word);
  // A low text passes as it is.
  auto* text = static_cast<CHAR*>(platform::LowAlloc(8));
  EXPECT_EQ(spToWord<const CHAR*>(text), LowWord(text));
  platform::LowFree(text);
  // Writable and heap memory is no literal (such a text aborts as ptr32 does).
  static CHAR writable[8] = "text";
  std::string heap = "a text on the heap, longer than the short-string buffer";
  EXPECT_FALSE(platform::InProgramImage(writable));
  EXPECT_FALSE(platform::InProgramImage(heap.c_str()));
  EXPECT_FALSE(platform::InProgramImage(nullptr));
}

TEST(spSlots, AdaptersCallWithWordsAndStoreByKind) {
  const spSlotInfo* infos = spSlotList<SlotsWordProbeMethods>::Infos();
  SlotsWordProbe probe{};
  auto* out = static_cast<UINT32*>(platform::LowAlloc(8));
  const UINT32 words[] = {0x0001FFFEu, 0x1FFu, 1u, 0x40200000u, spToWord<const CHAR*>("text"), LowWord(out)};
  scCallRecord record{6, 1, 0xEEEEEEEEu};
  infos[0].adapter(reinterpret_cast<const void*>(&ProbeMix), &probe, words, &record);
  EXPECT_EQ(probe.a, -2);
  EXPECT_EQ(probe.b, 0xFF);
  EXPECT_EQ(probe.c, TRUE);
  EXPECT_EQ(probe.d, 2.5f);
  EXPECT_STREQ(probe.e, "text");
  EXPECT_EQ(probe.f, reinterpret_cast<INT32*>(out));
  EXPECT_EQ(record.value, 0xFFFFFFF9u);
  // A CALL (no result kind) stores nothing; a float result is its bit pattern.
  record = {6, 0, 0xEEEEEEEEu};
  infos[0].adapter(reinterpret_cast<const void*>(&ProbeMix), &probe, words, &record);
  EXPECT_EQ(record.value, 0xEEEEEEEEu);
  const UINT32 half[] = {spToWord<REAL>(3.0f)};
  record = {1, 2, 0};
  infos[1].adapter(reinterpret_cast<const void*>(&ProbeHalf), &probe, half, &record);
  EXPECT_EQ(record.value, spToWord<REAL>(1.5f));
  // A pointer to a pointer: the operation writes a native pointer, the
  // script's word gets it narrowed, the word after it stays.
  g_slotsGiven = out + 1;
  out[0] = 0x1234;
  out[1] = 0xABCD;
  const UINT32 give[] = {LowWord(out)};
  infos[2].adapter(reinterpret_cast<const void*>(&ProbeGive), &probe, give, &record);
  EXPECT_EQ(out[0], LowWord(out + 1));
  EXPECT_EQ(out[1], 0xABCDu);
  const UINT32 none[] = {0};
  infos[2].adapter(reinterpret_cast<const void*>(&ProbeGive), &probe, none, &record);
  platform::LowFree(out);
}

TEST(spSlots, RegistryGrowsForgetsAndReadsWithoutALock) {
  static uint64_t fake[3000];  // addresses of tables the test records
  const spSlotInfo* infos = spSlotList<piComMethods>::Infos();
  for (UINT32 i = 0; i < 3000; ++i) RecordMethodTable(&fake[i], i + 1, i % 2 ? infos : nullptr);
  for (UINT32 i = 0; i < 3000; i += 2) ForgetMethodTable(&fake[i]);
  RecordMethodTable(&fake[1], 77, nullptr);  // recorded again, with other values
  for (UINT32 i = 0; i < 3000; ++i) {
    UINT32 slots = 0, count = 0;
    const bool kept = i % 2 == 1;
    ASSERT_EQ(MethodTableSlots(&fake[i], &slots), kept ? TRUE : FALSE) << i;
    if (!kept) continue;
    EXPECT_EQ(slots, i == 1 ? 77u : i + 1) << i;
    EXPECT_EQ(MethodTableInfos(&fake[i], &count), i == 1 ? nullptr : infos) << i;
    EXPECT_EQ(count, i == 1 ? 0u : i + 1) << i;
  }
  UINT32 slots = 5;
  EXPECT_FALSE(MethodTableSlots(nullptr, &slots));
  EXPECT_EQ(MethodTableInfos(reinterpret_cast<const void*>(1), &slots), nullptr);
  EXPECT_EQ(slots, 0u);

  // Readers on other threads always find the tables that stay while a
  // writer records and forgets others (growing the registry meanwhile).
  std::atomic<bool> done{false};
  std::atomic<UINT32> misses{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r)
    readers.emplace_back([&] {
      while (!done.load()) {
        for (UINT32 i = 1; i < 3000; i += 2) {
          UINT32 n = 0;
          if (!MethodTableSlots(&fake[i], &n) || n != (i == 1 ? 77u : i + 1)) misses.fetch_add(1);
        }
      }
    });
  static uint64_t churn[4000];
  for (int round = 0; round < 5; ++round) {
    for (uint64_t& t : churn) RecordMethodTable(&t, 3);
    for (uint64_t& t : churn) ForgetMethodTable(&t);
  }
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(misses.load(), 0u);
  for (UINT32 i = 1; i < 3000; i += 2) ForgetMethodTable(&fake[i]);
}

TEST(spSlots, EveryRegisteredClassHasRecordedInfos) {
  spInstance* host = spInstance::Create();
  host->Init();
  spClassTable* table = host->GetSpClassTable();
  table->Ops()->InitAuthoringClasses(table);
  ASSERT_GT(table->count, 1);
  for (INT32 i = 1; i < table->count; ++i) {
    spClass* cls = table->Entry(i);
    if (!cls) continue;
    SCOPED_TRACE(cls->className.get());
    UINT32 slots = 0, count = 0;
    // The objects' table, then the descriptor's own.
    for (const void* t : {cls->MethodTable(), static_cast<const void*>(cls->vtbl.get())}) {
      ASSERT_NE(t, nullptr);
      ASSERT_TRUE(MethodTableSlots(t, &slots));
      EXPECT_NE(MethodTableInfos(t, &count), nullptr);
      EXPECT_EQ(count, slots);
    }
    EXPECT_GE(count, 12u);
  }
  // The host, and every service it started.
  UINT32 count = 0;
  EXPECT_NE(MethodTableInfos(host->vtbl.get(), &count), nullptr);
  EXPECT_EQ(count, 9u);
  for (INT32 id = 0; id < 64; ++id) {
    auto* svc = static_cast<piCom*>(host->GetService(id));
    if (!svc) continue;
    SCOPED_TRACE(id);
    EXPECT_NE(MethodTableInfos(svc->vtbl.get(), &count), nullptr);
  }
  host->vtbl->Release(host);
}
