// The engine operations that the player does differently, on objects of a
// started core (a player host), each against the same operation on an
// authoring host where the difference shows: relative matrices kept as
// given, hidden trees losing their object ids, sub-tasks attached on first
// use, chunk lookups answering none, no walk over the second kind of
// reference fields, proxies placing their targets by mode, and references
// whose packages load from their URLs (relative to the package that holds
// them, unless flagged absolute). Then the component downloads: the
// folders and URLs, the site's permission and download base, and the
// restart from site version 3.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "PlayerTestKit.h"
#include "builder/blWebFile.h"
#include "core/PoolTestKit.h"
#include "core/files/Document.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spClass.h"
#include "core/net/ComponentManager.h"
#include "core/objects/ModelArray.h"
#include "core/objects/spObjRefTable.h"
#include "core/scene/behaviors/BeTask.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/world/Proxy.h"
#include "engine/spClassRegistry.h"
#include "platform/HttpClient.h"
#include "platform/Paths.h"
#include "platform/win/Registry.h"
#include "platform/win/Sync.h"
#include "player/CoreBlocks.h"
#include "player/CoreInstance.h"
#include "player/PlayerComponents.h"
#include "player/PlayerInstance.h"
#include "support/ComponentKeySetting.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHost.h"
#include "support/TestShellSite.h"
#include "support/TreeKit.h"

