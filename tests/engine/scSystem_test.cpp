// The system module (service 21) as scripts reach it: each call goes through
// an assembled script method and the machine's method-count check, so the
// slot numbers are the ones compiled scripts use.
#include "script/scSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/mmHeap.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/sound/wave.h"
#include "platform/LowMemory.h"
#include "support/BuiltinCallHost.h"
#include "support/EngineProbes.h"
#include "support/TestHost.h"

namespace {

constexpr UINT32 kSysObjIsA = 18, kSysFindClass = 19, kSysFireEvent = 20, kSysFireEventStr = 21,
                 kSysNavigate = 22, kSysSetStatusText = 23, kSysGetService = 24, kSysPreloadURL = 25,
                 kSysSetCursor = 26, kSysObjIsAPtr = 27, kSysFindClassStr = 28, kSysSoundControl = 29,
                 kSysTrace = 30, kSysDumpTree = 31, kSysSetUpdatePriority = 32, kSysPostURL = 33,
                 kSysCanPost = 34, kSysGetComponent = 35;

class SystemHost : public BuiltinCallHost {
 public:
  scSystem* system() const { return static_cast<scSystem*>(svc()->builtin.Sys.get()); }
  BuiltinOutcome Call(UINT32 slot, BuiltinCall kind, std::vector<UINT32> args) {
    return BuiltinCallHost::Call(kBuiltinSys, slot, kind, std::move(args));
  }
  UINT32 Answer(UINT32 slot, BuiltinCall kind, std::vector<UINT32> args) {
    return BuiltinCallHost::Answer(kBuiltinSys, slot, kind, std::move(args));
  }
  INT32 Fault(UINT32 slot, BuiltinCall kind, std::vector<UINT32> args) {
    return BuiltinCallHost::Fault(kBuiltinSys, slot, kind, std::move(args));
  }
  // A text in a block of the test's pool, as a script word.
  UINT32 Text(const char* text) {
    auto* p = static_cast<CHAR*>(pool()->vtbl->Alloc(pool(), static_cast<UINT32>(std::strlen(text) + 1), 0));
    std::strcpy(p, text);
    return W(p);
  }
  // The handle of a text in the test pool's string table.
  strHandle Handle(const char* text) {
    StrTable* table = StrTableOfPool(pool());
    strHandle handle = 0;
    table->Ops()->Add(table, text, &handle);
    return handle;
  }
  spClass* Class(const char* name) const { return classes()->Ops()->FindClassByName(classes(), name); }
};

TEST(scSystem, IsService21WithItsSlotCountInItsTag) {
  SystemHost h;
  scSystem* system = h.system();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(h.host()->GetService(spSvcSYSTEM), system);
  EXPECT_EQ(BlockHeader(system)->tag, scSystemNumMethods);
  EXPECT_EQ(BlockHeader(system)->size, 12u);
  EXPECT_EQ(h.Answer(kSysGetComponent, kInt, {0}), 0u);
  EXPECT_EQ(h.Call(scSystemNumMethods, kInt, {0}).error, exErrBadAddress);
  EXPECT_FALSE(h.svc()->running);
}

// Every slot by number with ordinary arguments: the answers of the
// lookups, and the slots that hand texts on or do nothing here answering
// without a fault.
TEST(scSystem, EverySlotAnswersByItsNumber) {
  SystemHost h;
  spHandle* object = h.New(ObjectClass());
  ASSERT_NE(object, nullptr);
  const UINT32 obj = h.W(object), url = h.Text("page.html"), name = h.Text("Object");
  struct Row {
    const char* what;
    UINT32 slot;
    BuiltinCall kind;
    std::vector<UINT32> args;
    UINT32 answer;  // for kInt
  };
  const Row rows[] = {
      {"ObjIsA", kSysObjIsA, kInt, {obj, h.Handle("Object")}, TRUE},
      {"FindClass", kSysFindClass, kInt, {h.Handle("Object")}, h.W(ObjectClass())},
      {"FireEvent", kSysFireEvent, kVoid, {obj, h.Handle("clicked")}, 0},
      {"FireEvent without an object", kSysFireEvent, kVoid, {0, h.Handle("clicked")}, 0},
      {"FireEventStr", kSysFireEventStr, kVoid, {url}, 0},
      {"Navigate", kSysNavigate, kVoid, {url, 0}, 0},
      {"SetStatusText", kSysSetStatusText, kVoid, {url}, 0},
      {"GetService of the math module",
       kSysGetService,
       kInt,
       {spSvcMATH},
       h.W(h.host()->GetService(spSvcMATH))},
      {"GetService past the array", kSysGetService, kInt, {spSvcMAX}, 0},
      {"GetService of a negative id", kSysGetService, kInt, {0xFFFFFFFFu}, 0},
      {"PreloadURL", kSysPreloadURL, kInt, {url, obj, 0, prufGet}, 0},
      {"SetCursor", kSysSetCursor, kVoid, {cursHand}, 0},
      {"ObjIsAPtr", kSysObjIsAPtr, kInt, {obj, h.W(h.Class("spHandle"))}, TRUE},
      {"FindClassStr", kSysFindClassStr, kInt, {name}, h.W(ObjectClass())},
      {"FindClassStr of no class", kSysFindClassStr, kInt, {h.Text("NoSuchClass")}, 0},
      {"SoundControl outside 1 to 3", kSysSoundControl, kInt, {4}, FALSE},
      {"Trace", kSysTrace, kVoid, {url}, 0},
      {"DumpTree", kSysDumpTree, kVoid, {obj}, 0},
      {"SetUpdatePriority", kSysSetUpdatePriority, kVoid, {obj, scTaskNormal}, 0},
      {"PostURL", kSysPostURL, kInt, {url, url, obj, 0, 0}, 0},
      {"GetComponent of no component", kSysGetComponent, kInt, {h.Text("nosuch")}, 0},
  };
  mmSys* mm = h.host()->GetMmSys();
  const INT32 texts = LiveBlocksTagged(mm, FourCC("Str "));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    UINT32 answer = h.Answer(r.slot, r.kind, r.args);
    if (r.kind == kInt) {
      EXPECT_EQ(answer, r.answer);
    }
  }
  EXPECT_EQ(LiveBlocksTagged(mm, FourCC("Str ")), texts);  // Navigate freed the resolved location
}

