// The proxy unit: its table and descriptor, the target's two loop checks
// and the box fitted to the target.
#include "frame/auProxy.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/piCom.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/spObjRefTable.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/fxCube.h"
#include "core/scene/world/Proxy.h"
#include "frame/frEditRecorder.h"

namespace proxy_unit {

// The engine Geometry a target stands for: a geometry unit's engine object
// or an engine Geometry itself; null for anything else.
Geometry* EngineTarget(spHandle* target) {
  // IsUnit takes an frObject, so the cast has to come before the test. A geometry unit that has no
  // engine object yields null here, which SetTargetRef answers with FALSE.
  auto* object = static_cast<frObject*>(target);
  if (auObject::IsUnit(object))
    return auGeometry::IsGeometry(object) ? static_cast<auGeometry*>(object)->GetMdGeom() : nullptr;
  return target->IsAFast(GeometryClass()) ? static_cast<Geometry*>(target) : nullptr;
}

// The buffer starts as an empty string, so the result is terminated text even if GetName writes
// nothing. A caller that passes c_str() on to a message must do so in the same full expression,
// since the returned string is a temporary.
std::string NameOf(Object* object) {
  CHAR name[kIdentSize] = "";
  object->Ops()->GetName(object, name);
  return name;
}

// The proxy of the trees reached from root whose bound target holds self:
// root's tree is walked, and then the tree of each proxy's bound target,
// every tree once. Null when there is none.
Proxy* FindLoop(Object* root, Object* self) {
  std::vector<Object*> pending{root};
  std::vector<Object*> visited;
  while (!pending.empty()) {
    Object* top = pending.back();
    pending.pop_back();
    // Several proxies can be bound to one tree, and trees can lead back to each other through
    // their proxies. Without this test such a ring would refill pending without end.
    if (std::find(visited.begin(), visited.end(), top) != visited.end()) continue;
    visited.push_back(top);
    // Pre-order over top and its descendants.
    for (Object* o = top; o;) {
      if (IsKindNamed(o->GetClass(), "Proxy")) {
        auto* proxy = static_cast<Proxy*>(o);
        if (Geometry* bound = proxy->Ops()->BindTarget(proxy, FALSE)) {
          // A bound tree is tested before it is queued, so the proxy answered is the one whose own
          // target holds self, not the first proxy on the way there.
          if (Object::IsAncestorOf(bound, self)) return proxy;
          pending.push_back(bound);
        }
      }
      // Child first, then next sibling, else climb until an ancestor has one. With top holding A
      // and B, and A holding A1, the order is top, A, A1, B. The climb stops at top, so top's own
      // siblings stay out of the walk.
      if (o->GetChild()) {
        o = o->GetChild();
        continue;
      }
      while (o && o != top && !o->GetNext()) o = o->GetParent();
      o = (o && o != top) ? o->GetNext() : nullptr;
    }
  }
  return nullptr;
}

// Closes the undo group SetTargetRef opened, also when a command raises.
struct TargetEditGroup {
  UndoHistory* history;
  ~TargetEditGroup() { FrameEditRecorder().EndGroup(history); }
};

}  // namespace proxy_unit

const auProxyMethods* auProxy::Methods() {
  static const auProxyMethods* table = [] {
    auProxyMethods t{};
    // The box unit's table is copied first and the entries below replace or extend it; the other
    // way round the copy would overwrite HandleMessage.
    static_cast<auActBoxMethods&>(t) = *auActBox::Methods();
    t.HandleMessage = HandleMessage;
    t.SetTargetRef = SetTargetRef;
    t.UpdateTargetBounds = UpdateTargetBounds;
    return MakeStaticTable(t);
  }();
  return table;
}

Proxy* auProxy::GetMdProxy() const {
  spHandle* engine = itsMdObj;
  return engine && engine->IsAFast(ProxyClass()) ? static_cast<Proxy*>(engine) : nullptr;
}

