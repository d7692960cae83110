// Proxy: the class as registered (size, offsets, identifier, 109 slots, the
// layout record of its target reference); binding the target on attach and
// letting it go on detach; drawing the target's tree at the proxy's place
// through recording geometries and the recording render device, with the
// target's placement and flags back afterwards, also when a draw raises;
// the targets that draw nothing (none, itself, an ancestor, a proxy that is
// drawing already).
#include "core/scene/world/Proxy.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/PoolTestKit.h"
#include "core/objects/spObjRefTable.h"
#include "scene/SceneRowsKit.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestHost.h"
#include "support/TestMatrices.h"
#include "support/TreeKit.h"

namespace {

// What the recording geometries saw when they displayed.
struct ProxyTestRecord {
  std::vector<std::string> log;
  std::string raiseIn;  // the geometry whose Display raises 5
};
ProxyTestRecord g_proxyTest;

std::string ProxyTestName(Object* o) {
  CHAR name[kIdentSize] = "";
  o->Ops()->GetName(o, name);
  return name;
}

// "name (x y z) flags lock": the translation of its world matrix, its
// mdOBJ_INITED | mdOBJ_SHOWVERTS bits and the arguments' lockObjectId.
void ProxyRecGeomDisplay(Geometry* self, RenderArgs* args) {
  char text[128];
  std::snprintf(text, sizeof text, "%s (%g %g %g) %u %d", ProxyTestName(self).c_str(), self->absMat.mX,
                self->absMat.mY, self->absMat.mZ, self->flags & (mdOBJ_INITED | mdOBJ_SHOWVERTS),
                args->lockObjectId);
  g_proxyTest.log.push_back(text);
  if (g_proxyTest.raiseIn == ProxyTestName(self)) exTHROW(exErrFreeFailed);
}

spClass* ProxyRecGeomClass() {
  static spClass* cls = [] {
    GeometryMethods t = *Geometry::Methods();
    t.Display = ProxyRecGeomDisplay;
    spClass* c = spClass::Create(MakeStaticTable(t), "ProxyRecGeom", "Geometry", sizeof(Geometry), nullptr);
    c->superClass = GeometryClass();
    return c;
  }();
  return cls;
}

bool ProxyTestSameMat(const fxMat4& a, const fxMat4& b) { return std::memcmp(&a, &b, sizeof(fxMat4)) == 0; }

// A host with every registered class and a pool with its models and
// reference table; objects are named and hung under a parent in order.
class ProxyTest : public testing::Test {
 protected:
  ProxyTest() {
    g_proxyTest = ProxyTestRecord{};
    ModelArrayClassDesc()->vtbl->New(ModelArrayClassDesc(), pool_);
    spClass* tables = h_.Find("spObjRefTable");
    pool_->root1 = static_cast<spObjRefTable*>(static_cast<void*>(tables->vtbl->New(tables, pool_)));
  }

  template <class T>
  T* New(spClass* cls, const char* name, Object* parent = nullptr) {
    return NewNamedInTree<T>(cls, pool_, name, parent);
  }
  // A proxy at (10, 0, 0) in the world with object id 7.
  Proxy* NewProxy(const char* name, Object* parent = nullptr) {
    auto* p = New<Proxy>(ProxyClass(), name, parent);
    p->absMat = TestTranslation(10, 0, 0);
    p->objectId = 7;
    return p;
  }
  spObjRefTable* Table() const { return ObjRefTableOfPool(pool_); }
  // The proxy's target: a reference that is bound to the object already.
  void Show(Proxy* p, spHandle* target) { p->target = Table()->Ops()->NewHandleRef(Table(), p, target); }
  // The proxy's target by name, found among the pool's models when bound.
  void ShowByName(Proxy* p, const char* name) {
    p->target = Table()->Ops()->NewRef(Table(), p, name, GeometryClass());
  }
  void AddModel(Object* m) { pool_->root2 = pool_->root2->Ops()->AddModel(pool_->root2, m); }
  RenderArgs Args(BOOL lockObjectId = FALSE) {
    RenderArgs args{};
    args.size = sizeof(RenderArgs);
    args.renderH = device_.device();
    args.viewMat = fxIdentityMat4;
    args.lockObjectId = lockObjectId;
    return args;
  }

