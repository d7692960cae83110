// MultiuserWorld: the class as registered, the "connect" command, the frame
// phases, the publishing of the "SharedScene" tree, the remote copies made
// from "ObjTemplate" as scripted update lists arrive (placed, moved, hidden
// and dropped), update lists that another machine could send to do harm,
// and the blocks left after a stop.
#include "core/scene/world/MultiuserWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/PoolTestKit.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/scene/world/MultiuserConnection.h"
#include "core/scene/world/Proxy.h"
#include "core/text/scKeywords.h"
#include "scene/SceneRowsKit.h"
#include "support/FakeConnection.h"
#include "support/TestMatrices.h"
#include "support/TreeKit.h"

namespace {

// Attach and detach notifications of the template's objects and their
// copies: "attach Wheel" and "detach Wheel hidden" (or "shown").
std::vector<std::string> g_muNotes;

std::string MuName(Object* o) {
  CHAR name[kIdentSize] = "";
  o->Ops()->GetName(o, name);
  return name;
}

void MuRecOnAttach(Object* self) {
  g_muNotes.push_back("attach " + MuName(self) + (self->GetFlag(mdOBJ_INVISIBLE) ? " hidden" : " shown"));
  Geometry::Methods()->OnAttach(self);
}
void MuRecOnDetach(Object* self) {
  g_muNotes.push_back("detach " + MuName(self) + (self->GetFlag(mdOBJ_INVISIBLE) ? " hidden" : " shown"));
  Geometry::Methods()->OnDetach(self);
}

spClass* MuRecGeomClass() {
  static spClass* cls = [] {
    GeometryMethods t = *Geometry::Methods();
    t.OnAttach = MuRecOnAttach;
    t.OnDetach = MuRecOnDetach;
    spClass* c = spClass::Create(MakeStaticTable(t), "MuRecGeom", "Geometry", sizeof(Geometry), nullptr);
    c->superClass = GeometryClass();
    return c;
  }();
  return cls;
}

// A fake multiuser world "World" in a pool with its reference table:
//   World > SharedScene (at 10 0 0) > A (1 2 3 relative, 11 2 3 absolute) > A1
//                                   > P (a proxy of Car)
//         > ObjTemplate > Car (hidden) > Wheel (hidden)
//                       > Tree
class MultiuserWorldTest : public testing::Test {
 protected:
  MultiuserWorldTest() {
    g_muNotes.clear();
    FakeConnection::current = &conn_;
    ModelArrayClassDesc()->vtbl->New(ModelArrayClassDesc(), pool_);
    spClass* tables = h_.Find("spObjRefTable");
    pool_->root1 = static_cast<spObjRefTable*>(static_cast<void*>(tables->vtbl->New(tables, pool_)));
    world_ = New<MultiuserWorld>(FakeMultiuserWorldClass(), "World");
    shared_ = New<Geometry>(GeometryClass(), "SharedScene", world_);
    shared_->absMat = TestTranslation(10, 0, 0);
    a_ = New<Geometry>(GeometryClass(), "A", shared_);
    a_->relMat = TestTranslation(1, 2, 3);
    a_->absMat = TestTranslation(11, 2, 3);
    a1_ = New<Geometry>(GeometryClass(), "A1", a_);
    proxy_ = New<Proxy>(ProxyClass(), "P", shared_);
    tmpl_ = New<Geometry>(GeometryClass(), "ObjTemplate", world_);
    car_ = New<Geometry>(MuRecGeomClass(), "Car", tmpl_);
    car_->SetFlag(mdOBJ_INVISIBLE);
    Geometry* wheel = New<Geometry>(MuRecGeomClass(), "Wheel", car_);
    wheel->SetFlag(mdOBJ_INVISIBLE);
    New<Geometry>(MuRecGeomClass(), "Tree", tmpl_);
    spObjRefTable* refs = ObjRefTableOfPool(pool_);
    proxy_->target = refs->Ops()->NewHandleRef(refs, proxy_, car_);
  }
  ~MultiuserWorldTest() override {
    Phase(wpStop);  // no connection object outlives the test
    MultiuserWorld::SetRemoteCap(1000);
  }

