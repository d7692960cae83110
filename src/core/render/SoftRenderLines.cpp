// The software device's 2-D lines: a view-space segment clipped at the
// hither plane, projected and drawn straight into the frame buffer with the
// port's line; circles of 72 such segments; and the outline of a box's three
// faces turned toward the viewer, as 2-D or as depth-tested lines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "core/math/fxMat4.h"
#include "core/math/fxRect.h"
#include "core/math/fxRoutines.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"

namespace {

// The box outline's corners (bit 0: max x, bit 1: max y, bit 2: max z) and
// edges: c0 (minx, miny, minz), c1 (maxx, miny, minz), c2 (maxx, maxy,
// minz), c3 (minx, maxy, minz), then c4 to c7 the same at maxz.
constexpr INT32 kBoxCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
constexpr INT32 kBoxEdges[12][2] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0},  // e0 to e3: the face z = min
    {4, 5}, {5, 6}, {6, 7}, {7, 4},  // e4 to e7: the face z = max
    {4, 0}, {5, 1}, {6, 2}, {7, 3},  // e8 to e11: joining them
};

}  // namespace

BOOL SoftRenderDevice::RenderLine(rnRender* render, const rnLine* line) {
  SoftRenderDevice* self = Of(render);
  if (!line) return FALSE;
  // The caller's points are left projected, as callers of this slot expect.
  auto* projected = const_cast<rnLine*>(line);
  if (!ClipProjectLine(self, projected)) return FALSE;
  rnPort* port = self->framePort;
  if (!port) return TRUE;
  const INT32 from[2] = {fxRectTruncate(projected->pt1[0]), fxRectTruncate(projected->pt1[1])};
  const INT32 to[2] = {fxRectTruncate(projected->pt2[0]), fxRectTruncate(projected->pt2[1])};
  port->vtbl->DrawLine(port, from, to, &self->lineColor);
  return TRUE;
}

void SoftRenderDevice::RenderCircle(rnRender* render, const REAL* center, REAL radius) {
  SoftRenderDevice* self = Of(render);
  rnPort* port = self->framePort;
  if (!center || !port) return;
  osDevice* device = port->vtbl->AcquireDrawDevice(port, nullptr, nullptr);
  ctColor old{};
  if (device) device->vtbl->ForeColor(device, &self->lineColor, &old);
  REAL previous[3] = {center[0] + radius, center[1], center[2]};
  for (INT32 k = 1; k <= 72; ++k) {
    const double angle = 5.0 * k * 3.14159265358979323846 / 180.0;
    const REAL next[3] = {center[0] + radius * static_cast<REAL>(std::cos(angle)),
                          center[1] + radius * static_cast<REAL>(std::sin(angle)), center[2]};
    rnLine segment;
    std::copy(previous, previous + 3, segment.pt1);
    std::copy(next, next + 3, segment.pt2);
    RenderLine(self, &segment);
    std::copy(next, next + 3, previous);
  }
  if (device) {
    device->vtbl->ForeColor(device, &old, nullptr);
    port->vtbl->ReleaseDrawDevice(port);
  }
}

namespace {

// The outline of the box's three faces turned toward the viewer, each edge
// drawn once with draw.
template <class Draw>
void BoxOutline(const fxMat4* mat, const fxCubeBounds* cube, Draw draw) {
  if (!mat || !cube) return;
  const REAL* lo = &cube->minx;
  const REAL* hi = &cube->maxx;
  fxVect3 corners[8];
  for (INT32 c = 0; c < 8; ++c) {
    fxVect3 p;
    for (INT32 i = 0; i < 3; ++i) p[i] = kBoxCorners[c][i] ? hi[i] : lo[i];
    fxRoutines.transform(*mat, p, corners[c]);
  }
  // The faces turned toward the viewer, from the matrix's rows: m[8] is the
  // z row's z, m[5] the y row's z, m[2] the x row's z.
  const REAL* m = &mat->mXX;
  bool chosen[12] = {};
  auto choose = [&chosen](std::initializer_list<INT32> edges) {
    for (INT32 e : edges) chosen[e] = true;
  };
  if (m[8] > 0)
    choose({0, 1, 2, 3});
  else
    choose({4, 5, 6, 7});
  if (m[5] > 0)
    choose({0, 4, 8, 9});
  else
    choose({2, 6, 10, 11});
  if (m[2] > 0)
    choose({3, 7, 8, 11});
  else
    choose({1, 5, 9, 10});
  for (INT32 e = 0; e < 12; ++e) {
    if (!chosen[e]) continue;
    rnLine edge;
    std::copy(corners[kBoxEdges[e][0]], corners[kBoxEdges[e][0]] + 3, edge.pt1);
    std::copy(corners[kBoxEdges[e][1]], corners[kBoxEdges[e][1]] + 3, edge.pt2);
    draw(&edge);
  }
}

}  // namespace

void SoftRenderDevice::RenderBounds(rnRender* render, const fxMat4* mat, const fxCubeBounds* cube) {
  BoxOutline(mat, cube, [render](rnLine* edge) { RenderLine(render, edge); });
}

void SoftRenderDevice::Render3Bounds(rnRender* render, const fxMat4* mat, const fxCubeBounds* cube) {
  SoftRenderDevice* self = Of(render);
  BoxOutline(mat, cube, [self](rnLine* edge) { Render3Line(self, edge, &self->lineColor); });
}
