// The software device's view: the screen rectangle and its centre, the view
// distance, hither and yon, the four side planes, the clip box primitives are
// classified against and the guard box segments are clipped against (2
// pixels inside the clip box); the projection, its inverse, the point and
// array projections and the segment clippers.
//
// View z grows away from the eye at z = -d; a point projects to
// (cx + x·d/(d+z), cy - y·d/(d+z)) with depth z·d/(d+z).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/math/fxRect.h"
#include "core/objects/fxRectList.h"
#include "core/objects/uArray.h"
#include "core/render/SoftRenderDevice.h"

namespace {

// Keeps one rnSoftView per device consistent. The setters write its rectangle, distance and depth
// range, and those that move the centre, the distance or the clip box end by rebuilding the side
// planes from the new values. The projection and clipping functions only read that state. Single
// points go through ProjectPointNoClip, to which ProjectPoint adds a clamp; vertex arrays go
// through ProjectClassifyArray, which either projects them or leaves them in view space with all
// clip bits set, the two cases ClipPolygonToView tells apart. The view rectangle has to be set
// before a clip rectangle, which is cut to it.
constexpr REAL kDefaultYon = 16384.0f;
constexpr REAL kOrthographicDistance = 14000.0f;
// The line fillers also write the pixels beside a run, so segments stop this far inside the frame.
constexpr INT32 kGuardInset = 2;

// A view distance content or a screen mode can hand in: only a positive
// finite number changes the projection.
bool SoftUsableDistance(REAL d) { return std::isfinite(d) && d > 0; }

// (a + b) / 2 in integers, rounded toward zero, without overflow.
REAL SoftMiddle(INT32 a, INT32 b) { return static_cast<REAL>(static_cast<INT32>((int64_t{a} + b) / 2)); }

// Drops any earlier clip rectangle, since the clip box becomes the whole rectangle again, and puts
// yon back to its default. Hither is left to SoftDefaultProjection.
void SoftSetBoxes(SoftRenderDevice* self, const INT32* r) {
  rnSoftView& v = self->view;
  v.left = v.clipLeft = static_cast<REAL>(r[0]);
  v.top = v.clipTop = static_cast<REAL>(r[1]);
  v.right = v.clipRight = static_cast<REAL>(r[2]);
  v.bottom = v.clipBottom = static_cast<REAL>(r[3]);
  // The inset is applied in 64 bits so that a coordinate near the INT32 limits cannot overflow. A
  // side from 0 to 640 gives a guard from 2 to 638.
  v.guardLeft = static_cast<REAL>(int64_t{r[0]} + kGuardInset);
  v.guardTop = static_cast<REAL>(int64_t{r[1]} + kGuardInset);
  v.guardRight = static_cast<REAL>(int64_t{r[2]} - kGuardInset);
  v.guardBottom = static_cast<REAL>(int64_t{r[3]} - kGuardInset);
  v.yon = v.clipYon = v.guardYon = kDefaultYon;
}

// Distance 4 x width and the hither that goes with it, when that distance
// can be used.
void SoftDefaultProjection(SoftRenderDevice* self, int64_t width) {
  // A width of 640 gives distance 2560 and hither -2240. A zero or negative width keeps the old
  // distance and hither.
  const REAL d = static_cast<REAL>(4 * width);
  if (!SoftUsableDistance(d)) return;
  rnSoftView& v = self->view;
  v.viewDistance = d;
  // At this hither d + z is d/8, so the perspective scale is at most 8 for points beyond it.
  v.hither = v.clipHither = v.guardHither = -(d - d / 8);
}

// One view plane: normal (nx·d/f, ny·d/f, u/f), offset d·u/f.
void SoftPlane(rnPlane& plane, REAL d, REAL u, REAL nx, REAL ny) {
  // Dividing by f makes the normal a unit vector. The sum normal·p + offset is zero at the eye (0,
  // 0, -d) and at the clip edge u from the centre in the plane z = 0; with u positive it is
  // positive on the inner side.
  const REAL f = std::sqrt(d * d + u * u);
  plane.normal[0] = nx * d / f;
  plane.normal[1] = ny * d / f;
  plane.normal[2] = u / f;
  plane.offset = d * u / f;
}

// Projects one vertex in place for the clippers and the classifier:
// perspective scales x, y and z by s = d/(d+z); answers s (1 in an
// orthographic view).
REAL SoftProjectVertex(const rnSoftView& v, REAL* p) {
  // The vertex must lie beyond z = -d, otherwise s is infinite or negative. With d = 2560 and z =
  // 2560, s is 0.5 and the stored depth 1280.
  REAL s = 1.0f;
  if (!v.orthographic) {
    s = v.viewDistance / (v.viewDistance + p[2]);
    p[0] *= s;
    p[1] *= s;
    p[2] *= s;
  }
  p[0] = v.centerX + p[0];
  p[1] = v.centerY - p[1];
  return s;
}

}  // namespace

