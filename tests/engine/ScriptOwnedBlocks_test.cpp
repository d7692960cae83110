// What a script owns and what it may not touch of the engine's arrays: only
// blocks made for a script are freed or resized from a script, and the
// counts of every array and the elements of arrays of objects native code
// follows are closed to its stores. Hostile calls are stopped with 17 and
// the engine goes on; their twins run.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/taskSvc.h"
#include "core/net/ComponentManager.h"
#include "core/objects/ModelArray.h"
#include "core/objects/ObjArray.h"
#include "core/objects/Object.h"
#include "core/objects/uArray.h"
#include "core/physics/mdPhysSvc.h"
#include "core/scene/behaviors/BeState.h"
#include "core/text/scKeywords.h"
#include "platform/LowMemory.h"
#include "support/BuiltinCallHost.h"
#include "support/ByteStream.h"

namespace scowned_test {

constexpr UINT32 kMemNew = 20, kMemDelete = 21, kMemResize = 23;
constexpr UINT32 kUtilStrBufNew = 18, kUtilStrBufDelete = 20, kUtilKvalParse = 37;

class OwnedHost : public BuiltinCallHost {
 public:
  mmHeap* heap() const { return host()->GetMmSys()->heap; }
  bool Live(const void* p) const { return FindLiveBlock(heap(), p) != nullptr; }
  // A text block as the engine keeps its own texts ('Str ').
  CHAR* EngineText(const char* text) const {
    auto* block = static_cast<CHAR*>(pool()->vtbl->Alloc(pool(), std::strlen(text) + 1, kStrTag));
    std::strcpy(block, text);
    return block;
  }
  spClass* Find(const char* name) const { return classes()->Ops()->FindClassByName(classes(), name); }

  // A script method storing a2 at a1: a word (STI) or a halfword (STS).
  spHandle* Storer(bool half) {
    spHandle*& made = half ? halfStorer_ : wordStorer_;
    if (made) return made;
    const std::string name = half ? "OwnedHalfStorer" : "OwnedWordStorer";
    std::string error;
    spClass* cls =
        DefineScriptClass(pool(),
                          ".class \"" + name +
                              "\"\n.super \"Object\"\n.size 40\n.methods 45\n.supermethods 44\n"
                              ".slot 44 0\n.method m args 2 locals 0 result 1\nm:\nLOAD2\nLOAD1\n" +
                              (half ? "STS" : "STI") + "\nPUSH1\nRETURNI\n",
                          &error);
    if (!cls) ADD_FAILURE() << error;
    made = New(cls);
    return made;
  }
  // The code a script's store of value at address raises; the machine runs
  // again after it.
  INT32 Store(UINT32 address, UINT32 value, bool half = false) {
    std::vector<UINT32> args = {address, value, 0};
    scCallRecord record{};
    const INT32 error = RaisedCode([&] { DispatchMethod(Storer(half), args.data(), &record, 44, nullptr); });
    svc()->running = TRUE;
    return error;
  }