  template <class T>
  T* New(spClass* cls, const char* name, Object* parent = nullptr) {
    return NewNamedInTree<T>(cls, pool_, name, parent);
  }

  void Phase(INT32 phase) { world_->Ops()->DoPhase(world_, phase); }
  // One frame of the view: updates in, the scene, placements out.
  void Frame() {
    Phase(wpPreUpdate);
    Phase(wpPreRender);
    Phase(wpPostRender);
  }
  BOOL Command(const char* command, const char* params) {
    KeywordVal* list = KvalParse(pool_, params);
    const BOOL answer = world_->Ops()->OnCommand(world_, command, nullptr, list, nullptr);
    if (list) pool_->vtbl->ReleaseBlock(pool_, list);
    return answer;
  }
  std::string ServerName() {
    StrTable* table = StrTableOfPool(pool_);
    const CHAR* text = world_->serverName ? table->Ops()->GetPtr(table, world_->serverName) : nullptr;
    return text ? text : "";
  }

  std::vector<MultiuserSharedObj> Entries() const {
    std::vector<MultiuserSharedObj> out;
    if (uArray* a = world_->pSharedObjArray)
      for (INT32 i = 0; i < a->GetNumElements(); ++i)
        out.push_back(*static_cast<MultiuserSharedObj*>(a->Ops()->GetElemPtr(a, i)));
    return out;
  }
  INT32 RemoteEntries() const {
    INT32 n = 0;
    for (const MultiuserSharedObj& e : Entries()) n += e.local ? 0 : 1;
    return n;
  }
  // The copy standing for a remote identifier, or null.
  Geometry* CopyOf(UINT32 id) const {
    for (const MultiuserSharedObj& e : Entries()) {
      MultiuserGeometry* s = MultiuserHandles::Shared(e.sharedObj);
      if (!e.local && s && s->GetID() == id) return e.geometry;
    }
    return nullptr;
  }
  INT32 ClonesUnder(Object* parent) const {
    INT32 n = 0;
    for (Object* o = parent->GetChild(); o; o = o->GetNext()) n += MuName(o) == "Clone" ? 1 : 0;
    return n;
  }
  // Started and connected, with the notes and the log of the start cleared.
  void Start() {
    Phase(wpStart);
    conn_.log.clear();
    g_muNotes.clear();
  }

  PoolHost h_;
  Pool* pool_ = h_.NewPool();
  FakeConnection conn_;
  MultiuserWorld* world_;
  Geometry* shared_;
  Geometry* a_;
  Geometry* a1_;
  Proxy* proxy_;
  Geometry* tmpl_;
  Geometry* car_;
};

TEST_F(MultiuserWorldTest, RegisteredClass) {
  EXPECT_EQ(h_.Find("MultiuserWorld"), MultiuserWorldClass());
  EXPECT_EQ(MultiuserWorldClass()->instanceSize, 288u);
  ASSERT_NE(MultiuserWorldClass()->guid.get(), nullptr);
  EXPECT_EQ(std::memcmp(MultiuserWorldClass()->guid.get(), &CLSID_MultiuserWorld, sizeof(GUID)), 0);
  UINT32 slots = 0;
  ASSERT_TRUE(MethodTableSlots(MultiuserWorld::Methods(), &slots));
  EXPECT_EQ(slots, static_cast<UINT32>(methNumMultiuserWorld));
  EXPECT_NE(WorldOpsOf(world_), nullptr);
  EXPECT_TRUE(world_->connectOnStartup);
  EXPECT_EQ(world_->pServer, 0u);
  EXPECT_EQ(world_->pService, 0u);
}

// The command on the class itself, whose ConnectToServer connects nothing.
TEST_F(MultiuserWorldTest, ConnectCommand) {
  spClass* cls = MultiuserWorldClass();
  world_ = static_cast<MultiuserWorld*>(cls->vtbl->New(cls, pool_));
  struct Case {
    const char* command;
    const char* params;
    BOOL answer;
    const char* server;  // serverName afterwards
    INT32 port, game;
  };
  // clang-format off
  const Case cases[] = {
  //  command       params                                        answer  server      port  game
    {"connect",    "x ipaddr=10.0.0.1",                           TRUE,   "10.0.0.1", 2000, 0},
    {"CONNECT",    "x ipaddr=host.example port=3000 game=7",      TRUE,   "host.example", 3000, 7},
    {"connect",    "x port=5 game=6",                             FALSE,  "host.example", 3000, 7},
    {"disconnect", "x ipaddr=10.0.0.2",                           FALSE,  "host.example", 3000, 7},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.params);
    EXPECT_EQ(Command(c.command, c.params), c.answer);
    EXPECT_EQ(ServerName(), c.server);
    EXPECT_EQ(world_->port, c.port);
    EXPECT_EQ(world_->gameID, c.game);
    EXPECT_EQ(world_->pServer, 0u);
  }
  // DoCommand does nothing, not even the verbs of a world.
  world_->Ops()->DoCommand(world_, "connect ipaddr=10.9.9.9 port=1");
  EXPECT_EQ(ServerName(), "host.example");
  EXPECT_EQ(world_->port, 3000);
}

