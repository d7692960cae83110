// The digitizer world model: its cursor, update handlers, IK goals, paint
// transfer, drawing of the selection and drops on its geometry units.
#include "frame/DigiModel.h"

#include <cstring>
#include <utility>
#include <vector>

#include "core/kernel/PtrList.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spSlots.h"
#include "core/math/fxMat4.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/render/rnRender.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/world/Camera.h"
#include "frame/DigiAccess.h"
#include "frame/IKGeom.h"
#include "frame/TexPaint.h"
#include "frame/auClassOps.h"
#include "frame/auCursor3.h"
#include "frame/auMaterial.h"
#include "frame/auRnView.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"
#include "platform/LowMemory.h"

namespace digi_model {

const auModelMethods* Base() { return auModel::Methods(); }

BOOL IsKind(const frObject* o, const CHAR* name) { return o && IsKindNamed(o->GetClass(), name); }

// The goal handles of the IK array.
ptr32<IKGeom>* Goals(uArray* array) { return static_cast<ptr32<IKGeom>*>(uArray::GetElemPtr(array, 0)); }

// The number of geometry units from the goal's target up, the target
// included; -1 for a goal without a target (equal to any other).
INT32 TargetDepth(IKGeom* goal) {
  // The walk ends at the first ancestor that is not a geometry unit. A target directly below a
  // world model with no geometry above it gives 2, since the model is a geometry unit itself.
  if (!goal || !goal->ikRef) return -1;
  INT32 depth = 0;
  for (frObject* o = goal->ikRef; o && auGeometry::IsGeometry(o); o = o->Ops()->GetUpObj(o)) ++depth;
  return depth;
}

// Less by target depth; a goal without a target is equal to any other.
BOOL Shallower(INT32 a, INT32 b) { return a >= 0 && b >= 0 && a < b; }

// A quicksort of the goal handles in place (the order of equal goals is not
// kept). The comparison is not a strict order when a goal lacks its target,
// so the partition keeps every index inside the range on its own.
void QuickSort(ptr32<IKGeom>* goals, const std::vector<INT32>& depth, std::vector<INT32>& order, INT32 lo,
               INT32 hi) {
  // Only order is permuted; depth stays indexed by goal number. With depths {3, 1, 2} and order
  // {0, 1, 2} the pivot is 2: goal 1 moves to the front, then the pivot goes to position 1, giving
  // {1, 2, 0}, which is depths 1, 2, 3.
  while (lo < hi) {
    const INT32 pivot = depth[static_cast<size_t>(order[static_cast<size_t>(hi)])];
    INT32 store = lo;
    for (INT32 i = lo; i < hi; ++i) {
      // A pivot of -1 finds nothing shallower, so store stays at lo. The range still shrinks by
      // one, because the pivot's final place is left out of both sides.
      if (Shallower(depth[static_cast<size_t>(order[static_cast<size_t>(i)])], pivot)) {
        std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(store)]);
        ++store;
      }
    }
    std::swap(order[static_cast<size_t>(store)], order[static_cast<size_t>(hi)]);
    // The smaller side recursively, the larger in the loop: the depth stays
    // logarithmic.
    if (store - lo < hi - store) {
      QuickSort(goals, depth, order, lo, store - 1);
      lo = store + 1;
    } else {
      QuickSort(goals, depth, order, store + 1, hi);
      hi = store - 1;
    }
  }
}

// Closes the undo group of a paint transfer, also when it raises.
struct TransferGroup {
  UndoHistory* history;
  ~TransferGroup() { FrameEditRecorder().EndGroup(history); }
};

// Every node of the drop list's items.
std::vector<frObject*> Items(PtrList* list) {
  // A null list gives an empty vector. The items are copied out, so the caller's loops do not
  // depend on the list's nodes while messages run.
  std::vector<frObject*> items;
  for (frSlistNode* n = list ? list->head.get() : nullptr; n; n = n->next)
    items.push_back(static_cast<frObject*>(n->item.get()));
  return items;
}

}  // namespace digi_model