 private:
  spHandle* wordStorer_ = nullptr;
  spHandle* halfStorer_ = nullptr;
};

// Mem.Delete, Mem.Resize and Util.StrBufDelete of blocks the engine holds,
// whatever their tag: refused, the block stays as it was. The first is the
// package's URL text, which a script that freed it would leave the package
// to answer and free again.
TEST(ScriptOwnedBlocks, BlocksTheEngineHoldsAreNeitherFreedNorResized) {
  OwnedHost h;
  spClass* packages = h.Find("Package");
  ASSERT_NE(packages, nullptr);
  auto* pkg = static_cast<Package*>(h.New(packages));
  ASSERT_NE(pkg, nullptr);
  pkg->url = h.EngineText("http://example.test/world.kwc");
  pKeywordVal record = KvalParse(h.pool(), "go to=door");
  ASSERT_NE(record, nullptr);
  void* tagged = h.pool()->vtbl->Alloc(h.pool(), 16, FourCC("sMem"));  // New's tag, the engine's block
  const struct {
    const char* what;
    void* block;
  } held[] = {
      {"the package's URL", Package::GetURL(pkg)},
      {"a text the engine keeps", h.EngineText("kept")},
      {"a keyword record the engine parsed", record},
      {"a block with the memory module's tag", tagged},
  };
  for (const auto& b : held) {
    SCOPED_TRACE(b.what);
    const UINT32 size = BlockHeader(b.block)->size;
    const std::vector<UINT8> bytes(static_cast<UINT8*>(b.block), static_cast<UINT8*>(b.block) + size);
    EXPECT_EQ(h.Fault(kBuiltinMem, kMemDelete, kVoid, {h.W(b.block)}), 17);
    EXPECT_EQ(h.Fault(kBuiltinMem, kMemResize, kInt, {h.W(b.block), 4000}), 17);
    EXPECT_EQ(h.Fault(kBuiltinUtil, kUtilStrBufDelete, kVoid, {h.W(b.block)}), 17);
    ASSERT_TRUE(h.Live(b.block));
    EXPECT_EQ(BlockHeader(b.block)->size, size);
    EXPECT_EQ(std::vector<UINT8>(static_cast<UINT8*>(b.block), static_cast<UINT8*>(b.block) + size), bytes);
  }
  EXPECT_STREQ(Package::GetURL(pkg), "http://example.test/world.kwc");
  EXPECT_NE(h.Answer(kBuiltinMem, kMemNew, kInt, {8}), 0u);  // the machine goes on
  pkg->vtbl->Release(pkg);                                   // frees its URL once
  h.pool()->vtbl->ReleaseBlock(h.pool(), record);
  h.pool()->vtbl->ReleaseBlock(h.pool(), tagged);
}

// A keyword record the scripts' module makes for the engine to keep (a
// behaviour state's joined command list) is the engine's, not a script's.
TEST(ScriptOwnedBlocks, ARecordTheEngineHadTheModuleMakeIsTheEngines) {
  OwnedHost h;
  auto* state = static_cast<BeState*>(BeStateClass()->vtbl->New(BeStateClass(), h.pool()));
  ASSERT_NE(state, nullptr);
  KeywordVal* plain = KvalParse(h.pool(), "stop");
  KeywordVal* tailed = KvalParse(h.pool(), "go;more");
  state->Ops()->SetCommand(state, plain);
  state->Ops()->AppendCommand(state, tailed);  // a new list the state holds alone
  KeywordVal* joined = state->Ops()->GetCommand(state);
  ASSERT_TRUE(joined && joined != plain);
  EXPECT_EQ(h.Fault(kBuiltinMem, kMemDelete, kVoid, {h.W(joined)}), 17);
  ASSERT_TRUE(h.Live(joined));
  EXPECT_EQ(state->Ops()->GetCommand(state), joined);
  state->vtbl->Release(state);
  h.pool()->vtbl->ReleaseBlock(h.pool(), plain);
  h.pool()->vtbl->ReleaseBlock(h.pool(), tailed);
}

// The twins: what New, the string buffers and the keyword parser make for a
// script is the script's to resize (also when the block moves) and free.
TEST(ScriptOwnedBlocks, BlocksMadeForTheScriptAreItsToResizeAndFree) {
  OwnedHost h;
  const UINT32 command = h.W(h.EngineText("walk speed=2"));
  struct Maker {
    const char* what;
    BuiltinModule module;
    UINT32 slot;
    std::vector<UINT32> args;
  };
  const Maker makers[] = {
      {"New", kBuiltinMem, kMemNew, {24}},
      {"StrBufNew", kBuiltinUtil, kUtilStrBufNew, {0}},
      {"KvalParse", kBuiltinUtil, kUtilKvalParse, {h.W(h.pool()), command}},
  };
  for (const Maker& m : makers) {
    SCOPED_TRACE(m.what);
    const UINT32 made = h.Answer(m.module, m.slot, kInt, m.args);
    ASSERT_NE(made, 0u);
    // Grown far past its room: moved to a block of its own, still the script's.
    const UINT32 grown = h.Answer(kBuiltinMem, kMemResize, kInt, {made, 100000});
    ASSERT_NE(grown, 0u);
    EXPECT_NE(grown, made);
    EXPECT_TRUE(mmIsScriptBlock(BlockHeader(FromLowWord<void>(grown))));
    h.Answer(kBuiltinMem, kMemDelete, kVoid, {grown});
    EXPECT_FALSE(h.Live(FromLowWord<void>(grown)));
  }
  const UINT32 buffer = h.Answer(kBuiltinUtil, kUtilStrBufNew, kInt, {0});
  h.Answer(kBuiltinUtil, kUtilStrBufDelete, kVoid, {buffer});
  EXPECT_FALSE(h.Live(FromLowWord<void>(buffer)));
}

// The arrays of a test: a plain array of words, the pool's model array with
// one model, an object array with one object.
struct Arrays {
  uArray* plain;
  ModelArray* models;
  uArray* objects;
  spHandle* model;
};

Arrays MakeArrays(Pool* pool) {
  Arrays a{};
  a.plain = NewArray(uArrayClassDesc(), pool, 1, 4, 3);
  a.model = ObjectClass()->vtbl->New(ObjectClass(), pool);
  a.models = static_cast<ModelArray*>(ModelArrayClassDesc()->vtbl->New(ModelArrayClassDesc(), pool));
  a.models = a.models->Ops()->AddModel(a.models, a.model);
  pool->root2 = a.models;
  a.objects = NewArray(ObjArrayClassDesc(), pool, 1, 4, 0);
  const UINT32 word = LowWord(a.model);
  a.objects = a.objects->Ops()->AddElems(a.objects, &word, 1, nullptr);
  return a;
}

UINT32 At(const void* object, UINT32 offset) { return LowWord(object) + offset; }

// A script's stores into the arrays: the count, growth step and element
// size of any array (as pointer fields are), and every word of an array whose
// elements name objects, are refused; so after the arrays grow and move,
// and in copies. The elements of a plain array are the script's to write.
TEST(ScriptOwnedBlocks, ArrayCountsAndObjectElementsAreClosedToStores) {
  OwnedHost h;
  Arrays a = MakeArrays(h.pool());
  ASSERT_TRUE(a.plain && a.models && a.objects && a.model);
  struct Row {
    const char* what;
    UINT32 address;
    bool half;
    INT32 error;
  };
  auto run = [&](const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.what);
      const UINT32 before = *FromLowWord<UINT32>(r.address & ~3u);
      EXPECT_EQ(h.Store(r.address, 0x41414140u, r.half), r.error);
      if (r.error) {
        EXPECT_EQ(*FromLowWord<UINT32>(r.address & ~3u), before);
      }
      EXPECT_EQ(platform::ScriptMayWrite(r.address, r.half ? 2 : 4), r.error == exErrNone);
    }
  };
  // clang-format off
  run({
      {"a plain array's element count",                   At(a.plain, 4),   false, 17},
      {"a plain array's growth step and element size",    At(a.plain, 8),   false, 17},
      {"a plain array's element size alone",              At(a.plain, 10),  true,  17},
      {"the model array's element size",                  At(a.models, 10), true,  17},
      {"the model array's element count",                 At(a.models, 4),  false, 17},
      {"the model array's model word",                    At(a.models, 12), false, 17},
      {"the model array's reference count of a model",    At(a.models, 16), false, 17},
      {"an object array's element",                       At(a.objects, 12), false, 17},
      {"a plain array's element",                         At(a.plain, 12),  false, 0},
      {"a plain array's last element, by halves",         At(a.plain, 22),  true,  0},
  });
  // clang-format on

  // Grown past a segment, so that each moves to another block.
  const uArray* plainWas = a.plain;
  a.plain = a.plain->Ops()->InsertElems(a.plain, 1, 150000, nullptr);
  const ModelArray* modelsWas = a.models;
  a.models = static_cast<ModelArray*>(a.models->Ops()->Resize(a.models, 50000));
  a.models = a.models->Ops()->AddModel(a.models, ObjectClass()->vtbl->New(ObjectClass(), h.pool()));
  h.pool()->root2 = a.models;
  ASSERT_NE(a.plain, plainWas);
  ASSERT_NE(a.models, modelsWas);
  const INT32 n = a.plain->numElems;
  spHandle* copy = static_cast<spHandle*>(h.pool()->vtbl->CopyBlock(h.pool(), a.model, h.pool()));
  auto* plainCopy = static_cast<uArray*>(h.pool()->vtbl->CopyBlock(h.pool(), a.plain, h.pool()));
  ASSERT_TRUE(copy && plainCopy);
  // clang-format off
  run({
      {"a grown array's element count",                   At(a.plain, 4),                   false, 17},
      {"a grown array's last element",                    At(a.plain, 12 + 4 * (n - 1)),    false, 0},
      {"a grown model array's last model word",           At(a.models, 12 * a.models->numElems), false, 17},
      {"a grown model array's room",                      At(a.models, 12 * 40000),         false, 17},
      {"a copied object's method word",                   At(copy, 0),                      false, 17},
      {"a copied array's element count",                  At(plainCopy, 4),                 false, 17},
      {"a copied array's element",                        At(plainCopy, 12),                false, 0},
  });
  // clang-format on
  EXPECT_NE(h.Answer(kBuiltinMem, kMemNew, kInt, {8}), 0u);  // the machine goes on
}

