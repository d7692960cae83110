// The particle unit: its settings, the particles generated from them, the
// step it takes on every update cycle and its material.
#include "frame/auParticle.h"

#include <cmath>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exCodes.h"
#include "core/kernel/exSys.h"
#include "core/math/fxRandom.h"
#include "core/objects/uArray.h"
#include "core/scene/world/Particle.h"
#include "core/text/trStruct.h"
#include "core/texture/rnTexMap.h"
#include "frame/DigiAccess.h"
#include "frame/DigiModel.h"
#include "frame/auMaterial.h"
#include "frame/frEditRecorder.h"

namespace particle_unit {

// Turns a settings record into particle arrays on the engine object and has that object step them.
// Init, SetParticle and a Read with a valid count pass their settings to Set, which fills
// relParticles, sorts it and copies the result to absParticles. Set leaves the system stopped, so
// SetActive must follow before HandleMessage will step it. Bind and Unbind enter the unit with the
// world model above it and take it out again.
const auGeometryMethods* Base() { return auGeometry::Methods(); }

constexpr REAL kSeed = 0.13672f;
constexpr REAL kStepRate = 0.08f;           // ageing and animation rates are this over their period
constexpr INT32 kMaxDirectionDraws = 1000;  // draws before a particle takes (0, 0, 1)
constexpr REAL kDegreesToRadians = 3.14159265358979f / 180.0f;

// The field is cleared before the release, so it does not point at an array that is going away.
void ReleaseArray(ptr32<uArray>& field) {
  if (uArray* array = field) {
    field = nullptr;
    array->vtbl->Release(array);
  }
}

// A start direction inside the cone of half angle A around +z (cA = cos A,
// sA = |sin A|), drawn in the order y, x, z until one is accepted.
void Direction(const mdParticleSetting& s, REAL cA, REAL sA, fxVect3 out) {
  out[0] = 0;
  out[1] = 0;
  out[2] = 1;
  if (s.angleDistribution <= 0) return;  // a cone without width: +z
  for (INT32 draw = 0; draw < kMaxDirectionDraws; ++draw) {
    fxVect3 d;
    d[1] = s.angleOneDimension ? 0.0f : 2 * fxRand() - 1;
    // Below 90 degrees a direction inside the cone has z above 0 and x within sA of the axis, so
    // narrower ranges waste fewer draws.
    if (cA > 0) {
      d[0] = (2 * fxRand() - 1) * sA;
      d[2] = fxRand();
    } else {
      d[0] = 2 * fxRand() - 1;
      d[2] = 2 * fxRand() - 1;
    }
    const REAL length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Zero length is tested before the division. Dropping lengths of 1 or more keeps the draws
    // inside the unit ball, so directions do not crowd towards the corners of the cube. For a half
    // angle of 60 degrees cA is 0.5: (0.3, 0, 0.4) has length 0.5 and ratio 0.8, passes, and gives
    // (0.6, 0, 0.8).
    if (length == 0 || length >= 1 || d[2] / length <= cA) continue;
    for (INT32 k = 0; k < 3; ++k) out[k] = d[k] / length;
    return;
  }
}

}  // namespace particle_unit

const auParticleMethods* auParticle::Methods() {
  static const auParticleMethods* table = [] {
    auParticleMethods t{};
    // The inherited slots are copied first; copied later, they would overwrite the replacements
    // below.
    static_cast<auGeometryMethods&>(t) = *auGeometry::Methods();
    t.Init = Init;
    t.Read = Read;
    t.HandleMessage = HandleMessage;
    t.Bind = Bind;
    t.Unbind = Unbind;
    t.ComputeBounds = ComputeBounds;
    t.SetParticle = SetParticle;
    t.SetActive = SetActive;
    t.Sort = Sort;
    t.Set = Set;
    return MakeStaticTable(t);
  }();
  return table;
}

// Null when there is no engine object or it is of another kind; callers test for this.
Particle* auParticle::GetMdParticle() const {
  spHandle* engine = itsMdObj;
  return engine && IsParticle(engine) ? static_cast<Particle*>(engine) : nullptr;
}

BOOL auParticle::IsActive() const {
  Particle* p = GetMdParticle();
  return p ? p->active : FALSE;
}

// The record is cleared first, so both subMaps stay 0, which Set turns into -1.
void auParticle::DefaultSettings(mdParticleSetting* s) {
  *s = mdParticleSetting{};
  s->nParticles = 200;
  s->life = 20.0f;
  s->bounce = 0.9f;
  s->gravity = -0.5f;
  s->drag = 0.98f;
  s->angleDistribution = 180.0f;
  s->angleOneDimension = FALSE;
  s->particleLife = 10.0f;
  s->lifeDeviation = 2.0f;
  s->force = 8.0f;
  s->forceDeviation = 0.5f;
  s->particleAnim = 2.0f;
  s->animDeviation = 1.0f;
  s->renderStyle = 1;
  s->loop = TRUE;
}

