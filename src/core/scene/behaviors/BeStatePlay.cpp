// Behaviour playback: the per-frame advance of a state (the blend-in from
// the previous pose, the transform track, then the script, sound and
// texture passes), the key search through compound tracks with the apply
// routines of the class-wide passes, start and stop, the time warp, the
// heading pose, and pause and resume over the geometry's subtree.
#include <algorithm>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spTime.h"
#include "core/math/fxMat4Interp.h"
#include "core/net/InetStream.h"
#include "core/objects/StrTable.h"
#include "core/scene/behaviors/BeCompound.h"
#include "core/scene/behaviors/BeCue.h"
#include "core/scene/behaviors/BeScript.h"
#include "core/scene/behaviors/BeSound.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeStateLocal.h"
#include "core/scene/behaviors/BeTexture.h"
#include "core/scene/behaviors/BeWarp.h"
#include "core/scene/geometry/Geometry.h"

namespace {

// A transition no longer than this attaches without blending.
constexpr REAL kBeStateNoBlend = 0.00001f;

const BeXformMethods* BeStateXformOps(BeXform* x) { return BeTrackOps<BeXformMethods>(x, methNumBeXform); }
const BeSoundMethods* BeStateSoundOps(Behavior* s) { return BeTrackOps<BeSoundMethods>(s, methNumBeSound); }

Geometry* BeStateParentGeometry(Geometry* g) {
  Object* parent = g ? g->hParent.get() : nullptr;
  return IsGeometry(parent) ? static_cast<Geometry*>(parent) : nullptr;
}

// The geometry's relative matrix changed under the behaviour.
void BeStateMarkMoved(Geometry* g) {
  g->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
  if (Geometry* parent = BeStateParentGeometry(g)) parent->SetGeomFlag(mdGEOM_BEHAVE_CHANGE);
}

// Calls visit on the state of every geometry of g's subtree (g first, depth
// first) that plays a behaviour with the tag.
template <class F>
void BeStateEachWithTag(Geometry* g, strHandle tag, INT32 depth, F&& visit) {
  BeState* s = g->hBehaveState;
  if (s && s->hXform && s->hXform->tag == tag) visit(s, g);
  if (depth + 1 >= kGeometryMaxDepth) return;
  for (Object* child = g->hChild; child; child = child->hNext)
    if (IsGeometry(child)) BeStateEachWithTag(static_cast<Geometry*>(child), tag, depth + 1, visit);
}

}  // namespace

// --- Start, stop, warp and the heading pose ----------------------------------

void BeState::Start(BeState* self) {
  self->flags |= mdBEHAVE_PLAY;
  if (self->relTime < kBeStateNoBlend) {
    self->lastSound = -1.0f;
    BeCueForgetState(self);
  }
  BeXform* x = self->hXform;
  Behavior* sound = self->hSound;
  const BehaviorMethods* xops = BehaviorOpsOf(x);
  const BeSoundMethods* sops = BeStateSoundOps(sound);
  if (xops && sops && !sound->BeGetFlag(BF_NOPREROLL) && BeTimeBaseOk(x))
    sops->Play(reinterpret_cast<BeSound*>(sound), self, xops->RelToAbsTime(x, self->relTime), self->hGeom);
}

void BeState::Stop(BeState* self) {
  self->flags &= ~mdBEHAVE_PLAY;
  if (const BeSoundMethods* sops = BeStateSoundOps(self->hSound))
    sops->Stop(reinterpret_cast<BeSound*>(self->hSound.get()));
}

REAL BeState::WarpAbsTime(BeState* self, REAL absTime) {
  Behavior* warp = self->hWarp;
  const auto* ops = BeTrackOps<BeWarpMethods>(warp, methNumBeWarp);
  if (!ops || !BeTimeBaseOk(warp)) return absTime;
  const REAL r = (absTime - self->startTime) / warp->timeBase;
  REAL w = r;
  ops->SetRelTime(reinterpret_cast<BeWarp*>(warp), r, &w);
  return w * warp->timeBase + self->startTime;
}

