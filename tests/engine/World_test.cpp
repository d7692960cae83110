// World: the class as registered, the start phase on a package of models
// (geometries attached, the background sound played, the background shown,
// the sound service's listener), the command verbs through DoCommand, the
// location check of the package's URL, the mouse ray of a frame and the
// ray-hit records, and the parameter list that OnPreload always frees.
#include "core/scene/world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/files/Document.h"
#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/scene/behaviors/BeTask.h"
#include "core/scene/meshes/Material.h"
#include "core/sound/Sound.h"
#include "core/sound/wave.h"
#include "core/spHandleTestKit.h"
#include "core/text/scKeywords.h"
#include "engine/spClassRegistry.h"
#include "platform/Paths.h"
#include "script/ScriptSvc.h"
#include "script/scSystem.h"
#include "support/FileTestHost.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestHost.h"
#include "support/TestView.h"

namespace {

// What the recording classes below saw, in order, and how they answer.
struct WorldTestRecord {
  std::vector<std::string> log;
  std::vector<UINT32> playRecord;  // the words of the last PlayEx record
  BOOL assetAnswer = TRUE;
  INT32 assetRaise = 0;  // AssetValid raises this code when not 0
  BOOL taskAnswer = TRUE;
  INT32 taskRaise = 0;  // the task's OnCommand raises this code when not 0
};
WorldTestRecord g_world;

std::string WorldTestName(Object* o) {
  CHAR name[kIdentSize] = {};
  o->Ops()->GetName(o, name);
  return name;
}

// A world that records DoPlay and AssetValid.
BOOL RecWorldDoPlay(Geometry* self, Package*, KeywordVal*, fiFile*) {
  g_world.log.push_back(WorldTestName(self) + " DoPlay");
  return TRUE;
}
BOOL RecWorldAssetValid(World*, const CHAR* protocol, const CHAR* hostname, const CHAR* fullurl) {
  g_world.log.push_back(std::string("AssetValid ") + protocol + "|" + (hostname ? hostname : "null") + "|" +
                        fullurl);
  if (g_world.assetRaise) exTHROW(g_world.assetRaise);
  return g_world.assetAnswer;
}
spClass* RecWorldClass() {
  static spClass* cls = [] {
    WorldMethods t = *World::Methods();
    t.DoPlay = RecWorldDoPlay;
    t.AssetValid = RecWorldAssetValid;
    spClass* c = spClass::Create(MakeStaticTable(t), "RecWorld", "World", sizeof(World), nullptr);
    c->superClass = WorldClass();
    return c;
  }();
  return cls;
}

// A geometry that records the commands it receives.
BOOL RecGeomOnCommand(Object* self, const CHAR* command, Package*, KeywordVal*, fiFile*) {
  g_world.log.push_back(WorldTestName(self) + " " + command);
  return TRUE;
}
spClass* RecGeomClass() {
  static spClass* cls = [] {
    GeometryMethods t = *Geometry::Methods();
    t.OnCommand = RecGeomOnCommand;
    spClass* c = spClass::Create(MakeStaticTable(t), "RecGeom", "Geometry", sizeof(Geometry), nullptr);
    c->superClass = GeometryClass();
    return c;
  }();
  return cls;
}

// A sound that records PlayEx and the record it was given.
BOOL RecSoundPlayEx(Sound* self, WavePlayRec* parms) {
  g_world.log.push_back(WorldTestName(self) + " PlayEx");
  const auto* words = reinterpret_cast<const UINT32*>(parms);
  g_world.playRecord.assign(words, words + sizeof(WavePlayRec) / 4);
  return TRUE;
}
spClass* RecSoundClass() {
  static spClass* cls = [] {
    SoundMethods t = *Sound::Methods();
    t.PlayEx = RecSoundPlayEx;
    spClass* c = spClass::Create(MakeStaticTable(t), "RecSound", "Sound", sizeof(Sound), nullptr);
    c->superClass = SoundClass();
    return c;
  }();
  return cls;
}

// A task that records the commands it is offered and answers or raises.
BOOL RecTaskOnCommand(Object*, const CHAR* command, Package*, KeywordVal*, fiFile*) {
  g_world.log.push_back(std::string("task ") + command);
  if (g_world.taskRaise) exTHROW(g_world.taskRaise);
  return g_world.taskAnswer;
}
spClass* RecTaskClass() {
  static spClass* cls = [] {
    BeTaskMethods t = *BeTask::Methods();
    t.OnCommand = RecTaskOnCommand;
    spClass* c = spClass::Create(MakeStaticTable(t), "RecTask", "BeTask", sizeof(BeTask), nullptr);
    c->superClass = BeTaskClass();
    return c;
  }();
  return cls;
}

// The system module's DumpTree, recorded.
void RecDumpTree(scSystem*, Object* obj) { g_world.log.push_back("DumpTree " + WorldTestName(obj)); }

// A whole host with a view and its recording device, and a package in an
// open package file whose pool holds: the world "World" (a RecWorld), the
// geometries "A" and "B", the sounds "BackgroundSound" and "Other", and the
// materials "Background" and "Other", in that order; two geometries named
// "Door" wait outside the package, one for each of A and B.
class WorldTest : public testing::Test {
 protected:
  WorldTest() : host_(spInstance::Create()) {
    host_->Init();
    spClassTable* t = host_->GetSpClassTable();
    t->Ops()->InitAuthoringClasses(t);
    g_world = WorldTestRecord{};
    device_ = std::make_unique<RecordingRenderDevice>(host_);
    view_ = std::make_unique<TestView>(host_, spInstance::GetPool(host_), device_->device());

    dir_ = NewTempFolder("world-");
    mmSys* mm = host_->GetMmSys();
    Pool* dirPool = mm->vtbl->NewPool(mm);
    StrTableClassDesc()->vtbl->New(StrTableClassDesc(), dirPool);
    FileTable* files = host_->GetFiletbl();
    const std::string path = platform::EnginePath((dir_ / "w.kep").c_str());
    file_ = files->Ops()->CreatePackage(files, path.c_str(), dirPool);
    auto* doc = static_cast<Document*>(DocumentClass()->vtbl->New(DocumentClass(), dirPool));
    file_->document = doc;
    pool_ = file_->vtbl->NewPool(file_);
    pkg_ = static_cast<Package*>(PackageClass()->vtbl->New(PackageClass(), dirPool));
    pkg_->Ops()->Attach(pkg_, doc);
    pkg_->SetPool(pool_);

    world_ = New<World>(RecWorldClass(), "World");
    a_ = New<Geometry>(GeometryClass(), "A");
    b_ = New<Geometry>(GeometryClass(), "B");
    bgSound_ = New<Sound>(RecSoundClass(), "BackgroundSound");
    otherSound_ = New<Sound>(RecSoundClass(), "Other");
    bgImage_ = New<Material>(MaterialClass(), "Background");
    otherImage_ = New<Material>(MaterialClass(), "Other");
    for (spHandle* m :
         std::initializer_list<spHandle*>{world_, a_, b_, bgSound_, otherSound_, bgImage_, otherImage_})
      pool_->root2 = pool_->root2->Ops()->AddModel(pool_->root2, m);
    door1_ = New<Geometry>(RecGeomClass(), "Door");
    door2_ = New<Geometry>(RecGeomClass(), "Door");
  }
  ~WorldTest() override {
    view_.reset();
    device_.reset();
    file_->vtbl->Close(file_);
    host_->vtbl->Release(host_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  template <class T>
  T* New(spClass* cls, const CHAR* name) {
    auto* o = static_cast<T*>(cls->vtbl->New(cls, pool_));
    o->Ops()->SetName(o, name);
    return o;
  }
  // world > [A > Door, B > Door]: Attach makes a first child, so B goes first.
  void BuildTree() {
    b_->Ops()->Attach(b_, world_);
    a_->Ops()->Attach(a_, world_);
    door1_->Ops()->Attach(door1_, a_);
    door2_->Ops()->Attach(door2_, b_);
  }
  void SetUrl(const std::string& url) {
    Pool* pool = PoolOf(pkg_);
    auto* text =
        static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(url.size() + 1), FourCC("Str ")));
    std::memcpy(text, url.c_str(), url.size() + 1);
    pkg_->url = text;
  }
  std::vector<std::string> TakeLog() {
    std::vector<std::string> log;
    log.swap(g_world.log);
    return log;
  }
  INT32 LiveBlocks() const {
    INT32 n = 0;
    mmBlockWalker walk(host_->GetMmSys()->heap);
    while (mmBlockHeader* h = walk.Next())
      if (h->refCount) ++n;
    return n;
  }

