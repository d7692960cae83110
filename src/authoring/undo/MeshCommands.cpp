// The mesh units' undo commands.
#include "authoring/undo/MeshCommands.h"

#include <utility>

#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"

namespace {

// The update reason of a changed mesh.
constexpr INT32 kMeshUpdGeometry = 3;

void MeshUpdate(frObject* unit) { unit->Ops()->SendUpdate(unit, kMeshUpdGeometry, 0); }
void MeshDirty(frObject* unit) { unit->Ops()->SetDirtyFlag(unit, TRUE); }

}  // namespace

// ---------------------------------------------------------------------------
// Vertex, edge and polygon records

VertInfoCommand::VertInfoCommand(auPolyBase* unit, const vertInfo& info)
    : unit_(unit), poolRef_(unit), info_(info) {}

// The present record is read before the held one is written, then kept. If the vertex has A and
// the command B, the vertex gets B and the next application puts A back. One update goes out
// before the change and one after it.
void VertInfoCommand::Apply() {
  auPolyBase* unit = unit_;
  if (!unit) return;
  MeshUpdate(unit);
  // GetVertInfo is told by the index which vertex to read, so it is filled in first.
  vertInfo current{info_.index, {}, {}};
  unit->PolyOps()->GetVertInfo(unit, &current);
  unit->PolyOps()->SetVertInfo(unit, &info_);
  info_ = current;
  MeshDirty(unit);
  MeshUpdate(unit);
}

EdgeInfoCommand::EdgeInfoCommand(auPolyBase* unit, const edgeInfo& info)
    : unit_(unit), poolRef_(unit), info_(info) {}

void EdgeInfoCommand::Apply() {
  auPolyBase* unit = unit_;
  if (!unit) return;
  MeshUpdate(unit);
  edgeInfo current{};
  // As with the vertex, the index has to be in place before GetEdgeInfo is called, for the rest of
  // the record starts empty.
  current.index = info_.index;
  unit->PolyOps()->GetEdgeInfo(unit, &current);
  unit->PolyOps()->SetEdgeInfo(unit, &info_);
  info_ = current;
  MeshDirty(unit);
  MeshUpdate(unit);
}

PolyInfoCommand::PolyInfoCommand(auPolyBase* unit, const polyInfo& info)
    : unit_(unit), poolRef_(unit), info_(info) {}

// The same exchange as for a vertex or an edge, but with a single update, sent after the new
// record is in and the unit is dirty.
void PolyInfoCommand::Apply() {
  auPolyBase* unit = unit_;
  if (!unit) return;
  polyInfo current{};
  current.index = info_.index;
  unit->PolyOps()->GetPolyInfo(unit, &current);
  unit->PolyOps()->SetPolyInfo(unit, &info_);
  info_ = current;
  MeshDirty(unit);
  MeshUpdate(unit);
}

// ---------------------------------------------------------------------------
// The centre

CenterMatrixCommand::CenterMatrixCommand(auPolyBase* unit, const fxMat4& relMat)
    : relMat_(relMat), unit_(unit), poolRef_(unit) {}

// A vertex v stands at v x R x P in the world (P the parent's placement);
// under H it must become v x R x inverse(H) to stay there.
void CenterMatrixCommand::Apply() {
  auPolyBase* unit = unit_;
  if (!unit) return;
  fxMat4 current;
  unit->GeoOps()->GetRelMatrix(unit, &current);
  fxMat4 inverseHeld;
  // A held placement that cannot be inverted ends the application before anything is touched, so
  // the unit and the held matrix stay as they were.
  if (!auInvertPlacement(relMat_, &inverseHeld)) return;
  fxMat4 move;
  // For plain shifts along one axis, with R = 10 and H = 4, the move is 6: a vertex at 1 goes to
  // 7, and 7 + 4 is the same 11 as 1 + 10. The next application has the two swapped, moves by -6
  // and brings the vertex back to 1.
  fxMat4Mul(current, inverseHeld, move);
  MeshUpdate(unit);
  // The matrix and the vertices change between the same two updates; either one alone would shift
  // the mesh in the world.
  unit->GeoOps()->SetRelMatrix(unit, &relMat_);
  unit->PolyOps()->TransformVerts(unit, &move);
  MeshUpdate(unit);
  MeshDirty(unit);
  // This comes last, since SetRelMatrix above reads the held matrix through its address.
  relMat_ = current;
}

// ---------------------------------------------------------------------------
// Culling and mapping

CullCommand::CullCommand(auPolyBase* unit, INT32 cull) : unit_(unit), poolRef_(unit), cull_(cull) {}