INT32 auProxy::HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData) {
  if (messageType == auMsgProxyIgnored) return 0;
  // The call goes to auGeometry's table and passes over auActBox's, so a handler added to the box
  // unit would not be reached from a proxy.
  return auGeometry::Methods()->HandleMessage(self, messageType, subType, subPart, messageData);
}

BOOL auProxy::SetTargetRef(auProxy* self, spHandle* target, BOOL undoable) {
  Proxy* proxy = self->GetMdProxy();
  if (!proxy) return FALSE;
  spObjRef ref = 0;
  if (target) {
    Geometry* engine = proxy_unit::EngineTarget(target);
    if (!engine) return FALSE;
    // FindLoop looks at what the proxies in a tree are bound to, not at whether the first tree
    // itself holds this proxy, so that case needs its own test.
    if (Object::IsAncestorOf(engine, proxy)) {
      ShowMessageF("Cannot attach proxy of %s to the tree under itself", proxy_unit::NameOf(engine).c_str());
      return FALSE;
    }
    if (Proxy* other = proxy_unit::FindLoop(engine, proxy)) {
      ShowMessageF("Cannot attach this proxy because it would create a loop with %s",
                   proxy_unit::NameOf(other).c_str());
      return FALSE;
    }
    spObjRefTable* table = ObjRefTableOfPool(PoolOf(proxy));
    if (!table) return FALSE;
    // The reference is made after both refusals, so a refused target leaves none to release.
    ref = table->Ops()->NewHandleRef(table, proxy, engine);
  }
  // On this path neither the target field nor the box is touched here; the reference is handed to
  // the recorder, and closer ends the group on return.
  if (undoable) {
    const frEditRecorder& recorder = FrameEditRecorder();
    UndoHistory* history = frObject::EditHistoryOf(self);
    recorder.BeginGroup(history);
    proxy_unit::TargetEditGroup closer{history};
    if (recorder.SetProxyTarget) {
      recorder.SetProxyTarget(self, ref);
    } else if (ref != 0) {
      ReleaseObjRef(PoolOf(proxy), ref);  // nothing records the change: the reference goes
    }
    return TRUE;
  }
  // The new reference already exists when the old one is released, so setting the same target
  // again does not drop its last reference in between. For a null target ref is 0, which marks the
  // field as empty.
  if (proxy->target != 0) ReleaseObjRef(PoolOf(proxy), proxy->target);
  proxy->target = ref;
  self->ProxyOps()->UpdateTargetBounds(self);
  return TRUE;
}

void auProxy::UpdateTargetBounds(auProxy* self) {
  Proxy* proxy = self->GetMdProxy();
  Geometry* target = proxy ? proxy->Ops()->BindTarget(proxy, FALSE) : nullptr;
  if (!target) return;
  auto* unit = static_cast<frObject*>(target->GetAuObj());
  if (!auGeometry::IsGeometry(unit)) return;
  auto* targetUnit = static_cast<auGeometry*>(unit);
  // The bounds are wanted in the target's own space: a target placed 100 along x would otherwise
  // give a box shifted by 100. Both matrices are saved first, and no return may be added between
  // the identity being set and the saved pair being put back.
  fxMat4 rel, abs;
  target->Ops()->GetRelMat(target, &rel);
  target->Ops()->GetAbsMat(target, &abs);
  fxMat4 identity = fxIdentityMat4;
  target->Ops()->SetRelMat(target, &identity);
  target->Ops()->SetAbsMat(target, &identity);
  fxCubeBounds cube;
  // The accumulation extends what the cube already holds, so it has to start out reset.
  CubeReset(cube);
  targetUnit->GeoOps()->HAccumulateWorldBounds(targetUnit, &cube);
  target->Ops()->SetAbsMat(target, &abs);
  target->Ops()->SetRelMat(target, &rel);
  self->BoxOps()->SetBounds(self, &cube);
}

spClass* auProxyClass() {
  static spClass* cls = auClass::Create(auProxy::Methods(), "auProxy", "auActBox", "Proxy", sizeof(auProxy));
  return cls;
}