void BeState::ClearBehaveMat(BeState* self) {
  BeXform* x = self->hXform;
  const BeXformMethods* ops = BeStateXformOps(x);
  if ((self->flags & mdBEHAVE_HEADING) && ops && self->hGeom) {
    if (!self->hBehaveMat) {
      Pool* pool = PoolOf(self->hGeom.get());
      self->hBehaveMat = static_cast<fxMat4*>(pool->vtbl->Alloc(pool, sizeof(fxMat4), FourCC("Mat4")));
      if (!self->hBehaveMat) return;
    }
    const REAL saved = self->relTime;
    self->relTime = 0.0f;
    ops->SetRelMat(x, self, self->hBehaveMat);
    self->relTime = saved;
  } else if (fxMat4* m = self->hBehaveMat) {
    self->hBehaveMat = nullptr;
    PoolOf(m)->vtbl->ReleaseBlock(PoolOf(m), m);
  }
}

// --- The per-frame advance ---------------------------------------------------

// Answers TRUE when the behaviour's pose was written into the geometry.
BOOL BeState::SetXformParm(BeState* self, REAL absParm) {
  Geometry* g = self->hGeom;
  BeXform* x = self->hXform;
  const REAL diff = absParm - self->startTime;
  if (self->flags & mdBEHAVE_TRANSITION) {
    // A transition time too short to divide by ends the blend at once.
    const REAL a = self->transTime > kBeStateNoBlend ? diff / self->transTime : 1.0f;
    if (a >= 1.0f) {
      self->flags &= ~mdBEHAVE_TRANSITION;
      if (mdBeTransData* data = self->hTransData) {
        self->hTransData = nullptr;
        PoolOf(data)->vtbl->ReleaseBlock(PoolOf(data), data);
        self->Ops()->ClearBehaveMat(self);
      }
    } else if (a > 0.0f) {
      if (mdBeTransData* data = self->hTransData; data && g) {
        fxMat4Interp(data->transMat1, data->transMat2, a, g->relMat);
        BeStateMarkMoved(g);
      }
      self->relTime = -a;
    }
  }
  if (self->flags & mdBEHAVE_TRANSITION) return FALSE;

  const BeXformMethods* ops = BeStateXformOps(x);
  if (!ops || !BeTimeBaseOk(x)) {
    self->relTime = 1.0f;  // nothing to play: at its end
    return FALSE;
  }
  self->relTime = std::min(ops->AbsToRelTime(x, diff - self->transTime), 1.0f);
  if (self->relTime < 0.0f || !g) return FALSE;
  if (self->flags & mdBEHAVE_HEADING) {
    ops->SetHeadingRelMat(x, self, &g->relMat);
  } else {
    const GeometryMethods* gops = GeometryOpsOf(g);
    fxMat4 m;
    gops->GetRelMat(g, &m);
    ops->SetRelMat(x, self, &m);
    gops->SetRelMat(g, &m);
  }
  BeStateMarkMoved(g);
  return TRUE;
}

BOOL BeState::SetAbsParm(BeState* self, REAL absParm) {
  if (!self->hXform) return TRUE;
  self->Ops()->SetXformParm(self, absParm);
  if (self->relTime < 0.0f) {
    self->relTime = 0.0f;
    return FALSE;
  }

  // The script chain, then the script classes added to the class table of
  // which no track is in the chain (their tracks may sit in compounds).
  spClass* script = BeFindClass(self, "BeScript");
  for (Behavior* s = self->hScript; s; s = BeNextScript(s, script)) {
    const auto* ops = BeTrackOps<BeScriptMethods>(s, methNumBeScript);
    if (ops && !s->BeGetFlag(BF_AUTHDISABLE)) ops->SetRelTime(reinterpret_cast<BeScript*>(s), self);
  }
  spInstance* host = spHandle::GetSpInstance(self);
  if (spClassTable* classes = host ? host->GetSpClassTable() : nullptr; classes && script) {
    for (INT32 i = classes->builtinCount + 1; i < classes->count; ++i) {
      spClass* cls = classes->elems.get()[i];
      if (!cls || !cls->vtbl->IsAEx(cls, script)) continue;
      bool inChain = false;
      for (Behavior* s = self->hScript; s && !inChain; s = BeNextScript(s, script))
        inChain = s->GetClass() == cls;
      if (!inChain) ApplyClassKeyPair(self, cls, ApplyScriptKeyPair);
    }
  }

  Behavior* sound = self->hSound;
  if (const BeSoundMethods* sops = BeStateSoundOps(sound); sops && sound->BeGetFlag(BF_NOPREROLL))
    sops->SetRelTime(reinterpret_cast<BeSound*>(sound), self);
  if (spClass* soundClass = BeFindClass(self, "BeSound"))
    ApplyClassKeyPair(self, soundClass, ApplySoundKeyPair);

  if (Behavior* texture = self->hTexture) {
    if (const auto* tops = BeTrackOps<BeTextureMethods>(texture, methNumBeTexture))
      tops->SetRelTime(reinterpret_cast<BeTexture*>(texture), self);
  } else if (spClass* textureClass = BeFindClass(self, "BeTexture")) {
    ApplyClassKeyPair(self, textureClass, ApplyTextureIndexKeys);
  }

  // The cue keys passed since the last frame run their compiled functions,
  // last: a cue may attach another behaviour or let the geometry go, so
  // the answer is taken before.
  const BOOL ended = self->relTime >= 1.0f;
  ApplyCueKeys(self);
  return ended;
}