// ObjIsA walks the superclasses and compares names in their own letter
// case; a word that is no live engine object is of no class.
TEST(scSystem, ObjIsAIsCaseSensitiveAndFalseForNonObjects) {
  SystemHost h;
  spHandle* object = h.New(ObjectClass());
  void* block = h.pool()->vtbl->Alloc(h.pool(), 40, 0);
  UINT32 stackWord = 0;
  struct Row {
    const char* what;
    UINT32 obj;
    const char* className;  // ObjIsA's name; ObjIsAPtr takes the class of that name
    UINT32 isA, isAPtr;
  };
  const Row rows[] = {
      {"its own class", h.W(object), "Object", TRUE, TRUE},
      {"a superclass", h.W(object), "spHandle", TRUE, TRUE},
      {"a superclass in other letter case", h.W(object), "sphandle", FALSE, FALSE},
      {"a subclass", h.W(object), "Geometry", FALSE, FALSE},
      {"null", 0, "Object", FALSE, FALSE},
      {"a block that is no object", h.W(block), "Object", FALSE, FALSE},
      {"an interior pointer", h.W(object) + 4, "Object", FALSE, FALSE},
      {"a stack word", h.W(&stackWord), "Object", FALSE, FALSE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(h.Answer(kSysObjIsA, kInt, {r.obj, h.Handle(r.className)}), r.isA);
    EXPECT_EQ(h.Answer(kSysObjIsAPtr, kInt, {r.obj, h.W(h.Class(r.className))}), r.isAPtr);
  }
}

// CanPost clears the three flags after size, within size bytes and never
// past the 16-byte record; a record outside writable engine memory raises 17.
TEST(scSystem, CanPostClearsOnlyWithinTheRecord) {
  SystemHost h;
  struct Row {
    UINT32 size;
    size_t clearedTo;  // bytes 4 to clearedTo become 0
  };
  const Row rows[] = {{16, 16}, {1000, 16}, {10, 10}, {4, 4}, {0, 4}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.size);
    auto* bytes = static_cast<UINT8*>(h.pool()->vtbl->Alloc(h.pool(), 32, 0));
    std::memset(bytes, 0xAB, 32);
    std::memcpy(bytes, &r.size, 4);
    h.Answer(kSysCanPost, kVoid, {h.W(bytes)});
    UINT32 size = 0;
    std::memcpy(&size, bytes, 4);
    EXPECT_EQ(size, r.size);
    for (size_t i = 4; i < 32; ++i) EXPECT_EQ(bytes[i], i < r.clearedTo ? 0 : 0xAB) << "byte " << i;
  }
  auto* readOnly = static_cast<UINT32*>(platform::StaticAlloc(16, 4));
  *readOnly = 16;
  EXPECT_EQ(h.Fault(kSysCanPost, kVoid, {h.W(readOnly)}), 17);
  EXPECT_EQ(h.Fault(kSysCanPost, kVoid, {0}), 17);
}

