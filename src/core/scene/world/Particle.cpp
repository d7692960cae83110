// Particle's class: its set-up, the checks of a loaded system, and the
// simulation step in its two forms (bouncing on the ground plane y = 0 or
// inside a box). Drawing and the screen rectangle are in ParticleDisplay.cpp.
//
// The living list is content: a loaded system must have its indices in
// range and its list free of cycles, and every run-time walk also stops at
// an index out of range or after as many particles as the array holds.
#include "core/scene/world/Particle.h"

#include <cstring>

#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassIds.h"
#include "core/kernel/spInstance.h"
#include "core/objects/uArray.h"
#include "core/physics/mdPhysSvc.h"
#include "core/scene/geometry/fxCube.h"

namespace {

bool ParticleRefuse() {
  exTHROW(exErrFileCorrupt);
  return false;
}

// The loaded particle arrays and living list: both arrays plain arrays of
// ParticleRec (never the same block: each is released with the object),
// of equal counts when both exist; activeIndex, waitingIndex and every
// link of the living list in range, and the list ending within the count.
bool ParticleCheckLoaded(Particle* self) {
  uArray* rel = self->relParticles;
  uArray* abs = self->absParticles;
  if (rel && rel == abs) return ParticleRefuse();
  for (uArray* a : {rel, abs}) {
    if (!a) continue;
    if (!uArray::CheckLoadedOwnedArray(a)) return false;
    if (a->elemSize != static_cast<INT16>(sizeof(ParticleRec))) return ParticleRefuse();
  }
  if (rel && abs && rel->numElems != abs->numElems) return ParticleRefuse();
  const INT32 n = abs ? abs->numElems : 0;
  if (self->activeIndex < -1 || self->activeIndex >= n) return ParticleRefuse();
  if (self->waitingIndex < -1 || self->waitingIndex > n) return ParticleRefuse();
  INT32 walked = 0;
  for (INT32 i = self->activeIndex; i != -1; i = ParticleAt(abs, i)->next) {
    if (++walked > n) return ParticleRefuse();  // a cycle
    const INT32 next = ParticleAt(abs, i)->next;
    if (next < -1 || next >= n) return ParticleRefuse();
  }
  return true;
}

// The particle's start from its designed record d: position and velocity
// into the world, plus the emitter's motion since the last step.
void ParticleBirth(ParticleRec* r, const ParticleRec& d, const fxMat4& absMat, const fxVect3 delta) {
  fxVect3Transform(absMat, d.pos, r->pos);
  std::memcpy(r->lastPos, r->pos, sizeof(fxVect3));
  fxVect3Orient(absMat, d.vel, r->vel);
  for (INT32 k = 0; k < 3; ++k) r->vel[k] += delta[k];
  r->life = 1.0f;
}

// One step of the system (both forms): inBox selects the box form, whose
// box may be null (no walls, no ground plane).
void ParticleStep(Particle* self, const fxMat4* parentMat, const mdGovernedTime* pAbsTime, bool inBox,
                  const fxCubeBounds* box) {
  if (!self->active || self->GetFlag(mdOBJ_INVISIBLE | mdOBJ_DIGI_INVISIBLE)) return;
  fxMat4Mul(self->relMat, parentMat ? *parentMat : fxIdentityMat4, self->absMat);
  const fxMat4& absMat = self->absMat;
  uArray* rel = ParticleArray(self->relParticles);
  uArray* abs = ParticleArray(self->absParticles);

  if (self->time == 0) {
    std::memcpy(self->lastPos, absMat.Row(3), sizeof(fxVect3));
    if (rel && abs) {
      const INT32 count = rel->numElems;
      if (abs->numElems != count) {
        abs = abs->Ops()->SetNumElements(abs, count);
        if (!abs) return;
        self->absParticles = abs;
      }
      // memmove: a script may have made both fields name one array.
      if (count > 0) std::memmove(ParticleAt(abs, 0), ParticleAt(rel, 0), sizeof(ParticleRec) * count);
      self->waitingIndex = 0;
      self->activeIndex = -1;
    }
  }
  if (!abs) return;

  // The emitter's motion since the last step.
  fxVect3 p, delta;
  std::memcpy(p, absMat.Row(3), sizeof p);
  for (INT32 k = 0; k < 3; ++k) delta[k] = p[k] - self->lastPos[k];
  std::memcpy(self->lastPos, p, sizeof p);
  fxCubeBounds& bounds = self->particleBounds;
  bounds = {p[0], p[1], p[2], p[0], p[1], p[2]};

  // Births in index order at their times, each to the head of the list.
  const INT32 n = abs->numElems;
  while (self->waitingIndex != -1) {
    const INT32 w = self->waitingIndex;
    if (w < 0 || w >= n) {
      self->waitingIndex = -1;
      break;
    }
    ParticleRec* r = ParticleAt(abs, w);
    if (r->life > self->time) break;
    const ParticleRec designed = *r;
    r->next = self->activeIndex;
    ParticleBirth(r, designed, absMat, delta);
    self->activeIndex = w;
    self->waitingIndex = w + 1;
  }

  fxVect3 g;
  ParticleGravityVect(spHandle::GetSpInstance(self), g);
  for (REAL& v : g) v *= -self->gravity;
  // A time base of 0 would divide by zero: the step then goes unscaled, as
  // the physics service's steps do.
  const REAL scale = pAbsTime && pAbsTime->baseT != 0 ? pAbsTime->deltaT / pAbsTime->baseT : 1.0f;
  // Without its designed particles a system cannot re-birth: it runs as if
  // loop were clear.
  const bool loop = self->loop && rel;

  INT32 prev = -1;
  INT32 walked = 0;
  for (INT32 i = self->activeIndex; i != -1;) {
    if (i < 0 || i >= n || ++walked > n) break;
    ParticleRec* r = ParticleAt(abs, i);
    const INT32 next = r->next;
    if (r->life <= 0) {
      if (loop && i < rel->numElems) {
        const ParticleRec& designed = *ParticleAt(rel, i);
        ParticleBirth(r, designed, absMat, delta);
        r->phase = designed.phase;
      } else {
        // Unlinked; a particle past the end of the designed ones cannot be
        // born again either.
        if (prev == -1)
          self->activeIndex = next;
        else
          ParticleAt(abs, prev)->next = next;
        i = next;
        continue;
      }
    }
    if (self->renderStyle == kParticleStreaks) {
      CubeAddPoint(r->pos, bounds);
      std::memcpy(r->lastPos, r->pos, sizeof(fxVect3));
    }
    for (INT32 k = 0; k < 3; ++k) r->pos[k] += r->vel[k] * scale;

    if (!inBox) {
      if (r->pos[1] < 0) {
        r->pos[1] = -r->pos[1];
        CubeAddPoint(r->pos, bounds);
        if (self->bounce > 0) {
          for (REAL& v : r->vel) v *= self->bounce;
          r->vel[1] = -r->vel[1];
        } else {
          r->life = 0;
          r->phase = 0;
        }
      } else {
        CubeAddPoint(r->pos, bounds);
      }
    } else if (box) {
      const REAL lo[3] = {box->minx, box->miny, box->minz};
      const REAL hi[3] = {box->maxx, box->maxy, box->maxz};
      bool killed = false;
      for (INT32 k = 0; k < 3 && !killed; ++k) {
        if (!Particle::BounceBetweenPlanes(&r->pos[k], self->bounce, lo[k], hi[k])) continue;
        if (self->bounce > 0) {
          r->vel[k] = -r->vel[k];
        } else {
          r->life = 0;
          r->phase = 0;
          killed = true;
        }
      }
      if (!killed) CubeAddPoint(r->pos, bounds);
    } else {
      CubeAddPoint(r->pos, bounds);
    }

    for (INT32 k = 0; k < 3; ++k) r->vel[k] = (r->vel[k] + g[k]) * self->drag;
    r->life -= r->lifeStep;
    r->phase -= r->phaseStep;
    if (r->phase < 0 || r->phase > 1) r->phase = 1;
    prev = i;
    i = next;
  }

  self->time += self->timeInc;
  if (self->activeIndex == -1 && self->waitingIndex == -1) {
    self->active = FALSE;
    self->time = 0;
    CubeReset(bounds);
  }
}

}  // namespace