const DigiModelMethods* DigiModel::Methods() {
  static const DigiModelMethods* table = [] {
    DigiModelMethods t{};
    // The inherited slots must be copied before the overrides below, since this assignment writes
    // the whole auModel part of the table. Inherited slots not named below keep auModel's
    // functions.
    static_cast<auModelMethods&>(t) = *auModel::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.Copy = Copy;
    t.Save = Save;
    t.MakeViewer = MakeViewer;
    t.RenderModel = RenderModel;
    t.CompositeSTs = CompositeSTs;
    t.AddUpdateHandler = AddUpdateHandler;
    t.RemoveUpdateHandler = RemoveUpdateHandler;
    t.Update = Update;
    t.HCompositeThis = HCompositeThis;
    t.AddIKGeom = AddIKGeom;
    t.RemoveIKGeom = RemoveIKGeom;
    t.IKSort = IKSort;
    t.IKProcess = IKProcess;
    t.RenderSelect = RenderSelect;
    t.DropOnGeometry = DropOnGeometry;
    return MakeStaticTable(t);
  }();
  return table;
}

// A unit of the class whose table holds the world model's operations (a
// script class derived from it has a table of its own).
DigiModel* DigiModel::Of(frObject* unit) {
  if (!unit || !IsKindNamed(unit->GetClass(), "DigiModel")) return nullptr;
  if (unit->vtbl.get() == Methods()) return static_cast<DigiModel*>(unit);
  // A derived class may have another table, which is accepted if it is at least as long as the
  // world model's. Calling DigiOps through a shorter one would read past its end. The count starts
  // at 0, so it is too short until the lookup fills it.
  UINT32 slots = 0;
  MethodTableInfos(unit->vtbl.get(), &slots);
  return slots >= spSlotList<DigiModelMethods>::kCount ? static_cast<DigiModel*>(unit) : nullptr;
}

DigiModel* DigiModel::Above(frObject* unit) {
  // The search starts at the parent, so a world model passed in is not its own answer; the nearest
  // one above it is.
  for (frObject* o = unit ? unit->Ops()->GetUpObj(unit) : nullptr; o; o = o->Ops()->GetUpObj(o))
    if (DigiModel* model = Of(o)) return model;
  return nullptr;
}

// --- Lifecycle

void DigiModel::Init(spHandle* handle) {
  auto* self = static_cast<DigiModel*>(handle);
  const DigiAccess& app = GetDigiAccess();
  // The digitizer is asked about only when an application exists. The cursor is decided here once:
  // opening a digitizer later does not add one through this method.
  if (app.HasApplication() && app.DigitizerOpen()) {
    auObject* cursor = auClassOps::NewUnit(static_cast<auClass*>(auCursor3Class()), self, nullptr, nullptr);
    self->itsCursor = static_cast<auGeometry*>(cursor);
  }
  // The goal array is made by AddIKGeom when the first goal arrives.
  self->iKArray = nullptr;
  self->renderRollover = TRUE;
}

void DigiModel::Dispose(spHandle* handle) {
  auto* self = static_cast<DigiModel*>(handle);
  self->itsCursor = nullptr;  // a child unit: it goes with the tree
  if (PtrList* list = self->updateHandlers) {
    // The field is cleared before the list is emptied and freed, so nothing reached through the
    // model meanwhile finds a dying list. LowDelete pairs with the LowNew in AddUpdateHandler.
    self->updateHandlers = nullptr;
    list->Clear();
    platform::LowDelete(list);
  }
  if (uArray* goals = self->iKArray) {
    self->iKArray = nullptr;
    goals->vtbl->Release(goals);
  }
}

spHandle* DigiModel::Copy(spHandle* self, CopyArgs* args) {
  spHandle* made = digi_model::Base()->Copy(self, args);
  if (made) {
    auto* copy = static_cast<DigiModel*>(made);
    // The source owns its handler list. If the copy kept the same pointer, both Dispose calls
    // would free it. The cursor and the rollover selection likewise belong to the source, so the
    // copy starts without them.
    copy->updateHandlers = nullptr;
    copy->itsCursor = nullptr;
    copy->rolloverSelect = nullptr;
  }
  return made;
}

