// FrameModelUnits: the model document's questions answered by the frame's
// authoring units, and the installed-units switch.
#include "revuriz/model/ModelUnits.h"

#include <algorithm>
#include <memory>

#include "authoring/undo/TreeEditCommands.h"
#include "core/kernel/spClass.h"
#include "core/objects/Object.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/Wing.h"
#include "core/scene/world/mdSprite.h"
#include "frame/DigiModel.h"
#include "frame/auBeTask.h"
#include "frame/auBehavior.h"
#include "frame/auClassOps.h"
#include "frame/auGroup.h"
#include "frame/auLight.h"
#include "frame/auMaqBox.h"
#include "frame/auModel.h"
#include "frame/auMorph.h"
#include "frame/auParticle.h"
#include "frame/auPoly.h"
#include "frame/auPolyBase.h"
#include "frame/auProxy.h"
#include "frame/auRnView.h"
#include "frame/auSprite.h"
#include "frame/auSubMap.h"
#include "frame/auWing.h"
#include "frame/frSelect.h"
#include "frame/frTreeWalker.h"
#include "framework/frApp.h"

namespace model_units {

// Gives the class object that IsKind compares with and NewUnitLast builds from. Null means no
// single class stands for the kind: IsKind therefore settles mkUnit before it asks, and
// NewUnitLast makes nothing.
spClass* ClassOfKind(INT32 kind) {
  switch (kind) {
    case mkUnit:
      return nullptr;  // auObject::IsUnit
    case mkGeometry:
      return auGeometryClass();
    case mkPolyBase:
      return auPolyBaseClass();
    case mkPoly:
      return auPolyClass();
    case mkWing:
      return auWingClass();
    case mkGroup:
      return auGroupClass();
    case mkProxy:
      return auProxyClass();
    case mkParticle:
      return auParticleClass();
    case mkSprite:
      return auSpriteClass();
    case mkSubMap:
      return auSubMapClass();
    case mkCamera:
      return dgRnCameraClass();
    // Both view kinds share one class object; IsKind tells them apart by the test it applies to
    // it.
    case mkView:
    case mkViewExactly:
      return dgRnViewClass();
    case mkMaqBox:
      return auMaqBoxClass();
    case mkMorph:
      return auMorphClass();
    case mkBeTask:
      return auBeTaskClass();
    case mkBehavior:
      return auBehaviorClass();
    case mkModel:
      return auModelClass();
    case mkDigiModel:
      return DigiModelClass();
    case mkLight:
      return auLightClass();
    default:
      return nullptr;
  }
}

// Only engine objects of the units' classes are asked: the application's
// tests open documents on plain words as well.
BOOL IsUnitObject(frObject* o) { return o && auObject::IsUnit(o); }

auModel* ModelOf(frObject* model) { return auModel::AsModel(model); }
// The As… helpers take null and answer null for it or for another class, so a caller can cast and
// test in one step. The static_cast is valid only because the class test has passed.
auPoly* AsPoly(frObject* o) { return o && auPoly::IsPoly(o) ? static_cast<auPoly*>(o) : nullptr; }
auPolyBase* AsPolyBase(frObject* o) {
  return o && auPolyBase::IsPolyBase(o) ? static_cast<auPolyBase*>(o) : nullptr;
}
auGeometry* AsGeometry(frObject* o) {
  return o && auGeometry::IsGeometry(o) ? static_cast<auGeometry*>(o) : nullptr;
}
auWing* AsWing(frObject* o) { return o && auWing::IsWing(o) ? static_cast<auWing*>(o) : nullptr; }

// The geometry unit's preset on it and every geometry unit below it.
void EachGeometryFrom(frObject* top, void (*fn)(auGeometry*, INT32), INT32 value) {
  // frWalkStart makes the walk begin with top itself. Below and GeometryWithTask leave the flag
  // out, so their walks start beneath the model.
  frTreeWalker walk(top, frWalkStart | frWalkChildren, nullptr);
  for (frObject* o = walk.Next(); o; o = walk.Next())
    if (auGeometry* g = AsGeometry(o)) fn(g, value);
}

// Holds no fields: each answer is read from the unit at the time of the call, so the one
// g_frameUnits can serve every document.
class FrameModelUnits final : public ModelUnits {
 public:
  BOOL IsKind(frObject* unit, INT32 kind) override {
    // Has to come before ClassOfKind, which answers null for mkUnit; the next test would turn that
    // into FALSE for every unit.
    if (kind == mkUnit) return unit && auObject::IsUnit(unit);
    spClass* c = ClassOfKind(kind);
    if (!unit || !c) return FALSE;
    // A unit whose class derives from dgRnView is of kind mkView but not of mkViewExactly.
    return kind == mkViewExactly ? unit->IsClass(c) : unit->IsAFast(c);
  }
  // A 0 can be the unit's own answer or mean that the object is no authoring unit; the caller
  // can't tell the two apart.
  INT32 Send(frObject* unit, INT32 message, INT32 kind, INT32 index, void* data) override {
    return IsUnitObject(unit) ? unit->Ops()->HandleMessage(unit, message, kind, index, data) : 0;
  }
  frSelect* Selection(frObject* model) override {
    auModel* m = ModelOf(model);
    return m ? m->ModelOps()->GetSelectList(m) : nullptr;
  }
  void ClearSelection(frObject* model) override {
    if (auModel* m = ModelOf(model)) m->ModelOps()->ClearSelect(m);
  }
  // Adds to what is already selected. To leave the unit as the sole selection, call ClearSelection
  // first.
  void Select(frObject* model, frObject* unit, INT32 kind, INT32 index) override {
    if (auModel* m = ModelOf(model)) m->ModelOps()->AddSelect(m, unit, kind, index, kSelectAdd);
  }
  // The history belongs to the running application, not to a model, and is null when there is no
  // current frApp.
  UndoHistory* History() override {
    frApp* app = frApp::Current();
    return app ? app->GetUndoHistory() : nullptr;
  }
  // A 0 is ambiguous: it is the level of a locked geometry and also the answer for an object that
  // is no geometry unit.
  INT32 EditLevel(frObject* geometry) override {
    auGeometry* g = AsGeometry(geometry);
    return g ? g->GetEditLevel() : 0;
  }
  void SetEditLevel(frObject* geometry, INT32 level) override {
    if (auGeometry* g = AsGeometry(geometry)) g->GeoOps()->SetEditLevel(g, level);
  }
  INT32 LayerFlags(frObject* geometry) override {
    auGeometry* g = AsGeometry(geometry);
    if (!g) return 0;
    // Visible and unlocked gives 1, visible and locked 3, hidden and locked 2, hidden and unlocked
    // 0. The last equals the answer for an object that is no geometry unit.
    return ((g->GetObjFlags() & mdOBJ_INVISIBLE) ? 0 : 1) | (g->GetEditLevel() == geoLocked ? 2 : 0);
  }
  // Sprites are settled first and keep their whole style. Meshes are cut to the low byte, so a
  // render style of 0x0103 is reported as 0x03. A unit without its engine object gives 0.
  UINT32 StyleWord(frObject* geometry) override {
    if (geometry && geometry->IsAFast(auSpriteClass())) {
      mdSprite* s = static_cast<auSprite*>(geometry)->GetMdSprite();
      return s ? s->GetRenderStyle() : 0;
    }
    if (auPoly* p = AsPoly(geometry))
      if (Poly* e = p->GetMdPoly()) return static_cast<UINT8>(e->GetRenderStyle());
    if (auWing* w = AsWing(geometry))
      if (Wing* e = w->GetMdWing()) return static_cast<UINT8>(e->renderStyle);
    return 0;
  }
  INT32 Filter(frObject* mesh) override {
    if (auPoly* p = AsPoly(mesh))
      if (Poly* e = p->GetMdPoly()) return e->GetTexFilterType();
    if (auWing* w = AsWing(mesh))
      if (Wing* e = w->GetMdWing()) return static_cast<INT32>(Wing::GetTexFilterType(e));
    return 0;
  }
  void SetFilter(frObject* mesh, INT32 flags) override {
    // The cast keeps the low sixteen bits of flags: 0x10002 would reach the mesh as 2.
    if (auPoly* p = AsPoly(mesh))
      if (Poly* e = p->GetMdPoly()) e->SetTexFilterType(static_cast<UINT16>(flags));
  }
  INT32 Culling(frObject* mesh) override {
    auPolyBase* m = AsPolyBase(mesh);
    return m ? m->PolyOps()->GetCull(m) : 0;
  }
  // Read from the unit's own mapping info, so it needs no engine mesh behind the unit.
  INT32 Mapping(frObject* mesh) override {
    auPolyBase* m = AsPolyBase(mesh);
    return m ? m->itsMappingInfo.style : 0;
  }
  frObject* Parent(frObject* unit) override {
    return IsUnitObject(unit) ? unit->Ops()->GetUpObj(unit) : nullptr;
  }
  BOOL HasLinkProxy(frObject* mesh) override {
    auPolyBase* m = AsPolyBase(mesh);
    return m && m->GetMdLinkProxy() != nullptr;
  }
  BOOL CalcIK(frObject* model) override {
    DigiModel* m = DigiModel::Of(model);
    return m && m->calcIK;
  }
  // Writes the flag straight into the DigiModel: no undo step is recorded and no update is sent
  // from here. The same holds for SetConstraintsOff.
  void SetCalcIK(frObject* model, BOOL on) override {
    if (DigiModel* m = DigiModel::Of(model)) m->calcIK = on;
  }
  BOOL ConstraintsOff(frObject* model) override {
    DigiModel* m = DigiModel::Of(model);
    return m && m->constraintsOff;
  }
  void SetConstraintsOff(frObject* model, BOOL on) override {
    if (DigiModel* m = DigiModel::Of(model)) m->constraintsOff = on;
  }
  // Bounds of 10 by 4 by 6 give 10. Without an engine geometry the size is 0, and a moFitToForm
  // run with that as x would have an empty range.
  REAL SizeValue(frObject* mesh) override {
    auGeometry* g = AsGeometry(mesh);
    Geometry* e = g ? g->GetMdGeom() : nullptr;
    if (!e) return 0.0f;
    fxCubeBounds cube{};
    Geometry::GetRelCube(e, &cube);
    return std::max({cube.maxx - cube.minx, cube.maxy - cube.miny, cube.maxz - cube.minz});
  }
  void Run(INT32 op, frObject* a, frObject* b, REAL x) override;
  // The visits run between the walker's steps, so a visit that inserts or removes units changes
  // the tree under the walk. The context is handed through untouched, because a plain function
  // pointer can't carry state of its own.
  void Below(frObject* model, void (*visit)(frObject*, void*), void* context) override {
    if (!IsUnitObject(model)) return;
    frTreeWalker walk(model, frWalkChildren, nullptr);
    for (frObject* o = walk.Next(); o; o = walk.Next()) visit(o, context);
  }
  UINT32 FlagsTopByte(frObject* unit) override {
    // The cast to auObject is made only after IsUnit has confirmed the class; GetObjFlags is not
    // part of frObject's side of the unit here.
    auto* u = unit && auObject::IsUnit(unit) ? static_cast<auObject*>(unit) : nullptr;
    return u ? u->GetObjFlags() >> 24 : 0;
  }
  BOOL DigiInvisible(frObject* unit) override {
    auto* u = unit && auObject::IsUnit(unit) ? static_cast<auObject*>(unit) : nullptr;
    return u && (u->GetObjFlags() & mdOBJ_DIGI_INVISIBLE) != 0;
  }
  void Update(frObject* unit, INT32 reason) override {
    if (IsUnitObject(unit)) unit->Ops()->SendUpdate(unit, reason, 0);
  }
  frObject* GeometryWithTask(frObject* model, frObject* task) override {
    auto* t = task && auObject::IsUnit(task) ? static_cast<auObject*>(task) : nullptr;
    Object* engineTask = t ? t->GetMdObj() : nullptr;
    // The engineTask test matters: a geometry without a task would otherwise match a task unit
    // that has no engine object, null being equal to null.
    if (!model || !engineTask) return nullptr;
    frTreeWalker walk(model, frWalkChildren, nullptr);
    for (frObject* o = walk.Next(); o; o = walk.Next()) {
      auGeometry* g = AsGeometry(o);
      Geometry* e = g ? g->GetMdGeom() : nullptr;
      // Engine objects are compared, not units, since the engine geometry refers to its task's
      // engine object. The cast serves only this address comparison. When several geometries share
      // the task, the first one met wins.
      if (e && reinterpret_cast<Object*>(Geometry::GetTask(e)) == engineTask) return o;
    }
    return nullptr;
  }
  frObject* NewUnitLast(frObject* model, INT32 kind, const CHAR* engineName) override {
    spClass* cls = ClassOfKind(kind);
    if (!IsUnitObject(model) || !cls) return nullptr;
    auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(cls), model, PoolOf(model), nullptr);
    if (!unit) return nullptr;
    // The two namings exclude each other: a given name goes to the engine object as it is, with no
    // check for uniqueness, while a null name has the unit make its own unique one.
    if (engineName) {
      if (Object* engine = unit->GetMdObj()) engine->Ops()->SetName(engine, engineName);
    } else {
      unit->Ops()->ForceUniqueName(unit);
    }
    // Recorded last, when the unit exists and has its name. A failed creation has returned before
    // this, so it leaves no undo step behind.
    frObject::RecordMemo(unit, std::make_unique<ObjectInsertCommand>(unit));
    return unit;
  }
  // Taken from the unit's own class with no regard to base classes, so it can't replace IsKind
  // where derived classes should match.
  UINT32 ClassWord(frObject* unit) override { return unit ? LowWord(unit->GetClass()) : 0; }
};

