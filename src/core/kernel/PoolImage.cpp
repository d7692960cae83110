// Saving a pool as one image: marking its objects, collecting its live
// blocks into the bind list, ordering the list, and writing the image in
// which every pointer between the blocks is the target's 1-based position in
// that order. The loader is PoolLoad.cpp.
//
// Image (little-endian, binding; other programs read it):
//   0   version           224 for pools made here
//   4   totalSize         bytes of the image from offset 0: 68 + the blocks
//   8   checksum          32-bit sum of every word of the image, with this word 0
//   12  72 + blocks       the record's imageSize while saving
//   16  run-time value    (manager)
//   20  flags & 0x10
//   24  0                 (pool id)
//   28  run-time value    (reference count)
//   32  chunk id
//   36  run-time value    (heap)
//   40  0                 (file)
//   44  run-time value    (bind list)
//   48  root 0 .. root 4  as bind positions (0 none), 4 bytes each
//   68  the blocks in bind order: a 20-byte block header (random magic, size,
//       live count, spareWords 0, flags without 0x08 and 0x40, the object's fixup in
//       the pool word, the class name's string handle in an object's tag),
//       then the data padded to 4 bytes (an object's method-table word 0).
//
// The image is totalSize bytes from its version word: collecting counts 72
// (the record with its method word) plus the blocks and stores that minus 4,
// the loader reads the image into a block of totalSize + 4 bytes behind the
// method word, and a package stores a pool in a region of exactly the
// collected size. The write is therefore totalSize bytes; 4 more would read
// past the image and run into the next chunk. Other writers of the format
// do write those 4 (totalSize + 4 bytes from the version word), so readers
// accept an image followed by exactly 4 bytes (PoolImageLength, PoolLoad.cpp).
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/files/fiFile.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/PlainLayouts.h"
#include "core/kernel/Pool.h"
#include "core/kernel/SaveBindIndex.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spHandleSvc.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/prefs/BuilderPrefs.h"
#include "generic/Words.h"
#include "platform/Time.h"

namespace {

bool LiveIn(const mmBlockHeader* h, const Pool* pool) { return h->refCount != 0 && h->pool.get() == pool; }

Pool* HostPool(Pool* self) {
  mmSys* m = self->manager;
  return m ? m->pool0.get() : nullptr;
}

// The block words of a saving bind list (4-byte elements).
std::vector<UINT32> ListWords(uArray* list) {
  INT32 n = list ? list->numElems : 0;
  std::vector<UINT32> words(n > 0 ? static_cast<size_t>(n) : 0u);
  if (!words.empty()) std::memcpy(words.data(), uArray::GetElemPtr(list, 0), words.size() * 4);
  return words;
}

// A root of the image record becomes its 1-based bind position, 0 when it
// is null or not in the list.
template <class T>
void RootToPosition(ptr32<T>& root, uArray* bindList) {
  const UINT32 word = root.word();
  root = ptr32<T>::FromWord(word == 0 ? 0u : static_cast<UINT32>(BindListIndex(bindList, word) + 1));
}

bool ClassNamed(const spClass* cls, const char* name) {
  return cls && cls->className && std::strcmp(cls->className, name) == 0;
}

// The class record of a script class code object (a Bytecode); null when it
// has none or is no Bytecode.
spClass* ClassRecordOf(UINT32 word) {
  const auto* object = FromLowWord<spHandle>(word);
  if (!IsBytecodeObject(object)) return nullptr;
  return reinterpret_cast<const Bytecode*>(object)->classRec;
}

// Orders script class code objects so that the one defining a class comes
// before those defining its subclasses: for each position, while the
// superclass of the class there is a script class whose code object stands
// later in the group, that code object is swapped into the position. The
// swaps at one position are bounded by the group's size, so a class chain
// that loops cannot stall the save.
void OrderSuperclassFirst(std::vector<UINT32>& group) {
  for (size_t i = 0; i < group.size(); ++i) {
    for (size_t swaps = 0; swaps < group.size(); ++swaps) {
      spClass* super = ClassRecordOf(group[i])->superClass;
      if (!super || (super->flags & spfBuiltin) || !super->byteCode) break;
      size_t j = i + 1;
      while (j < group.size() && group[j] != super->byteCode.word()) ++j;
      if (j == group.size()) break;
      std::swap(group[i], group[j]);
    }
  }
}

// A word remembered per class for the length of one pass over a pool's
// blocks (the few classes of a pool repeat over many objects). Objects of
// one class mostly follow each other: the last class found is answered
// without the map (whose entries never move).
class ClassMemo {
 public:
  const UINT32* Find(const spClass* cls) {
    if (last_ && lastClass_ == cls) return last_;
    const auto it = words_.find(cls);
    if (it == words_.end()) return nullptr;
    lastClass_ = cls;
    last_ = &it->second;
    return last_;
  }
  void Add(const spClass* cls, UINT32 word) { words_.emplace(cls, word); }

