// SwapVertsCommand: the edge flip of two triangles and its undo.
#include "revuriz/model/SwapVertsCommand.h"

#include <utility>

#include "authoring/undo/UndoHistory.h"
#include "frame/auPoly.h"
#include "frame/frSelect.h"

namespace {

// The update reason of a changed mesh.
constexpr INT32 kSwapUpdGeometry = 3;

// Positions in the slot and vertex triples.
constexpr INT32 kSwapFirstShared = 0;
constexpr INT32 kSwapSecondShared = 1;
constexpr INT32 kSwapUnshared = 2;

}  // namespace

// Only reads the mesh: it saves both triangles, finds their shared edge and copies their texture
// coordinates. applicable is set once exactly two shared corners are found; Apply does nothing
// without it.
SwapVertsCommand::SwapVertsCommand(auPoly* unit, INT32 a, INT32 b) : mesh(unit), poolRef(unit) {
  if (!unit) return;
  const auPolyBaseMethods* ops = unit->PolyOps();
  // A negative index names no polygon: the mesh would be read before its
  // first triangle.
  const INT32 count = ops->GetNumPolys(unit);
  if (a < 0 || b < 0 || a >= count || b >= count) return;
  // The index must be set before GetPolyInfo, which fills in the record it is given.
  polyA.index = a;
  polyB.index = b;
  ops->GetPolyInfo(unit, &polyA);
  ops->GetPolyInfo(unit, &polyB);
  if (polyA.nVerts != 3 || polyB.nVerts != 3) return;

  // Each of A's corners in turn is looked for among B's: the first and the
  // second hit give the shared pairs, a corner without one is A's unshared.
  INT32 hits = 0;
  // With A = (5, 7, 9) and B = (9, 7, 3), vertex 5 has no match and is A's unshared corner in slot
  // 0. Vertex 7 is the first shared pair, slots 1 and 1, and 9 the second, slots 2 and 0.
  for (INT32 i = 0; i < 3; ++i) {
    INT32 match = -1;
    for (INT32 j = 0; j < 3 && match < 0; ++j)
      if (polyB.vertInd[j] == polyA.vertInd[i]) match = j;
    if (match < 0) {
      aSlots[kSwapUnshared] = i;
      aVerts[kSwapUnshared] = polyA.vertInd[i];
      continue;
    }
    if (hits == 2) return;  // all three shared: the same triangle
    aSlots[hits] = i;
    aVerts[hits] = polyA.vertInd[i];
    bSlots[hits] = match;
    bVerts[hits] = polyB.vertInd[match];
    ++hits;
  }
  if (hits != 2) return;
  // Finds the slot left over by the two shared ones. Slots 1 and 0 give 2 at once; slots 1 and 2
  // first give 2, which is taken, and then 0.
  INT32 unshared = (bSlots[kSwapFirstShared] + 1) % 3;
  if (unshared == bSlots[kSwapSecondShared]) unshared = (unshared + 1) % 3;
  bSlots[kSwapUnshared] = unshared;
  bVerts[kSwapUnshared] = polyB.vertInd[unshared];
  applicable = TRUE;

  // Entries 0 to 2 belong to A and 3 to 5 to B, each in the order first shared, second shared,
  // unshared.
  for (INT32 k = 0; k < 3; ++k) {
    ops->GetSTCoord(unit, &polyA, aSlots[k], &st[k]);
    ops->GetSTCoord(unit, &polyB, bSlots[k], &st[3 + k]);
  }
  // True only if both triangles have exactly equal coordinates at both shared corners. Across a
  // seam the swap changes vertices only.
  stContinuity = st[kSwapFirstShared][0] == st[3 + kSwapFirstShared][0] &&
                 st[kSwapFirstShared][1] == st[3 + kSwapFirstShared][1] &&
                 st[kSwapSecondShared][0] == st[3 + kSwapSecondShared][0] &&
                 st[kSwapSecondShared][1] == st[3 + kSwapSecondShared][1];
}

