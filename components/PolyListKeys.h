// What the hardware render devices share of drawing a poly list: the
// check that a list's counts, arrays and offsets lie inside what it holds,
// and the depth keys behind its shade entries (one 8-byte key per
// triangle: the depth, then the triangle's first corner).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/objects/uArray.h"
#include "core/render/rnPolyList.h"
#include "core/render/rnRender.h"
#include "core/texture/rnTexMap.h"

namespace poly_list {

struct SortKey {
  REAL depth;
  INT32 corner;  // 3 x the triangle's number
};
static_assert(sizeof(SortKey) == 8);

inline int64_t ArrayBytes(const uArray* a) {
  if (!a || a->numElems < 0 || a->elemSize <= 0) return 0;
  return int64_t{a->numElems} * a->elemSize;
}

// The values a corner of the list carries: its position, its attributes
// and, with shade entries, two sphere-map coordinates.
inline INT32 CornerValues(const rnPolyList* list) {
  const INT32 attrs = list->attrs ? list->numAttrs : 0;
  return 3 + attrs + (list->numShadeInfo ? 2 : 0);
}

// Whether a device can draw the list: its data and the keys lie inside its
// size, its triangles name its vertices, its attributes and shade entries
// are there for every corner, and a corner's values number at most
// `maxCornerValues`.
inline BOOL Drawable(const rnPolyList* list, INT32 maxCornerValues) {
  if (!list || !list->triangles) return FALSE;
  const uint64_t numPolys = list->numPolys, numVerts = list->numVerts, numShade = list->numShadeInfo;
  if (numVerts > 0x3FFFFFFF || numPolys > 0x3FFFFFFF || numShade > 0x3FFFFFFF) return FALSE;
  const uint64_t need = sizeof(rnPolyList) + rnPolyList::RoundVerts(static_cast<UINT32>(numVerts)) * 12ull +
                        numShade * 16u + numPolys * sizeof(SortKey);
  if (need > list->size) return FALSE;
  if (ArrayBytes(list->triangles) < static_cast<int64_t>(numPolys * 12u)) return FALSE;
  if (list->numAttrs < 0 || list->numAttrs > 0x10000) return FALSE;
  if (list->attrs && list->numAttrs > 0 &&
      ArrayBytes(list->attrs) < static_cast<int64_t>(numPolys * 3u * list->numAttrs * 4u))
    return FALSE;
  if (numShade > 0 && numShade < (list->shadeByCorner > 0 ? 3 * numPolys : numVerts)) return FALSE;
  if (CornerValues(list) > maxCornerValues) return FALSE;
  const auto* t = static_cast<const INT32*>(uArray::GetElemPtr(list->triangles.get(), 0));
  for (uint64_t i = 0; i < 3 * numPolys; ++i)
    if (t[i] < 0 || static_cast<uint64_t>(t[i]) >= 3 * numVerts || t[i] % 3 != 0) return FALSE;
  return TRUE;
}

// The list's keys, behind its shade entries.
inline SortKey* KeysOf(rnPolyList* list) {
  return reinterpret_cast<SortKey*>(list->Shades() + size_t{list->numShadeInfo} * 4u);
}

// Fills the keys: for each triangle with the unit normal n of
// (b - a) x (c - a) ((0, 0, 1) for a degenerate one), depth =
// zmin + (n.z + 1) / 2 x (zmax - zmin), and sorts them far to near when a
// map has alpha, near to far when the first map has a bump or shade map;
// otherwise the list's order stays.
inline void FillKeys(rnPolyList* list) {
  const INT32 numPolys = static_cast<INT32>(list->numPolys);
  const auto* tris = static_cast<const INT32*>(uArray::GetElemPtr(list->triangles.get(), 0));
  const REAL* positions = list->Positions();
  SortKey* keys = KeysOf(list);
  for (INT32 i = 0; i < numPolys; ++i) {
    const REAL* p[3] = {positions + tris[3 * i], positions + tris[3 * i + 1], positions + tris[3 * i + 2]};
    const REAL u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const REAL v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const REAL nx = u[1] * v[2] - u[2] * v[1], ny = u[2] * v[0] - u[0] * v[2], nz = u[0] * v[1] - u[1] * v[0];
    const REAL len = std::sqrt(nx * nx + ny * ny + nz * nz);
    const REAL z = len >= 0.00001f ? nz / len : 1.0f;
    const REAL lo = std::min({p[0][2], p[1][2], p[2][2]}), hi = std::max({p[0][2], p[1][2], p[2][2]});
    keys[i] = SortKey{lo + (z + 1.0f) * 0.5f * (hi - lo), 3 * i};
  }
  const rnTexMap* map0 = list->map0.get();
  const rnTexMap* map1 = list->map1.get();
  const auto hasAlpha = [](const rnTexMap* m) { return m && (m->Flags() & txHasAlpha); };
  if (hasAlpha(map0) || hasAlpha(map1))
    std::stable_sort(keys, keys + numPolys,
                     [](const SortKey& a, const SortKey& b) { return a.depth > b.depth; });
  else if (map0 && (map0->Flags() & (txHasBump | txHasShadeMap)))
    std::stable_sort(keys, keys + numPolys,
                     [](const SortKey& a, const SortKey& b) { return a.depth < b.depth; });
}

// The mask styles: near-black texels are keyed out (mask mode).
inline BOOL MaskStyle(INT32 style) {
  switch (style & mdMAT_RENDER_MASK) {
    case mdMAT_MASK_MAP:
    case mdMAT_MASK_PROJ:
    case mdMAT_UNUSED2:
    case mdMAT_SPHERE_MASK_MAP:
    case mdMAT_SPHERE_MASK_PROJ:
      return TRUE;
    default:
      return FALSE;
  }
}

// Styles that get no outline pass: the mask, wireframe and sphere-mask
// styles.
inline bool OutlinedStyle(INT32 style) {
  switch (style & mdMAT_RENDER_MASK) {
    case mdMAT_MASK_MAP:
    case mdMAT_MASK_PROJ:
    case mdMAT_WIREFRAME:
    case mdMAT_SPHERE_MASK_MAP:
    case mdMAT_SPHERE_MASK_PROJ:
      return false;
    default:
      return true;
  }
}

}  // namespace poly_list
