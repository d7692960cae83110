// Link: the class and its set-up, a two-bone arm skinned into the device's
// poly list, a winged-edge mesh's plain arrays and through TransformVerts
// against an independent reference (link_arm_reference.py), the stored
// forms of the lists (widths, the 'fcmp' bytes, a web save and load, the
// checks of loaded lists), clipping, reference swapping and bone drawing.
#include "core/scene/meshes/Link.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PolyTestKit.h"
#include "core/math/fxPacked.h"
#include "core/render/rnPolyList.h"
#include "support/ByteStream.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestHost.h"

namespace {

#include "LinkArmReference.inc"

fxMat4 LinkTestMat(std::initializer_list<REAL> rows) {
  fxMat4 m;
  std::memcpy(&m, rows.begin(), sizeof m);
  return m;
}
fxMat4 LinkTestTranslation(REAL x, REAL y, REAL z) {
  return LinkTestMat({1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z});
}
fxMat4 LinkTestRotZ(REAL deg) {
  const REAL c = std::cos(deg * static_cast<REAL>(M_PI) / 180),
             s = std::sin(deg * static_cast<REAL>(M_PI) / 180);
  return LinkTestMat({c, s, 0, -s, c, 0, 0, 0, 1, 0, 0, 0});
}
fxMat4 LinkTestRotY(REAL deg) {
  const REAL c = std::cos(deg * static_cast<REAL>(M_PI) / 180),
             s = std::sin(deg * static_cast<REAL>(M_PI) / 180);
  return LinkTestMat({c, 0, -s, 0, 1, 0, s, 0, c, 0, 0, 0});
}
fxMat4 LinkTestMul(const fxMat4& a, const fxMat4& b) {
  fxMat4 m;
  fxMat4Mul(a, b, m);
  return m;
}

void LinkTestExpectNear(const REAL* got, const REAL* want, INT32 n, INT32 stride, const char* what) {
  for (INT32 i = 0; i < n; ++i)
    for (INT32 k = 0; k < 3; ++k) {
      const REAL w = want[3 * i + k];
      EXPECT_NEAR(got[stride * i + k], w, 1e-5f * std::fmax(1.0f, std::fabs(w)))
          << what << " " << i << "." << k;
    }
}

LinkUnitSettings g_linkTestUnit{};
BOOL LinkTestUnitSource(Link*, LinkUnitSettings* s) {
  *s = g_linkTestUnit;
  return TRUE;
}

class LinkTest : public PolyDeviceFixture {
 protected:
  void SetUp() override {
    PolyDeviceFixture::SetUp();
    SetPolyLinkDisplay(LinkPolyDisplay);
  }
  void TearDown() override {
    SetLinkUnitSource(nullptr);
    PolyDeviceFixture::TearDown();
  }

  Link* NewLink(Geometry* parent, const fxMat4& rel) {
    auto* l = static_cast<Link*>(NewChild("Link", parent));
    l->relMat = rel;
    return l;
  }
  Link* NewLooseLink() { return static_cast<Link*>(NewObject(LinkClass(), pool_)); }
  static std::vector<INT32> AbsOf(Link* l) {
    std::vector<INT32> v;
    for (INT32 i = 0; i < l->AbsNum(); ++i) v.push_back(l->mdLinkAbsGetElem(i));
    return v;
  }
  static std::vector<std::pair<REAL, INT32>> FracOf(Link* l) {
    std::vector<std::pair<REAL, INT32>> v;
    for (INT32 i = 0; i < l->FractNum(); ++i) {
      mdFracVert e;
      l->FractGetElem(i, &e);
      v.push_back({e.fraction, e.connect});
    }
    return v;
  }
  static BOOL Mark(Link* l, INT32 type) {
    MarkArgs args{type, FALSE};
    l->vtbl->Mark(l, &args);
    return args.restart;
  }

  RenderArgs Args(const fxMat4& view) {
    RenderArgs args{};
    args.renderH = rec_->device();
    args.size = sizeof(RenderArgs);
    args.viewMat = view;
    args.viewScale = 1;
    args.winding = 1;
    return args;
  }