// --- The key search through compounds ----------------------------------------

void BeState::GetKeyPair(BeState* self, BeKeyPair* pair) {
  // The nearest enabled compound track, climbing while the parent plays the
  // same behaviour (by tag).
  BeState* level = self;
  Behavior* compound = nullptr;
  for (INT32 depth = 0; level && depth < kGeometryMaxDepth; ++depth) {
    if (Behavior* c = level->hCompound; c && !c->BeGetFlag(BF_AUTHDISABLE)) {
      compound = c;
      break;
    }
    Geometry* parent = BeStateParentGeometry(level->hGeom);
    BeState* up = parent ? parent->hBehaveState.get() : nullptr;
    if (!up || !up->hXform || !level->hXform || up->hXform->tag != level->hXform->tag) return;
    level = up;
  }
  if (!compound) return;
  BeXform* x = level->hXform;
  const BehaviorMethods* xops = BehaviorOpsOf(x);
  const auto* cops = BeTrackOps<BeKeyMethods>(compound, methNumBeKey);
  if (!xops || !cops || !BeTimeBaseOk(x)) return;
  const REAL t = xops->RelToAbsTime(x, self->relTime);
  pair->time1 = xops->RelToAbsTime(x, pair->time1);
  pair->time2 = xops->RelToAbsTime(x, pair->time2);
  cops->GetKeyPair(reinterpret_cast<BeKey*>(compound), t, pair);
  pair->time1 = xops->AbsToRelTime(x, pair->time1);
  pair->time2 = xops->AbsToRelTime(x, pair->time2);
}

void ApplyClassKeyPair(BeState* state, spClass* cls, BeApplyKeyPair apply) {
  BeXform* x = state->hXform;
  CHAR geomName[65] = {};  // at most 64 characters
  if (x && x->geomTag)
    if (StrTable* names = StrTableOfPool(PoolOf(x))) names->Ops()->Get(names, x->geomTag, geomName, 65);
  BeKeyPair pair{};
  pair.itsClass = cls;
  pair.exact = TRUE;
  pair.geomName = geomName;
  pair.index = -1;
  pair.time1 = -1.0f;
  pair.time2 = 2.0f;
  state->Ops()->GetKeyPair(state, &pair);
  if (pair.key2 && pair.time2 == pair.time1) {
    pair.bvr1 = pair.bvr2;
    pair.key1 = pair.key2;
    pair.key2 = nullptr;
  }
  apply(state, &pair);
}

// --- The apply routines -------------------------------------------------------

void ApplyScriptKeyPair(BeState* state, BeKeyPair* pair) {
  Behavior* track = pair->bvr1;
  const auto* ops = BeTrackOps<BeScriptMethods>(track, methNumBeScript);
  if (!ops || !pair->key1) return;
  auto* key1 = static_cast<mdKey*>(pair->key1.get());
  auto* key2 = static_cast<mdKey*>(pair->key2.get());
  const REAL saved1 = key1->t;
  const REAL saved2 = key2 ? key2->t : 0.0f;
  exTRY {
    key1->t = pair->time1;
    if (key2) key2->t = pair->time2;
    ops->InterpKeys(reinterpret_cast<BeScript*>(track), state->hGeom, 0, state->relTime, key1, key2);
    key1->t = saved1;
    if (key2) key2->t = saved2;
    exPopTry(FALSE);
  }
  exCATCH {
    key1->t = saved1;
    if (key2) key2->t = saved2;
    exRethrow();
  }
  exEND
}

