// rnPolyList: the poly list a mesh hands to the render device. The device
// reserves it in its per-frame object memory (AllocPolylist), clears the
// 33-word header and writes size and counts; the mesh fills the rest of the
// header and the data behind it; the device fills its own four words when
// it draws the list. One layout shared by the scene and every device.
//
// Data after the header: round8(numVerts) positions of three REALs (view
// space), then numShadeInfo shade entries of four REALs. The software
// device keeps its per-frame data behind those: one word per vertex (the
// projection factor w, which a vertex carries as its last float), numPolys
// sort keys of six words and one facing byte per triangle; AllocPolylist's
// size holds all of it.
#pragma once

#include <cstddef>

#include "core/render/ctColor.h"
#include "generic/ptr32.h"

struct uArray;
struct rnTexMap;

struct rnPolyList {
  UINT32 reserved;          // 0
  UINT32 size;              // device: bytes of the whole list
  INT32 mapNumber;          // the geometry's textureIndex: the material map to draw with
  ctColor color;            // list colour, (255, 255, 255, 0)
  ptr32<rnTexMap> map0;     // first texture map, set by the material
  UINT32 numPolys;          // device: triangles
  UINT32 numVerts;          // device: vertices
  UINT32 numShadeInfo;      // device: shade entries
  INT32 numAttrs;           // attribute REALs per corner (texture coordinates), 0 for none
  ptr32<uArray> triangles;  // INT32[3] per triangle: vertex index x 3
  ptr32<uArray> attrs;      // numAttrs REALs per corner in triangle order, or none
  REAL shadeLevel;          // 0.4; no device of ours reads it
  INT32 clipMask;           // 0x3F: the clip planes that apply (ALL_CLIP)
  UINT32 filter;            // low 16 bits: texture filter (1 point, 2 bilinear, 4 trilinear, 8 anisotropic)
  UINT32 spare14;           // the geometry words nothing fills yet: 0
  INT32 cull;               // 1 front faces only, -1 back faces only, else both
  UINT32 spare16[4];
  ptr32<uArray> attrsInUse;  // device: attrs as drawn
  ptr32<INT32> trianglePtr;  // device: first element of triangles
  ptr32<REAL> positionPtr;   // device: the data start
  ptr32<REAL> shadePtr;      // device: first shade entry
  UINT32 spare24[5];
  ptr32<rnTexMap> map1;  // second map: the light map, or none
  UINT32 spare30;
  INT32 shadeByCorner;  // above 0: shade entries per triangle corner, else per vertex
  UINT32 spare32;

  // Vertex positions start right after the header; shade entries follow the
  // vertex count raised to a multiple of 8.
  static UINT32 RoundVerts(UINT32 n) { return (n + 7u) & ~7u; }
  REAL* Positions() { return reinterpret_cast<REAL*>(this + 1); }
  REAL* Shades() { return Positions() + RoundVerts(numVerts) * 3u; }
};
static_assert(sizeof(rnPolyList) == 132);
static_assert(offsetof(rnPolyList, map0) == 16 && offsetof(rnPolyList, numPolys) == 20 &&
              offsetof(rnPolyList, numAttrs) == 32 && offsetof(rnPolyList, triangles) == 36 &&
              offsetof(rnPolyList, attrs) == 40 && offsetof(rnPolyList, filter) == 52 &&
              offsetof(rnPolyList, cull) == 60 && offsetof(rnPolyList, attrsInUse) == 80 &&
              offsetof(rnPolyList, shadePtr) == 92 && offsetof(rnPolyList, map1) == 116 &&
              offsetof(rnPolyList, shadeByCorner) == 124);
