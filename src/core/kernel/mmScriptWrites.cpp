// The closing of block words to scripts and the check of a script's store
// into a pointer field (see mmScriptWrites.h).
#include "core/kernel/mmScriptWrites.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spPointerClasses.h"
#include "generic/Words.h"
#include "platform/LowMemory.h"

namespace {

// The sealed classes and the classes with closed words: a few descriptors
// each, registered once and never removed, each with a mask of words. They
// are asked about for every object made or bound, so they are read without
// the lock: the first kMarkSlots in slots published by the count, any
// further ones in a list under the lock.
constexpr UINT32 kMarkSlots = 32;

struct ClassMarks {
  std::mutex lock;
  std::atomic<const spClass*> slots[kMarkSlots] = {};
  uint64_t words[kMarkSlots] = {};  // written before the slot is published
  std::atomic<UINT32> count{0};
  std::vector<std::pair<const spClass*, uint64_t>> more;
};
ClassMarks& Sealed() {
  static ClassMarks* s = new ClassMarks;  // used until exit
  return *s;
}
ClassMarks& ClosedWords() {
  static ClassMarks* s = new ClassMarks;  // used until exit
  return *s;
}

// Whether cls itself is registered in r; its mask in *words.
bool FindMarked(ClassMarks& r, const spClass* cls, uint64_t* words) {
  const UINT32 n = r.count.load(std::memory_order_acquire);
  for (UINT32 i = 0; i < n && i < kMarkSlots; ++i)
    if (r.slots[i].load(std::memory_order_relaxed) == cls) {
      *words = r.words[i];
      return true;
    }
  if (n < kMarkSlots) return false;
  std::lock_guard<std::mutex> g(r.lock);
  for (const auto& [c, w] : r.more)
    if (c == cls) {
      *words = w;
      return true;
    }
  return false;
}

void AddMarked(ClassMarks& r, const spClass* cls, uint64_t words) {
  uint64_t known;
  if (FindMarked(r, cls, &known)) return;
  std::lock_guard<std::mutex> g(r.lock);
  const UINT32 n = r.count.load(std::memory_order_relaxed);
  if (n < kMarkSlots) {
    r.slots[n].store(cls, std::memory_order_relaxed);
    r.words[n] = words;
    r.count.store(n + 1, std::memory_order_release);
  } else {
    r.more.emplace_back(cls, words);
  }
}

// The words the classes of cls's chain close besides its pointer fields.
uint64_t ClosedWordsOf(const spClass* cls) {
  uint64_t closed = 0;
  if (ClosedWords().count.load(std::memory_order_acquire) == 0) return closed;
  for (const spClass* c = cls; c; c = c->superClass) {
    uint64_t words;
    if (FindMarked(ClosedWords(), c, &words)) closed |= words;
  }
  return closed;
}

// Whether the handle-offset entry e of some class of the object's chain
// lays out a pointer field at word `word`.
bool IsPointerField(spClass* cls, UINT32 word) {
  for (spClass* c = cls; c; c = c->superClass) {
    const spHandleOffset* entries = c->handleOffsets;
    for (INT32 i = 0; entries && i < c->numHandleOffsets; ++i)
      if (HandleOffsetKind(entries[i]) == hoKindPointer && HandleOffsetWord(entries[i]) == word) return true;
  }
  return false;
}

// The pointer-class table of a host's module, by field offset, kept for the
// engine thread while the module and the table a test put in its place stay
// the same. Names are compared, never kept descriptors: classes come and go.
struct DeclaredFields {
  bool read = false;
  UINT32 module = 0;
  std::vector<spPointerClassEntry> entries;
};

const std::vector<spPointerClassEntry>& DeclaredFieldsOf(spInstance* host) {
  if (const std::vector<spPointerClassEntry>* table = PointerClassOverride()) return *table;
  thread_local DeclaredFields cache;
  const UINT32 module = host ? host->appInstance.word() : 0;
  if (!cache.read || cache.module != module) {
    cache.entries = HostPointerClasses(host);
    cache.module = module;
    cache.read = true;
  }
  return cache.entries;
}

// The class the table declares for the pointer field at offset of an object
// of cls (searching its chain); sets *declared when the table names the field.
spClass* DeclaredTarget(spInstance* host, spClass* cls, UINT32 offset, bool* declared) {
  *declared = false;
  for (const spPointerClassEntry& e : DeclaredFieldsOf(host)) {
    if (e.offset != offset) continue;
    for (spClass* c = cls; c; c = c->superClass) {
      const CHAR* name = c->className;
      if (!name || e.className != name) continue;
      *declared = true;
      spClassTable* table = host->GetSpClassTable();
      return table ? table->vtbl->FindClassByName(table, e.targetName.c_str()) : nullptr;
    }
  }
  return nullptr;
}

}  // namespace

