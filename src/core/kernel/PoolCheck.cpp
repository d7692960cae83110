// The check every loaded pool passes once it is bound and before anything
// uses it (Pool::CheckBound, run by BindImage for every load path). Binding
// leaves each pointer word 0 or naming a block of the image; this check adds
// what engine code assumes when it follows such a word as an object:
// - every model word of a model array names an engine object (ModelArray's
//   lookups and Mark read its class and call its methods);
// - every owner word of an object reference table names an engine object,
//   and so does every Object's authoring-unit word;
// - a Package's url names a text: a plain block that holds its terminating
//   zero (the URL lookups read it as a string);
// - the object tree is consistent: each link of an Object names an Object of
//   the image, a first child's parent is the object that names it, sibling
//   links agree both ways, siblings share their parent, no sibling list is a
//   loop and no walk up the parents is longer than the pool's block count.
//   Every walk over such a tree (walkers, HFindId, HFindHandle, Root, the
//   document's package list) ends;
// - a pointer field declared as a pointer to a class (the program's
//   pointer-class table, core/kernel/spPointerClasses.h, for the object's
//   class and each of its superclasses) names an engine object of that
//   class or of one derived from it. A field whose class is registered must
//   not name a plain block either (code reads it as that class); a field of
//   a class that is not registered (a native one such as Pool) must name no
//   engine object, and a plain block there is left to the checks above,
//   since the image holds nothing such a field could rightly name. A field
//   naming no block of the image must name a live block: one a load made,
//   not one a load freed or moved after the field was bound to it.
// - an owned pointer field names a live block (binding may have released
//   the block it names), and no block of the image is named by more owned
//   pointer fields than it has references:
//   an owner releases or replaces its block (a load turning a stored form
//   back, a run-time array grown), and a second owner the count does not
//   know of would go on using the freed block.
// Anything else is error 12; BindImage then frees every block of the pool.
// A program without the table (the compiler that makes it) checks no
// pointer field's class.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spPointerClasses.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/spObjRefTable.h"

namespace {

// The blocks of the bound image, in address order: the bind list's blocks
// (an entry whose block died or moved while binding is cleared).
class BoundBlockIndex {
 public:
  BoundBlockIndex(Pool* pool, uArray* bindList) {
    blocks_.reserve(static_cast<size_t>(bindList->numElems));
    const UINT8* entries = static_cast<const UINT8*>(uArray::GetElemPtr(bindList, 0));
    const UINT32 step = static_cast<UINT32>(bindList->elemSize);  // as uArray::GetElemPtr steps
    for (INT32 i = 0; i < bindList->numElems; ++i) {
      void* block = reinterpret_cast<const PoolBindEntry*>(entries + static_cast<UINT32>(i) * step)->block;
      if (block && BlockHeader(block)->refCount != 0 && BlockHeader(block)->pool.get() == pool)
        blocks_.push_back(block);
    }
    // The image's blocks lie back to back in bind order.
    if (!std::is_sorted(blocks_.begin(), blocks_.end())) std::sort(blocks_.begin(), blocks_.end());
  }

  INT32 Count() const { return static_cast<INT32>(blocks_.size()); }
  void* At(INT32 i) const { return blocks_[static_cast<size_t>(i)]; }
  // The position of a block's data address, -1 for any other address.
  INT32 IndexOf(const void* data) const {
    // The table is made at the first look-up: an image whose fields name
    // no block never needs it.
    if (!slotsMade_) MakeSlots();
    if (!slots_.empty()) {
      const uintptr_t off = reinterpret_cast<uintptr_t>(data) - reinterpret_cast<uintptr_t>(blocks_.front());
      const uintptr_t slot = off / kBlockHeaderBytes;
      if (slot >= slots_.size()) return -1;  // below the first block too (the difference wraps)
      const INT32 i = slots_[slot];
      return i >= 0 && blocks_[static_cast<size_t>(i)] == data ? i : -1;
    }
    auto it = std::lower_bound(blocks_.begin(), blocks_.end(), data);
    return it != blocks_.end() && *it == data ? static_cast<INT32>(it - blocks_.begin()) : -1;
  }

