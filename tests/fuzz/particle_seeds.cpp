// Writes the seed inputs of particle_fuzz into the folder given: pool images
// saved by our own writer, with a world as root holding
//   - a sprite-style particle system with a material, size steps and loop,
//     stepped until some particles live and some wait;
//   - a streak-style system that runs on its running particles alone;
//   - a point-style system that has not started;
//   - a sprite with a 20 x 20 map and one without a material;
//   - a bursting mesh of two particle groups (two quads), mid-flight;
// once as they are (particles.pool) and once with a format version of 223
// (particles_223.pool), whose sprites take no part in picking.
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/WingParticle.h"
#include "core/scene/world/Particle.h"
#include "core/scene/world/World.h"
#include "core/scene/world/mdSprite.h"
#include "core/texture/rnTexMap.h"
#include "support/ByteStream.h"
#include "tests/fuzz/SeedFiles.h"

namespace {

Geometry* ParticleSeedChild(spClass* cls, Pool* pool, Geometry* parent) {
  auto* g = static_cast<Geometry*>(cls->vtbl->New(cls, pool));
  g->hParent = parent;
  g->hNext = parent->hChild;
  if (Object* first = parent->hChild) first->hPrev = g;
  parent->hChild = g;
  return g;
}

void ParticleSeedMaterial(Pool* pool, Geometry* g, INT32 w, INT32 h) {
  auto* m = static_cast<Material*>(MaterialClass()->vtbl->New(MaterialClass(), pool));
  m->Ops()->AttachMap(m, NewTexMap(pool, w, h, 32), 0);
  g->Ops()->SetMaterial(g, m);
}

// n particles born 0.1 apart, fanning out upwards, phases stepping down.
uArray* ParticleSeedDesign(Pool* pool, INT32 n) {
  uArray* a = NewArray(uArrayClassDesc(), pool, 4, sizeof(ParticleRec), n);
  for (INT32 i = 0; i < n; ++i) {
    ParticleRec r{};
    r.next = -1;
    r.life = 0.1f * static_cast<REAL>(i);
    r.lifeStep = 0.2f;
    r.pos[1] = 0.5f;
    r.vel[0] = 0.1f * static_cast<REAL>(i - n / 2);
    r.vel[1] = 0.3f;
    r.phase = 1;
    r.phaseStep = 0.15f;
    uArray::SetElem(a, i, &r);
  }
  return a;
}

Particle* ParticleSeedSystem(Pool* pool, Geometry* parent, INT32 style, INT32 n, INT32 steps) {
  auto* p = static_cast<Particle*>(ParticleSeedChild(ParticleClass(), pool, parent));
  p->renderStyle = style;
  if (n > 0) {
    p->relParticles = ParticleSeedDesign(pool, n);
    p->absParticles = ParticleSeedDesign(pool, n);
  }
  p->active = n > 0;
  fxMat4 at = fxIdentityMat4;
  at.mZ = 20;
  for (INT32 i = 0; i < steps; ++i) p->Ops()->DoPhysics(p, &at, nullptr);
  return p;
}

// Two quads, each a particle group, burst and updated a few times.
void ParticleSeedWing(Pool* pool, Geometry* parent) {
  auto* w = static_cast<WingParticle*>(ParticleSeedChild(WingParticleClass(), pool, parent));
  const REAL verts[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {3, 0, 0}, {3, 1, 0}, {3, 1, 1}, {3, 0, 1}};
  for (const auto& v : verts) Wing::AddVert(w, 0, v, 0);
  for (INT32 group = 0; group < 2; ++group) {
    w->maxParticleIndex = group + 1;
    mdWFace* f = Wing::AddFace(w, 0);
    for (INT32 j = 0; j < 4; ++j) {
      const REAL st[2] = {static_cast<REAL>(j & 1), static_cast<REAL>(j >> 1)};
      Wing::AddBaseFaceEdge(w, 0, f, st, 4 * group + j, 4 * group + (j + 1) % 4, 0);
    }
  }
  Wing::SetEdgeWeights(w);
  w->stNormBase = w->NumSTNorms();
  w->gravityVector[1] = -0.01f;
  for (INT32 i = 0; i < 3; ++i) w->Ops()->OnUpdate(w);
}

void ParticleSeedScene(Pool* pool) {
  StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
  spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
  auto* world = static_cast<World*>(WorldClass()->vtbl->New(WorldClass(), pool));
  pool->root4 = world;

  Particle* sprites = ParticleSeedSystem(pool, world, kParticleSprites, 6, 3);
  sprites->subMaps[0] = 4;
  sprites->subMaps[1] = 3;
  sprites->loop = TRUE;
  ParticleSeedMaterial(pool, sprites, 64, 48);

  Particle* streaks = ParticleSeedSystem(pool, world, kParticleStreaks, 4, 2);
  uArray* rel = streaks->relParticles;
  streaks->relParticles = nullptr;
  rel->vtbl->Release(rel);

  ParticleSeedSystem(pool, world, kParticlePoints, 3, 0);

  auto* sprite = static_cast<mdSprite*>(ParticleSeedChild(mdSpriteClass(), pool, world));
  sprite->relMat.mZ = 10;
  ParticleSeedMaterial(pool, sprite, 20, 20);
  ParticleSeedChild(mdSpriteClass(), pool, world);
  ParticleSeedWing(pool, world);
}

int ParticleSeedRun(const std::string& folder) {
  return SeedWithHost([&](spInstance* host) {
    mmSys* mm = host->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    ParticleSeedScene(pool);
    std::vector<UINT8> image = SeedPoolImage(pool);
    pool->vtbl->Release(pool);
    SeedWriteFile(folder, "particles.pool", image);
    // The same image of format version 223: the version word and the
    // checksum that adds it.
    UINT32 version, sum;
    std::memcpy(&version, image.data(), 4);
    std::memcpy(&sum, image.data() + 8, 4);
    sum += 223u - version;
    version = 223;
    std::memcpy(image.data(), &version, 4);
    std::memcpy(image.data() + 8, &sum, 4);
    SeedWriteFile(folder, "particles_223.pool", image);
  });
}

}  // namespace

int main(int argc, char** argv) { return SeedMain(argc, argv, "particle_seeds", ParticleSeedRun); }
