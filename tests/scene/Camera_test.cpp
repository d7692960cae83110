// Camera, Ground and Light as registered (names, sizes, identifiers, slots,
// reference-field layout rows), the camera's view volume, clip answer, light
// maps, wire frustum and web-save marking, and the ground's grid.
#include "core/scene/world/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Box.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/world/Ground.h"
#include "core/scene/world/Light.h"
#include "core/spHandleTestKit.h"
#include "scene/SceneRowsKit.h"
#include "support/AddTestClasses.h"
#include "support/ByteStream.h"
#include "support/RecordingRenderDevice.h"

namespace {

// Lists the base classes first (spHandle, Object, Geometry) and then what derives from them. A
// test here that makes an object of a further class has to register it too, as the web-save test
// does with its view camera class.
void CameraTestAddClasses(spInstance* host) {
  AddTestClasses(
      host, {spHandleClass(), ObjectClass(), GeometryClass(), BoxClass(), CameraClass(), GroundClass(),
             LightClass(), MaterialClass(), static_cast<spClass*>(rnTexMapClassDesc()), uArrayClassDesc(),
             StrTableClassDesc(), spObjRefTableClassDesc()});
}

// The unit class of the authoring tool's view cameras, as registered by name.
spClass* CameraTestViewCameraClass() {
  // The static local makes the class once per process, so each call returns the same descriptor.
  // The web-save test relies on this: it registers the class through one call and creates the unit
  // through another.
  static spClass* cls = MakeTestClass("dgRnCamera", spHandleClass(), 8, {});
  return cls;
}

// Gives each test its own host and pool, so no object or registration in a host's class table
// carries over. Tests release the objects they create themselves; the fixture releases only the
// pool and the host.
class CameraTest : public testing::Test {
 protected:
  // The host must be initialised before its layouts, classes and memory system are used, and the
  // classes are registered before the pool is made, because objects are then created in it. A
  // failed Init ends SetUp, and gtest skips the test body.
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    LoadProgramLayouts(host_);
    CameraTestAddClasses(host_);
    pool_ = NewPool(host_);
    spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool_);
  }
  // Runs in the reverse order of SetUp: the pool came from the host's memory system, so it goes
  // while the host is still alive.
  void TearDown() override {
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }
  static Pool* NewPool(spInstance* host) {
    mmSys* mm = host->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    // A string table is made only for a pool that arrives without root0, so a pool that already
    // has one does not get a second.
    if (!pool->root0) StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
    return pool;
  }
  // The cast is unchecked, so T must be the type that cls describes, as in
  // New<Camera>(CameraClass()). A mismatched pair would still compile. The caller owns the result
  // and releases it.
  template <class T>
  T* New(spClass* cls) {
    return static_cast<T*>(NewObject(cls, pool_));
  }

  spInstance* host_ = nullptr;
  Pool* pool_ = nullptr;
};

