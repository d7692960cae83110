// Shared by the pool image and asynchronous pool loading tests: a whole
// authoring host with the test classes registered, a sample pool with owned,
// shared and foreign pointers, strings, arrays, a plain block and roots, a
// description of a pool that does not depend on addresses, and helpers over
// image bytes.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/ObjArray.h"
#include "core/objects/StrTable.h"
#include "spHandleTestKit.h"
#include "support/ByteStream.h"
#include "support/TestBytes.h"

// A node (24 bytes): an owned pointer, a shared (owned, single) pointer, a
// name, a plain pointer and a plain word.
constexpr UINT32 kNodeChild = 4, kNodeShared = 8, kNodeName = 12, kNodeOther = 16, kNodeValue = 20;
inline spClass* NodeClass() {
  static spClass* cls = MakeTestClass("PiNode", spHandleClass(), 24,
                                      {PointerEntry(kNodeChild, 1), PointerEntry(kNodeShared, 1, 1),
                                       StringEntry(kNodeName), PointerEntry(kNodeOther)},
                                      nullptr, spfBuiltin);
  return cls;
}
// A class that only the saving host knows ("class is missing" when loading).
inline spClass* GhostClass() {
  static spClass* cls = MakeTestClass("PiGhost", spHandleClass(), 8, {}, nullptr, spfBuiltin);
  return cls;
}
// The old name of the sprite class, 256 bytes as mdSprite is.
inline spClass* OldSpriteClass() {
  static spClass* cls = MakeTestClass("Sprite", spHandleClass(), 256, {}, nullptr, spfBuiltin);
  return cls;
}

// A whole host (every built-in service, the worker of the request queue
// among them) with the authoring classes and the node class registered; `saving` adds the classes that
// only a saving host knows.
class PoolHost {
 public:
  explicit PoolHost(bool saving = false) : host_(spInstance::Create()) {
    host_->Init();
    spClassTable* t = host_->GetSpClassTable();
    t->Ops()->InitAuthoringClasses(t);
    t->Ops()->AddClass(t, NodeClass());
    if (saving) {
      t->Ops()->AddClass(t, GhostClass());
      t->Ops()->AddClass(t, OldSpriteClass());
    }
  }
  ~PoolHost() { host_->vtbl->Release(host_); }
  PoolHost(const PoolHost&) = delete;
  PoolHost& operator=(const PoolHost&) = delete;

  spInstance* host() const { return host_; }
  mmSys* mm() const { return host_->GetMmSys(); }
  fiSys* fi() const { return host_->GetFiSys(); }
  Pool* NewPool() const { return mm()->vtbl->NewPool(mm()); }
  spClass* Find(const char* name) const {
    spClassTable* t = host_->GetSpClassTable();
    return t->Ops()->FindClassByName(t, name);
  }

  // Live blocks of the heap, and pools in the table: a failing load must
  // leave both as they were.
  INT32 LiveBlocks() const {
    INT32 n = 0;
    mmBlockWalker walk(mm()->heap);
    while (mmBlockHeader* h = walk.Next())
      if (h->refCount) ++n;
    return n;
  }
  INT32 Pools() const {
    INT32 n = 0;
    for (INT32 i = 1; i < mm()->poolTableCapacity; ++i)
      if (mm()->poolTable.get()[i]) ++n;
    return n;
  }

  // Loads an image from bytes; the code raised (0 for none) and the pool.
  INT32 Load(const std::vector<UINT8>& bytes, bool headerFirst, Pool** out, uArray** list = nullptr) {
    ByteStream in(bytes);
    *out = nullptr;
    return RaisedCode([&] {
      *out =
          mm()->vtbl->LoadPool(mm(), &in, nullptr, headerFirst ? 0 : static_cast<UINT32>(bytes.size()), list);
    });
  }

 private:
  spInstance* host_;
};

// Adds a text to the pool's string table (made when the pool has none); the
// table may move as it grows, so the pool's root follows it.
inline strHandle AddString(Pool* pool, const char* text) {
  strHandle h = 0;
  pool->root0 = StrTable::Add(StrTableOfPool(pool), text, &h);
  return h;
}

inline spHandle* NewNode(Pool* pool, const char* name, UINT32 value) {
  spHandle* n = NewObject(NodeClass(), pool);
  Word(n, kNodeName) = AddString(pool, name);
  Word(n, kNodeValue) = value;
  return n;
}

