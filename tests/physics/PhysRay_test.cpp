// Rays through the tree: a row of spheres hit nearest first with the world
// point and distance, the walk's flags and the plane-level mask, a ray that
// starts inside a sphere, cameras and plain objects passed over, a hit array
// that must grow (and move) while the walk runs, a ray of length 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/objects/uArray.h"
#include "core/scene/world/Camera.h"
#include "physics/PhysTestKit.h"

namespace phys_test {
namespace {

constexpr REAL kSqrt2 = 1.4142135f;  // sphere sweeps meet the bounding sphere grown by sqrt(2)

class PhysRayTest : public PhysicsTest {
 public:
  PhysRayTest() {
    // Attached in this order, the walk meets them as 40, 20, 50, 10, 30.
    for (REAL x : {30.0f, 10.0f, 50.0f, 20.0f, 40.0f}) {
      char name[16];
      std::snprintf(name, sizeof name, "s%d", static_cast<int>(x));
      spheres_.push_back(AddTarget(name, At(x, 0, 0), 1, 0));
    }
    hits_ = NewArray(uArrayClassDesc(), pool(), 1, sizeof(fxRayHit), 0);  // grows one hit at a time
  }

  // Casts from..to from root; answers (name, dist) of each hit in order.
  std::vector<std::pair<std::string, REAL>> Cast(Geometry* root, const fxVect3 from, const fxVect3 to,
                                                 UINT32 flags = 0, INT32 levels = 0, BOOL* answer = nullptr) {
    hits_->Ops()->Truncate(hits_, 0);
    ptr32<uArray> handle = hits_;  // the handle must lie low, as on the engine stack
    BOOL hit = ops()->RayHitTree(svc_, root, from, to, &handle, levels, flags);
    hits_ = handle;
    if (answer) *answer = hit;
    std::vector<std::pair<std::string, REAL>> out;
    for (INT32 i = 0; i < hits_->numElems; ++i) {
      auto* h = static_cast<fxRayHit*>(hits_->Ops()->GetElemPtr(hits_, i));
      out.emplace_back(NameOf(h->HObj), h->dist);
    }
    return out;
  }
  fxRayHit* Hit(INT32 i) { return static_cast<fxRayHit*>(hits_->Ops()->GetElemPtr(hits_, i)); }