// a is cast once for the cases below, and each case tests the cast it needs. An operation on the
// wrong kind of unit does nothing and reports nothing: moMergePoly with a wing as b simply
// returns.
void FrameModelUnits::Run(INT32 op, frObject* a, frObject* b, REAL x) {
  auPoly* pa = AsPoly(a);
  auPolyBase* ba = AsPolyBase(a);
  auGeometry* ga = AsGeometry(a);
  switch (op) {
    case moReduceOne:
      if (pa) {
        // The selection is that of the model the mesh says it belongs to, so the caller need not
        // pass the model. Without a list there is nothing to grade.
        frSelect* head = Selection(ga ? ga->GeoOps()->GetModel(ga) : nullptr);
        if (!head) return;
        // Grading has to precede the reduction, which works on the same selection list. The value
        // left in least is not used afterwards.
        pa->MeshOps()->GradeSelectList(pa, head);
        REAL least = 0.0f;
        pa->MeshOps()->ReduceVertSelectList(pa, head, TRUE, &least, TRUE);
      }
      return;
    case moPolyTonic:
      if (pa) {
        // Vertices come first, so that polygons built on coincident vertices can share them before
        // duplicate polygons are sought. Facing is settled last, on the polygons that remain.
        pa->MeshOps()->UIRemoveDuplicateVerts(pa, x);
        pa->MeshOps()->RemoveDuplicatePolys(pa);
        pa->MeshOps()->ForcePolysOutward(pa);
      }
      return;
    case moMergePoly:
      if (pa && AsPoly(b)) pa->MeshOps()->UIMergePoly(pa, AsPoly(b));
      return;
    case moAlignVerts:
      if (pa) pa->MeshOps()->UIAlignVerts(pa, x);
      return;
    case moClearSplay:
      if (ba) ba->PolyOps()->UIClearSplay(ba);
      return;
    case moLoadVerts:
      if (pa) pa->MeshOps()->UILoadExternalVerts(pa);
      return;
    case moCreateMorph:
      if (ba) ba->PolyOps()->UICreateMorph(ba);
      return;
    case moUpdateMorph:
      if (a && a->IsAFast(auMorphClass()))
        static_cast<auMorph*>(a)->MorphOps()->UIUpdateMorph(static_cast<auMorph*>(a));
      return;
    case moCreateSubMap:
      if (pa) pa->MeshOps()->UICreateSubMap(pa);
      return;
    case moDirectFrontToSplay:
      if (pa) pa->MeshOps()->UIDirectFrontToSplay(pa);
      return;
    case moTransferST:
      if (ba && AsPolyBase(b)) ba->PolyOps()->TransferSTCoords(ba, AsPolyBase(b), x);
      return;
    case moFitToForm:
      if (pa && AsPoly(b)) {
        // The snapshot must be taken before the fit; taken afterwards, it would hold the already
        // fitted shape and undo could not bring the old one back.
        auObject::UIMarkChange(pa);
        // The range is centred on zero with the upper bound first, and x is its whole width: x =
        // 10 gives {5, -5}.
        REAL range[2] = {x * 0.5f, x * -0.5f};
        pa->MeshOps()->FitToForm(pa, AsPoly(b), range);
      }
      return;
    case moRebuildWing:
      if (auWing* w = AsWing(a)) {
        auObject::UIMarkChange(w);
        w->WingOps()->ForceRebuild(w);
      }
      return;
    case moConvertToMaquette:
      if (ga) ga->GeoOps()->UIHGeomToMaq(ga, ga->Ops()->GetUpObj(ga));
      return;
    case moNormalizeBoneScale:
    case moRestoreBoneState:
      // The link proxy's and the unit's bone operations come with the bone
      // units; nothing is changed until then.
      return;
    case moPresetStore:
      // The preset number travels in the real x and is truncated, so 2.0 selects preset 2. The
      // lambda must stay without captures to convert to a function pointer, which is why the
      // number goes through EachGeometryFrom as an argument.
      EachGeometryFrom(
          a, [](auGeometry* g, INT32 n) { g->GeoOps()->HGetGeomPreset(g, n); }, static_cast<INT32>(x));
      return;
    case moPresetApply:
      if (ga) ga->GeoOps()->UIHSetGeomPreset(ga, static_cast<INT32>(x));
      return;
    case moPolyToWing:
    case moWingToPoly:
      // Made by ModelCommands through the units' classes (ConvertUnit).
      return;
    case moMaquetteToBone:
      if (ga && AsPolyBase(b)) {
        // The link is made first, because the contributions computed on b next, with falloff x,
        // have to take the new bones into account.
        ga->GeoOps()->UIHGeomToMdLink(ga, b);
        AsPolyBase(b)->PolyOps()->CalcLinkContributions(AsPolyBase(b), x);
      }
      return;
    case moSnapshot:
      if (a && auObject::IsUnit(a)) auObject::UIMarkChange(static_cast<auObject*>(a));
      return;
    default:
      return;
  }
}

FrameModelUnits g_frameUnits;
// Null stands for the frame's units. The pointer is not owned: nothing here deletes the installed
// object, so it must live until another is installed.
ModelUnits* g_installed = nullptr;

}  // namespace model_units

ModelUnits& GetModelUnits() {
  return model_units::g_installed ? *model_units::g_installed : model_units::g_frameUnits;
}

// Passing the returned pointer back restores the earlier state, even after a first installation:
// that one returns null, and null selects the frame's units again.
ModelUnits* SetModelUnits(ModelUnits* units) {
  ModelUnits* previous = model_units::g_installed;
  model_units::g_installed = units;
  return previous;
}
