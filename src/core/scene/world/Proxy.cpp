// Proxy's class: binding its target through the pool's reference table and
// drawing the target's tree at the proxy's place. The target's own matrices
// and flags are put back after every draw, also when the drawing raises.
//
// A proxy that is drawn again while it draws (proxy A showing a tree that
// holds proxy B showing A) draws nothing the second time, and the drawn
// trees, nested proxies included, go no deeper than kGeometryMaxDepth, so
// crafted content cannot exhaust the engine stack.
#include "core/scene/world/Proxy.h"

#include "core/kernel/Pool.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/mdTreeWalker.h"

namespace {

// The object flags cleared while a node of the target's tree draws for a
// proxy: the node neither sets itself up as if drawn in its own place nor
// shows its vertex markers.
constexpr UINT32 kProxyNodeFlags = mdOBJ_INITED | mdOBJ_SHOWVERTS;

// The proxies drawing on this thread, innermost first.
struct ProxyDrawFrame {
  Proxy* proxy;
  ProxyDrawFrame* outer;
};
thread_local ProxyDrawFrame* proxyDrawing = nullptr;

// Levels of target trees being drawn on this thread, over all proxies.
thread_local INT32 proxyTreeDepth = 0;

bool ProxyIsDrawing(const Proxy* proxy) {
  for (const ProxyDrawFrame* f = proxyDrawing; f; f = f->outer)
    if (f->proxy == proxy) return true;
  return false;
}

// Marks the proxy as drawing while it lasts.
class ProxyDrawMark {
 public:
  explicit ProxyDrawMark(Proxy* proxy) : frame_{proxy, proxyDrawing} { proxyDrawing = &frame_; }
  ~ProxyDrawMark() { proxyDrawing = frame_.outer; }
  ProxyDrawMark(const ProxyDrawMark&) = delete;
  ProxyDrawMark& operator=(const ProxyDrawMark&) = delete;

 private:
  ProxyDrawFrame frame_;
};

// Gives a node its world matrix for one Display and takes the proxy flags
// off; the matrix and those flags are back when it goes, also when the
// Display raised. A frame per node would use up the error service's frames
// in a deep tree, so the restore is tied to the node's level instead.
class ProxyNodeState {
 public:
  ProxyNodeState(Geometry* g, const fxMat4& m)
      : g_(g), absMat_(g->absMat), flags_(g->flags & kProxyNodeFlags) {
    g->absMat = m;
    g->flags &= ~kProxyNodeFlags;
  }
  ~ProxyNodeState() {
    g_->absMat = absMat_;
    g_->flags = (g_->flags & ~kProxyNodeFlags) | flags_;
  }
  ProxyNodeState(const ProxyNodeState&) = delete;
  ProxyNodeState& operator=(const ProxyNodeState&) = delete;

 private:
  Geometry* g_;
  fxMat4 absMat_;
  UINT32 flags_;
};

// Keeps the target's relMat and absMat and puts them back when it goes,
// also while an error raised by the drawing passes on to the caller. Proxies
// nest in each other's trees; a frame of the error service per proxy would
// run out of frames where a guard on the engine stack does not.
class ProxyTargetState {
 public:
  explicit ProxyTargetState(Geometry* t) : t_(t), relMat_(t->relMat), absMat_(t->absMat) {}
  ~ProxyTargetState() {
    t_->relMat = relMat_;
    t_->absMat = absMat_;
  }
  ProxyTargetState(const ProxyTargetState&) = delete;
  ProxyTargetState& operator=(const ProxyTargetState&) = delete;

 private:
  Geometry* t_;
  fxMat4 relMat_;
  fxMat4 absMat_;
};

// The link class: it comes with its own module and is found by its
// registered name; none when it is not registered.
spClass* ProxyLinkClass(Proxy* self) {
  spInstance* host = spHandle::GetSpInstance(self);
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  return classes ? classes->Ops()->FindClassByName(classes, "Link") : nullptr;
}

// Draws g's tree with parent matrix parent: the children that are
// geometries but not links first (each with its own subtree), then g with
// its world matrix for the draw.
void ProxyDrawTree(Geometry* g, const fxMat4& parent, RenderArgs* args, spClass* linkClass) {
  if (proxyTreeDepth >= kGeometryMaxDepth) return;
  GeometryWalkLevel level(proxyTreeDepth);
  fxMat4 m;
  fxMat4Mul(g->relMat, parent, m);
  for (Object* child = g->hChild; child; child = child->hNext) {
    if (!IsGeometry(child) || (linkClass && child->IsA(linkClass))) continue;
    ProxyDrawTree(static_cast<Geometry*>(child), m, args, linkClass);
  }
  ProxyNodeState state(g, m);
  GeometryOpsOf(g)->Display(g, args);
}

}  // namespace

