// Morph: the layout and registration, the blend weight, frames of a mesh
// with morph children in blend and offset mode (weights, the per-axis
// offsets, an unanimated parent, a non-morph sibling, the eight-vertex block
// layout of the Katmai level), and the checks of a loaded vertex array.
#include "core/scene/meshes/Morph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "core/spHandleTestKit.h"
#include "scene/SceneRowsKit.h"
#include "support/AddTestClasses.h"
#include "support/ByteStream.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestMatrices.h"

namespace {

using MorphTestPoints = std::vector<REAL>;  // packed x, y, z per vertex

fxMat4 MorphTestScale(REAL s) {
  fxMat4 m = fxIdentityMat4;
  m.mXX = m.mYY = m.mZZ = s;
  return m;
}
// n vertices with distinct coordinates: vertex v is (v + 1 + seed, 2v - seed, 0.5v + 3 seed).
MorphTestPoints MorphTestShape(INT32 n, REAL seed) {
  MorphTestPoints p;
  for (INT32 v = 0; v < n; ++v) {
    p.push_back(static_cast<REAL>(v) + 1 + seed);
    p.push_back(2.0f * static_cast<REAL>(v) - seed);
    p.push_back(0.5f * static_cast<REAL>(v) + 3 * seed);
  }
  return p;
}

void MorphTestAddClasses(spInstance* host) {
  AddTestClasses(host, {spHandleClass(), ObjectClass(), GeometryClass(), PolyClass(), MorphClass(),
                        uArrayClassDesc(), StrTableClassDesc()});
}

class MorphTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    LoadProgramLayouts(host_);
    MorphTestAddClasses(host_);
    pool_ = NewPool(host_);
    rec_ = std::make_unique<RecordingRenderDevice>(host_);
  }
  void TearDown() override {
    rec_.reset();
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }

  static Pool* NewPool(spInstance* host) {
    mmSys* mm = host->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    if (!pool->root0) StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
    return pool;
  }

  // An array of packed points with room for growth more.
  uArray* PointArray(const MorphTestPoints& pts, INT32 growth) {
    const INT32 n = static_cast<INT32>(pts.size() / 3);
    uArray* a = NewArray(uArrayClassDesc(), pool_, growth, sizeof(fxVect3), n);
    if (n) std::memcpy(uArray::GetElemPtr(a, 0), pts.data(), pts.size() * sizeof(REAL));
    return a;
  }
  static void Replace(ptr32<uArray>& field, uArray* a) {
    if (uArray* old = field) old->vtbl->Release(old);
    field = a;
  }

  // A root mesh whose vertex array holds pts with room for growth more.
  Poly* NewMesh(const MorphTestPoints& pts, INT32 growth = 256) {
    auto* p = static_cast<Poly*>(NewObject(PolyClass(), pool_));
    Replace(p->hRelVerts, PointArray(pts, growth));
    return p;
  }
  // A morph (offset mode as Init leaves it, or blend mode) appended as the
  // parent's last child.
  Morph* AddMorph(Geometry* parent, const MorphTestPoints& pts, bool offsetMode, const fxMat4& rel) {
    auto* m = static_cast<Morph*>(NewObject(MorphClass(), pool_));
    Replace(m->hMorphVerts, PointArray(pts, 10));
    if (!offsetMode) m->ResetGeomFlag(mdGEOM_MORPH_AS_DELTA);
    m->relMat = rel;
    AddChild(parent, m);
    return m;
  }
  static void AddChild(Geometry* parent, Geometry* child) {
    if (Object* first = parent->hChild)
      child->Ops()->Append(child, first->Ops()->Tail(first));
    else
      child->Ops()->Attach(child, parent);
  }

  // One frame of the render traversal from the mesh (a root); animated sets
  // mdGEOM_BEHAVE_CHANGE first, as a behaviour that moved it does.
  void Frame(Poly* p, bool animated = true) {
    if (animated) p->SetGeomFlag(mdGEOM_BEHAVE_CHANGE);
    RenderArgs args{};
    args.size = sizeof(RenderArgs);
    args.renderH = rec_->device();
    args.viewMat = fxIdentityMat4;
    args.viewScale = 1.0f;
    p->Ops()->Render(p, &args);
  }

  static MorphTestPoints Verts(Poly* p) {
    const auto* v = static_cast<const REAL*>(uArray::GetElemPtr(p->hRelVerts, 0));
    return MorphTestPoints(v, v + 3 * p->hRelVerts->numElems);
  }
  static MorphTestPoints Sum(REAL a, const MorphTestPoints& x, REAL b, const MorphTestPoints& y) {
    MorphTestPoints out(x.size());
    for (size_t i = 0; i < x.size(); ++i) out[i] = a * x[i] + b * y[i];
    return out;
  }
  static void ExpectNear(const MorphTestPoints& got, const MorphTestPoints& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "REAL " << i;
  }

  spInstance* host_ = nullptr;
  Pool* pool_ = nullptr;
  std::unique_ptr<RecordingRenderDevice> rec_;
};

