// Debugcode: the source file name of a compiled class and its two tables
// of 12-byte records (line ranges, then symbol contexts), searched from the
// front for the debugging tools; and its descriptor.
#include <cstring>

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/objects/StrTable.h"
#include "platform/LowMemory.h"

namespace {

constexpr UINT32 kDebugFieldsEnd = sizeof(Debugcode);
constexpr UINT32 kRangeBytes = sizeof(scDebugRange);

// A table of records between two byte offsets of the block (whole records only).
struct DebugTable {
  const UINT8* at;
  UINT32 count;
};

// The line table runs from the fixed fields to offSymInfo, the context
// table from there to the end of the block; an offSymInfo outside that
// range (a fresh object's 0) is taken at its nearest bound.
UINT32 LineTableEnd(const Debugcode* self) {
  const UINT32 size = BlockHeader(self)->size;
  const UINT32 split = self->offSymInfo < kDebugFieldsEnd ? kDebugFieldsEnd : self->offSymInfo;
  return split < size ? split : size;
}

DebugTable LineTable(const Debugcode* self) {
  const UINT32 end = LineTableEnd(self);
  const UINT32 start = end < kDebugFieldsEnd ? end : kDebugFieldsEnd;
  return {reinterpret_cast<const UINT8*>(self) + start, (end - start) / kRangeBytes};
}

DebugTable ContextTable(const Debugcode* self) {
  const UINT32 start = LineTableEnd(self);
  return {reinterpret_cast<const UINT8*>(self) + start, (BlockHeader(self)->size - start) / kRangeBytes};
}

scDebugRange RangeAt(const DebugTable& t, UINT32 i) {
  scDebugRange r;
  std::memcpy(&r, t.at + i * sizeof(scDebugRange), sizeof r);
  return r;
}

// The key of the first record whose range holds the offset, or `none`.
UINT32 FirstCovering(const DebugTable& t, UINT32 offset, UINT32 none) {
  for (UINT32 i = 0; i < t.count; ++i) {
    const scDebugRange r = RangeAt(t, i);
    if (r.first <= offset && offset <= r.last) return r.key;
  }
  return none;
}

// The class information of Debugcode: byteCode and parent are plain
// pointers, filename a string handle (in the one form the class table
// derives for every string field: owned and single set); one swap run of
// four words.
spClassInfo* DebugcodeLayout() {
  auto* info = static_cast<spClassInfo*>(platform::StaticAlloc(ClassInfoLength(3, 1), 4));
  info->numHandleOffsets = 3;
  info->swapInfoLen = 1;
  info->numMethods = methNumspHandle + 4;
  spHandleOffset* e = info->HandleOffsets();
  e[0] = offsetof(Debugcode, byteCode) / 4 * 16;
  e[1] = offsetof(Debugcode, parent) / 4 * 16;
  e[2] = offsetof(Debugcode, filename) / 4 * 16 | hoKindString | hoOwned | hoSingle;
  info->SwapInfo()[0] = static_cast<spSwapInfo>(2u << 6 | (4u - 1u));
  return info;
}

// The base Load, then the split of the two tables must lie inside the block.
void LoadDebugcode(spHandle* self, INT32 fixup, uArray* bindList) {
  const UINT32 size = BlockHeader(self)->size;
  if (size < sizeof(Debugcode)) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  if (!spHandle::LoadFields(self, fixup, bindList, nullptr)) return;
  const UINT32 split = reinterpret_cast<Debugcode*>(self)->offSymInfo;
  if (split < kDebugFieldsEnd || split > size) exTHROW(exErrFileCorrupt);
}

}  // namespace

void Debugcode::Init(spHandle*) {}

void Debugcode::Dispose(spHandle*) {}

// A Debugcode is marked only through its Bytecode.
void Debugcode::Mark(spHandle*, MarkArgs*) {}

void Debugcode::GetFilename(Debugcode* self, STRING buffer, UINT32 bufsize) {
  if (!buffer) return;
  if (bufsize) buffer[0] = 0;
  if ((self->filename & strIndexMask) == 0 || bufsize == 0) return;
  const INT32 room = bufsize > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<INT32>(bufsize);
  PoolStringText(PoolOf(self), self->filename, buffer, room);
}

UINT32 Debugcode::FindOffset(Debugcode* self, UINT32 linenum) {
  const DebugTable t = LineTable(self);
  for (UINT32 i = 0; i < t.count; ++i) {
    const scDebugRange r = RangeAt(t, i);
    if (r.key == linenum) return r.first;
  }
  return 0xFFFFFFFFu;
}

UINT32 Debugcode::FindLinenum(Debugcode* self, UINT32 offset) {
  return FirstCovering(LineTable(self), offset, 0xFFFFFFFFu);
}

UINT32 Debugcode::FindContext(Debugcode* self, UINT32 offset) {
  return FirstCovering(ContextTable(self), offset, 0);
}

const DebugcodeMethods* Debugcode::MethodTable() {
  static const DebugcodeMethods* table = [] {
    DebugcodeMethods t{};
    static_cast<spHandleMethods&>(t) = *spHandle::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.Mark = Mark;
    t.Load = LoadDebugcode;
    t.GetFilename = GetFilename;
    t.FindOffset = FindOffset;
    t.FindLinenum = FindLinenum;
    t.FindContext = FindContext;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* DebugcodeClassDesc() {
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructVariable(self, BytecodeClass::Methods(), NewMethodVariable(Debugcode::MethodTable()),
                               "Debugcode", "spHandle", sizeof(Debugcode), nullptr);
    spClass::SetClassInfo(self, DebugcodeLayout());
    return self;
  }();
  return cls;
}
