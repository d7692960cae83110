// A stream's target behaviours: seeking them to the stream's time and
// starting them when the data is ready to play, stopping them at a seek.
#include "core/scene/behaviors/InetStreamBehaviors.h"

#include "core/objects/mdTreeWalker.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/geometry/Geometry.h"

namespace {

// Every geometry at and below the target whose state plays the target's
// current behaviour (matched by its tag) moves to that behaviour's time.
void SeekBehaviorTime(Object* target, REAL time) {
  if (!target || !target->IsA(GeometryClass())) return;
  auto* geom = static_cast<Geometry*>(target);
  Behavior* b = geom->Ops()->GetBehavior(geom, nullptr);
  if (!b) return;
  const REAL rel = b->Ops()->AbsToRelTime(b, time);
  mdTreeWalker walk(geom, mdWalkStart | mdWalkChildren, GeometryClass());
  while (Object* o = walk.Next()) {
    BeState* state = static_cast<Geometry*>(o)->hBehaveState;
    if (state && state->hXform && state->hXform->tag == b->tag) state->relTime = rel;
  }
}

void StartBehavior(Object* target) {
  if (!target || !target->IsA(GeometryClass())) return;
  auto* geom = static_cast<Geometry*>(target);
  geom->Ops()->HStartBehavior(geom);
}

void StopBehavior(Object* target) {
  if (!target || !target->IsA(GeometryClass())) return;
  auto* geom = static_cast<Geometry*>(target);
  geom->Ops()->HStopBehavior(geom);
}

const InetStreamBehaviorAccess kInetStreamBehaviors = {
    .SeekBehaviorTime = SeekBehaviorTime,
    .StartBehavior = StartBehavior,
    .StopBehavior = StopBehavior,
};

}  // namespace

const InetStreamBehaviorAccess* InetStreamBehaviors() { return &kInetStreamBehaviors; }
