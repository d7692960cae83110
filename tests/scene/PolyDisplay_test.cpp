// The mesh's Display into the recording device: the poly list's header and
// view-space vertices, the material's bound map and draw, the style table
// without a material, the outline flag, object information, the light map,
// the normals handed for sphere styles, the vertex markers, and texture
// coordinates withheld when there are too few.
#include <algorithm>
#include <string>

#include "core/render/rnPolyList.h"
#include "scene/PolyTestKit.h"
#include "support/RecordingRenderDevice.h"

namespace {

class PolyDisplayTest : public PolyDeviceFixture {
 protected:
  // Two triangles over four vertices, six texture pairs, at (1, 2, 3) in
  // the world.
  Poly* Mesh() {
    Poly* p = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    for (INT32 i = 0; i < 6; ++i) {
      const REAL st[2] = {0.1f * i, 0.2f * i};
      p->hInterps = p->hInterps->AddElem(st, nullptr);
    }
    p->absMat = fxIdentityMat4;
    p->absMat.mX = 1;
    p->absMat.mY = 2;
    p->absMat.mZ = 3;
    p->objectId = 7;
    return p;
  }
  RenderArgs Args() {
    RenderArgs args{};
    args.renderH = rec_->device();
    args.size = sizeof(RenderArgs);
    args.viewMat = fxIdentityMat4;
    args.viewMat.mZ = 10;  // world to view: 10 further away
    args.winding = 1;
    return args;
  }
  // The list handed to the last RenderPolyList and the style it was drawn with.
  rnPolyList* DrawnList(INT32* style) {
    const RecordedCall* last = nullptr;
    for (const auto& c : rec_->Calls())
      if (c.name == "RenderPolyList") last = &c;
    if (!last) return nullptr;
    if (style) *style = static_cast<INT32>(last->args[0].word);
    return reinterpret_cast<rnPolyList*>(static_cast<uintptr_t>(last->args[1].word));
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const auto& c : rec_->Calls()) out.push_back(c.name);
    return out;
  }
  static size_t IndexOf(const std::vector<std::string>& names, const char* name) {
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  }
};

TEST_F(PolyDisplayTest, FillsThePolyListWithViewSpaceVertices) {
  Poly* p = Mesh();
  p->polyFlags = pf_TEXFILTER_TRILINEAR;
  p->textureIndex = 2;
  RenderArgs args = Args();
  args.winding = -1;
  p->Ops()->Display(p, &args);
  INT32 style = -1;
  rnPolyList* list = DrawnList(&style);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->numPolys, 2u);
  EXPECT_EQ(list->numVerts, 4u);
  EXPECT_EQ(list->numShadeInfo, 0u);
  EXPECT_EQ(list->triangles.get(), p->hPolys.get());
  EXPECT_EQ(list->attrs.get(), p->hInterps.get());
  EXPECT_EQ(list->numAttrs, 2);
  EXPECT_EQ(list->mapNumber, 2);
  EXPECT_EQ(list->cull, 1);  // cull -1 x winding -1
  EXPECT_EQ(list->filter, 4u);
  EXPECT_EQ(list->clipMask, 0x3F);
  EXPECT_EQ(list->shadeLevel, 0.4f);
  EXPECT_EQ(list->shadeByCorner, 0);
  EXPECT_EQ(list->map1.get(), nullptr);
  const ctColor white{255, 255, 255, 0};
  EXPECT_EQ(std::memcmp(&list->color, &white, 4), 0);
  const REAL want[4][3] = {{1, 2, 13}, {2, 2, 13}, {1, 3, 13}, {2, 3, 13}};
  for (INT32 v = 0; v < 4; ++v)
    for (INT32 k = 0; k < 3; ++k) EXPECT_EQ(list->Positions()[3 * v + k], want[v][k]) << v;
  // Object information set around the draw, the line colour restored.
  EXPECT_EQ(rec_->Texts("SetObjectInfo"), (std::vector<std::string>{"SetObjectInfo(7)", "SetObjectInfo(0)"}));
  EXPECT_EQ(rec_->LineColor().red, 255);
  p->vtbl->Release(p);
}

// Without a material the device draws with sphere-flat, orient and
// wireframe styles as they are and any other fill as flat shading with the
// style bits; an outline style clears the device's outline flag.
TEST_F(PolyDisplayTest, StyleTableWithoutMaterial) {
  const struct {
    INT32 style, drawn;
    bool clearsOutline;
  } rows[] = {
      {5, 5, false},       {12, 12, false},    {16, 16, false},    {1, 0, false},
      {0x21, 0x20, false}, {0x41, 0x40, true}, {0x45, 0x45, true}, {17, 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.style);
    rec_->ClearLog();
    rec_->ops()->SetRenderFlag(rec_->device(), rlFlags_OUTLINE, TRUE);
    Poly* p = Mesh();
    p->renderStyle = static_cast<INT8>(row.style);
    RenderArgs args = Args();
    p->Ops()->Display(p, &args);
    INT32 style = -1;
    ASSERT_NE(DrawnList(&style), nullptr);
    EXPECT_EQ(style, row.drawn);
    EXPECT_EQ(rec_->ops()->GetRenderFlag(rec_->device(), rlFlags_OUTLINE) == FALSE, row.clearsOutline);
    p->vtbl->Release(p);
  }
}

