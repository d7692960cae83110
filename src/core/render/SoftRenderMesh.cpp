// The software device's meshes: a poly list's triangles sorted by a depth
// key, assembled into the rasteriser's vertices and drawn front to back (or
// back to front under alpha and anti-aliasing), followed by the mesh's
// boundary edges when anti-aliasing or outlining asks for them; the vertex
// arrays of RenderPolys and RenderEdges; and the frame's lights.
//
// A poly list's data behind its header: round8(numVerts) positions of three
// REALs, numShadeInfo shade entries of four words, one word per vertex (the
// projection factor w that ProjectClassifyVerts writes: a vertex's last
// float carries it), numPolys sort keys of six words, and one facing byte
// per triangle.
#include "core/render/SoftRenderMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"
#include "core/math/fxMat4.h"
#include "core/objects/uArray.h"
#include "core/render/SelectSpanFiller.h"
#include "core/render/mdLightAttributes.h"
#include "core/render/rnPolyList.h"
#include "core/render/rnRaster.h"
#include "core/texture/rnLightList.h"
#include "core/texture/rnTexMap.h"

namespace {

// The list's data, located from its counts.
struct PolyListData {
  REAL* positions;
  REAL* shades;
  REAL* w;
  PolySortKey* keys;
  UINT8* facing;
};

// Walks the blocks in their stored order, each start following from the counts before it; three
// shade entries, for instance, put w 12 floats after shades. The pointers are good just for a list
// that PolyListDrawable has accepted, because nothing is checked here.
PolyListData ListData(rnPolyList* list) {
  PolyListData d;
  d.positions = list->Positions();
  d.shades = list->Shades();
  d.w = d.shades + size_t{list->numShadeInfo} * 4u;
  d.keys = reinterpret_cast<PolySortKey*>(d.w + list->numVerts);
  d.facing = reinterpret_cast<UINT8*>(d.keys + list->numPolys);
  return d;
}

// The array's elements as bytes, or 0 when there is none.
int64_t ArrayBytes(const uArray* a) {
  // A missing or malformed array counts as 0 bytes, so it fails a size comparison unless nothing
  // is needed from it. The product is formed in 64 bits.
  if (!a || a->numElems < 0 || a->elemSize <= 0) return 0;
  return int64_t{a->numElems} * a->elemSize;
}

rnTexMap* AsMap(const ptr32<rnTexMap>& p) { return p.get(); }

BOOL MapHasAlpha(const rnTexMap* map) { return map && (map->Flags() & txHasAlpha) ? TRUE : FALSE; }

// The unit normal of a triangle (0, 0, 1 when it has no area).
void TriangleNormal(const REAL* p0, const REAL* p1, const REAL* p2, REAL n[3]) {
  const REAL u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const REAL v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  n[0] = u[1] * v[2] - u[2] * v[1];
  n[1] = u[2] * v[0] - u[0] * v[2];
  n[2] = u[0] * v[1] - u[1] * v[0];
  const REAL len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Written as a negated test so that a length that is no number also takes the fixed normal,
  // instead of spreading through the depth key and the intensity.
  if (!(len >= 0.00001f)) {
    n[0] = 0.0f;
    n[1] = 0.0f;
    n[2] = 1.0f;
    return;
  }
  n[0] /= len;
  n[1] /= len;
  n[2] /= len;
}

// Maps a face seen edge-on to 0.49 and one square to the viewer to 0.98. The absolute value lights
// both sides of a face alike.
REAL PolyIntensity(REAL nz) { return std::fabs(nz) * 0.49f + 0.49f; }

// What one list's vertices carry.
struct VertexForm {
  INT32 numAttrs;  // attributes per corner from attrs
  bool shades;     // two sphere-map coordinates
  bool lightPoly;  // an intensity slot
  INT32 size;      // floats per vertex
};

// Assembles the vertex of corner c (vertex offset v) into out.
void AssembleVertex(rnPolyList* list, const PolyListData& d, const VertexForm& form, const REAL* attrs,
                    INT32 c, INT32 v, REAL intensity, REAL* out) {
  // v counts floats, not vertices, so v / 3 is the vertex number, while attributes are indexed by
  // corner. Corner 7 with v = 12 reads positions 12 to 14, w[4], and shade entry 7 or 4 depending
  // on shadeByCorner. ProjectClassifyVerts must have run before, since it writes w.
  const REAL* p = d.positions + v;
  INT32 k = 0;
  out[k++] = p[0];
  out[k++] = p[1];
  out[k++] = p[2];
  for (INT32 i = 0; i < form.numAttrs; ++i) out[k++] = attrs[int64_t{c} * form.numAttrs + i];
  if (form.shades) {
    const INT32 entry = list->shadeByCorner > 0 ? c : v / 3;
    SphereMapCoords(d.shades + int64_t{entry} * 4, out + k, FALSE);
    k += 2;
  }
  if (form.lightPoly) out[k++] = intensity;
  out[k++] = d.w[v / 3];
}

// Expects a list that PolyListDrawable has accepted. The order of the steps counts: keys are made
// and sorted first, the filler selection then sets the flags that shape the vertices, and
// projection fills w before a vertex is assembled. The facing bytes written while filling decide
// which edges the last pass draws.
template <class Cell>
void SortTrianglesCell(SoftRenderDevice* self, rnStyle style, rnPolyList* list) {
  const UINT32 edge = SoftEdgeBits(self, style);
  const INT32 fill = style & mdMAT_RENDER_MASK;
  const ctColor savedColor = self->lineColor;
  rnTexMap* maps[3] = {AsMap(list->map0), AsMap(list->map1), nullptr};

  // The device's words of the list.
  list->attrsInUse = list->attrs;
  list->trianglePtr = reinterpret_cast<INT32*>(list->triangles->Ops()->GetElemPtr(list->triangles, 0));
  list->positionPtr = list->Positions();
  list->shadePtr = list->Shades();
  const PolyListData d = ListData(list);
  const INT32* tris = list->trianglePtr;
  const INT32 numPolys = static_cast<INT32>(list->numPolys);

  // Keys: the depth between the nearest and farthest corner by how far the
  // face turns away from the viewer.
  for (INT32 i = 0; i < numPolys; ++i) {
    const REAL* p0 = d.positions + tris[3 * i];
    const REAL* p1 = d.positions + tris[3 * i + 1];
    const REAL* p2 = d.positions + tris[3 * i + 2];
    PolySortKey& key = d.keys[i];
    TriangleNormal(p0, p1, p2, key.normal);
    const REAL zmin = std::min({p0[2], p1[2], p2[2]});
    const REAL zmax = std::max({p0[2], p1[2], p2[2]});
    // A normal z of 1 gives the farthest corner's depth, -1 the nearest, and 0 the middle. With
    // corners from 10 to 20 and a normal z of 0.5 the key is 10 + 0.75 * 10 = 17.5.
    REAL depth = zmin + (key.normal[2] + 1.0f) * 0.5f * (zmax - zmin);
    // A key that is no number would break the order: it goes last.
    if (std::isnan(depth)) depth = 3.4028235e38f;
    key.depth = depth;
    // The first corner identifies the triangle once the keys are sorted, and breaks ties between
    // equal depths.
    key.corner = 3 * i;
    key.unused = 0;
  }
  // Blending and smoothing mix with what is already in the picture, so the far triangles must come
  // first. Opaque ones go nearest first, which lets the depth test turn away the hidden pixels
  // behind them.
  const bool backToFront = MapHasAlpha(maps[0]) || MapHasAlpha(maps[1]) || (edge & mdMAT_ANTIALIAS);
  SortPolyKeys(d.keys, numPolys, backToFront);

  UINT32 clipFlags = ALL_CLIP;
  SpanFiller<Cell> filler = SelectSpanFiller<Cell>(self, fill | edge, maps, &clipFlags, list->cull);
  // A missing filler counts as wireframe, which keeps the separate edge pass below from running.
  INT32 drawnFill = filler ? fill : mdMAT_WIREFRAME;
  // The maps the fillers may address (the selection leaves out the others).
  rnTexMap* const batchMaps[3] = {self->maps[0], self->maps[1], self->maps[2]};

  VertexForm form;
  form.numAttrs = list->attrs ? list->numAttrs : 0;
  form.shades = list->numShadeInfo > 0;
  // Read after SelectSpanFiller, which receives clipFlags by address: LIGHT_POLY decides whether
  // the vertices have an intensity slot, and so their size.
  form.lightPoly = (clipFlags & LIGHT_POLY) != 0;
  form.size = 3 + form.numAttrs + (form.shades ? 2 : 0) + 1 + (form.lightPoly ? 1 : 0);
  const REAL* attrs =
      form.numAttrs ? static_cast<const REAL*>(list->attrs->Ops()->GetElemPtr(list->attrs, 0)) : nullptr;

  // When this reports nothing to draw, the fill state and the line colour are put back, and the
  // facing bytes of the list are not written.
  if (!ProjectClassifyVerts(self, static_cast<INT32>(list->numVerts), d.positions, d.w, &clipFlags)) {
    ResetFillState(self);
    self->lineColor = savedColor;
    return;
  }

  INT32 fronts = 0;
  REAL v[3][kMaxVertSize];
  for (INT32 k = 0; k < numPolys; ++k) {
    const PolySortKey& key = d.keys[k];
    const INT32 c = key.corner;
    const REAL intensity = PolyIntensity(key.normal[2]);
    for (INT32 j = 0; j < 3; ++j) AssembleVertex(list, d, form, attrs, c + j, tris[c + j], intensity, v[j]);
    const INT32 facing = RenderPolygon<Cell>(self, filler, v[0], v[1], v[2], form.size, clipFlags);
    // Drawing follows the sorted keys, but the facing is stored by triangle number, as the edge
    // pass walks the triangles in list order.
    d.facing[c / 3] = static_cast<UINT8>(facing);
    if (facing) ++fronts;
  }
  ResetFillState(self);

  if ((edge & (mdMAT_ANTIALIAS | mdMAT_OUTLINE)) && drawnFill != mdMAT_WIREFRAME) {
    SoftEdgeFillers<Cell> fillers = SoftChooseEdgeFillers<Cell>(self, edge, filler, clipFlags);
    // The edges come from the front faces, unless culling is off and the back faces outnumber
    // them: 4 fronts of 10 choose the back faces, 5 of 10 the front ones.
    const UINT8 chosen = (list->cull == 0 && fronts < numPolys - fronts) ? 0 : 1;
    // Edge records in list order: a key naming the edge's two vertices in
    // 64 bits (bit 0: the triangle lists the lower vertex first) and the
    // corner it starts at.
    std::vector<PolyEdgeRecord> edges;
    edges.reserve(static_cast<size_t>(numPolys) * 3u);
    for (INT32 t = 0; t < numPolys; ++t) {
      if (d.facing[t] != chosen) continue;
      for (INT32 j = 0; j < 3; ++j) {
        // Corner entries are float offsets, so dividing by 3 gives vertex numbers. The remainder
        // closes the triangle: after corner 2 comes corner 0.
        const INT32 a = tris[3 * t + j] / 3, b = tris[3 * t + (j + 1) % 3] / 3;
        edges.push_back({PolyEdgeKey(a, b), 3 * t + j});
      }
    }
    // Sorting brings two records of the same edge next to each other, whichever way round their
    // triangles list it.
    std::sort(edges.begin(), edges.end(),
              [](const PolyEdgeRecord& x, const PolyEdgeRecord& y) { return x.key < y.key; });
    self->clipFlags = clipFlags | TOP_CLIP | LEFT_CLIP | BOTTOM_CLIP | RIGHT_CLIP;
    self->lineColor = fillers.lineColor;
    for (size_t i = 0; i < edges.size(); ++i) {
      // The direction bit is shifted away before comparing. What remains single is an edge of the
      // mesh, or one whose neighbour faces the other way. Where three chosen triangles meet, two
      // records cancel and the third is drawn.
      if (i + 1 < edges.size() && (edges[i].key >> 1) == (edges[i + 1].key >> 1)) {
        ++i;  // an edge both chosen triangles share
        continue;
      }
      const INT32 c0 = edges[i].corner;
      const INT32 t = c0 / 3;
      // The next corner of the same triangle: c0 = 8 lies in triangle 2, and (8 - 6 + 1) % 3 = 0
      // leads back to corner 6.
      const INT32 c1 = 3 * t + (c0 - 3 * t + 1) % 3;
      REAL n[3];
      // The normal is worked out again because the keys now stand in depth order and cannot be
      // looked up by triangle number.
      TriangleNormal(d.positions + tris[3 * t], d.positions + tris[3 * t + 1], d.positions + tris[3 * t + 2],
                     n);
      const REAL intensity = PolyIntensity(n[2]);
      AssembleVertex(list, d, form, attrs, c0, tris[c0], intensity, v[0]);
      AssembleVertex(list, d, form, attrs, c1, tris[c1], intensity, v[1]);
      if (!SoftRenderDevice::ClipPolygonToView(self, form.size, v[0], v[1])) continue;
      // A back face runs round the other way on the screen. Swapping the ends for front faces thus
      // keeps the triangle on the same side of the edge as RasterEdge receives it.
      if (chosen == 1)
        RasterEdge<Cell>(self, batchMaps, v[1], v[0], form.size, fillers.divisionMask, fillers.line,
                         fillers.span);
      else
        RasterEdge<Cell>(self, batchMaps, v[0], v[1], form.size, fillers.divisionMask, fillers.line,
                         fillers.span);
    }
  }
  self->clipFlags = ALL_CLIP;
  self->lineColor = savedColor;
}

// RenderPolys and RenderEdges: a caller's vertex array, vertSize floats a
// vertex (the last one w).
template <class Cell>
void RenderPolysCell(SoftRenderDevice* self, rnStyle style, REAL* polys, INT32 vertSize, INT32 nPolys,
                     rnTexMap* const* maps) {
  UINT32 clipFlags = ALL_CLIP;
  // The back-cull bit wins over bit 8 when both are set; with neither, cull is 0.
  const INT32 cull = (style & mdMAT_BACK_CULL) ? -1 : ((style >> 8) & 1);
  SpanFiller<Cell> filler = SelectSpanFiller<Cell>(self, style, maps, &clipFlags, cull);
  if (SoftRenderDevice::ProjectClassifyArray(self, vertSize, 3 * nPolys, polys, &clipFlags)) {
    for (INT32 i = 0; i < nPolys; ++i) {
      // The offset is widened to 64 bits before the multiplication by vertSize, which could pass
      // the 32-bit range for large arrays.
      REAL* a = polys + int64_t{3 * i} * vertSize;
      RenderPolygon<Cell>(self, filler, a, a + vertSize, a + 2 * vertSize, vertSize, clipFlags);
    }
  }
  ResetFillState(self);
}

// The counterpart of the mesh's edge pass for edges the caller has already picked: two vertices an
// edge, with no search for shared ones.
template <class Cell>
void RenderEdgesCell(SoftRenderDevice* self, rnStyle style, REAL* edgesIn, INT32 vertSize, INT32 nEdges,
                     rnTexMap* const* maps) {
  const ctColor saved = self->lineColor;
  INT32 cull = (style & mdMAT_FRONT_CULL) ? 1 : 0;
  if (style & mdMAT_BACK_CULL) cull = -1;
  const UINT32 e = SoftEdgeBits(self, style);
  // Leaves before SelectSpanFiller has set up a fill state, so this return has nothing to undo.
  if (e == 0 || (style & mdMAT_RENDER_MASK) == mdMAT_WIREFRAME) return;
  UINT32 clipFlags = ALL_CLIP;
  SpanFiller<Cell> span =
      SelectSpanFiller<Cell>(self, (style & ~mdMAT_EDGE_MASK) | e, maps, &clipFlags, cull);
  rnTexMap* const batchMaps[3] = {self->maps[0], self->maps[1], self->maps[2]};
  if (SoftRenderDevice::ProjectClassifyArray(self, vertSize, 2 * nEdges, edgesIn, &clipFlags)) {
    // Chosen after the classification, because the division mask depends on the flags as they
    // stand then.
    SoftEdgeFillers<Cell> fillers = SoftChooseEdgeFillers<Cell>(self, e, span, clipFlags);
    self->lineColor = fillers.lineColor;
    self->clipFlags = clipFlags | TOP_CLIP | LEFT_CLIP | BOTTOM_CLIP | RIGHT_CLIP;
    REAL a[kMaxVertSize], b[kMaxVertSize];
    for (INT32 i = 0; i < nEdges; ++i) {
      const REAL* pair = edgesIn + int64_t{2 * i} * vertSize;
      // The ends are copied since the clipper and the rasteriser work on the buffers given to
      // them. vertSize must not exceed kMaxVertSize, which RenderEdges checks.
      std::copy_n(pair, vertSize, a);
      std::copy_n(pair + vertSize, vertSize, b);
      if (!SoftRenderDevice::ClipPolygonToView(self, vertSize, a, b)) continue;
      // Under back culling the ends are swapped, just as the mesh pass does for its front faces.
      if (cull == -1)
        RasterEdge<Cell>(self, batchMaps, b, a, vertSize, fillers.divisionMask, fillers.line, fillers.span);
      else
        RasterEdge<Cell>(self, batchMaps, a, b, vertSize, fillers.divisionMask, fillers.line, fillers.span);
    }
  }
  self->clipFlags = ALL_CLIP;
  ResetFillState(self);
  self->lineColor = saved;
}

// The taken maps of a slot's map array (four words; the fillers use three).
void SlotMaps(const ptr32<rnTexMap>* in, rnTexMap* out[3]) {
  // A null array gives three null maps, so a caller may leave the maps out.
  for (INT32 k = 0; k < 3; ++k) out[k] = in ? in[k].get() : nullptr;
}

// May be null; the light methods test the result before using it.
rnLightList* LightList(SoftRenderDevice* self) { return static_cast<rnLightList*>(self->lightList.get()); }

}  // namespace

