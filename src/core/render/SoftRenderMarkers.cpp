// The software device's overlays and simple primitives besides meshes:
// depth-tested 3-D lines, axis tripods with their labels, vertex and centre
// markers, the selection triangle, and sprites (a texture map drawn unscaled
// at a projected point). Particles are not drawn by this device.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/math/fxMat4.h"
#include "core/math/fxRect.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/SoftRenderMesh.h"
#include "core/render/SpanFillers.h"
#include "core/render/rnPolyList.h"
#include "core/render/rnPort.h"
#include "core/render/rnRaster.h"
#include "core/render/rnRasterTarget.h"
#include "core/texture/rnTexMap.h"

namespace {

// The line is clipped and then rasterised from the same two buffers, so first and second must be
// writable copies, not the caller's points. A line wholly outside the view ends at the clip test.
// The vertices are three bare floats: no maps, a division mask of 0 and no span filler, which
// leaves the colour to the line filler.
template <class Cell>
void Render3LineCell(SoftRenderDevice* self, REAL* first, REAL* second) {
  self->clipFlags |= TOP_CLIP | LEFT_CLIP | BOTTOM_CLIP | RIGHT_CLIP;
  if (!SoftRenderDevice::ClipPolygonToView(self, 3, first, second)) return;
  const LineFiller<Cell> line = self->antiAlias ? FillLineSmooth<Cell> : FillLine<Cell>;
  RasterEdge<Cell>(self, nullptr, first, second, 3, 0, line, nullptr);
}

// A flat screen square of half-size half around the projected point p at
// depth.
void Marker(SoftRenderDevice* self, const REAL* p, REAL half, REAL depth) {
  // The order is left, top, right, bottom, with y growing downwards: p at (100, 50) with half 2
  // gives 98, 48, 102, 52.
  const REAL rect[4] = {p[0] - half, p[1] - half, p[0] + half, p[1] + half};
  if (SoftDepthCells(self))
    RenderVertMarker<rnDepthCell>(self, rect, depth, &self->lineColor);
  else
    RenderVertMarker<rnInfoCell>(self, rect, depth, &self->lineColor);
}

// A vertex that ProjectPoint refuses gets no marker. Depth grows away from the viewer here
// (SpriteCell lets the smaller value win), so adding 6 sets the marker slightly behind its vertex,
// unlike the selection and centre markers, which sit at the hither plane.
void VertMarker(SoftRenderDevice* self, const REAL* vert) {
  REAL p[3];
  if (SoftRenderDevice::ProjectPoint(self, 3, 0.0f, vert, p)) Marker(self, p, 2.0f, p[2] + 6.0f);
}

// The drawing device of the frame port with the line colour as its
// foreground; the old foreground in *old.
osDevice* OpenLabels(SoftRenderDevice* self, ctColor* old) {
  // Without a port or a device the result is null and *old is left as it was. Label and
  // CloseLabels both accept that null, so the axes are still drawn, just without letters.
  rnPort* port = self->framePort;
  osDevice* device = port ? port->vtbl->AcquireDrawDevice(port, nullptr, nullptr) : nullptr;
  if (!device) return nullptr;
  device->vtbl->ForeColor(device, &self->lineColor, old);
  device->vtbl->TextFont(device, 3, 0, 9);
  return device;
}

// Undoes OpenLabels: the foreground goes back while the device is still held, then the device is
// released. framePort needs no test of its own, because a non-null device can have come from that
// port alone.
void CloseLabels(SoftRenderDevice* self, osDevice* device, const ctColor* old) {
  if (!device) return;
  device->vtbl->ForeColor(device, old, nullptr);
  self->framePort->vtbl->ReleaseDrawDevice(self->framePort);
}

// axis indexes kNames and must be 0, 1 or 2; at must already be in screen coordinates, since it is
// merely cut to whole pixels here.
void Label(osDevice* device, const REAL* at, INT32 axis) {
  if (!device) return;
  static const CHAR* const kNames[3] = {"x", "y", "z"};
  device->vtbl->MoveTo(device, fxRectTruncate(at[0]), fxRectTruncate(at[1]));
  device->vtbl->TextOut(device, kNames[axis], 1);
}

// The origin and the ends of the three axes of mat (rows as they are,
// 30 units long).
void AxisEnds(const fxMat4* mat, REAL origin[3], REAL ends[3][3]) {
  // The matrix is read as twelve consecutive floats: rows of three from index 0, 3 and 6, then the
  // translation at 9. With unit axes and the origin at (5, 0, 0) the x end is (35, 0, 0). The rows
  // are not normalised, so a row (2, 0, 0) gives an axis of 60 units.
  const REAL* m = &mat->mXX;
  for (INT32 i = 0; i < 3; ++i) origin[i] = m[9 + i];
  for (INT32 k = 0; k < 3; ++k)
    for (INT32 i = 0; i < 3; ++i) ends[k][i] = origin[i] + 30.0f * m[3 * k + i];
}

// Draws the part r of a sprite (right and bottom exclusive), with srcX and srcY naming the texel
// that lands on its top left pixel. RenderSprite calls it with the port's pixels locked, the map
// checked by SpriteReadable and r already cut to the view.
template <class Cell>
void SpriteCell(SoftRenderDevice* self, rnTexMap* map, const INT32 r[4], INT32 srcX, INT32 srcY, REAL depth,
                INT32 style) {
  RasterTarget<Cell> target;
  if (!target.Open(self)) return;
  // A second clip, against the raster target, because the view rectangle alone does not keep the
  // loops inside the buffer. The source start moves by the same amount as the edge: with r[0] at
  // -3, left becomes 0 and srcX grows by 3.
  const INT32 left = std::max(r[0], 0), top = std::max(r[1], 0);
  const INT32 right = std::min(r[2], target.width), bottom = std::min(r[3], target.height);
  if (left >= right || top >= bottom) return;
  srcX += left - r[0];
  srcY += top - r[1];
  const UINT8* side = map->txAlphaRef.get();
  const UINT8* blend = self->infoBuffer.blendTinted;
  // The side plane has a use just together with the blend table. Without the table the texels are
  // copied as they are.
  if (!blend) side = nullptr;
  const auto* data = static_cast<const UINT8*>(rnTexMap::GetDataPtr(map));
  // The cast to unsigned keeps row sizes from 32768 to 65535 bytes positive. Texel rows advance by
  // this size, while the side plane has one byte per texel and advances by the width.
  const INT32 rowBytes = static_cast<UINT16>(map->txRowBytes);
  const UINT32 info = self->infoBuffer.info;
  for (INT32 y = top; y < bottom; ++y) {
    const INT32 ty = srcY + (y - top);
    const auto* texels = reinterpret_cast<const UINT32*>(data + static_cast<int64_t>(ty) * rowBytes);
    const UINT8* sideRow = side ? side + static_cast<int64_t>(ty) * map->txWidth : nullptr;
    UINT32* pixel = target.Pixel(left, y);
    Cell* cell = target.CellAt(left, y);
    for (INT32 x = left; x < right; ++x, ++pixel, ++cell) {
      // The smaller depth wins, and an equal depth leaves the pixel that is already there.
      if (!(cell->depth > depth)) continue;
      const INT32 tx = srcX + (x - left);
      const UINT32 texel = texels[tx];
      // With a non-zero style a texel whose whole word is 0 is a hole. It is skipped before the
      // depth is stored, so that what is drawn later behind the hole still shows.
      if (style != 0 && texel == 0) continue;
      cell->depth = depth;
      // The cell's size tells at compile time whether it has an info word to fill.
      if constexpr (sizeof(Cell) == sizeof(rnInfoCell)) cell->info = info;
      if (sideRow) {
        // The table holds planes of 64 x 64 bytes, one for each of the 64 levels of the side
        // byte's upper six bits; within a plane the row is the old channel and the column the
        // texel's. A side byte of 128 picks plane 32, and old 200 with new 100 reads entry 50 * 64
        // + 25 = 3225. Three channels are blended, so the top byte of the result is 0.
        const UINT8* plane = blend + static_cast<UINT32>(sideRow[tx] >> 2) * 4096u;
        const UINT32 d = *pixel;
        UINT32 out = 0;
        for (INT32 shift = 0; shift < 24; shift += 8) {
          const UINT32 c = plane[((d >> shift & 0xFF) >> 2) * 64u + ((texel >> shift & 0xFF) >> 2)];
          out |= c << shift;
        }
        *pixel = out;
      } else {
        *pixel = texel;
      }
    }
  }
}

// Whether a sprite's map can be read: 32-bit texels whose rows fit its
// block and, when it has one, a side plane of width x height bytes.
bool SpriteReadable(rnTexMap* map) {
  if (map->txType != txRGB || map->txDepth != 32 || map->txWidth <= 0 || map->txHeight <= 0) return false;
  if (!rnTexMap::GetDataPtr(map) || !map->PixelRowsFit(4)) return false;
  if (const UINT8* side = map->txAlphaRef) {
    // The order of the two tests matters: the block header is read for its size after the pointer
    // has been found inside the heap segments.
    if (!InHeapSegments(side) || int64_t{BlockHeader(side)->size} < int64_t{map->txWidth} * map->txHeight)
      return false;
  }
  return true;
}

}  // namespace

