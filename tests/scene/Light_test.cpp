// Light: the setters' stored distances and angles, the light-geometry
// record for each kind of light, binding to the device of the host's view,
// and the wire figure (star, rings, cone) with its colours.
#include "core/scene/world/Light.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/mmSys.h"
#include "core/render/cvRender.h"
#include "core/spHandleTestKit.h"
#include "support/RecordingRenderDevice.h"

namespace {

class LightTest : public testing::Test {
 protected:
  LightTest() {
    h_.classes()->Ops()->AddClass(h_.classes(), ObjectClass());
    h_.classes()->Ops()->AddClass(h_.classes(), GeometryClass());
    h_.classes()->Ops()->AddClass(h_.classes(), LightClass());
    LoadProgramLayouts(h_.host());
  }
  ~LightTest() override { h_.host()->view = nullptr; }

  Light* NewLight(const mdLightAttributes& a) {
    auto* l = static_cast<Light*>(NewObject(LightClass(), pool_));
    l->lightAttrs = a;
    return l;
  }

  HandleHost h_;
  Pool* pool_ = h_.NewPool();
};

TEST_F(LightTest, Setters) {
  mdLightAttributes falls{};
  falls.shadeFalloff = TRUE;
  Light* on = NewLight(falls);
  Light* off = NewLight(mdLightAttributes{});
  for (Light* l : {on, off}) {
    l->Ops()->SetFalloffDist(l, 72);
    l->Ops()->SetNoFalloffDist(l, 36);
  }
  EXPECT_FLOAT_EQ(on->lightAttrs.falloffDist, 1.0f);
  EXPECT_FLOAT_EQ(on->lightAttrs.noFalloffDist, 0.5f);
  EXPECT_EQ(off->lightAttrs.falloffDist, 0.0f);  // no falloff: nothing changes
  EXPECT_EQ(off->lightAttrs.noFalloffDist, 0.0f);

  off->Ops()->SetSpotAngleDist(off, 10, 10);
  EXPECT_NEAR(off->lightAttrs.SpotAngle, 90.0f, 1e-4);
  off->Ops()->SetSpotFalloffDist(off, 10, 10);
  EXPECT_NEAR(off->lightAttrs.SpotFalloffAngle, 0.0f, 1e-4);
  off->Ops()->SetSpotFalloffDist(off, 10, 10 * std::tan(60 * fxDegToRad));
  EXPECT_NEAR(off->lightAttrs.SpotFalloffAngle, 30.0f, 1e-3);
  on->vtbl->Release(on);
  off->vtbl->Release(off);
}

TEST_F(LightTest, LightGeom) {
  const REAL t60 = std::tan(60 * fxDegToRad);
  struct Case {
    const char* name;
    BOOL falloff, spot;
    REAL falloffDist, spotAngle, spotFalloffAngle, noFalloffDist;
    INT32 kind;
    REAL range, spotRadius, falloffRadius, noFalloff;
    REAL edge;  // x of the spot edge (at z = falloffDist x 72)
  } const cases[] = {
      {"nothing", FALSE, FALSE, 2, 90, 30, 0, 0, 0, 0, 0, 0, 0},
      {"falloff", TRUE, FALSE, 2, 90, 30, 0, 1, 144, 0, 0, 0, 0},
      {"spot with falloff", TRUE, TRUE, 1, 90, 30, 0, 5, 72, 72, 72 * t60, 0, 72},
      {"spot without falloff", FALSE, TRUE, 1, 90, 30, 0, 5, 720000, 720000, 720000 * t60, 0, 72},
      {"no-falloff at the threshold", TRUE, FALSE, 2, 0, 0, 0.00001f, 1, 144, 0, 0, 0, 0},
      {"no-falloff", TRUE, FALSE, 2, 0, 0, 0.5f, 2, 144, 0, 0, 36, 0},
      {"point light with no-falloff", FALSE, FALSE, 2, 0, 0, 0.5f, 1, 0, 0, 0, 36, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    mdLightAttributes a{};
    a.shadeFalloff = k.falloff;
    a.shadeSpotlight = k.spot;
    a.falloffDist = k.falloffDist;
    a.SpotAngle = k.spotAngle;
    a.SpotFalloffAngle = k.spotFalloffAngle;
    a.noFalloffDist = k.noFalloffDist;
    Light* l = NewLight(a);
    mdLightGeom g;
    std::memset(&g, 0x7F, sizeof g);
    l->Ops()->GetLightGeom(l, &g);
    EXPECT_EQ(g.kind, k.kind);
    EXPECT_FLOAT_EQ(g.range, k.range);
    EXPECT_NEAR(g.spotRadius, k.spotRadius, k.spotRadius * 1e-6);
    EXPECT_NEAR(g.falloffRadius, k.falloffRadius, k.falloffRadius * 1e-6);
    EXPECT_FLOAT_EQ(g.noFalloff, k.noFalloff);
    EXPECT_FLOAT_EQ(g.noFalloffPoint[2], k.noFalloff);
    const REAL near = k.falloff || k.spot ? k.falloffDist * 72 : 0;
    EXPECT_FLOAT_EQ(g.falloffPoint[2], near);
    EXPECT_NEAR(g.spotEdge[0], k.edge, 1e-3);
    EXPECT_NEAR(g.spotEdgeMirror[0], -k.edge, 1e-3);
    EXPECT_FLOAT_EQ(g.spotEdge[2], k.spot ? near : 0);
    l->vtbl->Release(l);
  }
}

// OnUpdate binds a parented light on the device of the host's view at
// absMat x the view's last view matrix; an unparented light, or a host
// without a view, binds nothing. It answers TRUE either way.
TEST_F(LightTest, BindsThroughTheView) {
  RecordingRenderDevice rec(h_.host());
  mdLightAttributes a{};
  a.brightness = 0.5f;
  Light* l = NewLight(a);
  EXPECT_TRUE(l->Ops()->OnUpdate(l));  // no view
  EXPECT_TRUE(rec.Calls().empty());

  auto* view = static_cast<cvRender*>(pool_->vtbl->Alloc(pool_, sizeof(cvRender), 0));
  std::memset(static_cast<void*>(view), 0, sizeof(cvRender));
  view->render = rec.device();
  view->lastViewMat = fxIdentityMat4;
  view->lastViewMat.mZ = 100;
  h_.host()->view = view;
  EXPECT_TRUE(l->Ops()->OnUpdate(l));  // no parent
  EXPECT_TRUE(rec.Texts("LightObjBind").empty());

  auto* parent = static_cast<Geometry*>(NewObject(GeometryClass(), pool_));
  parent->relMat.mX = 7;
  parent->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
  l->Ops()->Attach(l, parent);
  l->relMat.mY = 3;
  l->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
  EXPECT_TRUE(l->Ops()->OnUpdate(l));
  ASSERT_EQ(rec.Texts("LightObjBind").size(), 1u);
  for (const RecordedCall& call : rec.Calls())
    if (call.name == "LightObjBind") {
      EXPECT_EQ(call.args[0].word, LowWord(&l->lightAttrs));
      EXPECT_EQ(call.args[1].reals, (std::vector<REAL>{1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 3, 100}));
    }
  l->Ops()->Detach(l);
  h_.host()->view = nullptr;
  pool_->vtbl->ReleaseBlock(pool_, view);
  l->vtbl->Release(l);
  parent->vtbl->Release(parent);
}

// The wire figure of a light at the view's origin.
class LightFigureTest : public LightTest {
 protected:
  std::vector<RecordedCall> Draw(const mdLightAttributes& a, const fxMat4& view,
                                 UINT32 flags = mdOBJ_SHOWVERTS, BOOL showAxis = TRUE) {
    RecordingRenderDevice rec(h_.host());
    rec.ops()->SetRenderFlag(rec.device(), rlFlags_SHOW_AXIS, showAxis);
    rec.ClearLog();
    Light* l = NewLight(a);
    l->flags = flags;
    l->objectId = 4;
    RenderArgs args{};
    args.size = sizeof(RenderArgs);
    args.renderH = rec.device();
    args.viewMat = view;
    l->Ops()->Display(l, &args);
    l->vtbl->Release(l);
    return rec.Calls();
  }
  static std::vector<const RecordedCall*> Named(const std::vector<RecordedCall>& calls, const char* name) {
    std::vector<const RecordedCall*> out;
    for (const RecordedCall& c : calls)
      if (c.name == name) out.push_back(&c);
    return out;
  }
  static REAL Length(const RecordedCall* line) {
    const std::vector<REAL>& r = line->args[0].reals;
    return std::sqrt((r[3] - r[0]) * (r[3] - r[0]) + (r[4] - r[1]) * (r[4] - r[1]) +
                     (r[5] - r[2]) * (r[5] - r[2]));
  }
};

// A white point light without falloff: a star of 36 spokes of 10.8 from the
// origin, drawn black; grey for the origin marker; the device's colour back.
TEST_F(LightFigureTest, StarDrawnBlack) {
  mdLightAttributes a{};
  a.color[0] = a.color[1] = a.color[2] = 1.0f;
  const std::vector<RecordedCall> calls = Draw(a, fxIdentityMat4);
  const auto colors = Named(calls, "SetLineColor");
  ASSERT_EQ(colors.size(), 3u);
  EXPECT_EQ(colors[0]->Text(), "SetLineColor((128,128,128,0), out)");
  EXPECT_EQ(colors[1]->Text(), "SetLineColor((0,0,0,0), null)");
  EXPECT_EQ(colors[2]->Text(), "SetLineColor((255,255,255,255), null)");
  EXPECT_EQ(Named(calls, "SetObjectInfo").size(), 1u);
  const auto verts = Named(calls, "RenderVert");
  ASSERT_EQ(verts.size(), 1u);
  EXPECT_EQ(verts[0]->Text(), "RenderVert([0 0 0])");
  const auto lines = Named(calls, "Render3Line");
  ASSERT_EQ(lines.size(), 36u);
  for (const RecordedCall* line : lines) {
    EXPECT_EQ(line->args[0].reals[0], 0.0f);  // from the origin
    EXPECT_NEAR(Length(line), 10.8f, 1e-4);
  }
  // A coloured light keeps its colour.
  a.color[2] = 0.5f;
  EXPECT_EQ(Named(Draw(a, fxIdentityMat4), "SetLineColor")[1]->Text(), "SetLineColor((255,255,127,0), null)");
}

TEST_F(LightFigureTest, NothingToDraw) {
  const mdLightAttributes a{};
  EXPECT_TRUE(Draw(a, fxIdentityMat4, 0).empty());
  EXPECT_TRUE(Draw(a, fxIdentityMat4, mdOBJ_SHOWVERTS | mdOBJ_DIGI_INVISIBLE).empty());
  EXPECT_EQ(Draw(a, fxIdentityMat4, mdOBJ_SHOWVERTS, FALSE).size(), 1u);  // the question for the axes
}

// A light that falls off: three rings of its range and three of its
// no-falloff distance, edges only, with markers at both points.
TEST_F(LightFigureTest, SpheresOfRings) {
  mdLightAttributes a{};
  a.shadeFalloff = TRUE;
  a.falloffDist = 1;
  a.noFalloffDist = 0.5f;
  const std::vector<RecordedCall> calls = Draw(a, fxIdentityMat4);
  const auto verts = Named(calls, "RenderVert");
  ASSERT_EQ(verts.size(), 3u);
  EXPECT_EQ(verts[1]->Text(), "RenderVert([0 0 72])");
  EXPECT_EQ(verts[2]->Text(), "RenderVert([0 0 36])");
  const auto lines = Named(calls, "Render3Line");
  ASSERT_EQ(lines.size(), 72u);
  for (size_t i = 0; i < lines.size(); ++i) {
    const REAL r = i < 36 ? 72.0f : 36.0f;
    const REAL chord = 2 * r * std::sin(15 * fxDegToRad);
    EXPECT_NEAR(Length(lines[i]), chord, 1e-3) << i;
  }
}

// A spotlight seen from the side (its axis along the view's X): the cone's
// two silhouette spokes end at the ring's top and bottom; the falloff ring
// is drawn in the halved colour; the no-falloff ring is the cone's there.
TEST_F(LightFigureTest, SpotlightCone) {
  mdLightAttributes a{};
  a.shadeFalloff = TRUE;
  a.shadeSpotlight = TRUE;
  a.color[0] = 0.5f;
  a.falloffDist = 2;       // range 144
  a.SpotAngle = 90;        // spot radius 144
  a.SpotFalloffAngle = 0;  // falloff radius 144
  a.noFalloffDist = 1;     // 72: ring radius 72
  fxMat4 side = fxIdentityMat4;
  fxMat4RotateY(side, 90);
  const std::vector<RecordedCall> calls = Draw(a, side);
  EXPECT_EQ(Named(calls, "RenderVert").size(),
            8u);  // origin, falloff point twice, four edges, no-falloff point
  const auto colors = Named(calls, "SetLineColor");
  ASSERT_EQ(colors.size(), 4u);
  EXPECT_EQ(colors[1]->Text(), "SetLineColor((127,0,0,0), null)");
  EXPECT_EQ(colors[2]->Text(), "SetLineColor((63,0,0,0), null)");
  const auto lines = Named(calls, "Render3Line");
  ASSERT_EQ(lines.size(), 12u + 2 + 12 + 2 + 12);
  for (size_t first : {12u, 26u}) {
    std::vector<REAL> ys;
    for (size_t i = first; i < first + 2; ++i) {
      const std::vector<REAL>& r = lines[i]->args[0].reals;
      EXPECT_NEAR(r[0], 0, 1e-3);  // from the origin
      EXPECT_NEAR(Length(lines[i]), 144 * std::sqrt(2.0f), 1e-2);
      ys.push_back(r[4]);
    }
    std::sort(ys.begin(), ys.end());
    EXPECT_NEAR(ys[0], -144, 1e-2);
    EXPECT_NEAR(ys[1], 144, 1e-2);
  }
  EXPECT_NEAR(Length(lines[28]), 2 * 72 * std::sin(15 * fxDegToRad), 1e-3);
}

}  // namespace
