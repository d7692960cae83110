// The software device's meshes, lights, texture binding, 3-D lines,
// markers and sprites: sort keys and order, lit flat colours, the edge
// pass, poly lists the device refuses, the light records and the frame's
// light list, side planes, bump codes and reduced levels with their nodes,
// vertex and selection markers, the axis tripod, and sprites. Expected
// numbers are the rules' own or mesh_reference.py's (MeshReference.inc).
#include "core/render/SoftRenderMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxMat4.h"
#include "core/objects/uArray.h"
#include "core/render/mdLightAttributes.h"
#include "core/render/mdMaterialAttrs.h"
#include "core/render/rnPolyList.h"
#include "core/render/rnPort.h"
#include "core/texture/rnLightList.h"
#include "core/texture/rnTexMap.h"
#include "support/FaultInjector.h"
#include "support/FloatBits.h"
#include "support/PngReader.h"
#include "support/RecordingDrawDevice.h"
#include "support/TestHost.h"
#include "support/TestPictures.h"
#include "support/TestWinSvc.h"

namespace {

#include "MeshReference.inc"

constexpr UINT32 kBack = 0x00101010;  // the frame before drawing

// The list's triangle words (the array's elements).
INT32* ElemInts(rnPolyList* list) {
  uArray* a = list->triangles;
  return static_cast<INT32*>(a->Ops()->GetElemPtr(a, 0));
}

// A mesh as the geometry hands it: view-space positions and triangles of
// vertex numbers.
struct MeshSpec {
  std::vector<REAL> positions;   // x, y, z per vertex
  std::vector<INT32> triangles;  // vertex numbers, three a triangle
  INT32 cull = 0;
};

class SoftMesh : public testing::Test {
 protected:
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    void* win = nullptr;
    ASSERT_EQ(CreateTestWinSvc(host_, &win), 0);
    host_->SetService(spSvcOSWIN, win);
    spClassTable* classes = host_->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    mm_ = host_->GetMmSys();
    pool_ = mm_->vtbl->NewPool(mm_);
    ASSERT_EQ(CreateSoftwareRenderer(host_, &device_), 0);
    const INT32 bounds[4] = {0, 0, 320, 240};
    rnScreenMode mode{};
    mode.structSize = sizeof mode;
    mode.size[0] = 320;
    mode.size[1] = 240;
    ASSERT_EQ(ops()->InitRender(device_, bounds, &mode), 0u);
    Clear();
  }
  void TearDown() override {
    for (rnTexMap* m : maps_) m->vtbl->Release(m);
    device_->vtbl->Release(device_);
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }

  SoftRenderDevice* soft() const { return SoftRenderDevice::Of(device_); }
  const SoftRenderDeviceMethods* ops() const { return soft()->DeviceOps(); }
  rnPort* port() const { return soft()->framePort; }

  void Clear() {
    const INT32 all[4] = {0, 0, 320, 240};
    port()->vtbl->FillRect(port(), kBack, all);
    ops()->ClearInfoBuffer(device_, &soft()->infoBuffer);
  }
  UINT32* Pixels() const {
    rnPort* p = port();
    return reinterpret_cast<UINT32*>(p->pixels ? p->pixels.get() : static_cast<UINT8*>(p->ownPixels.get()));
  }
  UINT32 Pixel(INT32 x, INT32 y) const { return Pixels()[y * (port()->rowBytes / 4) + x] & 0xFFFFFF; }
  std::vector<UINT32> Frame() const { return std::vector<UINT32>(Pixels(), Pixels() + 320 * 240); }
  rnInfoCell Cell(INT32 x, INT32 y) const { return soft()->infoBuffer.cells.get()[y * 320 + x]; }
  void SetColor(UINT8 r, UINT8 g, UINT8 b) {
    const ctColor c{r, g, b, 255};
    ops()->SetLineColor(device_, &c, nullptr);
  }

  // A poly list in the object buffer (valid until the next allocation).
  rnPolyList* MakeList(const MeshSpec& mesh, UINT32 numShade = 0) {
    const UINT32 nv = static_cast<UINT32>(mesh.positions.size() / 3);
    const UINT32 np = static_cast<UINT32>(mesh.triangles.size() / 3);
    ops()->BeginSortGroup(device_);
    const UINT32 offset = ops()->AllocPolylist(device_, np, nv, numShade);
    auto* list = reinterpret_cast<rnPolyList*>(ops()->GetObjPtr(device_, offset));
    std::memcpy(list->Positions(), mesh.positions.data(), mesh.positions.size() * sizeof(REAL));
    uArray* tris = NewArray(uArrayClassDesc(), pool_, 4, 12, static_cast<INT32>(np));
    auto* t = static_cast<INT32*>(tris->Ops()->GetElemPtr(tris, 0));
    for (size_t i = 0; i < mesh.triangles.size(); ++i) t[i] = 3 * mesh.triangles[i];
    arrays_.push_back(tris);
    list->triangles = tris;
    list->cull = mesh.cull;
    return list;
  }
  // The list's sort keys (after the positions, shade entries and w words).
  static const PolySortKey* Keys(rnPolyList* list) {
    const REAL* w = list->Shades() + list->numShadeInfo * 4;
    return reinterpret_cast<const PolySortKey*>(w + list->numVerts);
  }

