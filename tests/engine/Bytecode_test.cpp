// Compiled script objects: images made with NewSized, the classes they
// register (directly and through a saved and reloaded pool), their method
// tables, the Debugcode tables, marking for web files and the checks of a
// loaded image.
#include "core/kernel/Bytecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "generic/Words.h"
#include "platform/LowMemory.h"
#include "script/ScriptSvc.h"
#include "script/scOpcodes.h"
#include "script/scVerify.h"
#include "support/ByteStream.h"
#include "support/EngineProbes.h"
#include "support/HexBytes.h"
#include "support/TestHost.h"
#include "support/scAssembler.h"

namespace {

// A whole host with the authoring classes registered.
class ScriptHost {
 public:
  ScriptHost() : host_(spInstance::Create()) {
    host_->Init();
    spClassTable* t = table();
    t->Ops()->InitAuthoringClasses(t);
  }
  ~ScriptHost() { host_->vtbl->Release(host_); }
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  spClassTable* table() const { return host_->GetSpClassTable(); }
  const std::string& message() const { return message_; }
  INT32 LiveBlocks() const {
    INT32 n = 0;
    mmBlockWalker walk(host_->GetMmSys()->heap);
    while (mmBlockHeader* h = walk.Next()) n += h->refCount != 0;
    return n;
  }
  spClass* Find(const char* name) const { return table()->Ops()->FindClassByName(table(), name); }
  Pool* NewPool() const {
    mmSys* mm = host_->GetMmSys();
    return mm->vtbl->NewPool(mm);
  }
  INT32 Load(const std::vector<UINT8>& bytes, Pool** out) const {
    mmSys* mm = host_->GetMmSys();
    ByteStream in(bytes);
    *out = nullptr;
    auto [code, text] = RaisedWithMessage([&] { *out = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr); });
    message_ = text;
    return code;
  }

 private:
  spInstance* host_;
  mutable std::string message_;
};

// What an image holds; every method entry shares one body (by default RETURN).
struct ImageSpec {
  std::string name;
  std::string super;
  UINT32 numMethods = 0;
  UINT32 numSuperMethods = 0;
  UINT32 instanceSize = 40;
  std::vector<UINT32> implemented;  // slots with a method entry, in entry order
  std::string body = "RETURN";
  UINT32 result = 0;  // the entries' result kind
  UINT32 args = 0;    // the entries' argument words
};

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The image in the assembler's words: every method entry shares one RETURN.
std::string Source(const ImageSpec& s) {
  std::string text = ".class " + Quoted(s.name) + "\n.super " + Quoted(s.super) + "\n";
  text += ".size " + std::to_string(s.instanceSize) + "\n.methods " + std::to_string(s.numMethods) +
          "\n.supermethods " + std::to_string(s.numSuperMethods) + "\n";
  text += ".uuid {12345678-0001-0002-0304-05060708090a}\n";
  for (size_t e = 0; e < s.implemented.size(); ++e) {
    text += ".slot " + std::to_string(s.implemented[e]) + " " + std::to_string(e) + "\n";
    text +=
        ".method body args " + std::to_string(s.args) + " locals 0 result " + std::to_string(s.result) + "\n";
  }
  return text + "body: " + s.body + "\n";
}

// A Bytecode made by NewSized and filled with the assembled image.
Bytecode* NewImage(Pool* pool, const ImageSpec& s) {
  std::vector<UINT8> bytes;
  std::string error;
  EXPECT_TRUE(scAssemble(Source(s), &bytes, &error)) << error;
  if (bytes.size() < sizeof(Bytecode)) return nullptr;
  spClass* cls = BytecodeClassDesc();
  auto* ops = static_cast<const BytecodeClassMethods*>(cls->vtbl.get());
  auto* b = reinterpret_cast<Bytecode*>(
      ops->NewSized(cls, pool, static_cast<UINT32>(bytes.size() - sizeof(Bytecode))));
  std::memcpy(b->Bytes() + 4, bytes.data() + 4, bytes.size() - 4);  // the method-table word stays
  return b;
}

BOOL CreateClass(Bytecode* b, Pool* pool) { return b->vtbl->CreateClassObj(b, pool); }

const void* const* TableOf(const spClass* cls) { return static_cast<const void* const*>(cls->MethodTable()); }

UINT32 SlotsOf(const spClass* cls) {
  UINT32 n = 0;
  EXPECT_TRUE(MethodTableSlots(cls->MethodTable(), &n));
  return n;
}

