// Attaching a behaviour to one geometry: the behaviour state is made on the
// first attach and reset on every further one (its tracks told they are
// detached), then the behaviour and its child tracks are filed by class
// and told they are attached, and the blend-in from the current pose or
// the heading pose is prepared.
#include "core/kernel/Pool.h"
#include "core/net/InetStream.h"
#include "core/scene/BeState.h"
#include "core/scene/BeStateLocal.h"
#include "core/scene/Geometry.h"

namespace {

// The call is skipped when BehaviorOpsOf yields no table, so AttachBehavior passes its track slots
// here without testing them first.
void GeometryBehaveDetach(Behavior* behave, Geometry* g) {
  if (const BehaviorMethods* ops = BehaviorOpsOf(behave)) ops->OnBehaveDetach(behave, g);
}

void GeometryBehaveAttach(Behavior* behave, Geometry* g) {
  if (const BehaviorMethods* ops = BehaviorOpsOf(behave)) ops->OnBehaveAttach(behave, g);
}

}  // namespace

// Returns FALSE when the state cannot be made or hBehave is null. With a null hBehave the old
// tracks have already been detached and the state reset, so the call then works as a plain detach.
BOOL Geometry::AttachBehavior(Geometry* self, Behavior* hBehave, REAL startTime, REAL transTime, BOOL startIt,
                              InetStream* stream) {
  // While the stream is seeking, the play flag ends up cleared whatever the caller asked for.
  if (stream && stream->seeking) startIt = FALSE;

  BeState* state = self->hBehaveState;
  if (state) {
    GeometryBehaveDetach(state->hXform.get(), self);
    spClass* script = BeFindClass(state, "BeScript");
    // The state holds just one script, and the others are reached from it through BeNextScript.
    // All the detaching comes before Reset because it reads the tracks from the state's slots.
    for (Behavior* s = state->hScript; s; s = BeNextScript(s, script)) GeometryBehaveDetach(s, self);
    GeometryBehaveDetach(state->hTexture, self);
    GeometryBehaveDetach(state->hSound, self);
    GeometryBehaveDetach(state->hWarp, self);
    GeometryBehaveDetach(state->hCompound, self);
    state->Ops()->Reset(state);
  } else {
    spClass* cls = BeStateClass();
    state = static_cast<BeState*>(cls->vtbl->New(cls, PoolOf(self)));
    if (!state) return FALSE;
    state->hGeom = self;
    self->hBehaveState = state;
  }
  if (!hBehave) return FALSE;

  state->startTime = startTime;
  state->transTime = transTime;
  state->Ops()->SetStream(state, stream);
  // A target the stream already has is kept, so a later attach with the same stream does not take
  // it over.
  if (stream && !stream->target) stream->target = self;

  if (transTime > 0.00001f) state->flags |= mdBEHAVE_TRANSITION;
  if (startIt)
    state->flags |= mdBEHAVE_PLAY;
  else
    state->flags &= ~mdBEHAVE_PLAY;

  // The behaviour itself serves as the transform track; its direct children supply the others.
  state->hXform = reinterpret_cast<BeXform*>(hBehave);
  GeometryBehaveAttach(hBehave, self);

  spClass* compound = BeFindClass(state, "BeCompound");
  spClass* script = BeFindClass(state, "BeScript");
  spClass* texture = BeFindClass(state, "BeTexture");
  spClass* warp = BeFindClass(state, "BeWarp");
  spClass* sound = BeFindClass(state, "BeSound");
  // With several children of one class, the last compound, texture, warp or sound takes the slot,
  // but the first script does. A child matching no class is still told it is attached.
  for (Object* child = hBehave->hChild; child; child = child->hNext) {
    auto* s = static_cast<Behavior*>(child);
    if (BeIsA(s, compound)) {
      state->hCompound = s;
    } else if (BeIsA(s, script)) {
      if (!state->hScript) state->hScript = s;
    } else if (BeIsA(s, texture)) {
      state->hTexture = s;
    } else if (BeIsA(s, warp)) {
      state->hWarp = s;
    } else if (BeIsA(s, sound)) {
      state->hSound = s;
    }
    GeometryBehaveAttach(s, self);
  }

  if (self->GetGeomFlag(mdGEOM_HEADING)) {
    state->flags |= mdBEHAVE_HEADING;
  } else {
    state->flags &= ~mdBEHAVE_HEADING;
    if (state->flags & mdBEHAVE_TRANSITION) {
      // The blend record is allocated once from the state's pool and reused while the state holds
      // it. If allocation fails, the matrices are skipped and the attach still succeeds.
      if (!state->hTransData) {
        Pool* pool = PoolOf(state);
        state->hTransData =
            static_cast<mdBeTransData*>(pool->vtbl->Alloc(pool, sizeof(mdBeTransData), FourCC("BTda")));
      }
      if (mdBeTransData* data = state->hTransData) {
        data->transMat1 = self->relMat;
        // Seeded with the current pose, so both ends of the blend are equal if the behaviour
        // offers no SetRelMat to call.
        data->transMat2 = self->relMat;
        // The starting pose: relTime is 0 after the reset.
        if (const auto* ops = BeTrackOps<BeXformMethods>(hBehave, methNumBeXform))
          ops->SetRelMat(state->hXform, state, &data->transMat2);
      }
    }
  }
  state->Ops()->ClearBehaveMat(state);
  return TRUE;
}