  spInstance* host_;
  std::unique_ptr<RecordingRenderDevice> device_;
  std::unique_ptr<TestView> view_;
  std::filesystem::path dir_;
  KepFile* file_ = nullptr;
  Pool* pool_ = nullptr;
  Package* pkg_ = nullptr;
  World* world_;
  Geometry *a_, *b_, *door1_, *door2_;
  Sound *bgSound_, *otherSound_;
  Material *bgImage_, *otherImage_;
};

TEST_F(WorldTest, ClassAsRegistered) {
  spClass* cls = WorldClass();
  spClassTable* t = host_->GetSpClassTable();
  EXPECT_EQ(t->Ops()->FindClassByName(t, "World"), cls);
  EXPECT_STREQ(cls->superName.get(), "Geometry");
  EXPECT_EQ(cls->instanceSize, 252u);
  ASSERT_NE(cls->guid.get(), nullptr);
  EXPECT_EQ(std::memcmp(cls->guid.get(), &CLSID_World, sizeof(GUID)), 0);
  EXPECT_EQ(CLSID_World.Data1, 0x2EF227C2u);

  UINT32 slots = 0;
  ASSERT_TRUE(MethodTableSlots(cls->MethodTable(), &slots));
  EXPECT_EQ(slots, 113u);
  EXPECT_STREQ(spSlotList<WorldMethods>::Infos()[106].name, "DoPhase");
  EXPECT_STREQ(spSlotList<WorldMethods>::Infos()[112].name, "SetLastRolloverGeom");

  // Both handles are plain pointer fields of the layout: 244 and 248.
  auto* info = static_cast<spClassInfo*>(cls->hClassInfo.get());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->numMethods, 113);
  ASSERT_EQ(info->numHandleOffsets, 2);
  EXPECT_EQ(info->HandleOffsets()[0], PointerEntry(244));
  EXPECT_EQ(info->HandleOffsets()[1], PointerEntry(248));
}