// The colour argument is ignored; the line takes the device's lineColor. The ends are copied
// because Render3LineCell hands its buffers to the clipper.
void SoftRenderDevice::Render3Line(rnRender* render, const rnLine* line, const ctColor*) {
  SoftRenderDevice* self = Of(render);
  if (!line) return;
  REAL a[3], b[3];
  // The point with the smaller y first; the second when they are level.
  const bool firstFirst = line->pt1[1] < line->pt2[1];
  std::copy_n(firstFirst ? line->pt1 : line->pt2, 3, a);
  std::copy_n(firstFirst ? line->pt2 : line->pt1, 3, b);
  if (SoftDepthCells(self))
    Render3LineCell<rnDepthCell>(self, a, b);
  else
    Render3LineCell<rnInfoCell>(self, a, b);
}

// Draws the axes in three fixed colours through RenderLine, without the depth-tested path of
// Render3Axis. It borrows lineColor for this, so the caller's colour is saved first and put back
// at the end.
void SoftRenderDevice::RenderAxis(rnRender* render, const fxMat4* mat) {
  SoftRenderDevice* self = Of(render);
  if (!mat) return;
  const ctColor savedColor = self->lineColor;
  ctColor oldFore{};
  osDevice* device = OpenLabels(self, &oldFore);
  static const ctColor kAxisColors[3] = {{255, 48, 48, 255}, {32, 255, 32, 255}, {48, 48, 255, 255}};
  REAL origin[3], ends[3][3];
  AxisEnds(mat, origin, ends);
  for (INT32 k = 0; k < 3; ++k) {
    self->lineColor = kAxisColors[k];
    rnLine line;
    std::copy_n(origin, 3, line.pt1);
    std::copy_n(ends[k], 3, line.pt2);
    // The letter goes where line.pt2 stands after RenderLine, with no projection here, and is left
    // out when RenderLine returns zero.
    if (RenderLine(self, &line)) Label(device, line.pt2, k);
  }
  self->lineColor = savedColor;
  CloseLabels(self, device, &oldFore);
}

