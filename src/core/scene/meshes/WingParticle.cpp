// WingParticle's operations: the defaults, the state block's life (made at
// load or at the first update, freed with its object, never copied), the
// burst set-up, the update, the "set" command and the placing of output
// vertices.
#include "core/scene/meshes/WingParticle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassIds.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spTime.h"
#include "core/math/fxAxisAmount.h"
#include "core/math/fxRandom.h"
#include "core/text/scKeywords.h"
#include "core/text/spString.h"

namespace {

// The tag given to each state block when it is allocated.
constexpr UINT32 kParticleStateTag = FourCC("WPrt");

// The clock's time, 0 without a clock.
REAL WingParticleNow(WingParticle* self) {
  // The host can be null, so the clock is looked up only when there is one.
  spInstance* host = spHandle::GetSpInstance(self);
  spTime* clock = host ? host->GetSpTime() : nullptr;
  return clock ? clock->Ops()->GetTime(clock) : 0.0f;
}

// The records the state block holds: maxParticleIndex may have grown since
// the block was made (faces added), and no walk may pass the block's end.
INT32 WingParticleStateCount(const WingParticle* self) {
  // The smaller of the declared count and what the block holds. A 500-byte block has room for 5
  // records: maxParticleIndex 8 gives 5, 3 gives 3, and a negative value gives 0.
  if (!self->particles) return 0;
  const INT32 held = static_cast<INT32>(BlockHeader(self->particles.get())->size / sizeof(ParticleState));
  return std::min(std::max(self->maxParticleIndex, 0), held);
}

void WingParticleFreeState(WingParticle* self) {
  // The block goes back to the pool it came from. Clearing the pointer afterwards makes a second
  // call harmless.
  if (ParticleState* block = self->particles) PoolOf(block)->vtbl->ReleaseBlock(PoolOf(block), block);
  self->particles = nullptr;
}

// The negated, normalised Newell normal of a level-0 face over the level-0
// positions (the rule of the mesh's own face normals).
void WingParticleFaceNormal(const WingParticle* self, const mdWFace* face, REAL* normal) {
  normal[0] = normal[1] = normal[2] = 0;
  mdWEdge* edges = self->Edges(0);
  const mdValues* pos = self->VertValues();
  const INT32 nPos = self->NumVertValues(), nEdges = self->NumEdges(0);
  WINGDEX ref[2];
  INT32 walked = 0;
  // The step bound ends the walk if damaged edge links never lead back to the start.
  for (mdWEdge* e = Wing::GetFirstFaceEdge(edges, face, ref); e && walked < 2 * nEdges;
       e = Wing::GetNextFaceEdge(edges, ref), ++walked) {
    if ((ref[1] >> 1) >= nEdges) break;
    const INT32 ia = Wing::GetFaceEdgeVertIndex(e, ref, 0), ib = Wing::GetFaceEdgeVertIndex(e, ref, 1);
    if (ia >= nPos || ib >= nPos) continue;
    const REAL* a = pos[ia].values;
    const REAL* b = pos[ib].values;
    // For the square (0,0), (1,0), (1,1), (0,1) at z = 0 the sum is (0,0,2), so the function gives
    // (0,0,-1).
    normal[0] += (a[2] + b[2]) * (a[1] - b[1]);
    normal[1] += (a[2] - b[2]) * (b[0] + a[0]);
    normal[2] += (a[0] - b[0]) * (b[1] + a[1]);
  }
  fxVect3Normalize(normal, normal);
  for (INT32 c = 0; c < 3; ++c) normal[c] = -normal[c];
}

}  // namespace

void WingParticle::Init(spHandle* handle) {
  Wing::Init(handle);
  auto* self = static_cast<WingParticle*>(handle);
  self->particles = nullptr;
  self->force = 3.0f;
  self->forceVariation = 0;
  self->torque = 3.0f;
  self->torqueVariation = 0;
  self->life = 100.0f;
  self->lifeVariation = 0;
  self->lifeScale = 5.0f;
  self->drag = 0.999f;
  self->gravityVector[0] = self->gravityVector[1] = self->gravityVector[2] = 0;
  // A new mesh bursts at its first update without any command.
  self->fire = TRUE;
  self->run = 0;
  self->lifeTime = 0;
  // TransformParticle does nothing without this flag; the OR keeps the flags Wing::Init set.
  self->wingFlags = static_cast<INT16>(self->wingFlags | wfUseParticleMat);
}

void WingParticle::Dispose(spHandle* handle) {
  WingParticleFreeState(static_cast<WingParticle*>(handle));
  Wing::Methods()->Dispose(handle);
}

spHandle* WingParticle::Copy(spHandle* self, CopyArgs* args) {
  spHandle* copy = Wing::Copy(self, args);
  // Two objects holding one block would both release it.
  if (copy) static_cast<WingParticle*>(copy)->particles = nullptr;
  return copy;
}

