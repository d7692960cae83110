// The loaded-pool rule of LoadedPoolCheck.h, checked in passes that each
// rely only on what the passes before found: the pool's live blocks, then
// every object's class, size and pointer words, then the classes of the
// words used as objects, then the tree. The first fault ends the check.
#include "support/LoadedPoolCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/ObjArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "generic/Words.h"
#include "script/scSymbol.h"

namespace {

// Superclass links followed at most: descriptors are static, but a check
// must end even on a chain it does not trust.
constexpr int kPoolCheckMaxClassDepth = 64;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr UINT32 kPoolCheckClassRecOffset = offsetof(Bytecode, classRec);
#pragma GCC diagnostic pop

class LoadedPoolChecker {
 public:
  explicit LoadedPoolChecker(Pool* pool) : pool_(pool) {}

  std::string Run() {
    CollectBlocks();
    if (CheckRoots() && CheckObjects() && CheckObjectLinks()) CheckTree();
    return fault_;
  }

 private:
  static spClass* ClassOf(const mmBlockHeader* h) {
    return (h->flags & mmfObject) ? FromLowWord<spClass>(h->tag) : nullptr;
  }

  // "block 0x… (Class, size n)" or "block 0x… (tag 'data', size n)".
  static std::string Describe(const mmBlockHeader* h) {
    char text[160];
    const void* data = reinterpret_cast<const UINT8*>(h) + sizeof(mmBlockHeader);
    if (const spClass* cls = ClassOf(h)) {
      std::snprintf(text, sizeof text, "block 0x%08X (%s, size %u)", LowWord(data), cls->className.get(),
                    h->size);
    } else {
      char tag[5] = {};
      for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(h->tag >> (8 * i));
        tag[i] = c >= 32 && c < 127 ? c : '.';
      }
      std::snprintf(text, sizeof text, "block 0x%08X (tag '%s', size %u)", LowWord(data), tag, h->size);
    }
    return text;
  }

  bool Fail(const mmBlockHeader* h, UINT32 offset, const char* what, UINT32 word) {
    char text[160];
    std::snprintf(text, sizeof text, ", word at +%u (0x%08X): %s", offset, word, what);
    fault_ = (h ? Describe(h) : std::string("pool record")) + text;
    return false;
  }

  static UINT32 WordOfBlock(const mmBlockHeader* h, UINT32 offset) {
    return WordAt(reinterpret_cast<const UINT8*>(h) + sizeof(mmBlockHeader), offset);
  }

  // The header of a live block of the pool at that data address, or null.
  mmBlockHeader* Block(UINT32 word) const {
    auto it = blocks_.find(word);
    return it == blocks_.end() ? nullptr : it->second;
  }

  void CollectBlocks() {
    mmBlockWalker walk(pool_->heap);
    while (mmBlockHeader* h = walk.Next()) {
      if (!h->refCount || h->pool.get() != pool_) continue;
      blocks_[LowWord(BlockData(h))] = h;
      order_.push_back(h);
    }
  }

  // A pointer word of a block: 0, or a live block of the pool; a temporary
  // one 0, or state its object's Load made (a block of the pool flagged
  // unsaved: the loader clears the flag on every block of an image).
  bool CheckPointer(const mmBlockHeader* h, UINT32 offset, bool temporary) {
    const UINT32 w = WordOfBlock(h, offset);
    if (w == 0) return true;
    const mmBlockHeader* target = Block(w);
    if (temporary && !(target && (target->flags & mmfUnsaved)))
      return Fail(h, offset, "a temporary pointer that is not 0", w);
    if (!target) return Fail(h, offset, "a pointer that names no live block of the pool", w);
    return true;
  }

  bool CheckRoots() {
    struct RootRule {
      UINT32 word;
      spClass* cls;  // null: any block
      const char* what;
    };
    const RootRule roots[] = {
        {pool_->root0.word(), StrTableClassDesc(), "root 0 is not a StrTable of the pool"},
        {pool_->root1.word(), spObjRefTableClassDesc(), "root 1 is not an spObjRefTable of the pool"},
        {pool_->root2.word(), ModelArrayClassDesc(), "root 2 is not a ModelArray of the pool"},
        {pool_->root3.word(), scSymbolClassDesc(), "root 3 is not an scSymbol of the pool"},
        {pool_->root4.word(), nullptr, "root 4 names no live block of the pool"},
    };
    UINT32 offset = offsetof(Pool, root0);
    for (const RootRule& r : roots) {
      const mmBlockHeader* h = r.word ? Block(r.word) : nullptr;
      if (r.word && (!h || (r.cls && !(ClassOf(h) && IsKind(ClassOf(h), r.cls)))))
        return Fail(nullptr, offset, r.what, r.word);
      offset += 4;
    }
    return true;
  }

