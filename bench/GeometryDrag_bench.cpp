// One drag step of a member of a group of 2,000 geometry units, as the move
// tool sends it: message 3 with a 4x3 matrix step, the member's constraints
// on (its x position limited to a range, its y position snapped to a grid,
// so the step goes through the seven placement components), then message 4,
// whose UpdateParentGroupBounds merges the group's spheres and boxes over
// all 2,000 members; against computing the 2,000 members' world matrices
// once (GetWorldMatrix of each) (goal at most 2). The step moves the member
// by +0.25 and -0.25 along x in turn, so each one changes its placement.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "BenchRace.h"
#include "authoring/host/BuilderHost.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/math/fxMat4.h"
#include "core/scene/geometry/Geometry.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"

namespace {

constexpr INT32 kDragBenchMembers = 2000;
constexpr INT32 kPartObject = 1;  // the part kind of a whole object

struct DragBenchWorld {
  DragBenchWorld() {
    folder = NewBenchFolder("dragbench-");
    platform::SetDriveFolder('G', folder.c_str());
    platform::SetModuleFileName("G:\\prog.exe");
    host = OpenBuilderHost(0);
    mmSys* manager = host->GetMmSys();
    pool = manager->vtbl->NewPool(manager);
    spClassTable* classes = host->GetSpClassTable();
    auto* groupClass = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auGroup"));
    auto* geometryClass = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auGeometry"));
    if (!groupClass || !geometryClass) return;
    // The group turned and moved, so that each member's placement relative
    // to it goes through its inverse.
    group = static_cast<auGeometry*>(auClassOps::NewUnit(groupClass, nullptr, pool, nullptr));
    if (!group) return;
    fxMat4 placement = fxIdentityMat4;
    fxMat4RotateY(placement, 30);
    const fxVect3 groupAt{5, 0, -3};
    fxMat4Translate(placement, groupAt);
    group->GeoOps()->SetRelMatrix(group, &placement);
    // Members on a 20 x 10 x 10 grid, each turned about z, each a unit box.
    static const REAL kCorners[8][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                                        {0.5f, 0.5f, -0.5f},   {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                                        {-0.5f, 0.5f, 0.5f},   {0.5f, 0.5f, 0.5f}};
    for (INT32 i = 0; i < kDragBenchMembers; ++i) {
      auto* member = static_cast<auGeometry*>(auClassOps::NewUnit(geometryClass, group, pool, nullptr));
      if (!member) return;
      fxMat4 m = fxIdentityMat4;
      fxMat4RotateZ(m, static_cast<REAL>((i % 36) * 10));
      const fxVect3 at{static_cast<REAL>(i % 20) * 2, static_cast<REAL>(i / 20 % 10) * 2,
                       static_cast<REAL>(i / 200) * 2};
      fxMat4Translate(m, at);
      member->GeoOps()->SetRelMatrix(member, &m);
      member->GeoOps()->ComputeSphere(member, 8, 3 * sizeof(REAL), kCorners);
      members.push_back(member);
    }
    // The dragged member's constraints: x within -1000 ... 1000, y on a grid
    // of 2 (where it already lies).
    dragged = members[kDragBenchMembers / 2];
    geoConstraint c;
    auGeometry::DefaultConstraints(&c);
    c.lockFlags = 1 << 3;
    c.minRange[3] = -1000;
    c.maxRange[3] = 1000;
    c.gridFlags = 1 << 4;
    c.grids[4] = 2;
    dragged->SetConstraints(&c);
    // The drag's memo once: the drag matrix becomes the placement.
    dragged->Ops()->HandleMessage(dragged, auMsgTransformBegin, kPartObject, 0, nullptr);
  }

  std::filesystem::path folder;
  BuilderHost* host = nullptr;
  Pool* pool = nullptr;
  auGeometry* group = nullptr;
  auGeometry* dragged = nullptr;
  std::vector<auGeometry*> members;
};

DragBenchWorld& DragBenchWorldOf() {
  static DragBenchWorld* world = new DragBenchWorld();
  return *world;
}

// Engine code runs on a low stack: the loop runs on one, and the step
// matrices a transform record points at lie on it.
void BM_GeometryDragStepAgainstWorldMatrices(benchmark::State& state) {
  platform::RunOnLowStack([&] {
    DragBenchWorld& w = DragBenchWorldOf();
    if (static_cast<INT32>(w.members.size()) != kDragBenchMembers) {
      state.SkipWithError("the group was not made");
      return 0;
    }
    fxMat4 steps[2] = {fxIdentityMat4, fxIdentityMat4};
    steps[0].mX = 0.25f;
    steps[1].mX = -0.25f;
    INT32 turn = 0;
    REAL seen = 0;
    BenchRace(
        state,
        [&] {
          XformRec xform{howXForm_Matrix4, nullptr, 0, &steps[turn]};
          turn ^= 1;
          w.dragged->Ops()->HandleMessage(w.dragged, auMsgTransform, kPartObject, 0, &xform);
          w.dragged->Ops()->HandleMessage(w.dragged, auMsgTransformEnd, kPartObject, 0, nullptr);
        },
        [&] {
          fxMat4 world;
          for (auGeometry* member : w.members) {
            member->GeoOps()->GetWorldMatrix(member, &world);
            seen += world.mX;
          }
        },
        "drag_ms", "world_ms");
    benchmark::DoNotOptimize(seen);
    // The work timed was done: the group's sphere holds its members.
    if (!(w.group->GetMdGeom()->relRadius > 0)) state.SkipWithError("the group's bounds were not merged");
    return 0;
  });
}
BENCHMARK(BM_GeometryDragStepAgainstWorldMatrices)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