// The override entry of a slot: the typed entry of the native base class
// (whose table is nativeBase) below its slot count, the untyped script entry
// beyond it.
const void* OverrideEntry(UINT32 slot, const void* nativeBase) {
  UINT32 count = 0;
  const spSlotInfo* infos = MethodTableInfos(nativeBase, &count);
  return slot < count ? infos[slot].thunk : ScriptMethodThunk(slot);
}

// Every entry of the class's table: the override entry in exactly the
// slots that `scripted` names, the superclass's entry (or unset) elsewhere;
// the native base's table is the superclass's own or nativeBase.
void ExpectTable(const spClass* cls, const std::vector<UINT32>& scripted, const void* const* super,
                 UINT32 superSlots, const void* nativeBase = nullptr) {
  const UINT32 n = SlotsOf(cls);
  for (UINT32 i = 0; i < n; ++i) {
    bool mine = std::find(scripted.begin(), scripted.end(), i) != scripted.end();
    const void* want = mine             ? OverrideEntry(i, nativeBase ? nativeBase : super)
                       : i < superSlots ? super[i]
                                        : nullptr;
    EXPECT_EQ(TableOf(cls)[i], want) << cls->className.get() << " slot " << i;
  }
}

// A Debugcode for the image: line records, then context records.
Debugcode* NewDebug(Pool* pool, Bytecode* code, const std::vector<scDebugRange>& lines,
                    const std::vector<scDebugRange>& contexts, const char* file) {
  spClass* cls = DebugcodeClassDesc();
  auto* ops = static_cast<const BytecodeClassMethods*>(cls->vtbl.get());
  const UINT32 bytes = static_cast<UINT32>((lines.size() + contexts.size()) * sizeof(scDebugRange));
  auto* d = reinterpret_cast<Debugcode*>(ops->NewSized(cls, pool, bytes));
  d->byteCode = code;
  d->offSymInfo = sizeof(Debugcode) + static_cast<UINT32>(lines.size() * sizeof(scDebugRange));
  if (!lines.empty())
    std::memcpy(reinterpret_cast<UINT8*>(d) + sizeof(Debugcode), lines.data(), lines.size() * 12);
  if (!contexts.empty())
    std::memcpy(reinterpret_cast<UINT8*>(d) + d->offSymInfo, contexts.data(), contexts.size() * 12);
  if (file) {
    strHandle h = 0;
    pool->root0 = StrTable::Add(StrTableOfPool(pool), file, &h);
    d->filename = h;
  }
  code->debugObj = d;
  return d;
}

std::vector<UINT8> Save(Pool* pool, MarkArgs* args) {
  ByteStream out;
  EXPECT_EQ(RaisedCode([&] { pool->vtbl->WriteToStream(pool, &out, args); }), exErrNone);
  return out.bytes;
}

// The first block of a class in a pool.
template <class T>
T* FirstOf(Pool* pool, spClass* cls) {
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount && h->pool.get() == pool && (h->flags & mmfObject) && FromLowWord<spClass>(h->tag) == cls)
      return static_cast<T*>(BlockData(h));
  return nullptr;
}

TEST(BytecodeTest, LayoutsAndDescriptors) {
  for (spClass* cls : {BytecodeClassDesc(), DebugcodeClassDesc()}) {
    EXPECT_TRUE(cls->flags & spfVariable) << cls->className.get();
    EXPECT_EQ(SlotsOf(cls), static_cast<UINT32>(methNumspHandle + 4));
  }
  EXPECT_EQ(BytecodeClassDesc()->instanceSize, 92u);
  EXPECT_EQ(DebugcodeClassDesc()->instanceSize, 20u);
  ScriptHost h;
  EXPECT_EQ(h.Find("Bytecode"), BytecodeClassDesc());
  EXPECT_EQ(h.Find("Debugcode"), DebugcodeClassDesc());
  // NewSized: fixed part cleared, extra bytes left, class-code flag on a Bytecode only.
  Pool* pool = h.NewPool();
  Bytecode* b = NewImage(pool, {"Walker", "Object", 20, 20, 44, {}});
  Debugcode* d = NewDebug(pool, b, {}, {}, nullptr);
  EXPECT_EQ(BlockHeader(b)->flags & (mmfObject | mmfClassCode), mmfObject | mmfClassCode);
  EXPECT_EQ(BlockHeader(d)->flags & (mmfObject | mmfClassCode), mmfObject);
  EXPECT_EQ(b->vtbl.get(), Bytecode::MethodTable());
  EXPECT_EQ(b->classRec.get(), nullptr);
}

