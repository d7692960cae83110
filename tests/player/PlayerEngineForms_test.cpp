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

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "PlayerTestKit.h"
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
#include "platform/Paths.h"
#include "player/CoreBlocks.h"
#include "player/CoreInstance.h"
#include "player/PlayerComponents.h"
#include "player/PlayerInstance.h"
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
  fiSys* files = player()->GetFiSys();
  files->Ops()->JoinPath(files, written, folder,
                         (std::string("ver") + cm_->compactVersion + "w.xml").c_str());
  ASSERT_TRUE(platform::HostPath(written, &host));
  std::ifstream in(host);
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

}  // namespace
