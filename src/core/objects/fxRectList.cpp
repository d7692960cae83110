// Rectangle lists on the engine's array class.
#include "core/objects/fxRectList.h"

#include "core/kernel/Pool.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxRect.h"
#include "core/objects/uArray.h"

// Keeps a list of rectangles in which a new one absorbs those it overlaps, and computes their
// common bounds. Resizing or adding can move the array, so callers continue with the returned
// address.
uArray* NewRectList(Pool* pool, INT32 spare) {
  spInstance* host = HostOfPool(pool);
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  spClass* arrays = classes ? classes->Ops()->FindClassByName(classes, "uArray") : nullptr;
  // Only an array class's descriptor has NewArray in its table.
  if (!arrays || !(arrays->flags & spfVariable)) return nullptr;
  uArray* list = NewArray(arrays, pool, spare, kRectBytes, 0);
  return list ? list->Ops()->Resize(list, kRectListRoom) : nullptr;
}

uArray* RectListAdd(uArray* list, const INT32 r[4]) {
  if (!list) return nullptr;
  INT32 merged[4] = {r[0], r[1], r[2], r[3]};
  // Going down, a removal at i leaves the lower indices still to be visited unchanged.
  for (INT32 i = list->GetNumElements() - 1; i >= 0; --i) {
    const INT32* listed = static_cast<const INT32*>(list->Ops()->GetElemPtr(list, i));
    INT32 overlap[4];
    if (!RectIntersect(listed, merged, overlap)) continue;
    // Joined into the local copy before the removal, since listed points into the array.
    RectUnion(listed, merged, merged);
    list->Ops()->RemoveElem(list, i, nullptr);
  }
  return list->Ops()->AddElems(list, merged, 1, nullptr);
}

void RectListBounds(uArray* list, INT32 out[4]) {
  // Inverted bounds give way to the first rectangle: 10, 20, 30, 40 replaces all four values.
  out[0] = out[1] = 32000;
  out[2] = out[3] = -32000;
  if (!list) return;
  for (INT32 i = 0; i < list->GetNumElements(); ++i)
    RectUnion(static_cast<const INT32*>(list->Ops()->GetElemPtr(list, i)), out, out);
}