// The start: every geometry but the world is attached, only the background
// sound plays (looping until stopped), the background material goes to the
// view, and the sound service gets its listener word and settings. A load
// command with image= and sound= picks other names.
TEST_F(WorldTest, StartLoadsThePackagesModels) {
  world_->lastRolloverGeom = a_;
  world_->Ops()->DoPhase(world_, wpStart);
  EXPECT_EQ(world_->lastRolloverGeom.get(), nullptr);
  EXPECT_EQ(a_->GetParent(), world_);
  EXPECT_EQ(b_->GetParent(), world_);
  EXPECT_EQ(world_->GetParent(), nullptr);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"BackgroundSound PlayEx"});
  std::vector<UINT32> record(12, 0);
  record[5] = 0x7FFFFFFF;
  EXPECT_EQ(g_world.playRecord, record);
  EXPECT_EQ(view_->Backgrounds(), std::vector<Material*>{bgImage_});
  wave* sound = host_->GetWave();
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->listener.word(), 1u);
  EXPECT_EQ(sound->range, 0.0f);
  EXPECT_EQ(sound->floorVolume, 0.5f);
  EXPECT_EQ(sound->panSpread, 0.0f);

  // The other phases do nothing.
  view_->ClearLog();
  for (INT32 phase : {wpPreUpdate, wpPreRender, wpPostRender, wpStop}) world_->Ops()->DoPhase(world_, phase);
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_TRUE(view_->Calls().empty());

  KeywordVal* list = KvalParse(pool_, "load image=Other sound=other");
  world_->Ops()->OnPreload(world_, pkg_, TRUE, list, nullptr);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"Other PlayEx"});
  EXPECT_EQ(view_->Backgrounds(), std::vector<Material*>{otherImage_});
}

