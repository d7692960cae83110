// Deformer and Skindef: layout and registration, the pass-through deformer,
// the skin's rigid and blended forms on small cases (bind pose, strongest
// weight, cancelling moves, corner normals, vertices without influence,
// unknown styles, lists that do not fit the mesh), the checks of loaded
// arrays, and a two-bone arm displayed through a mesh against the
// reference of skindef_reference.py.
#include "core/scene/meshes/Skindef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "core/render/rnPolyList.h"
#include "core/scene/meshes/VertArray.h"
#include "core/scene/meshes/deformArgs.h"
#include "scene/PolyTestKit.h"
#include "support/ByteStream.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestHost.h"

namespace {

#include "scene/SkindefReference.inc"
#include "support/AddTestClasses.h"
#include "support/TestMatrices.h"

fxMat4 SkinTestMat(const REAL* twelve) {
  fxMat4 m;
  std::memcpy(&m, twelve, sizeof m);
  return m;
}
class SkindefTest : public PolyDeviceFixture {
 protected:
  void SetUp() override { SetUpWith({DeformerClass(), SkindefClass()}); }

  template <class T>
  static void Fill(ptr32<uArray>& field, const T* elems, INT32 n) {
    field = uArray::SetNumElements(field, n);
    ASSERT_EQ(field->numElems, n);
    if (n) std::memcpy(uArray::GetElemPtr(field, 0), elems, sizeof(T) * static_cast<size_t>(n));
  }

  // A named geometry standing at world, bound to the skin as its next
  // influencer with the bind pose given.
  Geometry* AddBone(Skindef* s, const char* name, const fxMat4& bind, const fxMat4& world) {
    auto* g = static_cast<Geometry*>(NewObject(GeometryClass(), pool_));
    g->Ops()->SetName(g, name);
    g->absMat = world;
    spObjRefTable* table = ObjRefTableOfPool(pool_);
    const spObjRef ref = table->Ops()->NewHandleRef(table, s, g);
    EXPECT_NE(ref, 0);
    s->influencerList = s->influencerList->AddElem(&ref, nullptr);
    s->bindPoses = s->bindPoses->AddElem(&bind, nullptr);
    return g;
  }
  Skindef* NewSkin() { return static_cast<Skindef*>(NewObject(SkindefClass(), pool_)); }
};

TEST_F(SkindefTest, LayoutRegistrationAndInit) {
  struct Row {
    spClass* cls;
    const char* name;
    const char* super;
    UINT32 size;
    UINT32 data1;
  } rows[] = {
      {DeformerClass(), "Deformer", "Geometry", 248, 0x34AEFE18},
      {SkindefClass(), "Skindef", "Deformer", 328, 0x4F07C820},
  };
  INT32 count = 0;
  const spClassEntry* entries = SceneClassList(&count);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(r.cls->className.get(), r.name);
    EXPECT_STREQ(r.cls->superName.get(), r.super);
    EXPECT_EQ(r.cls->instanceSize, r.size);
    GUID id{};
    r.cls->vtbl->GetUuid(r.cls, &id);
    EXPECT_EQ(id.Data1, r.data1);
    UINT32 slots = 0;
    ASSERT_TRUE(MethodTableSlots(r.cls->MethodTable(), &slots));
    EXPECT_EQ(slots, static_cast<UINT32>(methNumDeformer));
    bool registered = false;
    for (INT32 i = 0; i < count; ++i)
      if (std::strcmp(entries[i].name, r.name) == 0) {
        registered = true;
        EXPECT_EQ(SceneClassDescriptor(i), r.cls);
      }
    EXPECT_TRUE(registered);
  }
  // The skin's seven arrays are owned: words 63, 64, 65, 66, 79, 80, 81.
  auto* info = static_cast<spClassInfo*>(SkindefClass()->hClassInfo.get());
  ASSERT_NE(info, nullptr);
  std::vector<UINT32> offsets(info->HandleOffsets(), info->HandleOffsets() + info->numHandleOffsets);
  std::vector<UINT32> owned;
  for (UINT32 word : {63u, 64u, 65u, 66u, 79u, 80u, 81u}) owned.push_back((word << 4) | hoOwned);
  EXPECT_EQ(std::vector<UINT32>(offsets.end() - 7, offsets.end()), owned);