 protected:
  std::vector<Geometry*> spheres_;  // 30, 10, 50, 20, 40
  ptr32<uArray> hits_;
};

const fxVect3 kFrom = {0, 0, 0}, kTo = {100, 0, 0};

std::vector<std::string> Names(const std::vector<std::pair<std::string, REAL>>& hits) {
  std::vector<std::string> names;
  for (const auto& h : hits) names.push_back(h.first);
  return names;
}

TEST_F(PhysRayTest, HitsComeNearestFirstWithPointAndDistance) {
  uArray* const before = hits_;
  BOOL answer = FALSE;
  const auto hits = Cast(world_, kFrom, kTo, 0, 0, &answer);
  EXPECT_TRUE(answer);
  ASSERT_EQ(Names(hits), (std::vector<std::string>{"s10", "s20", "s30", "s40", "s50"}));
  EXPECT_NE(hits_.get(), before);  // grown past its room and moved: the handle follows
  for (INT32 i = 0; i < 5; ++i) {
    const REAL x = 10.0f * (i + 1) - kSqrt2;
    EXPECT_NEAR(hits[i].second, x, 1e-4f) << i;
    EXPECT_NEAR(Hit(i)->absPos[0], x, 1e-4f) << i;
    EXPECT_EQ(Hit(i)->absPos[1], 0.0f);
  }
  // A segment that ends early stops short; one that starts inside s20 reports its exit.
  const fxVect3 short_ = {25, 0, 0}, inside = {20.5f, 0, 0};
  EXPECT_EQ(Names(Cast(world_, kFrom, short_)), (std::vector<std::string>{"s10", "s20"}));
  const auto fromInside = Cast(world_, inside, kTo);
  ASSERT_EQ(fromInside.size(), 4u);
  EXPECT_EQ(fromInside[0].first, "s20");
  EXPECT_NEAR(Hit(0)->absPos[0], 20 + kSqrt2, 1e-4f);
  EXPECT_NEAR(fromInside[0].second, kSqrt2 - 0.5f, 1e-4f);
  EXPECT_EQ(ops()->RayHitPart(svc_, spheres_[0], 1, nullptr), -1.0f);
}

TEST_F(PhysRayTest, FlagsChooseWhatTheWalkTests) {
  Geometry* s20 = spheres_[3];
  AddTarget("child", At(60, 0, 0), 1, 0, s20);
  struct Row {
    const char* what;
    Geometry* PhysRayTest::*root;  // null: the world
    UINT32 objFlags;               // s20's flags
    UINT32 rayFlags;
    std::vector<std::string> hits;
  };
  // clang-format off
  const Row rows[] = {
    {"all",                nullptr, 0,                       0,             {"s10", "s20", "s30", "s40", "s50", "child"}},
    {"no collision",       nullptr, mdOBJ_NO_COLLISION,      0,             {"s10", "s30", "s40", "s50", "child"}},
    // The world too: its sphere of radius 0 lies at the ray's start.
    {"test all",           nullptr, mdOBJ_NO_COLLISION,      rhfTestAll,    {"world", "s10", "s20", "s30", "s40", "s50", "child"}},
    {"tree no collision",  nullptr, mdOBJ_TREE_NO_COLLISION, 0,             {"s10", "s20", "s30", "s40", "s50"}},
    {"no children",        nullptr, 0,                       rhfNoChildren, {}},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    s20->flags = row.objFlags;
    BOOL answer = TRUE;
    EXPECT_EQ(Names(Cast(world_, kFrom, kTo, row.rayFlags, 0, &answer)), row.hits);
    EXPECT_EQ(answer, !row.hits.empty());
  }
  s20->flags = 0;
  // From s20 (second in the list): its later siblings and its child, or it alone.
  EXPECT_EQ(Names(Cast(s20, kFrom, kTo)), (std::vector<std::string>{"s10", "s20", "s30", "s50", "child"}));
  EXPECT_EQ(Names(Cast(s20, kFrom, kTo, rhfNoSiblings)), (std::vector<std::string>{"s20", "child"}));
}

// A plane geometry is met where the ray crosses its bounded plane when the
// level mask is 0 or shares a bit with its level; otherwise by its sphere.
TEST_F(PhysRayTest, PlanesAnswerToTheLevelMask) {
  for (Geometry* s : spheres_) s->flags = mdOBJ_NO_COLLISION;
  Geometry* wall = AddTarget("wall", At(25, 0, 0), 0.5f, 0);
  wall->SetGeomFlag(mdGEOM_PLANE);
  wall->relNormal[0] = 1;
  wall->relCube = fxCubeBounds{-0.5f, -5, -5, 0.5f, 5, 5};
  wall->level = 2;
  struct Row {
    INT32 levels;
    REAL dist;
  };
  const Row rows[] = {{0, 25}, {2, 25}, {6, 25}, {1, 25 - 0.5f * kSqrt2}, {0x100, 25 - 0.5f * kSqrt2}};
  for (const Row& row : rows) {
    const auto hits = Cast(world_, kFrom, kTo, 0, row.levels);
    ASSERT_EQ(hits.size(), 1u) << row.levels;
    EXPECT_NEAR(hits[0].second, row.dist, 1e-4f) << row.levels;
  }
  EXPECT_TRUE(wall->GetGeomFlag(mdGEOM_ABSPLANE));
  const fxVect3 above = {0, 9, 0}, aboveFar = {100, 9, 0};  // outside the plane's box
  EXPECT_TRUE(Cast(world_, above, aboveFar).empty());
}

// Cameras and objects that are no geometries are passed over; a static
// group is entered only where the ray's box meets its own.
TEST_F(PhysRayTest, CamerasPlainObjectsAndStaticGroups) {
  Geometry* camera = NewGeometry(CameraClass(), "camera", At(5, 0, 0), 1);
  camera->Ops()->Attach(camera, world_);
  spClass* plain = ObjectClass();
  auto* object = reinterpret_cast<Object*>(plain->vtbl->New(plain, pool()));
  object->Ops()->Attach(object, world_);
  Geometry* group = AddTarget("group", At(70, 0, 0), 0, mdOBJ_STATIC | mdOBJ_NO_COLLISION);
  group->relCube = fxCubeBounds{-2, -2, -2, 2, 2, 2};
  AddTarget("inner", At(70, 0, 0), 1, 0, group);
  EXPECT_EQ(Names(Cast(world_, kFrom, kTo)),
            (std::vector<std::string>{"s10", "s20", "s30", "s40", "s50", "inner"}));
  group->relCube = fxCubeBounds{-2, 3, -2, 2, 5, 2};  // above the ray
  EXPECT_EQ(Cast(world_, kFrom, kTo).size(), 5u);
}

// A ray of length 0 meets nothing; without a root or an array nothing is
// recorded; an array of other elements is left alone.
TEST_F(PhysRayTest, DegenerateRaysAndArrays) {
  const fxVect3 at10 = {10, 0, 0};
  BOOL answer = TRUE;
  EXPECT_TRUE(Cast(world_, at10, at10, 0, 0, &answer).empty());
  EXPECT_FALSE(answer);
  ptr32<uArray> handle = hits_;
  EXPECT_FALSE(ops()->RayHitTree(svc_, nullptr, kFrom, kTo, &handle, 0, 0));
  EXPECT_TRUE(ops()->RayHitTree(svc_, world_, kFrom, kTo, nullptr, 0, 0));
  ptr32<uArray> words = NewArray(uArrayClassDesc(), pool(), 4, 4, 0);
  EXPECT_TRUE(ops()->RayHitTree(svc_, world_, kFrom, kTo, &words, 0, 0));
  EXPECT_EQ(words->numElems, 0);
}

}  // namespace
}  // namespace phys_test
