// The installed table of the authoring units' operations, and the answers
// auObject, the model, camera and ground units and the behaviour units give
// the application.
#include "frame/auUnitOps.h"

#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxMat4.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "frame/auBeCompound.h"
#include "frame/auBeCue.h"
#include "frame/auBehavior.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "frame/auModel.h"
#include "frame/auObject.h"
#include "frame/auRnView.h"
#include "frame/auViewNames.h"
#include "frame/frTreeWalker.h"

namespace {

const auUnitOps* g_auUnitOps = nullptr;
// What a null installs: the units' own answers once installed.
const auUnitOps* g_auUnitOpsDefault = nullptr;

auObject* AsUnitOrNull(frObject* object) {
  return auObject::IsUnit(object) ? static_cast<auObject*>(object) : nullptr;
}

// Cameras are the view units (dgRnView and the classes below it), grounds
// the ground units.
BOOL IsUnitOfKind(frObject* unit, INT32 kind) {
  if (!unit) return FALSE;
  if (kind == auKindCamera) return IsKindNamed(unit->GetClass(), "dgRnView");
  if (kind == auKindGround) return IsKindNamed(unit->GetClass(), "auGround");
  return FALSE;
}

auRnView* AsCameraOrNull(frObject* unit) {
  return IsUnitOfKind(unit, auKindCamera) ? static_cast<auRnView*>(unit) : nullptr;
}

auBehavior* AsBehaviorOrNull(frObject* unit) {
  return auBehavior::IsBehavior(unit) ? static_cast<auBehavior*>(unit) : nullptr;
}

// A class of the object's host, by name.
spClass* HostClassNamed(frObject* object, const CHAR* name) {
  spInstance* host = spHandle::GetSpInstance(object);
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  return table ? table->Ops()->FindClassByName(table, name) : nullptr;
}

const auUnitOps& AuObjectUnitOps() {
  static const auUnitOps ops = [] {
    auUnitOps t{};
    t.IsBelow = [](frObject* unit, frObject* ancestor) -> BOOL {
      return unit && ancestor && unit != ancestor && frObject::IsAncestorOf(ancestor, unit);
    };
    t.SendUpdate = [](frObject* unit, INT32 reason, void* param) {
      if (unit) frObject::SendUpdate(unit, reason, static_cast<INT32>(LowWord(param)));
    };
    t.GetObjectName = [](frObject* unit, CHAR* name) {
      if (!name) return;
      name[0] = 0;
      if (auObject* u = AsUnitOrNull(unit)) u->Ops()->GetName(u, name);
    };
    t.SetObjectName = [](frObject* unit, const CHAR* name) {
      if (auObject* u = AsUnitOrNull(unit)) u->Ops()->SetName(u, name);
    };
    t.IsUnitKind = IsUnitOfKind;
    // A compound lays its keys end to end through its own slot.
    t.RecomputeKeys = [](auBeCompound* unit) {
      if (auBeCompound::IsCompoundUnit(unit)) unit->CompoundOps()->RecomputeKeys(unit);
    };
    t.FindUnitBelow = [](frObject* model, INT32 kind) -> frObject* {
      if (!model) return nullptr;
      frTreeWalker walk(model, frWalkChildren, nullptr);
      for (frObject* o = walk.Next(); o; o = walk.Next())
        if (IsUnitOfKind(o, kind)) return o;
      return nullptr;
    };
    // The world's object list is the sibling list its engine object lies
    // in (the list a scene is drawn from), walked from its head.
    t.GetWorldUnits = [](frObject* model, frObject** units, INT32 capacity) -> INT32 {
      auObject* m = AsUnitOrNull(model);
      Object* world = m ? m->GetMdObj() : nullptr;
      INT32 count = 0;
      for (Object* o = world ? world->Ops()->Head(world) : nullptr; o; o = o->hNext) {
        auObject* unit = AsUnitOrNull(static_cast<frObject*>(o->itsAuObj.get()));
        if (!unit) continue;
        if (units && count < capacity) units[count] = unit;
        ++count;
      }
      return count;
    };
    t.MoveUnder = [](frObject* unit, frObject* parent) {
      if (!AsUnitOrNull(unit) || !AsUnitOrNull(parent)) return;
      unit->Ops()->Detach(unit, nullptr);
      attachInfo last{parent, nullptr};
      unit->Ops()->Attach(unit, &last);
    };
    // Made as any unit is made under a parent: named, initialised, bound
    // and told it is attached (update 11).
    t.NewUnit = [](frObject* model, INT32 kind) -> frObject* {
      spClass* cls = kind == auKindCamera   ? dgRnViewClass()
                     : kind == auKindGround ? auGroundClass()
                                            : nullptr;
      if (!cls || !AsUnitOrNull(model)) return nullptr;
      return auClassOps::NewUnit(static_cast<auClass*>(cls), model, nullptr, nullptr);
    };
    t.SetViewBounds = [](frObject* camera, const INT32* bounds) {
      if (auRnView* view = AsCameraOrNull(camera)) view->ViewOps()->SetBounds(view, bounds);
    };
    t.SetRenderSize = [](frObject* camera, INT32 width, INT32 height) {
      const INT32 size[2] = {width, height};
      if (auRnView* view = AsCameraOrNull(camera)) view->ViewOps()->SetSize(view, size);
    };
    // The unit's own transform, its relative matrix: the rows' fourth
    // column is dropped (a placement has none).
    t.SetTransform = [](frObject* unit, const REAL* m) {
      if (!unit || !m || !IsKindNamed(unit->GetClass(), "auGeometry")) return;
      auto* geometry = static_cast<auGeometry*>(unit);
      const fxMat4 placement{m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10], m[12], m[13], m[14]};
      geometry->GeoOps()->SetRelMatrix(geometry, &placement);
    };
    t.ClearSelect = [](frObject* model) {
      if (auModel* m = auModel::AsModel(model)) m->ModelOps()->ClearSelect(m);
    };
    // A cue track compiles through its own slot (a script may replace it).
    t.CompileKeys = [](auBeCue* unit) -> BOOL { return unit ? unit->CueOps()->CompileKeys(unit) : FALSE; };
    t.GetNameCounter = auViewNameCount;
    t.GetRootBlObj = [](frObject* object) -> frObject* {
      auObject* u = AsUnitOrNull(object);
      return u ? reinterpret_cast<frObject*>(u->UnitOps()->GetRootBlObj(u)) : nullptr;
    };
    // A geometry's new behaviour is a transform track, made with its engine
    // object at the top of the geometry's pool, neither named nor bound
    // until the geometry adopts it; other units make none.
    t.NewBehaviorUnit = [](frObject* object) -> frObject* {
      if (!AsUnitOrNull(object) || !IsKindNamed(object->GetClass(), "auGeometry")) return nullptr;
      spClass* track = HostClassNamed(object, "auBeXform");
      if (!track) return nullptr;
      return auClassOps::NewUnitPlain(static_cast<auClass*>(track), nullptr, PoolOf(object), nullptr);
    };
    t.SetBehaviorNames = [](frObject* behavior, const CHAR* name, const CHAR* objectName) {
      if (auBehavior* be = AsBehaviorOrNull(behavior)) be->BeOps()->SetBehaviorName(be, name, objectName);
    };
    // The group is the transform track's, set through its own entry.
    t.SetBehaviorGroup = [](frObject* behavior, const CHAR* group) {
      if (!behavior || !IsKindNamed(behavior->GetClass(), "auBeXform")) return;
      if (auto set = GetAuUnitOps().SetGroup) set(reinterpret_cast<auBeXform*>(behavior), group);
    };
    // The behaviour leaves the pool's top level and comes last under the
    // object through the edit recorder: one step of the caller's undo
    // group, which binds it and sends update 11; undoing it takes the
    // behaviour out again.
    t.Adopt = [](frObject* object, frObject* behavior) {
      if (!AsUnitOrNull(object) || !AsBehaviorOrNull(behavior) || behavior->Ops()->GetUpObj(behavior)) return;
      behavior->Ops()->Detach(behavior, nullptr);
      attachInfo last{object, nullptr};
      behavior->Ops()->UIAttach(behavior, &last);
    };
    return t;
  }();
  return ops;
}

}  // namespace

const auUnitOps& GetAuUnitOps() {
  static const auUnitOps kNoUnitOps{};
  return g_auUnitOps ? *g_auUnitOps : kNoUnitOps;
}

void SetAuUnitOps(const auUnitOps* ops) { g_auUnitOps = ops ? ops : g_auUnitOpsDefault; }

void InstallAuObjectUnitOps() {
  g_auUnitOpsDefault = &AuObjectUnitOps();
  SetAuUnitOps(g_auUnitOpsDefault);
}