// Starts the view over for a new rectangle. The centre, boxes and distance must be in place before
// ComputeViewPlanes, which reads all three.
void SoftRenderDevice::SetViewportRect(SoftRenderDevice* self, Pool* pool, const INT32* bounds) {
  rnSoftView& v = self->view;
  v.centerX = SoftMiddle(bounds[0], bounds[2]);
  v.centerY = SoftMiddle(bounds[1], bounds[3]);
  SoftSetBoxes(self, bounds);
  v.orthographic = FALSE;
  SoftDefaultProjection(self, int64_t{bounds[2]} - bounds[0]);
  // The list is made once from the pool and only emptied on later calls.
  if (uArray* list = v.dirtyList)
    list->Ops()->Clear(list);
  else
    v.dirtyList = NewRectList(pool, kRectListRoom);
  v.updateMode = 0;
  ComputeViewPlanes(self);
  self->clearBackground = TRUE;
}

// Unlike SetViewportRect this keeps the orthographic flag, the dirty list and the update mode.
void SoftRenderDevice::SetScreenView(SoftRenderDevice* self, INT32 width, INT32 height) {
  rnSoftView& v = self->view;
  v.centerX = static_cast<REAL>(width / 2);
  v.centerY = static_cast<REAL>(height / 2);
  const INT32 r[4] = {0, 0, width, height};
  SoftSetBoxes(self, r);
  SoftDefaultProjection(self, width);
  ComputeViewPlanes(self);
}

void SoftRenderDevice::SetClipRect(SoftRenderDevice* self, const INT32* r) {
  rnSoftView& v = self->view;
  const REAL left = static_cast<REAL>(r[0]), top = static_cast<REAL>(r[1]);
  const REAL right = static_cast<REAL>(r[2]), bottom = static_cast<REAL>(r[3]);
  v.clipLeft = std::max(left, v.left);
  v.clipTop = std::max(top, v.top);
  v.clipRight = std::min(right, v.right);
  v.clipBottom = std::min(bottom, v.bottom);
  const REAL inset = static_cast<REAL>(kGuardInset);
  // The inset counts from the view rectangle, not from the clip rectangle: neighbour pixels
  // outside the clip rectangle still lie in the frame. In a view from 0 to 640, a clip from 100 to
  // 200 keeps the guard at 100 to 200, while a clip from 0 to 640 gives 2 to 638.
  v.guardLeft = std::max(left, v.left + inset);
  v.guardTop = std::max(top, v.top + inset);
  v.guardRight = std::min(right, v.right - inset);
  v.guardBottom = std::min(bottom, v.bottom - inset);
  ComputeViewPlanes(self);
}

void SoftRenderDevice::ComputeViewPlanes(SoftRenderDevice* self) {
  rnSoftView& v = self->view;
  const REAL d = v.viewDistance;
  // Each u is the distance from the centre to a clip edge, negative when the centre lies outside
  // that edge. View y grows upward and screen y downward, hence -1 for the top plane.
  SoftPlane(v.planes[rnTOP], d, v.centerY - v.clipTop, 0, -1);
  SoftPlane(v.planes[rnLEFT], d, v.centerX - v.clipLeft, 1, 0);
  SoftPlane(v.planes[rnBOTTOM], d, v.clipBottom - v.centerY, 0, 1);
  SoftPlane(v.planes[rnRIGHT], d, v.clipRight - v.centerX, -1, 0);
}

void SoftRenderDevice::SetViewProject(rnRender* render, BOOL orthographic, REAL viewDistance) {
  SoftRenderDevice* self = Of(render);
  rnSoftView& v = self->view;
  // An orthographic view ignores the caller's distance.
  const REAL d = orthographic ? kOrthographicDistance : viewDistance;
  // A distance from content that is zero, negative or not a number would
  // turn every projection into infinities: the projection stays.
  if (!SoftUsableDistance(d)) return;
  if (orthographic == v.orthographic && std::fabs(d - v.viewDistance) < 0.00001f) return;
  v.viewDistance = d;
  v.orthographic = orthographic;
  // The hither limit depends on the distance, so it is applied again once the new distance is
  // stored: going from 2560 to 320 moves a hither of -2240 to -310.
  SetViewHither(self, v.hither);
  ComputeViewPlanes(self);
}