TEST_F(MultiuserWorldTest, SecondConnectDisconnectsFirst) {
  conn_.frames = {{FakeUpdateEntry::At(5, 0, "Car")}};
  Start();
  Frame();
  ASSERT_EQ(ClonesUnder(world_), 1);
  conn_.log.clear();
  ASSERT_TRUE(Command("connect", "x ipaddr=b"));
  const std::vector<std::string> want = {
      "obj5 Delete 1",    "obj9001 Withdraw", "obj9001 Delete 1", "obj9002 Withdraw",
      "obj9002 Delete 1", "obj9003 Withdraw", "obj9003 Delete 1", "service Disconnect",
      "service Delete 1", "server Delete 1",  "connect"};
  std::vector<std::string> got(conn_.log.begin(), conn_.log.begin() + static_cast<long>(want.size()));
  EXPECT_EQ(got, want);
  // The first connection's copy left the scene: a frame copies it once.
  Frame();
  EXPECT_EQ(ClonesUnder(world_), 1);
  EXPECT_EQ(RemoteEntries(), 1);
}

TEST_F(MultiuserWorldTest, Phases) {
  world_->lastRolloverGeom = a_;
  Phase(wpStart);
  EXPECT_NE(world_->pSharedObjArray.get(), nullptr);
  EXPECT_EQ(world_->lastRolloverGeom.get(), nullptr);  // the world's start ran
  ASSERT_FALSE(conn_.log.empty());
  EXPECT_EQ(conn_.log.front(), "connect");
  EXPECT_EQ(Entries().size(), 3u);  // the array was there before the connection filled it

  conn_.frames = {{}};
  conn_.log.clear();
  Phase(wpPreUpdate);
  EXPECT_EQ(conn_.log, (std::vector<std::string>{"service GetUpdateList", "list GetCount"}));
  conn_.log.clear();
  Phase(wpPostRender);
  EXPECT_TRUE(conn_.log.empty());
  Phase(wpPreRender);
  EXPECT_EQ(conn_.Calls("obj9001 Send").size(), 1u);

  conn_.log.clear();
  Phase(wpStop);
  EXPECT_EQ(conn_.Calls("service").front(), "service Disconnect");
  EXPECT_FALSE(conn_.ServiceAlive());
  EXPECT_FALSE(conn_.ServerAlive());
  EXPECT_EQ(conn_.LiveShared(), 0);
  EXPECT_EQ(world_->pSharedObjArray.get(), nullptr);
  EXPECT_EQ(world_->pServer, 0u);

  // Without connectOnStartup the start connects nothing; without a service
  // the frame phases ask nothing.
  world_->connectOnStartup = FALSE;
  conn_.log.clear();
  Phase(wpStart);
  Frame();
  EXPECT_TRUE(conn_.log.empty());
  Phase(wpStop);
}