 private:
  std::unordered_map<const spClass*, UINT32> words_;
  const spClass* lastClass_ = nullptr;
  const UINT32* last_ = nullptr;
};

// The private generator of the blocks' magic words (readers ignore them):
// the C library's generator is left alone. Each call answers a 15-bit value.
class MagicGenerator {
 public:
  explicit MagicGenerator(UINT32 seed) : state_(seed) {}
  UINT32 Next() {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 16) & 0x7FFFu;
  }
  UINT32 Magic() { return Next() * (1u << 20) + Next() * (1u << 10) + Next(); }

 private:
  UINT32 state_;
};

// spHandle::Save of an object whose class keeps the base Save, by its
// flattened layout: the same words written in the same order, positions
// found in the save's index.
INT32 SavePlainFields(spHandle* self, const PlainLayout& layout, uArray* bindList,
                      const SaveBindIndex& index) {
  INT32 fixup = -1;  // byte offset of the last kept field visited (the lowest)
  for (const PlainField& f : layout.fields) {
    UINT32* field = reinterpret_cast<UINT32*>(BytesOf(self) + f.offset);
    switch (HandleOffsetKind(f.entry)) {
      case hoKindString:
        *field &= strIndexMask;
        break;
      case hoKindPointer: {
        const INT32 at = (f.entry & hoTemp) || *field == 0 ? -1 : index.Position(bindList, *field);
        if (at < 0) {
          *field = 0;
          break;
        }
        const INT32 offset = static_cast<INT32>(f.offset);
        if (!ChainWord(at, offset, fixup, field)) return fixup;
        fixup = offset;
        break;
      }
      default:
        break;
    }
  }
  return fixup;
}

// Builds the image of the listed blocks in `image` (size bytes): the record
// with roots as positions, the blocks' copies whose new addresses go to
// `moved`, each object's Save run on its copy, class names and magics.
void BuildImage(Pool* self, uArray* bindList, const SaveBindIndex& index, const std::vector<UINT32>& words,
                UINT8* image, UINT32 size, uArray* moved) {
  std::memcpy(image, static_cast<void*>(self), kPoolRecordSize);
  Pool* record = reinterpret_cast<Pool*>(image);
  RootToPosition(record->root0, bindList);
  RootToPosition(record->root1, bindList);
  RootToPosition(record->root2, bindList);
  RootToPosition(record->root3, bindList);
  RootToPosition(record->root4, bindList);
  record->imageSize = kPoolRecordSize;
  record->poolId = 0;
  record->file = nullptr;
  record->totalSize = size - 4;

  UINT32* addresses = static_cast<UINT32*>(uArray::GetElemPtr(moved, 0));
  std::vector<mmBlockHeader*> copies(words.size());
  for (size_t i = 0; i < words.size();) {
    // Blocks listed in the order they lie in the heap, each without spare
    // words, are copied as one run: the bytes are those of one copy each.
    const UINT8* const from = reinterpret_cast<const UINT8*>(BlockHeader(FromLowWord<void>(words[i])));
    UINT8* const to = image + record->imageSize;
    UINT32 run = 0;
    size_t end = i;
    for (;;) {
      const mmBlockHeader* h = BlockHeader(FromLowWord<void>(words[end]));
      if (end > i && reinterpret_cast<const UINT8*>(h) != from + run) break;
      const UINT32 bytes = kBlockHeaderBytes + Pad4(h->size);
      copies[end] = reinterpret_cast<mmBlockHeader*>(to + run);
      run += bytes;
      ++end;
      if (end == words.size() || h->spareWords != 0) break;
    }
    std::memcpy(to, from, run);
    for (; i < end; ++i) {
      mmBlockHeader* copy = copies[i];
      copy->spareWords = 0;
      copy->flags &= static_cast<UINT8>(~(mmfLoading | mmfScript));  // run-time states
      addresses[i] = LowWord(BlockData(copy));
    }
    record->imageSize += run;
  }

  // Objects whose class keeps the base Save are saved by their class's
  // layout without the call.
  PlainLayouts layouts;
  const spClass* const arrayClass = uArrayClassDesc();
  for (mmBlockHeader* copy : copies) {
    if (!(copy->flags & mmfObject)) continue;
    spHandle* object = static_cast<spHandle*>(BlockData(copy));
    const INT32 fixup =
        object->vtbl->Save == &spHandle::Save
            ? SavePlainFields(object, layouts.Of(object->GetClass(), arrayClass), bindList, index)
            : object->vtbl->Save(object, record, bindList, moved);
    copy->pool = ptr32<Pool>::FromWord(static_cast<UINT32>(fixup));
  }

  spHandleSvc* svc = HandleSvcOf(self);
  const auto store = HandleSvcOps(svc)->StoreClassName;
  // The table does not change here: each class's name is looked up once.
  ClassMemo tags;
  MagicGenerator magic(platform::SecondsSince1970());
  mmBlockChanged();  // the copies' tags become names below
  for (mmBlockHeader* copy : copies) {
    if (copy->flags & mmfObject) {
      auto* object = static_cast<spHandle*>(BlockData(copy));
      spClass* cls = store == &spHandleSvc::StoreClassName ? object->GetClass() : nullptr;
      if (const UINT32* tag = cls ? tags.Find(cls) : nullptr) {
        copy->tag = *tag;  // as StoreClassName sets it
        object->vtbl = nullptr;
      } else {
        store(svc, object, self->root0);
        if (cls) tags.Add(cls, copy->tag);
      }
    }
    copy->magic = magic.Magic();
  }

  record->flags &= poolfKept;
  record->checksum = 0;
  record->checksum = mmSys::Checksum(nullptr, image + 4, size - 4);
}

}  // namespace

