// The winged-edge mesh's display into the recording device: how detail picks
// and blends the levels, the vertex layouts and shade values, the filter
// flags, the face order under alpha and bump maps, batching, the outline
// pass, the light map, pick-ray hits, and what happens without object
// memory, with a detail that is no number and with faces of 16 edges.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <string>

#include "core/scene/meshes/Link.h"
#include "core/scene/meshes/Wing.h"
#include "core/scene/world/World.h"
#include "core/texture/rnTexMap.h"
#include "scene/PolyTestKit.h"
#include "support/RecordingRenderDevice.h"

namespace {

using WdPolygon = std::vector<INT32>;

// One batch as the device received it.
struct WdBatch {
  INT32 style = 0, size = 0, count = 0;
  std::vector<REAL> reals;
  std::vector<INT32> maps;
  // Component k of vertex c (0..2 of a triangle, 0..1 of an edge) of
  // primitive p.
  REAL At(INT32 p, INT32 c, INT32 k, INT32 perPrim) const { return reals[(p * perPrim + c) * size + k]; }
};

class WingDisplayTest : public PolyDeviceFixture {
 protected:
  void SetUp() override { SetUpWith({WingClass(), WorldClass()}); }

  // A mesh of the polygons over the vertices (corner j's texture pair is
  // (j, 10 v) for vertex v), built to lodDepth levels; cull 0, flat style.
  Wing* NewWing(const std::vector<PolyVert>& verts, const std::vector<WdPolygon>& faces, INT32 lodDepth) {
    auto* w = static_cast<Wing*>(NewObject(WingClass(), pool_));
    for (const auto& v : verts) Wing::AddVert(w, 0, v.data(), 0);
    for (const auto& poly : faces) {
      const INT32 n = static_cast<INT32>(poly.size());
      for (INT32 j = 0; j < n; ++j) {
        const REAL st[2] = {static_cast<REAL>(j), 10.0f * static_cast<REAL>(poly[j])};
        mdWFace* f = j == 0 ? Wing::AddFace(w, 0) : w->Faces(0) + w->NumFaces(0) - 1;
        Wing::AddBaseFaceEdge(w, 0, f, st, poly[j], poly[(j + 1) % n], 0);
      }
    }
    Wing::SetEdgeWeights(w);
    w->stNormBase = w->NumSTNorms();
    w->LodDepth = lodDepth;
    w->uiLodDepth = 0;
    Wing::AddToLodDepth(w);
    w->cull = 0;
    w->renderStyle = mdMAT_FLATSHADE;
    w->absMat = fxIdentityMat4;
    w->relCube = fxCubeBounds{-100, -100, -100, 100, 100, 100};
    w->objectId = 7;
    return w;
  }
  // A unit quad in the plane z = 0.
  Wing* Quad(INT32 lodDepth) {
    return NewWing({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, lodDepth);
  }
  // A regular polygon of n corners in the plane z = 0.
  Wing* Polygon(INT32 n, INT32 lodDepth) {
    std::vector<PolyVert> verts;
    WdPolygon face;
    for (INT32 j = 0; j < n; ++j) {
      const double a = 2 * M_PI * j / n;
      verts.push_back({static_cast<REAL>(std::cos(a)), static_cast<REAL>(std::sin(a)), 0});
      face.push_back(j);
    }
    return NewWing(verts, {face}, lodDepth);
  }

  // The view 10 units along z; the eye 10 units before the view's origin.
  RenderArgs Args() {
    RenderArgs args{};
    args.renderH = rec_->device();
    args.size = sizeof(RenderArgs);
    args.viewMat = fxIdentityMat4;
    args.viewMat.mZ = 10;
    args.eyePt[2] = -20;
    args.winding = 1;
    return args;
  }
  void Draw(Wing* w, REAL detail) {
    rec_->ClearLog();
    w->detail = detail;
    RenderArgs args = Args();
    w->Ops()->Display(w, &args);
  }

  std::vector<WdBatch> Batches(const char* op) const {
    std::vector<WdBatch> out;
    for (const auto& c : rec_->Calls()) {
      if (c.name != op) continue;
      WdBatch b;
      b.style = static_cast<INT32>(c.args[0].word);
      b.reals = c.args[1].reals;
      b.size = static_cast<INT32>(c.args[2].word);
      b.count = static_cast<INT32>(c.args[3].word);
      b.maps = c.args[4].ints;
      out.push_back(b);
    }
    return out;
  }
  // The one batch of triangles the frame sent.
  WdBatch Triangles() const {
    auto b = Batches("RenderPolys");
    EXPECT_EQ(b.size(), 1u);
    return b.empty() ? WdBatch{} : b[0];
  }
};

void WdExpectPoint(const WdBatch& b, INT32 p, INT32 c, INT32 perPrim, const std::array<REAL, 3>& want,
                   REAL tolerance = 1e-5f) {
  for (INT32 k = 0; k < 3; ++k)
    EXPECT_NEAR(b.At(p, c, k, perPrim), want[k], tolerance) << p << " " << c << " " << k;
}

// Detail 1 draws each level-0 face as a fan of its corners in view space,
// with the flat layout x, y, z, shade, 0; the display state is gone after.
TEST_F(WingDisplayTest, DetailOneDrawsFansOfLevelZero) {
  Wing* w = Quad(2);
  Draw(w, 1.0f);
  EXPECT_EQ(w->updateLodDepth, 1);
  const WdBatch b = Triangles();
  ASSERT_EQ(b.count, 2);
  ASSERT_EQ(b.size, 5);
  const std::array<REAL, 3> corner[4] = {{0, 0, 10}, {1, 0, 10}, {1, 1, 10}, {0, 1, 10}};
  const INT32 fan[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (INT32 t = 0; t < 2; ++t)
    for (INT32 c = 0; c < 3; ++c) {
      WdExpectPoint(b, t, c, 3, corner[fan[t][c]]);
      EXPECT_EQ(b.At(t, c, 4, 3), 0.0f);
    }
  EXPECT_EQ(b.style, mdMAT_FLATSHADE);
  EXPECT_EQ(b.maps, (std::vector<INT32>{0, 0, 0, 0}));
  EXPECT_EQ(rec_->Texts("SetObjectInfo"), (std::vector<std::string>{"SetObjectInfo(7)", "SetObjectInfo(0)"}));
  EXPECT_EQ(w->vertValueBuff0.get(), nullptr);
  EXPECT_EQ(w->polyBuff.get(), nullptr);
  EXPECT_EQ(w->nPolys, 0);
  EXPECT_EQ(w->particleCenter[0], 0.5f);
  w->vtbl->Release(w);
}

// Between two levels every face is drawn as 2n triangles around its centre,
// each ring vertex blended from the level below (detail 1) to the smoothed
// one (detail 2) by the fraction of detail; detail 7 clamps to the two
// levels that exist.
TEST_F(WingDisplayTest, FractionalDetailBlendsTheTwoTopLevels) {
  Wing* w = Quad(2);
  ASSERT_EQ(w->allocLodDepth, 2);
  Draw(w, 1.0f);
  const WdBatch fan = Triangles();
  Draw(w, 2.0f);
  const WdBatch smooth = Triangles();
  Draw(w, 1.5f);
  EXPECT_EQ(w->updateLodDepth, 2);
  const WdBatch half = Triangles();
  ASSERT_EQ(smooth.count, 8);
  ASSERT_EQ(half.count, 8);

  // Level-0 corners from the fan: 0, 1, 2 of triangle 0 and 2 of triangle 1.
  std::array<REAL, 3> P[4];
  for (INT32 k = 0; k < 3; ++k) {
    P[0][k] = fan.At(0, 0, k, 3);
    P[1][k] = fan.At(0, 1, k, 3);
    P[2][k] = fan.At(0, 2, k, 3);
    P[3][k] = fan.At(1, 2, k, 3);
  }
  for (INT32 i = 0; i < 8; ++i) {
    const INT32 j = i / 2;
    std::array<REAL, 3> low, want;
    for (INT32 k = 0; k < 3; ++k) {
      low[k] = (i & 1) ? 0.5f * (P[j][k] + P[(j + 1) % 4][k]) : P[j][k];
      want[k] = 0.5f * (low[k] + smooth.At(i, 1, k, 3));
    }
    WdExpectPoint(half, i, 1, 3, want);
    for (INT32 k = 0; k < 3; ++k)
      EXPECT_NEAR(half.At(i, 0, k, 3), smooth.At(i, 0, k, 3), 1e-5f);  // the centre
  }

  Draw(w, 7.0f);
  EXPECT_EQ(w->detail, 2.0f);
  EXPECT_EQ(w->updateLodDepth, 2);
  EXPECT_EQ(Triangles().reals, smooth.reals);
  w->vtbl->Release(w);
}

// A detail that is no number counts as 1 instead of passing both limits.
TEST_F(WingDisplayTest, DetailThatIsNoNumberCountsAsOne) {
  Wing* w = Quad(2);
  for (REAL bad : {NAN, INFINITY, -INFINITY}) {
    Draw(w, bad);
    EXPECT_EQ(w->detail, 1.0f);
    EXPECT_EQ(w->updateLodDepth, 1);
    EXPECT_EQ(Triangles().count, 2);
  }
  w->vtbl->Release(w);
}

// The vertex layout follows the style: textured sphere styles send x, y, z,
// s, t, u, v, shade, 0; the shade is 0.49 |N.z| + 0.49 even without culling.
TEST_F(WingDisplayTest, VertexLayoutAndShadeFollowTheStyle) {
  // A quad tilted by 60 degrees about x: |N.z| = 0.5.
  const REAL c = 0.5f, s = std::sqrt(3.0f) / 2;
  Wing* w = NewWing({{0, 0, 0}, {1, 0, 0}, {1, c, s}, {0, c, s}}, {{0, 1, 2, 3}}, 1);
  const struct {
    INT8 style;
    INT32 size, shadeAt;
  } rows[] = {
      {mdMAT_FLATSHADE, 5, 3}, {mdMAT_MAP, 7, 5}, {mdMAT_SPHERE_FLATSHADE, 7, 5}, {mdMAT_SPHERE_MAP, 9, 7}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.style);
    w->renderStyle = row.style;
    Draw(w, 1.0f);
    const WdBatch b = Triangles();
    ASSERT_EQ(b.size, row.size);
    ASSERT_EQ(b.count, 2);
    for (INT32 t = 0; t < 2; ++t)
      for (INT32 k = 0; k < 3; ++k) {
        EXPECT_NEAR(b.At(t, k, row.shadeAt, 3), 0.49f * 0.5f + 0.49f, 1e-5f);
        EXPECT_EQ(b.At(t, k, row.size - 1, 3), 0.0f);
      }
    if (row.style == mdMAT_SPHERE_MAP) {
      // Corner 1 of the first triangle is vertex 1, the face's corner 1.
      EXPECT_EQ(b.At(0, 1, 3, 3), 1.0f);
      EXPECT_EQ(b.At(0, 1, 4, 3), 10.0f);
      // The unit normal (0, -s, c) or its opposite in sphere-map coordinates.
      EXPECT_NEAR(b.At(0, 1, 5, 3), 1.125f * 0.44444445f, 1e-5f);
      EXPECT_NEAR(std::fabs(b.At(0, 1, 6, 3) - 1.125f * 0.44444445f), s * 0.44444445f, 1e-5f);
    }
  }
  w->vtbl->Release(w);
}

// The filter flags come from wingFlags' bits 4..7, bilinear when none is
// set; antialias follows the style's 0x20 bit.
TEST_F(WingDisplayTest, TextureFilterFlags) {
  const struct {
    INT16 wingFlags;
    INT8 style;
    BOOL point, bilinear, trilinear, aniso, antialias;
  } rows[] = {
      {0, 0, FALSE, TRUE, FALSE, FALSE, FALSE},
      {wf_TEXFILTER_POINT, 0, TRUE, FALSE, FALSE, FALSE, FALSE},
      {wf_TEXFILTER_TRILINEAR | wf_TEXFILTER_ANISOTROPIC | wfUseParticleMat, 0, FALSE, FALSE, TRUE, TRUE,
       FALSE},
      {0, mdMAT_ANTIALIAS, FALSE, TRUE, FALSE, FALSE, TRUE},
  };
  Wing* w = Quad(1);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.wingFlags);
    w->wingFlags = row.wingFlags;
    w->renderStyle = row.style;
    Draw(w, 1.0f);
    rnRender* d = rec_->device();
    EXPECT_EQ(rec_->ops()->GetRenderFlag(d, rlFlags_TEXFILTER_POINT) != 0, row.point);
    EXPECT_EQ(rec_->ops()->GetRenderFlag(d, rlFlags_TEXFILTER_BILINEAR) != 0, row.bilinear);
    EXPECT_EQ(rec_->ops()->GetRenderFlag(d, rlFlags_TEXFILTER_TRILINEAR) != 0, row.trilinear);
    EXPECT_EQ(rec_->ops()->GetRenderFlag(d, rlFlags_TEXFILTER_ANISOTROPIC) != 0, row.aniso);
    EXPECT_EQ(rec_->ops()->GetRenderFlag(d, rlFlags_ANTI_ALIAS) != 0, row.antialias);
  }
  w->vtbl->Release(w);
}