TEST_F(MorphTest, LayoutRegistrationAndInit) {
  spClass* cls = MorphClass();
  EXPECT_STREQ(cls->className.get(), "Morph");
  EXPECT_EQ(cls->instanceSize, 248u);
  GUID id{};
  cls->vtbl->GetUuid(cls, &id);
  EXPECT_EQ(id.Data1, 0x2EF227CAu);
  UINT32 slots = 0;
  ASSERT_TRUE(MethodTableSlots(cls->MethodTable(), &slots));
  EXPECT_EQ(slots, static_cast<UINT32>(methNumGeometry));
  INT32 count = 0;
  const spClassEntry* rows = SceneClassList(&count);
  bool registered = false;
  for (INT32 i = 0; i < count; ++i)
    if (std::strcmp(rows[i].name, "Morph") == 0) {
      registered = true;
      EXPECT_EQ(SceneClassDescriptor(i), cls);
    }
  EXPECT_TRUE(registered);
  // The vertex array is the one field of its own, owned (word 61).
  auto* info = static_cast<spClassInfo*>(cls->hClassInfo.get());
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->numHandleOffsets, 1);
  EXPECT_EQ(info->HandleOffsets()[0], (61u << 4) | hoOwned);

  auto* m = static_cast<Morph*>(NewObject(cls, pool_));
  ASSERT_NE(m->hMorphVerts.get(), nullptr);
  EXPECT_EQ(m->hMorphVerts->numElems, 0);
  EXPECT_EQ(m->hMorphVerts->elemSize, 12);
  EXPECT_EQ(m->hMorphVerts->elemAlloc, 10);
  EXPECT_EQ(m->geomFlags, static_cast<UINT32>(mdGEOM_MORPH_AS_DELTA));
}