// Each command through DoCommand, in turn on the same world: what the
// recording classes, the view and the device saw, then the view's
// performance flag, the render arguments' motion and where the first Door is.
TEST_F(WorldTest, CommandVerbs) {
  BuildTree();
  auto flag = [](INT32 bits, int on) {
    return "SetRenderFlag(" + std::to_string(bits) + ", " + std::to_string(on) + ")";
  };
  const INT32 allAA = rlFlags_ANTI_ALIAS | rlFlags_GLOBAL_AA_MEDIUM | rlFlags_GLOBAL_AA_HIGH;
  struct Case {
    const char* command;
    std::vector<std::string> seen;
    const char* state;
  };
  const Case cases[] = {
      {"remove obj=Door", {}, "perf=0 motion=0 door1=none"},
      {"remove", {}, "perf=0 motion=0 door1=none"},
      {"set AntiAlias=yes quality=low", {flag(rlFlags_ANTI_ALIAS, 1)}, "perf=0 motion=1 door1=none"},
      {"set AntiAlias=yes quality=high",
       {flag(rlFlags_ANTI_ALIAS, 1), flag(rlFlags_GLOBAL_AA_HIGH, 1), flag(rlFlags_GLOBAL_AA_MEDIUM, 0)},
       "perf=0 motion=1 door1=none"},
      {"set AntiAlias=no", {flag(allAA, 0)}, "perf=0 motion=0 door1=none"},
      {"set antialias=Y",
       {flag(rlFlags_ANTI_ALIAS, 1), flag(rlFlags_GLOBAL_AA_MEDIUM, 1), flag(rlFlags_GLOBAL_AA_HIGH, 0)},
       "perf=0 motion=1 door1=none"},
      {"set Outline=yes", {flag(rlFlags_OUTLINE, 1)}, "perf=0 motion=1 door1=none"},
      {"set Outline=maybe", {}, "perf=0 motion=1 door1=none"},
      {"ShowPerf", {}, "perf=1 motion=1 door1=none"},
      {"ShowPerf", {}, "perf=0 motion=1 door1=none"},
      {"UnloadTextures", {"UnLoadMaps(null)"}, "perf=0 motion=1 door1=none"},
      {"DumpTree", {"DumpTree World"}, "perf=0 motion=1 door1=none"},
      {"play obj=World", {"World DoPlay"}, "perf=0 motion=1 door1=none"},
      {"play obj=Door", {"Door play"}, "perf=0 motion=1 door1=none"},
      {"play obj=Nobody", {}, "perf=0 motion=1 door1=none"},
      {"ShowPerf;remove obj=B", {"AddCommand(\"remove obj=B\")"}, "perf=1 motion=1 door1=none"},
      {"unheard of", {}, "perf=1 motion=1 door1=none"},
  };
  scSystem* sys = host_->GetSystemSvc();
  const scSystemMethods* realSys = sys->Ops();
  static const scSystemMethods* recordingSys = [realSys] {
    scSystemMethods m = *realSys;
    m.DumpTree = RecDumpTree;
    return MakeStaticTable(m);
  }();
  sys->vtbl = recordingSys;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    view_->ClearLog();
    device_->ClearLog();
    world_->Ops()->DoCommand(world_, c.command);
    std::vector<std::string> seen = TakeLog();
    for (const std::string& s : view_->Calls()) seen.push_back(s);
    for (const char* op : {"SetRenderFlag", "UnLoadMaps", "SetBackImage"})
      for (const std::string& s : device_->Texts(op)) seen.push_back(s);
    EXPECT_EQ(seen, c.seen);
    char state[64];
    std::snprintf(state, sizeof state, "perf=%u motion=%d door1=%s",
                  (view_->view()->flags & cvfShowPerformance) ? 1u : 0u, view_->rargs()->motion,
                  door1_->GetParent() ? WorldTestName(door1_->GetParent()).c_str() : "none");
    EXPECT_EQ(std::string(state), c.state);
  }
  sys->vtbl = realSys;
  EXPECT_EQ(door2_->GetParent(), b_) << "only the first Door is removed";

  // A world addressed by its own name keeps the command rather than
  // forwarding it to itself without end.
  world_->Ops()->SetName(world_, "Earth");
  world_->Ops()->DoCommand(world_, "play obj=Earth");
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"Earth DoPlay"});
}

// A task that takes the command comes first; one that declines lets the
// verb run. A command that names a package never reaches it.
TEST_F(WorldTest, TheWorldsTaskHearsCommandsFirst) {
  BuildTree();
  auto* task = New<BeTask>(RecTaskClass(), "Task");
  world_->Ops()->SetTask(world_, task);
  ASSERT_NE(world_->task, 0u);
  world_->Ops()->DoCommand(world_, "remove obj=B");
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"task remove"});
  EXPECT_EQ(b_->GetParent(), world_);
  // A command naming a package is dropped before anyone hears it.
  world_->Ops()->DoCommand(world_, "load pkg=x");
  world_->Ops()->DoCommand(world_, "remove obj=B PKG");
  EXPECT_TRUE(TakeLog().empty());
  g_world.taskAnswer = FALSE;
  world_->Ops()->DoCommand(world_, "remove obj=B");
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"task remove"});
  EXPECT_EQ(b_->GetParent(), nullptr);
}