void CullCommand::Apply() {
  auPolyBase* unit = unit_;
  if (!unit) return;
  const INT32 current = unit->PolyOps()->GetCull(unit);
  unit->PolyOps()->SetCull(unit, cull_);
  cull_ = current;
  MeshUpdate(unit);
  MeshDirty(unit);
}

MappingInfoCommand::MappingInfoCommand(auPolyBase* unit, const mapInfo& info)
    : unit_(unit), poolRef_(unit), info_(info) {}

void MappingInfoCommand::Apply() {
  auPolyBase* unit = unit_;
  if (!unit) return;
  const mapInfo current = unit->itsMappingInfo;
  // The record goes both into the unit's field and to SetSTMapping, so the two stay in step. The
  // old one was copied beforehand and replaces the held one after both uses.
  unit->itsMappingInfo = info_;
  unit->PolyOps()->SetSTMapping(unit, &info_);
  info_ = current;
  MeshDirty(unit);
  MeshUpdate(unit);
}

// ---------------------------------------------------------------------------
// Polygons and vertices added and removed

AddRemovePolyCommand::AddRemovePolyCommand(auPolyBase* unit, const polyInfo& info, BOOL adding)
    : unit_(unit), poolRef_(unit), info_(info), adding_(adding) {}

void AddRemovePolyCommand::Apply() {
  auPolyBase* unit = unit_;
  if (!unit) return;
  if (adding_) {
    unit->PolyOps()->AddPoly(unit, &info_);
  } else {
    // The test uses the count before this removal: at 0 the selection is left alone, from 1 on it
    // is dropped first. Counting goes on over the command's whole life, so undo and redo rounds
    // add up.
    if (removals_++ > 0) {
      if (blDoc* doc = unit->UnitOps()->GetBlDoc(unit)) {
        // The deselection runs before RemovePoly, while the polygon is still in the mesh. A unit
        // without a document skips it.
        const frSelectInfo every{unit, 0, -1};
        FrameBuilderAccess().DeselectEx(doc, &every, nullptr, FALSE);
      }
    }
    // The same held record serves RemovePoly and the next AddPoly.
    unit->PolyOps()->RemovePoly(unit, &info_);
  }
  adding_ = !adding_;
  MeshUpdate(unit);
  MeshDirty(unit);
}

AddRemoveVertCommand::AddRemoveVertCommand(auPolyBase* unit, const vertInfo& info, BOOL adding)
    : unit_(unit), poolRef_(unit), info_(info), adding_(adding) {}

void AddRemoveVertCommand::Apply() {
  auPolyBase* unit = unit_;
  if (!unit) return;
  MeshDirty(unit);
  if (adding_) {
    unit->PolyOps()->AddVert(unit, &info_);
    MeshUpdate(unit);
  } else {
    // The update precedes the removal and follows the adding, so the vertex is present at both.
    MeshUpdate(unit);
    unit->PolyOps()->RemoveVert(unit, &info_);
  }
  adding_ = !adding_;
}

// ---------------------------------------------------------------------------
// Render style and texture filter

SetRenderStyleCommand::SetRenderStyleCommand(auGeometry* unit, INT32 style)
    : unit_(unit), poolRef_(unit), style_(style) {}

void SetRenderStyleCommand::Apply() {
  auGeometry* unit = unit_;
  if (!unit) return;
  // The style in force is read before the new one is set, and becomes what the next application
  // puts in.
  const INT32 current = unit->GeoOps()->GetRenderStyle(unit);
  unit->GeoOps()->SetRenderStyle(unit, style_);
  style_ = current;
  MeshDirty(unit);
  MeshUpdate(unit);
}

SetTexFilterTypeCommand::SetTexFilterTypeCommand(auGeometry* unit, INT32 type)
    : unit_(unit), poolRef_(unit), type_(type) {}

void SetTexFilterTypeCommand::Apply() {
  auGeometry* unit = unit_;
  if (!unit) return;
  const INT32 current = unit->GeoOps()->GetTexFilterType(unit);
  unit->GeoOps()->SetTexFilterType(unit, type_);
  if (auPolyBase::IsPolyBase(unit)) type_ = current;
  MeshDirty(unit);
  MeshUpdate(unit);
}

// ---------------------------------------------------------------------------
// The frame's makers

void RecordVertInfo(auPolyBase* unit, const vertInfo* info, BOOL memo) {
  // With memo TRUE the command is recorded unapplied, so its first application is the undo and
  // info must hold the values from before the change. With FALSE the command is applied at once
  // and info holds the new values.
  UndoCommandPtr command(new VertInfoCommand(unit, *info));
  if (memo)
    frObject::RecordMemo(unit, std::move(command));
  else
    frObject::ApplyEdit(unit, std::move(command));
}