void ParticleGravityVect(spInstance* host, REAL v[3]) {
  if (mdPhysSvc* physics = host ? host->GetPhysics() : nullptr) {
    physics->Ops()->GetGravityVect(physics, v);
    return;
  }
  v[0] = 0;
  v[1] = -1;
  v[2] = 0;
}

uArray* ParticleArray(uArray* array) {
  if (!array || !array->IsA(uArrayClassDesc())) return nullptr;
  if (array->elemSize != static_cast<INT16>(sizeof(ParticleRec)) || array->numElems < 0) return nullptr;
  return array;
}

void Particle::Init(spHandle* self) {
  auto* p = static_cast<Particle*>(self);
  p->drag = 0.98f;
  p->bounce = 0.8f;
  p->gravity = 0.01f;
  p->life = 10.0f;
  p->activeIndex = -1;
  p->waitingIndex = 0;
  p->time = 0;
  p->timeInc = 0.1f;
  CubeReset(p->particleBounds);
  p->particleSize[0] = p->particleSize[1] = 16;
  p->subMaps[0] = p->subMaps[1] = 0;
  p->renderStyle = kParticlePoints;
  p->active = FALSE;
}

void Particle::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  if (!spHandle::LoadFields(self, fixup, bindList, nullptr)) return;
  ParticleCheckLoaded(static_cast<Particle*>(self));
}

