// Hand-written class information records of the kernel classes, the
// fallback until derived records replace them, in the forms the layout
// builder produces: a string handle (offset / 4) × 16 + 0xB, a
// pointer (offset / 4) × 16 + aOwn + 2 × aSingle + 0x10000000 × aTemp; swap
// runs cover each class's own fields (not the inherited ones) in order.
// Offsets are bytes from the start of the object; tests check them against
// the C++ structures.
#include "core/kernel/spKernelLayouts.h"

#include <cstring>

#include "core/kernel/spClassTable.h"

namespace {

constexpr spHandleOffset StringField(UINT32 offset) { return offset / 4 * 16 + 0xB; }
constexpr spHandleOffset PointerField(UINT32 offset, UINT32 own = 0, UINT32 single = 0, UINT32 temp = 0) {
  return offset / 4 * 16 + own + 2 * single + 0x10000000u * temp;
}
// A swap-run byte: size class (0 bytes, 1 halves, 2 words) and run length.
constexpr spSwapInfo Run(UINT32 sizeClass, UINT32 count) {
  return static_cast<spSwapInfo>(sizeClass << 6 | (count - 1));
}

constexpr INT32 kMaxEntries = 8;
constexpr INT32 kMaxRuns = 4;

struct KernelLayout {
  const CHAR* className;
  INT32 numMethods;
  INT32 numEntries;
  spHandleOffset entries[kMaxEntries];
  INT32 numRuns;
  spSwapInfo runs[kMaxRuns];
};

// Object: hName (string), hPrev, hNext, hChild, hParent, flags, itsAuObj,
// id, patchObject. The tree links, the authoring unit and the patch object
// are plain pointers: neither owned nor temporary.
// Package: chunk, pool, url, pkgFlags, pendingRequest. The loaded pool and
// the pending request are temporary (run-time only, never saved, marked or
// followed); the URL text is a block the package owns.
// Document: timestamp, mainURL (string), patchDocument (a plain pointer).
// uArray: numElems (a word), elemAlloc and elemSize (two halves); the
// elements behind them belong to no class's layout. ModelArray and ObjArray
// add no fields of their own.
// clang-format off
constexpr KernelLayout kLayouts[] = {
//  class         methods  entries                                                               runs
    {"spHandle",   17,     0, {},                                                                0, {}},
    {"Object",     44,     7, {StringField(4), PointerField(8), PointerField(12), PointerField(16),
                               PointerField(20), PointerField(28), PointerField(36)},             1, {Run(2, 9)}},
    {"Package",    68,     3, {PointerField(44, 0, 0, 1), PointerField(48, 1), PointerField(56, 0, 0, 1)},
                                                                                                  1, {Run(2, 5)}},
    {"Document",   56,     2, {StringField(44), PointerField(48)},                               1, {Run(2, 3)}},
    {"uArray",     30,     0, {},                                                                2, {Run(2, 1), Run(1, 2)}},
    {"ModelArray", 37,     0, {},                                                                0, {}},
    {"ObjArray",   30,     0, {},                                                                0, {}},
};
// clang-format on
constexpr INT32 kLayoutCount = static_cast<INT32>(sizeof(kLayouts) / sizeof(kLayouts[0]));

spClassInfo* MakeRecord(const KernelLayout& l) {
  UINT32 bytes = ClassInfoLength(l.numEntries, l.numRuns);
  auto* info = static_cast<spClassInfo*>(platform::StaticAlloc(bytes, 4));
  info->numHandleOffsets = l.numEntries;
  info->swapInfoLen = l.numRuns;
  info->numMethods = l.numMethods;
  std::memcpy(info->HandleOffsets(), l.entries, sizeof(spHandleOffset) * static_cast<UINT32>(l.numEntries));
  std::memcpy(info->SwapInfo(), l.runs, static_cast<UINT32>(l.numRuns));
  return info;
}

}  // namespace

spClassInfo* KernelClassInfo(const CHAR* className) {
  static spClassInfo* records[kLayoutCount] = {};
  for (INT32 i = 0; className && i < kLayoutCount; ++i) {
    if (std::strcmp(kLayouts[i].className, className) != 0) continue;
    if (!records[i]) records[i] = MakeRecord(kLayouts[i]);
    return records[i];
  }
  return nullptr;
}

void AttachKernelLayouts(spClassTable* table) {
  if (!table) return;
  for (const KernelLayout& l : kLayouts) {
    spClass* cls = table->Ops()->FindClassByName(table, l.className);
    if (cls && !cls->hClassInfo) spClass::SetClassInfo(cls, KernelClassInfo(l.className));
  }
}