TEST(BytecodeTest, OverrideEntriesAreDistinctAndRefuseNativeCalls) {
  for (UINT32 i = 0; i < kMaxScriptSlots; ++i) {
    ASSERT_NE(ScriptMethodThunk(i), nullptr);
    if (i) {
      EXPECT_NE(ScriptMethodThunk(i), ScriptMethodThunk(i - 1));
    }
  }
  EXPECT_EQ(ScriptMethodThunk(kMaxScriptSlots), nullptr);
  ScriptHost h;
  auto entry = reinterpret_cast<void (*)()>(const_cast<void*>(ScriptMethodThunk(17)));
  EXPECT_EQ(RaisedCode([&] { entry(); }), exErrInvalidParam);
}

// Slots 28 and 29 of Object's operations (Head and Tail: no arguments, a
// pointer result) are not called while an object is made or released, so a
// script may take them in these tests.
constexpr UINT32 kSlotA = 28, kSlotB = 29;
// Slot 17, OnAttach: no arguments, no result.
constexpr UINT32 kSlotVoid = 17;

TEST(BytecodeTest, SavedImagesMakeTheirClassesInAFreshHost) {
  std::vector<UINT8> bytes;
  const UINT32 objectSlots = SlotsOf(ObjectClass());
  const UINT32 walkerSlots = objectSlots + 2, runnerSlots = walkerSlots + 1;
  {
    ScriptHost saving;
    Pool* pool = saving.NewPool();
    Bytecode* walker = NewImage(
        pool,
        {"Walker", "Object", walkerSlots, objectSlots, 44, {kSlotA, objectSlots}, "PUSHS 4242\nRETURNI", 1});
    // One pointer field of its own at 40.
    auto* info = static_cast<spClassInfo*>(pool->vtbl->Alloc(pool, ClassInfoLength(1, 0), FourCC("Info")));
    *info = spClassInfo{1, 0, static_cast<INT32>(walkerSlots)};
    info->HandleOffsets()[0] = 40 / 4 * 16;
    walker->hClassInfo = info;
    NewDebug(pool, walker, {{7, 0, 3}}, {}, "walker.kss");
    Bytecode* runner = NewImage(
        pool, {"Runner", "Walker", runnerSlots, walkerSlots, 48, {kSlotB, walkerSlots}, "RETURN", 1});
    walker->nextCode = runner;
    ASSERT_TRUE(CreateClass(walker, pool));
    ASSERT_TRUE(CreateClass(runner, pool));
    pool->root4 = walker;
    bytes = Save(pool, nullptr);
    pool->vtbl->Release(pool);  // a host's end frees its pools' blocks but unloads nothing
  }
  ScriptHost loading;
  EXPECT_EQ(loading.Find("Walker"), nullptr);
  Pool* pool = nullptr;
  ASSERT_EQ(loading.Load(bytes, &pool), 0);
  spClass* walker = loading.Find("Walker");
  spClass* runner = loading.Find("Runner");
  ASSERT_NE(walker, nullptr);
  ASSERT_NE(runner, nullptr);
  EXPECT_EQ(walker->superClass.get(), loading.Find("Object"));
  EXPECT_EQ(runner->superClass.get(), walker);
  EXPECT_EQ(walker->instanceSize, 44u);
  EXPECT_EQ(walker->guid->Data1, 0x12345678u);
  ASSERT_NE(ScriptClassOf(walker), nullptr);
  EXPECT_FALSE(ScriptClassOf(walker)->info->stale);
  EXPECT_EQ(ScriptClassOf(ObjectClass()), nullptr);

  // The loaded image is the class's code, with its class information.
  auto* code = static_cast<Bytecode*>(walker->byteCode.get());
  EXPECT_EQ(code, pool->root4.get());
  EXPECT_EQ(code->classRec.get(), walker);
  EXPECT_EQ(walker->numHandleOffsets, 1);
  EXPECT_EQ(walker->numMethods, static_cast<INT32>(walkerSlots));
  EXPECT_EQ(code->nextCode.get(), runner->byteCode.get());
  ASSERT_NE(code->debugObj.get(), nullptr);
  CHAR file[32];
  code->debugObj->vtbl->GetFilename(code->debugObj, file, sizeof file);
  EXPECT_STREQ(file, "walker.kss");

  // Marks in exactly the implemented slots; the superclass's entries elsewhere.
  ExpectTable(walker, {kSlotA, objectSlots}, TableOf(ObjectClass()), objectSlots);
  ExpectTable(runner, {kSlotA, objectSlots, kSlotB, walkerSlots}, TableOf(ObjectClass()), objectSlots);
  // The slots' infos go with the table: Object's below its count, the
  // script entry with the method entry's kind beyond it.
  UINT32 count = 0;
  const spSlotInfo* infos = MethodTableInfos(runner->MethodTable(), &count);
  ASSERT_EQ(count, runnerSlots);
  EXPECT_STREQ(infos[kSlotA].name, "Head");
  EXPECT_NE(infos[kSlotA].adapter, nullptr);
  EXPECT_EQ(infos[objectSlots].thunk, ScriptMethodThunk(objectSlots));
  EXPECT_EQ(infos[objectSlots].adapter, nullptr);
  EXPECT_EQ(infos[objectSlots].resultKind, rkInteger);
  EXPECT_EQ(infos[walkerSlots].resultKind, rkInteger);
  const void* runnerTable = runner->MethodTable();

  // Objects by name.
  spHandle* obj = runner->vtbl->New(runner, pool);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(static_cast<const void*>(obj->vtbl.get()), runner->MethodTable());
  EXPECT_TRUE(obj->IsA(loading.Find("Object")));
  EXPECT_EQ(BlockHeader(obj)->size, 48u);
  // A slot only the superclass implements runs the superclass's method.
  UINT32 args[1] = {0};
  scCallRecord record{};
  EXPECT_EQ(RaisedCode([&] { DispatchMethod(obj, args, &record, kSlotA, nullptr); }), exErrNone);
  EXPECT_EQ(record.kind & 1, 1);
  EXPECT_EQ(record.value, 4242u);
  obj->vtbl->Release(obj);

  // The classes go with their pool, and their tables are forgotten.
  pool->vtbl->Release(pool);
  EXPECT_EQ(loading.Find("Walker"), nullptr);
  EXPECT_EQ(loading.Find("Runner"), nullptr);
  EXPECT_EQ(MethodTableInfos(runnerTable, &count), nullptr);
  EXPECT_FALSE(MethodTableSlots(runnerTable, &count));
}

