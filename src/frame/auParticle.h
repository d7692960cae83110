// auParticle, the authoring unit of the engine's Particle: it generates the
// particles from a settings record, the same settings always giving the
// same particles, steps them on every update cycle of the digitizer world
// model it lies under, and takes a material whose map holds the sprite
// cells. Its table is auGeometry's with six operations replaced, then its
// own (auParticleMethods).
#pragma once

#include <cstddef>

#include "core/math/fxCubeBounds.h"
#include "frame/auGeometry.h"

struct Particle;
struct auParticle;

// The generation settings (92 bytes).
struct mdParticleSetting {
  INT32 nParticles;              // number of particles
  REAL life;                     // start ages are drawn from [0, life)
  REAL bounce;                   // given to the engine
  REAL gravity;                  // given to the engine
  REAL drag;                     // given to the engine
  fxCubeBounds posDistribution;  // box in which particles start
  REAL angleDistribution;        // half angle (degrees) of the cone of start directions around +z
  BOOL angleOneDimension;        // directions only in the x-z plane
  REAL particleLife;             // mean particle life
  REAL lifeDeviation;            // spread of the particle life
  REAL force;                    // mean start speed
  REAL forceDeviation;           // spread of the start speed
  REAL particleAnim;             // mean animation period
  REAL animDeviation;            // spread factor of the animation period
  INT32 renderStyle;             // engine render style of the particles
  INT32 subMaps[2];              // frames across and down in the texture
  BOOL loop;                     // the system repeats
};
static_assert(sizeof(mdParticleSetting) == 92);
static_assert(offsetof(mdParticleSetting, posDistribution) == 20 &&
              offsetof(mdParticleSetting, angleDistribution) == 44 &&
              offsetof(mdParticleSetting, renderStyle) == 76 && offsetof(mdParticleSetting, loop) == 88);

struct auParticleMethods : auGeometryMethods {
  void (*SetParticle)(auParticle* self, const mdParticleSetting* settings);
  void (*SetActive)(auParticle* self, BOOL active);
  void (*Sort)(auParticle* self);
  void (*Set)(auParticle* self, const mdParticleSetting* settings);
};
constexpr INT32 methNumauParticleOwn = 4;
static_assert(sizeof(auParticleMethods) == sizeof(auGeometryMethods) + methNumauParticleOwn * 8);
SP_SLOT_LIST(auParticleMethods, auGeometryMethods, SetParticle, SetActive, Sort, Set);

// The message that opens the particle properties palette.
constexpr INT32 auMsgParticleProperties = 29;
// The most particles a system read from a file may hold.
constexpr INT32 kMaxParticles = 1000000;

struct auParticle : auGeometry {
  mdParticleSetting itsSettings;

  const auParticleMethods* ParticleOps() const { return static_cast<const auParticleMethods*>(vtbl.get()); }
  static const auParticleMethods* Methods();

  Particle* GetMdParticle() const;
  void GetParticle(mdParticleSetting* settings) const { *settings = itsSettings; }
  BOOL IsActive() const;

  // The default settings, the particles made from them, and the engine
  // object's vertices shown.
  static void Init(spHandle* self);
  // The geometry record, then the particles made again from the settings
  // read (they are never stored). A particle count below 0 or above
  // 1,000,000 raises 12.
  static INT32 Read(frObject* self, ReadArgs* args);
  // 0 (a model update): one step of an active system under a geometry
  // unit, between two updates 21. 9: the material as a view takes it. 29:
  // the particle properties palette. Others: the geometry unit.
  static INT32 HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData);
  // The geometry binding, then the unit entered as an update handler of the
  // world model above it; unbinding takes it out first.
  static void Bind(frObject* self);
  static void Unbind(frObject* self);
  // A particle system keeps the bounds it has.
  static void ComputeBounds(auGeometry* self);

  static void SetParticle(auParticle* self, const mdParticleSetting* settings);
  // The engine's time 0 and its active flag.
  static void SetActive(auParticle* self, BOOL active);
  // The designed particles in ascending start age, equal ages in order.
  static void Sort(auParticle* self);
  // The particles made from the settings (the generator seeded with
  // 0.13672). A cone of angleDistribution 0 or less gives every particle
  // the direction (0, 0, 1), as does a draw rejected 1,000 times.
  static void Set(auParticle* self, const mdParticleSetting* settings);

  // The settings of a new unit.
  static void DefaultSettings(mdParticleSetting* settings);
};
static_assert(sizeof(auParticle) == 376);

// The descriptor ("auParticle" under "auGeometry", editing "Particle").
spClass* auParticleClass();