// Faces are sent back to front under an alpha map, front to back under a
// bump map, else in array order; at detail 1 a face's depth is its corners'
// average (its centre vertex has no position then), above it the centre's.
TEST_F(WingDisplayTest, FaceOrderFollowsTheMaps) {
  Material* m = static_cast<Material*>(NewObject(MaterialClass(), pool_));
  rnTexMap* map = NewTexMap(pool_, 4, 4, 32);
  m->Ops()->SetNthMap(m, map, 0);
  // Three triangles at depths 1, 3 and 2.
  Wing* w = NewWing(
      {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 0, 3}, {1, 0, 3}, {0, 1, 3}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}},
      {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}, 2);
  w->Ops()->SetMaterial(w, m);
  const struct {
    UINT8 flags;
    REAL depths[3];
  } rows[] = {{txHasAlphaComp, {13, 12, 11}}, {txHasBump, {11, 12, 13}}, {0, {11, 13, 12}}};
  for (const auto& row : rows) {
    for (REAL detail : {1.0f, 2.0f}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(row.flags) << " " << detail);
      map->txFlags = static_cast<TexFlags>(row.flags);
      Draw(w, detail);
      const WdBatch b = Triangles();
      const INT32 per = detail == 1.0f ? 1 : 6;
      ASSERT_EQ(b.count, 3 * per);
      for (INT32 f = 0; f < 3; ++f) EXPECT_NEAR(b.At(f * per, 1, 2, 3), row.depths[f], 1e-5f);
      EXPECT_EQ(static_cast<UINT32>(b.maps[0]), static_cast<UINT32>(reinterpret_cast<uintptr_t>(map)));
    }
  }
  w->vtbl->Release(w);
  m->vtbl->Release(m);
}