// A load that fails after an image made its class, while the image's
// blocks still lie in the pool's record (here a root that names an object
// of the wrong class), removes the class again and leaves no block behind.
TEST(BytecodeTest, AFailedLoadRemovesTheClassesItMade) {
  std::vector<UINT8> bytes;
  {
    ScriptHost saving;
    Pool* pool = saving.NewPool();
    Bytecode* walker =
        NewImage(pool, {"Walker", "Object", SlotsOf(ObjectClass()), SlotsOf(ObjectClass()), 40, {}});
    ASSERT_TRUE(CreateClass(walker, pool));
    pool->root4 = walker;
    pool->root1 = reinterpret_cast<spObjRefTable*>(walker);  // no spObjRefTable
    bytes = Save(pool, nullptr);
    pool->root1 = nullptr;
    pool->vtbl->Release(pool);
  }
  ScriptHost loading;
  const INT32 before = loading.LiveBlocks();
  Pool* pool = nullptr;
  EXPECT_EQ(loading.Load(bytes, &pool), 12);
  EXPECT_EQ(pool, nullptr);
  EXPECT_EQ(loading.Find("Walker"), nullptr);
  EXPECT_EQ(loading.LiveBlocks(), before);
}

TEST(BytecodeTest, CreateClassObjCases) {
  ScriptHost h;
  Pool* pool = h.NewPool();
  const UINT32 objectSlots = SlotsOf(ObjectClass());

  // No superclass: only its own entries.
  Bytecode* alone = NewImage(pool, {"Alone", "", 30, 0, 8, {2, 29}});
  ASSERT_TRUE(CreateClass(alone, pool));
  EXPECT_EQ(h.Find("Alone")->superClass.get(), nullptr);
  ExpectTable(alone->classRec, {2, 29}, nullptr, 0);

  // No slots: a null prototype word.
  Bytecode* empty = NewImage(pool, {"Empty", "Object", 0, 0, 40, {}});
  ASSERT_TRUE(CreateClass(empty, pool));
  ASSERT_NE(empty->classRec->singleton.get(), nullptr);
  EXPECT_EQ(empty->classRec->MethodTable(), nullptr);

  // A second call and a nameless image: FALSE, nothing changes.
  spClass* before = alone->classRec;
  EXPECT_FALSE(CreateClass(alone, pool));
  EXPECT_EQ(alone->classRec.get(), before);
  Bytecode* cue = NewImage(pool, {"", "", 2, 0, 8, {0}});
  EXPECT_FALSE(CreateClass(cue, pool));
  EXPECT_EQ(cue->classRec.get(), nullptr);

  // A superclass with spHandle's 17 entries alone (blMaterialIndex adds
  // none), fewer than the image says: the copy stops at its end.
  spClass* placeholder = h.Find("blMaterialIndex");
  ASSERT_EQ(SlotsOf(placeholder), static_cast<UINT32>(methNumspHandle));
  Bytecode* wide = NewImage(pool, {"Wide", "blMaterialIndex", 60, 60, 300, {40}});
  ASSERT_TRUE(CreateClass(wide, pool));
  ExpectTable(wide->classRec, {40}, TableOf(placeholder), methNumspHandle);

  // Neither class has the base operations, so neither has objects.
  for (spClass* cls : {alone->classRec.get(), empty->classRec.get()})
    EXPECT_EQ(RaisedCode([&] { cls->vtbl->New(cls, pool); }), exErrInvalidParam) << cls->className.get();

  // Releasing an image removes its class.
  reinterpret_cast<spHandle*>(alone)->vtbl->Release(reinterpret_cast<spHandle*>(alone));
  EXPECT_EQ(h.Find("Alone"), nullptr);

  // A superclass whose table was not made by MakeStaticTable: its length is unknown.
  static const void* unmeasured = [] {
    void* t = platform::StaticAlloc(sizeof(spHandleMethods), 8);
    std::memcpy(t, spHandle::Methods(), sizeof(spHandleMethods));
    return t;
  }();
  h.table()->Ops()->AddClass(h.table(), spClass::Create(unmeasured, "Unmeasured", "spHandle", 8, nullptr));

  // Refusals: classRec stays null, the message names the class.
  struct Refusal {
    ImageSpec image;
    INT32 code;
    const char* message;
  };
  const Refusal refusals[] = {
      {{"Orphan", "NoSuchClass", 20, 0, 40, {}}, exErrNoSuperclass, "NoSuchClass"},
      {{"TooMany", "Object", kMaxScriptSlots + 1, objectSlots, 40, {}}, exErrFileCorrupt, "TooMany"},
      {{"Small", "Object", objectSlots, objectSlots, 36, {}},
       exErrFileCorrupt,
       "Small"},  // smaller than an Object
      {{"Unsure", "Unmeasured", 20, 17, 8, {}}, exErrFileCorrupt, "Unsure"},
      // An override of Object's Head (no arguments, a pointer result) that
      // answers nothing, or takes an argument word.
      {{"NoResult", "Object", objectSlots, objectSlots, 40, {kSlotA}, "RETURN", 0},
       exErrFileCorrupt,
       "NoResult"},
      {{"FloatResult", "Object", objectSlots, objectSlots, 40, {kSlotA}, "RETURN", 2},
       exErrFileCorrupt,
       "FloatResult"},
      {{"OneArg", "Object", objectSlots, objectSlots, 40, {kSlotA}, "RETURN", 1, 1},
       exErrFileCorrupt,
       "OneArg"},
  };
  for (const Refusal& r : refusals) {
    Bytecode* b = NewImage(pool, r.image);
    const auto [code, text] = RaisedWithMessage([&] { CreateClass(b, pool); });
    EXPECT_EQ(code, r.code) << r.image.name;
    EXPECT_EQ(text, r.message);
    EXPECT_EQ(b->classRec.get(), nullptr);
    EXPECT_EQ(h.Find(r.image.name.c_str()), nullptr);
  }
  pool->vtbl->Release(pool);
}

