// The span fillers of the software device by name, the line and edge
// fillers, and the names by which the fill-mode selection and the tests
// refer to them. Each filler is one tight loop (SpanTexel.h); the families
// live in SpanFillMaps.cpp (flat, texture and debugging views),
// SpanFillSphere.cpp (environment and sphere fills) and SpanFillLines.cpp
// (lines and polygon edges). Every filler exists for the device's cells
// (rnInfoCell: info and depth) and the player's (rnDepthCell: depth only).
#pragma once

#include <cstdint>

#include "core/render/rnSpan.h"

// Every span filler, in the order of the fill-mode table's rows.
enum class FillerId : uint8_t {
  None,  // no filler: the rasteriser draws the outline
  Flat,
  TransShade,
  Map,
  MapSmooth,
  MapAlpha,
  MaskMap,
  MaskMapAlpha,
  TexelInfo,
  TexelChannel,
  EnvFlat,
  EnvFlatSmooth,
  EnvFlatGrey,
  EnvFlatAlpha,
  SphereMap,
  SphereMapSmooth,
  SphereGrey,
  SphereGreySmooth,
  SphereBump,
  SphereBumpGrey,
  SphereAlpha,
  SphereAlphaGrey,
  SphereEnvAlpha,
  SphereShade,
  SphereShadeAlpha,
  MaskSphereMap,
  MaskSphereGrey,
  MaskSphereBump,
  MaskSphereBumpGrey,
  MaskSphereAlpha,
  MaskSphereAlphaGrey,
  MaskSphereEnvAlpha,
  MaskSphereShade,
  MaskSphereShadeAlpha,
  Count,
};
constexpr int kFillerCount = static_cast<int>(FillerId::Count);

// The filler's own name ("FillMap" ...; "none" for FillerId::None).
const char* FillerName(FillerId id);

// The filler of an id for a cell type; none for FillerId::None.
template <class Cell>
SpanFiller<Cell> SpanFillerOf(FillerId id);

// Whether a filler tests depth itself (the mask fills): the set-up then
// calls it for every run.
bool FillerTestsDepth(FillerId id);

// The span fillers, one declaration each (instantiated for rnInfoCell and
// rnDepthCell; FillFlat is in rnSpan.h).
#define KEMRA_SPAN_FILLER(name)                                                                      \
  template <class Cell>                                                                              \
  void name(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel, Cell* cell, \
            const MapLevel* levels, const SpanStart* start, const REAL* grad);
KEMRA_SPAN_FILLER(FillTransShade)
KEMRA_SPAN_FILLER(FillMap)
KEMRA_SPAN_FILLER(FillMapSmooth)
KEMRA_SPAN_FILLER(FillMapAlpha)
KEMRA_SPAN_FILLER(FillMaskMap)
KEMRA_SPAN_FILLER(FillMaskMapAlpha)
KEMRA_SPAN_FILLER(FillTexelInfo)
KEMRA_SPAN_FILLER(FillTexelChannel)
KEMRA_SPAN_FILLER(FillEnvFlat)
KEMRA_SPAN_FILLER(FillEnvFlatSmooth)
KEMRA_SPAN_FILLER(FillEnvFlatGrey)
KEMRA_SPAN_FILLER(FillEnvFlatAlpha)
KEMRA_SPAN_FILLER(FillSphereMap)
KEMRA_SPAN_FILLER(FillSphereMapSmooth)
KEMRA_SPAN_FILLER(FillSphereGrey)
KEMRA_SPAN_FILLER(FillSphereGreySmooth)
KEMRA_SPAN_FILLER(FillSphereBump)
KEMRA_SPAN_FILLER(FillSphereBumpGrey)
KEMRA_SPAN_FILLER(FillSphereAlpha)
KEMRA_SPAN_FILLER(FillSphereAlphaGrey)
KEMRA_SPAN_FILLER(FillSphereEnvAlpha)
KEMRA_SPAN_FILLER(FillSphereShade)
KEMRA_SPAN_FILLER(FillSphereShadeAlpha)
KEMRA_SPAN_FILLER(FillMaskSphereMap)
KEMRA_SPAN_FILLER(FillMaskSphereGrey)
KEMRA_SPAN_FILLER(FillMaskSphereBump)
KEMRA_SPAN_FILLER(FillMaskSphereBumpGrey)
KEMRA_SPAN_FILLER(FillMaskSphereAlpha)
KEMRA_SPAN_FILLER(FillMaskSphereAlphaGrey)
KEMRA_SPAN_FILLER(FillMaskSphereEnvAlpha)
KEMRA_SPAN_FILLER(FillMaskSphereShade)
KEMRA_SPAN_FILLER(FillMaskSphereShadeAlpha)
#undef KEMRA_SPAN_FILLER

// The line and edge fillers (ten arguments: the neighbour offset across the
// line follows the step). start holds the minor-axis coordinate (word 0),
// the depth (word 2) and the colour pixel (word 17); grad the per-step
// changes of the first two.
#define KEMRA_LINE_FILLER(name)                                                                        \
  template <class Cell>                                                                                \
  void name(INT32 len, INT32 step, INT32 offset, UINT32 info, const SpanShared* shared, UINT32* pixel, \
            Cell* cell, const MapLevel* levels, const LineStart* start, const REAL* grad);
KEMRA_LINE_FILLER(FillLine)
KEMRA_LINE_FILLER(FillLineSmooth)
KEMRA_LINE_FILLER(FillOutline)
KEMRA_LINE_FILLER(FillOutlineSmooth)
KEMRA_LINE_FILLER(FillEdgeSmooth)
#undef KEMRA_LINE_FILLER