  // The arm: twelve vertices along x with a normal each; the upper arm
  // moves vertices 0-3, the forearm (bound 6 along x) 8-11, the elbow
  // vertices 4-7 are shared by weight. Entries that name no vertex of the
  // mesh ride along and must be skipped.
  struct Arm {
    Poly* poly;
    Link* upper;
    Link* fore;
    fxMat4 view;
  };
  Arm MakeArm() {
    std::vector<PolyVert> verts;
    for (INT32 i = 0; i < 12; ++i)
      verts.push_back(
          {static_cast<REAL>(i), 0.5f * static_cast<REAL>(i % 2), 0.25f * static_cast<REAL>(i % 3)});
    Poly* p = NewMesh(verts, {{0, 1, 2}, {9, 10, 11}});
    p->hShadeArray = NewArray(uArrayClassDesc(), pool_, 1, 16, 12);
    for (INT32 i = 0; i < 12; ++i) {
      REAL n[4] = {0.1f * static_cast<REAL>(i), 1.0f, 0.2f, 0.5f};
      VertNormalize(n);
      uArray::SetElem(p->hShadeArray, i, n);
    }
    p->renderStyle = 16;  // a sphere style: the normals reach the device
    p->absMat = p->relMat = LinkTestTranslation(1, 2, 3);
    Link* upper = NewLink(p, LinkTestRotZ(30));
    Link* fore = NewLink(upper, LinkTestMul(LinkTestRotZ(-45), LinkTestTranslation(6, 0, 0)));
    fore->polyToLinkXform = LinkTestTranslation(-6, 0, 0);
    for (INT32 v : {0, 1, 2, 3}) upper->AbsAddElem(3 * v);
    for (INT32 v : {8, 9, 10, 11}) fore->AbsAddElem(3 * v);
    upper->AbsAddElem(36);  // vertex 12: beyond the mesh
    upper->AbsAddElem(-3);
    const REAL w[4] = {0.75f, 0.5f, 0.5f, 0.25f};
    for (INT32 i = 0; i < 4; ++i) {
      upper->FractAddElem({w[i], 3 * (4 + i)});
      fore->FractAddElem({1 - w[i], 3 * (4 + i)});
    }
    upper->FractAddElem({0.5f, 999});
    fore->FractAddElem({0.5f, 34});  // the last REAL of vertex 11 plus one
    return {p, upper, fore, LinkTestMul(LinkTestRotY(20), LinkTestTranslation(0, 0, 50))};
  }
};

TEST_F(LinkTest, ClassInitAndTreeQueries) {
  spClass* cls = LinkClass();
  EXPECT_EQ(cls->instanceSize, 352u);
  EXPECT_EQ(cls->numMethods, 109);
  EXPECT_STREQ(cls->className.get(), "Link");
  EXPECT_EQ(cls->guid->Data1, 0x2EF227AEu);
  EXPECT_EQ(RegistryClass("Link"), cls);

  Link* l = NewLooseLink();
  EXPECT_EQ(std::memcmp(&l->linkToPolyXform, &fxIdentityMat4, sizeof(fxMat4)), 0);
  EXPECT_EQ(std::memcmp(&l->polyToLinkXform, &fxIdentityMat4, sizeof(fxMat4)), 0);
  ASSERT_NE(l->hAbsVertsArray.get(), nullptr);
  ASSERT_NE(l->hFracVertsArray.get(), nullptr);
  EXPECT_EQ(l->hAbsVertsArray->elemSize, 4);
  EXPECT_EQ(l->hFracVertsArray->elemSize, 8);
  EXPECT_EQ(l->AbsNum() + l->FractNum(), 0);
  l->vtbl->Release(l);

  // GetNextLink skips other siblings; the bounding radius is the longest
  // chain of child offsets.
  Poly* p = NewMesh({}, {});
  Link* a = NewLink(p, fxIdentityMat4);
  NewChild("Morph", p);
  Link* first = NewLink(p, fxIdentityMat4);
  EXPECT_EQ(first->Ops()->GetNextLink(first), a);
  EXPECT_EQ(a->Ops()->GetNextLink(a), nullptr);
  Link* b = NewLink(a, LinkTestTranslation(6, 0, 0));
  NewLink(b, LinkTestTranslation(0, 3, 4));
  NewLink(a, LinkTestTranslation(0, 0, 10));
  EXPECT_FLOAT_EQ(a->Ops()->GetBoundingRadius(a), 11.0f);
  EXPECT_FLOAT_EQ(first->Ops()->GetBoundingRadius(first), 0.0f);
}

// The arm drawn by its mesh, written by DisplayWing into plain arrays, and
// summed from TransformVerts of each link after ComputeAbsMat all give the
// reference's positions; the mesh's normals are the reference's too.
TEST_F(LinkTest, ArmSkinsLikeTheReference) {
  Arm arm = MakeArm();
  RenderArgs args = Args(arm.view);
  arm.poly->Ops()->Display(arm.poly, &args);
  rnPolyList* list = nullptr;
  for (const auto& c : rec_->Calls())
    if (c.name == "RenderPolyList")
      list = reinterpret_cast<rnPolyList*>(static_cast<uintptr_t>(c.args[1].word));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->numShadeInfo, 12u);
  LinkTestExpectNear(list->Positions(), kLinkArmPositions, 12, 3, "poly list position");
  LinkTestExpectNear(list->Shades(), kLinkArmNormals, 12, 4, "poly list normal");
  // The links' absMat is theirs again after the pass.
  EXPECT_EQ(std::memcmp(&arm.fore->absMat, &fxIdentityMat4, sizeof(fxMat4)), 0);