TEST_F(MultiuserWorldTest, PublishesTheSharedScene) {
  Start();
  // Reconnect to see the publishing calls from the start.
  conn_.log.clear();
  ASSERT_TRUE(Command("connect", "x ipaddr=a"));
  const std::string idA = std::to_string(a_->id), idA1 = std::to_string(a1_->id),
                    idP = std::to_string(proxy_->id);
  EXPECT_EQ(conn_.Calls("service NewLocalObject"),
            (std::vector<std::string>{"service NewLocalObject 1 " + idA, "service NewLocalObject 1 " + idA1,
                                      "service NewLocalObject 1 " + idP}));
  EXPECT_EQ(conn_.Calls("obj9004"),
            (std::vector<std::string>{"obj9004 SetPosition 11 2 3", "obj9004 SetRotation 1 0 0 0 1 0 0 0 1",
                                      "obj9004 SetName A", "obj9004 Initialize"}));
  EXPECT_EQ(conn_.Calls("obj9006 SetName"), (std::vector<std::string>{"obj9006 SetName Car"}));
  const std::vector<MultiuserSharedObj> entries = Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].geometry.get(), a_);
  EXPECT_TRUE(entries[0].local);
  EXPECT_FALSE(entries[0].needsPlacing);
  EXPECT_FALSE(entries[0].unseen);

  // Each frame: the relative matrix, then send.
  a_->relMat = TestTranslation(4, 5, 6);
  conn_.log.clear();
  Phase(wpPreRender);
  EXPECT_EQ(conn_.Calls("obj9004"),
            (std::vector<std::string>{"obj9004 SetPosition 4 5 6", "obj9004 SetRotation 1 0 0 0 1 0 0 0 1",
                                      "obj9004 Send"}));
  EXPECT_EQ(conn_.Calls("obj9005 Send").size(), 1u);
}

TEST_F(MultiuserWorldTest, RemoteObjectBecomesAPlacedClone) {
  Start();
  conn_.frames = {{FakeUpdateEntry::At(5, 0, "Car", 1, 2, 3), FakeUpdateEntry::At(6, 0, "Boat")},
                  {FakeUpdateEntry::At(5, 0, "Car", 7, 8, 9), FakeUpdateEntry::At(6, 0, "Boat")}};
  Phase(wpPreUpdate);
  Geometry* copy = CopyOf(5);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(MuName(copy), "Clone");
  EXPECT_EQ(copy->GetParent(), world_);
  EXPECT_TRUE(copy->IsVisible());
  EXPECT_EQ(copy->relMat.mX, 1);
  EXPECT_EQ(copy->relMat.mZ, 3);
  // Each object of the copy is shown and told once that it is attached.
  EXPECT_EQ(g_muNotes, (std::vector<std::string>{"attach Clone shown", "attach Wheel shown"}));
  EXPECT_TRUE(car_->GetFlag(mdOBJ_INVISIBLE));  // the template stays as it was
  EXPECT_EQ(conn_.Calls("obj5"),
            (std::vector<std::string>{"obj5 SetPosition* 1 2 3", "obj5 SetRotation* 1 0 0 0 1 0 0 0 1",
                                      "obj5 SetName Car", "obj5 SetParentID 0"}));
  // "Boat" names nothing of the template: no copy, and it is tried again.
  EXPECT_EQ(conn_.Calls("service NewRemoteObject"),
            (std::vector<std::string>{"service NewRemoteObject 1 5"}));
  conn_.log.clear();
  Phase(wpPreUpdate);
  EXPECT_EQ(conn_.Calls("list GetName 1").size(), 1u);
  EXPECT_TRUE(conn_.Calls("service NewRemoteObject").empty());
  // The update moved the copy.
  EXPECT_EQ(CopyOf(5), copy);
  EXPECT_EQ(copy->relMat.mX, 7);
  EXPECT_EQ(copy->relMat.mZ, 9);
  EXPECT_EQ(RemoteEntries(), 1);

  // A service that answers no shared object makes no copy either; the entry
  // is asked for again in the next frame.
  conn_.frames = {{FakeUpdateEntry::At(5, 0, "Car"), FakeUpdateEntry::At(7, 0, "Tree")}};
  conn_.played = 0;
  conn_.refuseRemote = true;
  Phase(wpPreUpdate);
  EXPECT_EQ(CopyOf(7), nullptr);
  conn_.refuseRemote = false;
  Phase(wpPreUpdate);
  EXPECT_NE(CopyOf(7), nullptr);
}