  // Whether a word names an engine object of the image.
  bool IsEngineObject(const void* data) const {
    return IndexOf(data) >= 0 && static_cast<const spHandle*>(data)->GetClass() != nullptr;
  }

 private:
  // Two blocks' data addresses lie at least a block header apart, so a
  // block's distance from the first in header lengths is a slot of its own:
  // a table of those slots answers IndexOf in one step. Only where the
  // blocks lie close together (a loaded image's do; blocks moved while
  // binding may lie anywhere): else, or when two blocks share a slot, the
  // sorted list is searched.
  void MakeSlots() const {
    slotsMade_ = true;
    if (blocks_.empty()) return;
    const uintptr_t span =
        reinterpret_cast<uintptr_t>(blocks_.back()) - reinterpret_cast<uintptr_t>(blocks_.front());
    const uintptr_t count = span / kBlockHeaderBytes + 1;
    if (count > 4 * blocks_.size() + 64) return;
    slots_.assign(static_cast<size_t>(count), -1);
    for (size_t i = 0; i < blocks_.size(); ++i) {
      const uintptr_t off =
          reinterpret_cast<uintptr_t>(blocks_[i]) - reinterpret_cast<uintptr_t>(blocks_.front());
      INT32& slot = slots_[static_cast<size_t>(off / kBlockHeaderBytes)];
      if (slot >= 0 && blocks_[static_cast<size_t>(slot)] != blocks_[i]) {
        slots_.clear();
        return;
      }
      if (slot < 0) slot = static_cast<INT32>(i);
    }
  }

  std::vector<void*> blocks_;
  mutable std::vector<INT32> slots_;  // by distance from the first block in header lengths; -1 none
  mutable bool slotsMade_ = false;
};

// Whether the array's elements, of the given size, lie inside its block.
// (Each array class's Load has checked its header; this check does not rely
// on that.)
bool ElementsInBlock(uArray* a, UINT32 elemSize) {
  const uint64_t room = BlockHeader(a)->size;
  const uint64_t inst = a->GetClass()->instanceSize;
  return a->numElems >= 0 && a->elemSize == static_cast<INT16>(elemSize) && inst <= room &&
         static_cast<uint64_t>(a->numElems) * elemSize <= room - inst;
}

bool ModelsAreObjects(const BoundBlockIndex& blocks, ModelArray* models) {
  if (!ElementsInBlock(models, sizeof(PkgModel))) return false;
  for (INT32 i = 0; i < models->numElems; ++i) {
    const spHandle* m = models->Model(i)->hModel;
    if (m && !blocks.IsEngineObject(m)) return false;
  }
  return true;
}

bool RefOwnersAreObjects(const BoundBlockIndex& blocks, spObjRefTable* table) {
  if (!ElementsInBlock(table, sizeof(ObjRefRec))) return false;
  for (INT32 i = 0; i < table->numElems; ++i) {
    const spHandle* owner = static_cast<ObjRefRec*>(uArray::GetElemPtr(table, i))->itsOwner;
    if (owner && !blocks.IsEngineObject(owner)) return false;
  }
  return true;
}

// A text word names a plain block of the image that ends its text inside.
bool IsBoundText(const BoundBlockIndex& blocks, const CHAR* text) {
  return blocks.IndexOf(text) >= 0 &&
         !static_cast<const spHandle*>(static_cast<const void*>(text))->GetClass() &&
         std::memchr(text, 0, BlockHeader(text)->size) != nullptr;
}

// What the check reads a block of the image as: one walk up its class's
// superclasses (as IsAFast walks them) per block. A Package is an Object of
// the tree too.
enum BoundKind : UINT8 { kBoundOther, kBoundObject, kBoundPackage, kBoundModels, kBoundRefs };

bool IsTreeKind(BoundKind k) { return k == kBoundObject || k == kBoundPackage; }

BoundKind KindOfBound(const void* block) {
  static const spClass* const object = ObjectClass();
  static const spClass* const package = PackageClass();
  static const spClass* const models = ModelArrayClassDesc();
  static const spClass* const refs = spObjRefTableClassDesc();
  for (const spClass* c = static_cast<const spHandle*>(block)->GetClass(); c; c = c->superClass) {
    if (c == package) return kBoundPackage;
    if (c == object) return kBoundObject;
    if (c == models) return kBoundModels;
    if (c == refs) return kBoundRefs;
  }
  return kBoundOther;
}

// The pointer-class table of the pool's host, its names resolved through
// the host's class table. An entry whose declaring class is not registered
// applies to no object; one whose pointed-to class is not has no target.
class BoundPointerClasses {
 public:
  explicit BoundPointerClasses(Pool* pool) {
    spInstance* host = HostOfPool(pool);
    spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
    if (!classes) return;
    for (const spPointerClassEntry& e : HostPointerClasses(host)) {
      spClass* holder = classes->vtbl->FindClassByName(classes, e.className.c_str());
      if (holder)
        fields_.push_back({holder, e.offset, classes->vtbl->FindClassByName(classes, e.targetName.c_str())});
    }
  }