// 2,500 triangles go out in batches of 1000, 1000 and 500; the style has
// the back-cull bit for cull 1 under a mirroring winding (cull x winding
// holds for the frame), and the stored cull is kept.
TEST_F(WingDisplayTest, TrianglesAreBatchedByTheThousand) {
  std::vector<PolyVert> verts;
  std::vector<WdPolygon> faces;
  for (INT32 i = 0; i < 2500; ++i) {
    const REAL x = static_cast<REAL>(i % 50), y = static_cast<REAL>(i / 50);
    // Turned away from the eye: kept by cull -1.
    verts.insert(verts.end(), {{x, y, 0}, {x, y + 0.5f, 0}, {x + 0.5f, y, 0}});
    faces.push_back({3 * i, 3 * i + 1, 3 * i + 2});
  }
  Wing* w = NewWing(verts, faces, 1);
  w->cull = 1;
  for (INT32 frame = 0; frame < 2; ++frame) {
    rec_->ClearLog();
    w->detail = 1;
    RenderArgs args = Args();
    args.winding = -1;
    w->Ops()->Display(w, &args);
    const auto batches = Batches("RenderPolys");
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].count, 1000);
    EXPECT_EQ(batches[1].count, 1000);
    EXPECT_EQ(batches[2].count, 500);
    EXPECT_EQ(batches[0].style, mdMAT_BACK_CULL);
    EXPECT_EQ(w->cull, 1);
    // Every edge borders one drawn triangle: all 7500 are outlined.
    INT32 edges = 0;
    for (const auto& b : Batches("RenderEdges")) edges += b.count;
    EXPECT_EQ(edges, 7500);
  }
  w->vtbl->Release(w);
}

