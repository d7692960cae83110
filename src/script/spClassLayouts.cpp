// The class table's layout builders (installed into the kernel's class
// table by the composition root), which derive class information records
// from declarations: the record of a class (handle-offset entries of its own
// reference fields, swap runs of its own field sizes), the records of every
// registered class, and the record of a compiled class's key or task type.
// The declarations are read through the type model only.
//
// Record and swap buffer are memory-manager blocks; their block sizes bound
// what a build adds, so a damaged declaration (a field beyond its class, an
// array larger than its holder, a structure that contains itself) raises 12
// instead of writing past them.
#include "script/spClassLayouts.h"

#include <cstring>

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "script/TypeModel.h"
#include "script/typed/trTyped.h"

namespace {

constexpr UINT32 kKeyInfoTag = FourCC("eifo");  // allocation tag of a key record

// Handle-offset entry bits the builder writes (see spHandleOffsetBits).
constexpr UINT32 kStringEntryBits = hoKindString | hoOwned | hoSingle;  // 0xB
constexpr UINT32 kObjRefEntryBits = hoKindObjRef | hoOwned;             // 0x5

// Swap-run byte: bits 6..7 the size class, bits 0..5 the run length - 1.
constexpr UINT32 kRunMask = 0x3F;
constexpr UINT32 kSwapRunMax = 63;

// Levels of structures and arrays one field may nest. Declarations nest a
// few levels; a structure that contains itself would recurse for ever.
constexpr INT32 kMaxNesting = 64;
thread_local INT32 g_nesting = 0;

class NestingLevel {
 public:
  NestingLevel() { ++g_nesting; }
  ~NestingLevel() { --g_nesting; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
  bool TooDeep() const { return g_nesting > kMaxNesting; }
};

UINT32 SizeClassOf(UINT32 bytes) { return bytes <= 1 ? 0u : bytes == 2 ? 1u : 2u; }

UINT32 BlockBytes(const void* data) { return BlockHeader(data)->size; }

// The word-index bits of an entry (bits 4..27): only the low 24 bits of
// offset / 4 are kept.
UINT32 EntryWord(INT32 offset) { return (static_cast<UINT32>(offset) / 4u & 0xFFFFFFu) << 4; }

void AppendEntry(spClassInfo* record, spHandleOffset entry) {
  UINT32 bytes = BlockBytes(record);
  UINT32 room = bytes > sizeof(spClassInfo) ? (bytes - static_cast<UINT32>(sizeof(spClassInfo))) / 4u : 0u;
  if (static_cast<UINT32>(record->numHandleOffsets) >= room) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  record->HandleOffsets()[record->numHandleOffsets++] = entry;
}

void AppendSwapByte(spClassInfo* record, UINT8* buffer, UINT32 byte) {
  if (static_cast<UINT32>(record->swapInfoLen) >= BlockBytes(buffer)) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  buffer[record->swapInfoLen++] = static_cast<UINT8>(byte);
}

// Copies the swap bytes behind the entries, frees the buffer (cleared in
// the caller's variable) and shrinks the record to its record length; the
// bytes that round the length up are zero. Answers the (possibly moved) record.
spClassInfo* FinishRecord(Pool* pool, spClassInfo* record, UINT8** buffer) {
  UINT32 used = static_cast<UINT32>(sizeof(spClassInfo)) +
                4u * static_cast<UINT32>(record->numHandleOffsets) + static_cast<UINT32>(record->swapInfoLen);
  UINT32 length = ClassInfoLength(record->numHandleOffsets, record->swapInfoLen);
  if (length > BlockBytes(record)) {
    exTHROW(exErrFileCorrupt);
    return record;
  }
  std::memcpy(record->SwapInfo(), *buffer, static_cast<UINT32>(record->swapInfoLen));
  std::memset(reinterpret_cast<UINT8*>(record) + used, 0, length - used);
  UINT8* scratch = *buffer;
  *buffer = nullptr;
  pool->vtbl->ReleaseBlock(pool, scratch);
  return static_cast<spClassInfo*>(pool->vtbl->ResizeBlock(pool, record, length));
}

// Builds a record of a declared type of s bytes in the pool: `fill` adds
// the fields. Record (2s + 12 bytes, tag `tag`) and zeroed scratch buffer
// (s bytes, tag 0) are taken under an error frame; an error frees both and
// is passed on. No pool: error 4.
template <class F>
spClassInfo* BuildRecord(Pool* pool, UINT32 s, UINT32 tag, INT32 numMethods, F&& fill) {
  if (!pool) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  PoolHold hold(pool);
  spClassInfo* record = nullptr;
  UINT8* buffer = nullptr;
  exTRY {
    record = static_cast<spClassInfo*>(AllocOrRaise(pool, 2u * s + 12u, tag));
    buffer = static_cast<UINT8*>(AllocOrRaise(pool, s, 0));
    std::memset(buffer, 0, s);
    *record = spClassInfo{0, 0, numMethods};
    fill(record, buffer);
    record = FinishRecord(pool, record, &buffer);
    exPopTry(FALSE);
  }
  exCATCH {
    if (buffer) pool->vtbl->ReleaseBlock(pool, buffer);
    if (record) pool->vtbl->ReleaseBlock(pool, record);
    record = nullptr;
    exRethrow();
  }
  exEND
  return record;
}

// Whether a class record is a block of the memory manager (built by this
// code in a pool). Records read from the 'Info' resource live in the static
// info area.
mmBlockHeader* RecordBlock(spClassTable* self, const void* record) {
  mmHeap* heap = BlockHeader(self)->pool->heap;
  return heap && record ? FindLiveBlock(heap, record) : nullptr;
}

void ClearLayout(spClass* cls) {
  cls->hClassInfo = nullptr;
  cls->numMethods = 0;
  cls->numHandleOffsets = 0;
  cls->handleOffsets = nullptr;
  cls->swapInfoLen = 0;
  cls->swapInfo = nullptr;
}

}  // namespace

// Every child of the class's declaring symbol is one of its own data
// members; a member symbol stands for its declared type in the type
// model's queries, so attributes written on the member count as well as
// those along its type chain (a member declared attr(aOwn) is owned).
spClassInfo* spClassLayouts::BuildClassLayout(spClassTable* self, const CHAR* className, TypeModel* types,
                                              Pool* pool) {
  SymTok type = types && className ? types->FindTypeByName(className) : 0;
  if (!type || types->GetBaseType(type) != symCLASS) return nullptr;
  SymTok cls = types->GetCompoundSymbol(type);
  UINT32 s = types->GetSize(cls);
  auto numMethods = static_cast<INT32>(types->GetSlotCount(cls));
  return BuildRecord(pool, s, 0, numMethods, [&](spClassInfo* record, UINT8* buffer) {
    SymTok child = types->GetFirstChild(cls);
    if (!child) return;
    for (UINT32 steps = types->StepLimit(); child && steps; child = types->GetNextSibling(child), --steps)
      self->vtbl->BuildFieldLayout(self, types, child, static_cast<INT32>(types->GetFieldOffset(child)),
                                   record, buffer);
    self->vtbl->PadSwapRuns(self, record, buffer, 2);
  });
}

// Rebuilding frees only records that are blocks of the memory manager; a
// record that is none (read from the 'Info' resource) is never freed. With
// rebuild such a record gives way to a derived record when the model
// declares the class and stays otherwise, so the generic operations of the
// kernel classes keep working with a model that does not declare them. A
// compiled script class is passed over: its record belongs to its
// Bytecode, which frees it with the class.
void spClassLayouts::BuildClassLayouts(spClassTable* self, TypeModel* types, Pool* pool, BOOL rebuild) {
  for (INT32 i = 1; i < self->count; ++i) {
    spClass* cls = self->Entry(i);
    if (!cls || cls->byteCode) continue;
    auto* record = static_cast<spClassInfo*>(cls->hClassInfo.get());
    if (rebuild && record) {
      mmBlockHeader* h = RecordBlock(self, record);
      if (h && h->pool) {
        ClearLayout(cls);
        h->pool->vtbl->ReleaseBlock(h->pool, record);
        record = nullptr;
      }
    }
    if (!record || rebuild) {
      spClassInfo* built = self->vtbl->BuildClassLayout(self, cls->className, types, pool);
      if (built) record = built;
    }
    if (record)
      spClass::SetClassInfo(cls, record);
    else
      ClearLayout(cls);
  }
}

void spClassLayouts::DropBuiltLayouts(spClassTable* self) {
  for (INT32 i = 1; i < self->count; ++i) {
    spClass* cls = self->Entry(i);
    if (!cls || cls->byteCode || !RecordBlock(self, cls->hClassInfo.get())) continue;
    ClearLayout(cls);
  }
}

namespace {

// A value that adds only a swap run to a layout: no members, no handle
// entry (pointers, strings and object references have one).
bool IsPlainValueType(TypeModel* types, SymTok declaredType) {
  switch (types->GetBaseType(declaredType)) {
    case symARRAY:
    case symSTRUCT:
    case symCLASS:
    case symVOID:
    case symPOINTER:
    case symSTRING:
      return false;
    case symINT32:
      return !IsObjRefType(types, declaredType);
    default:
      return true;
  }
}

}  // namespace

void spClassLayouts::BuildFieldLayout(spClassTable* self, TypeModel* types, UINT32 declaredType, INT32 offset,
                                      spClassInfo* record, UINT8* buffer) {
  NestingLevel level;
  if (level.TooDeep()) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  SymTok resolved = types->ResolveType(declaredType);
  UINT32 base = types->GetBaseType(declaredType);

  if (base != symARRAY && base != symSTRUCT && base != symCLASS && base != symVOID) {
    UINT32 c = SizeClassOf(types->GetSize(resolved));
    INT32 len = record->swapInfoLen;
    UINT8* last = len > 0 ? buffer + len - 1 : nullptr;
    if (last && static_cast<UINT32>(*last >> 6) == c && (*last & kRunMask) < kSwapRunMax) {
      ++*last;
    } else {
      if (last && static_cast<UINT32>(*last >> 6) < c) self->vtbl->PadSwapRuns(self, record, buffer, c);
      AppendSwapByte(record, buffer, c << 6);
    }
  }

  switch (base) {
    case symINT32:
      if (IsObjRefType(types, declaredType)) AppendEntry(record, EntryWord(offset) | kObjRefEntryBits);
      break;
    case symARRAY: {
      SymTok element = types->GetElementType(resolved);
      UINT32 d = types->GetSize(element);
      UINT32 count = d ? types->GetSize(resolved) / d : 0;
      if (count > 1 && IsPlainValueType(types, element)) {
        // Elements with neither members nor handle entries only lengthen the
        // swap run the first one opens: laid out at once, so a large array
        // costs its runs, not a walk over every element.
        if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(count - 1) * d >= BlockBytes(buffer)) {
          exTHROW(exErrFileCorrupt);
          return;
        }
        self->vtbl->BuildFieldLayout(self, types, element, offset, record, buffer);
        for (UINT32 left = count - 1; left && record->swapInfoLen > 0;) {
          UINT8* last = buffer + record->swapInfoLen - 1;
          const UINT32 room = kSwapRunMax - (*last & kRunMask);
          if (room == 0) {
            const INT32 before = record->swapInfoLen;
            AppendSwapByte(record, buffer, SizeClassOf(d) << 6);
            if (record->swapInfoLen == before) return;  // refused (a raise that returned)
            --left;
            continue;
          }
          const UINT32 take = left < room ? left : room;
          *last = static_cast<UINT8>(*last + take);
          left -= take;
        }
        break;
      }
      for (UINT32 i = 0; i < count; ++i) {
        UINT32 at = static_cast<UINT32>(offset) + i * d;
        if (at >= BlockBytes(buffer)) {  // an element beyond the record being built
          exTHROW(exErrFileCorrupt);
          return;
        }
        self->vtbl->BuildFieldLayout(self, types, element, static_cast<INT32>(at), record, buffer);
      }
      break;
    }
    case symSTRUCT:
    case symCLASS:
      self->vtbl->BuildStructLayout(self, types, resolved, offset, record, buffer);
      break;
    case symPOINTER: {
      UINT32 own = types->GetAttributeBool(declaredType, "aOwn") ? UINT32{hoOwned} : 0u;
      UINT32 single = types->GetAttributeBool(declaredType, "aSingle") ? UINT32{hoSingle} : 0u;
      UINT32 temp = types->GetAttributeBool(declaredType, "aTemp") ? UINT32{hoTemp} : 0u;
      AppendEntry(record, EntryWord(offset) | own | single | temp);
      break;
    }
    case symSTRING:
      AppendEntry(record, EntryWord(offset) | kStringEntryBits);
      break;
    default:
      break;
  }
}