void mmSealBlock(void* data) {
  if (!data) return;
  mmBlockHeader* h = BlockHeader(data);
  platform::SetScriptBits(data, Pad4(h->size), false);
}

namespace {

// The word of the script side table that holds the bits of `count` words
// from data (4-byte aligned, in the heap region), and the bit of the first;
// null when they do not all lie in that one word. (The table keeps a bit per
// 4-byte word of the heap region, 64 to a table word.)
[[gnu::always_inline]] inline uint64_t* ScriptBitsWordOf(const void* data, uintptr_t count, unsigned* first) {
  uint64_t* bits = platform::lowmap::scriptBits.load(std::memory_order_relaxed);
  const uintptr_t off =
      reinterpret_cast<uintptr_t>(data) - platform::lowmap::heapBase.load(std::memory_order_relaxed);
  if (!bits || off >= platform::kHeapRegionBytes || (off & 3u) || count == 0 ||
      ((off >> 2) & 63) + count > 64)
    return nullptr;
  *first = static_cast<unsigned>((off >> 2) & 63);
  return bits + (off >> 8);
}

}  // namespace

void mmOpenBlockData(void* data) {
  const size_t bytes = Pad4(BlockHeader(data)->size);
  const uintptr_t words = bytes / 4;
  unsigned first;
  if (uint64_t* table = ScriptBitsWordOf(data, words, &first)) {
    // What SetScriptBits sets for these words: their bits of one table word.
    *table |= (words == 64 ? ~uint64_t{0} : (uint64_t{1} << words) - 1) << first;
    return;
  }
  platform::SetScriptBits(data, bytes, true);
}

void mmRegisterSealedClass(const spClass* cls) { AddMarked(Sealed(), cls, ~uint64_t{0}); }

bool mmIsSealedClass(const spClass* cls) {
  uint64_t words;
  for (const spClass* c = cls; c; c = c->superClass)
    if (FindMarked(Sealed(), c, &words)) return true;
  return false;
}

void mmRegisterClosedWords(const spClass* cls, uint64_t words) { AddMarked(ClosedWords(), cls, words); }

void mmOpenObjectTail(void* data, UINT32 from) {
  mmBlockHeader* h = BlockHeader(data);
  const UINT32 end = Pad4(h->size);
  if (!(h->flags & mmfObject) || (from & 3u) || from >= end) return;
  spClass* cls = FromLowWord<spClass>(h->tag);
  if (cls && mmIsSealedClass(cls)) return;
  platform::SetScriptBits(BytesOf(data) + from, end - from, true);
}

void mmCloseObjectWords(void* data) {
  mmBlockHeader* h = BlockHeader(data);
  if (!(h->flags & mmfObject)) return;
  spClass* cls = FromLowWord<spClass>(h->tag);
  if (cls && mmIsSealedClass(cls)) {
    mmSealBlock(data);
    return;
  }
  const UINT32 words = Pad4(h->size) / 4;
  platform::ClearScriptWord(data);  // the method word
  for (spClass* c = cls; c; c = c->superClass) {
    const spHandleOffset* entries = c->handleOffsets;
    for (INT32 i = 0; entries && i < c->numHandleOffsets; ++i) {
      const UINT32 word = HandleOffsetWord(entries[i]);
      if (HandleOffsetKind(entries[i]) == hoKindPointer && word < words)
        platform::ClearScriptWord(BytesOf(data) + 4u * word);
    }
  }
  for (uint64_t closed = ClosedWordsOf(cls) & ~uint64_t{1}; closed; closed &= closed - 1) {
    const UINT32 word = static_cast<UINT32>(std::countr_zero(closed));
    if (word < words) platform::ClearScriptWord(BytesOf(data) + 4u * word);
  }
}

struct mmObjectWordCloser::ClassWords {
  bool sealed = false;
  std::vector<UINT32> words;  // the pointer fields' and closed words' indexes, ascending, once each
  bool allLow = true;         // every one of them below 64
  uint64_t low = 1;           // the method word's bit and theirs, where allLow
};