void WingParticle::Load(spHandle* handle, INT32 fixup, uArray* bindList) {
  auto* self = static_cast<WingParticle*>(handle);
  self->particles = nullptr;  // a stored value points nowhere of ours
  Wing::Load(handle, fixup, bindList);
  self->particles = nullptr;
  if (self->maxParticleIndex < 0 || self->maxParticleIndex > kWingParticleMaxGroups) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  // Called through the method table, so a subclass's own set-up is used.
  if (self->maxParticleIndex > 0) self->Ops()->InitParticleState(self);
}

void WingParticle::InitParticleState(WingParticle* self) {
  const INT32 count = self->maxParticleIndex;
  if (count <= 0 || count > kWingParticleMaxGroups) return;
  // A block that is large enough is kept and reused, so firing again normally allocates nothing.
  if (self->particles && WingParticleStateCount(self) < count) WingParticleFreeState(self);
  if (!self->particles) {
    Pool* pool = PoolOf(self);
    self->particles = static_cast<ParticleState*>(
        AllocOrRaise(pool, static_cast<UINT32>(count) * sizeof(ParticleState), kParticleStateTag));
    if (!self->particles) return;
    BlockHeader(self->particles.get())->flags |= mmfUnsaved;  // no load reads it: never written
  }
  ParticleState* state = self->particles;
  // The normals are summed into these records, so they must start at zero.
  std::memset(static_cast<void*>(state), 0, static_cast<size_t>(count) * sizeof(ParticleState));
  // The normals of each group's faces summed, in the absMat translation row
  // until each particle's set-up below.
  const mdWFace* faces = self->Faces(0);
  for (INT32 f = 0, n = self->NumFaces(0); f < n; ++f) {
    if (faces[f].particleIndex >= count) continue;
    REAL normal[3];
    WingParticleFaceNormal(self, faces + f, normal);
    // Unit normals are added, so each face counts the same whatever its area.
    fxVectAdd(3, state[faces[f].particleIndex].absMat.Row(3), normal,
              state[faces[f].particleIndex].absMat.Row(3));
  }
  for (INT32 k = 0; k < count; ++k) {
    ParticleState& p = state[k];
    const REAL F = fxRand() * self->forceVariation + self->force;
    const REAL Q = fxRand() * self->torqueVariation + self->torque;
    REAL d[3];
    // The summed normal must be read out before the identity overwrites its row.
    fxVect3Normalize(p.absMat.Row(3), d);
    fxVect3Orient(self->absMat, d, d);
    p.absMat = fxIdentityMat4;
    // Swapping x and z gives the spin axis. A particle flying along (1,0,0) spins about (0,0,1),
    // while one flying along (0,1,0) spins about its own path.
    REAL a[3] = {d[2], d[1], d[0]};
    fxVect3Normalize(a, a);
    // The axis length carries the angle of one update.
    fxVectScale(3, a, Q);
    fxAxisAngleToMat4(a, p.deltaMat);
    // The minus undoes the negation of the face normal: with force 3, no variation and an
    // unrotated mesh, the square above flies off at (0,0,3). Written after the rotation, so that
    // call cannot disturb the velocity.
    for (INT32 c = 0; c < 3; ++c) p.deltaMat.Row(3)[c] = -F * d[c];
    p.life = fxRand() * self->lifeVariation + self->life;
  }
}

// Starts a burst or advances it by one step. Motion is counted per update and not scaled by
// elapsed time; only the shrinking follows the clock.
BOOL WingParticle::OnUpdate(Object* object) {
  const BOOL answer = Geometry::OnUpdate(object);
  auto* self = static_cast<WingParticle*>(object);
  if (!self->run && !self->fire) return answer;
  const REAL now = WingParticleNow(self);
  // A start only sets the particles up; they first move at the next update. A pending fire also
  // restarts a burst that is already running.
  if (!self->particles || self->fire) {
    self->lifeTime = now;
    self->Ops()->InitParticleState(self);
    self->fire = FALSE;
    self->run = 1;
    return answer;
  }
  const REAL drag = self->drag;
  for (INT32 k = 0, n = WingParticleStateCount(self); k < n; ++k) {
    ParticleState& p = self->particles[k];
    REAL t[3];
    // The new position is worked out first and put back after the product, so the spin turns the
    // particle in place instead of swinging its position around the origin.
    fxVectAdd(3, p.absMat.Row(3), p.deltaMat.Row(3), t);
    fxMat4Mul(p.deltaMat, p.absMat, p.absMat);
    for (INT32 c = 0; c < 3; ++c) p.absMat.Row(3)[c] = t[c];
    // The twelve values are the 3x3 rotation and the velocity, so drag slows both.
    REAL* m = &p.deltaMat.mXX;
    for (INT32 i = 0; i < 12; ++i) m[i] *= drag;
    // Together with the scaling this blends the rotation towards the identity: at drag 0.999 a
    // diagonal value of 0.9 becomes 0.9001.
    p.deltaMat.mXX += 1 - drag;
    p.deltaMat.mYY += 1 - drag;
    p.deltaMat.mZZ += 1 - drag;
    // Added after the drag, so this step's gravity is undamped and first moves the particle at the
    // next update.
    fxVectAdd(3, p.deltaMat.Row(3), self->gravityVector, p.deltaMat.Row(3));
    // The blend is no longer an exact rotation, and its error would build up in absMat.
    fxMat4NormalSquare(p.deltaMat);
    if (now - self->lifeTime > p.life) {
      REAL f = 0;
      // With life 100 and lifeScale 5, f is 0.5 at 102.5 seconds. A lifeScale near zero skips the
      // division and leaves the particle at full size.
      if (self->lifeScale > 0.00001f)
        f = std::clamp((now - self->lifeTime - p.life) / self->lifeScale, 0.0f, 1.0f);
      REAL* r = &p.absMat.mXX;
      // The factor is applied to the already shrunk matrix, so it compounds: f of 0.1 and then 0.2
      // leaves 0.72. Once f reaches 1 the particle stays at size zero.
      for (INT32 i = 0; i < 9; ++i) r[i] *= 1 - f;
    }
  }
  return answer;
}