  const REAL* src = static_cast<const REAL*>(uArray::GetElemPtr(arm.poly->hRelVerts, 0));
  std::vector<REAL> wing(36, 0.0f);
  Link::DisplayWing(arm.upper, &arm.view, nullptr, 1, src, wing.data());
  LinkTestExpectNear(wing.data(), kLinkArmPositions, 12, 3, "wing position");

  RenderArgs parms = Args(arm.view);
  parms.parentMat = &arm.poly->absMat;
  EXPECT_TRUE(arm.upper->Ops()->ComputeAbsMat(arm.upper, &parms));
  EXPECT_EQ(parms.parentMat.get(), &arm.poly->absMat);
  std::vector<REAL> moved(36, 0.0f);
  for (Link* l : {arm.upper, arm.fore}) {
    const fxMat4 v = LinkTestMul(l->absMat, arm.view);
    l->Ops()->TransformVerts(l, &v, src, moved.data());
  }
  LinkTestExpectNear(moved.data(), kLinkArmPositions, 12, 3, "transformed position");
}

// Web marks store the abs list in 1 or 2 bytes while the largest offset
// fits, and the fractional list in an 'fcmp' block only when it is smaller
// than 8 bytes an entry; every mark sorts and drops unused entries.
TEST_F(LinkTest, MarksStoreCompactLists) {
  struct {
    INT32 largest;
    INT16 elemSize;
  } const absRows[] = {{255, 1}, {256, 2}, {65535, 2}, {65536, 4}};
  for (const auto& row : absRows) {
    SCOPED_TRACE(row.largest);
    Link* l = NewLooseLink();
    l->AbsAddElem(row.largest);
    l->AbsAddElem(3);
    EXPECT_EQ(Mark(l, mtMarkWeb), row.elemSize != 4);
    EXPECT_EQ(l->hAbsVertsArray->elemSize, row.elemSize);
    ASSERT_TRUE(Link::ReadLists(l));
    EXPECT_EQ(AbsOf(l), (std::vector<INT32>{3, row.largest}));
    l->vtbl->Release(l);
  }

  // Without compress, 4-byte indices and REALs are 8 bytes: the array stays.
  Link* big = NewLooseLink();
  big->FractAddElem({0.5f, 65536});
  big->FractAddElem({0.25f, 70000});
  EXPECT_FALSE(Mark(big, mtMarkStream));
  EXPECT_TRUE(BlockHeader(big->hFracVertsArray.get())->flags & mmfObject);
  EXPECT_EQ(FracOf(big), (std::vector<std::pair<REAL, INT32>>{{0.25f, 70000}, {0.5f, 65536}}));
  big->vtbl->Release(big);

  Link* l = NewLooseLink();
  l->FractAddElem({0.5f, 9});
  l->FractAddElem({0.2f, -3});
  l->FractAddElem({1.0f, 30});
  EXPECT_FALSE(Mark(l, mtMarkAll));
  EXPECT_EQ(FracOf(l), (std::vector<std::pair<REAL, INT32>>{{1.0f, 30}, {0.5f, 9}}));
  // The block, typed from the layout: n 2, w 1, f 4, indices, REALs.
  EXPECT_TRUE(Mark(l, mtMarkWeb));
  const UINT8 want[] = {2, 0, 0, 0, 1, 0, 4, 0, 30, 9, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F};
  const mmBlockHeader* h = BlockHeader(l->hFracVertsArray.get());
  EXPECT_EQ(h->tag, 0x706D6366u);
  EXPECT_FALSE(h->flags & mmfObject);
  ASSERT_EQ(h->size, sizeof want);
  EXPECT_EQ(std::memcmp(l->hFracVertsArray.get(), want, sizeof want), 0);
  ASSERT_TRUE(Link::ReadLists(l));
  EXPECT_EQ(FracOf(l), (std::vector<std::pair<REAL, INT32>>{{1.0f, 30}, {0.5f, 9}}));

  // A block held in patchLink is freed by the next mark.
  const INT32 before = BlocksOf(pool_);
  l->patchLink = pool_->vtbl->Alloc(pool_, 16, 0);
  Mark(l, mtMarkAll);
  EXPECT_EQ(l->patchLink.get(), nullptr);
  EXPECT_EQ(BlocksOf(pool_), before);
  l->vtbl->Release(l);
}