// Checks each class from four sides that must agree: the descriptor, the slot count read from its
// method table, its row in the scene class list and its layout record. A change to a class's size
// or slots has to be repeated in this table.
TEST_F(CameraTest, ClassesAsRegistered) {
  struct Row {
    const char* name;
    spClass* (*cls)();
    UINT32 size;
    GUID guid;
    // Geometry's 106 plus the class's own: 107 for Camera with one, 112 for Light with six, and
    // 106 for Ground, which adds none.
    UINT32 slots;
    std::vector<const char*> ownSlots;  // the slots after Geometry's 106
    // Byte offsets of the reference fields the class itself adds. Camera's two, at 296 and 300,
    // lie in the last 8 of its 304 bytes; Light's one, at 288, lies in the last 4 of 292.
    std::vector<spHandleOffset> entries;
  };
  const Row rows[] = {
      {"Camera",
       CameraClass,
       304,
       {0x2EF227AD, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}},
       107,
       {"GetCameraGeom"},
       {ObjRefEntry(296), PointerEntry(300)}},
      {"Ground",
       GroundClass,
       256,
       {0x8CA94939, 0x8C74, 0x40C4, {0xBC, 0xEC, 0x22, 0x8C, 0xDD, 0xCA, 0x01, 0x23}},
       106,
       {},
       {}},
      {"Light",
       LightClass,
       292,
       {0x2EF227BB, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}},
       112,
       {"BindLight", "GetLightGeom", "SetFalloffDist", "SetSpotAngleDist", "SetSpotFalloffDist",
        "SetNoFalloffDist"},
       {PointerEntry(288)}},
  };
  INT32 count = 0;
  const spClassEntry* entries = SceneClassList(&count);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    spClass* cls = row.cls();
    EXPECT_STREQ(cls->className.get(), row.name);
    EXPECT_STREQ(cls->superName.get(), "Geometry");
    EXPECT_EQ(cls->instanceSize, row.size);
    ASSERT_NE(cls->guid.get(), nullptr);
    EXPECT_EQ(std::memcmp(cls->guid.get(), &row.guid, sizeof(GUID)), 0);
    UINT32 slots = 0;
    ASSERT_TRUE(MethodTableSlots(cls->MethodTable(), &slots));
    EXPECT_EQ(slots, row.slots);

    // Starting at -1 turns a name absent from the list into a clean failure at the assertion below
    // instead of a read at a bad index.
    INT32 at = -1;
    for (INT32 i = 0; i < count; ++i)
      if (std::strcmp(entries[i].name, row.name) == 0) at = i;
    ASSERT_GE(at, 0);
    EXPECT_EQ(SceneClassDescriptor(at), cls);
    EXPECT_EQ(entries[at].instanceSize, row.size);

    auto* info = static_cast<spClassInfo*>(cls->hClassInfo.get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->numMethods, static_cast<INT32>(row.slots));
    // An assertion rather than an expectation, because the loop below indexes the record by the
    // expected count and would read past a shorter one.
    ASSERT_EQ(info->numHandleOffsets, static_cast<INT32>(row.entries.size()));
    for (size_t i = 0; i < row.entries.size(); ++i) EXPECT_EQ(info->HandleOffsets()[i], row.entries[i]);
  }
  EXPECT_STREQ(spSlotList<CameraMethods>::Infos()[106].name, "GetCameraGeom");
  const char* const lightSlots[] = {"BindLight",        "GetLightGeom",       "SetFalloffDist",
                                    "SetSpotAngleDist", "SetSpotFalloffDist", "SetNoFalloffDist"};
  // Light's own slots follow Geometry's, so i = 0 checks slot 106 and i = 5 checks slot 111, the
  // last of the 112.
  for (INT32 i = 0; i < 6; ++i) EXPECT_STREQ(spSlotList<LightMethods>::Infos()[106 + i].name, lightSlots[i]);
}