  PoolHost h_;
  Pool* pool_ = h_.NewPool();
  RecordingRenderDevice device_{h_.host()};
};

TEST_F(ProxyTest, ClassAsRegistered) {
  spClass* cls = ProxyClass();
  EXPECT_STREQ(cls->className.get(), "Proxy");
  EXPECT_STREQ(cls->superName.get(), "Box");
  EXPECT_EQ(cls->instanceSize, 260u);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  EXPECT_EQ(offsetof(Proxy, target), 248u);
  EXPECT_EQ(offsetof(Proxy, autoLoad), 252u);
  EXPECT_EQ(offsetof(Proxy, mode), 256u);
#pragma GCC diagnostic pop
  static constexpr GUID kGuid = {
      0xC57311C0, 0x0494, 0x11D3, {0x84, 0xE8, 0xAA, 0x96, 0x94, 0xE9, 0x83, 0x34}};
  ASSERT_NE(cls->guid.get(), nullptr);
  EXPECT_EQ(std::memcmp(cls->guid.get(), &kGuid, sizeof(GUID)), 0);
  EXPECT_EQ(paLink, 0u);
  EXPECT_EQ(paAttach, 1u);
  EXPECT_EQ(paInstance, 2u);

  // Box's 107 slots with three replaced, then BindTarget and UnloadTarget.
  UINT32 slots = 0;
  ASSERT_TRUE(MethodTableSlots(cls->MethodTable(), &slots));
  EXPECT_EQ(slots, 109u);
  EXPECT_STREQ(spSlotList<ProxyMethods>::Infos()[106].name, "BuildNavLinks");
  EXPECT_STREQ(spSlotList<ProxyMethods>::Infos()[107].name, "BindTarget");
  EXPECT_STREQ(spSlotList<ProxyMethods>::Infos()[108].name, "UnloadTarget");
  const ProxyMethods* ops = Proxy::Methods();
  EXPECT_EQ(ops->Display, &Proxy::Display);
  EXPECT_EQ(ops->OnAttach, &Proxy::OnAttach);
  EXPECT_EQ(ops->OnDetach, &Proxy::OnDetach);
  EXPECT_EQ(ops->Init, Geometry::Methods()->Init);
  EXPECT_EQ(ops->BuildNavLinks, Box::Methods()->BuildNavLinks);

  // The registry's row gives this descriptor, registered in the host.
  INT32 count = 0;
  const spClassEntry* rows = SceneClassList(&count);
  INT32 row = -1;
  for (INT32 i = 0; i < count; ++i)
    if (std::strcmp(rows[i].name, "Proxy") == 0) row = i;
  ASSERT_GE(row, 0);
  EXPECT_EQ(SceneClassDescriptor(row), cls);
  EXPECT_EQ(h_.Find("Proxy"), cls);

  // The layout record of its own fields: the target reference.
  auto* info = static_cast<spClassInfo*>(cls->hClassInfo.get());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->numMethods, 109);
  ASSERT_EQ(info->numHandleOffsets, 1);
  EXPECT_EQ(info->HandleOffsets()[0], ObjRefEntry(248));
}

// The target is found among the pool's models by name. Attached with
// autoLoad it is bound; detached it is let go; without autoLoad the attach
// leaves it unbound. A name that is not there binds nothing.
TEST_F(ProxyTest, AttachBindsAndDetachLetsGo) {
  auto* t = New<Geometry>(ProxyRecGeomClass(), "T");
  AddModel(t);
  auto bound = [&](Proxy* p) { return Table()->Ops()->GetRefPtr(Table(), p->target)->itsHandle.get(); };
  for (BOOL autoLoad : {TRUE, FALSE}) {
    SCOPED_TRACE(autoLoad);
    Proxy* p = NewProxy("P");
    p->autoLoad = autoLoad;
    ShowByName(p, "T");
    p->Ops()->OnAttach(p);
    EXPECT_EQ(bound(p), autoLoad ? t : nullptr);
    EXPECT_EQ(p->Ops()->BindTarget(p, FALSE), t);
    p->Ops()->OnDetach(p);
    EXPECT_EQ(bound(p), nullptr);
    p->Ops()->BindTarget(p, FALSE);
    p->Ops()->UnloadTarget(p);
    EXPECT_EQ(bound(p), nullptr);
  }
  Proxy* missing = NewProxy("M");
  ShowByName(missing, "Nowhere");
  EXPECT_EQ(missing->Ops()->BindTarget(missing, FALSE), nullptr);
  Proxy* none = NewProxy("N");
  EXPECT_EQ(none->Ops()->BindTarget(none, TRUE), nullptr);
}