// The outline pass draws the edges where drawn and undrawn (or no) faces
// meet: a quad of two triangles outlines its four sides, not the diagonal,
// and so does a four-sided face; a triangle folded back and culled leaves
// the shared edge as a silhouette.
TEST_F(WingDisplayTest, OutlineDrawsBorderEdgesOnly) {
  using Point = std::array<REAL, 3>;
  using Edge = std::pair<Point, Point>;
  // The object-space ends of each line, in either order.
  auto drawnEdges = [](const WdBatch& b) {
    std::set<Edge> out;
    for (INT32 e = 0; e < b.count; ++e) {
      Point p{b.At(e, 0, 0, 2), b.At(e, 0, 1, 2), b.At(e, 0, 2, 2) - 10};
      Point q{b.At(e, 1, 0, 2), b.At(e, 1, 1, 2), b.At(e, 1, 2, 2) - 10};
      out.insert(p < q ? Edge{p, q} : Edge{q, p});
    }
    return out;
  };
  const std::vector<PolyVert> verts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}};
  const struct {
    std::vector<WdPolygon> faces;
    INT16 cull;
    INT32 drawn;
    std::set<Edge> outline;
  } rows[] = {
      {{{0, 1, 2}, {0, 2, 3}},
       0,
       2,
       {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{0, 1, 0}, {1, 1, 0}}, {{0, 0, 0}, {0, 1, 0}}}},
      // One four-sided face drawn as a fan: each side once, no fan diagonal.
      {{{0, 1, 2, 3}},
       0,
       2,
       {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{0, 1, 0}, {1, 1, 0}}, {{0, 0, 0}, {0, 1, 0}}}},
      {{{0, 1, 2}, {0, 2, 4}},
       1,
       1,
       {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 1, 0}}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.faces.size() << " faces, cull " << row.cull);
    Wing* w = NewWing(verts, row.faces, 1);
    w->cull = row.cull;
    Draw(w, 1.0f);
    EXPECT_EQ(Triangles().count, row.drawn);
    const auto edges = Batches("RenderEdges");
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(drawnEdges(edges[0]), row.outline);
    // Edges carry the cull bits whatever the style.
    EXPECT_EQ(edges[0].style, row.cull == 1 ? mdMAT_FRONT_CULL : 0);
    w->vtbl->Release(w);
  }
}

