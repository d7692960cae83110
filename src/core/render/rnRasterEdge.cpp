// The line walk of the rasteriser: a projected line or polygon edge cut into
// runs along its major axis, one per row of its minor axis, each depth-tested
// into the pass mask (the cells stay) and handed to the span filler and then
// the line filler.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/render/rnRaster.h"
#include "core/render/rnRasterTarget.h"

template <class Cell>
void RasterEdge(SoftRenderDevice* device, rnTexMap* const* maps, const REAL* a, const REAL* b, INT32 vertSize,
                UINT32 divisionMask, LineFiller<Cell> lineFiller, SpanFiller<Cell> spanFiller) {
  if (!device || !a || !b || vertSize < 3 || vertSize > kMaxVertSize) return;
  if (!std::isfinite(a[0]) || !std::isfinite(a[1]) || !std::isfinite(a[2]) || !std::isfinite(b[0]) ||
      !std::isfinite(b[1]) || !std::isfinite(b[2]))
    return;
  RasterTarget<Cell> target;
  if (!target.Open(device)) return;
  REAL pa[kMaxVertSize], pb[kMaxVertSize];
  std::copy_n(a, vertSize, pa);
  std::copy_n(b, vertSize, pb);
  // The selected attributes (bit i: vertex float i + 2) arrive multiplied by
  // w, the last float; the walk interpolates them divided back.
  const INT32 n = vertSize - 2;
  for (INT32 i = 1; i < n - 1; ++i) {
    if (!(divisionMask >> i & 1)) continue;
    for (REAL* v : {pa, pb}) {
      const REAL w = v[vertSize - 1] < 0.00001f ? 0.001f : v[vertSize - 1];
      v[i + 2] /= w;
    }
  }

  const bool xMajor = std::fabs(pb[0] - pa[0]) > std::fabs(pb[1] - pa[1]);
  const INT32 major = xMajor ? 0 : 1;
  const INT32 minor = 1 - major;
  const INT32 startPixel = RasterRound(pa[major]);
  const INT32 endPixel = RasterRound(pb[major]);
  if (startPixel == endPixel) return;
  const INT32 dir = endPixel > startPixel ? 1 : -1;
  const int64_t count = std::llabs(static_cast<int64_t>(endPixel) - startPixel);
  const REAL length = std::fabs(pb[major] - pa[major]);
  const REAL invLength = length > 0.0f ? std::min(1.0f / length, 16.0f) : 16.0f;

  // Per-step gradients, indexed as the line's start record: the minor
  // coordinate, the major one, then the vertex floats from the depth on.
  REAL grad[kMaxVertSize] = {};
  grad[0] = std::clamp((pb[minor] - pa[minor]) * invLength, -16.0f, 16.0f);
  grad[1] = static_cast<REAL>(dir);
  for (INT32 i = 2; i < vertSize; ++i) grad[i] = (pb[i] - pa[i]) * invLength;
  grad[2] = std::clamp(grad[2], -16.0f, 16.0f);
  // From the first end to the first pixel's centre along the major axis.
  const REAL advance = dir > 0 ? static_cast<REAL>(65536 - RasterFraction(pa[major])) * (1.0f / 65536.0f)
                               : static_cast<REAL>(RasterFraction(pa[major])) * (1.0f / 65536.0f);
  const int64_t firstPixel = dir > 0 ? int64_t{startPixel} : int64_t{startPixel} - 1;
  auto minorAt = [&](int64_t k) { return pa[minor] + grad[0] * (advance + static_cast<REAL>(k)); };

  MapLevel levels[3] = {};
  if (vertSize > 4) SetupMapLevels(maps, levels, grad, grad, 3, device->antiAlias);
  UINT8 mask[kPassMaskBytes];
  mask[0] = 0;  // the rest is written by each run's test before it is read
  const rnInfoBuffer& ib = device->infoBuffer;
  SpanShared shared;
  shared.blendTinted = ib.blendTinted.get();
  shared.lightTable = ib.lightTable.get();
  shared.bumpTable = reinterpret_cast<const INT16*>(ib.bumpTable.get());
  shared.lineTable = ib.lineTable.get();
  shared.blendSecond = ib.blendPlain.get();
  shared.passMask = mask;
  const UINT32 color = RasterColor(device->lineColor);
  const INT32 majorLimit = xMajor ? target.width : target.height;
  const INT32 minorLimit = xMajor ? target.height : target.width;
  const INT32 step = xMajor ? dir : dir * target.pitch;
  const REAL minorSlope = pb[minor] - pa[minor];
  const INT32 across = (minorSlope < 0.0f ? -1 : 1) * (xMajor ? target.pitch : 1);
  const UINT32 info = ib.info;

  // One run of pixels k0 .. k0 + len - 1 on minor row `row`, all inside.
  auto drawRun = [&](int64_t k0, INT32 len, INT32 row) {
    const REAL at = advance + static_cast<REAL>(k0);
    const INT32 p = static_cast<INT32>(firstPixel + k0 * dir);
    const INT32 x = xMajor ? p : row, y = xMajor ? row : p;
    UINT32* pixel = target.Pixel(x, y);
    Cell* cell = target.CellAt(x, y);
    REAL z = pa[2] + grad[2] * at;
    bool any = false;
    Cell* c = cell;
    for (INT32 j = 0; j < len; ++j, c += step, z += grad[2]) {
      const bool pass = z < c->depth;
      mask[j] = pass;
      any |= pass;
    }
    if (!any) return;
    if (spanFiller) {
      SpanStart start{};
      REAL gradients[kMaxSpanAttributes] = {};
      for (INT32 i = 0; i < n; ++i) {
        start.values[i] = pa[i + 2] + grad[i + 2] * at;
        gradients[i] = grad[i + 2];
      }
      start.styleChannel = device->renderStyle - 7;
      start.color = color;
      start.count = n;
      spanFiller(len, step, info, &shared, pixel, cell, levels, &start, gradients);
    }
    if (lineFiller) {
      LineStart start{};
      start.values[0] = pa[minor] + grad[0] * at;
      start.values[1] = static_cast<REAL>(p) + 0.5f;
      for (INT32 i = 2; i < vertSize; ++i) start.values[i] = pa[i] + grad[i] * at;
      start.count = vertSize;
      start.color = color;
      lineFiller(len, step, across, info, &shared, pixel, cell, levels, &start, grad);
    }
  };

  // Only the steps whose major coordinate lies inside the frame and cells;
  // then runs of equal minor row, each at most the mask's length.
  int64_t kFrom = dir > 0 ? -firstPixel : firstPixel - majorLimit + 1;
  int64_t kTo = dir > 0 ? majorLimit - firstPixel : firstPixel + 1;
  kFrom = std::max<int64_t>(kFrom, 0);
  kTo = std::min<int64_t>(kTo, count);
  int64_t k = kFrom;
  while (k < kTo) {
    const INT32 row = RasterRound(minorAt(k));
    int64_t end = k + 1;
    while (end < kTo && end - k < kPassMaskBytes && RasterRound(minorAt(end)) == row) ++end;
    if (row >= 0 && row < minorLimit) drawRun(k, static_cast<INT32>(end - k), row);
    k = end;
  }
}

template void RasterEdge<rnInfoCell>(SoftRenderDevice*, rnTexMap* const*, const REAL*, const REAL*, INT32,
                                     UINT32, LineFiller<rnInfoCell>, SpanFiller<rnInfoCell>);
template void RasterEdge<rnDepthCell>(SoftRenderDevice*, rnTexMap* const*, const REAL*, const REAL*, INT32,
                                      UINT32, LineFiller<rnDepthCell>, SpanFiller<rnDepthCell>);