  static bool IsKind(const spClass* cls, const spClass* base) {
    int depth = 0;
    for (const spClass* c = cls; c && depth < kPoolCheckMaxClassDepth; c = c->superClass, ++depth)
      if (c == base) return true;
    return false;
  }

  bool CheckObjects() {
    for (mmBlockHeader* h : order_) {
      if (!(h->flags & mmfObject)) continue;
      spClass* cls = ClassOf(h);
      if (!cls) return Fail(h, 0, "an engine object without a class", h->tag);
      if (h->size < cls->instanceSize) return Fail(h, 0, "an engine object smaller than its class", h->size);
      if (!CheckLayout(h, cls)) return false;
      if (IsKind(cls, uArrayClassDesc()) && !CheckArray(h, cls)) return false;
      if (IsKind(cls, StrTableClassDesc()) && !CheckStrTable(h)) return false;
    }
    return true;
  }

  // The one temporary word a load sets: a Bytecode's classRec, naming the
  // class its load made (a class of the host's table whose byteCode is that
  // Bytecode). Looked up in the table, so a damaged word is never followed.
  bool IsClassMadeByLoad(const mmBlockHeader* h, UINT32 offset) const {
    if (offset != kPoolCheckClassRecOffset || !IsKind(ClassOf(h), BytecodeClassDesc())) return false;
    void* data = BlockData(const_cast<mmBlockHeader*>(h));
    const UINT32 w = WordOfBlock(h, offset);
    spInstance* host = spHandle::GetSpInstance(static_cast<spHandle*>(data));
    spClassTable* table = host ? host->GetSpClassTable() : nullptr;
    if (!w || !table) return false;
    for (INT32 i = 1; i < table->count; ++i) {
      const spClass* c = table->Entry(i);
      if (c && LowWord(c) == w) return c->byteCode.get() == data;
    }
    return false;
  }

  // The pointer words of every handle-offset entry of the class chain.
  bool CheckLayout(const mmBlockHeader* h, const spClass* cls) {
    int depth = 0;
    for (const spClass* c = cls; c; c = c->superClass) {
      if (++depth > kPoolCheckMaxClassDepth) return Fail(h, 0, "a class chain without end", 0);
      for (INT32 i = 0; i < c->numHandleOffsets; ++i) {
        const spHandleOffset e = c->handleOffsets.get()[i];
        const uint64_t offset = uint64_t{HandleOffsetWord(e)} * 4u;
        if (offset + 4 > h->size)
          return Fail(h, static_cast<UINT32>(offset), "a layout field past the block", e);
        if (HandleOffsetKind(e) == hoKindPointer && !IsClassMadeByLoad(h, static_cast<UINT32>(offset)) &&
            !CheckPointer(h, static_cast<UINT32>(offset), e & hoTemp))
          return false;
      }
    }
    return true;
  }

  // The header as every array class's Load checks it, then the pointer
  // words of the elements in use.
  bool CheckArray(const mmBlockHeader* h, const spClass* cls) {
    auto* a = static_cast<uArray*>(BlockData(const_cast<mmBlockHeader*>(h)));
    const uint64_t inst = cls->instanceSize;
    if (a->numElems < 0 || a->elemSize < 1 || a->elemAlloc < 1 ||
        uint64_t{static_cast<UINT32>(a->numElems)} * static_cast<UINT32>(a->elemSize) > h->size - inst)
      return Fail(h, 4, "an array header that does not fit its block", static_cast<UINT32>(a->numElems));
    struct ElementRule {
      const spClass* cls;
      UINT32 size;       // element bytes the class's Load requires
      UINT32 pointer;    // byte of the element that is a pointer
      INT32 unbound[2];  // bytes of words bound only on use (0 after a load); -1 none
    };
    const ElementRule rules[] = {
        {ObjArrayClassDesc(), 4, 0, {-1, -1}},
        {ModelArrayClassDesc(), sizeof(PkgModel), offsetof(PkgModel, hModel), {-1, -1}},
        {spObjRefTableClassDesc(),
         sizeof(ObjRefRec),
         offsetof(ObjRefRec, itsOwner),
         {offsetof(ObjRefRec, itsHandle), offsetof(ObjRefRec, preloadPkg)}},
    };
    for (const ElementRule& r : rules) {
      if (!IsKind(cls, r.cls)) continue;
      if (static_cast<UINT32>(a->elemSize) != r.size)
        return Fail(h, 8, "an element size its class does not load", static_cast<UINT32>(a->elemSize));
      for (INT32 i = 0; i < a->numElems; ++i) {
        const UINT32 at = static_cast<UINT32>(inst) + static_cast<UINT32>(i) * r.size;
        if (!CheckPointer(h, at + r.pointer, false)) return false;
        for (INT32 u : r.unbound)
          if (u >= 0 && WordOfBlock(h, at + static_cast<UINT32>(u)) != 0)
            return Fail(h, at + static_cast<UINT32>(u), "a reference word bound before any use",
                        WordOfBlock(h, at + static_cast<UINT32>(u)));
      }
      break;
    }
    return true;
  }