// The X row's length after squaring, negative when no component is above 0.
TEST_F(MorphTest, BlendWeightIsTheSquaredXRowLength) {
  struct Case {
    const char* what;
    fxVect3 x, y;  // the X and Y rows; Z is (0, 0, 1)
    REAL weight;
  } cases[] = {
      {"a scale of 0.25", {0.25f, 0, 0}, {0, 1, 0}, 0.25f},
      {"X row (-1, 0, 0)", {-1, 0, 0}, {0, 1, 0}, -1.0f},
      {"a negative row of length 3", {-2, -1, -2}, {0, 1, 0}, -3.0f},
      {"one component above 0", {-3, 4, 0}, {0, 0, 1}, 5.0f},
      {"a zero row", {0, 0, 0}, {0, 1, 0}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* m = static_cast<Morph*>(NewObject(MorphClass(), pool_));
    m->relMat = fxIdentityMat4;
    std::memcpy(m->relMat.Row(0), c.x, sizeof(fxVect3));
    std::memcpy(m->relMat.Row(1), c.y, sizeof(fxVect3));
    m->relMat.mY = 7;
    EXPECT_NEAR(Morph::BlendWeight(m), c.weight, 1e-6f);
    // The rotation rows come back orthogonal, the translation untouched.
    EXPECT_NEAR(fxVect3Dot(m->relMat.Row(0), m->relMat.Row(1)), 0.0f, 1e-5f);
    EXPECT_EQ(m->relMat.mY, 7.0f);
    m->vtbl->Release(m);
  }
}

// Blend mode: each frame sets the vertices to the weighted sum of the
// morphs, whatever they held before.
TEST_F(MorphTest, BlendModeGivesTheWeightedSum) {
  const MorphTestPoints m1 = MorphTestShape(5, 0.5f), m2 = MorphTestShape(5, -2.0f);
  fxMat4 flip = fxIdentityMat4;
  flip.mXX = -1;
  struct Case {
    const char* what;
    fxMat4 r1, r2;
    REAL w1, w2;
  } cases[] = {
      {"weights 0.25 and 0.75", MorphTestScale(0.25f), MorphTestScale(0.75f), 0.25f, 0.75f},
      {"an X row (-1, 0, 0)", flip, MorphTestScale(1.0f), -1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Poly* p = NewMesh(MorphTestShape(5, 9.0f));
    AddMorph(p, m1, false, c.r1);
    AddMorph(p, m2, false, c.r2);
    for (int frame = 0; frame < 2; ++frame) {
      Frame(p);
      ExpectNear(Verts(p), Sum(c.w1, m1, c.w2, m2));
      EXPECT_EQ(p->polyFlags & pfMorphed, 0);
      EXPECT_EQ(p->geomFlags & mdGEOM_BEHAVE_CHANGE, 0u);
    }
  }
}

// Offset mode: the first morph is the base shape, each later one adds its
// offsets scaled per axis by its translation row; a morph of another count
// adds nothing, and a first one of another count leaves the base alone.
TEST_F(MorphTest, OffsetModeScalesEachAxisByTheTranslation) {
  const MorphTestPoints base = MorphTestShape(4, 1.0f), d1 = MorphTestShape(4, -0.5f),
                        d2 = MorphTestShape(4, 3.0f);
  auto scaled = [&](const MorphTestPoints& d, REAL tx, REAL ty, REAL tz) {
    const REAL t[3] = {tx, ty, tz};
    MorphTestPoints out = base;
    for (size_t i = 0; i < out.size(); ++i) out[i] += t[i % 3] * d[i];
    return out;
  };
  {
    SCOPED_TRACE("translation (1, 0, 0) moves only x");
    Poly* p = NewMesh(MorphTestShape(4, 7.0f));
    AddMorph(p, base, true, TestTranslation(5, 5, 5));  // the base's own translation is not read
    AddMorph(p, d1, true, TestTranslation(1, 0, 0));
    Frame(p);
    ExpectNear(Verts(p), scaled(d1, 1, 0, 0));
    EXPECT_EQ(p->polyFlags & pfMorphed, 0);
  }
  {
    SCOPED_TRACE("two offsets and one of another count");
    Poly* p = NewMesh(MorphTestShape(4, 7.0f));
    AddMorph(p, base, true, fxIdentityMat4);
    AddMorph(p, d1, true, TestTranslation(0.5f, 2, 0));
    AddMorph(p, MorphTestShape(3, 1.0f), true, TestTranslation(1, 1, 1));
    AddMorph(p, d2, true, TestTranslation(0, 0, -1));
    Frame(p);
    MorphTestPoints want = scaled(d1, 0.5f, 2, 0);
    for (size_t i = 2; i < want.size(); i += 3) want[i] -= d2[i];
    ExpectNear(Verts(p), want);
  }
  {
    SCOPED_TRACE("a first morph of another count");
    const MorphTestPoints start = MorphTestShape(4, 7.0f);
    Poly* p = NewMesh(start);
    AddMorph(p, MorphTestShape(2, 1.0f), true, fxIdentityMat4);
    AddMorph(p, d1, true, TestTranslation(1, 1, 1));
    Frame(p);
    ExpectNear(Verts(p), Sum(1, start, 1, d1));
  }
}

// Without mdGEOM_BEHAVE_CHANGE the vertices keep the last blend; in blend
// mode a non-morph sibling after the last morph leaves pfMorphed set, so the
// next frame's first morph adds to what is there.
TEST_F(MorphTest, UnanimatedParentAndTrailingSibling) {
  const MorphTestPoints m1 = MorphTestShape(3, 1.0f), m2 = MorphTestShape(3, 2.0f);
  Poly* p = NewMesh(MorphTestShape(3, 0.0f));
  Morph* a = AddMorph(p, m1, false, MorphTestScale(0.5f));
  AddMorph(p, m2, false, MorphTestScale(0.5f));
  Frame(p);
  const MorphTestPoints blended = Sum(0.5f, m1, 0.5f, m2);
  ExpectNear(Verts(p), blended);

  a->relMat = MorphTestScale(3.0f);
  Frame(p, false);
  ExpectNear(Verts(p), blended);

  a->relMat = MorphTestScale(0.5f);
  auto* plain = static_cast<Geometry*>(NewObject(GeometryClass(), pool_));
  AddChild(p, plain);
  Frame(p);
  ExpectNear(Verts(p), blended);
  EXPECT_EQ(p->polyFlags & pfMorphed, pfMorphed);
  Frame(p);
  ExpectNear(Verts(p), Sum(1, blended, 1, blended));
}

// At the Katmai level and without a link the blend writes the eight-vertex
// block layout (x0..x7, y0..y7, z0..z7 per block), and only when the array
// has room for the count raised to a multiple of 8; with a link, or at
// another level, the packed layout.
TEST_F(MorphTest, EightVertexBlocksAtTheKatmaiLevel) {
  constexpr INT32 n = 10;
  const MorphTestPoints m1 = MorphTestShape(n, 1.0f), m2 = MorphTestShape(n, -3.0f);
  const MorphTestPoints blended = Sum(0.25f, m1, 0.75f, m2);
  MorphTestPoints blocks(48, -99.0f);
  for (INT32 v = 0; v < n; ++v)
    for (INT32 axis = 0; axis < 3; ++axis) blocks[(v / 8) * 24 + axis * 8 + v % 8] = blended[3 * v + axis];
  struct Case {
    const char* what;
    INT32 level;
    UINT16 flags;
    INT32 growth;  // room after the 10 vertices
    bool blockLayout;
    bool written;
  } cases[] = {
      {"Katmai with room for 16", spProcLevelKatmai, 0, 6, true, true},
      {"Katmai with room for 15", spProcLevelKatmai, 0, 5, true, false},
      {"Katmai with a link", spProcLevelKatmai, pfHasLink, 6, false, true},
      {"PII", spProcLevelPII, 0, 6, false, true},
  };
  const INT32 level = host_->GetSysInfo()->processorLevel;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_->GetSysInfo()->processorLevel = c.level;
    Poly* p = NewMesh(MorphTestPoints(3 * n, -99.0f), c.growth);
    std::fill_n(static_cast<REAL*>(uArray::GetElemPtr(p->hRelVerts, 0)), 3 * (n + c.growth), -99.0f);
    p->polyFlags = c.flags;
    AddMorph(p, m1, false, MorphTestScale(0.25f));
    AddMorph(p, m2, false, MorphTestScale(0.75f));
    Frame(p);
    const auto* v = static_cast<const REAL*>(uArray::GetElemPtr(p->hRelVerts, 0));
    if (!c.written)
      for (INT32 i = 0; i < 3 * n; ++i) EXPECT_EQ(v[i], -99.0f) << "REAL " << i;
    else if (c.blockLayout)
      ExpectNear(MorphTestPoints(v, v + 48), blocks);
    else
      ExpectNear(MorphTestPoints(v, v + 3 * n), blended);
  }
  host_->GetSysInfo()->processorLevel = level;
}

// The vertex array of a loaded morph is content: a whole one loads, one of
// another element size is refused with 12.
TEST_F(MorphTest, LoadedVertexArrayIsChecked) {
  struct Case {
    const char* what;
    INT16 elemSize;
    INT32 code;
  } cases[] = {
      {"packed points", 12, 0},
      {"8-byte elements", 8, 12},
      {"16-byte elements", 16, 12},
  };
  const MorphTestPoints pts = MorphTestShape(4, 2.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pool* pool = NewPool(host_);
    std::swap(pool, pool_);
    auto* m = static_cast<Morph*>(NewObject(MorphClass(), pool_));
    Replace(m->hMorphVerts, PointArray(pts, 10));
    m->hMorphVerts->elemSize = c.elemSize;  // the block holds 48 bytes of elements either way
    m->hMorphVerts->numElems = 48 / c.elemSize;
    pool_->root4 = m;
    ByteStream out;
    MarkArgs all{mtMarkAll, 0};
    ASSERT_EQ(RaisedCode([&] { pool_->vtbl->WriteToStream(pool_, &out, &all); }), exErrNone);
    std::swap(pool, pool_);
    pool->vtbl->Release(pool);

    mmSys* mm = host_->GetMmSys();
    ByteStream in(out.bytes);
    Pool* loaded = nullptr;
    EXPECT_EQ(RaisedCode([&] { loaded = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr); }), c.code);
    if (loaded) {
      auto* got = static_cast<Morph*>(loaded->root4.get());
      ASSERT_NE(got, nullptr);
      ASSERT_NE(got->hMorphVerts.get(), nullptr);
      const auto* v = static_cast<const REAL*>(uArray::GetElemPtr(got->hMorphVerts, 0));
      EXPECT_EQ(MorphTestPoints(v, v + 12), pts);
      EXPECT_EQ(got->geomFlags & mdGEOM_MORPH_AS_DELTA, static_cast<UINT32>(mdGEOM_MORPH_AS_DELTA));
      loaded->vtbl->Release(loaded);
    }
  }
}

}  // namespace