// An embedded class contributes its own members only, not those of its
// superclasses.
void spClassLayouts::BuildStructLayout(spClassTable* self, TypeModel* types, UINT32 type, INT32 offset,
                                       spClassInfo* record, UINT8* buffer) {
  SymTok holder = types->GetCompoundSymbol(type);
  SymTok child = holder ? types->GetFirstChild(holder) : 0;
  for (UINT32 steps = types->StepLimit(); child && steps; child = types->GetNextSibling(child), --steps) {
    INT32 at = static_cast<INT32>(static_cast<UINT32>(offset) + types->GetFieldOffset(child));
    self->vtbl->BuildFieldLayout(self, types, child, at, record, buffer);
  }
}

// The record of the key (script track) or task record type of a compiled
// class, in the compiled class's pool. No final padding is added: the
// record type's own members are the whole record.
spClassInfo* spClassLayouts::BuildKeyLayout(spClassTable* self, Bytecode* code, TypeModel* types) {
  if (!code || !types) return nullptr;
  spClass* cls = code->classRec;
  if (!cls) return nullptr;
  spClass* task = self->vtbl->FindClassByName(self, "BeTask");
  spClass* script = self->vtbl->FindClassByName(self, "BeScript");
  const CHAR* suffix = task && cls->vtbl->IsAEx(cls, task)       ? "Task"
                       : script && cls->vtbl->IsAEx(cls, script) ? "Key"
                                                                 : nullptr;
  SymTok type = 0;
  if (!suffix || !FindClassTypeWithSuffix(types, &cls, suffix, &type)) return nullptr;
  Pool* pool = BlockHeader(code)->pool;
  return BuildRecord(pool, types->GetSize(type), kKeyInfoTag, 0, [&](spClassInfo* record, UINT8* buffer) {
    self->vtbl->BuildFieldLayout(self, types, type, 0, record, buffer);
  });
}

