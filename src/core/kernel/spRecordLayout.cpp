// The record functions over layout records: they walk the handle-offset
// entries of one layout record, first to last, over a plain record in
// memory (the keys of script tracks), where spHandle's operations walk
// those of an object's whole class chain.
#include "core/kernel/spRecordLayout.h"

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spHandle.h"
#include "core/objects/spObjRefTable.h"

namespace {

// Calls visit(entry, field) for each entry of the layout in order; a FALSE
// from visit stops the walk and is answered.
template <class F>
BOOL ForEachField(void* data, const spClassInfo* layout, F&& visit) {
  if (!data || !layout) return TRUE;
  const auto* entries = reinterpret_cast<const spHandleOffset*>(layout + 1);
  for (INT32 i = 0; i < layout->numHandleOffsets; ++i) {
    auto* field = reinterpret_cast<UINT32*>(static_cast<UINT8*>(data) + HandleOffsetWord(entries[i]) * 4u);
    if (!visit(entries[i], field)) return FALSE;
  }
  return TRUE;
}

}  // namespace

void StampStringHandles(Pool* pool, void* data, const spClassInfo* layout) {
  const UINT32 poolBits = static_cast<UINT32>(pool->poolId) << strPoolShift;
  ForEachField(data, layout, [&](spHandleOffset e, UINT32* field) {
    if (HandleOffsetKind(e) == hoKindString && (*field & strIndexMask) != 0)
      *field = (*field & strIndexMask) | poolBits;
    return TRUE;
  });
}

// Both tables are taken again for every field: copying a reference or a
// text may move the target's table.
void CopyRefFields(Pool* from, Pool* to, void* data, const spClassInfo* layout, spHandle* owner) {
  ForEachField(data, layout, [&](spHandleOffset e, UINT32* field) {
    switch (HandleOffsetKind(e)) {
      case hoKindObjRef:
        if (*field != 0) *field = CopyObjRef(*field, from, to, owner);
        break;
      case hoKindString:
        *field = (*field & strIndexMask) != 0 ? CopyStringToPool(*field, from, to) : 0u;
        break;
      default:
        break;
    }
    return TRUE;
  });
}

BOOL EnumRefFields(EnumArgs* args, void* data, const spClassInfo* layout) {
  if (args->mode != 1 && args->mode != 2) return TRUE;
  const UINT32 kind = args->mode == 1 ? hoKindPointer : hoKindObjRef;
  return ForEachField(data, layout, [&](spHandleOffset e, UINT32* field) {
    if (HandleOffsetKind(e) != kind) return TRUE;
    args->field = field;
    return args->callback(args->object, args);
  });
}

// A pointer that names no live block raises 2 ("Memory is corrupted") and
// is left as it was, instead of a pool being looked for in front of it.
void ReleaseRefFields(Pool* pool, void* data, const spClassInfo* layout) {
  ForEachField(data, layout, [&](spHandleOffset e, UINT32* field) {
    if (*field == 0) return TRUE;
    switch (HandleOffsetKind(e)) {
      case hoKindPointer: {
        void* target = FromLowWord<void>(*field);
        mmBlockHeader* h = FindLiveBlock(pool->heap, target);
        if (!h || !h->pool) {
          exTHROW(exErrMemoryCorrupt);
          return FALSE;
        }
        *field = 0;
        h->pool->vtbl->ReleaseBlock(h->pool, target);
        break;
      }
      case hoKindObjRef: {
        const UINT32 ref = *field;
        *field = 0;
        ReleaseObjRef(pool, ref);
        break;
      }
      default:
        break;
    }
    return TRUE;
  });
}
