// Particle drawing: the living particles handed to the render device's
// particle primitives as points, streaks or sprite cells of the material's
// map, and the system's screen rectangle from the box of the last step.
//
// Sprite cells are kept inside the map: a phase of 0 and the largest size
// step would otherwise name the column and row just past it, and a tiny
// scale a row far before it. Screen coordinates saturate at the INT32 range.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/fxRect.h"
#include "core/math/fxRoutines.h"
#include "core/math/fxVect3.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/fxCube.h"
#include "core/scene/world/Particle.h"
#include "core/scene/world/mdSprite.h"

REAL ParticleSizeStep(REAL viewDistance, REAL z, REAL e) {
  const REAL w = viewDistance / (z + viewDistance) * e;
  if (!std::isfinite(w)) return 1.0f;
  if (w < 0.25f) return 0.0f;
  if (w < 1.0f) return 0.5f - 0.125f / e;
  return 0.5f + 0.125f * std::min(w, 4.0f);
}

void ParticleCellRect(const Particle* self, REAL phase, REAL m, INT32 rect[4]) {
  const int64_t sx = self->particleSize[0], sy = self->particleSize[1];
  const int64_t across = self->subMaps[0], down = self->subMaps[1];
  const int64_t row =
      std::clamp<int64_t>(fxRectTruncate(static_cast<REAL>(down) * m), 0, std::max<int64_t>(down - 1, 0));
  const int64_t col = std::clamp<int64_t>(fxRectTruncate((1 - phase) * static_cast<REAL>(across)), 0,
                                          std::max<int64_t>(across - 1, 0));
  const int64_t cx = col * sx + sx / 2;
  const int64_t cy = row * sy + sy / 2;
  const REAL grow = std::max(m, 0.1f);
  const int64_t gw = fxRectTruncate(static_cast<REAL>(sx) * grow + 0.5f);
  const int64_t gh = fxRectTruncate(static_cast<REAL>(sy) * grow + 0.5f);
  const int64_t left = cx - gw / 2, top = cy - gh / 2;
  rect[0] = ImageSaturate(left);
  rect[1] = ImageSaturate(top);
  rect[2] = ImageSaturate(left + gw);
  rect[3] = ImageSaturate(top + gh);
}

// Draws the living list, from activeIndex along next, into the device
// between BeginParticleSystem and EndParticleSystem. The view distance is
// asked once per system: it does not change while the system draws.
void Particle::Display(Geometry* self, RenderArgs* args) {
  auto* p = static_cast<Particle*>(self);
  if (!args || !p->active || p->GetFlag(mdOBJ_INVISIBLE | mdOBJ_DIGI_INVISIBLE)) return;
  uArray* abs = ParticleArray(p->absParticles);
  rnRender* device = args->renderH;
  if (!abs || !device) return;
  const rnRenderMethods* ops = device->Ops();

  INT32 style = p->renderStyle;
  rnTexMap* map = nullptr;
  REAL e = 1.0f;
  if (style == kParticleSprites) {
    map = GeometryImageMap(p, p->textureIndex, device);
    if (map)
      e = fxRoutines.magnitude(p->absMat.Row(0)) * fxRoutines.magnitude(args->viewMat.Row(0));
    else
      style = kParticlePoints;
  }
  pVOID info = ops->BeginParticleSystem(device, map, style);
  INT32 rect[4] = {0, 0, p->particleSize[0], p->particleSize[1]};
  const bool sized = style == kParticleSprites && p->subMaps[1] != 0;
  const REAL distance = sized ? ops->GetViewDistance(device) : 0.0f;

  const INT32 n = abs->numElems;
  INT32 walked = 0;
  for (INT32 i = p->activeIndex; i >= 0 && i < n && ++walked <= n;) {
    const ParticleRec* r = ParticleAt(abs, i);
    fxVect3 pos, last;
    fxRoutines.transform(args->viewMat, r->pos, pos);
    if (style == kParticleStreaks)
      fxRoutines.transform(args->viewMat, r->lastPos, last);
    else
      std::memcpy(last, pos, sizeof last);
    if (style == kParticleSprites) {
      const REAL m = sized ? ParticleSizeStep(distance, pos[2], e) : 1.0f;
      ParticleCellRect(p, r->phase, m, rect);
    }
    ops->RenderParticle(device, last, pos, rect, style, &p->wireColor, info);
    i = r->next;
  }
  ops->EndParticleSystem(device, info);
}

// The rectangle of the box the last step's particles filled, grown by half
// a sprite cell and a pixel on each side; empty while the system does not
// run or when no corner of the box lies inside the view.
void Particle::GetRenderBounds(Geometry* self, rnRender* renderH, const fxMat4*, const fxMat4* vmat,
                               INT32* bounds) {
  if (!bounds) return;
  bounds[0] = bounds[1] = 30000;
  bounds[2] = bounds[3] = -30000;
  auto* p = static_cast<Particle*>(self);
  if (!p->active || p->GetFlag(mdOBJ_INVISIBLE | mdOBJ_DIGI_INVISIBLE)) return;
  if (p->particleBounds.minx == kCubeEmptyMin || !renderH || !vmat) return;
  fxVect3 corners[8];
  CubeCorners(p->particleBounds, corners);
  for (fxVect3& c : corners) fxRoutines.transform(*vmat, c, c);
  REAL projected[8][3] = {};
  if (!renderH->Ops()->ProjectandClipVerts(renderH, 8, 3, 0, &corners[0][0], &projected[0][0])) return;
  int64_t lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN};
  for (const auto& c : projected)
    for (INT32 axis = 0; axis < 2; ++axis) {
      const int64_t v = fxRectTruncate(c[axis]);
      lo[axis] = std::min(lo[axis], v);
      hi[axis] = std::max(hi[axis], v);
    }
  const int64_t halfX = p->particleSize[0] / 2, halfY = p->particleSize[1] / 2;
  bounds[0] = ImageSaturate(lo[0] - halfX - 1);
  bounds[1] = ImageSaturate(lo[1] - halfY - 1);
  bounds[2] = ImageSaturate(hi[0] + halfX + 1);
  bounds[3] = ImageSaturate(hi[1] + halfY + 1);
}