// The depth-tested tripod, in the current line colour. Since Render3Line reports nothing back, the
// ends are projected here for the letters.
void SoftRenderDevice::Render3Axis(rnRender* render, const fxMat4* mat) {
  SoftRenderDevice* self = Of(render);
  if (!mat) return;
  const ctColor savedColor = self->lineColor;
  ctColor oldFore{};
  osDevice* device = OpenLabels(self, &oldFore);
  REAL origin[3], ends[3][3];
  AxisEnds(mat, origin, ends);
  for (INT32 k = 0; k < 3; ++k) {
    rnLine line;
    std::copy_n(origin, 3, line.pt1);
    std::copy_n(ends[k], 3, line.pt2);
    Render3Line(self, &line, &self->lineColor);
    REAL at[3] = {ends[k][0], ends[k][1], ends[k][2]};
    ProjectToScreen(self, at);
    Label(device, at, k);
  }
  self->lineColor = savedColor;
  CloseLabels(self, device, &oldFore);
}

void SoftRenderDevice::RenderVert(rnRender* render, const REAL* vert) {
  if (vert) VertMarker(Of(render), vert);
}

void SoftRenderDevice::RenderVerts(rnRender* render, rnPolyList* list) {
  SoftRenderDevice* self = Of(render);
  if (!list) return;
  // Positions are stored for a vertex count rounded up to a multiple of eight, so 10 vertices need
  // 16 * 12 = 192 bytes behind the header. The bound on numVerts is needed beside the size test,
  // as rounding a count near the 32-bit limit could wrap to a small one.
  const uint64_t need = sizeof(rnPolyList) + uint64_t{rnPolyList::RoundVerts(list->numVerts)} * 12u;
  if (list->numVerts > 0x3FFFFFFF || need > list->size) return;
  const REAL* p = list->Positions();
  for (UINT32 i = 0; i < list->numVerts; ++i) VertMarker(self, p + 3 * i);
}

