// Poly's class operations: the defaults and arrays of Init, registration,
// the link child's effect on save and clipping, the morph child's effect on
// bounds and on instance copies, and the sort bits of Render.
#include <algorithm>
#include <cfloat>
#include <utility>

#include "scene/PolyTestKit.h"
#include "support/RecordingRenderDevice.h"

namespace {

class PolyTest : public PolyFixture {};

TEST_F(PolyTest, InitSetsDefaultsAndEmptyArrays) {
  Poly* p = NewPoly();
  EXPECT_EQ(p->cull, -1);
  EXPECT_EQ(p->interpSize, 2);
  EXPECT_EQ(p->curveThresh, 90);
  EXPECT_FALSE(p->GetFlag(mdOBJ_NO_COLLISION));
  const struct {
    uArray* array;
    INT32 size, growth;
  } arrays[] = {{p->hPolys, 12, 16}, {p->hInterps, 8, 16}, {p->hRelVerts, 12, 256}};
  for (const auto& a : arrays) {
    ASSERT_NE(a.array, nullptr);
    EXPECT_EQ(a.array->numElems, 0);
    EXPECT_EQ(a.array->elemSize, a.size);
    EXPECT_EQ(a.array->elemAlloc, a.growth);
  }
  EXPECT_EQ(p->hShadeArray.get(), nullptr);
  EXPECT_EQ(p->Ops()->GetMaterialRef(p), &p->hMaterial);
  EXPECT_EQ(PolyClass()->instanceSize, 276u);
  p->vtbl->Release(p);
}

// With a Link child the mesh clips as 0xFFF and saves pfHasLink; without
// one it clips as a geometry and saves the flag cleared.
TEST_F(PolyTest, LinkChildSetsHasLinkAndClipsEverywhere) {
  RecordingRenderDevice rec(host_);
  RenderArgs args{};
  args.renderH = rec.device();
  rec.ops()->GetViewBounds(rec.device(), args.viewBounds);
  rnPlane planes[4];
  rec.ops()->GetViewPlanes(rec.device(), planes);
  std::memcpy(args.viewPlanes, planes, sizeof planes);
  args.viewMat = fxIdentityMat4;
  args.viewScale = 1.0f;
  for (bool withLink : {true, false}) {
    SCOPED_TRACE(withLink);
    Poly* p = NewPoly();
    p->absRadius = 1.0f;
    p->polyFlags = withLink ? 0 : pfHasLink;
    if (withLink) NewChild("Link", p);
    EXPECT_EQ(p->Ops()->GetFirstLink(p) != nullptr, withLink);
    EXPECT_EQ(p->Ops()->Clip(p, &args), withLink ? 0xFFF : 0x555);
    // Saved as a scratch object: an empty bind list clears its references.
    uArray* binds = NewArray(uArrayClassDesc(), pool_, 1, 8, 0);
    p->vtbl->Save(p, pool_, binds, nullptr);
    EXPECT_EQ((p->polyFlags & pfHasLink) != 0, withLink);
    binds->vtbl->Release(binds);
    p->vtbl->Release(p);
  }
}

TEST_F(PolyTest, DeformerChildIsFound) {
  Poly* p = NewPoly();
  EXPECT_EQ(p->Ops()->GetDeformer(p), nullptr);
  Geometry* d = NewChild("Deformer", p);
  NewChild("Morph", p);
  EXPECT_EQ(p->Ops()->GetDeformer(p), d);
  EXPECT_EQ(p->Ops()->GetFirstLink(p), nullptr);
  p->vtbl->Release(p);
}

TEST_F(PolyTest, MorphChildMakesTheBoundsUnbounded) {
  Poly* p = NewMesh({{-1, -1, -1}, {1, 1, 1}, {1, -1, 0}}, {{0, 1, 2}});
  p->relCube = {-1, -1, -1, 1, 1, 1};
  fxCubeBounds cube = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
  Poly::GetRenderBoundsInt(p, &fxIdentityMat4, &cube);
  EXPECT_EQ(cube.minx, -1.0f);
  EXPECT_EQ(cube.maxz, 1.0f);
  NewChild("Morph", p);
  Poly::GetRenderBoundsInt(p, &fxIdentityMat4, &cube);
  EXPECT_EQ(cube.minx, -FLT_MAX);
  EXPECT_EQ(cube.maxy, FLT_MAX);
  p->vtbl->Release(p);
}

// An instance copy shares the mesh's arrays, except the vertex array of a
// mesh with morphs, which the copy owns (morphs write into it).
TEST_F(PolyTest, InstanceCopyWithMorphsOwnsItsVertices) {
  for (bool withMorph : {false, true}) {
    SCOPED_TRACE(withMorph);
    Poly* p = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    if (withMorph) NewChild("Morph", p);
    CopyArgs args{};
    args.options = spCOPYINSTANCE;
    args.toPool = pool_;
    auto* copy = static_cast<Poly*>(p->vtbl->Copy(p, &args));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->hPolys.get(), p->hPolys.get());
    EXPECT_EQ(copy->hRelVerts.get() != p->hRelVerts.get(), withMorph);
    EXPECT_EQ(copy->hRelVerts->numElems, 3);
    EXPECT_EQ(Refs(p->hRelVerts), withMorph ? 1 : 2);
    if (args.hBinds) args.hBinds->vtbl->Release(args.hBinds);
    copy->hChild = nullptr;
    copy->vtbl->Release(copy);
    p->vtbl->Release(p);
  }
}