// The device's flags can add smoothing or an outline to a style, but cannot take away what the
// style asks for.
UINT32 SoftEdgeBits(const SoftRenderDevice* self, rnStyle style) {
  UINT32 e = style & mdMAT_EDGE_MASK;
  if (self->renderFlags & rlFlags_ANTI_ALIAS) e |= mdMAT_ANTIALIAS;
  if (self->renderFlags & rlFlags_OUTLINE) e |= mdMAT_OUTLINE;
  return e;
}

// Outlining takes precedence: it changes the colour and drops the span filler, and the anti-alias
// bit then merely picks its smooth variant. Without it the edge is smoothed with the batch's own
// filler. The caller copies lineColor to the device and restores the old one later.
template <class Cell>
SoftEdgeFillers<Cell> SoftChooseEdgeFillers(SoftRenderDevice* self, UINT32 edge, SpanFiller<Cell> span,
                                            UINT32 clipFlags) {
  SoftEdgeFillers<Cell> f;
  f.line = FillEdgeSmooth<Cell>;
  f.span = span;
  f.divisionMask = (clipFlags & PROJECT_STS) ? 6u : 0u;
  f.lineColor = self->lineColor;
  if (edge & mdMAT_OUTLINE) {
    f.lineColor = self->outlineColor;
    f.line = (edge & mdMAT_ANTIALIAS) ? FillOutlineSmooth<Cell> : FillOutline<Cell>;
    f.span = nullptr;
  }
  return f;
}
// The template's body is in this source file, so both cell types are instantiated here for callers
// elsewhere to link with.
template SoftEdgeFillers<rnInfoCell> SoftChooseEdgeFillers<rnInfoCell>(SoftRenderDevice*, UINT32,
                                                                       SpanFiller<rnInfoCell>, UINT32);
