// FitKeyCurve: turns a run of sampled 2-D points (a track's time and value)
// into cubic Bezier segments that pass within a tolerance of every sample,
// the fitting of digitized curves by least squares with Newton-Raphson
// reparameterisation and splitting at the worst point, in double precision.
// Converting a transform track to curves feeds its rows through it.
#pragma once

#include "generic/Types.h"

struct mmSys;

// A point: the sample's time and value (16 bytes; a segment is four of
// them, 64 bytes).
struct FitKeyPoint {
  double x;
  double y;
};
static_assert(sizeof(FitKeyPoint) == 16);

// Receives one segment: its four control points, from start to end.
typedef void (*FitKeyCurveEmit)(const FitKeyPoint* segment, void* data);

// Fits segments through count points and hands each to emit(segment, data),
// in order from the first point to the last; consecutive segments share
// their end points. error is the squared tolerance: a segment is accepted
// when no point lies farther than its square root from the curve. Fewer
// than two points give nothing. The work memory is one block of the memory
// manager `allocator`, freed before the call returns, also when emit
// raises (the error passes on); its allocation raises 1 when memory runs
// out. Points that are not finite may give segments that are not, but the
// fit always ends: every range splits strictly inside itself.
void FitKeyCurve(mmSys* allocator, const FitKeyPoint* points, INT32 count, double error, FitKeyCurveEmit emit,
                 void* data);