void SoftRenderDevice::GetViewProject(rnRender* render, BOOL* orthographic, REAL* viewDistance) {
  if (orthographic) *orthographic = Of(render)->view.orthographic;
  if (viewDistance) *viewDistance = Of(render)->view.viewDistance;
}

void SoftRenderDevice::SetViewHither(rnRender* render, REAL hither) {
  rnSoftView& v = Of(render)->view;
  const REAL d = v.viewDistance;
  // Never nearer to the eye than 1/32 of the distance.
  v.hither = -hither > d - d / 32 ? -(d - d / 32) : hither;
  v.clipHither = v.guardHither = v.hither;
}

REAL SoftRenderDevice::GetViewHither(rnRender* self) { return Of(self)->view.hither; }

void SoftRenderDevice::SetViewYon(rnRender* render, REAL yon) {
  rnSoftView& v = Of(render)->view;
  // A yon nearer than hither becomes hither + 1. Setting hither later does not repeat this test,
  // so set hither first.
  v.yon = v.hither > yon ? v.hither + 1 : yon;
  v.clipYon = v.guardYon = v.yon;
}

REAL SoftRenderDevice::GetViewYon(rnRender* self) { return Of(self)->view.yon; }

void SoftRenderDevice::GetViewPlanes(rnRender* self, rnPlane* planes) {
  if (planes) std::copy(Of(self)->view.planes, Of(self)->view.planes + 4, planes);
}

void SoftRenderDevice::GetViewBounds(rnRender* self, REAL* bounds) {
  if (!bounds) return;
  const rnSoftView& v = Of(self)->view;
  // Near corner first, then the far one, from the view rectangle rather than the clip box.
  const REAL out[6] = {v.left, v.top, v.hither, v.right, v.bottom, v.yon};
  std::copy(out, out + 6, bounds);
}

REAL SoftRenderDevice::GetViewDistance(rnRender* self) { return Of(self)->view.viewDistance; }

void SoftRenderDevice::GetViewOffset(rnRender* self, REAL* offset) {
  if (!offset) return;
  offset[0] = Of(self)->view.centerX;
  offset[1] = Of(self)->view.centerY;
}

void SoftRenderDevice::ProjectPointNoClip(rnRender* render, INT32 dim, REAL depth, const REAL* srcPt,
                                          REAL* dstPt) {
  if (!srcPt || !dstPt || dim < 2) return;
  const rnSoftView& v = Of(render)->view;
  std::copy_n(srcPt, dim, dstPt);  // std::copy_n copes with dst == src
  // A 2-D point takes its z from depth; otherwise its own third value counts.
  REAL z = dim >= 3 ? dstPt[2] : depth;
  // Only z moves up to hither, x and y stay. This keeps the divisor below positive.
  if (z < v.clipHither) {
    z = v.clipHither;
    if (dim >= 3) dstPt[2] = z;
  }
  if (!v.orthographic) {
    const REAL s = v.viewDistance / (z + v.viewDistance);
    // Every component is scaled, also those after z. With d = 2560, z = 2560, x = 100 and the
    // centre at 320, x lands at 370.
    for (INT32 i = 0; i < dim; ++i) dstPt[i] *= s;
  }
  dstPt[0] = v.centerX + dstPt[0];
  dstPt[1] = v.centerY - dstPt[1];
}

void SoftRenderDevice::ProjectVerts(rnRender* self, INT32 n, INT32 dim, INT32 depth, const REAL* src,
                                    REAL* dst) {
  if (!src || !dst || dim < 2) return;
  for (int64_t i = 0; i < n; ++i)
    ProjectPointNoClip(self, dim, static_cast<REAL>(depth), src + i * dim, dst + i * dim);
}

BOOL SoftRenderDevice::ProjectPoint(rnRender* render, INT32 dim, REAL depth, const REAL* srcPt, REAL* dstPt) {
  if (!srcPt || !dstPt || dim < 2) return FALSE;
  const rnSoftView& v = Of(render)->view;
  // Read before projecting, because dstPt may be srcPt and the projection overwrites z.
  const REAL z = dim >= 3 ? srcPt[2] : depth;
  BOOL inside = !(z < v.clipHither);
  ProjectPointNoClip(render, dim, depth, srcPt, dstPt);
  // A NaN coordinate fails both tests: it stays as it is.
  const REAL low[2] = {v.clipLeft, v.clipTop};
  const REAL high[2] = {v.clipRight, v.clipBottom};
  for (INT32 i = 0; i < 2; ++i) {
    if (dstPt[i] < low[i]) {
      dstPt[i] = low[i];
      inside = FALSE;
    } else if (dstPt[i] > high[i]) {
      dstPt[i] = high[i];
      inside = FALSE;
    }
  }
  return inside;
}