INT32 DigiModel::Save(spHandle* handle, Pool* tmpPool, uArray* binds, uArray* newbinds) {
  auto* self = static_cast<DigiModel*>(handle);
  self->itsCursor = nullptr;
  self->updateHandlers = nullptr;
  self->iKArray = nullptr;
  // The base Save runs last, so it sees these three references already null.
  return digi_model::Base()->Save(handle, tmpPool, binds, newbinds);
}

void DigiModel::MakeViewer(frObject* self) {
  const DigiAccess& app = GetDigiAccess();
  if (app.HasApplication()) app.OpenModelViewer(static_cast<DigiModel*>(self));
}

// --- Update handlers and the update cycle

void DigiModel::AddUpdateHandler(DigiModel* self, frObject* unit) {
  if (!unit) return;
  // The list is made on the first registration and kept, even when empty, until Dispose.
  if (!self->updateHandlers) self->updateHandlers = platform::LowNew<PtrList>();
  PtrList* list = self->updateHandlers;
  // A unit already listed is not added again, so one Update does not call it twice. A failed
  // allocation also ends here, leaving the unit unregistered.
  if (!list || list->Find(unit)) return;
  // Update walks from the head, so the handler added last runs first.
  list->Prepend(unit);
}

void DigiModel::RemoveUpdateHandler(DigiModel* self, frObject* unit) {
  if (PtrList* list = self->updateHandlers) list->Remove(unit);
}

// The order is handlers, then IK, then the engine objects' own updates, so the goals are solved
// against what the handlers have set and OnUpdate sees the solved pose.
void DigiModel::Update(DigiModel* self) {
  if (PtrList* list = self->updateHandlers) {
    // A handler may leave the list while it runs: the next node is taken first.
    for (frSlistNode* n = list->head; n;) {
      frSlistNode* next = n->next;
      auto* unit = static_cast<frObject*>(n->item.get());
      // A node without a unit ends the handler walk, but the IK step below still runs.
      if (!unit) break;
      unit->Ops()->HandleMessage(unit, 0, 0, -1, nullptr);
      n = next;
    }
  }
  // IKProcess tests calcIK itself; the test on the next line guards the object walk. The call goes
  // through the table, so a derived class's version is used.
  self->DigiOps()->IKProcess(self, 1.0f);
  if (!self->calcIK) return;
  // An object, then its later siblings with all below them, then its own
  // children the same way; a stack keeps long sibling lists off the call
  // stack.
  std::vector<Object*> pending;
  if (Object* top = static_cast<Object*>(self->itsMdObj.get())) pending.push_back(top);
  while (!pending.empty()) {
    Object* o = pending.back();
    pending.pop_back();
    // The class test must come first, because geomFlags exists only on a Geometry.
    if (o->IsAFast(GeometryClass()) && (static_cast<Geometry*>(o)->geomFlags & mdGEOM_AUTHORING_UPDATE))
      o->Ops()->OnUpdate(o);
    // The links are read after OnUpdate, so changes it makes to them are followed. The child is
    // pushed before the sibling because the last one pushed is taken first: for A with children B
    // and C the order is A, B, C, then C's children, then B's.
    if (Object* child = o->GetChild()) pending.push_back(child);
    if (Object* next = o->GetNext()) pending.push_back(next);
  }
}

// --- IK goals

void DigiModel::AddIKGeom(DigiModel* self, IKGeom* goal) {
  if (!goal) return;
  if (!self->iKArray) {
    auto* arrays = static_cast<uArrayClass*>(uArrayClassDesc());
    self->iKArray = arrays->Ops()->NewArray(arrays, PoolOf(self), 8, 4, 0);
    if (!self->iKArray) return;
  }
  // The array holds 32-bit handles, so AddElems must be given the address of a ptr32 entry, not of
  // the native pointer argument.
  const ptr32<IKGeom> entry = goal;
  uArray* array = self->iKArray;
  // AddElems may answer a different array, so the result must be stored back before IKSort reads
  // the field.
  self->iKArray = array->Ops()->AddElems(array, &entry, 1, nullptr);
  // Sorting after each addition keeps the goals in the order IKProcess runs them in.
  self->DigiOps()->IKSort(self);
}