// With a material the map of textureIndex is bound before the list is
// made, and the material draws the list with the mesh's style and its map.
TEST_F(PolyDisplayTest, MaterialBindsAndDrawsItsMap) {
  Material* m = static_cast<Material*>(NewObject(MaterialClass(), pool_));
  rnTexMap* first = NewTexMap(pool_, 4, 4, 32);
  rnTexMap* second = NewTexMap(pool_, 4, 4, 32);
  m->Ops()->SetNthMap(m, first, 0);
  m->Ops()->AttachMap(m, second, 1);
  Poly* p = Mesh();
  p->Ops()->SetMaterial(p, m);
  p->textureIndex = 1;
  p->renderStyle = 3;
  RenderArgs args = Args();
  args.lockObjectId = TRUE;
  p->Ops()->Display(p, &args);
  const auto names = Names();
  EXPECT_LT(IndexOf(names, "BindMap"), IndexOf(names, "AllocPolylist"));
  EXPECT_EQ(rec_->Calls()[IndexOf(names, "BindMap")].args[0].word,
            static_cast<UINT32>(reinterpret_cast<uintptr_t>(second)));
  INT32 style = -1;
  rnPolyList* list = DrawnList(&style);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(style, 3);
  EXPECT_EQ(list->map0.get(), second);
  EXPECT_TRUE(rec_->Texts("SetObjectInfo").empty());
  p->vtbl->Release(p);
  m->vtbl->Release(m);
}

// The light material's map lightMapIndex becomes the list's second map; it
// is updated only for a lit object whose attribute record has flags.
TEST_F(PolyDisplayTest, LightMapUpdatedOnlyWhenLitWithFlags) {
  Material* light = static_cast<Material*>(NewObject(MaterialClass(), pool_));
  rnTexMap* map = NewTexMap(pool_, 4, 4, 32);
  light->Ops()->SetNthMap(light, map, 0);
  Material::SyncAttrs(light, FALSE);
  const struct {
    bool lit;
    INT32 flags;
    bool updated;
  } rows[] = {{true, 1, true}, {false, 1, false}, {true, 0, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.lit << " " << row.flags);
    rec_->ClearLog();
    mdMaterialAttrs attrs{};
    light->Ops()->GetNthAttr(light, 0, &attrs);
    attrs.flags = row.flags;
    light->Ops()->SetNthAttr(light, 0, &attrs);
    Poly* p = Mesh();
    if (row.lit) p->SetFlag(mdOBJ_LIGHTING);
    RenderArgs args = Args();
    args.lightMap = light;
    p->Ops()->Display(p, &args);
    rnPolyList* list = DrawnList(nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->map1.get(), map);
    const auto updates = rec_->Texts("LightUpdateMap");
    ASSERT_EQ(updates.size(), row.updated ? 1u : 0u);
    if (row.updated) {
      const RecordedCall* call = nullptr;
      for (const auto& c : rec_->Calls())
        if (c.name == "LightUpdateMap") call = &c;
      EXPECT_EQ(call->args[2].reals, (std::vector<REAL>{1, 2, 13}));
    }
    p->vtbl->Release(p);
  }
  light->vtbl->Release(light);
}

// A sphere style hands the per-vertex normals, turned by the unit rotation
// of absMat x viewMat; a shade array that matches neither mode is withheld;
// fewer than three texture pairs per triangle hand the device none.
TEST_F(PolyDisplayTest, NormalsAndCoordinatesReachTheDeviceOnlyWhenComplete) {
  Poly* p = Mesh();
  // Turned and scaled by 2: the normals handed must stay unit.
  fxMat4RotateX(p->absMat, 60.0f);
  fxMat4Scale(p->absMat, 2.0f);
  Poly::UpdateVertShadeArray(p);
  fxVect3 turned;
  fxVect3Orient(p->absMat, Shade(p, 0), turned);
  fxVect3Normalize(turned, turned);
  p->renderStyle = 16;
  RenderArgs args = Args();
  p->Ops()->Display(p, &args);
  rnPolyList* list = DrawnList(nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->numShadeInfo, 4u);
  EXPECT_EQ(list->shadeByCorner, 0);
  for (INT32 v = 0; v < 4; ++v) {
    for (INT32 k = 0; k < 3; ++k) EXPECT_NEAR(list->Shades()[4 * v + k], turned[k], 1e-6) << v;
    EXPECT_EQ(list->Shades()[4 * v + 3], 1.0f);
  }

  // One normal too few: none handed.
  p->hShadeArray->Ops()->Truncate(p->hShadeArray, 3);
  rec_->ClearLog();
  p->Ops()->Display(p, &args);
  ASSERT_NE(list = DrawnList(nullptr), nullptr);
  EXPECT_EQ(list->numShadeInfo, 0u);

  // Five texture pairs for two triangles: none handed.
  p->hInterps->Ops()->Truncate(p->hInterps, 5);
  rec_->ClearLog();
  p->Ops()->Display(p, &args);
  ASSERT_NE(list = DrawnList(nullptr), nullptr);
  EXPECT_EQ(list->attrs.get(), nullptr);
  EXPECT_EQ(list->numAttrs, 0);
  p->vtbl->Release(p);
}