struct mmObjectWordCloser::Classes {
  std::unordered_map<const spClass*, ClassWords> byClass;  // entries never move
};

mmObjectWordCloser::mmObjectWordCloser() : classes_(new Classes) {}
mmObjectWordCloser::~mmObjectWordCloser() { delete classes_; }

const mmObjectWordCloser::ClassWords& mmObjectWordCloser::WordsOf(spClass* cls) {
  if (last_ && cls == lastClass_) return *last_;
  auto [it, fresh] = classes_->byClass.try_emplace(cls);
  ClassWords& w = it->second;
  if (fresh) {
    w.sealed = cls && mmIsSealedClass(cls);
    for (spClass* c = cls; c && !w.sealed; c = c->superClass) {
      const spHandleOffset* entries = c->handleOffsets;
      for (INT32 i = 0; entries && i < c->numHandleOffsets; ++i)
        if (HandleOffsetKind(entries[i]) == hoKindPointer) w.words.push_back(HandleOffsetWord(entries[i]));
    }
    if (!w.sealed)
      for (uint64_t closed = ClosedWordsOf(cls) & ~uint64_t{1}; closed; closed &= closed - 1)
        w.words.push_back(static_cast<UINT32>(std::countr_zero(closed)));
    std::sort(w.words.begin(), w.words.end());
    w.words.erase(std::unique(w.words.begin(), w.words.end()), w.words.end());
    for (const UINT32 word : w.words) {
      if (word >= 64) w.allLow = false;
      if (word < 64) w.low |= uint64_t{1} << word;
    }
  }
  lastClass_ = cls;
  last_ = &w;
  return w;
}

void mmObjectWordCloser::Close(void* data) {
  mmBlockHeader* h = BlockHeader(data);
  if (!(h->flags & mmfObject)) return;
  spClass* cls = FromLowWord<spClass>(h->tag);
  const ClassWords& w = last_ && cls == lastClass_ ? *last_ : WordsOf(cls);
  if (w.sealed) {
    mmSealBlock(data);
    return;
  }
  const UINT32 words = Pad4(h->size) / 4;
  if (w.allLow) {
    // The words inside the block (the method word in any case) whose bits
    // share one table word: cleared at once, written only when one was set.
    const uint64_t inside = words >= 64 ? ~uint64_t{0} : (uint64_t{1} << words) - 1;
    const uint64_t mask = w.low & (inside | 1u);
    unsigned first;
    if (uint64_t* table =
            ScriptBitsWordOf(data, 64u - static_cast<unsigned>(std::countl_zero(mask)), &first)) {
      if (*table & (mask << first)) *table &= ~(mask << first);
      return;
    }
  }
  platform::ClearScriptWord(data);  // the method word
  for (const UINT32 word : w.words) {
    if (word >= words) break;
    platform::ClearScriptWord(BytesOf(data) + 4u * word);
  }
}

void mmMarkObject(void* data) {
  if (!data) return;
  BlockHeader(data)->flags |= mmfObject;
  mmCloseObjectWords(data);
}

bool ScriptPointerStoreAllowed(spInstance* host, UINT32 address, UINT32 value) {
  mmSys* mm = host ? host->GetMmSys() : nullptr;
  mmHeap* heap = mm ? mm->heap.get() : nullptr;
  if (!heap || (address & 3u) || !InHeapSegments(FromLowWord<void>(address))) return false;
  mmBlockHeader* h = FindLiveBlockHolding(heap, FromLowWord<void>(address));
  if (!h || !(h->flags & mmfObject)) return false;
  const UINT32 offset = address - LowWord(BlockData(h));
  spClass* cls = FromLowWord<spClass>(h->tag);
  if (offset == 0 || !cls || mmIsSealedClass(cls) || !IsPointerField(cls, offset / 4)) return false;
  if (value == 0) return true;
  if (value < kBlockHeaderBytes || !InHeapSegments(FromLowWord<void>(value))) return false;
  mmBlockHeader* target = FindLiveBlock(heap, FromLowWord<void>(value));
  if (!target) return false;
  bool declared = false;
  spClass* wanted = DeclaredTarget(host, cls, offset, &declared);
  if (declared) {
    // A declared class: an engine object of it, whose method word the
    // engine wrote (scripts cannot write a method word).
    spClass* named = (target->flags & mmfObject) ? FromLowWord<spClass>(target->tag) : nullptr;
    return named && wanted && named->vtbl->IsAEx(named, wanted);
  }
  return true;
}