// The depth is the hither clipping distance instead of the vertex's own, so geometry in front of
// the vertex does not hide the marker.
void SoftRenderDevice::RenderSelectVert(rnRender* render, const REAL* vert) {
  SoftRenderDevice* self = Of(render);
  REAL p[3];
  if (vert && ProjectPoint(self, 3, 0.0f, vert, p)) Marker(self, p, 2.0f, self->view.clipHither);
}

void SoftRenderDevice::RenderCenter(rnRender* render, const REAL* vert) {
  SoftRenderDevice* self = Of(render);
  REAL p[3];
  if (vert && ProjectPoint(self, 3, 0.0f, vert, p)) Marker(self, p, 4.0f, self->view.clipHither);
}

// Builds vertices of five floats: the position, one attribute at 1 and a closing w of 1. Taking 4
// from z brings the triangle nearer than the face it marks, which would otherwise tie with it in
// depth.
void SoftRenderDevice::RenderSelectPoly(rnRender* render, const REAL* verts) {
  SoftRenderDevice* self = Of(render);
  if (!verts) return;
  REAL v[3][5];
  for (INT32 i = 0; i < 3; ++i) {
    v[i][0] = verts[3 * i];
    v[i][1] = verts[3 * i + 1];
    v[i][2] = verts[3 * i + 2] - 4.0f;
    v[i][3] = 1.0f;
    v[i][4] = 1.0f;
  }
  const INT32 savedCull = self->cull;
  // Culling is off for this one triangle, so it shows from either side; the device's own setting
  // returns afterwards.
  self->cull = 0;
  if (SoftDepthCells(self))
    RenderPolygon<rnDepthCell>(self, FillTransShade<rnDepthCell>, v[0], v[1], v[2], 5, ALL_CLIP);
  else
    RenderPolygon<rnInfoCell>(self, FillTransShade<rnInfoCell>, v[0], v[1], v[2], 5, ALL_CLIP);
  self->cull = savedCull;
}

