// The pieces of the software device's mesh drawing and texture binding that
// its files and tests share: the sort key and edge record of a poly list,
// the checks a list and a map pass before they are drawn, the texture node
// that holds a map's reduced levels, and the light list's own words.
#pragma once

#include <cstdint>

#include "core/render/SoftRenderDevice.h"
#include "core/render/rnSpan.h"
#include "core/texture/rnLightList.h"

struct rnPolyList;
struct rnTexMap;

// A triangle's sort key (six words): its depth, its first corner (3 x the
// triangle's index), its unit face normal and a word not used.
struct PolySortKey {
  REAL depth;
  INT32 corner;
  REAL normal[3];
  UINT32 unused;
};
static_assert(sizeof(PolySortKey) == 24);

// Sorts n keys by depth, nearest first or (backToFront) farthest first;
// equal depths keep the list's order.
void SortPolyKeys(PolySortKey* keys, INT32 n, bool backToFront);

// An edge of the edge pass: the two vertex numbers in one 64-bit key (the
// larger above bit 32, the smaller from bit 1, bit 0 set when the triangle
// lists the smaller first), and the corner the edge starts at.
struct PolyEdgeRecord {
  uint64_t key;
  INT32 corner;
};
uint64_t PolyEdgeKey(INT32 a, INT32 b);

// Whether the device can draw a list: its counts fit its size, its
// triangle array holds numPolys triangles of vertex offsets below
// 3 x numVerts, its attribute array holds numAttrs floats a corner and it
// has a shade entry for every vertex (or corner). A list that fails draws
// nothing.
BOOL PolyListDrawable(const rnPolyList* list);

// Whether the device's cells are the software render component's depth
// cells (4 bytes) rather than info and depth.
inline bool SoftDepthCells(const SoftRenderDevice* self) { return self->infoBuffer.cellSize == 4; }

// The edge bits of a style with the device's anti-alias and outline flags.
UINT32 SoftEdgeBits(const SoftRenderDevice* self, rnStyle style);

// The fillers of an edge pass: the edge filler with the span filler, or an
// outline filler alone in outlineColor.
template <class Cell>
struct SoftEdgeFillers {
  LineFiller<Cell> line;
  SpanFiller<Cell> span;
  UINT32 divisionMask;
  ctColor lineColor;
};
template <class Cell>
SoftEdgeFillers<Cell> SoftChooseEdgeFillers(SoftRenderDevice* self, UINT32 edge, SpanFiller<Cell> span,
                                            UINT32 clipFlags);

// The light list's flag word: kLightListFog and kLightListLights
// (rnLightList.h).

// The texture node: one per map whose reduced levels the device keeps, in
// the device's textureList (new nodes in front). The level area follows the
// three words: a level of w x h texels starts at its word w x h / 2.
struct rnTexNode {
  ptr32<rnTexNode> next;
  ptr32<rnTexNode> prev;
  ptr32<rnTexMap> map;
  UINT32* Levels() { return reinterpret_cast<UINT32*>(this + 1); }
};
static_assert(sizeof(rnTexNode) == 12);
constexpr UINT32 kTexNodeTag = FourCC("rTxN");

// The bytes of the level area a width x height map needs (64-bit).
uint64_t TexNodeLevelBytes(INT32 width, INT32 height);

// Whether map is a live texture map of the device's heap (an engine block
// with the object flag, a reference and the class "rnTexMap").
BOOL SoftLiveMap(SoftRenderDevice* self, const void* map);
// The map's node when txRef is a live node of this device's list for this
// map, else none.
rnTexNode* SoftMapNode(SoftRenderDevice* self, rnTexMap* map);