void Pool::Mark(Pool* self, MarkArgs* args) {
  do {
    args->restart = FALSE;
    mmBlockWalker walk(self->heap);
    while (mmBlockHeader* h = walk.Next()) {
      if (!LiveIn(h, self) || !(h->flags & mmfObject)) continue;
      spHandle* object = static_cast<spHandle*>(BlockData(h));
      object->vtbl->Mark(object, args);
    }
  } while (args->restart);
  const bool keepSymbols = args->type != mtMarkWeb || BuilderPrefs::DebugWeb(HostOfPool(self));
  auto mark = [](auto& root) {
    if (root) BlockHeader(root.get())->flags |= mmfMarked;
  };
  mark(self->root0);
  mark(self->root1);
  mark(self->root2);
  if (keepSymbols) mark(self->root3);
  mark(self->root4);
}

void Pool::ClearMarks(Pool* self) {
  mmBlockWalker walk(self->heap);
  while (mmBlockHeader* h = walk.Next())
    if (LiveIn(h, self)) h->flags &= static_cast<UINT8>(~mmfMarked);
}

void Pool::Loaded(Pool*, INT32) {}

UINT32 Pool::CollectObjects(Pool* self, uArray** bindList, BOOL onlyMarked) {
  // An allocation may release pools that only the table holds: this one
  // must outlive the collection.
  PoolHold hold(self);
  // A block of an object's temporary state is never written: no load reads it.
  auto wanted = [&](const mmBlockHeader* h) {
    return LiveIn(h, self) && !(h->flags & mmfUnsaved) && (!onlyMarked || (h->flags & mmfMarked));
  };
  {
    // Objects add their class names and strings to the string table; the
    // table prepares itself last. The table may move while strings are
    // added, so root 0 is read anew for every block.
    // The base PreSave only adds the class name, and a table never loses a
    // text: once a class's name is in the table, the base PreSave of its
    // other objects changes nothing and is skipped (a look-up of the name
    // for every object made saving a large pool slow).
    ClassMemo named;
    mmBlockWalker walk(self->heap);
    while (mmBlockHeader* h = walk.Next()) {
      if (!wanted(h) || !(h->flags & mmfObject) || BlockData(h) == self->root0.get()) continue;
      spHandle* object = static_cast<spHandle*>(BlockData(h));
      const bool basePreSave = object->vtbl->PreSave == &spHandle::PreSave;
      spClass* cls = basePreSave ? object->GetClass() : nullptr;
      if (cls && self->root0 && named.Find(cls)) continue;
      object->vtbl->PreSave(object);
      if (cls && self->root0) named.Add(cls, 1);
    }
  }
  if (StrTable* table = self->root0) {
    table->vtbl->PreSave(table);
    // A marked save of a pool that had no string table makes one while the
    // objects above add their class names: it holds those names, so it is
    // saved with the marked blocks.
    if (onlyMarked) BlockHeader(self->root0.get())->flags |= mmfMarked;
  }

  std::vector<UINT32> words;
  UINT32 size = kPoolRecordSize;
  {
    mmBlockWalker walk(self->heap);
    while (mmBlockHeader* h = walk.Next()) {
      // The list itself is never collected (it lives in the host's pool,
      // which may be this one).
      if (!wanted(h) || BlockData(h) == *bindList) continue;
      words.push_back(LowWord(BlockData(h)));
      size += kBlockHeaderBytes + Pad4(h->size);
    }
  }
  if (!words.empty()) {
    INT32 at;
    uArray* list = *bindList;
    list = list->Ops()->AddElems(list, words.data(), static_cast<INT32>(words.size()), &at);
    if (list) *bindList = list;
  }
  self->totalSize = size - 4;
  return self->totalSize;
}