TEST(BytecodeTest, ASubclassInAnotherPoolOutlivesItsSuperclass) {
  ScriptHost h;
  Pool* first = h.NewPool();
  Pool* second = h.NewPool();
  const UINT32 objectSlots = SlotsOf(ObjectClass());
  Bytecode* base = NewImage(first, {"Base", "Object", objectSlots, objectSlots, 44, {kSlotA}, "RETURN", 1});
  ASSERT_TRUE(CreateClass(base, first));
  Bytecode* derived =
      NewImage(second, {"Derived", "Base", objectSlots, objectSlots, 48, {kSlotB}, "RETURN", 1});
  ASSERT_TRUE(CreateClass(derived, second));
  spClass* cls = derived->classRec;
  spHandle* obj = cls->vtbl->New(cls, second);
  ASSERT_NE(obj, nullptr);
  first->vtbl->Release(first);
  EXPECT_EQ(h.Find("Base"), nullptr);
  EXPECT_EQ(cls->superClass.get(), ObjectClass());
  EXPECT_TRUE(obj->IsA(ObjectClass()));
  obj->vtbl->Release(obj);
  second->vtbl->Release(second);
}

// Authoring-unit descriptors carry more than a script class's descriptor
// has: a script class under one is entered as a plain class.
TEST(BytecodeTest, AScriptClassUnderAnAuthoringUnitIsAPlainClass) {
  ScriptHost h;
  Pool* pool = h.NewPool();
  spClass* unit = h.Find("auObject");
  ASSERT_NE(unit, nullptr);
  const UINT32 slots = SlotsOf(unit);
  Bytecode* code = NewImage(pool, {"UnitScript", "auObject", slots, slots, unit->instanceSize, {}});
  ASSERT_EQ(RaisedCode([&] { CreateClass(code, pool); }), exErrNone);
  ASSERT_NE(code->classRec.get(), nullptr);
  EXPECT_EQ(code->classRec->superClass.get(), unit);
  pool->vtbl->Release(pool);
}