// A child listed before or after its parent is attached below the parent's
// copy; the parent goes under the world.
TEST_F(MultiuserWorldTest, ChildIsPlacedAfterItsParentInEitherOrder) {
  const FakeFrame orders[] = {
      {FakeUpdateEntry::At(7, 0, "Car"), FakeUpdateEntry::At(8, 7, "Tree")},
      {FakeUpdateEntry::At(8, 7, "Tree"), FakeUpdateEntry::At(7, 0, "Car")},
  };
  for (const FakeFrame& frame : orders) {
    SCOPED_TRACE(frame[0].id);
    Start();
    conn_.frames = {frame};
    conn_.played = 0;
    Phase(wpPreUpdate);
    Geometry* parent = CopyOf(7);
    Geometry* child = CopyOf(8);
    ASSERT_TRUE(parent && child);
    EXPECT_EQ(parent->GetParent(), world_);
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_TRUE(child->IsVisible());
    for (const MultiuserSharedObj& e : Entries()) EXPECT_FALSE(e.needsPlacing);
    Phase(wpStop);
  }
}

// The list names every object; one that it no longer names leaves with the
// copies below it. Local entries are never listed and never go.
TEST_F(MultiuserWorldTest, VanishedObjectLeavesWithTheCopiesBelowIt) {
  Start();
  conn_.frames = {{FakeUpdateEntry::At(7, 0, "Car"), FakeUpdateEntry::At(8, 7, "Tree"),
                   FakeUpdateEntry::At(9, 0, "Tree")},
                  {FakeUpdateEntry::At(8, 7, "Tree"), FakeUpdateEntry::At(9, 0, "Tree")}};
  Phase(wpPreUpdate);
  ASSERT_EQ(RemoteEntries(), 3);
  Geometry* nine = CopyOf(9);
  g_muNotes.clear();
  conn_.log.clear();
  const INT32 blocks = h_.LiveBlocks();
  Phase(wpPreUpdate);
  // 7 went, and 8 with it although it is still listed: its copy was below.
  EXPECT_EQ(g_muNotes,
            (std::vector<std::string>{"detach Clone hidden", "detach Clone hidden", "detach Wheel hidden"}));
  EXPECT_EQ(conn_.Calls("obj"), (std::vector<std::string>{"obj8 Delete 1", "obj7 Delete 1"}));
  EXPECT_EQ(RemoteEntries(), 1);
  EXPECT_EQ(CopyOf(9), nine);
  EXPECT_EQ(Entries().size(), 4u);
  EXPECT_EQ(ClonesUnder(world_), 1);
  EXPECT_EQ(conn_.LiveShared(), 4);
  EXPECT_LT(h_.LiveBlocks(), blocks);  // the dropped copies were released

  // An empty list: every remote object goes, the locals stay.
  conn_.frames = {{}};
  conn_.played = 0;
  Phase(wpPreUpdate);
  EXPECT_EQ(RemoteEntries(), 0);
  EXPECT_EQ(Entries().size(), 3u);
  EXPECT_EQ(ClonesUnder(world_), 0);
}

// Parent links that would loop or name nothing: every copy ends up in the
// world's tree, below the world, without a cycle.
TEST_F(MultiuserWorldTest, ParentLinksFromTheListCannotLoop) {
  Start();
  // clang-format off
  conn_.frames = {{
      FakeUpdateEntry::At(20, 20, "Car"),   // itself
      FakeUpdateEntry::At(21, 22, "Car"),   // a two-cycle
      FakeUpdateEntry::At(22, 21, "Tree"),
      FakeUpdateEntry::At(23, 24, "Car"),   // a three-cycle
      FakeUpdateEntry::At(24, 25, "Tree"),
      FakeUpdateEntry::At(25, 23, "Car"),
      FakeUpdateEntry::At(26, 999, "Tree"), // no such entry
  }};
  // clang-format on
  Phase(wpPreUpdate);
  struct Want {
    UINT32 id;
    UINT32 parent;  // the id whose copy is the parent, 0 the world
  };
  const Want wants[] = {{20, 0}, {22, 0}, {21, 22}, {25, 0}, {24, 25}, {23, 24}, {26, 0}};
  for (const Want& w : wants) {
    SCOPED_TRACE(w.id);
    Geometry* copy = CopyOf(w.id);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetParent(), w.parent ? static_cast<Object*>(CopyOf(w.parent)) : world_);
    EXPECT_TRUE(copy->IsVisible());
  }
}

