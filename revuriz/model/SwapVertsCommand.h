// SwapVertsCommand: the edge flip behind "Swap Verts". Two triangles of one
// mesh that share an edge trade it for the edge between their two other
// corners; applied again, the triangles are put back as they were. The
// texture coordinates follow the corners only where both triangles agreed
// on the shared corners' coordinates.
#pragma once

#include "authoring/undo/UndoCommand.h"
#include "authoring/undo/UndoPoolRef.h"
#include "frame/auPolyBase.h"

struct auPoly;
class frSelect;
struct UndoHistory;

class SwapVertsCommand : public UndoCommand {
 public:
  // Finds the shared edge of polygons a and b of the mesh and reads what a
  // flip needs. The command is applicable only when both indices name
  // polygons of the mesh (a negative one never does) and the two share
  // exactly two vertices.
  SwapVertsCommand(auPoly* mesh, INT32 a, INT32 b);

  // From state 0 flips the edge, from state 1 puts both triangles back;
  // the state flips, the mesh is marked changed and tells its windows
  // (update 3).
  void Apply() override;

  BOOL IsApplicable() const { return applicable; }

  // The mesh and the two polygon indices when the selection holds exactly
  // two polygon entries and both are of the same poly mesh; false else.
  static BOOL FindPolygonPair(frSelect* selection, auPoly** mesh, INT32* a, INT32* b);
  // "Swap Verts" on a selection: with two polygons of one mesh selected, a
  // command that is applicable is applied and recorded as one undo group;
  // one that is not is deleted unrecorded. Answers whether the edge was
  // flipped.
  static BOOL SwapSelection(frSelect* selection, UndoHistory* history);

  // Fields, in order.
  ptr32<auPoly> mesh;
  UndoPoolRef poolRef;  // the mesh's pool stays while the command lives
  BOOL applicable = FALSE;
  BOOL stContinuity = FALSE;  // the shared corners' coordinates agree
  INT32 state = 0;            // 0 as built, 1 swapped
  polyInfo polyA{};           // the two records as the mesh gave them
  polyInfo polyB{};
  // Slots (0 to 2) of A's first shared, second shared and unshared corner,
  // and their vertex indices; then the same of B, B's first and second
  // shared slots holding A's first and second shared vertex.
  INT32 aSlots[3] = {};
  INT32 aVerts[3] = {};
  INT32 bSlots[3] = {};
  INT32 bVerts[3] = {};
  // Texture coordinates: A's at its first shared, second shared and
  // unshared slot, then B's at its own three.
  fxPair st[6] = {};

 private:
  void Swap();
  void PutBack();
};