TEST(BytecodeTest, OpcodesAndDebugTables) {
  ScriptHost h;
  Pool* pool = h.NewPool();
  Bytecode* b = NewImage(pool, {"Coder", "Object", 20, 20, 44, {kSlotVoid}});
  ASSERT_TRUE(CreateClass(b, pool));
  const UINT32 end = BlockHeader(b)->size - b->offCode;
  EXPECT_EQ(b->vtbl->GetOpcode(b, 0), static_cast<UINT32>(opRETURN));
  EXPECT_EQ(b->vtbl->GetOpcode(b, end), 0u);
  EXPECT_EQ(b->vtbl->GetOpcode(b, 0xFFFFFFFFu), 0u);
  // SetOpcode answers the old byte, so writing it back restores the code.
  const UINT32 old = b->vtbl->SetOpcode(b, 0, 0x1FF);
  EXPECT_EQ(old, static_cast<UINT32>(opRETURN));
  EXPECT_EQ(b->vtbl->GetOpcode(b, 0), 0xFFu);
  EXPECT_TRUE(ScriptClassOf(b->classRec)->info->stale);
  EXPECT_EQ(b->vtbl->SetOpcode(b, 0, old), 0xFFu);
  EXPECT_EQ(b->vtbl->GetOpcode(b, 0), static_cast<UINT32>(opRETURN));
  EXPECT_EQ(b->vtbl->SetOpcode(b, end, 7), 0u);
  // An object without code (its code offset 0, or one pointing into its own
  // fields) has no opcode to patch: its method word stays.
  spClass* codeClass = FromLowWord<spClass>(BlockHeader(b)->tag);
  spHandle* bare = codeClass->vtbl->New(codeClass, pool);
  ASSERT_NE(bare, nullptr);
  auto* empty = reinterpret_cast<Bytecode*>(bare);
  const UINT32 method = *reinterpret_cast<UINT32*>(empty);
  for (const UINT32 codeAt : {0u, 4u}) {
    empty->offCode = codeAt;
    EXPECT_EQ(empty->vtbl->SetOpcode(empty, 0, 0x41), 0u);
    EXPECT_EQ(*reinterpret_cast<UINT32*>(empty), method);
  }
  bare->vtbl->Release(bare);

  Debugcode* d = NewDebug(pool, b, {{10, 0, 20}, {11, 4, 8}, {12, 30, 40}}, {{0x40000007u, 0, 40}}, nullptr);
  auto* ops = d->vtbl.get();
  EXPECT_EQ(ops->FindLinenum(d, 6), 10u);  // two records cover 6: the first wins
  EXPECT_EQ(ops->FindLinenum(d, 35), 12u);
  EXPECT_EQ(ops->FindLinenum(d, 25), 0xFFFFFFFFu);
  EXPECT_EQ(ops->FindOffset(d, 11), 4u);
  EXPECT_EQ(ops->FindOffset(d, 13), 0xFFFFFFFFu);
  EXPECT_EQ(ops->FindContext(d, 40), 0x40000007u);
  EXPECT_EQ(ops->FindContext(d, 41), 0u);
  CHAR file[8] = "x";
  ops->GetFilename(d, file, sizeof file);
  EXPECT_STREQ(file, "");
  pool->vtbl->Release(pool);
}