// A pool written for the web and loaded again gives the lists back; with
// compress the weights come within the 16-bit unit step.
TEST_F(LinkTest, WebSaveAndLoadRestoresTheLists) {
  g_linkTestUnit = {10, 20, FALSE, TRUE};
  SetLinkUnitSource(LinkTestUnitSource);
  Link* l = NewLooseLink();
  for (INT32 v : {700, 3, 90}) l->AbsAddElem(v);
  for (auto [f, c] : std::vector<std::pair<REAL, INT32>>{{0.3f, 3}, {0.123f, 600}, {1.0f, 90}})
    l->FractAddElem({f, c});
  pool_->root4 = l;
  ByteStream out;
  MarkArgs web{mtMarkWeb, FALSE};
  ASSERT_EQ(RaisedCode([&] { pool_->vtbl->WriteToStream(pool_, &out, &web); }), exErrNone);
  EXPECT_EQ(BlockHeader(l->hFracVertsArray.get())->tag, kLinkFracTag);
  EXPECT_EQ(l->hAbsVertsArray->elemSize, 2);

  mmSys* mm = host_->GetMmSys();
  ByteStream in(out.bytes);
  Pool* loaded = nullptr;
  ASSERT_EQ(RaisedCode([&] { loaded = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr); }), exErrNone);
  auto* got = static_cast<Link*>(loaded->root4.get());
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(AbsOf(got), (std::vector<INT32>{3, 90, 700}));
  const auto frac = FracOf(got);
  const std::vector<std::pair<REAL, INT32>> want = {{0.123f, 600}, {1.0f, 90}, {0.3f, 3}};
  ASSERT_EQ(frac.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(frac[i].second, want[i].second);
    EXPECT_NEAR(frac[i].first, want[i].first, 1.0f / 32768);
  }
  EXPECT_EQ(got->patchLink.get(), nullptr);
  loaded->vtbl->Release(loaded);
}