TEST_F(MultiuserWorldTest, UntrustedNumbersNamesAndCounts) {
  Start();
  const UINT32 nan = 0x7FC00000, inf = 0x7F800000;
  FakeUpdateEntry badPosition = FakeUpdateEntry::At(30, 0, "Car");
  badPosition.position[1] = nan;
  FakeUpdateEntry badRotation = FakeUpdateEntry::At(31, 0, "Car");
  badRotation.rotation[4] = inf;
  FakeUpdateEntry longName = FakeUpdateEntry::At(32, 0, std::string(256, 'N'));
  conn_.frames = {{badPosition, badRotation, longName, FakeUpdateEntry::At(33, 0, "Car"),
                   FakeUpdateEntry::At(33, 0, "Car")}};
  Phase(wpPreUpdate);
  EXPECT_EQ(CopyOf(30), nullptr);
  EXPECT_EQ(CopyOf(31), nullptr);
  EXPECT_EQ(CopyOf(32), nullptr);
  // Listed twice: one copy.
  EXPECT_EQ(conn_.Calls("service NewRemoteObject"),
            (std::vector<std::string>{"service NewRemoteObject 1 33"}));
  EXPECT_EQ(RemoteEntries(), 1);

  // Finite numbers: the waiting entries are copied; a later non-finite
  // update leaves the copy where it was.
  conn_.frames = {{FakeUpdateEntry::At(30, 0, "Car", 4, 5, 6), FakeUpdateEntry::At(31, 0, "Car"),
                   FakeUpdateEntry::At(33, 0, "Car")},
                  {badPosition, badRotation, FakeUpdateEntry::At(33, 0, "Car")}};
  conn_.played = 0;
  Phase(wpPreUpdate);
  ASSERT_NE(CopyOf(30), nullptr);
  ASSERT_NE(CopyOf(31), nullptr);
  Phase(wpPreUpdate);
  EXPECT_EQ(CopyOf(30)->relMat.mY, 5);
  EXPECT_FALSE(std::isinf(CopyOf(31)->relMat.mYY));

  // A negative count reads as none: nothing else is asked of the list.
  conn_.hasCountOverride = true;
  conn_.countOverride = -5;
  conn_.log.clear();
  Phase(wpPreUpdate);
  EXPECT_EQ(conn_.Calls("list"), (std::vector<std::string>{"list GetCount"}));
}

// The name buffer comes back with no terminator anywhere: it is read as its
// first 255 characters, and a name of that length is passed on whole.
TEST_F(MultiuserWorldTest, NameWithoutTerminatorReadsAs255Characters) {
  Start();
  // A template object whose name is 255 characters long, set in the string
  // table directly (names set through SetName are shorter).
  const std::string longName(255, 'N');
  StrTable* table = StrTableOfPool(pool_);
  strHandle handle = 0;
  table->Ops()->Add(table, longName.c_str(), &handle);
  ASSERT_NE(handle, 0u);
  Geometry* tree = static_cast<Geometry*>(tmpl_->Ops()->HFind(tmpl_, "Tree", GeometryClass()));
  ASSERT_NE(tree, nullptr);
  tree->hName = handle;
  conn_.frames = {{FakeUpdateEntry::At(40, 0, longName + "Z")}};
  Phase(wpPreUpdate);
  ASSERT_NE(CopyOf(40), nullptr);
  EXPECT_EQ(conn_.Calls("obj40 SetName"), (std::vector<std::string>{"obj40 SetName " + longName}));
}