// Texts must end within engine memory the machine may read, else 17.
TEST(scSystem, TextsOutsideEngineMemoryRaise17) {
  SystemHost h;
  const UINT32 lowWord = 0x10u;
  const UINT32 slots[] = {kSysFireEventStr, kSysSetStatusText, kSysFindClassStr, kSysGetComponent};
  for (UINT32 slot : slots) {
    EXPECT_EQ(h.Fault(slot, slot == kSysFindClassStr || slot == kSysGetComponent ? kInt : kVoid, {lowWord}),
              17)
        << "slot " << slot;
  }
  EXPECT_EQ(h.Fault(kSysNavigate, kVoid, {lowWord, 0}), 17);
  EXPECT_EQ(h.Fault(kSysNavigate, kVoid, {h.Text("a.html"), lowWord}), 17);
  EXPECT_EQ(h.Fault(kSysFireEvent, kVoid, {lowWord, h.Handle("clicked")}), 17);
  // A text that is still readable in the static region passes.
  auto* stat = static_cast<CHAR*>(platform::StaticAlloc(8, 4));
  std::strcpy(stat, "Object");
  EXPECT_EQ(h.Answer(kSysFindClassStr, kInt, {h.W(stat)}), h.W(ObjectClass()));
}

// Open, close and query are the sound service's control commands 1 to 3:
// its open count follows them. Without a sound service every value answers FALSE.
TEST(scSystem, SoundControlDrivesTheSoundServicesOpenCount) {
  SystemHost h;
  wave* sound = h.host()->GetWave();
  ASSERT_NE(sound, nullptr);
  const INT32 open = sound->openCount;
  EXPECT_EQ(h.Answer(kSysSoundControl, kInt, {sceOpen}), TRUE);
  EXPECT_EQ(sound->openCount, open + 1);
  EXPECT_EQ(h.Answer(kSysSoundControl, kInt, {sceQuery}), TRUE);
  EXPECT_EQ(h.Answer(kSysSoundControl, kInt, {sceClose}), TRUE);
  EXPECT_EQ(sound->openCount, open);
  EXPECT_EQ(h.Answer(kSysSoundControl, kInt, {0}), FALSE);
  EXPECT_EQ(sound->openCount, open);

  h.host()->SetService(spSvcWAVE, nullptr);
  EXPECT_EQ(h.Answer(kSysSoundControl, kInt, {sceOpen}), FALSE);
  h.host()->SetService(spSvcWAVE, sound);
}

}  // namespace
