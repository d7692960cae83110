// The proxy unit on real units of a host holding every class: a target
// whose tree holds the proxy, or one that closes a loop through two or
// three proxies, is refused with its message and leaves the proxy as it
// was; a target is taken and the box fitted to it, undo brings the former
// reference back, and clearing the target always succeeds.
#include "frame/auProxy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/scene/geometry/Box.h"
#include "core/scene/world/Proxy.h"
#include "frame/auClassOps.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "support/FileTestHost.h"
#include "support/TestAuthoringApp.h"

namespace {

namespace fs = std::filesystem;

class ProxyUnitTest : public testing::Test {
 protected:
  void SetUp() override {
    oldFolder_ = fs::current_path();
    dir_ = NewTempFolder("auproxy-");
    fs::create_directories(dir_ / "bin");
    fs::current_path(dir_);  // the batch application's log goes here
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\prog.exe");
    host_ = OpenBuilderHost(0);
    ASSERT_NE(host_, nullptr);
    history_ = host_->undoHistory;
    history_->SetLimit(-1);
    app_ = std::make_unique<TestAuthoringApp>(host_, TRUE);
  }
  void TearDown() override {
    app_.reset();
    CloseLogFile();
    if (history_) history_->Clear();
    for (auto o = made_.rbegin(); o != made_.rend(); ++o) (*o)->Ops()->HDispose(*o);
    if (host_) CloseBuilderHost(host_);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    fs::current_path(oldFolder_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // A unit of the class named cls under parent (null: a new root, disposed
  // at the end), named name.
  template <typename T = auGeometry>
  T* NewUnit(const CHAR* cls, frObject* parent, const CHAR* name) {
    spClassTable* classes = host_->GetSpClassTable();
    auto* unitClass = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, cls));
    auObject* unit = auClassOps::NewUnit(unitClass, parent, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (!unit) return nullptr;
    unit->Ops()->SetName(unit, name);
    if (!parent) made_.push_back(unit);
    return static_cast<T*>(unit);
  }
  // The engine object the proxy's target reference names, or null.
  Geometry* Target(auProxy* proxy) {
    return proxy->GetMdProxy()->Ops()->BindTarget(proxy->GetMdProxy(), FALSE);
  }
  // The messages shown so far (the batch application logs them).
  static std::string Log() {
    CloseLogFile();
    std::ifstream in("kemra.log", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    OpenLogFile(TRUE);
    return text;
  }

  fs::path oldFolder_;
  fs::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = nullptr;
  std::unique_ptr<TestAuthoringApp> app_;
  std::vector<frObject*> made_;
};

// Tree G holds proxy A and box X; trees T1, T2 and T3 hold proxies B, C and
// D. With B bound to G, A's target T1 closes a loop through two proxies;
// with C bound to T3 and D to G, T2 closes one through three.
TEST_F(ProxyUnitTest, ATargetThatWouldShowTheProxyItselfIsRefused) {
  auGeometry* g = NewUnit("auGeometry", nullptr, "G");
  auto* a = NewUnit<auProxy>("auProxy", g, "A");
  NewUnit("auActBox", g, "X");
  auGeometry* t1 = NewUnit("auGeometry", nullptr, "T1");
  auGeometry* t2 = NewUnit("auGeometry", nullptr, "T2");
  auGeometry* t3 = NewUnit("auGeometry", nullptr, "T3");
  auto* b = NewUnit<auProxy>("auProxy", NewUnit("auGeometry", t1, "T1 child"), "B");
  auto* c = NewUnit<auProxy>("auProxy", t2, "C");
  auto* d = NewUnit<auProxy>("auProxy", t3, "D");
  ASSERT_TRUE(b->ProxyOps()->SetTargetRef(b, g, FALSE));
  ASSERT_TRUE(c->ProxyOps()->SetTargetRef(c, t3, FALSE));
  ASSERT_TRUE(d->ProxyOps()->SetTargetRef(d, g->GetMdGeom(), FALSE));  // an engine Geometry serves too

  struct Case {
    const char* what;
    spHandle* target;
    const char* message;
  };
  const Case cases[] = {
      {"its parent", g, "Cannot attach proxy of G to the tree under itself"},
      {"itself", a, "Cannot attach proxy of A to the tree under itself"},
      {"a loop through B", t1, "Cannot attach this proxy because it would create a loop with B"},
      {"a loop through C and D", t2, "Cannot attach this proxy because it would create a loop with D"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (BOOL undoable : {FALSE, TRUE}) {
      const std::string before = Log();
      EXPECT_FALSE(a->ProxyOps()->SetTargetRef(a, k.target, undoable));
      EXPECT_EQ(a->GetMdProxy()->target, 0);
      const std::string shown = Log().substr(before.size());
      EXPECT_NE(shown.find(k.message), std::string::npos) << shown;
    }
  }
  // A unit that is no geometry is no target.
  auObject* layer = NewUnit<auObject>("auLayer", nullptr, "L");
  EXPECT_FALSE(a->ProxyOps()->SetTargetRef(a, layer, FALSE));
  EXPECT_EQ(a->GetMdProxy()->target, 0);
}

// The target's entry in the pool's table: its flags.
UINT32 EntryFlags(auProxy* proxy, spObjRef ref) {
  spObjRefTable* table = ObjRefTableOfPool(PoolOf(proxy->GetMdProxy()));
  return table->Ops()->GetRefPtr(table, ref)->itsFlags;
}

// Proxy A takes box X undoably and fits its box to X's; undo leaves A
// without a target and redo brings X back; clearing the target succeeds,
// marks X's entry dead, and undo makes it A's target again.
TEST_F(ProxyUnitTest, ATargetIsTakenUndoneAndCleared) {
  auGeometry* g = NewUnit("auGeometry", nullptr, "G");
  auto* a = NewUnit<auProxy>("auProxy", g, "A");
  auto* x = NewUnit<auActBox>("auActBox", g, "X");
  const fxCubeBounds cube{-1, -2, -3, 4, 5, 6};
  x->BoxOps()->SetBounds(x, &cube);

  EXPECT_TRUE(a->ProxyOps()->SetTargetRef(a, x, TRUE));
  EXPECT_EQ(Target(a), x->GetMdGeom());
  const spObjRef xRef = a->GetMdProxy()->target;
  for (INT32 i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(a->boxVerts[0][i], (&cube.minx)[i]) << i;
    EXPECT_FLOAT_EQ(a->boxVerts[6][i], (&cube.maxx)[i]) << i;
  }
  history_->Undo();
  EXPECT_EQ(a->GetMdProxy()->target, 0);
  history_->Redo();
  EXPECT_EQ(a->GetMdProxy()->target, xRef);
  EXPECT_EQ(EntryFlags(a, xRef) & orfDead, 0u);

  EXPECT_TRUE(a->ProxyOps()->SetTargetRef(a, nullptr, TRUE));
  EXPECT_EQ(a->GetMdProxy()->target, 0);
  EXPECT_NE(EntryFlags(a, xRef) & orfDead, 0u);
  history_->Undo();
  EXPECT_EQ(a->GetMdProxy()->target, xRef);
  EXPECT_EQ(Target(a), x->GetMdGeom());
  EXPECT_EQ(EntryFlags(a, xRef) & orfDead, 0u);

  // Another target replaces X; undo gives X back.
  auto* y = NewUnit<auActBox>("auActBox", g, "Y");
  EXPECT_TRUE(a->ProxyOps()->SetTargetRef(a, y, TRUE));
  EXPECT_EQ(Target(a), y->GetMdGeom());
  history_->Undo();
  EXPECT_EQ(a->GetMdProxy()->target, xRef);
  EXPECT_EQ(Target(a), x->GetMdGeom());

  // Not undoable: cleared at once.
  EXPECT_TRUE(a->ProxyOps()->SetTargetRef(a, nullptr, FALSE));
  EXPECT_EQ(a->GetMdProxy()->target, 0);
}

// The children of parent, by name.
std::vector<std::string> Children(frObject* parent) {
  std::vector<std::string> names;
  for (frObject* c = parent->Ops()->GetDownObj(parent); c; c = c->Ops()->GetRightObj(c)) {
    CHAR name[kIdentSize] = "";
    c->Ops()->GetName(c, name);
    names.push_back(name);
  }
  return names;
}

// Message 51 puts a new proxy of the target given last under the unit, in
// one undo step; a target the new proxy refuses (the unit itself, whose
// tree would hold it) leaves the unit's children as they were.
TEST_F(ProxyUnitTest, MessageFiftyOnePutsAProxyOfTheTargetUnderTheUnit) {
  auGeometry* g = NewUnit("auGeometry", nullptr, "G");
  auto* x = NewUnit<auActBox>("auActBox", g, "X");
  g->Ops()->HandleMessage(g, 51, 0, 0, x);
  frObject* last = x->Ops()->GetRightObj(x);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Ops()->GetRightObj(last), nullptr);
  ASSERT_EQ(last->GetClass(), auProxyClass());
  EXPECT_EQ(Target(static_cast<auProxy*>(last)), x->GetMdGeom());
  history_->Undo();
  EXPECT_EQ(Children(g), std::vector<std::string>{"X"});

  const std::string before = Log();
  g->Ops()->HandleMessage(g, 51, 0, 0, g);
  EXPECT_EQ(Children(g), std::vector<std::string>{"X"});
  EXPECT_NE(Log().substr(before.size()).find("Cannot attach proxy of G to the tree under itself"),
            std::string::npos);
}

}  // namespace