  // Whether every declared pointer field of the object names what it may.
  bool FieldsNameTheirClasses(mmHeap* heap, const BoundBlockIndex& blocks, const spHandle* object) {
    if (fields_.empty()) return true;
    const UINT32 size = BlockHeader(object)->size;
    for (const Field& f : FieldsOf(object->GetClass())) {
      if (size < 4 || f.offset > size - 4 || (f.offset & 3u)) continue;
      UINT32 word;
      std::memcpy(&word, reinterpret_cast<const UINT8*>(object) + f.offset, 4);
      if (word && !NamesItsClass(heap, blocks, FromLowWord<spHandle>(word), f.target)) return false;
    }
    return true;
  }

 private:
  struct Field {
    const spClass* holder;
    UINT32 offset;
    spClass* target;  // null: a class the table does not register
  };

  // The table's fields that apply to objects of a class: those of the class
  // and of each superclass, in that order. Gathered once per class of the
  // image (a search of the whole table for every object made loading a
  // large pool slow).
  // The last class asked for is answered without the map (an image holds
  // runs of objects of one class); the map's entries never move.
  const std::vector<Field>& FieldsOf(const spClass* cls) {
    if (lastFields_ && cls == lastClass_) return *lastFields_;
    auto [it, fresh] = byClass_.try_emplace(cls);
    if (fresh)
      for (const spClass* c = cls; c; c = c->superClass)
        for (const Field& f : fields_)
          if (f.holder == c) it->second.push_back(f);
    lastClass_ = cls;
    lastFields_ = &it->second;
    return it->second;
  }

  // Binding leaves no word naming anything outside the image, but a load
  // may free or move a block of the image that another object's field
  // already names (a material turning its maps to pixels disposes the
  // stored maps): such a word names no live block, and the image is
  // refused. A live block outside the image is one a load made.
  static bool NamesItsClass(mmHeap* heap, const BoundBlockIndex& blocks, spHandle* named, spClass* target) {
    if (blocks.IndexOf(named) < 0) return FindLiveBlock(heap, named) != nullptr;
    spClass* cls = named->GetClass();
    if (!cls) return target == nullptr;
    return target && cls->vtbl->IsAEx(cls, target);
  }