void SwapVertsCommand::Swap() {
  auPoly* unit = mesh;
  const auPolyBaseMethods* ops = unit->PolyOps();
  // The new common edge joins the two corners that were not shared.
  polyInfo a = polyA, b = polyB;
  // In the example A becomes (7, 3, 5) and B becomes (5, 3, 9). The common edge moves from 7-9 to
  // 3-5, and both triangles keep their winding.
  a.vertInd[aSlots[kSwapFirstShared]] = bVerts[kSwapUnshared];
  a.vertInd[aSlots[kSwapSecondShared]] = aVerts[kSwapUnshared];
  a.vertInd[aSlots[kSwapUnshared]] = aVerts[kSwapFirstShared];
  b.vertInd[bSlots[kSwapFirstShared]] = bVerts[kSwapUnshared];
  b.vertInd[bSlots[kSwapSecondShared]] = aVerts[kSwapUnshared];
  b.vertInd[bSlots[kSwapUnshared]] = aVerts[kSwapSecondShared];
  ops->SetPolyInfo(unit, &a);
  ops->SetPolyInfo(unit, &b);
  if (!stContinuity) return;
  // Each corner takes the coordinates saved for the vertex it now holds, so the texture stays in
  // place on the surface.
  ops->SetSTCoord(unit, &a, aSlots[kSwapFirstShared], &st[3 + kSwapUnshared]);
  ops->SetSTCoord(unit, &a, aSlots[kSwapSecondShared], &st[kSwapUnshared]);
  ops->SetSTCoord(unit, &a, aSlots[kSwapUnshared], &st[kSwapFirstShared]);
  ops->SetSTCoord(unit, &b, bSlots[kSwapFirstShared], &st[3 + kSwapUnshared]);
  ops->SetSTCoord(unit, &b, bSlots[kSwapSecondShared], &st[kSwapUnshared]);
  ops->SetSTCoord(unit, &b, bSlots[kSwapUnshared], &st[kSwapSecondShared]);
}

// Writes back the records saved by the constructor, which Swap leaves unchanged by working on
// copies. Coordinates are restored only if Swap changed them.
void SwapVertsCommand::PutBack() {
  auPoly* unit = mesh;
  const auPolyBaseMethods* ops = unit->PolyOps();
  ops->SetPolyInfo(unit, &polyA);
  ops->SetPolyInfo(unit, &polyB);
  if (!stContinuity) return;
  for (INT32 k = 0; k < 3; ++k) {
    ops->SetSTCoord(unit, &polyA, aSlots[k], &st[k]);
    ops->SetSTCoord(unit, &polyB, bSlots[k], &st[3 + k]);
  }
}

// Each call flips between swapped and original, so the same method serves to do, undo and redo.
void SwapVertsCommand::Apply() {
  auPoly* unit = mesh;
  if (!applicable || !unit) return;
  if (state == 0)
    Swap();
  else
    PutBack();
  state = 1 - state;
  unit->Ops()->SetDirtyFlag(unit, TRUE);
  unit->Ops()->SendUpdate(unit, kSwapUpdGeometry, 0);
}

BOOL SwapVertsCommand::FindPolygonPair(frSelect* selection, auPoly** unit, INT32* a, INT32* b) {
  frObject* object = nullptr;
  INT32 found[2] = {-1, -1};
  INT32 polygons = 0;
  for (frSelect* n = selection ? selection->Next() : nullptr; n; n = n->Next()) {
    if (n->entry.kind != kPartFace) continue;
    // A third face entry, or one on another object, refuses the selection; entries of other kinds
    // are ignored.
    if (polygons == 2) return FALSE;
    if (polygons == 1 && n->entry.object.get() != object) return FALSE;
    object = n->entry.object;
    found[polygons++] = n->entry.index;
  }
  if (polygons != 2 || !auPoly::IsPoly(object)) return FALSE;
  *unit = static_cast<auPoly*>(object);
  *a = found[0];
  *b = found[1];
  return TRUE;
}

BOOL SwapVertsCommand::SwapSelection(frSelect* selection, UndoHistory* history) {
  auPoly* unit = nullptr;
  INT32 a = -1, b = -1;
  if (!FindPolygonPair(selection, &unit, &a, &b)) return FALSE;
  UndoCommandPtr command(new SwapVertsCommand(unit, a, b));
  // A plain pointer is kept for use until the command is moved into the history.
  auto* swap = static_cast<SwapVertsCommand*>(command.get());
  if (!swap || !swap->IsApplicable()) return FALSE;
  if (history) history->BeginGroup();
  // Runs inside the open group, before ownership passes to Record. Without a history the swap
  // still happens and the command is freed on return.
  swap->Apply();
  if (history) {
    history->Record(std::move(command));
    history->EndGroup();
  }
  return TRUE;
}