// A split face outlines each half of its ring edges once, also past the
// sixteenth triangle, which the face's 16 flag bits cannot mark.
TEST_F(WingDisplayTest, SplitFaceOutlinesEveryRingHalf) {
  Wing* w = Polygon(10, 2);
  Draw(w, 2.0f);
  ASSERT_EQ(Triangles().count, 20);
  const auto edges = Batches("RenderEdges");
  ASSERT_EQ(edges.size(), 1u);
  ASSERT_EQ(edges[0].count, 20);
  const WdBatch tris = Triangles();
  for (INT32 e = 0; e < 20; ++e)  // each line is the ring side of triangle e
    for (INT32 c = 0; c < 2; ++c)
      for (INT32 k = 0; k < 3; ++k) EXPECT_EQ(edges[0].At(e, c, k, 2), tris.At(e, c + 1, k, 3)) << e;
  w->vtbl->Release(w);
}

// Faces of more than 15 edges are drawn along their first 15: a fan of 13
// triangles, or 30 around the centre.
TEST_F(WingDisplayTest, FacesAreWalkedAlongFifteenEdges) {
  Wing* w = Polygon(16, 2);
  Draw(w, 1.0f);
  EXPECT_EQ(Triangles().count, 13);
  Draw(w, 2.0f);
  EXPECT_EQ(Triangles().count, 30);
  w->vtbl->Release(w);
}

