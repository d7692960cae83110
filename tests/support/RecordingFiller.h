// A span and line filler that draws nothing and records every argument of
// every call, for the rasteriser's tests: the span form (nine arguments) and
// the line form (ten). Pixel and cell pointers are kept as indices from the
// bases a test sets (the frame's first pixel and first cell). One log per
// cell form; a test clears it first.
#pragma once

#include <cstddef>
#include <vector>

#include "core/render/rnSpan.h"

struct RecordedFill {
  bool line = false;  // the ten-argument form
  INT32 len = 0;
  INT32 step = 0;
  INT32 across = 0;  // line form only
  UINT32 info = 0;
  SpanShared shared{};
  std::vector<UINT8> mask;  // the pass mask's first len bytes
  ptrdiff_t pixel = 0;      // index from the pixel base
  ptrdiff_t cell = 0;       // index from the cell base
  MapLevel levels[3] = {};
  SpanStart start{};            // span form
  LineStart lineStart{};        // line form
  std::vector<REAL> gradients;  // n (span) or count (line) floats
};

template <class Cell>
struct FillRecorder {
  static inline std::vector<RecordedFill> log;
  static inline const UINT32* pixelBase = nullptr;
  static inline const Cell* cellBase = nullptr;

  static void Reset(const UINT32* pixels, const Cell* cells) {
    log.clear();
    pixelBase = pixels;
    cellBase = cells;
  }

  static void Span(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel, Cell* cell,
                   const MapLevel* levels, const SpanStart* start, const REAL* gradients) {
    RecordedFill r = Common(len, step, info, shared, pixel, cell, levels);
    r.start = *start;
    const INT32 n = start->count > 0 && start->count <= kMaxSpanAttributes ? start->count : 0;
    r.gradients.assign(gradients, gradients + n);
    log.push_back(std::move(r));
  }

  static void Line(INT32 len, INT32 step, INT32 across, UINT32 info, const SpanShared* shared, UINT32* pixel,
                   Cell* cell, const MapLevel* levels, const LineStart* start, const REAL* gradients) {
    RecordedFill r = Common(len, step, info, shared, pixel, cell, levels);
    r.line = true;
    r.across = across;
    r.lineStart = *start;
    const INT32 n = start->count > 0 && start->count <= kMaxVertSize ? start->count : 0;
    r.gradients.assign(gradients, gradients + n);
    log.push_back(std::move(r));
  }

 private:
  static RecordedFill Common(INT32 len, INT32 step, UINT32 info, const SpanShared* shared,
                             const UINT32* pixel, const Cell* cell, const MapLevel* levels) {
    RecordedFill r;
    r.len = len;
    r.step = step;
    r.info = info;
    r.shared = *shared;
    if (shared->passMask && len > 0) r.mask.assign(shared->passMask.get(), shared->passMask.get() + len);
    r.pixel = pixelBase ? pixel - pixelBase : 0;
    r.cell = cellBase ? cell - cellBase : 0;
    for (INT32 i = 0; i < 3; ++i) r.levels[i] = levels[i];
    return r;
  }
};