  Skindef* s = NewSkin();
  const ptr32<uArray>* arrays[] = {&s->influencerList, &s->bindPoses, &s->influenceCounts, &s->contributeList,
                                   &s->deltaPoses,     &s->deltaQuat, &s->orients};
  const INT16 sizes[] = {4, 48, 1, 8, 48, 16, 48};
  for (size_t i = 0; i < 7; ++i) {
    uArray* a = *arrays[i];
    ASSERT_NE(a, nullptr) << i;
    EXPECT_EQ(a->numElems, 0) << i;
    EXPECT_EQ(a->elemSize, sizes[i]) << i;
    EXPECT_EQ(a->elemAlloc, 1) << i;
  }
}

TEST_F(SkindefTest, BaseDeformerCopiesAndLeavesPropsAlone) {
  auto* d = static_cast<Deformer*>(NewObject(DeformerClass(), pool_));
  REAL src[6] = {1, 2, 3, 4, 5, 6}, dst[6] = {};
  REAL nsrc[4] = {0, 0, 1, 9}, ndst[4] = {};
  deformArgs a{};
  a.numVerts = 2;
  a.pVertsSrc = src;
  a.pVertsDst = dst;
  a.numShade = 1;
  a.pShadeSrc = nsrc;
  a.pShadeDst = ndst;
  d->Ops()->Calc(d, &a);
  EXPECT_EQ(std::vector<REAL>(dst, dst + 6), std::vector<REAL>(src, src + 6));
  EXPECT_EQ(std::vector<REAL>(ndst, ndst + 4), std::vector<REAL>(nsrc, nsrc + 4));
  deformProps props{77};
  d->Ops()->GetDeformerProps(d, &props);
  EXPECT_EQ(props.linkOrder, 77);
}

