// The installed table of the authoring units' operations, and the answers
// auObject gives for every unit.
#include "frame/auUnitOps.h"

#include "frame/auObject.h"
#include "frame/auViewNames.h"

namespace {

const auUnitOps* g_auUnitOps = nullptr;
// What a null installs: the units' own answers once installed.
const auUnitOps* g_auUnitOpsDefault = nullptr;

auObject* AsUnitOrNull(frObject* object) {
  return auObject::IsUnit(object) ? static_cast<auObject*>(object) : nullptr;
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