void RecordEdgeInfo(auPolyBase* unit, const edgeInfo* info, BOOL memo) {
  UndoCommandPtr command(new EdgeInfoCommand(unit, *info));
  if (memo)
    frObject::RecordMemo(unit, std::move(command));
  else
    frObject::ApplyEdit(unit, std::move(command));
}

void RecordCenterMatrix(auPolyBase* unit, const fxMat4* relMat, BOOL memo) {
  // The memo case needs the former placement in relMat, the other case the new one.
  UndoCommandPtr command(new CenterMatrixCommand(unit, *relMat));
  if (memo)
    frObject::RecordMemo(unit, std::move(command));
  else
    frObject::ApplyEdit(unit, std::move(command));
}

void ApplyCull(auPolyBase* unit, INT32 cull) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new CullCommand(unit, cull)));
}

void ApplyMappingInfo(auPolyBase* unit, const mapInfo* info) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new MappingInfoCommand(unit, *info)));
}

void ApplyAddRemovePoly(auPolyBase* unit, const polyInfo* info, BOOL adding) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new AddRemovePolyCommand(unit, *info, adding)));
}

void ApplyAddRemoveVert(auPolyBase* unit, const vertInfo* info, BOOL adding) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new AddRemoveVertCommand(unit, *info, adding)));
}

void ApplyPolyInfo(auPolyBase* unit, const polyInfo* info) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new PolyInfoCommand(unit, *info)));
}

void ApplyRenderStyle(auGeometry* unit, INT32 style) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new SetRenderStyleCommand(unit, style)));
}

void ApplyTexFilterType(auGeometry* unit, INT32 type) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new SetTexFilterTypeCommand(unit, type)));
}

RebuildShadingCommand::RebuildShadingCommand(auPoly* unit) : unit_(unit), poolRef_(unit) {}

// No state is held or exchanged: undo and redo both compute the shading afresh from the mesh as it
// stands. The unit is not marked dirty here.
void RebuildShadingCommand::Apply() {
  auPoly* unit = unit_;
  if (!unit) return;
  unit->MeshOps()->UpdateVertShadeArray(unit);
  MeshUpdate(unit);
}

void RecordRebuildShading(auPoly* unit, BOOL memo) {
  UndoCommandPtr command(new RebuildShadingCommand(unit));
  if (memo)
    frObject::RecordMemo(unit, std::move(command));
  else
    frObject::ApplyEdit(unit, std::move(command));
}

// ---------------------------------------------------------------------------
// A poly unit's triangles exchanged with a copy

namespace {

// The copy is made in the pool of the array itself, and a null array gives null.
uArray* PolyArrayCopy(uArray* a) {
  return a ? static_cast<uArray*>(a->vtbl->CopyObject(a, PoolOf(a), spCOPYOWNED)) : nullptr;
}

// Clearing the pointer ahead of the release makes a repeated call harmless.
void PolyArrayRelease(ptr32<uArray>& a) {
  if (uArray* held = a) {
    a = nullptr;
    held->vtbl->Release(held);
  }
}

}  // namespace

// The copies are taken at construction, so the command must be made before the triangles are
// edited. Just these two arrays are kept; a change to the vertices needs a command of its own.
SwapPolyArrayCommand::SwapPolyArrayCommand(auPoly* unit) : unit_(unit), poolRef_(unit) {
  if (Poly* poly = unit ? unit->GetMdPoly() : nullptr) {
    polys_ = PolyArrayCopy(poly->hPolys);
    interps_ = PolyArrayCopy(poly->hInterps);
  }
}

// After an odd number of applications these are the arrays that came out of the mesh, otherwise
// the copies.
SwapPolyArrayCommand::~SwapPolyArrayCommand() {
  PolyArrayRelease(polys_);
  PolyArrayRelease(interps_);
}

void SwapPolyArrayCommand::Apply() {
  auPoly* unit = unit_;
  Poly* poly = unit ? unit->GetMdPoly() : nullptr;
  if (!poly) return;
  uArray* polys = poly->hPolys;
  uArray* interps = poly->hInterps;
  // The pointers change places without copying or releasing, so ownership passes both ways and the
  // mesh and the command do not share an array. The two arrays go together to keep them matched.
  poly->hPolys = polys_;
  poly->hInterps = interps_;
  polys_ = polys;
  interps_ = interps;
  // The shading is rebuilt after both arrays are in, so that it is made from the triangles now in
  // the mesh.
  unit->MeshOps()->UpdateVertShadeArray(unit);
  MeshDirty(unit);
  MeshUpdate(unit);
}

void RecordSwapPolyArray(auPoly* unit) {
  // Recorded without being applied: the mesh keeps its own arrays for the caller to edit, and the
  // first undo brings the copies in.
  frObject::RecordMemo(unit, UndoCommandPtr(new SwapPolyArrayCommand(unit)));
}
