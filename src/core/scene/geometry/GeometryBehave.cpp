// Geometry's behaviours: attaching a behaviour to one geometry (the
// behaviour state is made on the first attach and reset on every further
// one, the behaviour's tracks filed by class, the blend-in prepared) and to
// a subtree (each child geometry finds its track by name), the per-frame
// advance, start, stop and preroll over the subtree, the displacement of a
// behaviour, and the state's times.
//
// The walks over descendants stop at kGeometryMaxDepth, so a crafted tree
// cannot exhaust the engine stack.
#include "core/kernel/Pool.h"
#include "core/net/InetStream.h"
#include "core/objects/StrTable.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeStateLocal.h"
#include "core/scene/geometry/Geometry.h"

namespace {

// A start time at or below this means "no start time": it is not moved to now.
constexpr REAL kGeometryBehaveNoTime = 0.00001f;

// How many levels below the geometry a behaviour walk started at the walk
// has descended. The walks go through the children's slots (which scripts
// and subclasses may replace), so the depth is kept per thread rather than
// passed along; engine copies on other threads keep their own.
thread_local INT32 geometryBehaveDepth = 0;

// Calls visit on every child geometry of g without mdGEOM_LOCK_BEHAVIOR, in
// list order, unless the children lie at kGeometryMaxDepth or deeper.
template <class F>
void GeometryBehaveEachChild(Geometry* g, F&& visit) {
  if (geometryBehaveDepth + 1 >= kGeometryMaxDepth) return;
  GeometryWalkLevel guard(geometryBehaveDepth);
  for (Object* o = g->hChild; o; o = o->hNext) {
    if (!IsGeometry(o)) continue;
    auto* c = static_cast<Geometry*>(o);
    if (!c->GetGeomFlag(mdGEOM_LOCK_BEHAVIOR)) visit(c);
  }
}

BOOL GeometryBehaveIsBehavior(const Object* o) { return o && o->IsA(BehaviorClass()); }

// The handle of c's name in the string table of the behaviour's pool; 0
// when c is unnamed or its name is not in that table (then no track is
// meant for c: a 0 handle would match every track without a geometry name).
strHandle GeometryBehaveNameIn(Geometry* c, Behavior* behave) {
  if (c->hName == 0) return 0;
  StrTable* names = StrTableOfHandle(PoolOf(c), c->hName);
  UINT32 length = 0;
  const CHAR* text = names ? StrTable::Text(names, c->hName, &length) : nullptr;
  return text ? PoolStringHandle(PoolOf(behave), text) : 0;
}

// The track of the geometry name id: the first behaviour whose geomTag is
// id, searching behave and its chain of first children, then behave's
// ancestors that are behaviours. Both walks stop after kGeometryMaxDepth
// steps, so damaged links that loop cannot hold them.
Behavior* GeometryBehaveFindTrack(Behavior* behave, strHandle id) {
  if (id == 0) return nullptr;
  INT32 steps = 0;
  for (Object* o = behave; o && steps < kGeometryMaxDepth; o = o->hChild, ++steps)
    if (GeometryBehaveIsBehavior(o) && static_cast<Behavior*>(o)->geomTag == id)
      return static_cast<Behavior*>(o);
  steps = 0;
  for (Object* o = behave->hParent; o && steps < kGeometryMaxDepth; o = o->hParent, ++steps)
    if (GeometryBehaveIsBehavior(o) && static_cast<Behavior*>(o)->geomTag == id)
      return static_cast<Behavior*>(o);
  return nullptr;
}

void GeometryBehaveDetach(Behavior* behave, Geometry* g) {
  if (const BehaviorMethods* ops = BehaviorOpsOf(behave)) ops->OnBehaveDetach(behave, g);
}

void GeometryBehaveAttach(Behavior* behave, Geometry* g) {
  if (const BehaviorMethods* ops = BehaviorOpsOf(behave)) ops->OnBehaveAttach(behave, g);
}

}  // namespace