// A negative crease with vertex normals hands them with mode crease + 1; a
// crease below -10 counts as -1.
TEST_F(PolyDisplayTest, NegativeCreaseSetsTheNormalMode) {
  const struct {
    INT8 crease;
    INT32 mode;
  } rows[] = {{-1, 0}, {-5, -4}, {-11, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.crease);
    rec_->ClearLog();
    Poly* p = Mesh();
    Poly::UpdateVertShadeArray(p);
    p->curveThresh = row.crease;
    RenderArgs args = Args();
    p->Ops()->Display(p, &args);
    rnPolyList* list = DrawnList(nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->shadeByCorner, row.mode);
    EXPECT_EQ(list->numShadeInfo, 4u);
    p->vtbl->Release(p);
  }
}

// A deformer child writes the vertices (a deformer without its module
// copies them), which are then taken to view space; with link children the
// vertex area is cleared and each link of the chain skins into the list of
// args' objOffset with the translation and scale of absMat x viewMat.
TEST_F(PolyDisplayTest, DeformerAndLinkBranches) {
  Poly* p = Mesh();
  p->absMat.mXX = p->absMat.mYY = p->absMat.mZZ = 2.0f;
  NewChild("Deformer", p);
  RenderArgs args = Args();
  p->Ops()->Display(p, &args);
  rnPolyList* list = DrawnList(nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::vector<REAL>(list->Positions(), list->Positions() + 6),
            (std::vector<REAL>{1, 2, 13, 3, 2, 13}));
  p->vtbl->Release(p);

  static std::vector<std::string> skinned;
  skinned.clear();
  SetPolyLinkDisplay([](Geometry* link, RenderArgs* a, const REAL* center, REAL scale) {
    auto* target = reinterpret_cast<rnPolyList*>(a->renderH->Ops()->GetObjPtr(a->renderH, a->objOffset));
    skinned.push_back(std::to_string(link->objectId) + " " + std::to_string(a->numVerts) + " " +
                      std::to_string(target->Positions()[3] == 0.0f) + " " + std::to_string(center[2]) + " " +
                      std::to_string(scale));
    target->Positions()[0] = 42.0f;
  });
  p = Mesh();
  p->absMat.mXX = p->absMat.mYY = p->absMat.mZZ = 2.0f;
  Geometry* second = NewChild("Link", p);
  Geometry* first = NewChild("Link", p);
  first->objectId = 1;
  second->objectId = 2;
  args.objOffset = 99;
  rec_->ClearLog();
  p->Ops()->Display(p, &args);
  ASSERT_NE(list = DrawnList(nullptr), nullptr);
  EXPECT_EQ(skinned, (std::vector<std::string>{"1 4 1 13.000000 2.000000", "2 4 1 13.000000 2.000000"}));
  EXPECT_EQ(list->Positions()[0], 42.0f);
  EXPECT_EQ(args.objOffset, 99);  // the arguments are restored
  p->vtbl->Release(p);
}

// Shown vertices: the markers in the unit's vertex colour when the device
// shows vertices, the centre marker when it shows axes, colours restored.
TEST_F(PolyDisplayTest, ShowVertsDrawsMarkers) {
  SetPolyVertColorSource([](Poly*, ctColor* c) {
    *c = ctColor{1, 2, 3, 4};
    return TRUE;
  });
  rec_->ops()->SetRenderFlag(rec_->device(), rlFlags_SHOW_VERTS | rlFlags_SHOW_AXIS, TRUE);
  rec_->ClearLog();
  Poly* p = Mesh();
  p->SetFlag(mdOBJ_SHOWVERTS);
  p->wireColor = ctColor{9, 9, 9, 9};
  RenderArgs args = Args();
  p->Ops()->Display(p, &args);
  EXPECT_EQ(rec_->Texts("RenderVerts").size(), 1u);
  EXPECT_EQ(rec_->Texts("RenderCenter"), (std::vector<std::string>{"RenderCenter([1 2 13])"}));
  const auto colours = rec_->Texts("SetLineColor");
  ASSERT_EQ(colours.size(), 4u);
  EXPECT_EQ(colours[0], "SetLineColor((1,2,3,4), out)");
  EXPECT_EQ(colours[2], "SetLineColor((9,9,9,9), out)");
  EXPECT_EQ(rec_->LineColor().red, 255);
  p->vtbl->Release(p);
}

}  // namespace