// The package's URL: the protocol and host handed to AssetValid, or no
// question at all without a ':'; a refusal loads nothing.
TEST_F(WorldTest, TheLocationIsCheckedBeforeLoading) {
  struct Case {
    const char* url;
    BOOL answer;
    const char* asked;  // null: not asked
    bool loads;
  };
  const Case cases[] = {
      {"a.kep", FALSE, nullptr, true},
      {"http://host/a.kep", TRUE, "AssetValid http|host|http://host/a.kep", true},
      {"HTTPS:///x/y", TRUE, "AssetValid HTTPS||HTTPS:///x/y", true},
      {"http:host", TRUE, "AssetValid http|host|http:host", true},
      {"file:C:\\x", TRUE, "AssetValid file|C:\\x|file:C:\\x", true},
      {"ftp://h/a", TRUE, "AssetValid ftp|//h/a|ftp://h/a", true},
      {"http://host/a.kep", FALSE, "AssetValid http|host|http://host/a.kep", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    a_->Ops()->Detach(a_);
    SetUrl(c.url);
    g_world.assetAnswer = c.answer;
    world_->Ops()->DoPhase(world_, wpStart);
    std::vector<std::string> log = TakeLog();
    std::vector<std::string> asked;
    if (c.asked) asked.push_back(c.asked);
    if (c.loads) asked.push_back("BackgroundSound PlayEx");
    EXPECT_EQ(log, asked);
    EXPECT_EQ(a_->GetParent(), c.loads ? world_ : nullptr);
  }
}

// An error raised by AssetValid passes on, with the script stack back where
// it was; a URL the script stack cannot hold counts as refused.
TEST_F(WorldTest, TheLocationCheckFailsSafely) {
  ScriptSvc* svc = host_->GetScriptSvc();
  ASSERT_NE(svc, nullptr);
  UINT8* const depth = svc->stackPtr;
  SetUrl("http://host/a.kep");
  g_world.assetRaise = 7;
  EXPECT_EQ(RaisedCode([&] { world_->Ops()->DoPhase(world_, wpStart); }), exErrReadFailed);
  EXPECT_EQ(svc->stackPtr.get(), depth);
  EXPECT_EQ(a_->GetParent(), nullptr);

  g_world.assetRaise = 0;
  TakeLog();
  SetUrl("http://host/" + std::string(kScriptStackBytes, 'x'));
  EXPECT_EQ(RaisedCode([&] { world_->Ops()->DoPhase(world_, wpStart); }), exErrNone);
  EXPECT_TRUE(TakeLog().empty()) << "neither asked nor loaded";
  EXPECT_EQ(a_->GetParent(), nullptr);
  EXPECT_EQ(svc->stackPtr.get(), depth);
}

// The mouse ray of an active view, from the device's view volume: through
// a perspective view the near and far points spread by (z + D) / D, through
// an orthographic one they keep the mouse's offset from the view axis. The
// record lives for the frame: the list step leaves it inactive.
TEST_F(WorldTest, MouseRayOfTheFrame) {
  BuildTree();
  RayHit none;
  std::memset(static_cast<void*>(&none), 0xAB, sizeof none);
  World::GetNthRayHit(world_, 0, &none);
  const std::vector<UINT8> zeros(sizeof(RayHit), 0);
  EXPECT_EQ(std::memcmp(&none, zeros.data(), sizeof none), 0) << "no records: 148 zero bytes";

  RenderArgs* args = view_->rargs();
  args->isActiveView = TRUE;
  args->mousePt[0] = 200;
  args->mousePt[1] = 100;
  rnRender* device = device_->device();
  // The 320 x 240 view: axis at (160, 120), distance 1280, hither -1120, yon 16384.
  Geometry::RenderGeometryList(world_, args);
  RayHit hit;
  World::GetNthRayHit(world_, 0, &hit);
  EXPECT_FALSE(hit.active);
  const REAL nearScale = (-1120.0f + 1280.0f) / 1280.0f, farScale = (16384.0f + 1280.0f) / 1280.0f;
  const REAL perspective[6] = {40 * nearScale, 20 * nearScale, -1120, 40 * farScale, 20 * farScale, 16384};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(hit.ray[i], perspective[i]) << i;
  EXPECT_EQ(hit.screenPt[0], 200.0f);
  EXPECT_EQ(hit.screenPt[1], 100.0f);
  for (const GeomHit& g : hit.hitRecs) {
    EXPECT_EQ(g.hitObj.word(), 0u);
    EXPECT_EQ(g.depth, 3.4028235e38f);
  }
  const std::vector<std::string> calls = device_->Texts();
  ASSERT_FALSE(calls.empty());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "BeginSortGroup()"), calls.end());
  EXPECT_EQ(calls.back(), "EndSortGroup()") << "the whole tree renders inside the group";

  device->Ops()->SetViewProject(device, TRUE, 0);
  REAL bounds[6];
  device->Ops()->GetViewBounds(device, bounds);
  args->mousePt[0] = 150;
  args->mousePt[1] = 130;
  world_->Ops()->Render(world_, args);
  World::GetNthRayHit(world_, 0, &hit);
  EXPECT_TRUE(hit.active);
  const REAL orthographic[6] = {-10, -10, bounds[2], -10, -10, bounds[5]};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(hit.ray[i], orthographic[i]) << i;

  // An inactive view records no ray.
  World::ClearRayHit(world_);
  args->isActiveView = FALSE;
  world_->Ops()->Render(world_, args);
  World::GetNthRayHit(world_, 0, &hit);
  EXPECT_FALSE(hit.active);
}

