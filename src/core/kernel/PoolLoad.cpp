// Loading a pool image: reading it into one block behind the pool record
// (header first, or whole), the checksum and version tests, and binding:
// the image is split in place into blocks of the heap, classes are bound by
// name, roots and saved pointer chains become addresses, and the objects
// load. The image format is described in PoolImage.cpp.
//
// An image is content: its checksum protects against damage, not against a
// made-up image. Every value taken from it is checked before it is used:
// totalSize (at least the header, a multiple of 4, within the largest block,
// so size + 4 cannot wrap and size - 68 cannot underflow) before anything it
// sizes is allocated; each block's size and the tiling of the blocks up to
// the image's end; that no block claims a count of 0 (it would read as a
// free block that no free list holds); root positions against the number of
// blocks and the kinds of the objects they name; pointer chains inside their
// objects (the loading rule, spHandle::LoadFields); and, once bound, the
// pool as a whole (Pool::CheckBound: the words followed as objects name
// engine objects, the object tree is consistent). Anything out of range is
// error 12. The record's flags keep only the bit an image may carry and its
// file word is cleared: an image must not claim to be unloading (which
// skips clearing other pools' pointers into it) or to belong to a package
// file.
//
// Stored images carry 4 bytes after their end: writers of the format write
// totalSize + 4 bytes from the version word. The loader reads exactly
// totalSize bytes when the header comes first, and when it is given the
// stored length it accepts the image alone or followed by those 4 bytes,
// whatever they hold (PoolImageLength); they are neither summed nor bound.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/files/fiFile.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/ListWordIndex.h"
#include "core/kernel/PlainLayouts.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spHandleSvc.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "generic/Words.h"
#include "platform/LowMemory.h"

