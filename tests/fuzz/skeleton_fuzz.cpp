// libFuzzer target for the skeleton solvers in pool images: the fuzz bytes
// are loaded as a pool image as they are, and again with their totalSize and
// checksum made right (the seeds, skeleton_seeds.cpp, hold GeoConstraint and
// LinkConstraint chains with an IKEffector and an IKLink, a BiPed over a box
// skeleton and a FollowCam, under a world). Names, limits, matrices and
// ikDepth come from the image, so the solves meet names that find nothing or
// the solver itself, odd trees and values that are not finite. Every loaded
// object of a kind in the table below is exercised: a joint (effectors
// included) is given a relative matrix chosen by the input (turned, flat,
// not finite, far away or huge) and updated a few times; a biped or a follow
// camera is updated a few times. The pool is then saved (plain or for the
// stream, as the input chooses) and loaded back. Errors the operations raise
// are refusals; a crash, a sanitizer report, a walk that does not end or a
// heap that does not walk is a fault, and releasing everything leaves the
// heap with the live blocks it had.
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/scene/characters/BiPed.h"
#include "core/scene/characters/FollowCam.h"
#include "core/scene/characters/GeoConstraint.h"
#include "core/scene/characters/IKEffector.h"
#include "core/scene/characters/PedBase.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/fuzz/PoolImageFuzz.h"
#include "tests/support/TestHost.h"

namespace {

constexpr INT32 kSkeletonFuzzUpdates = 4;
constexpr size_t kSkeletonFuzzMaxObjects = 24;

void SkeletonFuzzUpdates(Geometry* g) {
  for (INT32 i = 0; i < kSkeletonFuzzUpdates; ++i) RaisedCode([&] { g->Ops()->OnUpdate(g); });
}

// A relative matrix of the salt's choosing: a turn about one axis with a
// move, or the same with its rotation flat, a value that is not finite, a
// far translation or a huge scale.
fxMat4 SkeletonFuzzMatrix(UINT32 salt) {
  fxMat4 m = fxIdentityMat4;
  const REAL degrees = static_cast<REAL>(salt % 360);
  switch ((salt >> 9) % 3) {
    case 0:
      fxMat4RotateX(m, degrees);
      break;
    case 1:
      fxMat4RotateY(m, degrees);
      break;
    default:
      fxMat4RotateZ(m, degrees);
      break;
  }
  m.mX = static_cast<REAL>(salt % 11) - 5;
  m.mY = static_cast<REAL>((salt >> 3) % 7) * 10;
  m.mZ = static_cast<REAL>((salt >> 6) % 5);
  switch ((salt >> 11) % 6) {
    case 1:
      m.mYX = m.mYY = m.mYZ = 0;
      break;
    case 2:
      m.mZZ = std::numeric_limits<REAL>::quiet_NaN();
      break;
    case 3:
      m.mX = std::numeric_limits<REAL>::infinity();
      break;
    case 4:
      for (INT32 r = 0; r < 3; ++r)
        for (INT32 k = 0; k < 3; ++k) m.Row(r)[k] *= 1e30f;
      break;
    default:
      break;
  }
  return m;
}

// A joint set to the salted matrix (through its limits), then updated.
void SkeletonFuzzJoint(Geometry* g, UINT32 salt) {
  fxMat4 m = SkeletonFuzzMatrix(salt);
  RaisedCode([&] { g->Ops()->SetRelMat(g, &m); });
  SkeletonFuzzUpdates(g);
}

void SkeletonFuzzSolver(Geometry* g, UINT32) { SkeletonFuzzUpdates(g); }

BOOL SkeletonFuzzIsJoint(const spHandle* object) { return IsConstraintJoint(object); }
BOOL SkeletonFuzzIsPed(const spHandle* object) { return object->IsA(PedBaseClass()); }
BOOL SkeletonFuzzIsFollowCam(const spHandle* object) { return object->IsA(FollowCamClass()); }

// The kinds of object this target exercises; another skeleton kind adds its
// row here (and its objects to the seeds).
struct SkeletonFuzzKind {
  BOOL (*is)(const spHandle* object);
  void (*exercise)(Geometry* g, UINT32 salt);
};
const SkeletonFuzzKind kSkeletonFuzzKinds[] = {
    {SkeletonFuzzIsJoint, SkeletonFuzzJoint},
    {SkeletonFuzzIsPed, SkeletonFuzzSolver},
    {SkeletonFuzzIsFollowCam, SkeletonFuzzSolver},
};

void SkeletonFuzzExercise(Pool* pool, UINT32 salt) {
  std::vector<std::pair<Geometry*, const SkeletonFuzzKind*>> found;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (!h->refCount || h->pool.get() != pool || !(h->flags & mmfObject)) continue;
    auto* object = static_cast<spHandle*>(BlockData(h));
    for (const SkeletonFuzzKind& kind : kSkeletonFuzzKinds)
      if (kind.is(object) && found.size() < kSkeletonFuzzMaxObjects)
        found.emplace_back(static_cast<Geometry*>(object), &kind);
  }
  UINT32 s = salt;
  for (auto& [g, kind] : found) {
    kind->exercise(g, s);
    s = s * 1664525u + 1013904223u;
  }
  PoolFuzzMarkAndReload(pool, (salt & 16) ? mtMarkStream : mtMarkAll);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] {
    PoolFuzzRunAsIs(bytes, SkeletonFuzzExercise);
    PoolFuzzRunLoaded(bytes, SkeletonFuzzExercise);
  });
  return 0;
}
