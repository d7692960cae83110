// Particle: a particle system drawn through the render device's image
// primitives. A fixed set of particles is born at stored times from an
// emitter at the object's origin, moved by velocity, gravity and drag,
// bounced on the ground plane y = 0 or inside a box, aged and killed, and
// drawn as points, streaks or sprite cells of a material's map. A driver (a
// script or task) calls DoPhysics or DoPhysicsInBox once per step.
#pragma once

#include <cstddef>

#include "core/scene/geometry/Geometry.h"

struct Particle;
struct spInstance;

// One particle (56 bytes), the element of both particle arrays; stored in
// packages.
struct ParticleRec {
  INT32 next;       // next particle of the living list, -1 at its end
  REAL life;        // designed: the birth time; living: remaining life, 1.0 at birth, dead at 0 or less
  REAL lifeStep;    // subtracted from life every step
  fxVect3 pos;      // emitter space when designed, world space while living
  fxVect3 lastPos;  // the previous position (streaks)
  fxVect3 vel;      // per step; emitter space when designed, world space while living
  REAL phase;       // animation phase in [0, 1]: selects the sprite column
  REAL phaseStep;   // subtracted from phase every step
};
static_assert(sizeof(ParticleRec) == 56);
static_assert(offsetof(ParticleRec, life) == 4 && offsetof(ParticleRec, lifeStep) == 8 &&
              offsetof(ParticleRec, pos) == 12 && offsetof(ParticleRec, lastPos) == 24 &&
              offsetof(ParticleRec, vel) == 36 && offsetof(ParticleRec, phase) == 48 &&
              offsetof(ParticleRec, phaseStep) == 52);

// A step's time scale (8 bytes): particles move by vel x deltaT / baseT.
struct mdGovernedTime {
  REAL baseT;
  REAL deltaT;
};
static_assert(sizeof(mdGovernedTime) == 8 && offsetof(mdGovernedTime, deltaT) == 4);

// The drawing styles of renderStyle.
enum ParticleStyle : INT32 { kParticlePoints = 0, kParticleStreaks = 1, kParticleSprites = 2 };

// Particle's two operations after Geometry's 106, in slot order.
struct ParticleMethods : GeometryMethods {
  void (*DoPhysics)(Particle* self, fxMat4* parentMat, mdGovernedTime* pAbsTime);
  void (*DoPhysicsInBox)(Particle* self, fxMat4* parentMat, mdGovernedTime* pAbsTime, fxCubeBounds* pbox);
};
constexpr INT32 methNumParticle = 108;
static_assert(sizeof(ParticleMethods) == methNumParticle * 8);
SP_SLOT_LIST(ParticleMethods, GeometryMethods, DoPhysics, DoPhysicsInBox);

// The particle system (356 bytes).
struct Particle : Geometry {
  REAL drag;                      // velocity factor applied every step
  REAL bounce;                    // restitution on a bounce; 0 or less kills instead
  REAL gravity;                   // gravity strength
  REAL life;                      // lifetime setting of the system (the step reads each particle's own)
  ptr32<uArray> relParticles;     // owned: the particles as designed (ParticleRec)
  ptr32<uArray> absParticles;     // owned: the running particles (ParticleRec)
  INT32 activeIndex;              // head of the living list, -1 for none
  INT32 waitingIndex;             // next particle to be born, -1 when all were born
  REAL time;                      // system time; 0 until the run has started
  REAL timeInc;                   // time added per step
  fxVect3 lastPos;                // the emitter's world position at the last step
  fxCubeBounds particleBounds;    // world box of the last step's particles; empty at minx 30000
  INT32 particleSize[2];          // width, height of one sprite cell in map pixels
  INT32 subMaps[2];               // sprite cells across (animation frames) and down (size steps)
  INT32 renderStyle;              // ParticleStyle
  spObjRef hMaterial;             // reference to the material whose map holds the sprites
  BOOL active;                    // the system runs
  BOOL loop;                      // dead particles are born again
  ptr32<spHandle> patchParticle;  // reserved