void auParticle::Init(spHandle* handle) {
  auto* self = static_cast<auParticle*>(handle);
  DefaultSettings(&self->itsSettings);
  const mdParticleSetting settings = self->itsSettings;
  self->ParticleOps()->Set(self, &settings);
  self->SetObjFlags(self->GetObjFlags() | mdOBJ_SHOWVERTS);
}

INT32 auParticle::Read(frObject* object, ReadArgs* args) {
  const INT32 result = particle_unit::Base()->Read(object, args);
  auto* self = static_cast<auParticle*>(object);
  const INT32 n = self->itsSettings.nParticles;
  // The count is checked before Set sizes its arrays by it; 1,000,001 is refused and no particles
  // are made.
  if (n < 0 || n > kMaxParticles) {
    self->itsSettings.nParticles = 0;  // the unit stays one a later Set can work on
    trStruct* in = args->theFile;
    const exWhere where{in->vtbl->GetLine(in), in->fileName};
    exThrow(exErrFileCorrupt, &where);
    return result;
  }
  const mdParticleSetting settings = self->itsSettings;
  self->ParticleOps()->Set(self, &settings);
  return result;
}

INT32 auParticle::HandleMessage(frObject* object, INT32 messageType, INT32 subType, INT32 subPart,
                                void* messageData) {
  auto* self = static_cast<auParticle*>(object);
  switch (messageType) {
    case 0: {
      Particle* p = self->GetMdParticle();
      frObject* up = self->Ops()->GetUpObj(self);
      if (!p || !p->active || !auGeometry::IsGeometry(up)) return 0;
      auto* parent = static_cast<auGeometry*>(up);
      fxMat4 world;
      // The step uses the parent's world matrix, not one of the particle unit itself.
      parent->GeoOps()->GetWorldMatrix(parent, &world);
      self->Ops()->SendUpdate(self, auUpdParticles, 0);
      p->Ops()->DoPhysics(p, &world, nullptr);
      self->Ops()->SendUpdate(self, auUpdParticles, 0);
      return 0;
    }
    case 9: {
      auto* material = static_cast<auMaterial*>(messageData);
      // Taking the material already in place records no change. A null material skips the cropping
      // and still reaches the recorder, while a failed crop drops the request.
      if (material == self->GeoOps()->GetMaterial(self)) return 0;
      if (material && !material->MatOps()->CropTextures(material)) return 0;
      if (auto change = FrameEditRecorder().MaterialChange) change(self, material);
      return 0;
    }
    case auMsgParticleProperties:
      GetDigiAccess().OpenParticlePalette(self);
      return 0;
    default:
      return particle_unit::Base()->HandleMessage(object, messageType, subType, subPart, messageData);
  }
}

void auParticle::Bind(frObject* self) {
  particle_unit::Base()->Bind(self);
  if (DigiModel* model = DigiModel::Above(self)) model->DigiOps()->AddUpdateHandler(model, self);
}

void auParticle::Unbind(frObject* self) {
  if (DigiModel* model = DigiModel::Above(self)) model->DigiOps()->RemoveUpdateHandler(model, self);
  particle_unit::Base()->Unbind(self);
}

void auParticle::ComputeBounds(auGeometry*) {}

void auParticle::SetParticle(auParticle* self, const mdParticleSetting* settings) {
  if (!settings) return;
  // Stored before Set runs, so the unit keeps the settings even when it has no Particle to build
  // from them.
  self->itsSettings = *settings;
  const mdParticleSetting copy = self->itsSettings;
  self->ParticleOps()->Set(self, &copy);
}

void auParticle::SetActive(auParticle* self, BOOL active) {
  if (Particle* p = self->GetMdParticle()) {
    // The clock returns to 0 on stopping as well as on starting.
    p->time = 0;
    p->active = active;
  }
}

void auParticle::Sort(auParticle* self) {
  Particle* p = self->GetMdParticle();
  uArray* array = p ? ParticleArray(p->relParticles) : nullptr;
  if (!array) return;
  const INT32 n = array->GetNumElements();
  for (BOOL exchanged = TRUE; exchanged;) {
    exchanged = FALSE;
    for (INT32 i = 0; i + 1 < n; ++i) {
      ParticleRec* a = ParticleAt(array, i);
      ParticleRec* b = ParticleAt(array, i + 1);
      // The strict comparison leaves equal ages in place and lets the passes end. Ages 3, 1, 2
      // become 1, 2, 3 in the first pass, and the second finds nothing to exchange. The cost grows
      // with the square of the count.
      if (a->life > b->life) {
        const ParticleRec kept = *a;
        *a = *b;
        *b = kept;
        exchanged = TRUE;
      }
    }
  }
}

