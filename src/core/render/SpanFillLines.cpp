// The line and polygon-edge fillers: runs along a line's major axis that
// also touch the neighbour pixels across it. The minor coordinate is carried
// in 16.16 as (start + 0.5) × 65536; its high fraction byte f (inverted when
// the neighbour lies on the negative side) is the line's sub-pixel position,
// which weights the smoothing through the plain blend table and the middle
// row of the line coverage table. The rasteriser keeps the runs inside the
// guard box, so the neighbour rows and columns lie inside the frame.
#include "core/render/SpanFillers.h"
#include "core/render/SpanTexel.h"

namespace span {
namespace {

// The middle row of the line coverage table (slope 0), 32 positions of four
// weight bytes: the neighbour at +offset, the centre, the one at -offset.
constexpr int kCoverageMiddleRow = 4096;

struct LineRun {
  uint64_t minor, minorStep;
  REAL depth, depthStep;
  uint32_t color;
  bool invert;

  LineRun(INT32 offset, const LineStart* start, const REAL* grad, REAL depthBias)
      : minor(ToFixed(start->values[0] + 0.5f)),
        minorStep(ToFixed(grad[0])),
        depth(start->values[2] - depthBias),
        depthStep(grad[2]),
        color(start->color),
        invert(offset < 0) {}
  uint32_t Position() const {
    const uint32_t f = static_cast<uint32_t>(minor >> 8) & 0xFF;
    return invert ? 255 - f : f;
  }
  void Next() {
    minor += minorStep;
    depth += depthStep;
  }
};

// The neighbour at +offset blended toward the centre pixel by weight f.
inline void PullNeighbour(const UINT8* blend, UINT32* pixel, INT32 offset, uint32_t f) {
  pixel[offset] = Blend(blend, f, pixel[offset], *pixel);
}

// The three pixels across the line blended with its colour by their
// coverage at sub-pixel position f.
inline void Cover(const UINT8* blend, const UINT8* coverage, UINT32* pixel, INT32 offset, uint32_t f,
                  uint32_t color) {
  const UINT8* w = coverage + kCoverageMiddleRow + (f >> 3) * 4;
  pixel[offset] = Blend(blend, w[0], pixel[offset], color);
  *pixel = Blend(blend, w[1], *pixel, color);
  pixel[-offset] = Blend(blend, w[2], pixel[-offset], color);
}

// 3-D lines are drawn 4 depth units nearer than the surfaces they lie on.
constexpr REAL kLineDepthBias = 4.0f;

}  // namespace
}  // namespace span

template <class Cell>
void FillLine(INT32 len, INT32 step, INT32 offset, UINT32 info, const SpanShared*, UINT32* pixel, Cell* cell,
              const MapLevel*, const LineStart* start, const REAL* grad) {
  span::LineRun run(offset, start, grad, span::kLineDepthBias);
  for (INT32 i = 0; i < len; ++i, pixel += step, cell += step, run.Next()) {
    if (run.depth < cell->depth) {
      *pixel = run.color;
      StoreCell(*cell, info, run.depth);
    }
  }
}

template <class Cell>
void FillLineSmooth(INT32 len, INT32 step, INT32 offset, UINT32 info, const SpanShared* shared, UINT32* pixel,
                    Cell* cell, const MapLevel*, const LineStart* start, const REAL* grad) {
  span::LineRun run(offset, start, grad, span::kLineDepthBias);
  const UINT8* blend = shared->blendSecond;
  const UINT8* coverage = shared->lineTable;
  for (INT32 i = 0; i < len; ++i, pixel += step, cell += step, run.Next()) {
    if (run.depth < cell->depth) {
      const uint32_t f = run.Position();
      span::PullNeighbour(blend, pixel, offset, f);
      span::Cover(blend, coverage, pixel, offset, f, run.color);
      StoreCell(*cell, info, run.depth);
    }
  }
}

template <class Cell>
void FillOutline(INT32 len, INT32 step, INT32, UINT32, const SpanShared* shared, UINT32* pixel, Cell*,
                 const MapLevel*, const LineStart* start, const REAL*) {
  const uint32_t color = start->color;
  const UINT8* pass = shared->passMask;
  for (INT32 i = 0; i < len; ++i, pixel += step) {
    if (pass[i]) *pixel = color;
  }
}

template <class Cell>
void FillOutlineSmooth(INT32 len, INT32 step, INT32 offset, UINT32, const SpanShared* shared, UINT32* pixel,
                       Cell*, const MapLevel*, const LineStart* start, const REAL* grad) {
  span::LineRun run(offset, start, grad, 0.0f);
  const UINT8* blend = shared->blendSecond;
  const UINT8* coverage = shared->lineTable;
  const UINT8* pass = shared->passMask;
  for (INT32 i = 0; i < len; ++i, pixel += step, run.Next()) {
    if (pass[i]) span::Cover(blend, coverage, pixel, offset, run.Position(), run.color);
  }
}

template <class Cell>
void FillEdgeSmooth(INT32 len, INT32 step, INT32 offset, UINT32, const SpanShared* shared, UINT32* pixel,
                    Cell*, const MapLevel*, const LineStart* start, const REAL* grad) {
  span::LineRun run(offset, start, grad, 0.0f);
  const UINT8* blend = shared->blendSecond;
  const UINT8* pass = shared->passMask;
  for (INT32 i = 0; i < len; ++i, pixel += step, run.Next()) {
    if (pass[i]) span::PullNeighbour(blend, pixel, offset, run.Position());
  }
}

#define KEMRA_INSTANTIATE(name)                                                                          \
  template void name<rnInfoCell>(INT32, INT32, INT32, UINT32, const SpanShared*, UINT32*, rnInfoCell*,   \
                                 const MapLevel*, const LineStart*, const REAL*);                        \
  template void name<rnDepthCell>(INT32, INT32, INT32, UINT32, const SpanShared*, UINT32*, rnDepthCell*, \
                                  const MapLevel*, const LineStart*, const REAL*);
KEMRA_INSTANTIATE(FillLine)
KEMRA_INSTANTIATE(FillLineSmooth)
KEMRA_INSTANTIATE(FillOutline)
KEMRA_INSTANTIATE(FillOutlineSmooth)
KEMRA_INSTANTIATE(FillEdgeSmooth)
#undef KEMRA_INSTANTIATE