// The target T sits at (5, 0, 0) and shows its vertices; under it a box
// (id 3, showing its corners), a geometry C at (0, 1, 0), and a link L
// with a child. Drawn by the proxy at (10, 0, 0), the children come first
// (C at (10, 1, 0)), then T at the proxy's place, both without the two
// flags and with the id locked; the box draws no corners and writes no id;
// the link and its child are not drawn. Only the proxy's id is written,
// and only when the caller's id is not locked. Afterwards T has its
// placement and flags back.
TEST_F(ProxyTest, DrawsTheTargetTreeAtItsPlace) {
  spClass* linkBase = h_.Find("Link");
  ASSERT_NE(linkBase, nullptr);
  spClass* link = spClass::Create(Geometry::Methods(), "ProxyTestLink", "Link", 352, nullptr);
  link->superClass = linkBase;

  auto* t = New<Geometry>(ProxyRecGeomClass(), "T");
  t->relMat = TestTranslation(5, 0, 0);
  t->absMat = TestTranslation(5, 0, 0);
  t->flags = mdOBJ_INITED | mdOBJ_SHOWVERTS;
  auto* box = New<Box>(BoxClass(), "B", t);
  box->objectId = 3;
  box->flags |= mdOBJ_SHOWVERTS;
  box->relCube = fxCubeBounds{-1, -1, -1, 1, 1, 1};
  auto* c = New<Geometry>(ProxyRecGeomClass(), "C", t);
  c->relMat = TestTranslation(0, 1, 0);
  auto* l = New<Geometry>(link, "L", t);
  New<Geometry>(ProxyRecGeomClass(), "LC", l);

  Proxy* p = NewProxy("P");
  Show(p, t);
  struct {
    BOOL lockObjectId;
    std::vector<std::string> objectInfo;
  } const cases[] = {
      {FALSE, {"SetObjectInfo(7)"}},
      {TRUE, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.lockObjectId);
    g_proxyTest.log.clear();
    device_.ClearLog();
    RenderArgs args = Args(k.lockObjectId);
    p->Ops()->Display(p, &args);
    EXPECT_EQ(g_proxyTest.log, (std::vector<std::string>{"C (10 1 0) 0 1", "T (10 0 0) 0 1"}));
    EXPECT_EQ(device_.Texts("SetObjectInfo"), k.objectInfo);
    EXPECT_TRUE(device_.Texts("RenderVert").empty());
    EXPECT_EQ(args.lockObjectId, k.lockObjectId);  // the caller's arguments are untouched
    EXPECT_TRUE(ProxyTestSameMat(t->relMat, TestTranslation(5, 0, 0)));
    EXPECT_TRUE(ProxyTestSameMat(t->absMat, TestTranslation(5, 0, 0)));
    EXPECT_EQ(t->flags, static_cast<UINT32>(mdOBJ_INITED | mdOBJ_SHOWVERTS));
    EXPECT_TRUE(box->GetFlag(mdOBJ_SHOWVERTS));
    EXPECT_TRUE(ProxyTestSameMat(c->absMat, fxIdentityMat4));
  }
}