  // The buffer table as StrTable::Load checks it: its size inside the block
  // and its chains, buckets and free list whole.
  bool CheckStrTable(const mmBlockHeader* h) {
    auto* table = static_cast<StrTable*>(BlockData(const_cast<mmBlockHeader*>(h)));
    bufTable* t = table->GetBufTab();
    if (h->size < 4 + 16 || t->size < 16 || t->size > h->size - 4 || t->size > kStrTableMaxBytes)
      return Fail(h, 4, "a string table whose size does not fit its block", t->size);
    if (!BufTableCheck(t)) return Fail(h, 4, "a string table whose buffer table is damaged", t->size);
    return true;
  }

  // Every word used as an object carries the engine-object flag (and, for
  // tree links, the class Object): its block's tag is then a class.
  bool CheckObjectLinks() {
    for (mmBlockHeader* h : order_) {
      spClass* cls = ClassOf(h);
      if (!cls) continue;
      if (IsKind(cls, ObjectClass())) {
        auto* o = static_cast<Object*>(BlockData(h));
        for (ObjectLink link : kTreeLinks) {
          const UINT32 w = (o->*link).word();
          const mmBlockHeader* target = w ? Block(w) : nullptr;
          if (target && !(ClassOf(target) && IsKind(ClassOf(target), ObjectClass())))
            return Fail(h, OffsetOf(o, link), "a tree link to a block that is no Object", w);
        }
        objects_.push_back(o);
      } else if (IsKind(cls, ModelArrayClassDesc())) {
        auto* models = static_cast<ModelArray*>(BlockData(h));
        for (INT32 i = 0; i < models->numElems; ++i) {
          const UINT32 w = models->Model(i)->hModel.word();
          const mmBlockHeader* target = w ? Block(w) : nullptr;
          if (target && !ClassOf(target))
            return Fail(h, uArray::GetElemOffset(models, i), "a model that is no engine object", w);
        }
      }
    }
    return true;
  }

  typedef ptr32<Object> Object::*ObjectLink;
  static UINT32 OffsetOf(const Object* o, ObjectLink link) {
    return static_cast<UINT32>(reinterpret_cast<const UINT8*>(&(o->*link)) -
                               reinterpret_cast<const UINT8*>(o));
  }

  bool CheckTree() {
    for (Object* o : objects_) {
      const mmBlockHeader* h = BlockHeader(o);
      Object* child = o->hChild;
      if (child && child->hParent.get() != o)
        return Fail(h, OffsetOf(o, &Object::hChild), "a first child whose parent is another", LowWord(child));
      Object* next = o->hNext;
      if (next && (next->hPrev.get() != o || next->hParent.get() != o->hParent.get()))
        return Fail(h, OffsetOf(o, &Object::hNext),
                    "a next sibling that does not link back or has another parent", LowWord(next));
      Object* prev = o->hPrev;
      if (prev && (prev->hNext.get() != o || prev->hParent.get() != o->hParent.get()))
        return Fail(h, OffsetOf(o, &Object::hPrev),
                    "a previous sibling that does not link back or has another parent", LowWord(prev));
    }
    return ChainsEnd(&Object::hParent, "the walk up the parents runs in a cycle") &&
           ChainsEnd(&Object::hNext, "the walk along the siblings runs in a cycle");
  }

  // Whether following the link from every object ends at null; each object
  // is walked through once.
  bool ChainsEnd(ObjectLink link, const char* what) {
    enum : UINT8 { kUnseen, kOnWalk, kEnds };
    std::unordered_map<const Object*, UINT8> state;
    for (Object* start : objects_) {
      std::vector<Object*> walk;
      Object* o = start;
      while (o && state[o] == kUnseen) {
        state[o] = kOnWalk;
        walk.push_back(o);
        o = o->*link;
      }
      if (o && state[o] == kOnWalk) return Fail(BlockHeader(o), OffsetOf(o, link), what, (o->*link).word());
      for (Object* done : walk) state[done] = kEnds;
    }
    return true;
  }

  static constexpr ObjectLink kTreeLinks[] = {&Object::hPrev, &Object::hNext, &Object::hChild,
                                              &Object::hParent};

  Pool* pool_;
  std::unordered_map<UINT32, mmBlockHeader*> blocks_;  // data address → header
  std::vector<mmBlockHeader*> order_;                  // the same blocks in heap order
  std::vector<Object*> objects_;                       // the pool's Objects
  std::string fault_;
};

}  // namespace

std::string LoadedPoolFault(Pool* pool) { return LoadedPoolChecker(pool).Run(); }

void AbortOnLoadedPoolFault(Pool* pool, const char* where) {
  const std::string fault = LoadedPoolFault(pool);
  if (fault.empty()) return;
  std::fprintf(stderr, "loaded pool breaks the rule (%s): %s\n", where, fault.c_str());
  std::abort();
}