// Loaded lists are content: a stored form of any other shape raises 12 and
// leaves the fields as they were.
TEST_F(LinkTest, StoredListsAreChecked) {
  struct {
    const char* what;
    INT32 count;
    INT16 w, f;
    INT32 sizeDelta;
  } const rows[] = {
      {"one byte short", 2, 1, 4, -1},  {"one byte over", 2, 1, 4, 1},   {"index width 3", 2, 3, 4, 0},
      {"fraction width 1", 2, 1, 1, 0}, {"negative count", -1, 1, 4, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Link* l = NewLooseLink();
    const INT32 n = row.count < 0 ? 0 : row.count;
    const UINT32 size = static_cast<UINT32>(8 + n * (row.w + row.f) + row.sizeDelta);
    auto* block = static_cast<UINT8*>(pool_->vtbl->Alloc(pool_, size, kLinkFracTag));
    std::memset(block, 0, size);
    const LinkFracHeader header{row.count, row.w, row.f};
    std::memcpy(block, &header, sizeof header);
    uArray* old = l->hFracVertsArray;
    l->hFracVertsArray = reinterpret_cast<uArray*>(block);
    EXPECT_EQ(RaisedCode([&] { Link::ReadLists(l); }), exErrFileCorrupt);
    EXPECT_EQ(l->hFracVertsArray.get(), reinterpret_cast<uArray*>(block));
    l->hFracVertsArray = old;
    pool_->vtbl->ReleaseBlock(pool_, block);
    l->vtbl->Release(l);
  }
  // An abs list of 3-byte entries, a fractional array of 4-byte entries.
  for (INT32 field : {0, 1}) {
    Link* l = NewLooseLink();
    uArray* bad = NewArray(uArrayClassDesc(), pool_, 1, field ? 4 : 3, 1);
    ptr32<uArray>& f = field ? l->hFracVertsArray : l->hAbsVertsArray;
    uArray* old = f;
    f = bad;
    EXPECT_EQ(RaisedCode([&] { Link::ReadLists(l); }), exErrFileCorrupt);
    f = old;
    bad->vtbl->Release(bad);
    l->vtbl->Release(l);
  }
}

// Clipping: with child links the answer is the OR of theirs, even when
// the link's own sphere lies wholly inside.
TEST_F(LinkTest, ClipIsTheOrOfTheChildLinks) {
  RenderArgs args = Args(fxIdentityMat4);
  rec_->ops()->GetViewBounds(rec_->device(), args.viewBounds);
  rnPlane planes[4];
  rec_->ops()->GetViewPlanes(rec_->device(), planes);
  std::memcpy(args.viewPlanes, planes, sizeof planes);
  Poly* p = NewMesh({}, {});
  Link* a = NewLink(p, fxIdentityMat4);
  a->absMat = LinkTestTranslation(0, 0, 100);
  a->absRadius = 1;
  EXPECT_EQ(a->Ops()->Clip(a, &args), 0x555);
  Link* left = NewLink(a, fxIdentityMat4);
  left->absMat = LinkTestTranslation(-160, 0, 0);
  left->absRadius = 10;
  Link* top = NewLink(a, fxIdentityMat4);
  top->absMat = LinkTestTranslation(0, 400, 0);
  top->absRadius = 10;
  const INT32 l = left->Ops()->Clip(left, &args), t = top->Ops()->Clip(top, &args);
  EXPECT_NE(l, t);
  EXPECT_EQ(a->Ops()->Clip(a, &args), l | t);
}

// SwapVertRef swaps by magnitude in the whole tree; the abs list stays.
TEST_F(LinkTest, SwapVertRefSwapsByMagnitude) {
  Poly* p = NewMesh({}, {});
  Link* a = NewLink(p, fxIdentityMat4);
  Link* child = NewLink(a, fxIdentityMat4);
  for (INT32 c : {-6, 9, 3, INT32_MIN}) a->FractAddElem({0.5f, c});
  child->FractAddElem({1.0f, 6});
  a->AbsAddElem(6);
  Link::SwapVertRef(a, 6, 9);
  EXPECT_EQ(FracOf(a),
            (std::vector<std::pair<REAL, INT32>>{{0.5f, 9}, {0.5f, 6}, {0.5f, 3}, {0.5f, INT32_MIN}}));
  EXPECT_EQ(FracOf(child), (std::vector<std::pair<REAL, INT32>>{{1.0f, 9}}));
  EXPECT_EQ(AbsOf(a), std::vector<INT32>{6});
  Link::SwapVertRef(a, INT32_MIN, 3);
  EXPECT_EQ(FracOf(a)[2].second, INT32_MIN);
  EXPECT_EQ(FracOf(a)[3].second, 3);
}

// The figures as the device records them: an octahedron of 12 lines for a
// link alone, 11 lines a bone per child link, two capsules of 24 steps with
// mdOBJ_SHOWVERTS, only the joint when the unit draws no bones, and nothing
// without rlFlags_SHOW_MDLINKS.
TEST_F(LinkTest, BoneDrawing) {
  struct {
    const char* what;
    bool flag, child, showVerts, unit, notBone;
    size_t lines, verts, centres;
  } const rows[] = {
      {"joint alone", true, false, false, false, false, 12, 0, 1},
      {"bone to the child", true, true, false, false, false, 11, 0, 1},
      {"capsules to the child", true, true, true, false, false, 48, 2, 1},
      {"circles alone", true, false, true, false, false, 48, 2, 1},
      {"unit without bones", true, true, false, true, true, 12, 0, 1},
      {"flag off", false, true, false, false, false, 0, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    g_linkTestUnit = {2, 3, row.notBone, FALSE};
    SetLinkUnitSource(row.unit ? LinkTestUnitSource : nullptr);
    rec_->ops()->SetRenderFlag(rec_->device(), rlFlags_SHOW_MDLINKS, row.flag);
    Poly* p = NewMesh({}, {});
    Link* a = NewLink(p, fxIdentityMat4);
    a->absMat = LinkTestTranslation(0, 0, 100);
    a->wireColor = ctColor{1, 2, 3, 4};
    a->objectId = 7;
    if (row.showVerts) a->SetFlag(mdOBJ_SHOWVERTS);
    if (row.child) {
      Link* c = NewLink(a, fxIdentityMat4);
      c->absMat = LinkTestTranslation(10, 0, 100);
    }
    rec_->ClearLog();
    RenderArgs args = Args(fxIdentityMat4);
    a->Ops()->Display(a, &args);
    EXPECT_EQ(rec_->Texts("Render3Line").size(), row.lines);
    EXPECT_EQ(rec_->Texts("RenderVert").size(), row.verts);
    EXPECT_EQ(rec_->Texts("RenderCenter").size(), row.centres);
    if (row.flag) {
      EXPECT_EQ(rec_->Texts("SetObjectInfo"), std::vector<std::string>{"SetObjectInfo(7)"});
      EXPECT_EQ(rec_->Texts("SetLineColor").front(), "SetLineColor((1,2,3,4), out)");
      EXPECT_EQ(rec_->LineColor().red, 255);
    }
  }
  // The octahedron's points lie ri along each row of V from the joint.
  SetLinkUnitSource(nullptr);
  rec_->ops()->SetRenderFlag(rec_->device(), rlFlags_SHOW_MDLINKS, TRUE);
  Link* a = NewLink(NewMesh({}, {}), fxIdentityMat4);
  a->absMat = LinkTestTranslation(0, 0, 100);
  rec_->ClearLog();
  RenderArgs args = Args(fxIdentityMat4);
  a->Ops()->Display(a, &args);
  for (const auto& c : rec_->Calls()) {
    if (c.name != "Render3Line") continue;
    const auto& r = c.args[0].reals;
    ASSERT_EQ(r.size(), 6u);
    for (INT32 e = 0; e < 2; ++e)
      EXPECT_NEAR(std::fabs(r[3 * e]) + std::fabs(r[3 * e + 1]) + std::fabs(r[3 * e + 2] - 100), 70.0f,
                  1e-3f);
  }
}

}  // namespace