  const ParticleMethods* Ops() const { return static_cast<const ParticleMethods*>(vtbl.get()); }

  // Replaced operations.
  // Init: drag 0.98, bounce 0.8, gravity 0.01, life 10, timeInc 0.1,
  // particleSize (16, 16), activeIndex -1, waitingIndex 0, bounds empty.
  static void Init(spHandle* self);
  // Load: spHandle's, then the particle arrays and the living list are
  // checked (12 when they do not hold).
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);
  static INT32 Clip(Geometry* self, RenderArgs* args);
  static spObjRef* GetMaterialRef(Geometry* self);
  static void GetRenderBounds(Geometry* self, rnRender* renderH, const fxMat4* pmat, const fxMat4* vmat,
                              INT32* bounds);
  static void Display(Geometry* self, RenderArgs* args);  // ParticleDisplay.cpp

  // Operations in slot order.
  static void DoPhysics(Particle* self, fxMat4* parentMat, mdGovernedTime* pAbsTime);
  static void DoPhysicsInBox(Particle* self, fxMat4* parentMat, mdGovernedTime* pAbsTime, fxCubeBounds* pbox);

  // Class-level: reflects *prPos into [rMinPos, rMaxPos] with the restitution
  // rBounce; TRUE when it was outside.
  static BOOL BounceBetweenPlanes(REAL* prPos, REAL rBounce, REAL rMinPos, REAL rMaxPos);

  // Geometry's table with Init, Load, Clip, GetMaterialRef, GetRenderBounds
  // and Display replaced, then DoPhysics and DoPhysicsInBox.
  static const ParticleMethods* Methods();
};
static_assert(sizeof(Particle) == 356);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Particle, drag) == 244 && offsetof(Particle, relParticles) == 260 &&
              offsetof(Particle, absParticles) == 264 && offsetof(Particle, activeIndex) == 268 &&
              offsetof(Particle, waitingIndex) == 272 && offsetof(Particle, time) == 276 &&
              offsetof(Particle, timeInc) == 280 && offsetof(Particle, lastPos) == 284 &&
              offsetof(Particle, particleBounds) == 296 && offsetof(Particle, particleSize) == 320 &&
              offsetof(Particle, subMaps) == 328 && offsetof(Particle, renderStyle) == 336 &&
              offsetof(Particle, hMaterial) == 340 && offsetof(Particle, active) == 344 &&
              offsetof(Particle, loop) == 348 && offsetof(Particle, patchParticle) == 352);
#pragma GCC diagnostic pop

// The descriptor of Particle ({2EF227AF-11AA-11D2-BA3A-0060081AEDA8}, 356
// bytes, super Geometry), built on first use.
spClass* ParticleClass();
BOOL IsParticle(const spHandle* object);

// The gravity vector the particle step scales by -gravity: the physics
// service's when the host runs one, else (0, -1, 0).
void ParticleGravityVect(spInstance* host, REAL v[3]);

// The particle array of a system when it is usable: a plain array of
// ParticleRec elements; null otherwise.
uArray* ParticleArray(uArray* array);

// Element i of a usable particle array.
inline ParticleRec* ParticleAt(uArray* array, INT32 i) {
  return static_cast<ParticleRec*>(uArray::GetElemPtr(array, i));
}

// The source rectangle of a sprite cell (left, top, right, bottom in map
// pixels) for a particle of that phase drawn at that size step m (1 when no
// size steps are used); rows and columns are kept inside the map's cells.
void ParticleCellRect(const Particle* self, REAL phase, REAL m, INT32 rect[4]);
// The size step of a sprite at view depth z: D / (z + D) x e in three bands
// (see ParticleDisplay.cpp); a size that is not finite gives 1.
REAL ParticleSizeStep(REAL viewDistance, REAL z, REAL e);