BOOL Geometry::AttachBehavior(Geometry* self, Behavior* hBehave, REAL startTime, REAL transTime, BOOL startIt,
                              InetStream* stream) {
  if (stream && stream->seeking) startIt = FALSE;

  BeState* state = self->hBehaveState;
  if (state) {
    GeometryBehaveDetach(state->hXform.get(), self);
    spClass* script = BeFindClass(state, "BeScript");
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
  if (stream && !stream->target) stream->target = self;

  if (transTime > 0.00001f) state->flags |= mdBEHAVE_TRANSITION;
  if (startIt)
    state->flags |= mdBEHAVE_PLAY;
  else
    state->flags &= ~mdBEHAVE_PLAY;

  state->hXform = reinterpret_cast<BeXform*>(hBehave);
  GeometryBehaveAttach(hBehave, self);

  spClass* compound = BeFindClass(state, "BeCompound");
  spClass* script = BeFindClass(state, "BeScript");
  spClass* texture = BeFindClass(state, "BeTexture");
  spClass* warp = BeFindClass(state, "BeWarp");
  spClass* sound = BeFindClass(state, "BeSound");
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
      if (!state->hTransData) {
        Pool* pool = PoolOf(state);
        state->hTransData =
            static_cast<mdBeTransData*>(pool->vtbl->Alloc(pool, sizeof(mdBeTransData), FourCC("BTda")));
      }
      if (mdBeTransData* data = state->hTransData) {
        data->transMat1 = self->relMat;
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

BOOL Geometry::HAttachBehavior(Geometry* self, Behavior* hBehave, REAL startTime, REAL transTime,
                               BOOL startIt, InetStream* stream) {
  // A start less than a second in the past is taken as now.
  if (startTime > kGeometryBehaveNoTime) {
    const REAL now = BeClockNow(self);
    if (now - startTime > 0.0f && now - startTime < 1.0f) startTime = now;
  }
  const BOOL attached = AttachBehavior(self, hBehave, startTime, transTime, startIt, stream);
  if (attached) startTime = self->hBehaveState->startTime;

  // The children's tracks are searched from the behaviour's first child
  // behaviour down, and up through the behaviour itself.
  Behavior* sub = hBehave;
  if (hBehave) {
    for (Object* o = hBehave->hChild; o; o = o->hNext)
      if (GeometryBehaveIsBehavior(o)) {
        sub = static_cast<Behavior*>(o);
        break;
      }
  }
  const BOOL children = HAttachChildBehaviors(self, sub, startTime, transTime, startIt, stream);
  return attached || children;
}

// The children take no stream: it drives the geometry it was given to.
BOOL Geometry::HAttachChildBehaviors(Geometry* self, Behavior* hBehave, REAL startTime, REAL transTime,
                                     BOOL startIt, InetStream*) {
  BOOL answer = FALSE;
  GeometryBehaveEachChild(self, [&](Geometry* c) {
    Behavior* track = hBehave ? GeometryBehaveFindTrack(hBehave, GeometryBehaveNameIn(c, hBehave)) : nullptr;
    if (track) {
      if (GeometryOpsOf(c)->HAttachBehavior(c, track, startTime, transTime, startIt, nullptr)) answer = TRUE;
    } else {
      if (AttachBehavior(c, nullptr, startTime, transTime, startIt, nullptr)) answer = TRUE;
      if (HAttachChildBehaviors(c, hBehave, startTime, transTime, startIt, nullptr)) answer = TRUE;
    }
  });
  return answer;
}

// The time handed down is the one the state played: a stream's own time
// from the behaviour's start, the pause time while paused, then warped.
BOOL Geometry::HSetBehaveParm(Geometry* self, REAL parm) {
  BeState* state = self->hBehaveState;
  if (!state) return TRUE;
  if (InetStream* stream = state->stream) {
    // A stream whose class has not brought its operations has no time yet.
    const auto* sops = BeTrackOps<InetStreamMethods>(stream, methNumInetStream);
    const REAL t = sops ? sops->GetStreamTime(stream) : -1.0f;
    if (t < 0.0f) return TRUE;  // the stream has not started
    parm = t + state->startTime;
  } else if (state->paused >= 0.0f) {
    parm = state->paused;
  }
  BOOL answer = TRUE;
  if (state->hXform) {
    if (state->hWarp) parm = state->Ops()->WarpAbsTime(state, parm);
    answer = state->Ops()->SetAbsParm(state, parm);
  }
  GeometryBehaveEachChild(self, [parm](Geometry* c) { GeometryOpsOf(c)->HSetBehaveParm(c, parm); });
  return answer;
}

// The simple behaviours belong to subclasses; a plain geometry has none.
BOOL Geometry::HSetSimpleBehaveParm(Geometry*, REAL) { return FALSE; }
void Geometry::HStartSimpleBehavior(Geometry*) {}
void Geometry::HStopSimpleBehavior(Geometry*) {}

Behavior* Geometry::GetBehavior(Geometry* self, spClass* type) {
  BeState* state = self->hBehaveState;
  return state ? state->Ops()->GetBehavior(state, type) : nullptr;
}

void Geometry::HStartBehavior(Geometry* self) {
  BeState* state = self->hBehaveState;
  if (!state || !state->hXform) return;
  state->Ops()->Start(state);
  GeometryBehaveEachChild(self, [](Geometry* c) { GeometryOpsOf(c)->HStartBehavior(c); });
}

void Geometry::HStopBehavior(Geometry* self) {
  BeState* state = self->hBehaveState;
  if (!state || !state->hXform) return;
  state->Ops()->Stop(state);
  GeometryBehaveEachChild(self, [](Geometry* c) { GeometryOpsOf(c)->HStopBehavior(c); });
}

// hBehave's sounds are prerolled for the moment the current behaviour ends:
// the time left in it (a behaviour without a usable duration has none
// left), or startTime without a state, plus the blend-in.
void Geometry::HPrerollBehavior(Geometry* self, Behavior* hBehave, REAL startTime, REAL transTime) {
  const BehaviorMethods* ops = BehaviorOpsOf(hBehave);
  if (!ops) return;
  REAL t = startTime;
  if (BeState* state = self->hBehaveState) {
    Behavior* b = state->hXform ? static_cast<Behavior*>(state->hXform.get()) : hBehave;
    const BehaviorMethods* bops = BehaviorOpsOf(b);
    t = bops && BeTimeBaseOk(b) ? b->timeBase - bops->RelToAbsTime(b, state->relTime) : 0.0f;
  }
  ops->HPreroll(hBehave, t + transTime, self);
}

void Geometry::SetHeading(Geometry* self, BOOL heading) {
  if (heading)
    self->SetGeomFlag(mdGEOM_HEADING);
  else
    self->ResetGeomFlag(mdGEOM_HEADING);
}

// Cues are not answered by a geometry: -1 with or without a task.
INT32 Geometry::GetCue(Geometry*, const CHAR*) { return -1; }

REAL Geometry::GetStartTime(Geometry* self) {
  BeState* state = self->hBehaveState;
  return state ? state->startTime : 0.0f;
}

REAL Geometry::GetRelTime(Geometry* self) {
  BeState* state = self->hBehaveState;
  return state ? state->relTime : 0.0f;
}

void Geometry::SetStartTime(Geometry* self, REAL time) {
  if (BeState* state = self->hBehaveState) state->startTime = time;
}

// How far hBehave moves the geometry from its current pose: it is attached
// and played to time 1.0, the translation moved is the answer, and then the
// pose and the behaviour played before (not started) are put back.
void Geometry::GetBehaviorDelta(Geometry* self, Behavior* hBehave, REAL startTime, REAL* delta) {
  BeState* state = self->hBehaveState;
  Behavior* old = state ? static_cast<Behavior*>(state->hXform.get()) : nullptr;
  if (!old) return;
  const GeometryMethods* ops = GeometryOpsOf(self);
  fxMat4 saved;
  ops->GetRelMat(self, &saved);
  ops->HAttachBehavior(self, hBehave, 0.0f, 0.0f, FALSE, nullptr);
  ops->HSetBehaveParm(self, 1.0f);
  if (delta) {
    fxMat4 moved;
    ops->GetRelMat(self, &moved);
    for (INT32 i = 0; i < 3; ++i) delta[i] = moved.Row(3)[i] - saved.Row(3)[i];
  }
  ops->SetRelMat(self, &saved);
  ops->HAttachBehavior(self, old, startTime, 0.0f, FALSE, nullptr);
}