// The sample pool: first owns second and shares third; second points back
// at first; first points at a node of `other` (saved as 0); an ObjArray of
// [first, second, third, foreign, null]; a uArray of three words; a plain
// 'data' block of 13 bytes (root 4); a model array (root 2) holding first
// and an object reference table (root 1).
constexpr UINT32 kDataTag = FourCC("data");
constexpr char kDataText[] = "hello, pools!";
inline Pool* BuildSample(PoolHost& h, Pool* other) {
  Pool* pool = h.NewPool();
  spHandle* first = NewNode(pool, "first", 101);
  spHandle* second = NewNode(pool, "second", 102);
  spHandle* third = NewNode(pool, "third", 103);
  spHandle* foreign = NewNode(other, "foreign", 104);
  Word(first, kNodeChild) = LowWord(second);
  Word(first, kNodeShared) = LowWord(third);
  third->vtbl->AddRef(third);
  Word(first, kNodeOther) = LowWord(foreign);
  Word(second, kNodeOther) = LowWord(first);
  uArray* arr = NewArray(ObjArrayClassDesc(), pool, 4, 4, 0);
  const UINT32 pointers[] = {LowWord(first), LowWord(second), LowWord(third), LowWord(foreign), 0};
  INT32 at;
  arr->Ops()->AddElems(arr, pointers, 5, &at);
  uArray* ints = NewArray(uArrayClassDesc(), pool, 4, 4, 0);
  const UINT32 words[] = {1, 2, 3};
  ints->Ops()->AddElems(ints, words, 3, &at);
  void* data = pool->vtbl->Alloc(pool, sizeof(kDataText) - 1, kDataTag);
  std::memcpy(data, kDataText, sizeof(kDataText) - 1);
  pool->root4 = data;
  spClass* models = ModelArrayClassDesc();
  models->vtbl->New(models, pool);
  pool->root2->Ops()->AddModel(pool->root2, first);
  spClass* refs = h.Find("spObjRefTable");
  pool->root1 = static_cast<spObjRefTable*>(static_cast<void*>(refs->vtbl->New(refs, pool)));
  return pool;
}

// Saves a pool into bytes (all its blocks, no marking).
inline std::vector<UINT8> SaveBytes(Pool* pool) {
  ByteStream out;
  INT32 code = RaisedCode([&] { pool->vtbl->WriteToStream(pool, &out, nullptr); });
  if (code != exErrNone) ADD_FAILURE() << "save raised " << code;
  return out.bytes;
}

inline UINT32 WordOf(const std::vector<UINT8>& b, size_t offset) {
  UINT32 w;
  std::memcpy(&w, b.data() + offset, 4);
  return w;
}

// The checksum of an image, summed here independently of the engine: every
// 32-bit word from offset 0, the checksum word counted as 0.
inline UINT32 ImageChecksum(const std::vector<UINT8>& b) {
  UINT32 sum = 0;
  for (size_t i = 0; i + 4 <= b.size(); i += 4)
    if (i != 8) sum += WordOf(b, i);
  return sum;
}
inline void FixChecksum(std::vector<UINT8>& b) { SetWord(b, 8, ImageChecksum(b)); }

// Byte offsets of the blocks of an image (walked by their stored sizes).
inline std::vector<size_t> BlockOffsets(const std::vector<UINT8>& b) {
  std::vector<size_t> at;
  for (size_t o = 68; o + 20 <= b.size(); o += 20 + ((WordOf(b, o + 4) + 3u) & ~3u)) at.push_back(o);
  return at;
}

// A pool described without addresses: each live block of the pool in
// address order with its class name (or tag), size, flags and count, then
// its data words after the method table, a word naming a block of the pool
// written as @index and a string field as its text.
inline std::vector<std::string> Describe(Pool* pool) {
  std::vector<mmBlockHeader*> blocks;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount && h->pool.get() == pool) blocks.push_back(h);
  auto indexOf = [&](UINT32 w) -> int {
    for (size_t i = 0; i < blocks.size(); ++i)
      if (LowWord(BlockData(blocks[i])) == w) return static_cast<int>(i);
    return -1;
  };
  std::vector<std::string> out;
  for (mmBlockHeader* h : blocks) {
    spClass* cls = (h->flags & mmfObject) ? FromLowWord<spClass>(h->tag) : nullptr;
    char line[128];
    std::snprintf(line, sizeof line, "%s size %u flags %u refs %u", cls ? cls->className.get() : "(block)",
                  h->size, h->flags & 0x05u, h->refCount);
    std::string d = line;
    std::vector<bool> isString(h->size / 4 + 1, false);
    for (spClass* c = cls; c; c = c->superClass)
      for (INT32 i = 0; i < c->numHandleOffsets; ++i)
        if (HandleOffsetKind(c->handleOffsets.get()[i]) == hoKindString &&
            HandleOffsetWord(c->handleOffsets.get()[i]) < isString.size())
          isString[HandleOffsetWord(c->handleOffsets.get()[i])] = true;
    const UINT8* data = static_cast<const UINT8*>(BlockData(h));
    for (UINT32 o = cls ? 4 : 0; o + 4 <= h->size; o += 4) {
      UINT32 w;
      std::memcpy(&w, data + o, 4);
      if (isString[o / 4] && (w & strIndexMask)) {
        CHAR text[64];
        PoolStringText(pool, w, text, sizeof text);
        d += " '";
        d += text;
        d += "'";
      } else {
        const int i = w != 0 ? indexOf(w) : -1;
        d += i >= 0 ? " @" : " ";
        d += std::to_string(i >= 0 ? static_cast<UINT32>(i) : w);
      }
    }
    out.push_back(d);
  }
  return out;
}