void SoftRenderDevice::RenderSprite(rnRender* render, void* hMap, const REAL* srcPt, INT32 style) {
  SoftRenderDevice* self = Of(render);
  auto* map = static_cast<rnTexMap*>(hMap);
  if (!map || !SoftLiveMap(self, map)) return;
  // SpriteReadable runs after the binding, so it judges the type, size and data as BindMap leaves
  // them.
  self->Ops()->BindMap(self, map);
  if (!SpriteReadable(map)) return;
  const INT32 w = map->txWidth, h = map->txHeight;
  if ((map->Flags() & txHasAlpha) && map->txAlphaRef) {
    // The pair kept is the one the table is built for, as the fill-mode
    // selection keeps it: a marker of 1 for a table built without the tint
    // would let a later tinted batch draw with the untinted table.
    const INT32 alpha = self->lineColor.alpha;
    // The table depends on the line colour's alpha and the tint flag and has 64 * 4096 entries, so
    // it is rebuilt just when one of the two has changed.
    const INT32 tint = (map->Flags() & txHasAlphaTint) ? 1 : 0;
    if (self->blendTint != tint || self->blendAlpha != alpha) {
      self->blendAlpha = alpha;
      self->blendTint = tint;
      if (UINT8* table = self->infoBuffer.blendTinted) BuildBlendTable(table, alpha, tint);
    }
  }
  int64_t r[4];
  REAL depth;
  // This style pins the sprite 4 pixels from the right and 20 above the bottom of the view, and
  // srcPt is not read. A 64 x 32 sprite in a 640 x 480 view covers x 572 to 636 and y 428 to 460.
  // The very small depth puts it before ordinary geometry.
  if (style == 0x7F7F7F7F) {
    r[2] = fxRectTruncate(self->view.right) - 4;
    r[3] = fxRectTruncate(self->view.bottom) - 20;
    r[0] = r[2] - w;
    r[1] = r[3] - h;
    depth = -32767.0f;
  } else {
    if (!srcPt) return;
    REAL p[3] = {srcPt[0], srcPt[1], srcPt[2]};
    ProjectToScreen(self, p);
    // Points that are not finite are dropped before their coordinates are turned into integers.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || std::isnan(p[2])) return;
    // Integer halves centre the sprite: at x 100 a width of 5 covers 98 up to, but not including,
    // 103. The sums are made in 64 bits, so a far-off point cannot overflow them.
    r[0] = fxRectTruncate(p[0] - static_cast<REAL>(w / 2));
    r[1] = fxRectTruncate(p[1] - static_cast<REAL>(h / 2));
    r[2] = r[0] + w;
    r[3] = r[1] + h;
    depth = p[2];
  }
  // The view rectangle, in whole pixels.
  const int64_t view[4] = {fxRectTruncate(self->view.left), fxRectTruncate(self->view.top),
                           fxRectTruncate(self->view.right), fxRectTruncate(self->view.bottom)};
  const int64_t left = std::max(r[0], view[0]), top = std::max(r[1], view[1]);
  const int64_t right = std::min(r[2], view[2]), bottom = std::min(r[3], view[3]);
  if (left >= right || top >= bottom) return;
  const INT32 clipped[4] = {static_cast<INT32>(left), static_cast<INT32>(top), static_cast<INT32>(right),
                            static_cast<INT32>(bottom)};
  // The non-empty test above keeps srcX below w and srcY below h, so the narrowing loses nothing.
  const INT32 srcX = static_cast<INT32>(left - r[0]), srcY = static_cast<INT32>(top - r[1]);
  rnPort* port = self->framePort;
  if (!port) return;
  // The lock comes after the last early return, so it is matched by the unlock below.
  port->vtbl->LockPixels(port);
  if (SoftDepthCells(self))
    SpriteCell<rnDepthCell>(self, map, clipped, srcX, srcY, depth, style);
  else
    SpriteCell<rnInfoCell>(self, map, clipped, srcX, srcY, depth, style);
  port->vtbl->UnlockPixels(port);
}

void SoftRenderDevice::RenderParticle(rnRender*, const REAL*, const REAL*, const INT32*, INT32,
                                      const ctColor*, void*) {}

// No state is kept for a particle system: the handle is null, and EndParticleSystem has nothing to
// release.
pVOID SoftRenderDevice::BeginParticleSystem(rnRender*, void*, INT32) { return nullptr; }

void SoftRenderDevice::EndParticleSystem(rnRender*, pVOID) {}