template SoftEdgeFillers<rnDepthCell> SoftChooseEdgeFillers<rnDepthCell>(SoftRenderDevice*, UINT32,
                                                                         SpanFiller<rnDepthCell>, UINT32);

void SortPolyKeys(PolySortKey* keys, INT32 n, bool backToFront) {
  // Equal depths keep the list's order: the keys arrive in corner order, and
  // the comparison sort breaks ties by corner; the radix sort of longer
  // lists is stable, which orders them alike.
  constexpr INT32 kRadixFrom = 64;
  std::unique_ptr<PolySortKey[]> buffer;
  // The allocation may fail without throwing; the list is then sorted in place by comparison, with
  // the same result.
  if (n >= kRadixFrom) buffer.reset(new (std::nothrow) PolySortKey[static_cast<size_t>(n)]);
  if (!buffer) {
    if (backToFront)
      std::sort(keys, keys + n, [](const PolySortKey& a, const PolySortKey& b) {
        return a.depth > b.depth || (a.depth == b.depth && a.corner < b.corner);
      });
    else
      std::sort(keys, keys + n, [](const PolySortKey& a, const PolySortKey& b) {
        return a.depth < b.depth || (a.depth == b.depth && a.corner < b.corner);
      });
    return;
  }
  // Depths as unsigned words in the order of the floats (both zeros alike;
  // the keys hold no NaN), complemented for the farthest first.
  auto word = [backToFront](REAL depth) {
    UINT32 bits;
    std::memcpy(&bits, &depth, sizeof bits);
    // Minus zero would otherwise map just below plus zero and break the tie with it, which the
    // comparison sort leaves to the corners.
    if (depth == 0.0f) bits = 0;
    // Positive floats get their top bit set and negative ones are inverted: -1 becomes 0x407FFFFF,
    // 1 becomes 0xBF800000 and 2 becomes 0xC0000000, so the unsigned order is the float order.
    // Complementing for the farthest first, rather than reversing the result, keeps ties in list
    // order.
    const UINT32 ordered = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
    return backToFront ? ~ordered : ordered;
  };
  // One pass counts the four bytes together. The counts stay right after the keys have moved, as
  // they do not depend on the order.
  UINT32 counts[4][256] = {};
  for (INT32 i = 0; i < n; ++i) {
    const UINT32 w = word(keys[i].depth);
    for (INT32 b = 0; b < 4; ++b) ++counts[b][(w >> (8 * b)) & 0xFF];
  }
  PolySortKey* from = keys;
  PolySortKey* to = buffer.get();
  for (INT32 b = 0; b < 4; ++b) {
    UINT32(&count)[256] = counts[b];
    // A byte every key shares moves nothing.
    if (count[(word(from[0].depth) >> (8 * b)) & 0xFF] == static_cast<UINT32>(n)) continue;
    UINT32 start = 0;
    // Turns the counts into starting places: 3, 0, 2 become 0, 3, 3.
    for (UINT32& c : count) {
      const UINT32 here = c;
      c = start;
      start += here;
    }
    // Going through the keys from the front keeps those with equal bytes in their order, and the
    // passes over the higher bytes rely on that.
    for (INT32 i = 0; i < n; ++i) to[count[(word(from[i].depth) >> (8 * b)) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  // An odd number of passes that moved keys leaves the result in the buffer, so it is copied back.
  if (from != keys) std::copy_n(from, n, keys);
}

uint64_t PolyEdgeKey(INT32 a, INT32 b) {
  // Vertices 2 and 5 give 5 in the upper word and 5 (2 * 2 + 1) in the lower; listed as 5 and 2
  // the lower word is 4. Vertex numbers must not be negative: below 2^31 the doubled lower one
  // cannot reach the upper word.
  const uint64_t lo = static_cast<UINT32>(std::min(a, b)), hi = static_cast<UINT32>(std::max(a, b));
  return (hi << 32) | (lo << 1) | (a < b ? 1u : 0u);
}

// The check SortTriangles makes before drawing, on which the unchecked indexing in ListData and
// AssembleVertex rests.
BOOL PolyListDrawable(const rnPolyList* list) {
  if (!list || !list->triangles) return FALSE;
  const uint64_t numPolys = list->numPolys, numVerts = list->numVerts, numShade = list->numShadeInfo;
  // The data the device reads behind the header must lie inside the list.
  const uint64_t need = sizeof(rnPolyList) + rnPolyList::RoundVerts(static_cast<UINT32>(numVerts)) * 12ull +
                        numShade * 16u + numVerts * 4u + numPolys * 25u;
  if (numVerts > 0x3FFFFFFF || numPolys > 0x3FFFFFFF || numShade > 0x3FFFFFFF || need > list->size)
    return FALSE;
  const uArray* tris = list->triangles;
  if (ArrayBytes(tris) < static_cast<int64_t>(numPolys * 12u)) return FALSE;
  // Negative counts must go before the next test, which multiplies numAttrs as an unsigned number.
  if (list->numAttrs < 0 || list->numAttrs > kMaxVertSize) return FALSE;
  if (list->attrs && list->numAttrs > 0 &&
      ArrayBytes(list->attrs) < static_cast<int64_t>(numPolys * 3u * list->numAttrs * 4u))
    return FALSE;
  // Shade entries are indexed by corner or by vertex, so there must be as many as the larger index
  // in use requires.
  if (numShade > 0 && numShade < (list->shadeByCorner > 0 ? 3 * numPolys : numVerts)) return FALSE;
  const INT32 numAttrs = list->attrs ? list->numAttrs : 0;
  // The last 2 are w and the intensity. The intensity's room is counted in advance, as the filler
  // that decides on it has not been selected yet.
  if (3 + numAttrs + (numShade ? 2 : 0) + 2 > kMaxVertSize) return FALSE;
  const auto* t = static_cast<const INT32*>(uArray::GetElemPtr(const_cast<uArray*>(tris), 0));
  // Entries are float offsets to the start of a position: with 5 vertices 0, 3, 6, 9 and 12 pass,
  // while 4 and 15 do not.
  for (uint64_t i = 0; i < 3 * numPolys; ++i)
    if (t[i] < 0 || static_cast<uint64_t>(t[i]) >= 3 * numVerts || t[i] % 3 != 0) return FALSE;
  return TRUE;
}

void SoftRenderDevice::RenderPolyList(rnRender* render, rnStyle style, rnPolyList* list) {
  SoftRenderDevice* self = Of(render);
  spInstance* host = HostOfPool(PoolOf(self));
  // Timers run before the drawing starts, and the list is checked in SortTriangles after them, so
  // the check sees the list as they leave it.
  if (taskSvc* tasks = host ? host->GetTask() : nullptr) tasks->Ops()->RunTimers(tasks);
  SortTriangles(self, style, list);
}

void SoftRenderDevice::SortTriangles(SoftRenderDevice* self, rnStyle style, rnPolyList* list) {
  if (!PolyListDrawable(list) || list->numPolys == 0) return;
  if (SoftDepthCells(self))
    SortTrianglesCell<rnDepthCell>(self, style, list);
  else
    SortTrianglesCell<rnInfoCell>(self, style, list);
}

void SoftRenderDevice::RenderPolys(rnRender* render, rnStyle style, REAL* polys, INT32 vertSize, INT32 nPolys,
                                   ptr32<rnTexMap>* mapsIn) {
  SoftRenderDevice* self = Of(render);
  // The limit on nPolys keeps 3 * nPolys, the vertex count passed on, at 402653181 or less and so
  // within 32 bits.
  if (!polys || vertSize < 3 || vertSize > kMaxVertSize || nPolys <= 0 || nPolys > 0x7FFFFFF) return;
  rnTexMap* maps[3];
  SlotMaps(mapsIn, maps);
  if (SoftDepthCells(self))
    RenderPolysCell<rnDepthCell>(self, style, polys, vertSize, nPolys, maps);
  else
    RenderPolysCell<rnInfoCell>(self, style, polys, vertSize, nPolys, maps);
}

void SoftRenderDevice::RenderEdges(rnRender* render, rnStyle style, REAL* edges, INT32 vertSize, INT32 nEdges,
                                   ptr32<rnTexMap>* mapsIn) {
  SoftRenderDevice* self = Of(render);
  if (!edges || vertSize < 3 || vertSize > kMaxVertSize || nEdges <= 0 || nEdges > 0x7FFFFFF) return;
  rnTexMap* maps[3];
  SlotMaps(mapsIn, maps);
  if (SoftDepthCells(self))
    RenderEdgesCell<rnDepthCell>(self, style, edges, vertSize, nEdges, maps);
  else
    RenderEdgesCell<rnInfoCell>(self, style, edges, vertSize, nEdges, maps);
}

// Appends one light to the frame's list; without a list, its array, attributes or a matrix nothing
// is added. The record is made for the pixel-shading flag as it stands now.
void SoftRenderDevice::LightObjBind(rnRender* render, const mdLightAttributes* attrs, const fxMat4* mat) {
  SoftRenderDevice* self = Of(render);
  rnLightList* list = LightList(self);
  if (!list || !list->lights || !attrs || !mat) return;
  const rnLightRecord r =
      LightRecordOf(attrs, mat, (self->renderFlags & rlFlags_PIXEL_SHADING) ? TRUE : FALSE);
  // The array that AddElem returns takes the place of the old one in the list.
  list->lights = list->lights->AddElem(&r, nullptr);
}

void SoftRenderDevice::LightViewBind(rnRender* render, const mdLightModelAttributes* attrs) {
  SoftRenderDevice* self = Of(render);
  // Cleared first and set again below if fog or lights are active, so a missing list or missing
  // attributes leave shading off.
  self->renderFlags &= ~static_cast<UINT32>(rlFlags_NEED_SHADING);
  rnLightList* list = LightList(self);
  if (!list || !attrs) return;
  if (attrs->fogActive) {
    list->unused0 |= kLightListFog;
    // The bits of the floats are copied into the list's words without conversion. The fog colour
    // is reduced to the mean of its channels: 0.3, 0.6 and 0.9 give 0.6.
    std::memcpy(&list->unused2[0], &attrs->fogBounds[0], 4);
    std::memcpy(&list->unused2[1], &attrs->fogBounds[1], 4);
    const REAL mean = (attrs->fogColor[0] + attrs->fogColor[1] + attrs->fogColor[2]) / 3.0f;
    std::memcpy(&list->unused2[2], &mean, 4);
    self->renderFlags |= rlFlags_NEED_SHADING;
  } else {
    // Just the flag is cleared; the old bounds and mean stay in the list.
    list->unused0 &= ~kLightListFog;
  }
  if (attrs->lightsActive) {
    list->unused0 |= kLightListLights;
    self->renderFlags |= rlFlags_NEED_SHADING;
  } else {
    list->unused0 &= ~kLightListLights;
  }
}

void SoftRenderDevice::LightUpdateMap(rnRender* render, void* mapH, const mdMaterialAttrs* attrs,
                                      const REAL* pos) {
  SoftRenderDevice* self = Of(render);
  rnLightList* list = LightList(self);
  auto* map = static_cast<rnTexMap*>(mapH);
  // The map is tested with SoftLiveMap before its flags are read or its texels shaded.
  if (!list || !map || !attrs || !pos || !SoftLiveMap(self, map)) return;
  ShadeSphereMap(list, map, attrs, pos, TRUE);
  // The update flag is added after the shading, with the map's other flags kept.
  map->SetFlags(map->Flags() | txUpdate);
}