void auParticle::Set(auParticle* self, const mdParticleSetting* settings) {
  using namespace particle_unit;
  Particle* p = self->GetMdParticle();
  if (!p || !settings) return;
  const mdParticleSetting& s = *settings;
  p->life = s.life;
  p->bounce = s.bounce;
  p->gravity = s.gravity;
  p->drag = s.drag;
  p->renderStyle = s.renderStyle;
  p->loop = s.loop;
  p->active = FALSE;
  p->waitingIndex = 0;
  p->activeIndex = -1;
  // A count of 4 frames is passed on as 3, and 0 as -1.
  for (INT32 k = 0; k < 2; ++k) p->subMaps[k] = s.subMaps[k] - 1;
  if (auMaterial* material = self->GeoOps()->GetMaterial(self)) {
    if (rnTexMap* map = material->MatOps()->GetTexMap(material, 0)) {
      // A shift of 6 means a side of 64; the mask keeps the shift below the width of the integer.
      const INT32 sides[2] = {1 << (map->txHShift & 31), 1 << (map->txVShift & 31)};
      // With 4 frames a side of 64 gives cells of 16. A frame count of 0 gives -1 instead of a
      // division by zero.
      for (INT32 k = 0; k < 2; ++k) p->particleSize[k] = s.subMaps[k] == 0 ? -1 : sides[k] / s.subMaps[k];
    }
  }

  ReleaseArray(p->relParticles);
  ReleaseArray(p->absParticles);
  // Seeding on each call makes equal settings give equal particles. Adding, dropping or reordering
  // a draw in the loop changes the particles that follow.
  fxSRand(kSeed);
  const REAL a = s.angleDistribution * kDegreesToRadians;
  const REAL cA = std::cos(a);
  const REAL sA = std::fabs(std::sin(a));

  const INT32 n = s.nParticles > 0 ? s.nParticles : 0;
  auto* arrays = static_cast<uArrayClass*>(uArrayClassDesc());
  uArray* array = arrays->Ops()->NewArray(arrays, PoolOf(p), n > 0 ? n : 1, sizeof(ParticleRec), n);
  if (!array) return;
  p->relParticles = array;
  const fxCubeBounds& box = s.posDistribution;
  for (INT32 i = 0; i < n; ++i) {
    ParticleRec* r = ParticleAt(array, i);
    std::memset(r, 0, sizeof *r);
    // One draw shifts both life and animation period. With the default settings a draw of 0.75
    // gives t = 1, so lifeStep is 0.08 / 11 and phaseStep 0.08 / 3.
    const REAL t = (2 * fxRand() - 1) * s.lifeDeviation;
    r->lifeStep = kStepRate / (t + s.particleLife);
    r->phaseStep = kStepRate / (s.animDeviation * t + s.particleAnim);
    r->life = fxRand() * s.life;
    r->phase = fxRand();
    // Separate initialisers fix the order of the draws as x, y, z; as arguments of one call their
    // order would be open.
    const REAL x = fxRand(), y = fxRand(), z = fxRand();
    r->pos[0] = box.minx + x * (box.maxx - box.minx);
    r->pos[1] = box.miny + y * (box.maxy - box.miny);
    r->pos[2] = box.minz + z * (box.maxz - box.minz);
    fxVect3 d;
    Direction(s, cA, sA, d);
    // With force 8 and deviation 0.5, a draw of 0.25 gives a speed of 8.25.
    const REAL speed = s.force + (1 - 2 * fxRand()) * s.forceDeviation;
    for (INT32 k = 0; k < 3; ++k) r->vel[k] = d[k] * speed;
  }
  // Sorting comes before the copy, so both arrays start in the same order.
  self->ParticleOps()->Sort(self);
  uArray* running = arrays->Ops()->NewArray(arrays, PoolOf(p), n > 0 ? n : 1, sizeof(ParticleRec), n);
  // On failure relParticles stays filled and absParticles stays null.
  if (!running) return;
  if (n > 0)
    std::memcpy(ParticleAt(running, 0), ParticleAt(array, 0), sizeof(ParticleRec) * static_cast<size_t>(n));
  p->absParticles = running;
}

spClass* auParticleClass() {
  static spClass* cls =
      auClass::Create(auParticle::Methods(), "auParticle", "auGeometry", "Particle", sizeof(auParticle));
  return cls;
}