void DigiModel::RemoveIKGeom(DigiModel* self, IKGeom* goal) {
  uArray* array = self->iKArray;
  if (!array) return;
  ptr32<IKGeom>* goals = digi_model::Goals(array);
  for (INT32 i = 0; i < array->GetNumElements(); ++i) {
    if (goals[i].get() == goal) {
      array->Ops()->RemoveElem(array, i, nullptr);
      // The loop must stop here, since goals and i describe the array as it was before the
      // removal. AddIKGeom does not look for duplicates, so a goal added twice keeps its other
      // entry.
      return;
    }
  }
}

void DigiModel::IKSort(DigiModel* self) {
  uArray* array = self->iKArray;
  const INT32 n = array ? array->GetNumElements() : 0;
  if (n <= 1) return;
  ptr32<IKGeom>* goals = digi_model::Goals(array);
  std::vector<IKGeom*> before(static_cast<size_t>(n));
  std::vector<INT32> depth(static_cast<size_t>(n));
  std::vector<INT32> order(static_cast<size_t>(n));
  for (INT32 i = 0; i < n; ++i) {
    // The goals are copied first because the final loop writes into the same array. With order {1,
    // 2, 0}, position 0 is overwritten by goal 1 while goal 0 is still needed for position 2.
    before[static_cast<size_t>(i)] = goals[i];
    depth[static_cast<size_t>(i)] = digi_model::TargetDepth(goals[i]);
    order[static_cast<size_t>(i)] = i;
  }
  digi_model::QuickSort(goals, depth, order, 0, n - 1);
  for (INT32 i = 0; i < n; ++i) goals[i] = before[static_cast<size_t>(order[static_cast<size_t>(i)])];
}

void DigiModel::IKProcess(DigiModel* self, REAL tolerance) {
  if (!self->calcIK) return;
  uArray* array = self->iKArray;
  if (!array) return;
  // A goal's solve may move goals of the array: each is read afresh.
  for (INT32 i = 0; i < array->GetNumElements(); ++i) {
    IKGeom* goal = digi_model::Goals(array)[i];
    // When all goals have targets, IKSort has put shallower targets first, so a solve high in the
    // tree comes before those that hang below it.
    if (goal) goal->IKOps()->ikApply(goal, tolerance);
    // A solve may also replace or drop the whole array, so the pointer is fetched again before the
    // next count is read.
    array = self->iKArray;
    if (!array) return;
  }
}

// --- Paint transfer

void DigiModel::CompositeSTs(DigiModel* self, rnRender* renderH, const INT32* bounds) {
  UndoHistory* history = frObject::EditHistoryOf(self);
  FrameEditRecorder().BeginGroup(history);
  // Declared right after BeginGroup, so the group is closed on the early return below as well as
  // at the end.
  digi_model::TransferGroup closer{history};
  BOOL any = FALSE;
  if (frSelect* head = self->ModelOps()->GetSelectList(self)) {
    // The selection is copied before any compositing, so the transfers do not depend on the select
    // list staying unchanged.
    std::vector<frObject*> selected;
    for (frSelect* n = head->Next(); n; n = n->Next())
      if (frObject* o = n->entry.object; auGeometry::IsGeometry(o)) selected.push_back(o);
    for (frObject* o : selected) {
      // Set for a selected geometry unit even if HCompositeThis then skips it, for example because
      // it is locked. The fallback to the model's children is for a selection without geometry
      // units.
      any = TRUE;
      self->DigiOps()->HCompositeThis(self, o, FALSE, renderH, bounds);
    }
  }
  if (any) return;
  // With hier FALSE just the direct children are painted, not the units below them.
  for (frObject* child = self->Ops()->GetDownObj(self); child; child = child->Ops()->GetRightObj(child))
    self->DigiOps()->HCompositeThis(self, child, FALSE, renderH, bounds);
}