namespace {

Geometry* ProxyBoundTarget(Proxy* self, BOOL load) {
  if (self->target == 0) return nullptr;
  spObjRefTable* table = ObjRefTableOfPool(PoolOf(self));
  if (!table) return nullptr;
  spHandle* bound = table->Ops()->BindRef(table, self->target, self, load);
  return IsGeometry(bound) ? static_cast<Geometry*>(bound) : nullptr;
}

// Every Geometry of the tree at root, root first, gets its attach or its
// detach notice.
void ProxyNotifyTree(Object* root, bool attach) {
  mdTreeWalker walk(root, mdWalkStart | mdWalkChildren, GeometryClass());
  while (Object* o = walk.Next()) {
    const ObjectMethods* ops = GeometryOpsOf(static_cast<Geometry*>(o));
    attach ? ops->OnAttach(o) : ops->OnDetach(o);
  }
}

// Hangs a tree under the proxy at the proxy's own place.
void ProxyHang(Proxy* self, Geometry* tree) {
  tree->Ops()->Detach(tree);
  fxMat4 identity = fxIdentityMat4;
  GeometryOpsOf(tree)->SetRelMat(tree, &identity);
  tree->Ops()->Attach(tree, self);
  ProxyNotifyTree(tree, true);
}

// The player's binding: the target is placed under the proxy by its mode.
Geometry* ProxyPlayerBind(Proxy* self, BOOL load) {
  Geometry* t = ProxyBoundTarget(self, load);
  if (!t || GeometryOpsOf(t)->IsAncestorOf(t, self)) return nullptr;
  switch (self->mode) {
    case paAttach:
      if (t->hParent.get() != self) ProxyHang(self, t);
      return t;
    case paInstance: {
      if (Object* child = self->hChild) return IsGeometry(child) ? static_cast<Geometry*>(child) : nullptr;
      if (!t->Ops()->GetPackage(t)) return t;
      spHandle* copy = t->Ops()->CopyObject(t, PoolOf(self), spCOPYCHILDREN | spCOPYINSTANCE);
      if (!IsGeometry(copy)) return nullptr;
      ProxyHang(self, static_cast<Geometry*>(copy));
      return static_cast<Geometry*>(copy);
    }
    default:
      return t;
  }
}

void ProxyPlayerUnload(Proxy* self) {
  Geometry* t = ProxyBoundTarget(self, FALSE);
  const bool ancestor = t && GeometryOpsOf(t)->IsAncestorOf(t, self);
  if (self->mode != paLink && !ancestor) {
    Object* placed = nullptr;
    if (self->mode == paAttach && t && t->hParent.get() == self)
      placed = t;
    else if (self->mode == paInstance)
      placed = self->hChild;
    if (placed) {
      ProxyNotifyTree(placed, false);
      placed->Ops()->Detach(placed);
    }
  }
  if (self->target == 0) return;
  if (spObjRefTable* table = ObjRefTableOfPool(PoolOf(self))) table->Ops()->UnbindRef(table, self->target);
}

}  // namespace

// The authoring tools only bind the target; the player places it under the
// proxy by the proxy's mode.
Geometry* Proxy::BindTarget(Proxy* self, BOOL load) {
  if (OnPlayerHost(self)) return ProxyPlayerBind(self, load);
  return ProxyBoundTarget(self, load);
}

void Proxy::UnloadTarget(Proxy* self) {
  if (OnPlayerHost(self)) return ProxyPlayerUnload(self);
  if (self->target == 0) return;
  if (spObjRefTable* table = ObjRefTableOfPool(PoolOf(self))) table->Ops()->UnbindRef(table, self->target);
}

void Proxy::OnAttach(Object* self) {
  auto* p = static_cast<Proxy*>(self);
  if (p->autoLoad) p->Ops()->BindTarget(p, TRUE);
  Box::Methods()->OnAttach(self);
}

void Proxy::OnDetach(Object* self) {
  auto* p = static_cast<Proxy*>(self);
  if (p->target != 0)
    if (spObjRefTable* table = ObjRefTableOfPool(PoolOf(p))) table->Ops()->UnbindRef(table, p->target);
  Box::Methods()->OnDetach(self);
}

// The target's tree is drawn with the proxy's world matrix in place of the
// target's placement, through Display alone (no clipping, sorting or
// Render), and the target's objects write the proxy's id, so that picking
// by pixel answers the proxy.
//
// Mended: the player's binding hangs an attached target, or the copy of an
// instanced one, under the proxy at the proxy's place, where the render
// walk draws it as the proxy's child; drawing it here as well drew it twice
// each frame. A target that hangs under its proxy in the player is left to
// the walk.
void Proxy::Display(Geometry* self, RenderArgs* args) {
  auto* p = static_cast<Proxy*>(self);
  if (!args || ProxyIsDrawing(p)) return;
  Geometry* t = p->Ops()->BindTarget(p, p->autoLoad);
  if (!t || GeometryOpsOf(t)->IsAncestorOf(t, p)) return;
  if (t->hParent.get() == p && OnPlayerHost(p)) return;

  ProxyDrawMark mark(p);
  ProxyTargetState state(t);
  RenderArgs copy = *args;
  t->relMat = fxIdentityMat4;
  if (!args->lockObjectId)
    if (rnRender* device = args->renderH) device->Ops()->SetObjectInfo(device, p->objectId);
  copy.lockObjectId = TRUE;
  ProxyDrawTree(t, p->absMat, &copy, ProxyLinkClass(p));
}

const ProxyMethods* Proxy::Methods() {
  static const ProxyMethods* table = [] {
    ProxyMethods t{};
    static_cast<BoxMethods&>(t) = *Box::Methods();
    t.OnAttach = OnAttach;
    t.OnDetach = OnDetach;
    t.Display = Display;
    t.BindTarget = BindTarget;
    t.UnloadTarget = UnloadTarget;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* ProxyClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0xC57311C0, 0x0494, 0x11D3, {0x84, 0xE8, 0xAA, 0x96, 0x94, 0xE9, 0x83, 0x34}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Proxy::Methods()), "Proxy", "Box", sizeof(Proxy),
                               &kGuid);
    return self;
  }();
  return cls;
}