TEST(BytecodeTest, WebMarkWithoutDebugWebDropsTheDebugcode) {
  ScriptHost saving;
  Pool* pool = saving.NewPool();
  Bytecode* b = NewImage(pool, {"Webbed", "Object", 20, 20, 44, {kSlotVoid}});
  NewDebug(pool, b, {{1, 0, 3}}, {}, "web.kss");
  pool->root4 = b;
  MarkArgs web{mtMarkWeb, FALSE};
  const std::vector<UINT8> webBytes = Save(pool, &web);
  MarkArgs all{mtMarkAll, FALSE};
  const std::vector<UINT8> allBytes = Save(pool, &all);

  ScriptHost loading;
  for (const auto* bytes : {&webBytes, &allBytes}) {
    Pool* loaded = nullptr;
    ASSERT_EQ(loading.Load(*bytes, &loaded), 0) << loading.message();
    auto* code = FirstOf<Bytecode>(loaded, BytecodeClassDesc());
    ASSERT_NE(code, nullptr);
    EXPECT_NE(code->classRec.get(), nullptr);
    const bool keptDebug = bytes == &allBytes;
    EXPECT_EQ(code->debugObj.get() != nullptr, keptDebug);
    EXPECT_EQ(FirstOf<Debugcode>(loaded, DebugcodeClassDesc()) != nullptr, keptDebug);
    loaded->vtbl->Release(loaded);
  }
}

// Byte offsets of the blocks of an image, walked by their stored sizes.
std::vector<size_t> BlockOffsets(const std::vector<UINT8>& b) {
  auto word = [&](size_t at) {
    UINT32 w;
    std::memcpy(&w, b.data() + at, 4);
    return w;
  };
  std::vector<size_t> at;
  for (size_t o = 68; o + 20 <= b.size(); o += 20 + ((word(o + 4) + 3u) & ~3u)) at.push_back(o);
  return at;
}

// The image's checksum: every word from offset 0, the checksum word as 0.
void FixChecksum(std::vector<UINT8>& b) {
  UINT32 sum = 0;
  for (size_t i = 0; i + 4 <= b.size(); i += 4) {
    UINT32 w;
    std::memcpy(&w, b.data() + i, 4);
    if (i != 8) sum += w;
  }
  std::memcpy(b.data() + 8, &sum, 4);
}

TEST(BytecodeTest, LoadRefusesTablesThatLeaveTheirBlocks) {
  std::vector<UINT8> bytes;
  UINT32 infoSize = 0;
  {
    ScriptHost saving;
    Pool* pool = saving.NewPool();
    Bytecode* b = NewImage(pool, {"Checked", "Object", 20, 20, 44, {}});
    auto* info = static_cast<spClassInfo*>(pool->vtbl->Alloc(pool, ClassInfoLength(1, 0), FourCC("Info")));
    *info = spClassInfo{1, 0, 20};
    info->HandleOffsets()[0] = 40 / 4 * 16;
    infoSize = BlockHeader(info)->size;
    b->hClassInfo = info;
    NewDebug(pool, b, {{1, 0, 3}}, {{5, 0, 3}}, nullptr);
    pool->root4 = b;
    bytes = Save(pool, nullptr);
  }
  // Locate the class information block (by its size and first word) and the Debugcode (20 + 24 bytes).
  size_t infoAt = 0, debugAt = 0;
  for (size_t at : BlockOffsets(bytes)) {
    UINT32 size, first;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    std::memcpy(&first, bytes.data() + at + 20, 4);
    if (size == infoSize && first == 1) infoAt = at + 20;
    if (size == 44) debugAt = at + 20;
  }
  ASSERT_NE(infoAt, 0u);
  ASSERT_NE(debugAt, 0u);
  struct Damage {
    const char* what;
    size_t at;
    UINT32 value;
  };
  const Damage damages[] = {
      {"more handle offsets than the block holds", infoAt, 2},
      {"negative handle-offset count", infoAt, 0xFFFFFFFFu},
      {"swap runs past the block", infoAt + 4, 9},
      {"handle offset on the method table", infoAt + 12, 0},
      {"handle offset past the instance", infoAt + 12, 44 / 4 * 16},
      {"offSymInfo past the block", debugAt + 16, 48},
      {"offSymInfo inside the fixed fields", debugAt + 16, 16},
  };
  ScriptHost loading;
  for (const Damage& d : damages) {
    std::vector<UINT8> bad = bytes;
    std::memcpy(bad.data() + d.at, &d.value, 4);
    FixChecksum(bad);
    Pool* pool = nullptr;
    EXPECT_EQ(loading.Load(bad, &pool), 12) << d.what;
    EXPECT_EQ(loading.Find("Checked"), nullptr) << d.what;  // the class made while binding is gone
  }
  Pool* pool = nullptr;
  ASSERT_EQ(loading.Load(bytes, &pool), 0);
  EXPECT_NE(loading.Find("Checked"), nullptr);
  pool->vtbl->Release(pool);
}