  rnTexMap* NewMap(INT32 w, INT32 h, UINT8 flags = 0) {
    rnTexMap* m = NewTexMap(pool_, w, h, 32);
    m->SetFlags(flags);
    maps_.push_back(m);
    return m;
  }
  static UINT32* Texels(rnTexMap* m) { return static_cast<UINT32*>(rnTexMap::GetDataPtr(m)); }
  rnLightList* Lights() const { return static_cast<rnLightList*>(soft()->lightList.get()); }

  void TearArrays() {
    for (uArray* a : arrays_) a->vtbl->Release(a);
    arrays_.clear();
  }

  spInstance* host_ = nullptr;
  mmSys* mm_ = nullptr;
  Pool* pool_ = nullptr;
  rnRender* device_ = nullptr;
  std::vector<rnTexMap*> maps_;
  std::vector<uArray*> arrays_;
};

// Sort keys and order

TEST_F(SoftMesh, KeysTakeTheDepthByTheFacingAndOrderFollowsAlphaAndAntiAliasing) {
  // 0 tilted toward the viewer, 1 tilted away (the same corners reversed),
  // 2 seen edge-on, 3 and 4 head-on at equal depth.
  MeshSpec mesh;
  mesh.positions = {0,   0, 100, 10,  0,   100, 0,  10,  110, 0,  0,   100, 0, 10,
                    100, 0, 0,   120, -20, -20, 50, -10, -20, 50, -20, -10, 50};
  mesh.triangles = {0, 1, 2, 0, 2, 1, 3, 4, 5, 6, 7, 8, 6, 7, 8};
  struct Case {
    const char* name;
    rnStyle style;
    UINT8 mapFlags;
    std::vector<INT32> corners;  // the keys' order
  };
  const REAL tilt = 100.0f + (1.0f - std::sqrt(0.5f)) * 0.5f * 10.0f;
  const REAL away = 100.0f + (1.0f + std::sqrt(0.5f)) * 0.5f * 10.0f;
  const Case cases[] = {
      {"front to back", mdMAT_FLATSHADE, 0, {9, 12, 3, 0, 6}},
      {"alpha map: back to front", mdMAT_MAP, txHasAlphaComp, {6, 0, 3, 9, 12}},
      {"anti-aliased: back to front", mdMAT_FLATSHADE | mdMAT_ANTIALIAS, 0, {6, 0, 3, 9, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rnPolyList* list = MakeList(mesh, 0);
    rnTexMap* map = NewMap(4, 4, c.mapFlags);
    list->map0 = map;
    ops()->RenderPolyList(device_, c.style, list);
    const PolySortKey* keys = Keys(list);
    std::vector<INT32> corners;
    for (INT32 i = 0; i < 5; ++i) {
      corners.push_back(keys[i].corner);
      const REAL expected[5] = {away, tilt, 110.0f, 50.0f, 50.0f};
      EXPECT_NEAR(keys[i].depth, expected[keys[i].corner / 3], 1e-4) << "corner " << keys[i].corner;
    }
    EXPECT_EQ(corners, c.corners);
    Clear();
  }
  // The tilted triangle's normal is in its key.
  rnPolyList* list = MakeList(mesh, 0);
  ops()->RenderPolyList(device_, mdMAT_FLATSHADE, list);
  for (INT32 i = 0; i < 5; ++i) {
    if (Keys(list)[i].corner == 0) {
      EXPECT_NEAR(Keys(list)[i].normal[1], -std::sqrt(0.5f), 1e-6);
    }
  }
}

// Long lists (sorted by radix) order as the comparison by depth then
// corner does, both ways: many equal depths, both zeros, infinities, the
// largest float (where a depth was no number) and subnormals.
TEST(SoftMeshSort, LongListsOrderAsDepthThenCorner) {
  const REAL special[] = {0.0f,
                          -0.0f,
                          std::numeric_limits<REAL>::infinity(),
                          -std::numeric_limits<REAL>::infinity(),
                          3.4028235e38f,
                          std::numeric_limits<REAL>::denorm_min(),
                          -1e-40f,
                          1.0f,
                          -1.0f,
                          250.5f};
  std::mt19937 random(67);
  for (INT32 n : {63, 64, 1000, 5000}) {
    std::vector<PolySortKey> keys(static_cast<size_t>(n));
    for (INT32 i = 0; i < n; ++i) {
      const UINT32 pick = random() % 16;
      keys[i] = PolySortKey{};
      keys[i].depth =
          pick < 10 ? special[pick] : static_cast<REAL>(static_cast<INT32>(random() % 2001) - 1000) * 0.37f;
      keys[i].corner = 3 * i;
    }
    for (bool backToFront : {false, true}) {
      SCOPED_TRACE(testing::Message() << n << (backToFront ? " back to front" : " front to back"));
      std::vector<PolySortKey> sorted = keys, expected = keys;
      SortPolyKeys(sorted.data(), n, backToFront);
      std::sort(expected.begin(), expected.end(), [backToFront](const PolySortKey& a, const PolySortKey& b) {
        if (a.depth != b.depth) return backToFront ? a.depth > b.depth : a.depth < b.depth;
        return a.corner < b.corner;
      });
      for (INT32 i = 0; i < n; ++i) ASSERT_EQ(sorted[i].corner, expected[i].corner) << i;
    }
  }
}

TEST_F(SoftMesh, LitFlatTrianglesTakeTheIntensityOfTheirNormal) {
  for (const IntensityCase& c : kIntensityCases) {
    SCOPED_TRACE(c.nz);
    EXPECT_EQ(FloatBits(std::fabs(c.nz) * 0.49f + 0.49f), c.intensityBits);
  }
  // A head-on list triangle: 0.98 takes 200 to 194.
  SetColor(200, 200, 200);
  MeshSpec mesh;
  mesh.positions = {-40, -40, 0, 40, -40, 0, 0, 40, 0};
  mesh.triangles = {0, 1, 2};
  ops()->RenderPolyList(device_, mdMAT_FLATSHADE, MakeList(mesh));
  EXPECT_EQ(Pixel(160, 120), 0xC2C2C2u);
  EXPECT_EQ(soft()->clipFlags, UINT32{ALL_CLIP});
  // RenderPolys with the intensity 0.49 in the vertices: 96.
  Clear();
  REAL polys[15] = {-40, -40, 0, 0.49f, 1, 40, -40, 0, 0.49f, 1, 0, 40, 0, 0.49f, 1};
  ops()->RenderPolys(device_, mdMAT_FLATSHADE, polys, 5, 1, nullptr);
  EXPECT_EQ(Pixel(160, 120), 0x606060u);
}

// The edge pass

TEST_F(SoftMesh, EdgePassDrawsTheBoundaryNotTheSharedEdge) {
  const ctColor red{255, 0, 0, 255};
  soft()->outlineColor = red;
  ops()->SetRenderFlag(device_, rlFlags_OUTLINE, TRUE);
  SetColor(255, 255, 255);
  MeshSpec square;
  square.positions = {-40, -40, 0, 40, -40, 0, 40, 40, 0, -40, 40, 0};
  // Front-facing and culled: nothing filled, every chosen edge shows.
  square.triangles = {0, 2, 1, 0, 3, 2};
  square.cull = 1;
  ops()->RenderPolyList(device_, mdMAT_FLATSHADE, MakeList(square));
  for (auto [x, y] : {std::pair{160, 160}, {160, 80}, {120, 120}, {200, 120}})
    EXPECT_EQ(Pixel(x, y), 0xFF0000u) << x << ", " << y;
  EXPECT_EQ(Pixel(160, 120), kBack) << "the shared diagonal";
  EXPECT_EQ(Pixel(150, 130), kBack);
  EXPECT_EQ(soft()->lineColor.blue, 255) << "lineColor restored";

  // Culling off and every triangle back-facing: the back ones give the edges.
  Clear();
  square.triangles = {0, 1, 2, 0, 2, 3};
  square.cull = 0;
  ops()->RenderPolyList(device_, mdMAT_FLATSHADE, MakeList(square));
  EXPECT_EQ(Pixel(160, 150), 0xF8F8F8u) << "filled at intensity 0.98";
  EXPECT_EQ(Pixel(160, 160), 0xFF0000u);
  EXPECT_EQ(Pixel(200, 120), 0xFF0000u);
  ops()->SetRenderFlag(device_, rlFlags_OUTLINE, FALSE);

  // RenderEdges with a plain style draws nothing.
  Clear();
  const std::vector<UINT32> before = Frame();
  REAL edges[8] = {-40, 0, 0, 1, 40, 0, 0, 1};
  ops()->RenderEdges(device_, mdMAT_FLATSHADE, edges, 4, 1, nullptr);
  EXPECT_EQ(Frame(), before);
  // With the outline bit it draws the edge in outlineColor.
  ops()->RenderEdges(device_, mdMAT_FLATSHADE | mdMAT_OUTLINE, edges, 4, 1, nullptr);
  EXPECT_EQ(Pixel(160, 120), 0xFF0000u);
}

TEST_F(SoftMesh, EdgeKeysTellVerticesApartBeyond32768) {
  EXPECT_NE(PolyEdgeKey(0, 1), PolyEdgeKey(32768, 32769));
  EXPECT_NE(PolyEdgeKey(100000, 65536) >> 1, PolyEdgeKey(100001, 0) >> 1);
  EXPECT_EQ(PolyEdgeKey(7, 3) >> 1, PolyEdgeKey(3, 7) >> 1);
  EXPECT_NE(PolyEdgeKey(7, 3), PolyEdgeKey(3, 7));
  // 40,000 vertices: the triangle of 32768 .. 32770 is no copy of 0 .. 2.
  MeshSpec mesh;
  mesh.positions.assign(3 * 40000, 0.0f);
  auto place = [&mesh](INT32 v, REAL x, REAL y) {
    mesh.positions[3 * v] = x;
    mesh.positions[3 * v + 1] = y;
  };
  place(0, -100, -20), place(1, -60, 20), place(2, -100, 20);
  place(32768, 60, -20), place(32769, 100, 20), place(32770, 60, 20);
  mesh.triangles = {0, 2, 1, 32768, 32770, 32769};
  mesh.cull = 1;
  soft()->outlineColor = ctColor{0, 255, 0, 255};
  ops()->SetRenderFlag(device_, rlFlags_OUTLINE, TRUE);
  rnPolyList* list = MakeList(mesh);
  ops()->RenderPolyList(device_, mdMAT_FLATSHADE, list);
  // Both triangles' sloped edges are drawn.
  EXPECT_EQ(Pixel(80, 120), 0x00FF00u);
  EXPECT_EQ(Pixel(240, 120), 0x00FF00u);
}

TEST_F(SoftMesh, PolyListsThatFailTheirChecksDrawNothing) {
  MeshSpec mesh;
  mesh.positions = {-40, -40, 0, 40, -40, 0, 0, 40, 0};
  mesh.triangles = {0, 1, 2};
  struct Case {
    const char* name;
    void (*spoil)(rnPolyList*);
  };
  const Case cases[] = {
      {"offset beyond the vertices", [](rnPolyList* l) { ElemInts(l)[1] = 9; }},
      {"offset inside a vertex", [](rnPolyList* l) { ElemInts(l)[2] = 4; }},
      {"negative offset", [](rnPolyList* l) { ElemInts(l)[0] = -3; }},
      {"more triangles than the array", [](rnPolyList* l) { l->numPolys = 2; }},
      {"counts beyond the size", [](rnPolyList* l) { l->numVerts = 1000; }},
      {"attributes missing", [](rnPolyList* l) { l->numAttrs = 2, l->attrs = l->triangles; }},
      {"shade entries too few", [](rnPolyList* l) { l->numShadeInfo = 2; }},
      {"no triangle array", [](rnPolyList* l) { l->triangles = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    rnPolyList* list = MakeList(mesh);
    c.spoil(list);
    ops()->ResetPolyCount(device_);
    ops()->RenderPolyList(device_, mdMAT_FLATSHADE, list);
    EXPECT_EQ(ops()->GetPolyCount(device_), 0);
    EXPECT_EQ(Pixel(160, 120), kBack);
  }
}

// Render state and lights

TEST_F(SoftMesh, BumpScaleRebuildsTheTableOnlyWhenItChanges) {
  auto* table = reinterpret_cast<INT16*>(soft()->infoBuffer.bumpTable.get());
  table[5] = 1234;
  ops()->SetBumpScale(device_, 1.0f);
  EXPECT_EQ(table[5], 1234);
  ops()->SetBumpScale(device_, 0.5f);
  EXPECT_NE(table[5], 1234);
  EXPECT_EQ(soft()->bumpScale, 0.5f);
}

TEST_F(SoftMesh, LightRecordsMatchTheReference) {
  for (const LightCase& c : kLightCases) {
    SCOPED_TRACE(c.name);
    ClearLightList(Lights());
    ops()->SetRenderFlag(device_, rlFlags_PIXEL_SHADING, c.pixel);
    fxMat4 m;
    std::memcpy(&m, c.mat, sizeof m);
    ops()->LightObjBind(device_, &c.attrs, &m);
    uArray* lights = Lights()->lights;
    ASSERT_EQ(lights->GetNumElements(), 1);
    const auto* r = static_cast<const UINT32*>(lights->Ops()->GetElemPtr(lights, 0));
    for (INT32 i = 0; i < 14; ++i) EXPECT_EQ(r[i], c.record[i]) << "word " << i;
  }
}

TEST_F(SoftMesh, ViewBindingFrameEndsAndLightMaps) {
  mdLightModelAttributes model{{10, 500}, {0.25f, 0.5f, 0.75f}, TRUE, FALSE};
  ops()->LightViewBind(device_, &model);
  rnLightList* list = Lights();
  EXPECT_EQ(list->unused0, kLightListFog);
  REAL words[3];
  std::memcpy(words, list->unused2, sizeof words);
  EXPECT_EQ(words[0], 10.0f);
  EXPECT_EQ(words[1], 500.0f);
  EXPECT_EQ(words[2], 0.5f);
  EXPECT_TRUE(ops()->GetRenderFlag(device_, rlFlags_NEED_SHADING));
  model.fogActive = FALSE;
  model.lightsActive = TRUE;
  ops()->LightViewBind(device_, &model);
  EXPECT_EQ(list->unused0, kLightListLights);
  model.lightsActive = FALSE;
  ops()->LightViewBind(device_, &model);
  EXPECT_EQ(list->unused0, 0u);
  EXPECT_FALSE(ops()->GetRenderFlag(device_, rlFlags_NEED_SHADING));

  // Lights of a frame that shades nothing still go at its end.
  fxMat4 m;
  std::memcpy(&m, kLightCases[0].mat, sizeof m);
  ops()->LightObjBind(device_, &kLightCases[0].attrs, &m);
  ops()->LightObjBind(device_, &kLightCases[0].attrs, &m);
  EXPECT_EQ(list->lights->GetNumElements(), 2);
  ops()->PerformRender(device_);
  EXPECT_EQ(list->lights->GetNumElements(), 0);

  // A light map shaded from records with infinite factors stays within its
  // bytes and is marked for rebuilding.
  for (const LightCase& c : kLightCases) {
    std::memcpy(&m, c.mat, sizeof m);
    ops()->LightObjBind(device_, &c.attrs, &m);
  }
  rnTexMap* map = NewMap(16, 16, txHasGreyScale);
  mdMaterialAttrs attrs{};
  attrs.ka = 0.2f;
  attrs.kd = 0.7f;
  attrs.ks = 0.5f;
  attrs.roughness = 8.0f;
  for (INT32 i = 0; i < 256; ++i)
    attrs.ramp[i] = ctIndexColor{static_cast<UINT8>(i), static_cast<UINT8>(i), static_cast<UINT8>(i), 0};
  const REAL pos[3] = {0, 0, 50};
  ops()->LightUpdateMap(device_, map, &attrs, pos);
  EXPECT_TRUE(map->Flags() & txUpdate);
  const UINT32 ambient = Texels(map)[0] & 0xFF;
  EXPECT_GE(ambient, 51u);  // 0.2 x 255 and the lights' own
}

// Texture binding

TEST_F(SoftMesh, BindingConvertsOnceAndTakesTheSidePlane) {
  rnTexMap* map = NewMap(4, 2, txHasAlphaComp);
  for (INT32 i = 0; i < 8; ++i) Texels(map)[i] = UINT32(i * 30) << 24 | 0x123456;
  ops()->BindMap(device_, map);
  const UINT8* plane = map->txAlphaRef;
  ASSERT_NE(plane, nullptr);
  for (INT32 i = 0; i < 8; ++i) EXPECT_EQ(plane[i], i * 30);
  EXPECT_EQ(map->Flags() & (txConverted | txUpdate), txConverted);
  Texels(map)[0] = 0xFF000000;
  ops()->BindMap(device_, map);
  EXPECT_EQ(map->txAlphaRef.get(), plane);
  EXPECT_EQ(plane[0], 0);
  // A map without content flags gets no plane.
  rnTexMap* plain = NewMap(4, 4);
  ops()->BindMap(device_, plain);
  EXPECT_EQ(plain->txAlphaRef.get(), nullptr);
  EXPECT_TRUE(plain->Flags() & txConverted);
}

TEST_F(SoftMesh, BumpCodesMatchTheReference) {
  struct Case {
    const char* name;
    INT32 w, h;
    const UINT8* heights;
    const UINT8* codes;
  };
  const Case cases[] = {{"flat", 4, 3, kBumpFlatHeights, kBumpFlatCodes},
                        {"ramp", 4, 3, kBumpRampHeights, kBumpRampCodes},
                        {"one row", 4, 1, kBumpOneRowHeights, kBumpOneRowCodes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rnTexMap* map = NewMap(c.w, c.h, txHasBump);
    for (INT32 i = 0; i < c.w * c.h; ++i) Texels(map)[i] = UINT32{c.heights[i]} << 24;
    ops()->BindMap(device_, map);
    ASSERT_NE(map->txAlphaRef.get(), nullptr);
    EXPECT_TRUE(map->Flags() & txBumpConverted);
    for (INT32 i = 0; i < c.w * c.h; ++i) EXPECT_EQ(map->txAlphaRef.get()[i], c.codes[i]) << "texel " << i;
  }
}

TEST_F(SoftMesh, LevelsAreBuiltInANodeAndRebuiltAfterUnbinding) {
  soft()->antiAlias = TRUE;
  rnTexMap* map = NewMap(4, 4);
  std::memcpy(Texels(map), kLevelMap, sizeof kLevelMap);
  ops()->BindMap(device_, map);
  auto* node = static_cast<rnTexNode*>(map->txRef.get());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(soft()->textureList.get(), node);
  EXPECT_EQ(node->map.get(), map);
  EXPECT_EQ(BlockHeader(node)->tag, kTexNodeTag);
  EXPECT_EQ(BlockHeader(node)->size, 12u + 24u);  // what the levels need, not 16 bytes a texel
  for (INT32 i = 0; i < 4; ++i) EXPECT_EQ(node->Levels()[2 + i], kLevel1[i]);
  EXPECT_EQ(node->Levels()[0], kLevel2[0]);

  ops()->UnBindMap(device_, map);
  EXPECT_EQ(map->txRef.get(), nullptr);
  EXPECT_TRUE(map->Flags() & txUpdate);
  EXPECT_EQ(soft()->textureList.get(), nullptr);
  ops()->BindMap(device_, map);
  node = static_cast<rnTexNode*>(map->txRef.get());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Levels()[0], kLevel2[0]);

  // A 1-texel-wide map: a node, no levels.
  rnTexMap* thin = NewMap(1, 4);
  ops()->BindMap(device_, thin);
  ASSERT_NE(thin->txRef.get(), nullptr);
  EXPECT_EQ(BlockHeader(thin->txRef.get())->size, 12u);
  EXPECT_EQ(soft()->textureList.get(), thin->txRef.get());

  // A node the pool refuses: the map stays unreduced and can bind again.
  {
    rnTexMap* refused = NewMap(8, 8);
    FaultInjector faults;
    faults.Arm(1);
    ops()->BindMap(device_, refused);
    faults.Disarm();
    EXPECT_EQ(faults.Failed(), FaultKind::kBlock);
    EXPECT_EQ(refused->txRef.get(), nullptr);
    refused->SetFlags(refused->Flags() | txUpdate);
    ops()->BindMap(device_, refused);
    EXPECT_NE(refused->txRef.get(), nullptr);
  }

  // Without anti-aliasing, no levels and no node.
  soft()->antiAlias = FALSE;
  rnTexMap* unfiltered = NewMap(8, 8);
  ops()->BindMap(device_, unfiltered);
  EXPECT_EQ(unfiltered->txRef.get(), nullptr);
  EXPECT_FALSE(unfiltered->Flags() & txUpdate);
}

TEST_F(SoftMesh, AForeignReferenceIsNotWrittenThroughAndUnloadingReadsNoFreedMap) {
  soft()->antiAlias = TRUE;
  rnTexMap* map = NewMap(8, 8);
  auto* foreign = static_cast<UINT8*>(AllocOrRaise(pool_, 512, FourCC("test")));
  std::memset(foreign, 0xAB, 512);
  map->txRef = foreign;
  map->SetFlags(txUpdate);
  ops()->BindMap(device_, map);
  EXPECT_NE(map->txRef.get(), foreign);
  for (INT32 i = 0; i < 512; ++i) ASSERT_EQ(foreign[i], 0xAB) << i;
  pool_->vtbl->ReleaseBlock(pool_, foreign);

  // A bound map released before the device lets go of its maps.
  rnTexMap* gone = NewTexMap(pool_, 8, 8, 32);
  ops()->BindMap(device_, gone);
  ASSERT_NE(gone->txRef.get(), nullptr);
  gone->vtbl->Release(gone);
  ops()->UnLoadMaps(device_, pool_);
  EXPECT_EQ(soft()->textureList.get(), nullptr);
  EXPECT_EQ(map->txRef.get(), nullptr);
  EXPECT_TRUE(map->Flags() & txUpdate);
}

// Lines, markers and sprites

TEST_F(SoftMesh, VertexMarkersAndSelectionMarks) {
  SetColor(255, 128, 0);
  const REAL vert[3] = {100.3f - 160.0f, 120.0f - 50.7f, 0.0f};
  ops()->RenderVert(device_, vert);
  for (INT32 y = 47; y <= 54; ++y)
    for (INT32 x = 96; x <= 103; ++x) {
      const bool inside = x >= 98 && x <= 101 && y >= 49 && y <= 52;
      EXPECT_EQ(Pixel(x, y), inside ? 0xFE7F00u : kBack) << x << ", " << y;
    }

  // Behind a nearer surface a vertex marker is hidden; a selection mark and
  // a centre mark are not.
  Clear();
  SetColor(0, 0, 255);
  REAL near[15] = {-100, -100, -200, 1, 1, 100, -100, -200, 1, 1, 0, 100, -200, 1, 1};
  ops()->RenderPolys(device_, mdMAT_FLATSHADE, near, 5, 1, nullptr);
  SetColor(0, 255, 0);
  const REAL centre[3] = {0, 0, 0};
  ops()->RenderVert(device_, centre);
  EXPECT_EQ(Pixel(160, 120), 0x0000FEu);
  ops()->RenderSelectVert(device_, centre);
  EXPECT_EQ(Pixel(160, 120), 0x00FE00u);
  EXPECT_EQ(Pixel(163, 120), 0x0000FEu);
  ops()->RenderCenter(device_, centre);
  EXPECT_EQ(Pixel(163, 120), 0x00FE00u);

  // The selection triangle: half transparent in front, cull restored.
  Clear();
  soft()->cull = 1;
  SetColor(200, 100, 50);
  const REAL tri[9] = {-40, -40, 0, 0, 40, 0, 40, -40, 0};
  ops()->RenderSelectPoly(device_, tri);
  EXPECT_EQ(soft()->cull, 1);
  const UINT32 p = Pixel(160, 130);
  EXPECT_NE(p, kBack);
  EXPECT_EQ((p >> 16) & 0xFF, (0x10 >> 1) + (199 >> 1));
}

// A frame port whose drawing device is a recording one.
osDevice* g_recordingDevice = nullptr;
osDevice* RecordingAcquire(rnPort*, INT32*, INT32*) { return g_recordingDevice; }
void RecordingRelease(rnPort*) {}

TEST_F(SoftMesh, AxisTripodColoursAndLabels) {
  RecordingDrawDevice recorder(pool_);
  g_recordingDevice = recorder.device();
  rnPortMethods table = *port()->vtbl.get();
  table.AcquireDrawDevice = RecordingAcquire;
  table.ReleaseDrawDevice = RecordingRelease;
  const rnPortMethods* saved = port()->vtbl.get();
  port()->vtbl = MakeStaticTable(table);
  SetColor(9, 9, 9);
  fxMat4 m = fxIdentityMat4;
  ops()->RenderAxis(device_, &m);
  EXPECT_EQ(Pixel(175, 120), 0xFF3030u) << "x in red";
  EXPECT_EQ(Pixel(160, 105), 0x20FF20u) << "y in green";
  EXPECT_EQ(recorder.Calls("TextFont"), std::vector<std::string>{"TextFont(3, 0, 9)"});
  EXPECT_EQ(recorder.Calls("TextOut"),
            (std::vector<std::string>{"TextOut(\"x\")", "TextOut(\"y\")", "TextOut(\"z\")"}));
  EXPECT_EQ(recorder.Calls("MoveTo")[0], "MoveTo(190, 120)");
  EXPECT_EQ(soft()->lineColor.red, 9);
  EXPECT_EQ(recorder.Calls("ForeColor")[0], "ForeColor((9,9,9,255))");
  recorder.ClearLog();
  ops()->Render3Axis(device_, &m);
  EXPECT_EQ(recorder.Calls("TextOut").size(), 3u);
  EXPECT_EQ(recorder.Calls("MoveTo")[1], "MoveTo(160, 90)");
  EXPECT_EQ(Pixel(175, 120), 0x090909u) << "3-D axes in the line colour";
  port()->vtbl = saved;
}

// The labels through the frame port's own drawing device: each one the
// 9-point "Courier" glyph of the drawing device's golden text picture
// (text_mono.png, whose pangram holds x, y and z), in the foreground colour
// the tripod set, with its baseline on the axis end; the device's
// foreground is given back afterwards.
TEST_F(SoftMesh, AxisLabelsDrawnAsTheGoldenGlyphs) {
  PngImage golden;
  ASSERT_TRUE(ReadPng(std::string(KEMRA_RENDER_DATA) + "/text_mono.png", &golden));
  osDevice* d = port()->vtbl->GetDrawDevice(port());
  ASSERT_NE(d, nullptr) << "the frame port has a drawing device";
  // The golden picture's lines: 8 points regular, bold and italic (five
  // lines each), then 9 points regular, whose first line is the pangram.
  INT32 top = 4;
  for (UINT32 style : {0u, 1u, 2u}) {
    d->vtbl->TextFont(d, 3, style, 8);
    INT32 a = 0, de = 0, l = 0;
    d->vtbl->TextMetrics(d, &a, &de, &l);
    top += 5 * (a + de + l);
  }
  d->vtbl->TextFont(d, 3, 0, 9);
  INT32 ascent = 0, descent = 0, leading = 0;
  d->vtbl->TextMetrics(d, &ascent, &descent, &leading);
  const INT32 baseline = top + ascent;
  static const char kPangram[] = "The quick brown fox jumps over the lazy dog 0123456789!?";

  const ctColor known{1, 2, 3, 255};
  d->vtbl->ForeColor(d, &known, nullptr);
  SetColor(200, 100, 50);
  const fxMat4 m = fxIdentityMat4;
  ops()->RenderAxis(device_, &m);
  SaveTestPicture("kemra-soft", "axis_labels", 320, 240, Frame());

  const struct {
    char label;
    INT32 x, y;  // the projected axis end: the label's pen position
  } labels[] = {{'x', 190, 120}, {'y', 160, 90}, {'z', 160, 120}};
  for (const auto& c : labels) {
    SCOPED_TRACE(testing::Message() << "label " << c.label);
    const INT32 index = static_cast<INT32>(std::strchr(kPangram, c.label) - kPangram);
    const INT32 gx = 4 + d->vtbl->TextWidth(d, kPangram, index);
    const INT32 width = d->vtbl->TextWidth(d, &c.label, 1);
    INT32 ink = 0, differ = 0;
    for (INT32 dy = -ascent; dy < descent; ++dy)
      for (INT32 dx = 0; dx < width; ++dx) {
        const size_t g = 3 * (static_cast<size_t>(baseline + dy) * static_cast<size_t>(golden.width) +
                              static_cast<size_t>(gx + dx));
        const bool want = golden.rgb[g] == 0 && golden.rgb[g + 1] == 0 && golden.rgb[g + 2] == 0;
        const bool drawn = Pixel(c.x + dx, c.y + dy) == 0xC86432u;
        ink += want;
        if (want != drawn && differ++ < 5)
          ADD_FAILURE() << "glyph pixel " << dx << ", " << dy << (want ? " not drawn" : " drawn");
      }
    EXPECT_GT(ink, 5) << "the golden glyph has ink";
    EXPECT_EQ(differ, 0);
  }
  EXPECT_EQ(Pixel(175, 120), 0xFF3030u) << "the x axis in red, the label in the line colour";
  ctColor back{};
  d->vtbl->ForeColor(d, &known, &back);
  EXPECT_EQ(std::vector<int>({back.red, back.green, back.blue}), std::vector<int>({1, 2, 3}))
      << "the foreground given back";
}

// The circle sets the drawing device's foreground to the line colour for
// its 72 segments and gives the old one back; the segments take the line
// colour.
TEST_F(SoftMesh, CircleTakesTheLineColourOnTheDrawingDevice) {
  RecordingDrawDevice recorder(pool_);
  g_recordingDevice = recorder.device();
  const ctColor old{7, 8, 9, 255};
  recorder.device()->vtbl->ForeColor(recorder.device(), &old, nullptr);
  recorder.ClearLog();
  rnPortMethods table = *port()->vtbl.get();
  table.AcquireDrawDevice = RecordingAcquire;
  table.ReleaseDrawDevice = RecordingRelease;
  const rnPortMethods* saved = port()->vtbl.get();
  port()->vtbl = MakeStaticTable(table);
  SetColor(40, 200, 120);
  const REAL center[3] = {0, 0, 0};
  ops()->RenderCircle(device_, center, 20);
  port()->vtbl = saved;
  EXPECT_EQ(recorder.Calls("ForeColor"),
            (std::vector<std::string>{"ForeColor((40,200,120,255))", "ForeColor((7,8,9,255))"}));
  EXPECT_EQ(recorder.Foreground().red, 7);
  EXPECT_EQ(Pixel(180, 120), 0x28C878u) << "the first point, (radius, 0) from the centre";
  EXPECT_EQ(Pixel(160, 100), 0x28C878u) << "the top of the circle";
}

TEST_F(SoftMesh, SpritesPlaceClipHideAndBlend) {
  rnTexMap* map = NewMap(8, 8);
  for (INT32 y = 0; y < 8; ++y)
    for (INT32 x = 0; x < 8; ++x)
      Texels(map)[y * 8 + x] = 0xFF000000u | UINT32(x) << 16 | UINT32(y) << 8 | 0x40;
  Texels(map)[9] = 0;  // (1, 1) transparent unless style is 0

  // The bottom-right corner: columns 316 - 8 .. 315, rows 220 - 8 .. 219.
  ops()->SetObjectInfo(device_, 5);
  ops()->RenderSprite(device_, map, nullptr, 0x7F7F7F7F);
  EXPECT_EQ(Pixel(308, 212), 0x000040u);
  EXPECT_EQ(Pixel(315, 219), 0x070740u);
  EXPECT_EQ(Pixel(307, 212), kBack);
  EXPECT_EQ(Pixel(316, 219), kBack);
  EXPECT_EQ(Pixel(308, 211), kBack);
  EXPECT_EQ(Pixel(309, 213), kBack) << "texel 0 skipped";
  EXPECT_EQ(Cell(308, 212).depth, -32767.0f);
  EXPECT_EQ(Cell(308, 212).info >> 20, 5u);

  // Style 0 draws texel 0; the view's left edge clips (texels follow).
  Clear();
  const REAL left[3] = {-160.0f + 1.0f, 0, 0};  // centre at x = 1: left = -3
  ops()->RenderSprite(device_, map, left, 0);
  EXPECT_EQ(Pixel(0, 116), 0x030040u);
  EXPECT_EQ(Pixel(4, 116), 0x070040u);
  EXPECT_EQ(Pixel(5, 116), kBack);
  EXPECT_EQ(Pixel(0, 117), 0x030140u);

  // Style 0 draws texel 0.
  Clear();
  const REAL mid[3] = {0, 0, 0};
  ops()->RenderSprite(device_, map, mid, 0);
  EXPECT_EQ(Pixel(157, 117), 0u);
  EXPECT_EQ(Pixel(156, 116), 0x000040u);

  // Behind nearer geometry the pixels stay.
  Clear();
  SetColor(0, 0, 255);
  REAL near[15] = {-100, -100, -200, 1, 1, 100, -100, -200, 1, 1, 0, 100, -200, 1, 1};
  ops()->RenderPolys(device_, mdMAT_FLATSHADE, near, 5, 1, nullptr);
  ops()->RenderSprite(device_, map, mid, 1);
  EXPECT_EQ(Pixel(160, 120), 0x0000FEu);
  const REAL far[3] = {150, 0, 0};  // beside the triangle
  ops()->RenderSprite(device_, map, far, 1);
  EXPECT_EQ(Pixel(306, 116), 0x000040u);

  // Maps the sprite cannot read draw nothing: 16-bit texels, rows beyond
  // the block, a side plane smaller than the map.
  Clear();
  const std::vector<UINT32> before = Frame();
  rnTexMap* shallow = NewTexMap(pool_, 8, 8, 16);
  maps_.push_back(shallow);
  ops()->RenderSprite(device_, shallow, mid, 1);
  rnTexMap* tall = NewMap(8, 8);
  tall->txHeight = 200;
  ops()->RenderSprite(device_, tall, mid, 1);
  tall->txHeight = 8;
  rnTexMap* planed = NewMap(8, 8, txHasAlphaComp | txConverted);
  planed->txAlphaRef = static_cast<UINT8*>(AllocOrRaise(pool_, 16, kTexAlphaPlaneTag));
  ops()->RenderSprite(device_, planed, mid, 1);
  EXPECT_EQ(Frame(), before);

  // Alpha through the tinted table, built for the line colour's alpha.
  Clear();
  rnTexMap* glass = NewMap(4, 4, txHasAlphaComp);
  for (INT32 i = 0; i < 16; ++i) Texels(glass)[i] = 0x80C06020u;
  SetColor(0, 0, 0);
  ops()->RenderSprite(device_, glass, mid, 1);
  EXPECT_EQ(soft()->blendTint, 0) << "the pair the table is built for";
  EXPECT_EQ(soft()->blendAlpha, 255);
  auto plain = [](INT32 c, INT32 d, INT32 s) {
    const INT32 a = (4 * c * 255) >> 8;
    return c == 0 ? 4 * d + 3 : ((255 - a) * (4 * d + 3) + 4 * s * a) >> 8;
  };
  const UINT32 expected = UINT32(plain(0x80 >> 2, 0x10 >> 2, 0xC0 >> 2)) << 16 |
                          UINT32(plain(0x80 >> 2, 0x10 >> 2, 0x60 >> 2)) << 8 |
                          UINT32(plain(0x80 >> 2, 0x10 >> 2, 0x20 >> 2));
  EXPECT_EQ(Pixel(160, 120), expected);
  EXPECT_EQ(Pixels()[120 * 320 + 160] >> 24, 0u) << "the fourth byte 0";
  // A tinted map at the same alpha rebuilds the table with the tint.
  rnTexMap* tinted = NewMap(4, 4, txHasAlphaTint);
  for (INT32 i = 0; i < 16; ++i) Texels(tinted)[i] = 0x80C06020u;
  ops()->RenderSprite(device_, tinted, mid, 1);
  EXPECT_EQ(soft()->blendTint, 1);
  auto tint = [](INT32 c, INT32 d, INT32 s) {
    const INT32 A = 255, a = (4 * c * A) >> 8, t = ((A * 4 * s) >> 8) - A + 255;
    return (c == 0 && s == 63) ? 4 * d + 3 : (4 * s * a + (((t | 3) * (4 * d + 3)) >> 8) * (255 - a)) >> 8;
  };
  EXPECT_EQ(soft()->infoBuffer.blendTinted.get()[32 * 4096 + 4 * 64 + 20], tint(32, 4, 20));
}

}  // namespace