// New objects: the camera's projection, the ground's grid and colour; a
// light's attributes stay zero.
TEST_F(CameraTest, Defaults) {
  // Hither and yon are offsets from the view distance, not distances from the eye: these defaults
  // put the planes at z = 1000 - 2000 = -1000 and 1000 + 2000 = 3000, as the view volume test
  // shows.
  auto* c = New<Camera>(CameraClass());
  EXPECT_EQ(c->attributes.viewDistance, 1000.0f);
  EXPECT_EQ(c->attributes.hither, -2000.0f);
  EXPECT_EQ(c->attributes.yon, 2000.0f);
  EXPECT_EQ(c->attributes.orthographic, FALSE);
  EXPECT_EQ(c->attributes.size[0], 320);
  EXPECT_EQ(c->attributes.size[1], 240);
  EXPECT_EQ(c->wireColor.red, 128);  // Geometry's own defaults still ran
  // Compares addresses: the call must return where the camera keeps its material, so the check
  // holds even though no material has been set.
  EXPECT_EQ(c->GetMaterialRef(c), &c->hMaterial);

  auto* g = New<Ground>(GroundClass());
  EXPECT_EQ(g->style, gridstyle_all);
  EXPECT_EQ(g->size, 10.0f);
  EXPECT_EQ(g->extent, 5);
  // The bounds of a new ground are still zero; Display fills them in, which the grid test checks.
  EXPECT_EQ(g->relCube.maxx, 0.0f);
  EXPECT_EQ(g->wireColor.red, 192);
  EXPECT_EQ(g->wireColor.green, 192);
  EXPECT_EQ(g->wireColor.blue, 226);
  EXPECT_EQ(g->wireColor.alpha, 0);

  auto* l = New<Light>(LightClass());
  const mdLightAttributes zero{};
  // A comparison of the raw bytes covers the whole structure, including fields added to it later.
  EXPECT_EQ(std::memcmp(&l->lightAttrs, &zero, sizeof zero), 0);
  for (spHandle* o : {static_cast<spHandle*>(c), static_cast<spHandle*>(g), static_cast<spHandle*>(l)})
    o->vtbl->Release(o);
}

// The view volume: corners (-w, +h), (+w, +h), (+w, -h), (-w, -h) of each
// plane, with integer halves of the size.
TEST_F(CameraTest, CameraGeom) {
  struct Case {
    const char* name;
    mdCameraSettings s;
    // Each z is the view distance plus the plane's offset, as in 37 + 10 = 47. Orthographic
    // half-sizes are the halved size, 321 / 2 = 160. In perspective they are scaled by z over the
    // view distance: 160 * 3000 / 1000 = 480 at yon, and 160 * -1000 / 1000 = -160 at hither,
    // where the negative sign mirrors the rectangle behind the eye.
    REAL hw, hh, a;  // hither half-sizes and z
    REAL yw, yh, b;  // yon half-sizes and z
  } const cases[] = {
      {"orthographic", {1000, -2000, 2000, TRUE, {320, 240}}, 160, 120, -1000, 160, 120, 3000},
      {"orthographic, other distance", {37, 10, 20, TRUE, {320, 240}}, 160, 120, 47, 160, 120, 57},
      {"orthographic, odd size", {1000, 0, 0, TRUE, {321, 243}}, 160, 121, 1000, 160, 121, 1000},
      {"default perspective", {1000, -2000, 2000, FALSE, {320, 240}}, -160, -120, -1000, 480, 360, 3000},
      {"perspective, odd size", {1000, 0, 1000, FALSE, {321, 241}}, 160, 120, 1000, 320, 240, 2000},
  };
  auto* c = New<Camera>(CameraClass());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // One camera serves all the cases, so the new settings must fully replace the previous ones.
    c->SetAttributes(&k.s);
    mdCameraGeom g;
    // Bytes of 0xFF read back as NaN, which equals nothing, so a field that GetCameraGeom leaves
    // unwritten fails its check instead of passing on a stale value.
    std::memset(&g, 0xFF, sizeof g);
    c->Ops()->GetCameraGeom(c, &g);
    // A negative half-size flips the corners: in the default perspective case the first one, (-hw,
    // hh), comes out as (160, -120). The frustum test expects its first line to start there.
    const REAL hither[12] = {-k.hw, k.hh, k.a, k.hw, k.hh, k.a, k.hw, -k.hh, k.a, -k.hw, -k.hh, k.a};
    const REAL yon[12] = {-k.yw, k.yh, k.b, k.yw, k.yh, k.b, k.yw, -k.yh, k.b, -k.yw, -k.yh, k.b};
    for (INT32 i = 0; i < 12; ++i) {
      EXPECT_FLOAT_EQ(g.hitherRect[i], hither[i]) << i;
      EXPECT_FLOAT_EQ(g.yonRect[i], yon[i]) << i;
    }
    EXPECT_EQ(g.hitherPoint[0], 0.0f);
    EXPECT_EQ(g.hitherPoint[1], 0.0f);
    EXPECT_EQ(g.hitherPoint[2], k.a);
    EXPECT_EQ(g.yonPoint[0], 0.0f);
    EXPECT_EQ(g.yonPoint[1], 0.0f);
    EXPECT_EQ(g.yonPoint[2], k.b);
  }
  c->vtbl->Release(c);
}