// The pool image that tests/data/script/fib.pool.hex types by hand for
// kdump's listing loads through the engine's own loader with its pointer
// words resolved as saved (0-based bind index in the upper half): the
// Bytecode's debugObj is the Debugcode and the Debugcode's byteCode the
// Bytecode. Saved again, the engine's own pointer words follow the same rule.
TEST(BytecodeTest, TheHandTypedFibImageLoadsWithItsPointersResolved) {
  std::vector<UINT8> bytes;
  ASSERT_TRUE(ReadHexBytes(
      (std::filesystem::path(__FILE__).parent_path() / "../data/script/fib.pool.hex").string(), &bytes));
  ASSERT_EQ(bytes.size(), 544u);
  std::vector<UINT8> summed = bytes;
  FixChecksum(summed);
  EXPECT_EQ(summed, bytes);  // the typed checksum holds
  const std::vector<size_t> blocks = BlockOffsets(bytes);
  ASSERT_EQ(blocks.size(), 3u);
  // debugObj (data word 2 of block 2) and byteCode (data word 1 of block 3).
  const size_t debugObjAt = blocks[1] + 20 + 8, byteCodeAt = blocks[2] + 20 + 4;
  auto word = [](const std::vector<UINT8>& b, size_t at) {
    UINT32 w;
    std::memcpy(&w, b.data() + at, 4);
    return w;
  };
  EXPECT_EQ(word(bytes, debugObjAt), 2u << 16);
  EXPECT_EQ(word(bytes, byteCodeAt), 1u << 16);

  ScriptHost h;
  Pool* pool = nullptr;
  ASSERT_EQ(h.Load(bytes, &pool), 0) << h.message();
  ASSERT_NE(h.Find("Fib"), nullptr);
  auto* code = FirstOf<Bytecode>(pool, BytecodeClassDesc());
  auto* debug = FirstOf<Debugcode>(pool, DebugcodeClassDesc());
  ASSERT_NE(code, nullptr);
  ASSERT_NE(debug, nullptr);
  EXPECT_EQ(code->debugObj.get(), debug);
  EXPECT_EQ(debug->byteCode.get(), code);
  EXPECT_EQ(debug->vtbl->FindLinenum(debug, 10), 5u);
  EXPECT_EQ(debug->vtbl->FindContext(debug, 26), 5u);

  const std::vector<UINT8> saved = Save(pool, nullptr);
  pool->vtbl->Release(pool);
  // The engine may bind the blocks in another order; its pointer words name
  // each target by its 0-based index among the saved blocks all the same.
  const std::vector<size_t> savedBlocks = BlockOffsets(saved);
  ASSERT_EQ(savedBlocks.size(), 3u);
  auto indexOfSize = [&](UINT32 size) {
    for (UINT32 i = 0; i < savedBlocks.size(); ++i)
      if (word(saved, savedBlocks[i] + 4) == size) return i;
    return 0xFFFFu;
  };
  const UINT32 codeIndex = indexOfSize(192), debugIndex = indexOfSize(68);
  ASSERT_LT(codeIndex, 3u);
  ASSERT_LT(debugIndex, 3u);
  EXPECT_EQ(word(saved, savedBlocks[codeIndex] + 20 + 8), debugIndex << 16);
  EXPECT_EQ(word(saved, savedBlocks[debugIndex] + 20 + 4), codeIndex << 16);
}

}  // namespace