// Marking releases the ray-hit array: its block goes, and the records read
// as none.
TEST_F(WorldTest, MarkReleasesTheRayHits) {
  const REAL ray[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  World::SetRayHit(world_, ray, 1);
  ASSERT_NE(world_->hitHandle.get(), nullptr);
  EXPECT_EQ(world_->hitHandle->GetNumElements(), 4);
  RayHit hit;
  World::GetNthRayHit(world_, 1, &hit);
  EXPECT_TRUE(hit.active);
  EXPECT_EQ(hit.ray[5], 6.0f);
  EXPECT_EQ(hit.screenPt[1], 8.0f);
  World::GetNthRayHit(world_, 0, &hit);
  EXPECT_FALSE(hit.active);

  const INT32 before = LiveBlocks();
  MarkArgs args{mtMarkAll, FALSE};
  world_->vtbl->Mark(world_, &args);
  EXPECT_EQ(world_->hitHandle.get(), nullptr);
  EXPECT_EQ(LiveBlocks(), before - 1);
  World::GetNthRayHit(world_, 1, &hit);
  EXPECT_FALSE(hit.active);
}

// OnPreload frees the parameter list whatever happens: a failed arrival,
// a command that runs, and one whose handler raises (the error passes on);
// what is no list it leaves alone.
TEST_F(WorldTest, OnPreloadAlwaysFreesTheList) {
  BuildTree();
  auto* task = New<BeTask>(RecTaskClass(), "Task");
  world_->Ops()->SetTask(world_, task);
  g_world.taskAnswer = FALSE;
  const INT32 before = LiveBlocks();
  world_->Ops()->OnPreload(world_, pkg_, FALSE, KvalParse(pool_, "remove obj=A"), nullptr);
  EXPECT_EQ(LiveBlocks(), before);
  EXPECT_EQ(a_->GetParent(), world_) << "a failed arrival runs no command";
  world_->Ops()->OnPreload(world_, pkg_, TRUE, KvalParse(pool_, "remove obj=A"), nullptr);
  EXPECT_EQ(LiveBlocks(), before);
  EXPECT_EQ(a_->GetParent(), nullptr);
  g_world.taskRaise = 9;
  EXPECT_EQ(RaisedCode([&] {
              world_->Ops()->OnPreload(world_, pkg_, TRUE, KvalParse(pool_, "remove obj=B"), nullptr);
            }),
            exErrSyntax);
  EXPECT_EQ(LiveBlocks(), before);
  EXPECT_EQ(b_->GetParent(), world_);

  // Parameters that are no keyword list (a script chose them) are refused
  // by the keyword search and left alone.
  void* other = pool_->vtbl->Alloc(pool_, 64, FourCC("Blob"));
  std::memset(other, 0, 64);
  EXPECT_EQ(RaisedCode([&] { world_->Ops()->OnPreload(world_, pkg_, TRUE, other, nullptr); }),
            exErrBadAddress);
  EXPECT_EQ(LiveBlocks(), before + 1);
}

}  // namespace