// Cameras and lights are never culled, even far behind the view; a camera
// never faces the eye.
TEST_F(CameraTest, ClipAndRender) {
  RecordingRenderDevice rec(host_);
  RenderArgs args{};
  args.size = sizeof(RenderArgs);
  args.renderH = rec.device();
  args.viewMat = fxIdentityMat4;
  args.viewMat.mZ = -100000;  // everything far behind the eye
  auto* c = New<Camera>(CameraClass());
  auto* l = New<Light>(LightClass());
  EXPECT_EQ(c->Ops()->Clip(c, &args), 4095);
  EXPECT_EQ(l->Ops()->Clip(l, &args), 4095);

  // Sets up a case where turning towards the eye would show: the facing flag is on, the matrix is
  // already rotated and the eye is off to one side. Render must clear the flag and leave the
  // matrix alone.
  c->SetFlag(mdOBJ_FACING);
  fxMat4 turned = fxIdentityMat4;
  fxMat4RotateX(turned, 30);
  c->relMat = turned;
  c->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
  args.eyePt[0] = 500;
  c->Ops()->Render(c, &args);
  EXPECT_FALSE(c->GetFlag(mdOBJ_FACING));
  // Compared byte by byte, so even a matrix rebuilt with a small rounding difference would fail.
  EXPECT_EQ(std::memcmp(&c->relMat, &turned, sizeof turned), 0);
  c->vtbl->Release(c);
  l->vtbl->Release(l);
}

// The light maps of the camera's material: made on the first frame only
// while patchCamera is 0, on every frame otherwise; only maps whose
// attributes ask for updates, lit from the view-space origin.
TEST_F(CameraTest, LightMaps) {
  for (BOOL patched : {FALSE, TRUE}) {
    SCOPED_TRACE(patched ? "patched" : "not patched");
    RecordingRenderDevice rec(host_);
    auto* m = New<Material>(MaterialClass());
    rnTexMap* lit = NewTexMap(pool_, 16, 16, 32);
    rnTexMap* plain = NewTexMap(pool_, 16, 16, 32);
    m->Ops()->AttachMap(m, lit, 0);
    m->Ops()->AttachMap(m, plain, 1);
    // Runs after both maps are attached and before attributes 0 and 1 are read or written by
    // index.
    Material::SyncAttrs(m, FALSE);
    mdMaterialAttrs a{};
    m->Ops()->GetNthAttr(m, 0, &a);
    // Both attributes are written from the same copy, so the update flag is the only thing in them
    // that tells the first map from the second.
    a.flags = maAutoUpdate;
    m->Ops()->SetNthAttr(m, 0, &a);
    a.flags = 0;
    m->Ops()->SetNthAttr(m, 1, &a);

    auto* c = New<Camera>(CameraClass());
    Camera::UpdateLightMaps(c, rec.device());  // no material: nothing to make
    EXPECT_TRUE(rec.Texts("LightUpdateMap").empty());
    // Makes the next update count as a first frame again. The call without a material may already
    // have used that up, and the unpatched case would then make no map at all.
    c->ResetFlag(mdOBJ_INITED);
    c->Ops()->SetMaterial(c, m);
    ASSERT_EQ(c->Ops()->GetMaterial(c), m);
    // A bare 4-byte block stands in for a patch camera, since only a non-null pointer is needed
    // here. It is not a real object, so nothing may call through it.
    void* patch = pool_->vtbl->Alloc(pool_, 4, 0);
    if (patched) c->patchCamera = static_cast<spHandle*>(patch);

    for (INT32 frame = 0; frame < 3; ++frame) Camera::UpdateLightMaps(c, rec.device());
    std::vector<UINT32> maps;
    for (const RecordedCall& call : rec.Calls())
      if (call.name == "LightUpdateMap") {
        maps.push_back(call.args[0].word);
        EXPECT_EQ(call.args[2].reals, (std::vector<REAL>{0, 0, 0}));
      }
    // Expects three entries when patched and one otherwise, all naming the first map; an entry for
    // the second map would break the match. The recorder is new in each pass, so counts do not add
    // up across the two.
    EXPECT_EQ(maps, std::vector<UINT32>(patched ? 3 : 1, LowWord(lit)));
    // The camera must let go of the block before either is released, because the block is no
    // object that the camera's release could handle.
    c->patchCamera = nullptr;
    pool_->vtbl->ReleaseBlock(pool_, patch);
    c->vtbl->Release(c);
    m->vtbl->Release(m);
  }
}