// The state of every data word of a block, open (1) or closed (0).
std::string Bits(const void* data) {
  std::string s;
  for (UINT32 at = 0; at < Pad4(BlockHeader(data)->size); at += 4)
    s += platform::ScriptBitAt(static_cast<const UINT8*>(data) + at) ? '1' : '0';
  return s;
}

BOOL KeepTask(void*) { return TRUE; }

// The engine's own lists of objects, which native code follows: the task
// lists (callbacks and the words handed to them), the physics pass's objects
// and the component records are closed whole, also once they grew past
// their first room.
TEST(ScriptOwnedBlocks, TheEnginesListsOfObjectsAreClosedToStores) {
  OwnedHost h;
  taskSvc* tasks = h.host()->GetTask();
  mdPhysSvc* physics = h.host()->GetPhysics();
  ASSERT_TRUE(tasks && physics);
  spHandle* object = h.New(ObjectClass());
  const spCallbackHandle keep = spCallbackRegistry::Register(&KeepTask);
  for (int i = 0; i < 40; ++i) tasks->Ops()->AddUpdateTask(tasks, keep, 1, 100, LowWord(object));
  uArray* lists[] = {tasks->updateList, physics->hTestCollideObjs,
                     h.host()->GetComponentManager()->components};
  for (uArray* list : lists) {
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Bits(list).find('1'), std::string::npos);
    EXPECT_EQ(h.Store(At(list, 12), 0x41414140u), 17);
    EXPECT_NE(*FromLowWord<UINT32>(At(list, 12)), 0x41414140u);
  }
}