// Render adds SORT0 for cull -1, SORT1 for the antialias style bits alone,
// and SORT2 for a sphere style whose light map has alpha.
TEST_F(PolyTest, RenderSetsSortBits) {
  RecordingRenderDevice rec(host_);
  Material* light = static_cast<Material*>(NewObject(MaterialClass(), pool_));
  rnTexMap* map = NewTexMap(pool_, 4, 4, 32);
  light->Ops()->SetNthMap(light, map, 0);
  const struct {
    INT8 cull;
    INT32 style;
    UINT8 mapFlags;
    UINT32 want;
  } rows[] = {
      {-1, 0, 0, mdGEOM_SORT0},
      {0, 0x20 | 3, 0, mdGEOM_SORT1},
      {0, 0x60, 0, 0},
      {0, 16, txHasAlphaTint, mdGEOM_SORT2},
      {0, 15, txHasAlphaTint, 0},
      {1, 17, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.style);
    Poly* p = NewPoly();
    p->cull = row.cull;
    p->renderStyle = static_cast<INT8>(row.style);
    map->SetFlags(row.mapFlags);
    RenderArgs args{};
    args.renderH = rec.device();
    args.viewMat = fxIdentityMat4;
    args.lightMap = light;
    p->Ops()->Render(p, &args);
    EXPECT_EQ(p->geomFlags & (mdGEOM_SORT0 | mdGEOM_SORT1 | mdGEOM_SORT2), row.want);
    p->vtbl->Release(p);
  }
  light->vtbl->Release(light);
}

}  // namespace

namespace {

// The arrays are owned by the mesh (shared by copies unless spCOPYOWNED),
// the material is an object reference, patchPoly a plain pointer it does
// not own.
TEST_F(PolyTest, LayoutOwnsArraysAndReferencesTheMaterial) {
  spClass* cls = PolyClass();
  std::vector<std::pair<UINT32, UINT32>> own;  // byte offset, entry bits
  for (INT32 i = 0; i < cls->numHandleOffsets; ++i) {
    const spHandleOffset e = cls->handleOffsets.get()[i];
    if (HandleOffsetWord(e) * 4 >= sizeof(Geometry)) own.push_back({HandleOffsetWord(e) * 4, e & 0xF});
  }
  std::sort(own.begin(), own.end());
  const std::vector<std::pair<UINT32, UINT32>> want = {
      {244, hoOwned | hoSingle},     {248, hoOwned | hoSingle}, {252, hoOwned | hoSingle},
      {256, hoKindObjRef | hoOwned}, {260, hoOwned | hoSingle}, {272, 0}};
  EXPECT_EQ(own, want);
}

}  // namespace