void ApplySoundKeyPair(BeState* state, BeKeyPair* pair) {
  Behavior* track = pair->bvr1;
  BeXform* x = state->hXform;
  const BeSoundMethods* sops = BeStateSoundOps(track);
  const BehaviorMethods* xops = BehaviorOpsOf(x);
  if (!sops || !xops || !pair->key1 || !state->hGeom || !BeTimeBaseOk(x) || !BeTimeBaseOk(track)) return;
  const REAL saved = state->relTime;
  const REAL savedLast = state->lastSound;
  // Seconds between the behaviour's time line and the sound track's.
  const REAL offset = xops->RelToAbsTime(x, pair->time1) -
                      sops->RelToAbsTime(track, static_cast<mdKey*>(pair->key1.get())->t);
  exTRY {
    state->lastSound += 0.00001f;
    state->lastSound = sops->AbsToRelTime(track, xops->RelToAbsTime(x, state->lastSound) - offset);
    state->relTime = sops->AbsToRelTime(track, xops->RelToAbsTime(x, state->relTime) - offset);
    sops->SetRelTime(reinterpret_cast<BeSound*>(track), state);
    state->lastSound = xops->AbsToRelTime(x, sops->RelToAbsTime(track, state->lastSound) + offset);
    state->relTime = saved;
    exPopTry(FALSE);
  }
  exCATCH {
    state->lastSound = savedLast;
    state->relTime = saved;
    exRethrow();
  }
  exEND
}

// --- Pause and resume ---------------------------------------------------------

// A state of the subtree that is already paused keeps its own pause time,
// and only paused states are resumed: their start times move by their own
// paused spans.
void BeState::Pause(BeState* self) {
  if (InetStream* s = self->stream) {
    if (const auto* ops = BeTrackOps<InetStreamMethods>(s, methNumInetStream)) ops->Pause(s);
    return;
  }
  if (!self->hXform || self->paused >= 0.0f || !self->hGeom) return;
  const REAL now = BeClockNow(self);
  BeStateEachWithTag(self->hGeom, self->hXform->tag, 0, [now](BeState* s, Geometry*) {
    if (s->paused >= 0.0f) return;
    s->paused = now;
    if (const BeSoundMethods* sops = BeStateSoundOps(s->hSound))
      sops->Stop(reinterpret_cast<BeSound*>(s->hSound.get()));
  });
}

void BeState::Resume(BeState* self) {
  if (InetStream* s = self->stream) {
    if (const auto* ops = BeTrackOps<InetStreamMethods>(s, methNumInetStream)) ops->Resume(s);
    return;
  }
  if (!self->hXform || self->paused < 0.0f || !self->hGeom) return;
  const REAL now = BeClockNow(self);
  BeStateEachWithTag(self->hGeom, self->hXform->tag, 0, [now](BeState* s, Geometry* g) {
    if (s->paused < 0.0f) return;
    s->startTime += now - s->paused;
    s->paused = -1.0f;
    if (const BeSoundMethods* sops = BeStateSoundOps(s->hSound))
      sops->Play(reinterpret_cast<BeSound*>(s->hSound.get()), s, now - s->startTime, g);
  });
}

void BeTrackKeyPair(BeKey* track, BeState* state, CHAR (&name)[kBeTrackGeomNameMax + 1], BeKeyPair* pair) {
  name[0] = 0;
  PoolStringText(PoolOf(track), track->geomTag, name, sizeof(name));
  *pair = BeKeyPair{};
  pair->itsClass = track->GetClass();
  pair->exact = TRUE;
  pair->geomName = name;
  pair->time1 = -1.0f;
  pair->time2 = 2.0f;
  track->Ops()->GetKeyPair(track, state->relTime, pair);
  state->Ops()->GetKeyPair(state, pair);
}
