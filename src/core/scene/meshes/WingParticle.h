// WingParticle: a winged-edge mesh that can burst. Every particle group of
// its faces (the faces sharing a particleIndex) becomes a rigid particle that
// flies off along the group's normal, spins, falls, slows down and shrinks
// away. The mesh always draws in particle mode and places each output vertex
// through TransformParticle.
#pragma once

#include <cstddef>

#include "core/math/fxMat4.h"
#include "core/scene/meshes/Wing.h"

// The state of one particle (100 bytes).
struct ParticleState {
  fxMat4 absMat;    // the particle's placement
  fxMat4 deltaMat;  // the rotation of one update (3x3) and the velocity (translation row)
  REAL life;        // seconds before it starts to shrink
};
static_assert(sizeof(ParticleState) == 100);
static_assert(offsetof(ParticleState, deltaMat) == 48 && offsetof(ParticleState, life) == 96);

struct WingParticle;

// Wing's 108 operations, then InitParticleState.
struct WingParticleMethods : WingMethods {
  void (*InitParticleState)(WingParticle* self);
};
constexpr INT32 methNumWingParticle = 109;
static_assert(sizeof(WingParticleMethods) == methNumWingParticle * 8);
SP_SLOT_LIST(WingParticleMethods, WingMethods, InitParticleState);

// The bursting mesh (572 bytes).
struct WingParticle : Wing {
  ptr32<ParticleState> particles;  // maxParticleIndex records in the object's pool; never stored or copied
  REAL force;                      // base launch speed
  REAL forceVariation;             // random extra speed
  REAL torque;                     // base spin, degrees per update
  REAL torqueVariation;            // random extra spin
  REAL life;                       // base lifetime in seconds
  REAL lifeVariation;              // random extra lifetime
  REAL lifeScale;                  // seconds over which a particle shrinks away after its lifetime
  REAL drag;                       // per-update damping of motion and spin
  fxVect3 gravityVector;           // added to every particle's velocity each update
  BOOL fire;                       // request to start a burst
  INT32 run;                       // the burst is running
  REAL lifeTime;                   // clock time when the burst started

  const WingParticleMethods* Ops() const { return static_cast<const WingParticleMethods*>(vtbl.get()); }

  // Init: Wing's, the defaults, and particle mode (wfUseParticleMat).
  static void Init(spHandle* self);
  // Dispose: the state block is freed with its object.
  static void Dispose(spHandle* self);
  // Copy: Wing's; the copy has no state block (it makes its own when it
  // first updates).
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  // Load: Wing's; a stored maxParticleIndex outside 0..65536 is error 12.
  // The state block is made anew (whatever the file holds is not read).
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);
  static BOOL OnUpdate(Object* self);
  static BOOL OnCommand(Object* self, const CHAR* command, Package* package, KeywordVal* keyVals,
                        fiFile* stream);
  static void TransformParticle(Wing* self, REAL* values, INT32 rflags);
  // Every particle back in place with a new launch speed, spin and life.
  static void InitParticleState(WingParticle* self);

  static const WingParticleMethods* Methods();
};
static_assert(sizeof(WingParticle) == 572);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(WingParticle, particles) == 512 && offsetof(WingParticle, force) == 516 &&
              offsetof(WingParticle, forceVariation) == 520 && offsetof(WingParticle, torque) == 524 &&
              offsetof(WingParticle, torqueVariation) == 528 && offsetof(WingParticle, life) == 532 &&
              offsetof(WingParticle, lifeVariation) == 536 && offsetof(WingParticle, lifeScale) == 540 &&
              offsetof(WingParticle, drag) == 544 && offsetof(WingParticle, gravityVector) == 548 &&
              offsetof(WingParticle, fire) == 560 && offsetof(WingParticle, run) == 564 &&
              offsetof(WingParticle, lifeTime) == 568);
#pragma GCC diagnostic pop

// The largest number of particle groups a stored mesh may declare.
constexpr INT32 kWingParticleMaxGroups = 65536;

// The descriptor of WingParticle (Box's identifier, 572 bytes, super Wing),
// built on first use.
spClass* WingParticleClass();

// TRUE when the object is a WingParticle or of a subclass.
BOOL IsWingParticle(const spHandle* object);