void Pool::OrderBinds(Pool* self, uArray* bindList) {
  std::vector<UINT32> words = ListWords(bindList);
  if (words.empty()) return;
  // The string tables and class code are few: they are gathered apart, and
  // the other blocks, marked in one pass over the headers, keep their order
  // behind them, written straight back.
  std::vector<UINT32> tables, code, unbound;
  std::vector<UINT8> other(words.size(), 0);
  const UINT32 root0 = self->root0.word();
  bool hasRoot0 = false;
  // Blocks of one class follow each other: the names are compared once per run.
  spClass* lastClass = nullptr;
  bool lastIsTable = false;
  auto isTable = [&](spClass* cls) {
    if (cls != lastClass) {
      lastClass = cls;
      lastIsTable =
          ClassNamed(cls, "StrTable") || ClassNamed(cls, "scSymbol") || ClassNamed(cls, "Debugcode");
    }
    return lastIsTable;
  };
  for (size_t i = 0; i < words.size(); ++i) {
    const UINT32 w = words[i];
    if (w == root0 && root0 != 0) {
      hasRoot0 = true;
      continue;
    }
    const mmBlockHeader* h = BlockHeader(FromLowWord<void>(w));
    spClass* cls = (h->flags & mmfObject) ? FromLowWord<spClass>(h->tag) : nullptr;
    if (isTable(cls))
      tables.push_back(w);
    else if (cls && (h->flags & mmfClassCode))
      (ClassRecordOf(w) ? code : unbound).push_back(w);
    else
      other[i] = 1;
  }
  OrderSuperclassFirst(code);
  UINT32* out = static_cast<UINT32*>(uArray::GetElemPtr(bindList, 0));
  if (hasRoot0) *out++ = root0;
  for (const auto* part : {&tables, &code, &unbound}) {
    if (!part->empty()) std::memcpy(out, part->data(), part->size() * 4);
    out += part->size();
  }
  for (size_t i = 0; i < words.size(); ++i)
    if (other[i]) *out++ = words[i];
}

void Pool::SavePool(Pool* self, uArray* bindList, fiFile* stream) {
  PoolHold hold(self);
  const std::vector<UINT32> words = ListWords(bindList);
  // Every position looked up while the image is built comes from here; it is
  // freed when SavePool is left, by an error too.
  const SaveBindIndex index(bindList);
  UINT32 size = kPoolRecordSize;
  for (UINT32 w : words) size += kBlockHeaderBytes + Pad4(BlockHeader(FromLowWord<void>(w))->size);
  Pool* listPool = BlockHeader(bindList)->pool;
  uArray* moved = nullptr;  // the copies' addresses, in list order
  UINT8* image = nullptr;
  exTRY {
    moved = NewArray(uArrayClassDesc(), listPool, 1, 4, static_cast<INT32>(words.size()));
    {
      // BuildImage writes every byte of the image before it is read.
      const mmUnclearedBlock uncleared(size);
      image = static_cast<UINT8*>(listPool->vtbl->Alloc(listPool, size, kPoolTag));
    }
    if (moved && image) {
      BuildImage(self, bindList, index, words, image, size, moved);
      if (!stream->vtbl->Write(stream, image + 4, static_cast<INT32>(size - 4), nullptr))
        stream->vtbl->RaiseError(stream, exErrWriteFailed);
    }
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  if (image) listPool->vtbl->ReleaseBlock(listPool, image);
  if (moved) moved->vtbl->Release(moved);
  exPopTry(FALSE);
}

UINT32 Pool::WriteToStream(Pool* self, fiFile* stream, MarkArgs* args) {
  PoolHold hold(self);
  if (args) {
    self->vtbl->ClearMarks(self);
    self->vtbl->Mark(self, args);
  }
  UINT32 saved = 0;
  uArray* list = nullptr;
  exTRY {
    if (args && args->type == mtMarkStream) self->flags |= poolfStreamMark;
    list = NewArray(uArrayClassDesc(), HostPool(self), kPoolBindRoom, 4, 0);
    saved = self->vtbl->CollectObjects(self, &list, args ? TRUE : FALSE);
    self->vtbl->OrderBinds(self, list);
    self->vtbl->SavePool(self, list, stream);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  if (list) list->vtbl->Release(list);
  self->flags &= ~static_cast<UINT32>(poolfStreamMark);
  exPopTry(FALSE);
  return saved;
}

// The value at the key's first position in the list; null when values has
// no element there.
void* Pool::FindBindValue(Pool*, void* key, uArray* list, uArray* values) {
  if (!key || !list || !values) return nullptr;
  const INT32 i = BindListIndex(list, LowWord(key));
  if (i < 0 || i >= values->numElems) return nullptr;
  return FromLowWord<void>(*static_cast<const UINT32*>(uArray::GetElemPtr(values, i)));
}