namespace {

constexpr UINT32 kImageHeader = kPoolImageHeader;

// Raises through the stream (which names its file) when there is one.
void Refuse(fiFile* stream, INT32 code) {
  if (stream)
    stream->vtbl->RaiseError(stream, code);
  else
    exTHROW(code);
}

// Takes count bytes from the stream, or from the source buffer (advancing
// it); false on a short read.
bool Take(fiFile* stream, const UINT8** source, void* to, UINT32 count) {
  if (count == 0) return true;
  if (stream) {
    INT32 done = 0;
    return stream->vtbl->Read(stream, to, static_cast<INT32>(count), &done) &&
           done == static_cast<INT32>(count);
  }
  if (!source || !*source) return false;
  std::memcpy(to, *source, count);
  *source += count;
  return true;
}

PoolBindEntry* Entry(uArray* list, INT32 i) {
  return static_cast<PoolBindEntry*>(uArray::GetElemPtr(list, i));
}

// Whether a block is an engine object whose class is, or derives from, the
// class of that name.
bool IsObjectOf(void* block, const char* name) {
  const mmBlockHeader* h = BlockHeader(block);
  if (!(h->flags & mmfObject)) return false;
  for (const spClass* c = FromLowWord<spClass>(h->tag); c; c = c->superClass)
    if (c->className && std::strcmp(c->className, name) == 0) return true;
  return false;
}

// A compiled script class makes its class object in the pool. Only a
// Bytecode has CreateClassObj: the flag on any other object is the file's
// and is dropped. classRec is never saved, so whatever the image holds
// there is cleared first.
void CreateClassObject(spHandle* object, Pool* pool) {
  if (!IsBytecodeObject(object)) {
    BlockHeader(object)->flags &= static_cast<UINT8>(~mmfClassCode);
    return;
  }
  if (BlockHeader(object)->size < sizeof(Bytecode)) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  auto* code = reinterpret_cast<Bytecode*>(object);
  code->classRec = nullptr;
  code->vtbl->CreateClassObj(code, pool);
}

// A load that fails after classes were made removes them again before its
// blocks are freed (Unload of each class code object). Until the image is
// split into heap blocks its objects lie inside the pool's record, where the
// heap walk does not see them: those whose classes were made are listed.
void RemoveCreatedClasses(Pool* self, const std::vector<spHandle*>& made) {
  if (self->imageSize != 0) {
    for (spHandle* object : made)
      if (IsBytecodeObject(object)) object->vtbl->Unload(object);
    return;
  }
  mmBlockWalker walk(self->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (h->refCount == 0 || h->pool.get() != self || !(h->flags & mmfClassCode)) continue;
    auto* object = static_cast<spHandle*>(BlockData(h));
    if (IsBytecodeObject(object)) object->vtbl->Unload(object);
  }
}

// Closes `words` 4-byte words from p (4-byte aligned) to scripts. The
// image's block headers are 5 words each, so their bits lie in at most two
// words of the side table and are cleared inline; anything else, or memory
// outside the heap region, takes the platform's general path.
inline void CloseWords(const void* p, UINT32 words) {
  uint64_t* bits = platform::lowmap::scriptBits.load(std::memory_order_relaxed);
  const uintptr_t off =
      reinterpret_cast<uintptr_t>(p) - platform::lowmap::heapBase.load(std::memory_order_relaxed);
  if (!bits || words == 0 || words > 64 || (off & 3u) || off >= platform::kHeapRegionBytes ||
      platform::kHeapRegionBytes - off < 4u * words) {
    platform::SetScriptBits(p, 4u * words, false);
    return;
  }
  const uintptr_t first = off >> 2;
  const unsigned at = static_cast<unsigned>(first & 63);
  const uint64_t mask = words == 64 ? ~uint64_t{0} : (uint64_t{1} << words) - 1;
  bits[first >> 6] &= ~(mask << at);
  if (at + words > 64) bits[(first >> 6) + 1] &= ~(mask >> (64 - at));
}

// The image's blocks, checked: their offsets from the record, tiling the
// image exactly from 72 to end; each gets the live blocks' magic, and its
// header is closed to scripts (the heap opened the whole record it carved:
// the blocks' data stays open, as a carved block's is). Also
// checks the roots' positions against their number and that root 0 names an
// engine object.
std::vector<UINT32> SplitImage(Pool* self, UINT32 end) {
  std::vector<UINT32> offsets;
  UINT8* base = BytesOf(self);
  UINT32 at = kPoolRecordSize;
  while (at < end) {
    if (end - at < kBlockHeaderBytes) {
      exTHROW(exErrFileCorrupt);
      return {};
    }
    mmBlockHeader* h = reinterpret_cast<mmBlockHeader*>(base + at);
    const UINT32 room = end - at - kBlockHeaderBytes;
    if (h->size > room || Pad4(h->size) > room || h->refCount == 0) {
      exTHROW(exErrFileCorrupt);
      return {};
    }
    h->spareWords = 0;  // the image's blocks lie back to back
    CloseWords(h, kBlockHeaderBytes / 4);
    // The magic of a live block, read by the heap's checks from binding on
    // (a split that fails leaves the image to be freed with its record).
    h->magic = mmBlockMagic;
    offsets.push_back(at);
    at += kBlockHeaderBytes + Pad4(h->size);
  }
  const UINT32 count = static_cast<UINT32>(offsets.size());
  const UINT32 roots[] = {self->root0.word(), self->root1.word(), self->root2.word(), self->root3.word(),
                          self->root4.word()};
  for (UINT32 r : roots) {
    if (r > count) {
      exTHROW(exErrFileCorrupt);
      return {};
    }
  }
  if (roots[0] && !(reinterpret_cast<mmBlockHeader*>(base + offsets[roots[0] - 1])->flags & mmfObject)) {
    exTHROW(exErrFileCorrupt);
    return {};
  }
  return offsets;
}

// Roots 1 to 4: a position becomes the block's address; roots 1 to 3 must
// name objects of their kinds.
template <class T>
void BindRoot(ptr32<T>& root, uArray* list, const char* kind) {
  const UINT32 position = root.word();
  root = nullptr;
  if (position == 0) return;
  void* block = Entry(list, static_cast<INT32>(position - 1))->block;
  if (!block) return;  // freed while binding
  if (kind && !IsObjectOf(block, kind)) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  root = static_cast<T*>(block);
}

// Frees every live block that the pool owns (its record is pool 0's).
void FreeOwnedBlocks(Pool* self) {
  mmHeap* heap = self->heap;
  mmBlockWalker walk(heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount != 0 && h->pool.get() == self) walk.ResumeAfter(FreeBlockKeepSegment(heap, h));
}

// Makes the image's blocks ordinary blocks of the heap: the pool's block
// keeps its 72-byte record and the last block takes over its spare words.
void ShrinkRecord(Pool* self, const std::vector<UINT32>& offsets) {
  mmBlockHeader* record = BlockHeader(self);
  if (!offsets.empty()) {
    mmBlockHeader* last = reinterpret_cast<mmBlockHeader*>(BytesOf(self) + offsets.back());
    if (last->refCount != 0)
      last->spareWords = static_cast<UINT8>(last->spareWords + record->spareWords);
    else
      last->size += 4u * record->spareWords;
    record->size = kPoolRecordSize;
    record->spareWords = 0;
  }
  self->imageSize = 0;
}

// Whether an object of a class that bound an earlier object of the image
// binds to it without BindToClass's call: its size fits the class (as
// BindToClass checks it) and the class has its base operations. Otherwise
// BindToClass refuses it.
inline bool BindsInline(const spClass* cls, const mmBlockHeader* h) {
  const bool fits = (cls->flags & spfVariable) ? h->size >= cls->instanceSize : h->size == cls->instanceSize;
  return fits && cls->MethodTable() && (!cls->byteCode || spClass::HasBaseOperations(cls));
}

// The most fields a layout may have for LoadPlainFields: a chain reaches
// each saved pointer field at most once, so it fits its offsets on the stack.
constexpr size_t kPlainFieldsMost = 16;

// spHandle::LoadFields of an object that is no array, whose class keeps the
// base Load and has at most kPlainFieldsMost fields, by its flattened
// layout: the same checks (a chain steps only onto the saved pointer fields
// of the instance, inside the block), and the same words written in the
// same order.
void LoadPlainFields(spHandle* self, INT32 fixup, uArray* bindList, const PlainLayout& layout) {
  mmBlockHeader* h = BlockHeader(self);
  UINT8* const bytes = BytesOf(self);
  const UINT32 size = h->size;
  const UINT32 inst = self->GetClass()->instanceSize;
  UINT32 chained[kPlainFieldsMost];  // byte offsets the chain reaches, ascending
  size_t count = 0;
  for (UINT32 offset = static_cast<UINT32>(fixup); fixup >= 0;) {
    bool may = offset >= 4 && (offset & 3u) == 0 && size >= 4 && offset <= size - 4 && offset < inst;
    if (may) {
      may = false;
      for (const PlainField& f : layout.fields)
        if (HandleOffsetKind(f.entry) == hoKindPointer && !(f.entry & hoTemp) && f.offset == offset) {
          may = true;
          break;
        }
    }
    // Offsets strictly increase, each that of a saved pointer field: the
    // array holds them all.
    if (!may || count == kPlainFieldsMost) {
      exTHROW(exErrFileCorrupt);
      return;
    }
    chained[count++] = offset;
    const UINT32 step = *reinterpret_cast<const UINT32*>(bytes + offset) & 0xFFFFu;
    if (step == 0) break;
    offset += step * 4u;
  }
  auto reached = [&](UINT32 offset) { return std::binary_search(chained, chained + count, offset); };
  const UINT32 poolBits = static_cast<UINT32>(h->pool->poolId) << strPoolShift;
  auto poolString = [poolBits](UINT32* field) {
    if ((*field & strIndexMask) != 0) *field = (*field & strIndexMask) | poolBits;
  };
  bool stringOnChain = false;
  for (const PlainField& f : layout.fields) {
    UINT32* field = reinterpret_cast<UINT32*>(bytes + f.offset);
    const UINT32 kind = HandleOffsetKind(f.entry);
    if (kind == hoKindPointer) {
      if (!reached(f.offset)) *field = 0;
    } else if (kind == hoKindString) {
      if (reached(f.offset))
        stringOnChain = true;
      else
        poolString(field);
    }
  }
  const INT32 n = bindList ? bindList->GetNumElements() : 0;
  for (size_t i = 0; i < count; ++i) {
    UINT32* word = reinterpret_cast<UINT32*>(bytes + chained[i]);
    const INT32 index = static_cast<INT32>(*word >> 16);
    *word = index < n ? Entry(bindList, index)->block.word() : 0u;
  }
  if (stringOnChain)
    for (const PlainField& f : layout.fields)
      if (HandleOffsetKind(f.entry) == hoKindString) poolString(reinterpret_cast<UINT32*>(bytes + f.offset));
  h->flags &= static_cast<UINT8>(~mmfLoading);
}

// Steps of binding after the split (the image's blocks are checked).
uArray* Bind(Pool* self, const std::vector<UINT32>& offsets, std::vector<spHandle*>* made) {
  spHandleSvc* svc = HandleSvcOf(self);
  const spHandleSvcMethods* handles = HandleSvcOps(svc);
  UINT8* base = BytesOf(self);
  uArray* list = NewArray(uArrayClassDesc(), self->manager->pool0, kPoolBindRoom, sizeof(PoolBindEntry), 0);
  if (!list) return nullptr;
  self->bindList = list;
  // Room for every block at once: growing by the list's fixed step would
  // copy it over and over while a large image binds.
  list = list->Ops()->Resize(list, static_cast<INT32>(offsets.size()));
  self->bindList = list;

  // Root 0 first, so that every other class name can be read from it.
  spHandle* table = nullptr;
  INT32 tableFixup = -1;
  if (const UINT32 position = self->root0.word()) {
    mmBlockHeader* h = reinterpret_cast<mmBlockHeader*>(base + offsets[position - 1]);
    tableFixup = static_cast<INT32>(h->pool.word());
    h->pool = self;
    table = static_cast<spHandle*>(BlockData(h));
    self->root0 = static_cast<StrTable*>(table);
    handles->BindClassByName(svc, table, self);
    table->vtbl->Load(table, tableFixup, list);
  }

  // The objects of an image name few classes, each many times: the class
  // found for a name's index is kept while neither the pool's string table
  // nor any class table changes (a script class's code may register its
  // class on the way), and only the checks of binding run again.
  const bool plainBinding = handles->BindClassByName == &spHandleSvc::BindClassByName;
  std::unordered_map<UINT32, spClass*> bound;
  // The last name bound and its class: runs of objects of one class skip
  // the map too.
  UINT32 lastName = 0;
  spClass* lastClass = nullptr;
  UINT32 boundChanges = ClassEntryChangeCount();
  const StrTable* boundTable = self->root0;
  mmBlockChanged();  // the image's tags become classes below
  for (UINT32 at : offsets) {
    mmBlockHeader* h = reinterpret_cast<mmBlockHeader*>(base + at);
    spHandle* object = static_cast<spHandle*>(BlockData(h));
    // No image makes a block a script's to free.
    h->flags = static_cast<UINT8>((h->flags & ~(mmfUnsaved | mmfScript)) | mmfLoading);
    INT32 fixup = object == table ? tableFixup : static_cast<INT32>(h->pool.word());
    h->pool = self;
    if ((h->flags & mmfObject) && object != table) {
      if (plainBinding && (boundChanges != ClassEntryChangeCount() || boundTable != self->root0.get())) {
        bound.clear();
        lastClass = nullptr;
        boundChanges = ClassEntryChangeCount();
        boundTable = self->root0;
      }
      const UINT32 name = h->tag & strIndexMask;
      spClass* known = nullptr;
      if (plainBinding) {
        if (lastClass && name == lastName) {
          known = lastClass;
        } else if (const auto it = bound.find(name); it != bound.end()) {
          known = lastClass = it->second;
          lastName = name;
        }
      }
      if (known && BindsInline(known, h)) {
        // What BindToClass does for a class whose checks passed: the
        // record's blocks are no heap blocks yet, so the change count
        // moves once for the run (before and after the loop).
        object->vtbl = static_cast<const spHandleMethods*>(known->MethodTable());
        h->tag = LowWord(known);
      } else if (known) {
        mmBlockChanged();
        spHandleSvc::BindToClass(object, known);
      } else {
        handles->BindClassByName(svc, object, self);
        if (plainBinding && h->tag != 0 && boundChanges == ClassEntryChangeCount()) {
          lastClass = FromLowWord<spClass>(h->tag);
          lastName = name;
          bound.emplace(name, lastClass);
        }
      }
      if (h->tag == 0) h->flags &= static_cast<UINT8>(~(mmfObject | mmfClassCode));
      if (h->flags & mmfClassCode) {
        made->push_back(object);
        mmBlockChanged();  // the tags bound inline so far, before other code runs
        CreateClassObject(object, self);
      }
    }
    const PoolBindEntry entry{fixup, object};
    INT32 index;
    uArray* grown = uArray::AddOne(list, entry, &index);
    if (!grown) return nullptr;
    if (grown != list) ListWordIndex::Moved(self, list, grown);
    list = grown;
    self->bindList = list;
  }

  mmBlockChanged();
  BindRoot(self->root1, list, "spObjRefTable");
  BindRoot(self->root2, list, "ModelArray");
  BindRoot(self->root3, list, "scSymbol");
  BindRoot(self->root4, list, nullptr);
  ShrinkRecord(self, offsets);

  // Objects whose class keeps the base Load load by their class's layout
  // without the call; any other Load may run code that changes layouts.
  PlainLayouts layouts;
  const spClass* const arrayClass = uArrayClassDesc();
  for (INT32 i = 0; i < list->numElems; ++i) {
    PoolBindEntry* e = Entry(list, i);
    spHandle* object = static_cast<spHandle*>(e->block.get());
    if (!object) continue;  // freed or moved while binding
    mmBlockHeader* h = BlockHeader(object);
    if (h->magic == mmBlockMagic && h->refCount != 0 && (h->flags & mmfObject) && object != table &&
        (h->flags & (mmfClassCode | mmfLoading))) {
      const PlainLayout* plain =
          object->vtbl->Load == &spHandle::Load ? &layouts.Of(object->GetClass(), arrayClass) : nullptr;
      if (plain && !plain->isArray && plain->fields.size() <= kPlainFieldsMost) {
        LoadPlainFields(object, e->fixup, list, *plain);
      } else {
        object->vtbl->Load(object, e->fixup, list);
        if (!plain) layouts.Forget();
      }
    }
    h->flags &= static_cast<UINT8>(~mmfLoading);
  }
  // Method words and pointer fields, by the layouts the loads completed
  // (a compiled class gets its layout as its Bytecode loads).
  // Closing runs no other code: the list stays where it is.
  mmObjectWordCloser closer;
  const PoolBindEntry* entries = list->numElems > 0 ? Entry(list, 0) : nullptr;
  for (INT32 i = 0; i < list->numElems; ++i)
    if (void* block = entries[i].block.get()) {
      mmBlockHeader* h = BlockHeader(block);
      if (h->magic == mmBlockMagic && h->refCount != 0 && (h->flags & mmfObject)) closer.Close(block);
    }
  return list;
}

}  // namespace

