// The polygon rasteriser of the software device: the polygon clipper, the
// projection and classification of vertex lists, facing and culling, the
// triangle fan, the affine and perspective scan converters with their depth
// test, the line and edge scan converter, the texture-level set-up of the
// span fillers and the flat screen markers.
//
// The scan converters are templates on the info-buffer cell (rnSpan.h): the
// authoring device's 8-byte cells and the software component's 4-byte depth
// cells run the same code. A device whose buffer holds cells of another size
// than the one asked for draws nothing.
#pragma once

#include "core/render/SoftRenderDevice.h"
#include "core/render/rnSpan.h"

struct rnTexMap;

// The most vertices a clipped polygon holds, and the vertices the clipper can
// create (three copies and at most two per clipping pass).
constexpr INT32 kClipPolyMaxVerts = 32;

// The working record of polygon clipping. The pointers are the caller's
// vertices or the record's own storage; the record lives on the stack (its
// pointers are native: a caller's vertices may lie anywhere).
struct ClipPoly {
  UINT8 reserved;
  UINT8 vertSize;  // floats per vertex
  INT32 count;     // vertices of the polygon
  INT32 created;   // vertices made in storage so far
  const REAL* verts[kClipPolyMaxVerts];
  REAL storage[kClipPolyMaxVerts][kMaxVertSize];
};

// Clips the polygon against one coordinate plane: keeps the side with
// coordinate axis <= value, or >= value when keepAbove is set.
void ClipPolygonAxis(ClipPoly* poly, INT32 axis, REAL value, BOOL keepAbove);

// Projects count vertices of three floats in place and sets the six clip bits
// of *clipFlags; w receives each vertex's projection factor (1.0 first).
// 0 when the polygon cannot be visible.
INT32 ProjectClassifyVerts(SoftRenderDevice* device, INT32 count, REAL* xyz, REAL* w, UINT32* clipFlags);

// Draws one triangle with the filler (its outline through Render3Line when
// the filler is none); answers its facing (1 front, 0 back; 2 for an outline
// culled as front-facing).
template <class Cell>
INT32 RenderPolygon(SoftRenderDevice* device, SpanFiller<Cell> filler, const REAL* a, const REAL* b,
                    const REAL* c, INT32 vertSize, UINT32 clipFlags);

// Splits a perspective triangle until no screen edge is longer than 50
// pixels, then scan-converts each piece; the OR of the pieces' answers.
template <class Cell>
INT32 SubdivideTriangle(SoftRenderDevice* device, rnTexMap* const* maps, const REAL* a, const REAL* b,
                        const REAL* c, INT32 vertSize, UINT32 divisionMask, SpanFiller<Cell> filler);

// Scan-convert one projected triangle; 1 when drawn, 0 when it has no height
// or no width.
template <class Cell>
INT32 RasterTriangle(SoftRenderDevice* device, rnTexMap* const* maps, const REAL* a, const REAL* b,
                     const REAL* c, INT32 vertSize, UINT32 divisionMask, SpanFiller<Cell> filler);
template <class Cell>
INT32 RasterTrianglePerspective(SoftRenderDevice* device, rnTexMap* const* maps, const REAL* a, const REAL* b,
                                const REAL* c, INT32 vertSize, UINT32 divisionMask, SpanFiller<Cell> filler);

// Scan-converts the line between two projected vertices into runs along its
// major axis, depth-tested into the pass mask without writing the cells.
template <class Cell>
void RasterEdge(SoftRenderDevice* device, rnTexMap* const* maps, const REAL* a, const REAL* b, INT32 vertSize,
                UINT32 divisionMask, LineFiller<Cell> lineFiller, SpanFiller<Cell> spanFiller);

// Fills the three MapLevel records for maps (any may be none) from the
// gradient arrays g1 (per row, negated) and g2 (per pixel), the maps' s and t
// being attributes first and first + 1 (then first + 2 and + 3 ...).
void SetupMapLevels(rnTexMap* const* maps, MapLevel* levels, const REAL* g1, const REAL* g2, INT32 first,
                    BOOL antiAlias);

// A flat screen rectangle (left, top, right, bottom) at depth - 8 in color;
// the second triangle's facing.
template <class Cell>
INT32 RenderVertMarker(SoftRenderDevice* device, const REAL* rect, REAL depth, const ctColor* color);

// The area of the quadrilateral quad (four x, y pairs) inside rect (left,
// top, right, bottom).
REAL ClippedPolygonArea(const REAL* quad, const REAL* rect);

// Ends a batch: cull, maps and antiAlias cleared.
void ResetFillState(SoftRenderDevice* device);