// Padding bytes are always appended as new bytes, never merged into the
// last run: a run of 1-byte values before a 2-byte value is padded to an
// even total, anything before a 4-byte value (and the end of a class) to a
// multiple of 4.
void spClassLayouts::PadSwapRuns(spClassTable*, spClassInfo* record, UINT8* buffer, INT32 alignClass) {
  UINT32 total = 0;
  for (INT32 i = 0; i < record->swapInfoLen; ++i)
    total += (1u << (buffer[i] >> 6)) * ((buffer[i] & kRunMask) + 1u);
  if (total & 1u) {
    AppendSwapByte(record, buffer, 0x00);
    ++total;
  }
  if (alignClass == 2 && (total & 2u)) AppendSwapByte(record, buffer, 0x40);
}

const spClassLayoutBuilder* ClassLayoutBuilder() {
  static const spClassLayoutBuilder builder = {
      .BuildClassLayout = spClassLayouts::BuildClassLayout,
      .BuildClassLayouts = spClassLayouts::BuildClassLayouts,
      .DropBuiltLayouts = spClassLayouts::DropBuiltLayouts,
      .BuildFieldLayout = spClassLayouts::BuildFieldLayout,
      .BuildStructLayout = spClassLayouts::BuildStructLayout,
      .BuildKeyLayout = spClassLayouts::BuildKeyLayout,
      .PadSwapRuns = spClassLayouts::PadSwapRuns,
  };
  return &builder;
}