// Identifiers beyond the cap of remote entries wait until there is room.
TEST_F(MultiuserWorldTest, RemoteEntriesAreCapped) {
  MultiuserWorld::SetRemoteCap(2);
  Start();
  conn_.frames = {{FakeUpdateEntry::At(50, 0, "Car"), FakeUpdateEntry::At(51, 0, "Car"),
                   FakeUpdateEntry::At(52, 0, "Car")},
                  {FakeUpdateEntry::At(51, 0, "Car"), FakeUpdateEntry::At(52, 0, "Car")}};
  Phase(wpPreUpdate);
  EXPECT_NE(CopyOf(50), nullptr);
  EXPECT_NE(CopyOf(51), nullptr);
  EXPECT_EQ(CopyOf(52), nullptr);
  EXPECT_EQ(RemoteEntries(), 2);
  // 50 goes in this frame, after the list was read: 52 still waits.
  Phase(wpPreUpdate);
  EXPECT_EQ(CopyOf(50), nullptr);
  EXPECT_EQ(CopyOf(52), nullptr);
  Phase(wpPreUpdate);
  EXPECT_NE(CopyOf(52), nullptr);
  EXPECT_EQ(RemoteEntries(), 2);
}

// From before the start to after the stop, through copies, drops and a
// second connect, the heap holds the same blocks and the connection no
// objects.
TEST_F(MultiuserWorldTest, StopLeavesNoBlocksBehind) {
  const INT32 before = h_.LiveBlocks();
  conn_.frames = {{FakeUpdateEntry::At(7, 0, "Car"), FakeUpdateEntry::At(8, 7, "Tree")},
                  {FakeUpdateEntry::At(8, 7, "Tree"), FakeUpdateEntry::At(9, 0, "Car")}};
  Phase(wpStart);
  Frame();
  Frame();
  ASSERT_TRUE(Command("connect", "x ipaddr=b"));
  conn_.played = 0;
  Frame();
  EXPECT_EQ(ClonesUnder(world_), 1);
  Phase(wpStop);
  EXPECT_EQ(conn_.LiveShared(), 0);
  EXPECT_EQ(ClonesUnder(world_), 0);
  EXPECT_EQ(h_.LiveBlocks(), before);
  EXPECT_EQ(MultiuserHandles::Count(), 0);
}

// A copy of a connected world holds none of the original's run-time state:
// releasing it leaves the original connected with its array. A world
// released while connected deletes its connection's objects and frees its
// array.
TEST_F(MultiuserWorldTest, CopiesAndReleaseWhileConnected) {
  const INT32 before = h_.LiveBlocks();
  conn_.frames = {{FakeUpdateEntry::At(7, 0, "Car")}};
  Start();
  Frame();
  ASSERT_NE(world_->pServer, 0u);
  ASSERT_NE(world_->pSharedObjArray, nullptr);
  auto* copy = static_cast<MultiuserWorld*>(spHandle::CopyObject(world_, pool_, spCOPYINSTANCE));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->pServer, 0u);
  EXPECT_EQ(copy->pService, 0u);
  EXPECT_EQ(copy->pSharedObjArray, nullptr);
  EXPECT_EQ(copy->pSharedScene, nullptr);
  EXPECT_EQ(copy->pObjTemplate, nullptr);
  copy->vtbl->Release(copy);
  EXPECT_TRUE(conn_.ServerAlive());
  EXPECT_TRUE(conn_.ServiceAlive());
  ASSERT_NE(world_->pSharedObjArray, nullptr);
  EXPECT_NE(FindLiveBlock(pool_->heap, world_->pSharedObjArray.get()), nullptr);
  Frame();
  EXPECT_EQ(RemoteEntries(), 1);

  // A second world, started (connected) and released without a stop.
  auto* other = New<MultiuserWorld>(FakeMultiuserWorldClass(), "Other");
  FakeConnection second;
  FakeConnection::current = &second;
  other->Ops()->DoPhase(other, wpStart);
  ASSERT_TRUE(second.ServerAlive());
  other->vtbl->Release(other);
  EXPECT_FALSE(second.ServerAlive());
  EXPECT_FALSE(second.ServiceAlive());
  EXPECT_EQ(second.LiveShared(), 0);
  FakeConnection::current = &conn_;
  Phase(wpStop);
  EXPECT_EQ(MultiuserHandles::Count(), 0);
  EXPECT_EQ(h_.LiveBlocks(), before);
}

}  // namespace