// Converts all the points even after one is found inside; TRUE means at least one was inside, so
// an empty array answers FALSE.
BOOL SoftRenderDevice::ProjectandClipVerts(rnRender* self, INT32 n, INT32 dim, INT32 depth, const REAL* src,
                                           REAL* dst) {
  if (!src || !dst || dim < 2) return FALSE;
  BOOL any = FALSE;
  for (int64_t i = 0; i < n; ++i)
    if (ProjectPoint(self, dim, static_cast<REAL>(depth), src + i * dim, dst + i * dim)) any = TRUE;
  return any;
}

void SoftRenderDevice::UnProjectPoint(rnRender* render, const REAL* srcPt, REAL* dstPt) {
  if (!srcPt || !dstPt) return;
  const rnSoftView& v = Of(render)->view;
  REAL p[3] = {srcPt[0] - v.centerX, -(srcPt[1] - v.centerY), srcPt[2]};
  if (!v.orthographic) {
    // Inverts the depth z·d/(d+z): the factor is d/(d - depth), so depth must stay below d. With d
    // = 2560, a depth of 1280 gives 2 and returns z to 2560.
    const REAL c = -v.viewDistance / (srcPt[2] - v.viewDistance);
    for (REAL& q : p) q *= c;
  }
  std::copy(p, p + 3, dstPt);
}

// Does no clipping; the caller keeps the point beyond the eye, as ClipProjectLine does.
void SoftRenderDevice::ProjectToScreen(rnRender* render, REAL* pt) {
  if (pt) SoftProjectVertex(Of(render)->view, pt);
}

BOOL SoftRenderDevice::ClipProjectLine(rnRender* render, rnLine* line) {
  if (!line) return FALSE;
  REAL* a = line->pt1;
  REAL* b = line->pt2;
  // Cut in view space before projecting, since an end behind the eye would come out mirrored.
  if (!ClipEdgeAxis(3, a, b, 2, Of(render)->view.clipHither)) return FALSE;
  ProjectToScreen(render, a);
  ProjectToScreen(render, b);
  return TRUE;
}

// Keeps the part of the edge where component k is at least c by moving the lower end in place.
// Values 10 and -10 cut at 0 give f = 0.5, and the other components are interpolated by it. On
// FALSE both ends are untouched.
BOOL SoftRenderDevice::ClipEdgeAxis(INT32 n, REAL* a, REAL* b, INT32 k, REAL c) {
  if (k < 0 || k >= n) return FALSE;
  REAL* hi = a[k] >= b[k] ? a : b;
  REAL* lo = hi == a ? b : a;
  if (hi[k] < c) return FALSE;
  if (lo[k] >= c) return TRUE;
  const REAL span = lo[k] - hi[k];
  const REAL f = span != 0 ? (c - hi[k]) / span : 0.0f;
  for (INT32 i = 0; i < n; ++i)
    if (i != k) lo[i] = hi[i] + f * (lo[i] - hi[i]);
  // Stored exactly, so rounding cannot leave the end on the wrong side.
  lo[k] = c;
  return TRUE;
}

// The mirror of ClipEdgeAxis: keeps the part at or below c and moves the higher end. Values 600
// and 700 cut at 638 give f = 0.38.
BOOL SoftRenderDevice::ClipEdgeAxisMax(INT32 n, REAL* a, REAL* b, INT32 k, REAL c) {
  if (k < 0 || k >= n) return FALSE;
  REAL* lo = a[k] <= b[k] ? a : b;
  REAL* hi = lo == a ? b : a;
  if (lo[k] > c) return FALSE;
  if (hi[k] <= c) return TRUE;
  const REAL span = hi[k] - lo[k];
  const REAL f = span != 0 ? (c - lo[k]) / span : 0.0f;
  for (INT32 i = 0; i < n; ++i)
    if (i != k) hi[i] = lo[i] + f * (hi[i] - lo[i]);
  hi[k] = c;
  return TRUE;
}