// The particles may be anywhere: the system is never clipped away.
INT32 Particle::Clip(Geometry*, RenderArgs*) { return 0xFFF; }

spObjRef* Particle::GetMaterialRef(Geometry* self) { return &static_cast<Particle*>(self)->hMaterial; }

void Particle::DoPhysics(Particle* self, fxMat4* parentMat, mdGovernedTime* pAbsTime) {
  ParticleStep(self, parentMat, pAbsTime, false, nullptr);
}

void Particle::DoPhysicsInBox(Particle* self, fxMat4* parentMat, mdGovernedTime* pAbsTime,
                              fxCubeBounds* pbox) {
  ParticleStep(self, parentMat, pAbsTime, true, pbox);
}

BOOL Particle::BounceBetweenPlanes(REAL* prPos, REAL rBounce, REAL rMinPos, REAL rMaxPos) {
  if (*prPos < rMinPos) {
    *prPos = rMinPos + rBounce * (rMinPos - *prPos);
    return TRUE;
  }
  if (*prPos > rMaxPos) {
    *prPos = rMaxPos - rBounce * (*prPos - rMaxPos);
    return TRUE;
  }
  return FALSE;
}

const ParticleMethods* Particle::Methods() {
  static const ParticleMethods* table = [] {
    ParticleMethods t{};
    static_cast<GeometryMethods&>(t) = *Geometry::Methods();
    t.Init = Init;
    t.Load = Load;
    t.Clip = Clip;
    t.GetMaterialRef = GetMaterialRef;
    t.GetRenderBounds = GetRenderBounds;
    t.Display = Display;
    t.DoPhysics = DoPhysics;
    t.DoPhysicsInBox = DoPhysicsInBox;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* ParticleClass() {
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Particle::Methods()), "Particle", "Geometry",
                               sizeof(Particle), &CLSID_Particle);
    return self;
  }();
  return cls;
}

BOOL IsParticle(const spHandle* object) { return object && object->IsA(ParticleClass()); }
