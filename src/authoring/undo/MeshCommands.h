// The undo commands of the mesh units: a vertex, an edge or a polygon record
// exchanged, the centre moved with the vertices kept in place, the culling,
// the texture mapping, a polygon or vertex added or removed, and the render
// style and texture filter of a geometry unit, a poly unit's shading
// rebuilt and its triangles exchanged with a copy. Each application but the
// rebuild's exchanges the held state with the unit's (or flips its
// direction), so applying again undoes and once more redoes. Each holds a
// reference on the unit's pool for its whole life.
#pragma once

#include "authoring/undo/UndoCommand.h"
#include "authoring/undo/UndoPoolRef.h"
#include "frame/auPoly.h"
#include "frame/auPolyBase.h"

// Holds a vertex record (its index names the vertex).
class VertInfoCommand : public UndoCommand {
 public:
  VertInfoCommand(auPolyBase* unit, const vertInfo& info);
  // Update 3; the vertex's record and the held one exchanged (GetVertInfo,
  // SetVertInfo); the unit made dirty; update 3.
  void Apply() override;

 private:
  ptr32<auPolyBase> unit_;
  UndoPoolRef poolRef_;
  vertInfo info_;
};

// Holds an edge record (its index names the edge).
class EdgeInfoCommand : public UndoCommand {
 public:
  EdgeInfoCommand(auPolyBase* unit, const edgeInfo& info);
  // Update 3; the edge's record and the held one exchanged (GetEdgeInfo,
  // SetEdgeInfo); dirty; update 3.
  void Apply() override;

 private:
  ptr32<auPolyBase> unit_;
  UndoPoolRef poolRef_;
  edgeInfo info_;
};

// Holds a relative matrix: the mesh's centre (pivot) placed by it.
class CenterMatrixCommand : public UndoCommand {
 public:
  CenterMatrixCommand(auPolyBase* unit, const fxMat4& relMat);
  // With R the unit's relative matrix and H the held one: update 3; H
  // becomes the relative matrix and the vertices move by R x inverse(H)
  // (TransformVerts), so every vertex keeps its place in the world;
  // update 3; dirty; R is held.
  void Apply() override;

 private:
  fxMat4 relMat_;
  ptr32<auPolyBase> unit_;
  UndoPoolRef poolRef_;
};

// Holds a cull value.
class CullCommand : public UndoCommand {
 public:
  CullCommand(auPolyBase* unit, INT32 cull);
  // The held value and GetCull exchanged (SetCull); update 3; dirty.
  void Apply() override;

 private:
  ptr32<auPolyBase> unit_;
  UndoPoolRef poolRef_;
  INT32 cull_;
};

// Holds a mapping record (scale s, scale t, style).
class MappingInfoCommand : public UndoCommand {
 public:
  MappingInfoCommand(auPolyBase* unit, const mapInfo& info);
  // The held record and the unit's exchanged, the mapping applied again
  // (SetSTMapping); dirty; update 3.
  void Apply() override;

 private:
  ptr32<auPolyBase> unit_;
  UndoPoolRef poolRef_;
  mapInfo info_;
};

// Holds a polygon record and which of adding and removing comes next.
class AddRemovePolyCommand : public UndoCommand {
 public:
  AddRemovePolyCommand(auPolyBase* unit, const polyInfo& info, BOOL adding);
  // Adds the polygon (AddPoly, which may give the record its index) or
  // removes it (RemovePoly; from the second removal on the unit's entries
  // first leave the document's selection, where they may name polygons
  // that go); update 3; dirty; the direction flips.
  void Apply() override;

 private:
  ptr32<auPolyBase> unit_;
  UndoPoolRef poolRef_;
  polyInfo info_;
  BOOL adding_;
  INT32 removals_ = 0;
};

// Holds a vertex record and which of adding and removing comes next.
class AddRemoveVertCommand : public UndoCommand {
 public:
  AddRemoveVertCommand(auPolyBase* unit, const vertInfo& info, BOOL adding);
  // Dirty; adds the vertex (AddVert, then update 3) or removes it (update 3
  // first, then RemoveVert); the direction flips.
  void Apply() override;