// Two vertices over two bones bound at the origin and at (0, 5, 0), the
// mesh bound at (2, 0, 0) and standing turned; the bones moved along x.
// Expected: each vertex's move from its stored position (NaN: the stored
// position exactly, from a destination filled with garbage).
TEST_F(SkindefTest, RigidAndBlendedCases) {
  struct Case {
    const char* what;
    UINT32 flags;
    UINT8 counts[2];
    std::vector<inflWeight> weights;
    REAL moveA, moveB;
    REAL expect[2];  // x move of each vertex
  } cases[] = {
      {"bind pose, rigid", 0, {2, 1}, {{0, 0.5f}, {1, 0.5f}, {1, 1}}, 0, 0, {0, 0}},
      {"bind pose, blended", 1, {2, 1}, {{0, 0.5f}, {1, 0.5f}, {1, 1}}, 0, 0, {0, 0}},
      {"rigid 0.3/0.7 follows the second", 0, {2, 1}, {{0, 0.3f}, {1, 0.7f}, {1, 1}}, 1, -1, {-1, -1}},
      {"rigid 0.5/0.5 follows the first", 0, {2, 1}, {{0, 0.5f}, {1, 0.5f}, {1, 1}}, 1, -1, {1, -1}},
      {"blended 0.5/0.5 over +1/-1 stays", 1, {2, 1}, {{0, 0.5f}, {1, 0.5f}, {1, 1}}, 1, -1, {0, -1}},
      {"blended 0.25/0.75", 1, {2, 1}, {{0, 0.25f}, {1, 0.75f}, {0, 1}}, 1, -1, {-0.5f, 1}},
      {"blended single influence", 1, {1, 1}, {{1, 1}, {0, 1}}, 1, -1, {-1, 1}},
      // A vertex without influence keeps its place and consumes nothing.
      {"rigid, no influence", 0, {0, 1}, {{1, 1}}, 1, -1, {0, -1}},
      {"blended, no influence", 1, {0, 1}, {{1, 1}}, 1, -1, {0, -1}},
      // An unknown style shows the stored vertices.
      {"style 2", 2, {2, 1}, {{0, 0.5f}, {1, 0.5f}, {1, 1}}, 1, -1, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Skindef* s = NewSkin();
    const fxMat4 bindA = fxIdentityMat4, bindB = TestTranslation(0, 5, 0);
    AddBone(s, "upper", bindA, TestTranslation(c.moveA, 0, 0));
    AddBone(s, "lower", bindB, TestTranslation(c.moveB, 5, 0));
    s->skinFlags = c.flags;
    s->meshBindPose = TestTranslation(2, 0, 0);
    Fill(s->influenceCounts, c.counts, 2);
    Fill(s->contributeList, c.weights.data(), static_cast<INT32>(c.weights.size()));

    REAL src[6] = {1, 2, 3, -4, 0.5f, 7}, dst[6] = {99, 99, 99, 99, 99, 99};
    deformArgs a{};
    a.absMat = SkinTestMat(kSkinRefView);
    a.numVerts = 2;
    a.pVertsSrc = src;
    a.pVertsDst = dst;
    s->Ops()->Calc(s, &a);
    for (INT32 v = 0; v < 2; ++v) {
      EXPECT_NEAR(dst[3 * v], src[3 * v] + c.expect[v], 1e-5f) << "vertex " << v;
      EXPECT_NEAR(dst[3 * v + 1], src[3 * v + 1], 1e-5f) << "vertex " << v;
      EXPECT_NEAR(dst[3 * v + 2], src[3 * v + 2], 1e-5f) << "vertex " << v;
    }
  }
}

// Normals: per vertex they turn with the bone; per corner they are the
// stored ones. Lists that do not fit the mesh leave the stored vertices.
TEST_F(SkindefTest, NormalsAndListsThatDoNotFit) {
  Skindef* s = NewSkin();
  fxMat4 turned = fxIdentityMat4;
  fxMat4RotateZ(turned, 90);
  AddBone(s, "bone", fxIdentityMat4, turned);
  const UINT8 counts[2] = {1, 1};
  const inflWeight weights[2] = {{0, 1}, {0, 1}};
  Fill(s->influenceCounts, counts, 2);
  Fill(s->contributeList, weights, 2);
  s->meshBindPose = fxIdentityMat4;

  REAL src[6] = {1, 0, 0, 0, 2, 0}, dst[6] = {};
  REAL nsrc[24], ndst[24] = {};
  for (INT32 i = 0; i < 24; ++i) nsrc[i] = (i % 4 == 0) ? 1.0f : 0.25f * static_cast<REAL>(i);
  deformArgs a{};
  a.absMat = fxIdentityMat4;
  a.numVerts = 2;
  a.pVertsSrc = src;
  a.pVertsDst = dst;
  a.pShadeSrc = nsrc;
  a.pShadeDst = ndst;

  a.numShade = 2;  // per vertex: (1, 0.25, 0.5) turned by 90 degrees about z
  s->Ops()->Calc(s, &a);
  REAL want[3], wantP[3];
  VertRotateNormal(turned, nsrc, want);
  VertTransformPoint(turned, src, wantP);
  for (INT32 k = 0; k < 3; ++k) {
    EXPECT_NEAR(ndst[k], want[k], 1e-6f);
    EXPECT_NEAR(dst[k], wantP[k], 1e-6f);
  }
  EXPECT_NE(dst[1], src[1]);

  a.normsOnPoly = 1;  // six corner normals
  a.numShade = 6;
  s->Ops()->Calc(s, &a);
  EXPECT_EQ(std::vector<REAL>(ndst, ndst + 24), std::vector<REAL>(nsrc, nsrc + 24));

  struct Misfit {
    const char* what;
    INT32 numVerts;
    UINT8 counts[3];
    INT32 nCounts;
    inflWeight weights[3];
    INT32 nWeights;
  } misfits[] = {
      {"fewer counts than vertices", 3, {1, 1}, 2, {{0, 1}, {0, 1}}, 2},
      {"counts summing past the contributions", 2, {1, 2}, 2, {{0, 1}, {0, 1}}, 2},
      {"index past the influencers", 2, {1, 1}, 2, {{0, 1}, {1, 1}}, 2},
  };
  for (const Misfit& m : misfits) {
    SCOPED_TRACE(m.what);
    Fill(s->influenceCounts, m.counts, m.nCounts);
    Fill(s->contributeList, m.weights, m.nWeights);
    REAL three[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, out[9] = {};
    deformArgs b{};
    b.absMat = fxIdentityMat4;
    b.numVerts = m.numVerts;
    b.pVertsSrc = three;
    b.pVertsDst = out;
    s->Ops()->Calc(s, &b);
    EXPECT_EQ(std::vector<REAL>(out, out + 3 * m.numVerts), std::vector<REAL>(three, three + 3 * m.numVerts));
  }
}

// An influencer that cannot be bound (a name no geometry carries, or a
// reference to something that is not a geometry) keeps the identity delta:
// its vertices stay where they were stored while the bound bone's move.
TEST_F(SkindefTest, UnboundInfluencersLeaveTheirVerticesInPlace) {
  Skindef* s = NewSkin();
  AddBone(s, "moved", fxIdentityMat4, TestTranslation(3, 0, 0));
  spObjRefTable* table = ObjRefTableOfPool(pool_);
  const spObjRef ghost = table->Ops()->NewRef(table, s, "ghost", GeometryClass());
  ASSERT_NE(ghost, 0);
  auto* notGeometry = static_cast<spHandle*>(NewObject(MaterialClass(), pool_));
  const spObjRef material = table->Ops()->NewHandleRef(table, s, notGeometry);
  ASSERT_NE(material, 0);
  const fxMat4 elsewhere = TestTranslation(0, 9, 0);
  for (spObjRef ref : {ghost, material}) {
    s->influencerList = s->influencerList->AddElem(&ref, nullptr);
    s->bindPoses = s->bindPoses->AddElem(&elsewhere, nullptr);
  }
  const UINT8 counts[3] = {1, 1, 1};
  const inflWeight weights[3] = {{0, 1}, {1, 1}, {2, 1}};
  Fill(s->influenceCounts, counts, 3);
  Fill(s->contributeList, weights, 3);
  s->meshBindPose = fxIdentityMat4;
  for (UINT32 style : {0u, 1u}) {
    SCOPED_TRACE(style);
    s->skinFlags = style;
    REAL src[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, dst[9] = {};
    deformArgs a{};
    a.absMat = fxIdentityMat4;
    a.numVerts = 3;
    a.pVertsSrc = src;
    a.pVertsDst = dst;
    s->Ops()->Calc(s, &a);
    EXPECT_EQ(std::vector<REAL>(dst, dst + 9), (std::vector<REAL>{4, 2, 3, 4, 5, 6, 7, 8, 9}));
  }
}

// A skin saved in a pool and loaded: its arrays come back; arrays that
// disagree are refused with 12.
TEST_F(SkindefTest, LoadedArraysAreChecked) {
  struct Case {
    const char* what;
    INT32 bindPoses;  // bind poses saved (two influencers)
    UINT8 counts[2];
    INT32 lastIndex;  // index of the last contribution
    INT16 countSize;  // element size of the counts array
    INT32 code;
  } cases[] = {
      {"consistent", 2, {1, 2}, 1, 1, 0},
      {"one bind pose for two influencers", 1, {1, 2}, 1, 1, 12},
      {"counts summing to less", 2, {1, 1}, 1, 1, 12},
      {"index past the influencers", 2, {1, 2}, 2, 1, 12},
      {"negative index", 2, {1, 2}, -1, 1, 12},
      {"counts of 2 bytes", 2, {1, 2}, 1, 2, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mmSys* mm = host_->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
    spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
    std::swap(pool, pool_);
    Skindef* s = NewSkin();
    AddBone(s, "a", fxIdentityMat4, fxIdentityMat4);
    AddBone(s, "b", fxIdentityMat4, fxIdentityMat4);
    s->bindPoses->numElems = c.bindPoses;
    Fill(s->influenceCounts, c.counts, 2);
    const inflWeight weights[3] = {{0, 1}, {1, 0.5f}, {c.lastIndex, 0.5f}};
    Fill(s->contributeList, weights, 3);
    if (c.countSize == 2) {
      s->influenceCounts->elemSize = 2;
      s->influenceCounts->numElems = 1;
    }
    pool_->root4 = s;
    ByteStream out;
    MarkArgs all{mtMarkAll, 0};
    ASSERT_EQ(RaisedCode([&] { pool_->vtbl->WriteToStream(pool_, &out, &all); }), exErrNone);
    std::swap(pool, pool_);
    pool->vtbl->Release(pool);

    ByteStream in(out.bytes);
    Pool* loaded = nullptr;
    EXPECT_EQ(RaisedCode([&] { loaded = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr); }), c.code);
    if (loaded) {
      auto* got = static_cast<Skindef*>(loaded->root4.get());
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->influencerList->numElems, 2);
      EXPECT_EQ(got->contributeList->numElems, 3);
      loaded->vtbl->Release(loaded);
    }
  }
}

// The arm of skindef_reference.py displayed through the mesh, rigid and
// blended: view-space vertices and normals equal the reference.
TEST_F(SkindefTest, TwoBoneArmMatchesTheReference) {
  for (UINT32 flags : {0u, 1u}) {
    SCOPED_TRACE(flags ? "blended" : "rigid");
    std::vector<PolyVert> verts;
    for (const auto& v : kSkinRefVerts) verts.push_back({v[0], v[1], v[2]});
    std::vector<PolyTri> tris;
    for (INT32 r = 0; r < 3; ++r)
      for (INT32 k = 0; k < 3; ++k) {
        const INT32 a = 3 * r + k, b = 3 * r + (k + 1) % 3;
        tris.push_back({a, b, a + 3});
        tris.push_back({b, b + 3, a + 3});
      }
    Poly* p = NewMesh(verts, tris);
    p->absMat = SkinTestMat(kSkinRefMeshAbs);
    p->curveThresh = -1;  // normals per vertex reach the device
    p->hShadeArray = NewArray(uArrayClassDesc(), pool_, 1, kPolyShadeSize, 12);
    std::memcpy(uArray::GetElemPtr(p->hShadeArray, 0), kSkinRefNorms, sizeof kSkinRefNorms);

    auto* s = static_cast<Skindef*>(NewChild("Skindef", p));
    AddBone(s, "upperarm", SkinTestMat(kSkinRefBindA), SkinTestMat(kSkinRefWorldA));
    AddBone(s, "forearm", SkinTestMat(kSkinRefBindB), SkinTestMat(kSkinRefWorldB));
    s->skinFlags = flags;
    s->meshBindPose = SkinTestMat(kSkinRefMeshBind);
    Fill(s->influenceCounts, kSkinRefCounts, 12);
    Fill(s->contributeList, kSkinRefWeights, static_cast<INT32>(std::size(kSkinRefWeights)));
    ASSERT_EQ(p->Ops()->GetDeformer(p), s);

    RenderArgs args{};
    args.renderH = rec_->device();
    args.size = sizeof(RenderArgs);
    args.viewMat = SkinTestMat(kSkinRefView);
    args.winding = 1;
    p->Ops()->Display(p, &args);
    const RecordedCall* drawn = nullptr;
    for (const auto& call : rec_->Calls())
      if (call.name == "RenderPolyList") drawn = &call;
    ASSERT_NE(drawn, nullptr);
    auto* list = reinterpret_cast<rnPolyList*>(static_cast<uintptr_t>(drawn->args[1].word));
    const REAL* pos = list->Positions();
    const REAL* nrm = list->Shades();
    const auto& wantP = flags ? kSkinRefBlendedVerts : kSkinRefRigidVerts;
    const auto& wantN = flags ? kSkinRefBlendedNorms : kSkinRefRigidNorms;
    for (INT32 v = 0; v < 12; ++v)
      for (INT32 k = 0; k < 3; ++k) {
        EXPECT_NEAR(pos[3 * v + k], wantP[v][k], 1e-5f) << "vertex " << v;
        EXPECT_NEAR(nrm[4 * v + k], wantN[v][k], 1e-5f) << "normal " << v;
      }
  }
}

}  // namespace