BOOL WingParticle::OnCommand(Object* object, const CHAR* command, Package* package, KeywordVal* keyVals,
                             fiFile* stream) {
  BOOL answer = Geometry::OnCommand(object, command, package, keyVals, stream);
  if (!command || CompareNoCase(command, "set") != 0) return answer;
  auto* self = static_cast<WingParticle*>(object);
  spInstance* host = spHandle::GetSpInstance(self);
  // Only the first letter counts, in either case. Another value changes nothing but still answers
  // TRUE.
  if (const CHAR* v = KvalFind(host, keyVals, "fire")) {
    if (*v == 'T' || *v == 't') self->fire = TRUE;
    if (*v == 'F' || *v == 'f') self->fire = FALSE;
    answer = TRUE;
  }
  if (const CHAR* v = KvalFind(host, keyVals, "run")) {
    if (*v == 'T' || *v == 't') self->run = 1;
    if (*v == 'F' || *v == 'f') self->run = 0;
    // Puts the particles back and stops. As "run" is read after "fire", this also cancels a fire
    // given in the same command.
    if (*v == 'R' || *v == 'r') {
      self->Ops()->InitParticleState(self);
      self->run = 0;
      self->fire = FALSE;
    }
    answer = TRUE;
  }
  return answer;
}

void WingParticle::TransformParticle(Wing* wing, REAL* values, INT32 rflags) {
  if (!(wing->wingFlags & wfUseParticleMat) || !values) return;
  auto* self = static_cast<WingParticle*>(wing);
  // The normal follows the three position values, or starts at index 5 when bit 2 is set. It is
  // touched only when bit 1 is set.
  REAL* normal = values + ((rflags & 2) ? 5 : 3);
  // A face outside every particle group (its index not below the count)
  // draws in place: there is no state record for it.
  if (self->run && self->particles && self->particleIndex >= 0 &&
      self->particleIndex < WingParticleStateCount(self)) {
    const fxMat4& m = self->particles[self->particleIndex].absMat;
    // Working relative to the centre makes the group turn and shrink about its own middle. With
    // centre (10,0,0), no spin and an offset of (0,0,3), the vertex (11,0,0) goes to (1,0,0),
    // (1,0,3) and then (11,0,3).
    fxVectSub(3, values, self->particleCenter, values);
    fxVect3Transform(m, values, values);
    fxVectAdd(3, values, self->particleCenter, values);
    if (rflags & 1) fxVect3Orient(m, normal, normal);
  }
  // Applied with or without a burst, and after the particle's own movement.
  fxVect3Transform(self->particleMat, values, values);
  if (rflags & 1) fxVect3Orient(self->particleOrient, normal, normal);
}

const WingParticleMethods* WingParticle::Methods() {
  static const WingParticleMethods* table = [] {
    WingParticleMethods t{};
    // Starting from Wing's table keeps every operation not replaced below.
    static_cast<WingMethods&>(t) = *Wing::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.Copy = Copy;
    t.Load = Load;
    t.OnUpdate = OnUpdate;
    t.OnCommand = OnCommand;
    t.TransformParticle = TransformParticle;
    t.InitParticleState = InitParticleState;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* WingParticleClass() {
  // Built by the first call; later calls return the same descriptor.
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(WingParticle::Methods()), "WingParticle", "Wing",
                               sizeof(WingParticle), &CLSID_WingParticle);
    return self;
  }();
  return cls;
}

BOOL IsWingParticle(const spHandle* object) { return object && object->IsA(WingParticleClass()); }