 private:
  ptr32<auPolyBase> unit_;
  UndoPoolRef poolRef_;
  vertInfo info_;
  BOOL adding_;
};

// Holds a polygon record (its index names the polygon).
class PolyInfoCommand : public UndoCommand {
 public:
  PolyInfoCommand(auPolyBase* unit, const polyInfo& info);
  // The polygon's record and the held one exchanged (GetPolyInfo,
  // SetPolyInfo); dirty; update 3.
  void Apply() override;

 private:
  ptr32<auPolyBase> unit_;
  UndoPoolRef poolRef_;
  polyInfo info_;
};

// Holds a render style.
class SetRenderStyleCommand : public UndoCommand {
 public:
  SetRenderStyleCommand(auGeometry* unit, INT32 style);
  // The held style and GetRenderStyle exchanged (SetRenderStyle); dirty;
  // update 3.
  void Apply() override;

 private:
  ptr32<auGeometry> unit_;
  UndoPoolRef poolRef_;
  INT32 style_;
};

// Holds a texture filter type.
class SetTexFilterTypeCommand : public UndoCommand {
 public:
  SetTexFilterTypeCommand(auGeometry* unit, INT32 type);
  // A mesh unit's type and the held one exchanged (GetTexFilterType,
  // SetTexFilterType); another geometry unit is only given the held type;
  // dirty; update 3.
  void Apply() override;

 private:
  ptr32<auGeometry> unit_;
  UndoPoolRef poolRef_;
  INT32 type_;
};

// Rebuilds a poly unit's shading from its mesh and crease angle
// (UpdateVertShadeArray) at every application: one recorded on each side of
// a change the shading follows brings it in step after undo and redo alike.
class RebuildShadingCommand : public UndoCommand {
 public:
  explicit RebuildShadingCommand(auPoly* unit);
  // UpdateVertShadeArray; update 3.
  void Apply() override;

 private:
  ptr32<auPoly> unit_;
  UndoPoolRef poolRef_;
};

// Holds copies of a poly unit's triangle array and of its texture
// coordinates: a turned triangle takes its corners' coordinates with it, so
// the triangles alone would come back with the coordinates still turned.
class SwapPolyArrayCommand : public UndoCommand {
 public:
  // Copies of the engine mesh's arrays as they stand, in its pool.
  explicit SwapPolyArrayCommand(auPoly* unit);
  // Frees the copies it holds.
  ~SwapPolyArrayCommand() override;
  // The held arrays and the mesh's exchanged; the shading, whose normals
  // follow the winding, rebuilt for the triangles now in place
  // (UpdateVertShadeArray); dirty; update 3.
  void Apply() override;

 private:
  ptr32<auPoly> unit_;
  UndoPoolRef poolRef_;
  ptr32<uArray> polys_;
  ptr32<uArray> interps_;
};

// The frame's makers of the commands (frEditRecorder's entries). A memo
// (memo TRUE) is recorded unapplied: the state before a drag the caller
// then makes itself; the others are handed to frObject::ApplyEdit, which
// applies them once and records them (without a history: applied and
// dropped).
void RecordVertInfo(auPolyBase* unit, const vertInfo* info, BOOL memo);
void RecordEdgeInfo(auPolyBase* unit, const edgeInfo* info, BOOL memo);
void RecordCenterMatrix(auPolyBase* unit, const fxMat4* relMat, BOOL memo);
void ApplyCull(auPolyBase* unit, INT32 cull);
void ApplyMappingInfo(auPolyBase* unit, const mapInfo* info);
void ApplyAddRemovePoly(auPolyBase* unit, const polyInfo* info, BOOL adding);
void ApplyAddRemoveVert(auPolyBase* unit, const vertInfo* info, BOOL adding);
void ApplyPolyInfo(auPolyBase* unit, const polyInfo* info);
void ApplyRenderStyle(auGeometry* unit, INT32 style);
void ApplyTexFilterType(auGeometry* unit, INT32 type);
void RecordRebuildShading(auPoly* unit, BOOL memo);
void RecordSwapPolyArray(auPoly* unit);