void DigiModel::HCompositeThis(DigiModel* self, frObject* unit, BOOL hier, rnRender* renderH,
                               const INT32* bounds) {
  // With hier TRUE this covers the unit, its right siblings and everything below them: the loop
  // takes siblings and the recursion takes children. With FALSE it handles the one unit.
  for (frObject* u = unit; u; u = hier ? u->Ops()->GetRightObj(u) : nullptr) {
    if (digi_model::IsKind(u, "auPolyBase")) {
      auto* mesh = static_cast<auGeometry*>(u);
      auMaterial* material = mesh->GeoOps()->GetMaterial(mesh);
      Geometry* engine = mesh->GetMdGeom();
      if (mesh->editLevel != geoLocked && material && engine) {
        const INT32 index = mesh->GeoOps()->GetTextureIndex(mesh);
        if (rnTexMap* map = material->MatOps()->GetTexMap(material, index)) {
          // The undo memo must be taken before CompositeTexMap changes the map's pixels. The
          // recorder entry is optional, so it is tested before the call.
          if (auto memo = FrameEditRecorder().TexMapPaintMemo) memo(material, index);
          CompositeTexMap(renderH, map, bounds, engine->objectId);
          // The material is marked dirty before the update is sent, so whoever answers the update
          // finds the flag already set.
          material->Ops()->SetDirtyFlag(material, TRUE);
          material->Ops()->SendUpdate(material, 7, 0);
        }
      }
    }
    if (!hier) return;
    if (frObject* child = u->Ops()->GetDownObj(u))
      self->DigiOps()->HCompositeThis(self, child, hier, renderH, bounds);
  }
}

// --- Drawing

void DigiModel::RenderSelect(DigiModel* self, frSelect* select, XformRec* parm) {
  for (frSelect* n = select; n; n = n->Next()) {
    frObject* o = n->entry.object;
    // The selection can hold units that are not geometry or lie outside this model; they are
    // passed over. The rest draw their own part, given by kind and index, in the phase that parm's
    // xformInfo names.
    if (!auGeometry::IsGeometry(o) || !self->Ops()->IsAncestorOf(self, o)) continue;
    o->Ops()->HandleMessage(o, auMsgDrawSelectPart, n->entry.kind, n->entry.index, parm);
  }
}