// With more than two levels a level-0 face whose projected corners lie
// wholly beyond the view is skipped with all its sub-faces; with two it is
// still drawn.
TEST_F(WingDisplayTest, FacesBeyondTheViewAreSkippedOnDeepLevels) {
  const struct {
    REAL x;
    REAL detail;
    INT32 triangles;
  } rows[] = {{0, 3, 32}, {10000, 3, 0}, {10000, 2, 8}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.x << " " << row.detail);
    Wing* w = Quad(3);
    ASSERT_EQ(w->allocLodDepth, 3);
    w->absMat.mX = row.x;
    Draw(w, row.detail);
    const auto batches = Batches("RenderPolys");
    EXPECT_EQ(batches.empty() ? 0 : batches[0].count, row.triangles);
    w->vtbl->Release(w);
  }
}

// In particle mode the positions are made in world space and every output
// vertex is taken to the view by the particle matrix: the same triangles.
TEST_F(WingDisplayTest, ParticleModeReachesTheSameView) {
  Wing* w = Quad(2);
  w->absMat.mX = 2;
  w->renderStyle = mdMAT_SPHERE_MAP;
  for (REAL detail : {1.0f, 1.5f}) {
    SCOPED_TRACE(detail);
    w->wingFlags = 0;
    Draw(w, detail);
    const WdBatch normal = Triangles();
    w->wingFlags = wfUseParticleMat;
    Draw(w, detail);
    const WdBatch particle = Triangles();
    ASSERT_EQ(particle.reals.size(), normal.reals.size());
    for (INT32 p = 0; p < normal.count; ++p)
      for (INT32 c = 0; c < 3; ++c)
        for (INT32 k : {0, 1, 2, 3, 4, 7}) EXPECT_NEAR(particle.At(p, c, k, 3), normal.At(p, c, k, 3), 1e-4f);
  }
  w->vtbl->Release(w);
}

// The light material's map lightMapIndex is the batches' second map and is
// updated at the mesh's origin when the mesh is lit and its record has flags.
TEST_F(WingDisplayTest, LightMapIsPassedAndUpdated) {
  Material* light = static_cast<Material*>(NewObject(MaterialClass(), pool_));
  rnTexMap* map = NewTexMap(pool_, 4, 4, 32);
  light->Ops()->SetNthMap(light, map, 0);
  Material::SyncAttrs(light, FALSE);
  mdMaterialAttrs attrs{};
  light->Ops()->GetNthAttr(light, 0, &attrs);
  attrs.flags = 1;
  light->Ops()->SetNthAttr(light, 0, &attrs);
  Wing* w = Quad(1);
  w->absMat.mX = 3;
  w->SetFlag(mdOBJ_LIGHTING);
  RenderArgs args = Args();
  args.lightMap = light;
  rec_->ClearLog();
  w->Ops()->Display(w, &args);
  EXPECT_EQ(static_cast<UINT32>(Triangles().maps[1]), static_cast<UINT32>(reinterpret_cast<uintptr_t>(map)));
  const RecordedCall* update = nullptr;
  for (const auto& c : rec_->Calls())
    if (c.name == "LightUpdateMap") update = &c;
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->args[2].reals, (std::vector<REAL>{3, 0, 10}));
  w->vtbl->Release(w);
  light->vtbl->Release(light);
}

// With a link child the level-0 positions are the skinned ones: the link's
// world matrix already holds the mesh's, so the chain takes the view matrix
// and the mesh's translation is applied once.
TEST_F(WingDisplayTest, LinksSkinLevelZeroInViewSpace) {
  Wing* w = Quad(1);
  w->absMat.mX = 2;
  Geometry* g = NewChild("Link", w);
  ASSERT_NE(g, nullptr);
  auto* link = static_cast<Link*>(g);
  for (INT32 v = 0; v < 4; ++v) link->AbsAddElem(3 * v);
  link->AbsAddElem(3 * 1000);  // past level 0: skipped
  Draw(w, 1.0f);
  const WdBatch b = Triangles();
  ASSERT_EQ(b.count, 2);
  WdExpectPoint(b, 0, 0, 3, {2, 0, 10});
  WdExpectPoint(b, 0, 1, 3, {3, 0, 10});
  WdExpectPoint(b, 1, 2, 3, {2, 1, 10});
  w->vtbl->Release(w);
}