bool PoolVersionLoads(UINT32 version) { return version >= kPoolMinVersion && version <= kPoolVersion; }

bool PoolImageSizeFits(UINT32 n) { return n >= kImageHeader && n % 4 == 0 && n <= mmMaxBlockSize - 4; }

UINT32 PoolImageLength(UINT32 totalSize, UINT32 stored) {
  if (!PoolImageSizeFits(totalSize) || stored < totalSize) return 0;
  return stored - totalSize == 0 || stored - totalSize == kPoolImageTrail ? totalSize : 0;
}

uArray* Pool::BindImage(Pool* self, UINT32 n) {
  uArray* list = nullptr;
  // Blocks are found in the bind list by address while it binds (objects
  // loading others first, blocks freed on the way): hashed, or a large
  // image would bind in quadratic time.
  const ListWordIndex index(self, &self->bindList, offsetof(PoolBindEntry, block));
  std::vector<spHandle*> made;  // objects that made their classes while inside the record
  exTRY {
    // Shrinking keeps the block in place: what was read after the image
    // becomes spare words, which the last block takes over with the rest.
    if (BlockHeader(self)->size > n + 4) BlockResize(self->heap, self, n + 4);
    // The record is the memory manager's, and so are the image's block
    // headers (closed as the split checks them): the heap opened the block
    // it carved for them, and only the blocks' data stays open, as the data
    // of carved blocks is (their objects are closed once loaded). Closing
    // the headers alone, rather than the whole image and then each block's
    // data again, keeps the side table's pages for the image resident.
    CloseWords(self, kPoolRecordSize / 4);
    self->imageSize = n + 4;
    const std::vector<UINT32> offsets = SplitImage(self, self->imageSize);
    list = Bind(self, offsets, &made);
    if (list) Pool::CheckBound(self, list);
    exPopTry(FALSE);
  }
  exCATCH {
    RemoveCreatedClasses(self, made);
    FreeOwnedBlocks(self);
    if (uArray* a = self->bindList) a->vtbl->Release(a);
    self->bindList = nullptr;
    exRethrow();
    return nullptr;
  }
  exEND
  self->bindList = nullptr;
  return list;
}