// The wire frustum of a default camera at the view's origin, seen through a
// view that moves by (0, 0, 5000): ten points, twelve lines, the centre.
TEST_F(CameraTest, DisplayFrustum) {
  struct Case {
    const char* name;
    UINT32 objFlags;
    UINT32 geomFlags;
    BOOL showAxis;
    // A zero in sx marks a case that should draw nothing; the loop tests only that field to choose
    // the short check.
    REAL sx, sy, sz;  // the camera's rows as the view sees them: +-1
  } const cases[] = {
      {"plain", mdOBJ_SHOWVERTS, 0, TRUE, 1, 1, 1},
      {"negative x", mdOBJ_SHOWVERTS, mdGEOM_CAMERA_NEGX, TRUE, -1, 1, 1},
      {"negative y", mdOBJ_SHOWVERTS, mdGEOM_CAMERA_NEGY, TRUE, 1, -1, 1},
      {"negative z", mdOBJ_SHOWVERTS, mdGEOM_CAMERA_NEGZ, TRUE, 1, 1, -1},
      {"no vertices", 0, 0, TRUE, 0, 0, 0},
      {"invisible", mdOBJ_SHOWVERTS | mdOBJ_INVISIBLE, 0, TRUE, 0, 0, 0},
      {"axes off", mdOBJ_SHOWVERTS, 0, FALSE, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RecordingRenderDevice rec(host_);
    rec.ops()->SetRenderFlag(rec.device(), rlFlags_SHOW_AXIS, k.showAxis);
    // Drops the log entry of the setup call, since the checks below address Display's calls by
    // position from 0.
    rec.ClearLog();
    auto* c = New<Camera>(CameraClass());
    c->flags = k.objFlags;
    c->geomFlags = k.geomFlags | mdGEOM_RELMAT_CHANGED;
    c->wireColor = ctColor{10, 20, 30, 0};
    c->objectId = 9;
    RenderArgs args{};
    args.size = sizeof(RenderArgs);
    args.renderH = rec.device();
    args.viewMat = fxIdentityMat4;
    args.viewMat.mZ = 5000;
    c->Ops()->Display(c, &args);
    std::vector<std::string> texts = rec.Texts();
    if (k.sx == 0) {
      EXPECT_LE(texts.size(), 1u);  // at most the question for the axes
      c->vtbl->Release(c);
      continue;
    }
    // One flag query, colour, object info, two plane centres, twelve lines, the camera's centre
    // and the colour restored: 1 + 1 + 1 + 2 + 12 + 1 + 1 = 19. It must hold before the fixed
    // indices up to 18 are used.
    ASSERT_EQ(texts.size(), 19u);
    EXPECT_EQ(texts[0], "GetRenderFlag(2)");
    EXPECT_EQ(texts[1], "SetLineColor((10,20,30,0), out)");
    EXPECT_EQ(texts[2], "SetObjectInfo(9)");
    // Builds the expected text of a camera-space point: mirrored by the case's signs, then moved
    // by the view's 5000. The yon centre, z = 3000, becomes 8000, or 2000 when z is negated.
    // Adding 0.0f turns a negative zero from the mirroring into plain zero, which would otherwise
    // print as "-0".
    auto pt = [&](REAL x, REAL y, REAL z) {
      char s[64];
      std::snprintf(s, sizeof s, "%g %g %g", static_cast<double>(k.sx * x + 0.0f),
                    static_cast<double>(k.sy * y + 0.0f), static_cast<double>(k.sz * z + 5000));
      return std::string(s);
    };
    EXPECT_EQ(texts[3], "RenderVert([" + pt(0, 0, -1000) + "])");
    EXPECT_EQ(texts[4], "RenderVert([" + pt(0, 0, 3000) + "])");
    // Hither edges, yon edges, then corner i to corner i.
    EXPECT_EQ(texts[5],
              "Render3Line([" + pt(160, -120, -1000) + " " + pt(-160, -120, -1000) + "], (10,20,30,0))");
    EXPECT_EQ(texts[9],
              "Render3Line([" + pt(-480, 360, 3000) + " " + pt(480, 360, 3000) + "], (10,20,30,0))");
    // The last of the four connecting lines, 13 to 16, joins corner 3 of both planes. Its ends
    // have opposite signs because the hither rectangle is mirrored.
    EXPECT_EQ(texts[16],
              "Render3Line([" + pt(160, 120, -1000) + " " + pt(-480, -360, 3000) + "], (10,20,30,0))");
    EXPECT_EQ(texts[17], "RenderCenter([0 0 5000])");
    EXPECT_EQ(texts[18], "SetLineColor((255,255,255,255), null)");
    c->vtbl->Release(c);
  }
}

// Web and stream saves leave out what a camera that is no view camera
// points at, but still keep its next sibling: world -> [camera, box] keeps
// the box, and the camera's own child goes.
TEST_F(CameraTest, WebSaveKeepsTheCamerasNextSibling) {
  struct Case {
    const char* name;
    INT32 type;
    bool viewCamera;
    bool childKept;
  } const cases[] = {
      {"web, plain camera", mtMarkWeb, false, false},
      {"stream, plain camera", mtMarkStream, false, false},
      {"web, view camera", mtMarkWeb, true, true},
      {"all", mtMarkAll, false, true},
  };
  spClassTable* table = host_->GetSpClassTable();
  // Registered here rather than in the fixture, since only this test creates an object of the
  // class.
  table->Ops()->AddClass(table, CameraTestViewCameraClass());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto* world = New<Geometry>(GeometryClass());
    auto* camera = New<Camera>(CameraClass());
    auto* box = New<Box>(BoxClass());
    auto* child = New<Geometry>(GeometryClass());
    camera->Ops()->Attach(camera, world);
    box->Ops()->Append(box, camera);
    child->Ops()->Attach(child, camera);
    spHandle* unit = k.viewCamera ? NewObject(CameraTestViewCameraClass(), pool_) : nullptr;
    // This link is what makes the camera a view camera or not: null for a plain one, an object of
    // the view camera class otherwise.
    camera->itsAuObj = unit;
    // The two assertions pin the tree's shape, because the marks checked below mean nothing if the
    // box is not the camera's next sibling.
    ASSERT_EQ(world->hChild.get(), camera);
    ASSERT_EQ(camera->hNext.get(), box);

    // Marks are flags kept in the block headers, so old ones must go before the pass or they would
    // count as its result.
    pool_->vtbl->ClearMarks(pool_);
    MarkArgs args{k.type, FALSE};
    pool_->vtbl->Mark(pool_, &args);
    BlockHeader(world)->flags |= mmfMarked;  // the saved root
    EXPECT_TRUE(BlockHeader(camera)->flags & mmfMarked);
    EXPECT_TRUE(BlockHeader(box)->flags & mmfMarked);
    EXPECT_EQ((BlockHeader(child)->flags & mmfMarked) != 0, k.childKept);

    pool_->vtbl->ClearMarks(pool_);
    // Unlinked before the unit is released, so the camera never holds a pointer to a released
    // object.
    camera->itsAuObj = nullptr;
    if (unit) unit->vtbl->Release(unit);
    // The three nodes leave the tree before any release, so no link to a released object remains
    // and the next loop releases each object once.
    for (Object* o : {static_cast<Object*>(child), static_cast<Object*>(box), static_cast<Object*>(camera)})
      o->Ops()->Detach(o);
    for (spHandle* o : {static_cast<spHandle*>(child), static_cast<spHandle*>(box),
                        static_cast<spHandle*>(camera), static_cast<spHandle*>(world)})
      o->vtbl->Release(o);
  }
}

