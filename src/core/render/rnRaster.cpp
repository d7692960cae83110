// The polygon rasteriser: clipping, projection and classification, facing
// and the fan, the affine and perspective triangle walks with their depth
// test, subdivision, the texture levels of the fillers and the flat markers.
// The line walk is in rnRasterEdge.cpp.
#include "core/render/rnRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/fxPacked.h"
#include "core/math/fxRect.h"
#include "core/render/rnPort.h"
#include "core/render/rnRasterTarget.h"
#include "core/texture/rnTexMap.h"

namespace {

constexpr REAL kScreenScale = 1.0f;  // the screen scale: never other than 1
// Pieces of a subdivided triangle never go deeper than this: at most 65536
// pieces, which a triangle clipped to any frame of a few thousand pixels
// never needs; a vertex far off an unclipped screen cannot multiply them
// without end.
constexpr INT32 kMaxSubdivideDepth = 16;

// A level record of no map: every word 0. Written word by word: a
// compiler's block clear of the record (a string store) costs more than
// the rest of the set-up.
void ClearMapLevel(MapLevel& level) {
  level.vShift = 0;
  level.hShift = 0;
  level.rowMask = 0;
  level.columnMask = 0;
  level.tileShift = 0;
  level.unused5 = 0;
  level.texels = nullptr;
  level.sidePlane = nullptr;
  for (INT32 k = 0; k < 4; ++k) {
    level.offsetS[k] = 0;
    level.offsetT[k] = 0;
  }
  for (INT32& word : level.unused16) word = 0;
}

bool Finite3(const REAL* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The projection of one vertex (x, y, z and, with sts, s, t and w).
void ProjectVertex(const SoftRenderDevice* device, REAL* v, INT32 vertSize, bool sts) {
  const rnSoftView& view = device->view;
  if (!view.orthographic) {
    const REAL d = view.viewDistance;
    const REAL w = d / (d + v[2]);
    v[0] *= w;
    v[1] *= w;
    v[2] *= w;
    if (sts && vertSize >= 6) {
      v[3] *= w;
      v[4] *= w;
      v[vertSize - 1] = w;
    }
  }
  v[0] = (view.centerX + v[0]) * kScreenScale;
  v[1] = (view.centerY - v[1]) * kScreenScale;
}

REAL RowCenterStep(REAL v) { return static_cast<REAL>(65536 - RasterFraction(v)) * (1.0f / 65536.0f); }

// The walks keep their per-attribute arrays padded to this many floats,
// zero beyond the vertex's attributes, so that each per-row loop has a
// fixed length the compiler turns into a few vector operations; the
// padding computes zeros and is never handed on.
constexpr INT32 kWalkLanes = 16;
static_assert(kWalkLanes >= kMaxSpanAttributes && kWalkLanes % 4 == 0);

// The per-triangle stack record of the walks.
template <class Cell>
struct TriangleSetup {
  SpanShared shared;
  SpanStart start;
  REAL gradients[kMaxSpanAttributes];
  MapLevel levels[3];
  UINT8* mask;  // kPassMaskBytes, beside the record (left unset until a run tests)
};

// Tests depth along a run of len pixels from cell, step apart: where the
// depth is nearer the cell takes it and the info and the mask byte is 1.
// True when any pixel passed.
template <class Cell>
bool DepthTestRun(Cell* cell, INT32 step, INT32 len, REAL z, REAL dz, UINT32 info, UINT8* mask) {
  bool any = false;
  for (INT32 k = 0; k < len; ++k, cell += step, z += dz) {
    const bool pass = z < cell->depth;
    if (pass) StoreCell(*cell, info, z);
    mask[k] = pass;
    any |= pass;
  }
  return any;
}

// One run of a triangle: the filler called over len pixels (at most the
// mask's length) from the first pixel, after the set-up's depth test unless
// the filler tests itself.
template <class Cell>
void FillRun(SoftRenderDevice* device, const RasterTarget<Cell>& target, TriangleSetup<Cell>& s,
             SpanFiller<Cell> filler, INT32 row, INT32 first, INT32 step, INT32 len) {
  UINT32* pixel = target.Pixel(first, row);
  Cell* cell = target.CellAt(first, row);
  const UINT32 info = device->infoBuffer.info;
  if (device->maskPass) {
    std::memset(s.mask, 0, static_cast<size_t>(len));
  } else if (!DepthTestRun(cell, step, len, s.start.values[0], s.gradients[0], info, s.mask)) {
    return;
  }
  filler(len, step, info, &s.shared, pixel, cell, s.levels, &s.start, s.gradients);
}

// The walk of RasterTriangle and RasterTrianglePerspective.
template <class Cell, bool Perspective>
INT32 RasterTriangleWalk(SoftRenderDevice* device, rnTexMap* const* maps, const REAL* a, const REAL* b,
                         const REAL* c, INT32 vertSize, UINT32 divisionMask, SpanFiller<Cell> filler) {
  if (!device || !filler || vertSize < 3 || vertSize > kMaxVertSize) return 0;
  RasterTarget<Cell> target;
  if (!target.Open(device)) return 0;
  const INT32 n = vertSize - 2;
  // Top, middle and bottom by y.
  const REAL* v0 = a;
  const REAL* v1 = b;
  const REAL* v2 = c;
  if (v1[1] < v0[1]) std::swap(v0, v1);
  if (v2[1] < v1[1]) std::swap(v1, v2);
  if (v1[1] < v0[1]) std::swap(v0, v1);
  const INT32 r0 = RasterRound(v0[1]);
  const INT32 r1 = RasterRound(v1[1]);
  const INT32 r2 = RasterRound(v2[1]);
  if (r0 >= r2) return 0;

  // The long edge at the middle vertex's row gives the span width there.
  auto inverse = [](REAL d) { return std::fabs(d) < 0.00001f ? 0.0f : 1.0f / d; };
  const REAL invLong = inverse(v2[1] - v0[1]);
  const REAL midT = (v1[1] - v0[1]) * invLong;
  const REAL width = v0[0] + (v2[0] - v0[0]) * midT - v1[0];
  if (!(std::fabs(width) >= 0.00001f)) return 0;
  const INT32 dir = width >= 0.0f ? -1 : 1;
  // The caps hold both signs: an unbounded 1/W across a sliver would carry
  // depths far beyond the triangle's corners.
  const REAL invWidth = std::clamp(1.0f / width, -16.0f, 16.0f);

  // The record is filled field by field: clearing it whole costs more than
  // a small triangle's pixels. Values and gradients beyond the vertex's
  // attributes read as 0; the levels are cleared when no map is set up.
  TriangleSetup<Cell> s;
  std::fill_n(s.start.values, kMaxSpanAttributes, 0.0f);
  std::fill_n(s.gradients, kMaxSpanAttributes, 0.0f);
  UINT8 mask[kPassMaskBytes];
  mask[0] = 0;  // the rest is written by each run's test before it is read
  s.mask = mask;
  alignas(16) REAL gx[kWalkLanes] = {};     // change per pixel along +x
  alignas(16) REAL dLong[kWalkLanes] = {};  // change per row along the long edge
  for (INT32 i = 0; i < n; ++i) {
    const REAL longMid = v0[i + 2] + (v2[i + 2] - v0[i + 2]) * midT;
    gx[i] = (longMid - v1[i + 2]) * invWidth;
    dLong[i] = (v2[i + 2] - v0[i + 2]) * invLong;
  }
  gx[0] = std::clamp(gx[0], -16.0f, 16.0f);
  // The change per pixel in the runs' direction (0 beyond the attributes),
  // and the long edge's values at the first row's centre line. Written
  // one float at a time well before the row loops read them four at a
  // time (a wide read just behind narrow writes stalls).
  alignas(16) REAL steps[kWalkLanes] = {};
  for (INT32 i = 0; i < n; ++i) {
    steps[i] = gx[i] * static_cast<REAL>(dir);
    if constexpr (!Perspective) s.gradients[i] = steps[i];
  }
  const REAL step0 = RowCenterStep(v0[1]);
  alignas(16) REAL long0[kWalkLanes] = {};
  for (INT32 i = 0; i < n; ++i) long0[i] = v0[i + 2] + dLong[i] * step0;
  const REAL dxLong = (v2[0] - v0[0]) * invLong;

  const rnInfoBuffer& ib = device->infoBuffer;
  s.shared.blendTinted = ib.blendTinted.get();
  s.shared.lightTable = ib.lightTable.get();
  s.shared.bumpTable = reinterpret_cast<const INT16*>(ib.bumpTable.get());
  s.shared.lineTable = ib.lineTable.get();
  s.shared.blendSecond = nullptr;
  s.shared.passMask = mask;
  s.start.styleChannel = device->renderStyle - 7;
  s.start.color = RasterColor(device->lineColor);
  s.start.count = n;

  // The attributes that arrive multiplied by w (bit i: attribute i) and w's.
  const UINT32 divided = Perspective ? divisionMask & ((1u << n) - 1) & ~1u : 0;
  const INT32 wIndex = n - 1;
  if (n > 2) {
    // The texture gradients: per pixel along x (G2) and per row at fixed x,
    // negated (G1); a perspective triangle's from its true s and t.
    REAL g1[kMaxSpanAttributes] = {};
    REAL g2[kMaxSpanAttributes] = {};
    for (INT32 i = 0; i < n; ++i) {
      g2[i] = gx[i];
      g1[i] = -(dLong[i] - gx[i] * dxLong);
    }
    if (divided) {
      auto trueValue = [wIndex](const REAL* v, INT32 i) {
        const REAL w = v[wIndex + 2] < 0.00001f ? 0.001f : v[wIndex + 2];
        return v[i + 2] / w;
      };
      for (INT32 i = 1; i < n; ++i) {
        if (!(divided >> i & 1)) continue;
        const REAL t0 = trueValue(v0, i), t1 = trueValue(v1, i), t2 = trueValue(v2, i);
        const REAL g = (t0 + (t2 - t0) * midT - t1) * invWidth;
        g2[i] = g;
        g1[i] = -((t2 - t0) * invLong - g * dxLong);
      }
    }
    SetupMapLevels(maps, s.levels, g1, g2, 1, device->antiAlias);
  } else {
    for (MapLevel& level : s.levels) ClearMapLevel(level);
  }

  // One row: the run between the long edge at xLong and the short edge at
  // xShort, its attributes starting from the long edge's values.
  alignas(16) REAL longValues[kWalkLanes];
  auto drawRow = [&](INT32 row, REAL xLong, REAL xShort) {
    const int64_t px0 = RasterRound(dir > 0 ? xLong : xShort);
    const int64_t px1 = RasterRound(dir > 0 ? xShort : xLong);
    if (px1 <= px0) return;
    int64_t first;
    REAL advance;  // from the long edge to the first pixel's centre, in the run's direction
    if (dir > 0) {
      first = px0;
      advance = RowCenterStep(xLong);
    } else {
      first = px1 - 1;
      advance = static_cast<REAL>(RasterFraction(xLong)) * (1.0f / 65536.0f);
    }
    // Kept to the frame and the cells: the pixels skipped at the start are
    // stepped over in the start values.
    const int64_t lo = std::max<int64_t>(px0, 0), hi = std::min<int64_t>(px1, target.width);
    if (hi <= lo) return;
    const int64_t skip = dir > 0 ? lo - px0 : px1 - hi;
    const INT32 len = static_cast<INT32>(hi - lo);
    first = dir > 0 ? lo : hi - 1;
    alignas(16) REAL values[kWalkLanes];
    const REAL offset = advance + static_cast<REAL>(skip);
    for (INT32 i = 0; i < kWalkLanes; ++i) values[i] = longValues[i] + steps[i] * offset;

    if constexpr (!Perspective) {
      for (INT32 done = 0; done < len; done += kPassMaskBytes) {
        const INT32 piece = std::min(len - done, kPassMaskBytes);
        alignas(16) REAL at[kWalkLanes];
        for (INT32 i = 0; i < kWalkLanes; ++i) at[i] = values[i] + steps[i] * static_cast<REAL>(done);
        std::copy_n(at, kMaxSpanAttributes, s.start.values);  // 0 beyond the attributes
        FillRun(device, target, s, filler, row, static_cast<INT32>(first + done * dir), dir, piece);
      }
    } else {
      // s and t (the divided attributes) exact at every 16th pixel, linear
      // between; every other attribute linear throughout.
      auto exact = [&](const REAL* at, REAL* out) {
        const REAL w = at[wIndex];
        for (INT32 i = 1; i < n; ++i)
          if (divided >> i & 1) out[i] = w > 0.0f ? at[i] / w : at[i];
      };
      REAL chunkStart[kMaxSpanAttributes];
      exact(values, chunkStart);
      for (INT32 done = 0; done < len;) {
        const INT32 piece = std::min(len - done, 16);
        const INT32 ahead = piece == 16 ? 16 : 8;
        REAL at[kMaxSpanAttributes], endAt[kMaxSpanAttributes], chunkEnd[kMaxSpanAttributes];
        for (INT32 i = 0; i < n; ++i) {
          at[i] = values[i] + steps[i] * static_cast<REAL>(done);
          endAt[i] = values[i] + steps[i] * static_cast<REAL>(done + ahead);
        }
        exact(endAt, chunkEnd);
        const REAL scale = piece == 16 ? 0.0625f : 0.125f;
        for (INT32 i = 0; i < n; ++i) {
          if (divided >> i & 1) {
            s.start.values[i] = chunkStart[i];
            s.gradients[i] = (chunkEnd[i] - chunkStart[i]) * scale;
          } else {
            s.start.values[i] = at[i];
            s.gradients[i] = steps[i];
          }
        }
        FillRun(device, target, s, filler, row, static_cast<INT32>(first + done * dir), dir, piece);
        for (INT32 i = 0; i < n; ++i) chunkStart[i] = chunkEnd[i];
        done += piece;
      }
    }
  };

  // The walk, from the first row's centre line down; edge values are taken
  // afresh at each row (start + slope x rows) so that rows outside the frame
  // are skipped without walking them.
  const REAL xLong0 = v0[0] + dxLong * step0;
  auto walk = [&](INT32 from, INT32 to, const REAL* top, const REAL* bottom) {
    const REAL invShort = inverse(bottom[1] - top[1]);
    const REAL dxShort = (bottom[0] - top[0]) * invShort;
    const REAL shortStep = RowCenterStep(top[1]);
    const REAL xShort0 = top[0] + dxShort * shortStep;
    const INT32 rowFrom = std::max(from, 0);
    const INT32 rowTo = std::min(to, target.height);
    for (INT32 row = rowFrom; row < rowTo; ++row) {
      // Row counts in 64 bits: a vertex far above the frame rounds to INT32_MIN.
      const REAL rows = static_cast<REAL>(int64_t{row} - r0);
      for (INT32 i = 0; i < kWalkLanes; ++i) longValues[i] = long0[i] + dLong[i] * rows;
      drawRow(row, xLong0 + dxLong * rows, xShort0 + dxShort * static_cast<REAL>(int64_t{row} - from));
    }
  };
  walk(r0, r1, v0, v1);
  walk(r1, r2, v1, v2);
  return 1;
}

template <class Cell>
INT32 SubdivideDepth(SoftRenderDevice* device, rnTexMap* const* maps, const REAL* a, const REAL* b,
                     const REAL* c, INT32 vertSize, UINT32 divisionMask, SpanFiller<Cell> filler,
                     INT32 depth) {
  auto length2 = [](const REAL* p, const REAL* q) {
    const REAL dx = q[0] - p[0], dy = q[1] - p[1];
    return dx * dx + dy * dy;
  };
  // A piece wholly off the frame draws nothing: it is not split further.
  if (const rnPort* port = device->framePort) {
    const REAL minX = std::min({a[0], b[0], c[0]}), maxX = std::max({a[0], b[0], c[0]});
    const REAL minY = std::min({a[1], b[1], c[1]}), maxY = std::max({a[1], b[1], c[1]});
    if (!(maxX >= 0.0f && maxY >= 0.0f && minX <= static_cast<REAL>(port->bounds[2]) &&
          minY <= static_cast<REAL>(port->bounds[3])))
      return 0;
  }
  const REAL e0 = length2(a, b), e1 = length2(b, c), e2 = length2(c, a);
  if ((e0 <= 2500.0f && e1 <= 2500.0f && e2 <= 2500.0f) || depth >= kMaxSubdivideDepth)
    return RasterTrianglePerspective<Cell>(device, maps, a, b, c, vertSize, divisionMask, filler);
  // The split edge runs between the first two vertices.
  if (!(e0 > e1 && e0 > e2)) {
    if (e1 >= e2) {
      const REAL* t = a;
      a = b;
      b = c;
      c = t;
    } else {
      const REAL* t = c;
      c = b;
      b = a;
      a = t;
    }
  }
  REAL mid[kMaxVertSize];
  for (INT32 i = 0; i < vertSize; ++i) mid[i] = (a[i] + b[i]) * 0.5f;
  const INT32 first =
      SubdivideDepth<Cell>(device, maps, a, mid, c, vertSize, divisionMask, filler, depth + 1);
  const INT32 second =
      SubdivideDepth<Cell>(device, maps, mid, b, c, vertSize, divisionMask, filler, depth + 1);
  return first | second;
}

// Facing sum of the polygon: positive when it runs clockwise on the screen.
REAL FacingSum(const ClipPoly& poly) {
  REAL sum = 0.0f;
  for (INT32 i = 0; i < poly.count; ++i) {
    const REAL* p = poly.verts[i];
    const REAL* q = poly.verts[i + 1 < poly.count ? i + 1 : 0];
    sum += (p[1] + q[1]) * (p[0] - q[0]);
  }
  return sum;
}

}  // namespace

void ClipPolygonAxis(ClipPoly* poly, INT32 axis, REAL value, BOOL keepAbove) {
  const INT32 count = poly->count;
  if (count <= 0) return;
  const INT32 size = poly->vertSize;
  const REAL* out[kClipPolyMaxVerts];
  INT32 kept = 0;
  auto inside = [&](const REAL* v) { return keepAbove ? v[axis] >= value : v[axis] <= value; };
  auto add = [&](const REAL* v) {
    if (kept < kClipPolyMaxVerts) out[kept++] = v;
  };
  const REAL* prev = poly->verts[0];
  bool prevIn = inside(prev);
  if (prevIn) add(prev);
  for (INT32 i = 1; i <= count; ++i) {
    const REAL* cur = poly->verts[i % count];
    const bool curIn = inside(cur);
    if (curIn != prevIn) {
      // A vertex on the plane; none when the storage is spent, which only a
      // polygon far beyond a triangle's clipping could reach.
      if (poly->created < kClipPolyMaxVerts) {
        REAL* made = poly->storage[poly->created++];
        const REAL delta = cur[axis] - prev[axis];
        const REAL t = std::fabs(delta) < 0.00001f ? 0.0f : (value - prev[axis]) / delta;
        for (INT32 k = 0; k < size; ++k) made[k] = prev[k] + (cur[k] - prev[k]) * t;
        made[axis] = value;
        add(made);
      }
    }
    if (curIn && i < count) add(cur);
    prev = cur;
    prevIn = curIn;
  }
  std::copy_n(out, kept, poly->verts);
  poly->count = kept;
}

INT32 ProjectClassifyVerts(SoftRenderDevice* device, INT32 count, REAL* xyz, REAL* w, UINT32* clipFlags) {
  if (!device || !xyz || !clipFlags) return 0;
  const rnSoftView& view = device->view;
  if (w)
    for (INT32 i = 0; i < count; ++i) w[i] = 1.0f;
  REAL zMin = 4000.0f, zMax = -4000.0f;
  for (INT32 i = 0; i < count; ++i) {
    zMin = std::min(zMin, xyz[3 * i + 2]);
    zMax = std::max(zMax, xyz[3 * i + 2]);
  }
  if (zMax < view.clipHither || zMin > view.clipYon) return 0;
  if (zMin <= view.clipHither || zMax > view.clipYon) {
    *clipFlags |= ALL_CLIP;
    return 1;
  }
  *clipFlags &= ~static_cast<UINT32>(ALL_CLIP);
  REAL xMin = 4000.0f, xMax = -4000.0f, yMin = 4000.0f, yMax = -4000.0f;
  for (INT32 i = 0; i < count; ++i) {
    REAL* v = xyz + 3 * i;
    if (!view.orthographic) {
      const REAL s = view.viewDistance / (view.viewDistance + v[2]);
      v[0] *= s;
      v[1] *= s;
      v[2] *= s;
      if (w && (*clipFlags & PROJECT_W)) w[i] = s;
    }
    v[0] = (view.centerX + v[0]) * kScreenScale;
    v[1] = (view.centerY - v[1]) * kScreenScale;
    xMin = std::min(xMin, v[0]);
    xMax = std::max(xMax, v[0]);
    yMin = std::min(yMin, v[1]);
    yMax = std::max(yMax, v[1]);
  }
  if (xMax < view.clipLeft || yMax < view.clipTop || xMin > view.clipRight || yMin > view.clipBottom)
    return 0;
  if (xMin <= view.clipLeft) *clipFlags |= LEFT_CLIP;
  if (yMin <= view.clipTop) *clipFlags |= TOP_CLIP;
  if (xMax >= view.clipRight) *clipFlags |= RIGHT_CLIP;
  if (yMax >= view.clipBottom) *clipFlags |= BOTTOM_CLIP;
  return 1;
}

template <class Cell>
INT32 RenderPolygon(SoftRenderDevice* device, SpanFiller<Cell> filler, const REAL* a, const REAL* b,
                    const REAL* c, INT32 vertSize, UINT32 clipFlags) {
  if (!device || !a || !b || !c || vertSize < 3 || vertSize > kMaxVertSize) return 0;
  // A vertex that is not a finite point cannot be placed: the polygon is dropped.
  if (!Finite3(a) || !Finite3(b) || !Finite3(c)) return 0;
  if (!filler) {
    // The outline: the facing from the cross product of two edges.
    REAL nz = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    if (clipFlags & HITHER_CLIP) nz = -nz;
    if (device->cull == -1 && nz < 0.1f) return 0;
    if (device->cull == 1 && nz > -0.1f) return 2;
    device->clipFlags = clipFlags;
    const REAL* ends[4] = {a, b, c, a};
    for (INT32 i = 0; i < 3; ++i) {
      rnLine line = {{ends[i][0], ends[i][1], ends[i][2]}, {ends[i + 1][0], ends[i + 1][1], ends[i + 1][2]}};
      const ctColor color = device->lineColor;
      device->Ops()->Render3Line(device, &line, &color);
    }
    ++device->polyCount;
    device->clipFlags = ALL_CLIP;
    return nz >= 0.0f ? 1 : 0;
  }

  ClipPoly poly;
  poly.reserved = 0;
  poly.vertSize = static_cast<UINT8>(vertSize);
  poly.count = 3;
  poly.created = 0;
  poly.verts[0] = a;
  poly.verts[1] = b;
  poly.verts[2] = c;
  const rnSoftView& view = device->view;
  const bool sts = (clipFlags & PROJECT_STS) && !view.orthographic;
  // The vertices are copied only to be clipped, projected or have s and t
  // multiplied by w; otherwise the caller's (finite) vertices are drawn.
  constexpr UINT32 kCopyClips = HITHER_CLIP | TOP_CLIP | BOTTOM_CLIP | LEFT_CLIP | RIGHT_CLIP;
  if ((clipFlags & kCopyClips) || (sts && vertSize >= 6)) {
    for (INT32 i = 0; i < 3; ++i) {
      REAL* copy = poly.storage[poly.created++];
      std::copy_n(poly.verts[i], vertSize, copy);
      poly.verts[i] = copy;
    }
    // Every vertex now lies in the record's storage.
    auto own = [&poly](INT32 i) { return const_cast<REAL*>(poly.verts[i]); };
    if (clipFlags & HITHER_CLIP) {
      ClipPolygonAxis(&poly, 2, view.clipHither, TRUE);
      if (poly.count < 3) return 0;
      ClipPolygonAxis(&poly, 2, view.clipYon, FALSE);
      if (poly.count < 3) return 0;
      for (INT32 i = 0; i < poly.count; ++i) ProjectVertex(device, own(i), vertSize, sts);
    } else if (sts && vertSize >= 6) {
      for (INT32 i = 0; i < poly.count; ++i) {
        REAL* v = own(i);
        v[3] *= v[vertSize - 1];
        v[4] *= v[vertSize - 1];
      }
    }
    struct ScreenClip {
      UINT32 bit;
      INT32 axis;
      REAL value;
      BOOL keepAbove;
    };
    const ScreenClip clips[4] = {
        {TOP_CLIP, 1, view.clipTop, TRUE},
        {BOTTOM_CLIP, 1, view.clipBottom - 0.1f, FALSE},
        {LEFT_CLIP, 0, view.clipLeft, TRUE},
        {RIGHT_CLIP, 0, view.clipRight - 0.1f, FALSE},
    };
    for (const ScreenClip& clip : clips) {
      if (!(clipFlags & clip.bit)) continue;
      ClipPolygonAxis(&poly, clip.axis, clip.value, clip.keepAbove);
      if (poly.count < 3) return 0;
    }
    // Projection can carry a huge coordinate beyond the float range.
    for (INT32 i = 0; i < poly.count; ++i)
      if (!Finite3(poly.verts[i])) return 0;
  }

  const REAL sum = FacingSum(poly);
  const INT32 facing = sum >= 0.0f ? 1 : 0;
  if ((device->cull == -1 && sum < 0.0f) || (device->cull == 1 && sum > 0.0f)) return facing;
  if (clipFlags & ORIENT_COLOR) {
    const UINT8 alpha = device->lineColor.alpha;
    device->lineColor = sum >= 0.0f ? ctColor{255, 64, 78, alpha} : ctColor{128, 128, 255, alpha};
  }
  rnTexMap* maps[3] = {device->maps[0], device->maps[1], device->maps[2]};
  while (poly.count > 2) {
    const REAL* p0 = poly.verts[0];
    const REAL* p1 = poly.verts[poly.count - 1];
    const REAL* p2 = poly.verts[poly.count - 2];
    if (!(clipFlags & PROJECT_STS))
      RasterTriangle<Cell>(device, maps, p0, p1, p2, vertSize, 0, filler);
    else if (device->antiAlias)
      SubdivideTriangle<Cell>(device, maps, p0, p1, p2, vertSize, 6, filler);
    else
      RasterTrianglePerspective<Cell>(device, maps, p0, p1, p2, vertSize, 6, filler);
    --poly.count;
    ++device->polyCount;
  }
  return facing;
}

template <class Cell>
INT32 SubdivideTriangle(SoftRenderDevice* device, rnTexMap* const* maps, const REAL* a, const REAL* b,
                        const REAL* c, INT32 vertSize, UINT32 divisionMask, SpanFiller<Cell> filler) {
  if (!device || vertSize < 3 || vertSize > kMaxVertSize) return 0;
  return SubdivideDepth<Cell>(device, maps, a, b, c, vertSize, divisionMask, filler, 0);
}

template <class Cell>
INT32 RasterTriangle(SoftRenderDevice* device, rnTexMap* const* maps, const REAL* a, const REAL* b,
                     const REAL* c, INT32 vertSize, UINT32 divisionMask, SpanFiller<Cell> filler) {
  return RasterTriangleWalk<Cell, false>(device, maps, a, b, c, vertSize, divisionMask, filler);
}

template <class Cell>
INT32 RasterTrianglePerspective(SoftRenderDevice* device, rnTexMap* const* maps, const REAL* a, const REAL* b,
                                const REAL* c, INT32 vertSize, UINT32 divisionMask, SpanFiller<Cell> filler) {
  return RasterTriangleWalk<Cell, true>(device, maps, a, b, c, vertSize, divisionMask, filler);
}

void SetupMapLevels(rnTexMap* const* maps, MapLevel* levels, const REAL* g1, const REAL* g2, INT32 first,
                    BOOL antiAlias) {
  INT32 attribute = first;
  for (INT32 m = 0; m < 3; ++m) {
    MapLevel& level = levels[m];
    ClearMapLevel(level);
    rnTexMap* map = maps ? maps[m] : nullptr;
    if (!map) continue;
    const UINT32* texels = static_cast<const UINT32*>(map->Ops()->GetDataPtr(map));
    INT32 width = map->txWidth, height = map->txHeight;
    INT32 hs = map->txHShift, vs = map->txVShift;
    // The map's two attributes' gradients (0 beyond the attribute slots).
    auto gradient = [](const REAL* g, INT32 i) {
      return g && i >= 0 && i < kMaxSpanAttributes ? g[i] : 0.0f;
    };
    const REAL g1s = gradient(g1, attribute), g1t = gradient(g1, attribute + 1);
    const REAL g2s = gradient(g2, attribute), g2t = gradient(g2, attribute + 1);
    if (antiAlias && map->txRef && !map->txAlphaRef && vs > 2) {
      REAL g = std::max(
          {std::fabs(height * g2t), std::fabs(width * g2s), std::fabs(height * g1t), std::fabs(width * g1s)});
      INT32 reduced = 0;
      while (hs > 2 && vs > 2 && g > 6.0f) {
        g *= 0.5f;
        --hs;
        --vs;
        width >>= 1;
        height >>= 1;
        ++reduced;
      }
      // A level of w x h texels starts at word w x h / 2 of the level area,
      // after the node's three words.
      if (reduced)
        texels = static_cast<const UINT32*>(map->txRef.get()) + 3 + static_cast<int64_t>(width) * height / 2;
    }
    level.vShift = hs + vs - 6;
    level.hShift = hs;
    level.rowMask = static_cast<UINT32>((1u << (vs & 31)) - 1) << (hs & 31);
    level.columnMask = (1u << (hs & 31)) - 1;
    level.tileShift = hs - vs + 8;
    level.texels = texels;
    level.sidePlane = map->txAlphaRef.get();
    // Sub-texel offsets of the four taps, from the larger footprint.
    auto footprint = [](REAL size, REAL rowGradient, REAL pixelGradient) {
      REAL f = size * rowGradient;
      if (!(std::fabs(f) > 1.0f)) f = 1.0f;
      if (std::fabs(size * pixelGradient) > std::fabs(f)) f = size * pixelGradient;
      return f;
    };
    const REAL w = static_cast<REAL>(std::max(width, 1)), h = static_cast<REAL>(std::max(height, 1));
    const REAL ks = footprint(w, g1s, g2s) / w * 39321.6f;
    const REAL kt = footprint(h, g1t, g2t) / h * 39321.6f;
    static const REAL kTapS[4] = {-0.51f, -0.33f, 0.24f, 0.61f};
    static const REAL kTapT[4] = {-0.61f, 0.11f, 0.21f, -0.581f};
    for (INT32 k = 0; k < 4; ++k) {
      level.offsetS[k] = SpanShiftLeft(SpanTruncate(ks * kTapS[k]), level.hShift);
      // A map of under 64 texels has a negative t shift: its offsets shift
      // right (the low bits lost lie far below a texel) instead of by the
      // count modulo 32, which put the t taps anywhere in the map.
      const INT32 tapT = SpanTruncate(kt * kTapT[k]);
      level.offsetT[k] =
          level.vShift >= 0 ? SpanShiftLeft(tapT, level.vShift) : tapT >> std::min(-level.vShift, 31);
    }
    attribute += 2;
  }
}

template <class Cell>
INT32 RenderVertMarker(SoftRenderDevice* device, const REAL* rect, REAL depth, const ctColor* color) {
  if (!device || !rect || !color) return 0;
  // Vertices of x, y, z, intensity and w.
  const REAL z = depth - 8.0f;
  const REAL corners[4][5] = {{rect[0], rect[1], z, 1.0f, 1.0f},
                              {rect[2], rect[1], z, 1.0f, 1.0f},
                              {rect[2], rect[3], z, 1.0f, 1.0f},
                              {rect[0], rect[3], z, 1.0f, 1.0f}};
  const ctColor saved = device->lineColor;
  device->lineColor = *color;
  constexpr UINT32 kMarkerClip = TOP_CLIP | LEFT_CLIP | BOTTOM_CLIP | RIGHT_CLIP | YON_CLIP;
  RenderPolygon<Cell>(device, FillFlat<Cell>, corners[0], corners[1], corners[2], 5, kMarkerClip);
  const INT32 result =
      RenderPolygon<Cell>(device, FillFlat<Cell>, corners[0], corners[2], corners[3], 5, kMarkerClip);
  device->lineColor = saved;
  return result;
}

REAL ClippedPolygonArea(const REAL* quad, const REAL* rect) {
  ClipPoly poly;
  poly.reserved = 0;
  poly.vertSize = 2;
  poly.count = 4;
  poly.created = 0;
  for (INT32 i = 0; i < 4; ++i) poly.verts[i] = quad + 2 * i;
  ClipPolygonAxis(&poly, 0, rect[0], TRUE);
  ClipPolygonAxis(&poly, 0, rect[2], FALSE);
  ClipPolygonAxis(&poly, 1, rect[1], TRUE);
  ClipPolygonAxis(&poly, 1, rect[3], FALSE);
  if (poly.count < 3) return 0.0f;
  REAL sum = 0.0f;
  for (INT32 i = 0; i < poly.count; ++i) {
    const REAL* p = poly.verts[i];
    const REAL* q = poly.verts[(i + 1) % poly.count];
    sum += (p[1] + q[1]) * (p[0] - q[0]);
  }
  return -0.5f * sum;
}

void ResetFillState(SoftRenderDevice* device) {
  if (!device) return;
  device->cull = 0;
  for (auto& map : device->maps) map = nullptr;
  device->antiAlias = FALSE;
}

#define KEMRA_RASTER_CELL(Cell)                                                                              \
  template INT32 RenderPolygon<Cell>(SoftRenderDevice*, SpanFiller<Cell>, const REAL*, const REAL*,          \
                                     const REAL*, INT32, UINT32);                                            \
  template INT32 SubdivideTriangle<Cell>(SoftRenderDevice*, rnTexMap* const*, const REAL*, const REAL*,      \
                                         const REAL*, INT32, UINT32, SpanFiller<Cell>);                      \
  template INT32 RasterTriangle<Cell>(SoftRenderDevice*, rnTexMap* const*, const REAL*, const REAL*,         \
                                      const REAL*, INT32, UINT32, SpanFiller<Cell>);                         \
  template INT32 RasterTrianglePerspective<Cell>(SoftRenderDevice*, rnTexMap* const*, const REAL*,           \
                                                 const REAL*, const REAL*, INT32, UINT32, SpanFiller<Cell>); \
  template INT32 RenderVertMarker<Cell>(SoftRenderDevice*, const REAL*, REAL, const ctColor*);
KEMRA_RASTER_CELL(rnInfoCell)
KEMRA_RASTER_CELL(rnDepthCell)
#undef KEMRA_RASTER_CELL