  std::vector<Field> fields_;
  std::unordered_map<const spClass*, std::vector<Field>> byClass_;
  const spClass* lastClass_ = nullptr;
  const std::vector<Field>* lastFields_ = nullptr;
};

// The byte offsets of the owned pointer fields of a class's objects, its
// own first, then each superclass's, in table order: gathered once per class
// of the image (nothing changes a layout while the check runs). The last
// class asked for is answered without the map, whose entries never move.
class OwnedFieldOffsets {
 public:
  const std::vector<UINT32>& Of(const spClass* cls) {
    if (last_ && cls == lastClass_) return *last_;
    auto [it, fresh] = byClass_.try_emplace(cls);
    if (fresh)
      for (const spClass* c = cls; c; c = c->superClass) {
        const spHandleOffset* entries = c->handleOffsets;
        for (INT32 i = 0; entries && i < c->numHandleOffsets; ++i)
          if (HandleOffsetKind(entries[i]) == hoKindPointer && (entries[i] & hoOwned))
            it->second.push_back(HandleOffsetWord(entries[i]) * 4u);
      }
    lastClass_ = cls;
    last_ = &it->second;
    return it->second;
  }

 private:
  std::unordered_map<const spClass*, std::vector<UINT32>> byClass_;
  const spClass* lastClass_ = nullptr;
  const std::vector<UINT32>* last_ = nullptr;
};

// Adds one to owners[i] for each block i of the image that an owned pointer
// field of the object names; FALSE when such a field names no live block.
// *counted becomes true once any field adds one.
bool CountOwnedFields(Pool* pool, const BoundBlockIndex& blocks, const spHandle* object,
                      const std::vector<UINT32>& offsets, std::vector<UINT32>& owners, bool* counted) {
  if (offsets.empty()) return true;
  if (owners.empty()) owners.assign(static_cast<size_t>(blocks.Count()), 0);
  const UINT32 size = BlockHeader(object)->size;
  for (const UINT32 offset : offsets) {
    if (size < 4 || offset > size - 4) continue;
    UINT32 word;
    std::memcpy(&word, reinterpret_cast<const UINT8*>(object) + offset, 4);
    if (!word) continue;
    const INT32 at = blocks.IndexOf(FromLowWord<void>(word));
    if (at >= 0) {
      ++owners[static_cast<size_t>(at)];
      *counted = true;
    } else if (!FindLiveBlock(pool->heap, FromLowWord<void>(word))) {
      return false;
    }
  }
  return true;
}

// The tree check, linear in the number of blocks.
class BoundTreeCheck {
 public:
  BoundTreeCheck(const BoundBlockIndex& blocks, const std::vector<BoundKind>& kinds)
      : blocks_(blocks), kinds_(kinds) {
    for (BoundKind k : kinds)
      if (IsTreeKind(k)) ++objects_;
  }

  bool Consistent() const {
    std::vector<INT32> parent(kinds_.size(), -1);
    std::vector<Object*> heads;
    for (INT32 i = 0; i < blocks_.Count(); ++i) {
      if (!IsTreeKind(kinds_[static_cast<size_t>(i)])) continue;
      auto* o = static_cast<Object*>(blocks_.At(i));
      INT32 up;
      if (!Link(o->hParent, &up) || !Link(o->hPrev) || !Link(o->hNext) || !Link(o->hChild)) return false;
      if (o->hChild && o->hChild->hParent.get() != o) return false;
      if (o->hNext && (o->hNext->hPrev.get() != o || o->hNext->hParent.get() != o->hParent.get()))
        return false;
      if (o->hPrev && o->hPrev->hNext.get() != o) return false;
      parent[static_cast<size_t>(i)] = up;
      if (!o->hPrev) heads.push_back(o);
    }
    return SiblingListsEnd(heads) && ParentWalksEnd(parent);
  }

 private:
  // Whether a link is null or names an Object of the image; its position.
  bool Link(const Object* link, INT32* at = nullptr) const {
    const INT32 i = link ? blocks_.IndexOf(link) : -1;
    if (at) *at = i;
    return !link || (i >= 0 && IsTreeKind(kinds_[static_cast<size_t>(i)]));
  }