namespace {

fxMat4 Stretched() {
  fxMat4 m = fxIdentityMat4;
  m.Row(0)[0] = 2.0f;  // the x axis twice as long as the others
  m.Row(3)[1] = 5.0f;
  return m;
}

bool SameMat(const fxMat4& a, const fxMat4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A started core (an empty world on the recording site) and a pool of its
// engine with a reference table; objects are made in it by class.
class PlayerEngineFormsTest : public playertest::StartedCore {
 protected:
  void SetUp() override {
    StartedCore::SetUp();
    Start();
    CoreBindInstance(player());
    mmSys* mm = player()->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool_);
  }
  void TearDown() override {
    if (pool_) pool_->vtbl->Release(pool_);
    StartedCore::TearDown();
  }
  template <class T>
  T* New(spClass* cls, const char* name, Object* parent = nullptr) {
    return NewNamedInTree<T>(cls, pool_, name, parent);
  }
  spObjRefTable* Table() const { return ObjRefTableOfPool(pool_); }

  Pool* pool_ = nullptr;
};

// A core whose start found no content: the engine exists, and a test opens
// the package file itself (playertest::ViewOverPackage).
class PlayerWithoutContent : public playertest::StartedCore {
 protected:
  void SetUp() override {
    StartedCore::SetUp();
    CoreStartBlock b = site_->StartBlock("/nonexistent/folder/main.kwc");
    ASSERT_EQ(core_->vtbl->Start(core_, &b), 11);
    CoreBindInstance(player());
  }
};

// The same operations on an authoring host: a host with every class.
class AuthoringForms : public testing::Test {
 protected:
  template <class T>
  T* New(spClass* cls, const char* name, Object* parent = nullptr) {
    return NewNamedInTree<T>(cls, pool_, name, parent);
  }
  PoolHost h_;
  Pool* pool_ = h_.NewPool();
};

TEST_F(PlayerEngineFormsTest, SetRelMatKeepsTheMatrixAsGiven) {
  auto* g = New<Geometry>(GeometryClass(), "g");
  g->ResetGeomFlag(mdGEOM_RELMAT_CHANGED);
  fxMat4 m = Stretched();
  GeometryOpsOf(g)->SetRelMat(g, &m);
  EXPECT_TRUE(SameMat(g->relMat, Stretched()));
  EXPECT_TRUE(g->GetGeomFlag(mdGEOM_RELMAT_CHANGED));
}

TEST_F(AuthoringForms, SetRelMatMakesTheAxesEvenInTheAuthoringTools) {
  auto* g = New<Geometry>(GeometryClass(), "g");
  fxMat4 m = Stretched();
  GeometryOpsOf(g)->SetRelMat(g, &m);
  EXPECT_FALSE(SameMat(g->relMat, Stretched()));
}

TEST_F(PlayerEngineFormsTest, AHiddenTreeLosesTheObjectIdsBelowIt) {
  auto* top = New<Geometry>(GeometryClass(), "top");
  auto* child = New<Geometry>(GeometryClass(), "child", top);
  auto* grandchild = New<Geometry>(GeometryClass(), "grandchild", child);
  auto* sibling = New<Geometry>(GeometryClass(), "sibling", top);
  for (Geometry* g : {top, child, grandchild, sibling}) g->objectId = 9;
  // The render walk clears them instead of visiting a hidden tree.
  top->SetFlag(mdOBJ_TREE_INVISIBLE);
  RenderArgs args{};
  args.size = sizeof(RenderArgs);
  args.viewMat = fxIdentityMat4;
  GeometryOpsOf(top)->Render(top, &args);
  EXPECT_EQ(top->objectId, 9);
  for (Geometry* g : {child, grandchild, sibling}) EXPECT_EQ(g->objectId, 0) << g->objectId;
}

TEST_F(PlayerEngineFormsTest, ASubTaskIsAttachedWhenFirstTaken) {
  auto* g = New<Geometry>(GeometryClass(), "g");
  auto* task = New<BeTask>(BeTaskClass(), "task");
  auto* sub = New<BeTask>(BeTaskClass(), "sub", task);
  task->geom = g;
  EXPECT_EQ(task->Ops()->GetTask(task, 0), sub);
  EXPECT_EQ(sub->geom.get(), g);
  EXPECT_EQ(sub->parent.get(), task);
  EXPECT_EQ(task->Ops()->GetTask(task, 1), nullptr);
}

TEST_F(AuthoringForms, ASubTaskStaysAsItIsInTheAuthoringTools) {
  auto* task = New<BeTask>(BeTaskClass(), "task");
  auto* sub = New<BeTask>(BeTaskClass(), "sub", task);
  task->geom = New<Geometry>(GeometryClass(), "g");
  EXPECT_EQ(task->Ops()->GetTask(task, 0), sub);
  EXPECT_EQ(sub->geom.get(), nullptr);
}

// Mode 2 visits nothing in the player; modes 0 and 1 are the engine's.
TEST_F(PlayerEngineFormsTest, EnumerationInModeTwoVisitsNothing) {
  auto* g = New<Geometry>(GeometryClass(), "g");
  auto* child = New<Geometry>(GeometryClass(), "child", g);
  (void)child;
  static INT32 visits;
  const struct {
    INT32 mode;
    bool visits;
  } kCases[] = {{0, true}, {1, true}, {2, false}};
  for (const auto& c : kCases) {
    visits = 0;
    EnumArgs args{};
    args.mode = c.mode;
    args.callback = [](spHandle*, EnumArgs*) -> BOOL {
      ++visits;
      return TRUE;
    };
    EXPECT_EQ(g->vtbl->Enum(g, &args), TRUE) << c.mode;
    EXPECT_EQ(visits > 0, c.visits) << c.mode;
  }
}

TEST_F(PlayerEngineFormsTest, FindObjectByChunkAnswersNone) {
  Document* doc = view()->openFile->document;
  ASSERT_NE(doc, nullptr);
  // A package of the document (chunk 7) whose pool holds the model "Thing".
  auto* package = static_cast<Package*>(PackageClass()->vtbl->New(PackageClass(), PoolOf(doc)));
  package->Ops()->SetName(package, "things");
  package->Ops()->Attach(package, doc);
  package->chunk = 7;
  ModelArrayClassDesc()->vtbl->New(ModelArrayClassDesc(), pool_);
  auto* thing = New<Geometry>(GeometryClass(), "Thing");
  pool_->root2 = pool_->root2->Ops()->AddModel(pool_->root2, thing);
  package->pool = pool_;
  // Without a chunk the packages' objects are searched; by chunk, none.
  EXPECT_EQ(doc->Ops()->FindObject(doc, LO_FIND_CHUNK, nullptr, "Thing"), thing);
  EXPECT_EQ(doc->Ops()->FindObject(doc, 7, nullptr, "Thing"), nullptr);
  package->pool = nullptr;
}

// paLink hands the target out where it is; paAttach moves it under the
// proxy at the proxy's place (once); paInstance copies a package's target
// once and leaves a proxy that has a child as it is. Unloading takes back
// what the binding placed.
TEST_F(PlayerEngineFormsTest, ProxiesPlaceTheirTargetsByMode) {
  auto* world = New<Geometry>(GeometryClass(), "world");
  auto* proxy = New<Proxy>(ProxyClass(), "proxy", world);
  auto* elsewhere = New<Geometry>(GeometryClass(), "elsewhere", world);
  auto* target = New<Geometry>(GeometryClass(), "target", elsewhere);
  New<Geometry>(GeometryClass(), "part", target);
  fxMat4 moved = Stretched();
  target->relMat = moved;
  proxy->target = Table()->Ops()->NewHandleRef(Table(), proxy, target);

  proxy->mode = paLink;
  EXPECT_EQ(proxy->Ops()->BindTarget(proxy, TRUE), target);
  EXPECT_EQ(target->hParent.get(), elsewhere);

  proxy->mode = paAttach;
  EXPECT_EQ(proxy->Ops()->BindTarget(proxy, TRUE), target);
  EXPECT_EQ(target->hParent.get(), proxy);
  EXPECT_TRUE(SameMat(target->relMat, fxIdentityMat4));
  EXPECT_EQ(proxy->Ops()->BindTarget(proxy, TRUE), target);  // already there
  EXPECT_EQ(proxy->hChild.get(), target);
  EXPECT_EQ(target->hNext.get(), nullptr);
  proxy->Ops()->UnloadTarget(proxy);
  EXPECT_EQ(target->hParent.get(), nullptr);
  EXPECT_EQ(proxy->hChild.get(), nullptr);

  // A proxy with a child makes no copy: the child is the instance.
  proxy->target = Table()->Ops()->NewHandleRef(Table(), proxy, target);
  proxy->mode = paInstance;
  auto* instance = New<Geometry>(GeometryClass(), "instance", proxy);
  EXPECT_EQ(proxy->Ops()->BindTarget(proxy, TRUE), instance);
  EXPECT_EQ(proxy->hChild.get(), instance);
  EXPECT_EQ(instance->hNext.get(), nullptr);
  proxy->Ops()->UnloadTarget(proxy);
  EXPECT_EQ(proxy->hChild.get(), nullptr);

  // A target that is an ancestor of its proxy gives none.
  proxy->target = Table()->Ops()->NewHandleRef(Table(), proxy, world);
  proxy->mode = paAttach;
  EXPECT_EQ(proxy->Ops()->BindTarget(proxy, TRUE), nullptr);
  EXPECT_EQ(proxy->hParent.get(), world);
}

// Each Display of a recording geometry: its name and the x of its world
// matrix.
std::vector<std::string> g_displays;
void RecordDisplay(Geometry* self, RenderArgs*) {
  CHAR name[kIdentSize] = "";
  self->Ops()->GetName(self, name);
  g_displays.push_back(std::string(name) + " " + std::to_string(static_cast<int>(self->absMat.mX)));
}
spClass* DisplayRecorderClass() {
  static spClass* cls = [] {
    GeometryMethods t = *Geometry::Methods();
    t.Display = RecordDisplay;
    spClass* c =
        spClass::Create(MakeStaticTable(t), "DisplayRecorder", "Geometry", sizeof(Geometry), nullptr);
    c->superClass = GeometryClass();
    return c;
  }();
  return cls;
}

// One frame of the render walk over a world holding a proxy at x = 10 and
// its target at x = 100: every geometry is drawn once per frame. The
// player's binding hangs an attached target (or an instanced copy) under
// the proxy, where the walk draws it at the proxy's place; the proxy draws
// it again only when linked, at its own place beside the target's.
TEST_F(PlayerEngineFormsTest, APlacedTargetIsDrawnOncePerFrame) {
  const struct {
    ProxyAttach mode;
    std::vector<std::string> drawn;  // sorted
  } kCases[] = {
      {paLink, {"target 10", "target 100"}},
      {paAttach, {"target 10"}},
      {paInstance, {"target 10", "target 100"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    auto* world = New<Geometry>(GeometryClass(), "world");
    auto* proxy = New<Proxy>(ProxyClass(), "proxy", world);
    auto* elsewhere = New<Geometry>(GeometryClass(), "elsewhere", world);
    auto* target = New<Geometry>(DisplayRecorderClass(), "target", elsewhere);
    fxMat4 at = fxIdentityMat4;
    at.mX = 10;
    GeometryOpsOf(proxy)->SetRelMat(proxy, &at);
    at.mX = 100;
    GeometryOpsOf(elsewhere)->SetRelMat(elsewhere, &at);
    proxy->target = Table()->Ops()->NewHandleRef(Table(), proxy, target);
    proxy->mode = c.mode;
    proxy->autoLoad = TRUE;
    proxy->Ops()->BindTarget(proxy, TRUE);  // as the proxy's attach does
    for (int frame = 0; frame < 2; ++frame) {
      g_displays.clear();
      RenderArgs args{};
      args.size = sizeof(RenderArgs);
      args.viewMat = fxIdentityMat4;
      GeometryOpsOf(world)->Render(world, &args);
      std::sort(g_displays.begin(), g_displays.end());
      EXPECT_EQ(g_displays, c.drawn) << "frame " << frame;
    }
    proxy->Ops()->UnloadTarget(proxy);
  }
}

// A reference's package is opened from its URL: relative to the package
// that holds the table, or as stored when flagged absolute; a name that
// climbs out of the package's folder, or a URL the player refuses, fails.
TEST_F(PlayerWithoutContent, ReferencesLoadTheirPackagesFromTheirUrls) {
  playertest::ViewOverPackage over(player(), file_, "http://example.test/content/main.kwc");
  Document* doc = over.file->document;
  Package* holder = player()->Ops()->OpenUrl(player(), site_->Text("lib/holder.kwc"), nullptr, 0, 0);
  ASSERT_NE(holder, nullptr);
  const std::string holderUrl = holder->url.get();
  const std::string folder = holderUrl.substr(0, holderUrl.rfind('/') + 1);

  Pool* pool = over.file->vtbl->NewPool(over.file);
  ASSERT_NE(pool, nullptr);
  holder->pool = pool;
  spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
  const struct {
    const char* url;
    UINT32 flags;
    const char* package;  // the package opened, or null when the reference fails
    std::string expected;
  } kCases[] = {
      {"other.kwc", 0, "other", folder + "other.kwc"},
      {"http://elsewhere.test/abs/far.kwc", orfPageRelative, "far", "http://elsewhere.test/abs/far.kwc"},
      {"../up.kwc", 0, nullptr, ""},
      {"file:///etc/secret.kwc", orfPageRelative, nullptr, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    spObjRefTable* table = ObjRefTableOfPool(pool);
    const spObjRef ref = table->Ops()->NewRefEx(table, table, "Thing", "Geometry", c.flags, c.url);
    ASSERT_NE(ref, 0);
    table->Ops()->LoadRef(table, ref);
    table = ObjRefTableOfPool(pool);
    ObjRefRec* rec = table->Ops()->GetRefPtr(table, ref);
    if (!c.package) {
      EXPECT_NE(rec->itsFlags & orfLoadFailed, 0u);
      continue;
    }
    Package* opened = doc->Ops()->FindPackageName(doc, c.package);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(std::string(opened->url.get()), c.expected);
    EXPECT_EQ(rec->preloadPkg.get(), static_cast<void*>(opened));
    EXPECT_EQ(rec->itsFlags & orfLoadFailed, 0u);
  }
  holder->pool = nullptr;
  pool->vtbl->Release(pool);
}

// A reference that no loaded package answers is not loaded while it binds:
// (its package, the reference) waits in the player's pending loads, once per
// package, and the next refresh opens the reference's URL. While that load
// is under way nothing more is queued; once its package holds the target,
// the reference binds to it and lets it go like any other. A queued package
// that is not the open content's is passed over.
TEST_F(PlayerWithoutContent, BindingQueuesTheReferenceLoadForTheNextRefresh) {
  playertest::ViewOverPackage over(player(), file_, "http://example.test/content/main.kwc");
  Document* doc = over.file->document;
  Package* holder = player()->Ops()->OpenUrl(player(), site_->Text("lib/holder.kwc"), nullptr, 0, 0);
  ASSERT_NE(holder, nullptr);
  Pool* pool = over.file->vtbl->NewPool(over.file);
  ASSERT_NE(pool, nullptr);
  holder->pool = pool;
  spObjRefTable* table = ObjRefTableOfPool(pool);
  const spObjRef thing = table->Ops()->NewRefEx(table, table, "Thing", "Geometry", 0, "other.kwc");
  const spObjRef other = table->Ops()->NewRefEx(table, table, "Other", "Geometry", 0, "other.kwc");
  const size_t requestsBefore = site_->requested.size();
  auto pending = [&] {
    INT32 n = 0;
    for (PendingLoad* r = player()->pendingLoads; r; r = r->next) ++n;
    return n;
  };

  table = ObjRefTableOfPool(pool);
  EXPECT_EQ(table->Ops()->BindRef(table, thing, nullptr, FALSE), nullptr);
  EXPECT_EQ(pending(), 0) << "a bind without loading queues nothing";
  EXPECT_EQ(table->Ops()->BindRef(table, thing, nullptr, TRUE), nullptr);
  EXPECT_EQ(table->Ops()->GetRefObj(table, other), nullptr);
  EXPECT_EQ(pending(), 1) << "one record for the package";
  EXPECT_EQ(player()->pendingLoads->package.get(), holder);
  EXPECT_EQ(player()->pendingLoads->value, static_cast<UINT32>(thing));
  EXPECT_EQ(site_->requested.size(), requestsBefore) << "nothing is opened while binding";

  PlayerInstance::RunPendingLoads(player());
  EXPECT_EQ(pending(), 0);
  Package* opened = doc->Ops()->FindPackageName(doc, "other");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(site_->requested.size(), requestsBefore + 1);
  table = ObjRefTableOfPool(pool);
  EXPECT_EQ(table->Ops()->GetRefPtr(table, thing)->preloadPkg.get(), static_cast<void*>(opened));
  EXPECT_EQ(table->Ops()->BindRef(table, thing, nullptr, TRUE), nullptr);
  EXPECT_EQ(pending(), 0) << "a load under way is not queued again";

  // The package arrives holding the target.
  Pool* arrived = over.file->vtbl->NewPool(over.file);
  ASSERT_NE(arrived, nullptr);
  auto* target = static_cast<Geometry*>(GeometryClass()->vtbl->New(GeometryClass(), arrived));
  target->Ops()->SetName(target, "Thing");
  arrived->root2 = arrived->root2->Ops()->AddModel(arrived->root2, target);
  opened->pool = arrived;
  table = ObjRefTableOfPool(pool);
  EXPECT_EQ(table->Ops()->BindRef(table, thing, nullptr, TRUE), target);
  ObjRefRec* rec = table->Ops()->GetRefPtr(table, thing);
  EXPECT_EQ(rec->preloadPkg.get(), nullptr);
  table->Ops()->UnbindRef(table, thing);
  EXPECT_EQ(table->Ops()->GetRefPtr(table, thing)->itsHandle.get(), nullptr);
  EXPECT_EQ(pending(), 0);

  // A record whose package is not (or no longer) the open content's is
  // dropped without a load.
  spClass* packages = PackageClass();
  auto* stray = static_cast<Package*>(packages->vtbl->New(packages, player()->pool));
  stray->pool = pool;
  table = ObjRefTableOfPool(pool);
  const spObjRef far = table->Ops()->NewRefEx(table, table, "Far", "Geometry", 0, "far.kwc");
  PlayerInstance::QueueReferenceLoad(player(), stray, far);
  EXPECT_EQ(pending(), 1);
  const size_t requestsNow = site_->requested.size();
  PlayerInstance::RunPendingLoads(player());
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(site_->requested.size(), requestsNow);
  EXPECT_EQ(doc->Ops()->FindPackageName(doc, "far"), nullptr);
  stray->pool = nullptr;
  stray->vtbl->Release(stray);

  opened->pool = nullptr;
  arrived->vtbl->Release(arrived);
  holder->pool = nullptr;
  pool->vtbl->Release(pool);
}

// ---- Component downloads ------------------------------------------------------------------

class PlayerDownloadTest : public PlayerWithoutContent {
 protected:
  void SetUp() override {
    PlayerWithoutContent::SetUp();
    cm_ = player()->GetComponentManager();
    ASSERT_NE(cm_, nullptr);
  }
  bool Called(const char* slot) const {
    return std::find(site_->calls.begin(), site_->calls.end(), std::string(slot)) != site_->calls.end();
  }
  ComponentManager* cm_ = nullptr;
};

TEST_F(PlayerDownloadTest, FoldersAndUrls) {
  CHAR out[512];
  site_->version = 3;
  PlayerGetBaseLocation(cm_, out);
  EXPECT_EQ(std::string(out), site_->sharedFolder);
  site_->version = 4;
  PlayerGetBaseLocation(cm_, out);
  EXPECT_EQ(std::string(out), site_->userFolder);

  ASSERT_EQ(std::string(cm_->engineVersion).rfind("5.0.", 0), 0u) << cm_->engineVersion;
  const std::string base = "http://download.test/kemra/";
  ASSERT_TRUE(PlayerComponentUrl(cm_, base.c_str(), "core", TRUE, out, sizeof out));
  EXPECT_EQ(std::string(out), base + "core.kwn");
  ASSERT_TRUE(PlayerComponentUrl(cm_, base.c_str(), "render.sw", FALSE, out, sizeof out));
  EXPECT_EQ(std::string(out), base + "5.0/win/render.sw.kwn");
  ASSERT_TRUE(PlayerManifestUrl(cm_, base.c_str(), out, sizeof out));
  EXPECT_EQ(std::string(out), base + "5.0/win/ver" + cm_->compactVersion + "w.xml");
  EXPECT_FALSE(PlayerComponentUrl(cm_, "", "render.sw", FALSE, out, sizeof out));    // no base
  EXPECT_FALSE(PlayerComponentUrl(cm_, base.c_str(), "render.sw", FALSE, out, 20));  // does not fit
}

// The manifest download through the hooks: the site's version, its
// permission and its download base decide; a granted one asks the site
// for the URL.
TEST_F(PlayerDownloadTest, DownloadsNeedTheSitesPermissionAndBase) {
  playertest::ViewOverPackage over(player(), file_, "http://example.test/content/main.kwc");
  auto* request = static_cast<ComponentRequest*>(platform::LowAlloc(sizeof(ComponentRequest) + 8));
  std::memset(static_cast<void*>(request), 0, sizeof(ComponentRequest) + 8);
  request->manager = cm_;
  const struct {
    const char* what;
    INT32 version;
    BOOL grant;
    const char* base;
    BOOL started;
    bool asked;
  } kCases[] = {
      {"site version 2", 2, TRUE, "http://download.test/", FALSE, false},
      {"refused permission", 4, FALSE, "http://download.test/", FALSE, true},
      {"no download base", 4, TRUE, "", FALSE, true},
      {"granted", 3, TRUE, "http://download.test/", TRUE, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    site_->calls.clear();
    site_->requested.clear();
    site_->version = c.version;
    site_->grantDownload = c.grant;
    site_->downloadBase = c.base;
    EXPECT_EQ(cm_->hooks->DownloadManifest(cm_, request), c.started);
    EXPECT_EQ(Called("AskDownloadPermission"), c.asked);
    EXPECT_EQ(!site_->requested.empty(), c.started == TRUE);
  }
  // The manifest's package carries the URL built from the base.
  Package* manifest = over.file->document->Ops()->FindPackageName(
      over.file->document, (std::string("ver") + cm_->compactVersion + "w").c_str());
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(std::string(manifest->url.get()),
            std::string("http://download.test/5.0/win/ver") + cm_->compactVersion + "w.xml");
  // A component the manifest does not list is not fetched.
  std::strcpy(request->current, "render.sw");
  site_->calls.clear();
  EXPECT_FALSE(cm_->hooks->DownloadComponent(cm_, request));
  EXPECT_FALSE(Called("AskDownloadPermission"));
  platform::LowFree(request);
}

// A host block of bytes for the stream `word` (failed: the host's report
// that the download failed).
void HostBlock(CoreInstance* core, UINT32 word, const std::string& bytes, bool first, bool last,
               bool failed = false) {
  TestShellStream* reader = TestShellStream::Create(std::vector<UINT8>(bytes.begin(), bytes.end()));
  StreamDataBlock b{};
  b.size = 48;
  b.stream = word;
  b.reader = reader;
  b.length = static_cast<INT32>(bytes.size());
  b.first = first ? 1 : 0;
  b.last = last ? 1 : 0;
  b.failed = failed ? 1 : 0;
  core->vtbl->StreamData(core, &b);
  reader->vtbl->Release(reader);
}

std::vector<std::pair<BOOL, std::string>> g_componentCalls;
BOOL RecordComponent(BOOL success, const CHAR* name, void*) {
  g_componentCalls.push_back({success, name ? name : ""});
  return TRUE;
}

// A request for a component with no manifest installed: the manifest comes
// from the download base and is installed; the component it lists is then
// fetched from its own URL, and a failed download fails the request.
TEST_F(PlayerDownloadTest, AManifestDownloadLeadsToTheComponentsDownload) {
  playertest::ViewOverPackage over(player(), file_, "http://example.test/content/main.kwc");
  site_->version = 4;
  site_->grantDownload = TRUE;
  site_->downloadBase = "http://download.test/";
  CHAR folder[256], written[256];
  PlayerGetCoreFolder(cm_, folder);
  std::string host;
  ASSERT_TRUE(platform::HostPath(folder, &host));
  std::filesystem::create_directories(host);
  site_->requested.clear();
  g_componentCalls.clear();
  cm_->Ops()->RequestComponent(cm_, site_->Text("render.sw"), spCallbackRegistry::Register(&RecordComponent),
                               nullptr);
  ASSERT_EQ(site_->requested.size(), 1u);  // the manifest
  const std::string manifest =
      "<?xml version=\"1.0\"?>\n<components>\n<comp name=\"render.sw\" file=\"swtest\" minvers=\"5.0.0.0\" "
      "maxvers=\"5.0.9.9999\" mincore=\"5.0.0.0\" maxcore=\"5.0.9.9999\" descr=\"test\"/>\n</components>\n";
  HostBlock(core_, site_->requested.back(), manifest, true, false);
  HostBlock(core_, site_->requested.back(), "", false, true);
  // It is installed in the manifest's folder, the user folder at site version 4.
  PlayerGetBaseLocation(cm_, written);
  EXPECT_EQ(std::string(written), site_->userFolder);
  std::ifstream in(std::filesystem::path(site_->userFolder) /
                   (std::string("ver") + cm_->compactVersion + "w.xml"));
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), manifest);
  // The component's own download asks the site for its URL.
  ASSERT_EQ(site_->requested.size(), 2u);
  Package* component = over.file->document->Ops()->FindPackageName(over.file->document, "render.sw");
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(std::string(component->url.get()), "http://download.test/5.0/win/render.sw.kwn");
  HostBlock(core_, site_->requested.back(), "", true, true, true);
  ASSERT_FALSE(g_componentCalls.empty());
  EXPECT_EQ(g_componentCalls.back(), (std::pair<BOOL, std::string>{FALSE, ""}));
}

// The component manifest comes from the site's user folder from site
// version 4 (where the shells copy the installed one), from its shared
// folder below; a manifest anywhere else (the core folder) is not read. The
// library it names is loaded from the core folder either way. No manifest:
// the manifest download is asked for, and declined without a download base.
TEST_F(PlayerDownloadTest, TheManifestComesFromTheSitesFolderAndTheLibraryFromTheCoreFolder) {
  const std::filesystem::path user = site_->userFolder, shared = site_->sharedFolder;
  CHAR folder[256];
  PlayerGetCoreFolder(cm_, folder);
  std::string core;
  ASSERT_TRUE(platform::HostPath(folder, &core));
  std::filesystem::create_directories(core);
  std::filesystem::copy_file(std::filesystem::path(KEMRA_TEST_LIB_FOLDER) / "swtest_a.dll",
                             std::filesystem::path(core) / "swtest_a.dll",
                             std::filesystem::copy_options::overwrite_existing);
  platform::SetLockFolder((site_->root / "locks").c_str());
  const std::string manifest =
      "<?xml version=\"1.0\"?>\n<components>\n<comp name=\"render.sw.32\" file=\"swtest\" "
      "minvers=\"5.0.0.0\" maxvers=\"5.0.9.9999\" mincore=\"5.0.0.0\" maxcore=\"5.0.9.9999\" "
      "descr=\"test\"/>\n</components>\n";
  const std::string name = std::string("ver") + cm_->compactVersion + "w.xml";
  struct Case {
    INT32 version;
    std::filesystem::path at;  // where the manifest lies
    bool found;
  };
  const Case cases[] = {
      {4, user, true},  {4, shared, false}, {4, core, false}, {3, shared, true},
      {3, user, false}, {2, shared, true},  {3, core, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("site version " + std::to_string(c.version) + ", manifest in " + c.at.string());
    for (const std::filesystem::path& f : {user, shared, std::filesystem::path(core)})
      std::filesystem::remove(f / name);
    std::ofstream(c.at / name) << manifest;
    site_->version = c.version;
    void* out = nullptr;
    ASSERT_EQ(CreatePlayerComponentManager(player(), &out), 0);
    auto* m = static_cast<ComponentManager*>(out);
    g_componentCalls.clear();
    m->Ops()->RequestComponent(m, site_->Text("render.sw.32"), spCallbackRegistry::Register(&RecordComponent),
                               nullptr);
    EXPECT_EQ(g_componentCalls,
              c.found ? (std::vector<std::pair<BOOL, std::string>>{{TRUE, "render.sw.32"}, {TRUE, ""}})
                      : (std::vector<std::pair<BOOL, std::string>>{{FALSE, ""}}));
    EXPECT_EQ(m->NumRecords(), c.found ? 1 : 0);
    if (c.found) {
      EXPECT_STREQ(m->Record(0)->version, "5.0.1.1") << "the core folder's library";
      EXPECT_NE(m->Record(0)->module, 0u);
    } else {
      EXPECT_EQ(m->pending.get(), nullptr);
    }
    m->vtbl->Release(m);
  }
  platform::SetLockFolder(nullptr);
}

TEST_F(PlayerDownloadTest, RestartOnlyFromSiteVersionThree) {
  for (INT32 version : {2, 3, 4}) {
    site_->calls.clear();
    site_->version = version;
    EXPECT_EQ(PlayerRequestRestart(cm_), version >= 3) << version;
    EXPECT_EQ(Called("RequestRestart"), version >= 3) << version;
    site_->calls.clear();
    EXPECT_FALSE(cm_->hooks->CoreDownloaded(cm_, nullptr));  // the request ends; the content restarts
    EXPECT_EQ(Called("RequestRestart"), version >= 3) << version;
  }
}

// The components' public key as a setting of a store of the test's own
// (the run's store comes back afterwards).
class ComponentKeySetting {
 public:
  ComponentKeySetting(const std::filesystem::path& root, const uint8_t* publicKey)
      : saved_(std::filesystem::path(platform::SettingsFilePath()).parent_path()) {
    platform::SetSettingsFolder((root / "settings").c_str());
    char hex[2 * crypto_sign_PUBLICKEYBYTES + 1];
    sodium_bin2hex(hex, sizeof hex, publicKey, crypto_sign_PUBLICKEYBYTES);
    EXPECT_TRUE(WriteComponentKeySetting(hex));
  }
  ~ComponentKeySetting() { platform::SetSettingsFolder(saved_.c_str()); }
  ComponentKeySetting(const ComponentKeySetting&) = delete;
  ComponentKeySetting& operator=(const ComponentKeySetting&) = delete;

 private:
  std::string saved_;
};

// A library as the download server keeps it: a ".kwn" raw-data package
// holding its bytes, written as the authoring tool writes one.
std::string ComponentPackage(PlayerInstance* player, const std::string& folder,
                             const std::vector<UINT8>& bytes) {
  mmSys* mm = player->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  auto* raw = static_cast<UINT8*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(bytes.size()), FourCC("raw ")));
  std::memcpy(raw, bytes.data(), bytes.size());
  pool->root3 = reinterpret_cast<scSymbol*>(raw);
  pool->flags |= kPoolRawData;
  const std::string path = folder + "/component.kwn";
  fiFile* out =
      fiSys::OpenFile(player->GetFiSys(), platform::EnginePath(path.c_str()).c_str(), fiModeWrite, 0);
  EXPECT_NE(out, nullptr);
  blWebFileArgs args{224, FALSE, TRUE, nullptr};
  if (out) {
    blWriteWebFile(out, pool, &args);
    out->vtbl->Release(out);
  }
  pool->vtbl->Release(pool);
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// End to end: a component that no manifest of the core folder lists is
// fetched as the shell fetches for the core, from a server on the loopback
// address: the manifest, then the library's package and the signature
// beside it. A library signed with the components' key is verified, saved
// under the manifest's file name in the core folder and loaded, and the
// request is answered with it; a signature of another key, or none, leaves
// nothing on disk and fails the request.
struct SignedDownloadCase {
  const char* what;
  bool signedWithKey;  // else with another key
  bool signatureServed;
  bool installs;
};
class PlayerSignedDownloadTest : public PlayerDownloadTest,
                                 public testing::WithParamInterface<SignedDownloadCase> {};
INSTANTIATE_TEST_SUITE_P(
    Signatures, PlayerSignedDownloadTest,
    testing::Values(SignedDownloadCase{"signed with the components' key", true, true, true},
                    SignedDownloadCase{"signed with another key", false, true, false},
                    SignedDownloadCase{"no signature on the server", true, false, false}));

TEST_P(PlayerSignedDownloadTest, ASignedComponentIsFetchedVerifiedInstalledAndLoaded) {
  const SignedDownloadCase& c = GetParam();
  SCOPED_TRACE(c.what);
  playertest::ViewOverPackage over(player(), file_, "http://example.test/content/main.kwc");
  ASSERT_GE(sodium_init(), 0);
  uint8_t publicKey[crypto_sign_PUBLICKEYBYTES], secret[crypto_sign_SECRETKEYBYTES];
  uint8_t otherPublic[crypto_sign_PUBLICKEYBYTES], otherSecret[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(publicKey, secret);
  crypto_sign_keypair(otherPublic, otherSecret);
  ComponentKeySetting setting(site_->root, publicKey);

  std::ifstream libraryFile(std::filesystem::path(KEMRA_TEST_LIB_FOLDER) / "swtest_a.dll", std::ios::binary);
  const std::string libraryText((std::istreambuf_iterator<char>(libraryFile)), {});
  ASSERT_GT(libraryText.size(), 1000u);
  const std::vector<UINT8> library(libraryText.begin(), libraryText.end());
  const std::string kwn = ComponentPackage(player(), site_->root.string(), library);
  ASSERT_GT(kwn.size(), 20u);
  auto sign = [&](const uint8_t* key) {
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<uint8_t*>(signature.data()), nullptr, library.data(),
                         library.size(), key);
    return signature;
  };
  const std::string manifestName = std::string("ver") + cm_->compactVersion + "w.xml";
  const std::string manifest =
      "<?xml version=\"1.0\"?>\n<components>\n<comp name=\"render.sw.32\" file=\"swtest\" "
      "minvers=\"5.0.0.0\" maxvers=\"5.0.9.9999\" mincore=\"5.0.0.0\" maxcore=\"5.0.9.9999\" "
      "descr=\"test\"/>\n</components>\n";

  CHAR folder[256];
  PlayerGetCoreFolder(cm_, folder);
  std::string coreFolder;
  ASSERT_TRUE(platform::HostPath(folder, &coreFolder));
  std::filesystem::create_directories(coreFolder);
  {
    std::map<std::string, LoopbackHttpServer::Response> routes = {
        {"/5.0/win/" + manifestName, LoopbackHttpServer::Response::Ok(manifest)},
        {"/5.0/win/render.sw.32.kwn", LoopbackHttpServer::Response::Ok(kwn)},
    };
    if (c.signatureServed)
      routes["/5.0/win/render.sw.32.kwn.sig"] =
          LoopbackHttpServer::Response::Ok(sign(c.signedWithKey ? secret : otherSecret));
    LoopbackHttpServer server(routes);
    site_->version = 4;
    site_->grantDownload = TRUE;
    site_->downloadBase = server.Url("/");
    site_->calls.clear();
    site_->requested.clear();
    g_componentCalls.clear();
    cm_->Ops()->RequestComponent(cm_, site_->Text("render.sw.32"),
                                 spCallbackRegistry::Register(&RecordComponent), nullptr);
    // The host's side: each URL the core asks for is fetched and its body
    // handed over; a status other than 200 is a failed download.
    size_t served = 0;
    while (served < site_->requested.size() && served < 6) {
      std::vector<std::string> urls;
      for (const std::string& call : site_->calls)
        if (call.rfind("RequestUrl ", 0) == 0) urls.push_back(call.substr(11));
      ASSERT_EQ(urls.size(), site_->requested.size());
      platform::HttpRequest request;
      request.url = urls[served];
      platform::HttpResponse response;
      ASSERT_EQ(platform::HttpFetch(request, &response), platform::HttpResult::Ok) << request.url;
      const UINT32 word = site_->requested[served++];
      if (response.status == 200) {
        HostBlock(core_, word, response.body, true, false);
        HostBlock(core_, word, "", false, true);
      } else {
        HostBlock(core_, word, "", true, true, true);
      }
    }
    std::vector<std::string> targets;
    for (const auto& r : server.Requests()) targets.push_back(r.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"/5.0/win/" + manifestName, "/5.0/win/render.sw.32.kwn",
                                                 "/5.0/win/render.sw.32.kwn.sig"}));
    const std::filesystem::path installed = std::filesystem::path(coreFolder) / "swtest.dll";
    EXPECT_EQ(std::filesystem::exists(installed), c.installs);
    ASSERT_FALSE(g_componentCalls.empty());
    if (!c.installs) {
      EXPECT_EQ(g_componentCalls.back(), (std::pair<BOOL, std::string>{FALSE, ""}));
      return;
    }
    std::ifstream saved(installed, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(saved)), {}), libraryText);
    EXPECT_EQ(g_componentCalls.front(), (std::pair<BOOL, std::string>{TRUE, "render.sw.32"}));
    ComponentRecord* record = cm_->Ops()->MatchComponent(cm_, "render.sw.32");
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->version, "5.0.1.1");
    piCom* device = cm_->Ops()->TakeComponent(cm_, "render.sw.32");
    ASSERT_NE(device, nullptr) << "the installed library loads";
    device->vtbl->Release(device);
  }
}

}  // namespace