// Nothing is drawn for a target that is the proxy itself or its parent (or
// any ancestor), for one that does not resolve, or for none.
TEST_F(ProxyTest, TargetsThatDrawNothing) {
  auto* root = New<Geometry>(ProxyRecGeomClass(), "Root");
  auto* parent = New<Geometry>(ProxyRecGeomClass(), "Parent", root);
  Proxy* p = NewProxy("P", parent);
  New<Geometry>(ProxyRecGeomClass(), "Under", p);
  struct {
    const char* name;
    spHandle* target;  // bound by handle, or
    const char* byName;
  } const cases[] = {
      // clang-format off
      // name          by handle  by name
      {"itself",       p,         nullptr},
      {"its parent",   parent,    nullptr},
      {"an ancestor",  root,      nullptr},
      {"unresolved",   nullptr,   "Nowhere"},
      {"none",         nullptr,   nullptr},
      // clang-format on
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    p->target = 0;
    if (k.target) Show(p, k.target);
    if (k.byName) ShowByName(p, k.byName);
    device_.ClearLog();
    RenderArgs args = Args();
    EXPECT_EQ(RaisedCode([&] { p->Ops()->Display(p, &args); }), exErrNone);
    EXPECT_TRUE(g_proxyTest.log.empty());
    EXPECT_TRUE(device_.Texts().empty());
  }
}

// Two proxies that show each other: A draws B's tree, whose proxy B draws
// A's tree, whose A is drawing already and draws nothing. Both targets
// have their placement back.
TEST_F(ProxyTest, MutualProxiesDrawOnce) {
  Proxy* a = NewProxy("A");
  Proxy* b = NewProxy("B");
  b->relMat = TestTranslation(0, 0, 2);
  New<Geometry>(ProxyRecGeomClass(), "a", a);
  New<Geometry>(ProxyRecGeomClass(), "b", b);
  Show(a, b);
  Show(b, a);
  RenderArgs args = Args();
  EXPECT_EQ(RaisedCode([&] { a->Ops()->Display(a, &args); }), exErrNone);
  // b under B at A's place (10, 0, 0); a under A at B's place, which is
  // A's place too while B draws for A.
  EXPECT_EQ(g_proxyTest.log, (std::vector<std::string>{"b (10 0 0) 0 1", "a (10 0 0) 0 1"}));
  EXPECT_TRUE(ProxyTestSameMat(b->relMat, TestTranslation(0, 0, 2)));
  EXPECT_TRUE(ProxyTestSameMat(a->absMat, TestTranslation(10, 0, 0)));
  EXPECT_TRUE(ProxyTestSameMat(b->absMat, TestTranslation(10, 0, 0)));
  EXPECT_TRUE(ProxyTestSameMat(a->relMat, fxIdentityMat4));
}

// An error raised by a node's Display passes on to the caller after every
// node drawn so far, the raising one included, and the target have their
// matrices and flags back.
TEST_F(ProxyTest, ErrorPassesAfterTheTreeIsRestored) {
  auto* t = New<Geometry>(ProxyRecGeomClass(), "T");
  t->relMat = TestTranslation(5, 0, 0);
  auto* c1 = New<Geometry>(ProxyRecGeomClass(), "C1", t);
  auto* c2 = New<Geometry>(ProxyRecGeomClass(), "C2", t);
  auto* leaf = New<Geometry>(ProxyRecGeomClass(), "Leaf", c2);
  for (Geometry* g : {t, c1, c2, leaf}) {
    g->absMat = TestTranslation(1, 2, 3);
    g->flags = mdOBJ_INITED | mdOBJ_SHOWVERTS | mdOBJ_NO_COLLISION;
  }
  Proxy* p = NewProxy("P");
  Show(p, t);
  g_proxyTest.raiseIn = "C2";
  RenderArgs args = Args();
  EXPECT_EQ(RaisedCode([&] { p->Ops()->Display(p, &args); }), exErrFreeFailed);
  EXPECT_EQ(g_proxyTest.log,
            (std::vector<std::string>{"C1 (10 0 0) 0 1", "Leaf (10 0 0) 0 1", "C2 (10 0 0) 0 1"}));
  EXPECT_TRUE(ProxyTestSameMat(t->relMat, TestTranslation(5, 0, 0)));
  for (Geometry* g : {t, c1, c2, leaf}) {
    SCOPED_TRACE(ProxyTestName(g));
    EXPECT_TRUE(ProxyTestSameMat(g->absMat, TestTranslation(1, 2, 3)));
    EXPECT_EQ(g->flags, static_cast<UINT32>(mdOBJ_INITED | mdOBJ_SHOWVERTS | mdOBJ_NO_COLLISION));
  }
}

}  // namespace