BOOL SoftRenderDevice::ClipPolygonToView(rnRender* render, INT32 n, REAL* a, REAL* b) {
  SoftRenderDevice* self = Of(render);
  const rnSoftView& v = self->view;
  const UINT32 flags = self->clipFlags;
  const bool sts = (flags & PROJECT_STS) != 0;
  // x, y, z, with s and t at 3 and 4 and w last when they are projected.
  if (!a || !b || n < 3 || (sts && n < 6)) return FALSE;
  REAL* ends[2] = {a, b};
  // With this bit the vertices are still in view space: cut them in depth first, then project.
  // Without it they are already in screen space.
  if (flags & HITHER_CLIP) {
    if (!ClipEdgeAxis(n, a, b, 2, v.guardHither)) return FALSE;
    if ((flags & YON_CLIP) && !ClipEdgeAxisMax(n, a, b, 2, v.guardYon)) return FALSE;
    for (REAL* p : ends) {
      if (sts) p[n - 1] = 1.0f;
      const REAL s = SoftProjectVertex(v, p);
      if (sts && !v.orthographic) {
        p[3] *= s;
        p[4] *= s;
        p[n - 1] = s;
      }
    }
  } else if (sts) {
    // Already projected vertices carry their scale in the last float. Multiplying s and t by it
    // makes them linear across the screen, which the side cuts below rely on when they
    // interpolate.
    for (REAL* p : ends) {
      p[3] *= p[n - 1];
      p[4] *= p[n - 1];
    }
  }
  // The side cuts work in screen space, so they must follow the projection.
  if ((flags & LEFT_CLIP) && !ClipEdgeAxis(n, a, b, 0, v.guardLeft)) return FALSE;
  if ((flags & TOP_CLIP) && !ClipEdgeAxis(n, a, b, 1, v.guardTop)) return FALSE;
  if ((flags & RIGHT_CLIP) && !ClipEdgeAxisMax(n, a, b, 0, v.guardRight)) return FALSE;
  if ((flags & BOTTOM_CLIP) && !ClipEdgeAxisMax(n, a, b, 1, v.guardBottom)) return FALSE;
  return TRUE;
}

BOOL SoftRenderDevice::ProjectClassifyArray(SoftRenderDevice* self, INT32 stride, INT32 count, REAL* verts,
                                            UINT32* clipFlags) {
  if (!clipFlags) return FALSE;
  *clipFlags |= ALL_CLIP;
  if (!verts || stride < 3 || count < 0) return FALSE;
  const rnSoftView& v = self->view;
  REAL minZ = 4000.0f, maxZ = -4000.0f;
  for (int64_t i = 0; i < count; ++i) {
    REAL* p = verts + i * stride;
    minZ = std::min(minZ, p[2]);
    maxZ = std::max(maxZ, p[2]);
    p[stride - 1] = 1.0f;
  }
  if (maxZ < v.clipHither || minZ > v.clipYon) return FALSE;
  // An array that reaches hither or yon stays unprojected with ALL_CLIP set, so its edges need the
  // depth cut of ClipPolygonToView before they can be projected.
  if (minZ <= v.clipHither || maxZ > v.clipYon) return TRUE;
  *clipFlags &= ~static_cast<UINT32>(ALL_CLIP);
  const bool projectW = (*clipFlags & PROJECT_W) != 0;
  REAL minX = 4000.0f, maxX = -4000.0f, minY = 4000.0f, maxY = -4000.0f;
  for (int64_t i = 0; i < count; ++i) {
    REAL* p = verts + i * stride;
    const REAL s = SoftProjectVertex(v, p);
    if (projectW) p[stride - 1] = s;
    minX = std::min(minX, p[0]);
    maxX = std::max(maxX, p[0]);
    minY = std::min(minY, p[1]);
    maxY = std::max(maxY, p[1]);
  }
  // Wholly beyond one edge, so nothing is visible; the vertices have been projected in place by
  // now all the same.
  if (maxX < v.clipLeft || maxY < v.clipTop || minX > v.clipRight || minY > v.clipBottom) return FALSE;
  // Touching an edge already counts as crossing it.
  if (minX <= v.clipLeft) *clipFlags |= LEFT_CLIP;
  if (minY <= v.clipTop) *clipFlags |= TOP_CLIP;
  if (maxX >= v.clipRight) *clipFlags |= RIGHT_CLIP;
  if (maxY >= v.clipBottom) *clipFlags |= BOTTOM_CLIP;
  return TRUE;
}