void DigiModel::RenderModel(auModel* model, auRnView* theView, rnRender* render, BOOL lights) {
  if (!theView || !render) return;
  auto* self = static_cast<DigiModel*>(model);
  ++self->frames;
  RenderArgs args;
  // Fields not set below, such as lightMap without lights or a camera, must read as null or zero.
  std::memset(static_cast<void*>(&args), 0, sizeof args);
  args.renderH = render;
  args.size = sizeof(RenderArgs);
  Camera* camera = theView->GetMdCamera();
  // The mirror sign: negated once for each mirrored camera axis.
  INT32 sign = 1;
  if (camera) {
    for (UINT32 flag : {mdGEOM_CAMERA_NEGX, mdGEOM_CAMERA_NEGY, mdGEOM_CAMERA_NEGZ})
      if (camera->geomFlags & flag) sign = -sign;
  }
  // Mirrored axes cancel in pairs: one gives -1, two give 1, three give -1.
  args.winding = sign;
  theView->ViewOps()->GetViewMatrix(theView, &args.viewMat);
  if (lights && camera) args.lightMap = camera->Ops()->GetMaterial(camera);
  fxMat4 eye;
  theView->GeoOps()->GetWorldMatrix(theView, &eye);
  // For views that are not a dgRnCamera, the eye point is moved from the view's own position by
  // the projection distance: a distance of 10 translates it by {0, 0, -10}.
  if (!IsKindNamed(theView->GetClass(), "dgRnCamera")) {
    BOOL orthographic = FALSE;
    REAL distance = 0;
    theView->ViewOps()->GetProjection(theView, &orthographic, &distance);
    const fxVect3 back = {0, 0, -distance};
    fxMat4Translate(eye, back);
  }
  args.eyePt[0] = eye.mX;
  args.eyePt[1] = eye.mY;
  args.eyePt[2] = eye.mZ;
  // The length of the matrix's first row is the view's scale along x: {2, 0, 0} gives 2, an
  // unscaled view 1.
  args.viewScale = fxVect3Magnitude(eye.Row(0));
  const rnRenderMethods* device = render->Ops();
  device->GetViewPlanes(render, args.viewPlanes);
  device->GetViewBounds(render, args.viewBounds);
  if (lights) {
    // Lights must be bound and light maps updated before RenderGeometryList draws with them.
    self->ModelOps()->BindLights(self, reinterpret_cast<spHandle*>(render), &args.viewMat);
    if (camera) Camera::UpdateLightMaps(camera, render);
  }
  Geometry* engine = self->GetMdGeom();
  fxMat4 viewMat = args.viewMat;
  // The record keeps a pointer to the local viewMat, not a copy, so refreshing that matrix after
  // the main pass also updates what rec hands out.
  XformRec rec{howXForm_Matrix4, render, infoXForm_PreRender, &viewMat};
  // ExitBackPort has to run even if drawing raises. The catch therefore only marks the exception,
  // and exPopTry raises it again once the port has been left.
  exTRY {
    device->EnterBackPort(render);
    device->BeginSortGroup(render);
    if (engine) Geometry::RenderGeometryList(engine, &args);
    device->EndSortGroup(render);
    if (self->renderSelected) {
      // The pre-render pass comes after the sort group and before PerformRender, while the back
      // port is still entered.
      self->DigiOps()->RenderSelect(self, self->ModelOps()->GetSelectList(self), &rec);
      if (device->GetRenderFlag(render, rlFlags_SHOW_VERTS) && self->rolloverSelect && self->renderRollover) {
        // A copy is changed, so rec itself keeps its pre-render phase.
        XformRec rollover = rec;
        rollover.xformInfo = infoXForm_RolloverRender;
        self->DigiOps()->RenderSelect(self, self->rolloverSelect, &rollover);
      }
    }
    device->PerformRender(render);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  device->ExitBackPort(render);
  exPopTry(FALSE);
  // With renderSelected off, the axis and the tool line are skipped too, not just the selection's
  // second pass.
  if (!self->renderSelected) return;
  // The selected units were handed a pointer to viewMat and may have changed it, so it is read
  // from the view again for the post-render pass.
  theView->ViewOps()->GetViewMatrix(theView, &viewMat);
  rec.xformInfo = infoXForm_PostRender;
  self->DigiOps()->RenderSelect(self, self->ModelOps()->GetSelectList(self), &rec);
  if (!device->GetRenderFlag(render, rlFlags_SHOW_AXIS)) return;
  fxMat4 axes = viewMat;
  // Normalizing the three axis rows takes the view's scale out of the axis drawing: {0, 2, 0}
  // becomes {0, 1, 0}. The translation row is left alone, and viewMat keeps its scale for
  // ToolAxisLine.
  for (INT32 row = 0; row < 3; ++row) fxVect3Normalize(axes.Row(row), axes.Row(row));
  device->RenderAxis(render, &axes);
  fxLine line;
  if (GetDigiAccess().ToolAxisLine(&viewMat, &line)) {
    const ctColor yellow{255, 255, 0, 0};
    ctColor previous{};
    // The previous colour is caught here and set again after the line, so later drawing is not
    // left yellow.
    device->SetLineColor(render, &yellow, &previous);
    rnLine segment;
    for (INT32 k = 0; k < 3; ++k) {
      segment.pt1[k] = line.fromPt[k];
      segment.pt2[k] = line.toPt[k];
    }
    device->RenderLine(render, &segment);
    device->SetLineColor(render, &previous, nullptr);
  }
}

// --- Drops

frObject* DigiModel::DropOnGeometry(DigiModel* self, PtrList* list, frObject* tgt) {
  using digi_model::IsKind;
  const std::vector<frObject*> items = digi_model::Items(list);
  if (items.empty() || !tgt) return tgt;
  // The first item decides how the whole drop is treated. The result is the target, or null when
  // the project refuses a dropped file.
  frObject* f = items.front();
  const DigiAccess& app = GetDigiAccess();
  if (app.HasApplication() && IsKind(f, "blFile")) {
    blPackage* package =
        auObject::IsUnit(tgt)
            ? static_cast<auObject*>(tgt)->UnitOps()->GetBlPackage(static_cast<auObject*>(tgt))
            : nullptr;
    // The project's item replaces the file and goes through the tests below like any other.
    // Without an application a blFile matches none of them and the target comes back unchanged.
    f = app.AddFileToProject(f, package);
    if (!f) return nullptr;
  }
  if (IsKind(f, "auMaterial") || IsKind(f, "blMaterial") || IsKind(f, "blMaterialIndex")) {
    if (items.size() != 1) return tgt;
    // auWing is named separately because it descends from auPolyBase, not auPoly. All the classes
    // accepted here lie below auGeometry, which the cast for the texture index relies on.
    if (!IsKind(tgt, "dgRnView") && !IsKind(tgt, "auPoly") && !IsKind(tgt, "auWing") &&
        !IsKind(tgt, "auSprite") && !IsKind(tgt, "auParticle"))
      return tgt;
    const BOOL isUnit = IsKind(f, "auMaterial");
    // Loading a builder item's material also loads its chunk, so a non-null result must be matched
    // by UnloadItemMaterial below. A dropped auMaterial is used directly and needs neither.
    auMaterial* m = isUnit ? static_cast<auMaterial*>(f) : app.LoadItemMaterial(f);
    // A material index that names no builder material does nothing.
    if (!m) return tgt;
    if (IsKind(tgt, "dgRnView")) m->MatOps()->CreateAttributes(m, TRUE);
    // A sprite takes the material without cropping, as the test stops before CropTextures. Other
    // targets receive it only if the cropping succeeds.
    if (IsKind(tgt, "auSprite") || m->MatOps()->CropTextures(m)) tgt->Ops()->HandleMessage(tgt, 9, 1, -1, m);
    if (IsKind(f, "blMaterialIndex")) {
      if (Geometry* g = static_cast<auGeometry*>(tgt)->GetMdGeom())
        g->textureIndex = static_cast<UINT8>(app.ItemIndex(f));
      tgt->Ops()->SendUpdate(tgt, 3, 0);
    }
    if (!isUnit) app.UnloadItemMaterial(f);
    return tgt;
  }
  if (auGeometry::IsGeometry(f)) {
    // Items that are not geometry are skipped. Each message goes to the dropped unit with the
    // target as its argument; the builder geometry case below does the reverse and messages the
    // target.
    for (frObject* o : items)
      if (auGeometry::IsGeometry(o)) o->Ops()->HandleMessage(o, auMsgAttachUnder, 1, -1, tgt);
    return tgt;
  }
  if (IsKind(f, "blGeometry")) {
    for (frObject* o : items)
      if (IsKind(o, "blGeometry")) tgt->Ops()->HandleMessage(tgt, auMsgMakeProxy, 1, -1, o);
    return tgt;
  }
  if (IsKind(f, "blScript") || IsKind(f, "blBeTask")) {
    // Only the first item is applied, however many were dropped.
    app.ApplyItem(f, tgt);
    return tgt;
  }
  if (IsKind(f, "auBeTask")) {
    auto* task = static_cast<auObject*>(f);
    if (task->Ops()->GetUpObj(task)) {
      const attachInfo nowhere{nullptr, nullptr};
      // A task that already has a parent is first detached, by a recorded move to an empty attach
      // position.
      FrameEditRecorder().Move(task, &nowhere);
    }
    // Dropped on the world model itself, the task is not applied to anything; it becomes the
    // document's selection, cleared first so that no earlier entry remains. On another target, the
    // task's builder item is applied, if it has one.
    if (tgt == self) {
      if (blDoc* doc = task->UnitOps()->GetBlDoc(task)) {
        task->UnitOps()->UIClearRefs(task);
        const frBuilderAccess& builder = FrameBuilderAccess();
        builder.ClearSelect(doc);
        builder.AddSelect(doc, task, 1, -1, 0);
      }
    } else if (blObject* item = task->UnitOps()->GetBlObj(task)) {
      app.ApplyItem(reinterpret_cast<frObject*>(item), tgt);
    }
  }
  return tgt;
}

spClass* DigiModelClass() {
  // The class registry's DigiModel row names this accessor, so this descriptor is used instead of
  // one made from the row. The superclass and engine class given here match that row.
  static spClass* cls =
      auClass::Create(DigiModel::Methods(), "DigiModel", "auModel", "World", sizeof(DigiModel));
  return cls;
}