  // Sibling links agree both ways, so the lists are disjoint: each is a
  // line from a head (no previous sibling) or a loop, which has no head.
  // The lines from the heads hold every object exactly when there is no loop.
  bool SiblingListsEnd(const std::vector<Object*>& heads) const {
    INT32 reached = 0;
    for (Object* head : heads)
      for (Object* o = head; o; o = o->hNext)
        if (++reached > objects_) return false;
    return reached == objects_;
  }

  // Each parent walk is followed once: a walk that meets an object of the
  // walk in progress has a loop; one that meets an object already finished
  // stops there. (So no walk up the parents is longer than the block count.)
  static bool ParentWalksEnd(const std::vector<INT32>& parent) {
    enum : UINT8 { kNotSeen, kOnWalk, kDone };
    std::vector<UINT8> state(parent.size(), kNotSeen);
    std::vector<INT32> walk;
    for (size_t i = 0; i < parent.size(); ++i) {
      walk.clear();
      INT32 j = static_cast<INT32>(i);
      while (j >= 0 && state[static_cast<size_t>(j)] == kNotSeen) {
        state[static_cast<size_t>(j)] = kOnWalk;
        walk.push_back(j);
        j = parent[static_cast<size_t>(j)];
      }
      if (j >= 0 && state[static_cast<size_t>(j)] == kOnWalk) return false;
      for (INT32 k : walk) state[static_cast<size_t>(k)] = kDone;
    }
    return true;
  }

  const BoundBlockIndex& blocks_;
  const std::vector<BoundKind>& kinds_;
  INT32 objects_ = 0;
};

}  // namespace

void Pool::CheckBound(Pool* self, uArray* bindList) {
  const BoundBlockIndex blocks(self, bindList);
  BoundPointerClasses pointerClasses(self);
  std::vector<BoundKind> kinds(static_cast<size_t>(blocks.Count()));
  // Counts per block, made when the first owned field is met.
  std::vector<UINT32> owners;
  OwnedFieldOffsets owned;
  bool counted = false;  // some owned field named a block of the image
  bool hasTree = false;  // some block is an Object
  bool sound = true;
  // The kind of the last class met, which the next object often shares.
  const spClass* kindClass = nullptr;
  BoundKind classKind = kBoundOther;
  for (INT32 i = 0; i < blocks.Count() && sound; ++i) {
    void* block = blocks.At(i);
    const spClass* cls = static_cast<const spHandle*>(block)->GetClass();
    if (!cls || cls != kindClass) {
      classKind = KindOfBound(block);
      kindClass = cls;
    }
    const BoundKind kind = classKind;
    kinds[static_cast<size_t>(i)] = kind;
    if (kind == kBoundModels)
      sound = ModelsAreObjects(blocks, static_cast<ModelArray*>(block));
    else if (kind == kBoundRefs)
      sound = RefOwnersAreObjects(blocks, static_cast<spObjRefTable*>(block));
    if (IsTreeKind(kind)) {
      const spHandle* unit = static_cast<Object*>(block)->itsAuObj;
      sound = sound && (!unit || blocks.IsEngineObject(unit));
    }
    if (kind == kBoundPackage) {
      const CHAR* url = static_cast<Package*>(block)->url;
      sound = sound && (!url || IsBoundText(blocks, url));
    }
    const auto* object = static_cast<const spHandle*>(block);
    sound =
        sound && (!object->GetClass() || pointerClasses.FieldsNameTheirClasses(self->heap, blocks, object));
    sound = sound && (!object->GetClass() ||
                      CountOwnedFields(self, blocks, object, owned.Of(object->GetClass()), owners, &counted));
    hasTree = hasTree || IsTreeKind(kind);
  }
  // Counts of 0 need no comparing, and an image without Objects has no tree.
  for (INT32 i = 0; i < blocks.Count() && sound && counted; ++i)
    sound = owners[static_cast<size_t>(i)] <= BlockHeader(blocks.At(i))->refCount;
  if (!sound || (hasTree && !BoundTreeCheck(blocks, kinds).Consistent())) exTHROW(exErrFileCorrupt);
}