// A pick ray of the world's records that meets a face inserts the hit
// before the first kept hit that lies deeper; the later ones move down.
TEST_F(WingDisplayTest, PickRayHitsAreInsertedByDepth) {
  auto* world = static_cast<World*>(NewObject(WorldClass(), pool_));
  Wing* w = Quad(2);
  w->relCube = fxCubeBounds{0, 0, -1, 1, 1, 1};
  w->hParent = world;
  world->hChild = w;
  const REAL ray[8] = {0.25f, 0.75f, 0, 0.25f, 0.75f, 100, 0, 0};  // view space: through the quad at z 10
  World::SetRayHit(world, ray, 0);
  auto* rec = static_cast<RayHit*>(uArray::GetElemPtr(world->hitHandle, 0));
  rec->hitRecs[0].depth = 5;
  rec->hitRecs[0].index = 50;
  rec->hitRecs[1].depth = 20;
  rec->hitRecs[1].index = 200;
  Draw(w, 1.0f);
  EXPECT_EQ(rec->hitRecs[0].index, 50);
  EXPECT_EQ(rec->hitRecs[1].hitObj.get(), w);
  EXPECT_EQ(rec->hitRecs[1].part, FACE_PART);
  EXPECT_EQ(rec->hitRecs[1].index, 0);
  EXPECT_NEAR(rec->hitRecs[1].depth, 10, 1e-4f);
  EXPECT_NEAR(rec->hitRecs[1].hitPos[1], 0.75f, 1e-4f);
  EXPECT_EQ(rec->hitRecs[2].index, 200);
  EXPECT_EQ(rec->hitRecs[3].depth, FLT_MAX);

  // Not hit-tested: the records stay.
  w->SetGeomFlag(mdGEOM_N0_HIT_TEST);
  World::SetRayHit(world, ray, 0);
  Draw(w, 1.0f);
  EXPECT_EQ(rec->hitRecs[0].hitObj.get(), nullptr);
  w->hParent = nullptr;
  world->hChild = nullptr;
  w->vtbl->Release(w);
  world->vtbl->Release(world);
}

// Without object memory from the device nothing is drawn and no display
// state is left; an invisible mesh is not drawn but keeps its object
// information calls.
TEST_F(WingDisplayTest, NothingIsDrawnWithoutMemoryOrWhenInvisible) {
  Wing* w = Quad(2);
  rec_->SetAnswer("GetObjPtr", 0);
  Draw(w, 2.0f);
  EXPECT_TRUE(Batches("RenderPolys").empty());
  EXPECT_EQ(w->vertValueBuff0.get(), nullptr);
  rec_->ClearAnswers();

  w->SetFlag(mdOBJ_INVISIBLE);
  Draw(w, 2.0f);
  EXPECT_TRUE(Batches("RenderPolys").empty());
  EXPECT_EQ(rec_->Texts("SetObjectInfo").size(), 2u);
  w->vtbl->Release(w);
}

// Shown vertices: the centre marker, a marker per level-0 vertex and, for a
// face turned the way cull drops, its edges as black lines.
TEST_F(WingDisplayTest, ShowVertsDrawsMarkersAndCulledOutlines) {
  rec_->ops()->SetRenderFlag(rec_->device(), rlFlags_SHOW_VERTS | rlFlags_SHOW_AXIS, TRUE);
  Wing* w = Quad(1);
  w->SetFlag(mdOBJ_SHOWVERTS);
  for (INT16 cull : {1, -1}) {
    w->cull = cull;
    Draw(w, 1.0f);
    EXPECT_EQ(rec_->Texts("RenderCenter"), (std::vector<std::string>{"RenderCenter([0 0 10])"}));
    EXPECT_EQ(rec_->Texts("RenderVert").size(), 4u);
    const auto lines = rec_->Texts("Render3Line");
    // The quad's negated Newell normal points to -z: outlined under cull 1.
    EXPECT_EQ(lines.size(), cull == 1 ? 4u : 0u);
    if (!lines.empty()) {
      EXPECT_EQ(lines[0], "Render3Line([0 0 10 1 0 10], (0,0,0,0))");
    }
  }
  w->vtbl->Release(w);
}

}  // namespace