// The grid: style 2 with extent 1 draws only its two centre lines; style 3
// draws its axes and outline in the dark colour and leaves out the centre
// lines of the grid.
TEST_F(CameraTest, GroundGrid) {
  struct Case {
    INT32 style;
    INT32 extent;
    // Compared in drawing order. The size stays at its default of 10, which with extent 1 gives
    // lines reaching 720 each way, and the dark colour is half of each channel: (10, 20, 30)
    // becomes (5, 10, 15).
    std::vector<std::string> lines;
  } const cases[] = {
      {gridstyle_grid,
       1,
       {"Render3Line([0 0 -720 0 0 720], (10,20,30,0))", "Render3Line([-720 0 0 720 0 0], (10,20,30,0))"}},
      {gridstyle_axis,
       1,
       {"Render3Line([-720 0 0 720 0 0], (5,10,15,0))", "Render3Line([0 0 -720 0 0 720], (5,10,15,0))"}},
      {gridstyle_outline,
       1,
       {"Render3Line([-720 0 -720 720 0 -720], (5,10,15,0))",
        "Render3Line([720 0 -720 720 0 720], (5,10,15,0))",
        "Render3Line([720 0 720 -720 0 720], (5,10,15,0))",
        "Render3Line([-720 0 720 -720 0 -720], (5,10,15,0))"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.style);
    RecordingRenderDevice rec(host_);
    auto* g = New<Ground>(GroundClass());
    g->style = k.style;
    g->extent = k.extent;
    g->wireColor = ctColor{10, 20, 30, 0};
    g->relMat.mX = 50;  // put back at the parent's origin
    RenderArgs args{};
    args.size = sizeof(RenderArgs);
    args.renderH = rec.device();
    args.viewMat = fxIdentityMat4;
    g->Ops()->Display(g, &args);
    EXPECT_EQ(rec.Texts("Render3Line"), k.lines);
    EXPECT_EQ(g->relMat.mX, 0.0f);
    // The bounds were zero in the new object, so these values show that Display computed them from
    // size and extent.
    EXPECT_EQ(g->relCube.minx, -720.0f);
    EXPECT_EQ(g->relCube.maxz, 720.0f);
    g->vtbl->Release(g);
  }
  // Style 3, extent 3: two axes, four outline edges, and 2 x 4 grid lines
  // (i = 1 and 2; the centre lines are the axes).
  RecordingRenderDevice rec(host_);
  auto* g = New<Ground>(GroundClass());
  // The style is left as constructed, gridstyle_all, so axes, outline and grid are drawn in one
  // pass: 2 + 4 + 8 = 14 lines.
  g->extent = 3;
  RenderArgs args{};
  args.size = sizeof(RenderArgs);
  args.renderH = rec.device();
  args.viewMat = fxIdentityMat4;
  g->Ops()->Display(g, &args);
  EXPECT_EQ(rec.Texts("Render3Line").size(), 14u);
  EXPECT_EQ(rec.Texts("SetLineColor").size(), 6u);
  g->vtbl->Release(g);
}

}  // namespace