void Pool::LoadObject(Pool* self, spHandle* object, uArray* bindList) {
  if (!bindList || !object) return;
  // The binding pool's index of its list, else a search.
  const INT32 at = ListWordIndex::Lookup(self, bindList, offsetof(PoolBindEntry, block), LowWord(object));
  if (at < 0) return;
  PoolBindEntry* e = Entry(bindList, at);
  mmBlockHeader* h = BlockHeader(object);
  if ((h->flags & mmfObject) && (h->flags & mmfLoading) && h->pool.get() == self) {
    object->vtbl->Load(object, e->fixup, bindList);
    h->flags &= static_cast<UINT8>(~mmfLoading);
  }
}

Pool* mmSys::LoadPool(mmSys* self, fiFile* stream, const UINT8** source, UINT32 size, uArray** bindListOut) {
  const bool headerFirst = size == 0;
  UINT8 header[kImageHeader];
  UINT32 stored = 0, sum = 0;
  if (headerFirst) {
    if (!Take(stream, source, header, kImageHeader)) {
      Refuse(stream, exErrReadFailed);
      return nullptr;
    }
    stored = WordAt(header, 8);
    SetWordAt(header, 8, 0);
    sum = Checksum(self, header, kImageHeader);
    if (!PoolVersionLoads(WordAt(header, 0))) {
      Refuse(stream, exErrFileCorrupt);
      return nullptr;
    }
    size = WordAt(header, 4);
  }
  if (!PoolImageSizeFits(size)) {
    Refuse(stream, exErrFileCorrupt);
    return nullptr;
  }
  INT32 id = AllocPoolId(self);
  if (id <= 0) return nullptr;
  UINT8* block;
  {
    // Every byte of the block is written before any is read (the method
    // word below, the image by the read), or the block is freed unread: a
    // new segment's pages need no clearing first.
    const mmUnclearedBlock uncleared(size + 4);
    block = static_cast<UINT8*>(self->pool0->vtbl->Alloc(self->pool0, size + 4, kPoolTag));
  }
  if (!block) return nullptr;
  Pool* pool = reinterpret_cast<Pool*>(block);
  bool read;
  UINT32 n = size;  // the image's length; 0 when the bytes read hold no image
  if (headerFirst) {
    std::memcpy(block + 4, header, kImageHeader);
    read = Take(stream, source, block + kPoolRecordSize, size - kImageHeader);
    if (read) sum += Checksum(self, block + kPoolRecordSize, size - kImageHeader);
  } else {
    read = Take(stream, source, block + 4, size);
    if (read) {
      n = PoolImageLength(pool->totalSize, size);
      stored = pool->checksum;
      pool->checksum = 0;
      sum = Checksum(self, block + 4, n);
    }
    read = read && PoolVersionLoads(pool->version);
  }
  const INT32 code = !read ? exErrReadFailed : n == 0 || sum != stored ? exErrFileCorrupt : exErrNone;
  if (code) {
    BlockFree(self->heap, block);
    Refuse(stream, code);
    return nullptr;
  }
  pool->vtbl = Pool::Methods();
  pool->checksum = stored;
  pool->imageSize = 0;
  pool->manager = self;
  pool->flags &= poolfKept;
  pool->poolId = id;
  pool->refCount = 2;
  pool->heap = self->heap;
  pool->file = nullptr;
  pool->bindList = nullptr;
  self->poolTable.get()[id] = pool;

  uArray* list = nullptr;
  exTRY {
    list = Pool::BindImage(pool, n);
    exPopTry(FALSE);
  }
  exCATCH {
    if (self->poolTable && self->poolTable.get()[id].get() == pool) self->poolTable.get()[id] = nullptr;
    BlockFree(self->heap, pool);
    ReturnFreeSegments(self->heap);
    exRethrow();
    return nullptr;
  }
  exEND
  pool->refCount = 1;
  if (bindListOut)
    *bindListOut = list;
  else if (list)
    list->vtbl->Release(list);
  return pool;
}
