// The installed table of the authoring units' operations, and the answers
// auObject gives for every unit.
#include "frame/auUnitOps.h"

#include "core/objects/PoolIterator.h"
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
    t.FindUnitBelow = [](frObject* model, INT32 kind) -> frObject* {
      if (!model) return nullptr;
      frTreeWalker walk(model, frWalkChildren, nullptr);
      for (frObject* o = walk.Next(); o; o = walk.Next())
        if (IsUnitOfKind(o, kind)) return o;
      return nullptr;
    };
    t.SetViewBounds = [](frObject* camera, const INT32* bounds) {
      if (auRnView* view = AsCameraOrNull(camera)) view->ViewOps()->SetBounds(view, bounds);
    };
    t.SetRenderSize = [](frObject* camera, INT32 width, INT32 height) {
      const INT32 size[2] = {width, height};
      if (auRnView* view = AsCameraOrNull(camera)) view->ViewOps()->SetSize(view, size);
    };
    t.GetNameCounter = auViewNameCount;
    t.GetRootBlObj = [](frObject* object) -> frObject* {
      auObject* u = AsUnitOrNull(object);
      return u ? reinterpret_cast<frObject*>(u->UnitOps()->GetRootBlObj(u)) : nullptr;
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