// Saved and loaded: a block a script made is written as any block is (its
// flags without the mark), and loads as a block of the pool, which a
// script may not free; an image claiming the mark loads without it. The
// arrays load closed as they were made.
TEST(ScriptOwnedBlocks, SavedAndLoadedPoolsKeepTheirBytesAndClosedWords) {
  OwnedHost h;
  mmSys* mm = h.host()->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  Arrays a = MakeArrays(pool);
  auto* mine = static_cast<UINT8*>(pool->vtbl->Alloc(pool, 36, FourCC("sMem")));
  std::memset(mine, 0x5A, 36);
  mmMarkScriptBlock(mine);
  // An array whose block holds no element (a stored one may be so).
  uArray* bare = NewArray(uArrayClassDesc(), pool, 1, 4, 0);
  ASSERT_NE(pool->vtbl->ResizeBlock(pool, bare, 12), nullptr);
  const std::string plainBits = Bits(a.plain), modelBits = Bits(a.models), objectBits = Bits(a.objects);
  EXPECT_EQ(plainBits, "0001111");  // method word, count, step and size; room for 4 elements
  EXPECT_EQ(modelBits.find('1'), std::string::npos);

  ByteStream out;
  ASSERT_EQ(RaisedCode([&] { pool->vtbl->WriteToStream(pool, &out, nullptr); }), exErrNone);
  std::vector<UINT8> image = out.bytes;
  pool->vtbl->Release(pool);
  // The block's header in the image: found by its tag and size.
  size_t header = 0;
  for (size_t at = 68; at + 20 <= image.size();) {
    mmBlockHeader b;
    std::memcpy(&b, image.data() + at, sizeof b);
    if (b.tag == FourCC("sMem") && b.size == 36) header = at;
    at += 20 + Pad4(b.size);
  }
  ASSERT_NE(header, 0u);
  EXPECT_EQ(image[header + offsetof(mmBlockHeader, flags)], 0);

  auto load = [&](const std::vector<UINT8>& bytes) {
    const UINT8* source = bytes.data();
    Pool* loaded = nullptr;
    EXPECT_EQ(RaisedCode([&] {
                loaded = mm->vtbl->LoadPool(mm, nullptr, &source, static_cast<UINT32>(bytes.size()), nullptr);
              }),
              exErrNone);
    return loaded;
  };
  // The same image claiming the mark for the block: the flags are the top
  // byte of the header's third word, so the checksum grows by the mark there.
  std::vector<UINT8> claiming = image;
  claiming[header + offsetof(mmBlockHeader, flags)] |= mmfScript;
  UINT32 sum;
  std::memcpy(&sum, claiming.data() + 8, 4);
  sum += UINT32{mmfScript} << 24;
  std::memcpy(claiming.data() + 8, &sum, 4);

  for (const std::vector<UINT8>* bytes : {&image, &claiming}) {
    SCOPED_TRACE(bytes == &image ? "as saved" : "claiming the mark");
    Pool* loaded = load(*bytes);
    ASSERT_NE(loaded, nullptr);
    UINT8* block = nullptr;
    uArray *plain = nullptr, *objects = nullptr, *empty = nullptr;
    mmBlockWalker walk(h.heap());
    while (mmBlockHeader* b = walk.Next()) {
      if (!b->refCount || b->pool.get() != loaded) continue;
      void* data = BlockData(b);
      if (b->tag == FourCC("sMem")) block = static_cast<UINT8*>(data);
      spClass* cls = (b->flags & mmfObject) ? FromLowWord<spClass>(b->tag) : nullptr;
      if (cls == uArrayClassDesc()) (b->size == 12 ? empty : plain) = static_cast<uArray*>(data);
      if (cls == ObjArrayClassDesc()) objects = static_cast<uArray*>(data);
    }
    ASSERT_TRUE(block && plain && objects && empty && loaded->root2);
    EXPECT_EQ(std::vector<UINT8>(block, block + 36), std::vector<UINT8>(36, 0x5A));
    EXPECT_FALSE(BlockHeader(block)->flags & mmfScript);
    EXPECT_EQ(h.Fault(kBuiltinMem, kMemDelete, kVoid, {h.W(block)}), 17);
    EXPECT_TRUE(h.Live(block));
    EXPECT_EQ(Bits(plain), plainBits);
    EXPECT_EQ(Bits(loaded->root2.get()), modelBits);
    EXPECT_EQ(Bits(objects), objectBits);
    // Its first elements open as a new array's, its header stays closed.
    EXPECT_EQ(Bits(empty), "000");
    const UINT32 word = 9;
    empty = empty->Ops()->AddElems(empty, &word, 1, nullptr);
    EXPECT_EQ(Bits(empty), "00011");  // the element and its growth step's spare
    loaded->vtbl->Release(loaded);
  }
}

}  // namespace scowned_test
