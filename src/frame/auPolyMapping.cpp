// The texture mapping of mesh units: the mapping styles (planar and box
// projections through tiles, cylinders, explicit packing of every triangle
// into a piece of the texture), the coordinate repairs (whole-unit shifts,
// growing or shrinking every triangle in the texture), copying coordinates
// between meshes, laying the splay out like the texture and reading the
// texel under a world point.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/kernel/mmHeap.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spSlots.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/Poly.h"
#include "core/texture/rnTexMap.h"
#include "frame/auPoly.h"
#include "script/scMachine.h"

// The operations, in a namespace of their own: the unity build joins this
// file with the other units'.
namespace poly_mapping {

// The update reason of a changed shape.
constexpr INT32 kUpdGeometry = 3;

// The widening of the box on each side, as a share of its size, and the
// narrowest extent that still gets a scale.
constexpr REAL kBoxMargin = 0.01f;
constexpr REAL kTinyExtent = 0.00001f;
constexpr REAL kDegrees = 57.29578f;
constexpr REAL kTurnsPerDegree = 0.0027777778f;
// How far one unit of OffsetPolySts moves an edge (1 / 256), and the sine
// below which two edges count as parallel.
constexpr REAL kOffsetStep = -0.00390625f;
constexpr REAL kParallel = 0.00001f;
// Texture coordinates beyond this size keep no fraction in a REAL:
// FixInterps leaves them as they are.
constexpr double kLargestShifted = 16777216.0;

// A tile of the table: offset (s, t), scale (s, t), normal, the axes of s
// and t. The stored scale stands where a tile takes it.
struct TileRow {
  REAL offset[2];
  REAL scale[2];
  REAL normal[3];
  INT32 stMap[2];
};

// clang-format off
// Styles 6 to 14: the tiles at their own scales.
constexpr TileRow kTopFront[] = {
    // offset       scale          normal          s  t
    {{0.0f, 0.0f}, {0.5f, 1.0f}, { 0,  1,  0}, {2, 0}},
    {{0.5f, 0.0f}, {0.5f, 1.0f}, { 0,  0,  1}, {0, 1}},
    {{0.0f, 0.0f}, {0.5f, 1.0f}, { 0, -1,  0}, {2, 0}},
    {{0.5f, 0.0f}, {0.5f, 1.0f}, { 0,  0, -1}, {0, 1}},
};
constexpr TileRow kTopSide[] = {
    {{0.0f, 0.0f}, {0.5f, 1.0f}, { 0,  1,  0}, {2, 0}},
    {{0.5f, 0.0f}, {0.5f, 1.0f}, { 1,  0,  0}, {2, 1}},
    {{0.0f, 0.0f}, {0.5f, 1.0f}, { 0, -1,  0}, {2, 0}},
    {{0.5f, 0.0f}, {0.5f, 1.0f}, {-1,  0,  0}, {2, 1}},
};
constexpr TileRow kFrontSide[] = {
    {{0.5f, 0.0f}, {0.5f, 1.0f}, { 1,  0,  0}, {2, 1}},
    {{0.5f, 0.0f}, {0.5f, 1.0f}, {-1,  0,  0}, {2, 1}},
    {{0.0f, 0.0f}, {0.5f, 1.0f}, { 0,  0,  1}, {0, 1}},
    {{0.0f, 0.0f}, {0.5f, 1.0f}, { 0,  0, -1}, {0, 1}},
};
constexpr TileRow kFrontBack[] = {
    {{0.0f, 0.0f}, {0.5f, 1.0f}, { 0,  0,  1}, {0, 1}},
    {{0.5f, 0.0f}, {0.5f, 1.0f}, { 0,  0, -1}, {0, 1}},
};
constexpr TileRow kTopBottom[] = {
    {{0.0f, 0.0f}, {0.5f, 1.0f}, { 0,  1,  0}, {2, 0}},
    {{0.5f, 0.0f}, {0.5f, 1.0f}, { 0, -1,  0}, {2, 0}},
};
constexpr TileRow kTopFrontBottomBack[] = {
    {{0.0f, 0.0f}, {0.5f, 0.5f}, { 0,  1,  0}, {2, 0}},
    {{0.5f, 0.0f}, {0.5f, 0.5f}, { 0,  0,  1}, {0, 1}},
    {{0.0f, 0.5f}, {0.5f, 0.5f}, { 0, -1,  0}, {2, 0}},
    {{0.5f, 0.5f}, {0.5f, 0.5f}, { 0,  0, -1}, {0, 1}},
};
constexpr TileRow kTopRightBottomLeft[] = {
    {{0.0f, 0.0f}, {0.5f, 0.5f}, { 0,  1,  0}, {2, 0}},
    {{0.5f, 0.0f}, {0.5f, 0.5f}, { 1,  0,  0}, {2, 1}},
    {{0.0f, 0.5f}, {0.5f, 0.5f}, { 0, -1,  0}, {2, 0}},
    {{0.5f, 0.5f}, {0.5f, 0.5f}, {-1,  0,  0}, {2, 1}},
};
constexpr TileRow kFrontRightBackLeft[] = {
    {{0.0f, 0.0f}, {0.5f, 0.5f}, { 0,  0,  1}, {0, 1}},
    {{0.5f, 0.0f}, {0.5f, 0.5f}, { 1,  0,  0}, {2, 1}},
    {{0.0f, 0.5f}, {0.5f, 0.5f}, { 0,  0, -1}, {0, 1}},
    {{0.5f, 0.5f}, {0.5f, 0.5f}, {-1,  0,  0}, {2, 1}},
};
// The thirds are the values 0.3333 and 0.6666 themselves, not 1/3 and 2/3.
constexpr TileRow kCubic[] = {
    {{0.0f, 0.0f},    {0.5f, 0.3333f}, { 1,  0,  0}, {2, 1}},
    {{0.5f, 0.0f},    {0.5f, 0.3333f}, {-1,  0,  0}, {2, 1}},
    {{0.0f, 0.3333f}, {0.5f, 0.3333f}, { 0,  1,  0}, {0, 2}},
    {{0.5f, 0.3333f}, {0.5f, 0.3333f}, { 0, -1,  0}, {0, 2}},
    {{0.0f, 0.6666f}, {0.5f, 0.3333f}, { 0,  0,  1}, {0, 1}},
    {{0.5f, 0.6666f}, {0.5f, 0.3333f}, { 0,  0, -1}, {0, 1}},
};
// Styles 2 to 5: at (0, 0), at the stored scales (their sizes).
constexpr TileRow kTop[] = {{{0, 0}, {0, 0}, {0, 1, 0}, {0, 2}}};
constexpr TileRow kFront[] = {{{0, 0}, {0, 0}, {0, 0, 1}, {0, 1}}};
constexpr TileRow kSide[] = {{{0, 0}, {0, 0}, {1, 0, 0}, {2, 1}}};
constexpr TileRow kCubicOne[] = {
    {{0, 0}, {0, 0}, { 1,  0,  0}, {2, 1}},
    {{0, 0}, {0, 0}, {-1,  0,  0}, {2, 1}},
    {{0, 0}, {0, 0}, { 0,  1,  0}, {0, 2}},
    {{0, 0}, {0, 0}, { 0, -1,  0}, {0, 2}},
    {{0, 0}, {0, 0}, { 0,  0,  1}, {0, 1}},
    {{0, 0}, {0, 0}, { 0,  0, -1}, {0, 1}},
};
// clang-format on

struct TileTable {
  const TileRow* rows;
  INT32 count;
  BOOL storedScale;  // the tiles take |stored scale|
};

template <size_t N>
constexpr TileTable Tiles(const TileRow (&rows)[N], BOOL storedScale) {
  return {rows, static_cast<INT32>(N), storedScale};
}

// The tiles of styles 2 to 14; none for the others.
TileTable TilesOfStyle(INT32 style) {
  switch (style) {
    case frMAT_TOP_MAP:
      return Tiles(kTop, TRUE);
    case frMAT_FRONT_MAP:
      return Tiles(kFront, TRUE);
    case frMAT_SIDE_MAP:
      return Tiles(kSide, TRUE);
    case frMAT_CUBIC_ONE:
      return Tiles(kCubicOne, TRUE);
    case frMAT_TOP_FRONT_MAP:
      return Tiles(kTopFront, FALSE);
    case frMAT_TOP_SIDE_MAP:
      return Tiles(kTopSide, FALSE);
    case frMAT_FRONT_SIDE_MAP:
      return Tiles(kFrontSide, FALSE);
    case frMAT_FRONT_BACK_MAP:
      return Tiles(kFrontBack, FALSE);
    case frMAT_TOP_BOTTOM_MAP:
      return Tiles(kTopBottom, FALSE);
    case frMAT_TFBB_MAP:
      return Tiles(kTopFrontBottomBack, FALSE);
    case frMAT_TRBL_MAP:
      return Tiles(kTopRightBottomLeft, FALSE);
    case frMAT_FRBL_MAP:
      return Tiles(kFrontRightBackLeft, FALSE);
    case frMAT_CUBIC_MAP:
      return Tiles(kCubic, FALSE);
    default:
      return {nullptr, 0, FALSE};
  }
}

// --- Styles

// A non-zero style or scale in info replaces the stored one; then the
// stored style makes the coordinates.
void SetSTMapping(auPolyBase* self, const mapInfo* info) {
  mapInfo& stored = self->itsMappingInfo;
  if (info) {
    const mapInfo given = *info;
    if (given.style != frMAT_UNUSED) stored.style = given.style;
    if (given.scale[0] != 0.0f) stored.scale[0] = given.scale[0];
    if (given.scale[1] != 0.0f) stored.scale[1] = given.scale[1];
  }
  const auPolyBaseMethods* ops = self->PolyOps();
  switch (stored.style) {
    case frMAT_EXPLICIT_MAP:
      ops->SortPolyIndex(self);
      ops->MapExplicit(self);
      return;
    case frMAT_CYLINDER_X_MAP:
      ops->MapCylinder(self, 0, 2, 1);
      return;
    case frMAT_CYLINDER_Y_MAP:
      ops->MapCylinder(self, 1, 2, 0);
      return;
    case frMAT_CYLINDER_Z_MAP:
      ops->MapCylinder(self, 2, 1, 0);
      return;
    default:
      break;
  }
  const TileTable table = TilesOfStyle(stored.style);
  if (!table.rows) return;
  std::vector<mapTile> tiles(static_cast<size_t>(table.count));
  for (INT32 i = 0; i < table.count; ++i) {
    const TileRow& row = table.rows[i];
    mapTile& tile = tiles[static_cast<size_t>(i)];
    for (INT32 k = 0; k < 2; ++k) {
      tile.offset[k] = row.offset[k];
      tile.scale[k] = table.storedScale ? std::fabs(stored.scale[k]) : row.scale[k];
      tile.stMap[k] = row.stMap[k];
    }
    for (INT32 k = 0; k < 3; ++k) tile.normal[k] = row.normal[k];
  }
  ops->MapCubic(self, tiles.data(), table.count);
}

// The splay box the projections share: widened by a hundredth of its size
// on every side, its centre and the inverse of each extent (0 for a flat
// one).
struct SplayBox {
  fxVect3 centre;
  fxVect3 inv;
};

SplayBox WidenedBox(auPolyBase* self) {
  fxCubeBounds cube{};
  self->GeoOps()->GetCubicBounds(self, &cube);
  const REAL mins[3] = {cube.minx, cube.miny, cube.minz};
  const REAL maxs[3] = {cube.maxx, cube.maxy, cube.maxz};
  SplayBox box{};
  for (INT32 i = 0; i < 3; ++i) {
    const REAL margin = (maxs[i] - mins[i]) * kBoxMargin;
    const REAL lo = mins[i] - margin;
    const REAL hi = maxs[i] + margin;
    box.inv[i] = std::fabs(hi - lo) < kTinyExtent ? 0.0f : 1.0f / (hi - lo);
    box.centre[i] = (lo + hi) * 0.5f;
  }
  return box;
}

// Holds the mesh at edit level 5, where the vertex positions read are the
// splay positions, and puts the level back.
class AtSplayLevel {
 public:
  explicit AtSplayLevel(auPolyBase* self) : self_(self), level_(self->editLevel) {
    if (level_ != geoSubEditSplay) self_->GeoOps()->SetEditLevel(self_, geoSubEditSplay);
  }
  ~AtSplayLevel() {
    if (level_ != geoSubEditSplay) self_->GeoOps()->SetEditLevel(self_, level_);
  }
  AtSplayLevel(const AtSplayLevel&) = delete;
  AtSplayLevel& operator=(const AtSplayLevel&) = delete;

 private:
  auPolyBase* self_;
  INT32 level_;
};

void VertexPoint(auPolyBase* self, INT32 index, fxVect3 out) {
  vertInfo v{index, {}, {}};
  self->PolyOps()->GetVertInfo(self, &v);
  for (INT32 i = 0; i < 3; ++i) out[i] = v.point[i];
}

// Calls visit with the info of every polygon of the mesh, in index order
// (the count taken once, before the first).
template <class Visit>
void ForEachPoly(auPolyBase* self, Visit&& visit) {
  const auPolyBaseMethods* ops = self->PolyOps();
  const INT32 n = ops->GetNumPolys(self);
  for (INT32 p = 0; p < n; ++p) {
    polyInfo info{};
    info.index = p;
    ops->GetPolyInfo(self, &info);
    visit(info);
  }
}

// Each triangle takes the tile whose normal lies nearest its plane's (the
// first of equal ones) and projects its corners' splay positions onto it.
void MapCubic(auPolyBase* self, const mapTile* tiles, INT32 nTiles) {
  if (!tiles || nTiles <= 0) return;
  const AtSplayLevel atSplay(self);
  const SplayBox box = WidenedBox(self);
  const auPolyBaseMethods* ops = self->PolyOps();
  ForEachPoly(self, [&](polyInfo& info) {
    auPlaneEq plane;
    ops->GetPolyPlaneEq(self, &info, &plane);
    const mapTile* tile = nullptr;
    REAL best = -2.0f;
    for (INT32 i = 0; i < nTiles; ++i) {
      const REAL dot =
          tiles[i].normal[0] * plane[0] + tiles[i].normal[1] * plane[1] + tiles[i].normal[2] * plane[2];
      if (dot > best) {
        best = dot;
        tile = &tiles[i];
      }
    }
    if (!tile) return;
    const INT32 sAxis = std::clamp<INT32>(tile->stMap[0], 0, 2);
    const INT32 tAxis = std::clamp<INT32>(tile->stMap[1], 0, 2);
    const INT32 corners = std::min<INT32>(info.nVerts, auMaxPolyCorners);
    for (INT32 c = 0; c < corners; ++c) {
      fxVect3 pos;
      VertexPoint(self, info.vertInd[c], pos);
      fxVect3 q;
      for (INT32 i = 0; i < 3; ++i) q[i] = (pos[i] - box.centre[i]) * box.inv[i];
      const fxPair st = {(q[sAxis] + 0.5f) * tile->scale[0] + tile->offset[0],
                         1.0f - ((q[tAxis] + 0.5f) * tile->scale[1] + tile->offset[1])};
      ops->SetSTCoord(self, &info, c, &st);
    }
  });
}

// The angle about the axis in degrees, 0 to 360, of a position centred on
// the box.
REAL AngleAbout(const fxVect3 q, INT32 a1, INT32 a2) { return std::atan2(q[a1], q[a2]) * kDegrees + 180.0f; }

// s goes round the axis (a turn is the stored scale s), t along it. Each
// corner's angle is taken within half a turn of its triangle's, so that a
// triangle across the seam stays in one piece.
void MapCylinder(auPolyBase* self, INT32 axis, INT32 a1, INT32 a2) {
  if (axis < 0 || axis > 2 || a1 < 0 || a1 > 2 || a2 < 0 || a2 > 2) return;
  const AtSplayLevel atSplay(self);
  const SplayBox box = WidenedBox(self);
  const fxPair scale = {self->itsMappingInfo.scale[0], self->itsMappingInfo.scale[1]};
  const auPolyBaseMethods* ops = self->PolyOps();
  ForEachPoly(self, [&](polyInfo& info) {
    const INT32 corners = std::min<INT32>(info.nVerts, auMaxPolyCorners);
    std::vector<std::array<REAL, 3>> q(static_cast<size_t>(corners));
    fxVect3 sum = {0, 0, 0};
    for (INT32 c = 0; c < corners; ++c) {
      fxVect3 pos;
      VertexPoint(self, info.vertInd[c], pos);
      for (INT32 i = 0; i < 3; ++i) {
        q[static_cast<size_t>(c)][static_cast<size_t>(i)] = pos[i] - box.centre[i];
        sum[i] += pos[i] - box.centre[i];
      }
    }
    const REAL reference = AngleAbout(sum, a1, a2);
    for (INT32 c = 0; c < corners; ++c) {
      const REAL* qc = q[static_cast<size_t>(c)].data();
      REAL a = AngleAbout(qc, a1, a2);
      if (a - reference > 180.0f)
        a -= 360.0f;
      else if (a - reference < -180.0f)
        a += 360.0f;
      const fxPair st = {scale[0] * a * kTurnsPerDegree,
                         (1.0f - (qc[axis] * box.inv[axis] + 0.5f)) * scale[1]};
      ops->SetSTCoord(self, &info, c, &st);
    }
  });
}

void UpdateSTs(auPolyBase* self) { self->PolyOps()->SetSTMapping(self, &self->itsMappingInfo); }

// --- Coordinates copied between meshes

// The sum of a triangle's first three corners in world space, and the
// corners themselves.
struct WorldTriangle {
  fxVect3 corner[3];
  fxVect3 sum;
};

WorldTriangle WorldCorners(auPolyBase* mesh, const polyInfo& info) {
  WorldTriangle w{};
  for (INT32 c = 0; c < 3; ++c) {
    fxVect3 local;
    VertexPoint(mesh, info.vertInd[c], local);
    mesh->GeoOps()->XFormToWorld(mesh, &local, &w.corner[c]);
    for (INT32 i = 0; i < 3; ++i) w.sum[i] += w.corner[c][i];
  }
  return w;
}

// Each triangle takes the coordinates of the source triangle whose corners'
// sum lies nearest its own, turned so that its corner 0 gets those of the
// source corner nearest to it. (The tolerance is not used.)
void TransferSTCoords(auPolyBase* self, auPolyBase* source, REAL) {
  if (!source) return;
  const auPolyBaseMethods* from = source->PolyOps();
  struct SourceTriangle {
    WorldTriangle world;
    fxPair st[3];
  };
  std::vector<SourceTriangle> sources(static_cast<size_t>(std::max<INT32>(from->GetNumPolys(source), 0)));
  for (size_t j = 0; j < sources.size(); ++j) {
    polyInfo info{};
    info.index = static_cast<INT32>(j);
    from->GetPolyInfo(source, &info);
    sources[j].world = WorldCorners(source, info);
    for (INT32 c = 0; c < 3; ++c) {
      sources[j].st[c][0] = sources[j].st[c][1] = 0.0f;
      from->GetSTCoord(source, &info, c, &sources[j].st[c]);
    }
  }
  if (sources.empty()) return;
  const auPolyBaseMethods* ops = self->PolyOps();
  ForEachPoly(self, [&](polyInfo& info) {
    const WorldTriangle mine = WorldCorners(self, info);
    const SourceTriangle* match = nullptr;
    REAL best = FLT_MAX;
    for (const SourceTriangle& s : sources) {
      const REAL d = fxPoint3Distance(mine.sum, s.world.sum);
      if (d < best) {
        best = d;
        match = &s;
      }
    }
    if (!match) return;
    INT32 first = 0;
    REAL nearest = FLT_MAX;
    for (INT32 k = 0; k < 3; ++k) {
      const REAL d = fxPoint3Distance(mine.corner[0], match->world.corner[k]);
      if (d < nearest) {
        nearest = d;
        first = k;
      }
    }
    for (INT32 c = 0; c < 3; ++c) ops->SetSTCoord(self, &info, c, &match->st[(first + c) % 3]);
  });
  self->Ops()->SendUpdate(self, kUpdGeometry, 0);
}

// --- The poly unit's own

Poly* MeshOf(auPolyBase* self) { return static_cast<auPoly*>(self)->GetMdPoly(); }

// The texture coordinates of every corner of the mesh's triangles as REAL
// pointers (s, t), or none when the array holds fewer than two values each.
std::vector<REAL*> CornerCoordinates(auPoly* self) {
  std::vector<REAL*> out;
  Poly* poly = self->GetMdPoly();
  uArray* interps = poly ? poly->hInterps.get() : nullptr;
  if (!interps || poly->interpSize < 2 || interps->elemSize < static_cast<INT16>(2 * sizeof(REAL)))
    return out;
  const INT32 n = std::min<INT32>(interps->numElems, 3 * poly->NumPolys());
  out.reserve(static_cast<size_t>(std::max<INT32>(n, 0)));
  for (INT32 i = 0; i < n; ++i) out.push_back(static_cast<REAL*>(uArray::GetElemPtr(interps, i)));
  return out;
}

REAL SideLength(auPolyBase* self, const polyInfo& info, INT32 from, INT32 to) {
  fxVect3 a, b;
  VertexPoint(self, info.vertInd[from], a);
  VertexPoint(self, info.vertInd[to], b);
  return fxPoint3Distance(a, b);
}

REAL GetPolyMaxSideLength(auPoly* self, const polyInfo* pInfo) {
  if (!pInfo || pInfo->nVerts < 3) return 0.0f;
  return std::max(
      {SideLength(self, *pInfo, 0, 1), SideLength(self, *pInfo, 1, 2), SideLength(self, *pInfo, 2, 0)});
}

// Each triangle's corners turned so that its longest side runs from corner
// 0 to corner 1; the texture coordinates stay where they are.
void SortPolyIndex(auPolyBase* self) {
  const auPolyBaseMethods* ops = self->PolyOps();
  ForEachPoly(self, [&](polyInfo& info) {
    if (info.nVerts != 3) return;
    const REAL d01 = SideLength(self, info, 0, 1);
    const REAL d12 = SideLength(self, info, 1, 2);
    const REAL d20 = SideLength(self, info, 2, 0);
    const INT32 v0 = info.vertInd[0], v1 = info.vertInd[1], v2 = info.vertInd[2];
    if (d20 > std::max(d01, d12)) {
      info.vertInd[0] = v2;
      info.vertInd[1] = v0;
      info.vertInd[2] = v1;
    } else if (d12 > d01) {
      info.vertInd[0] = v1;
      info.vertInd[1] = v2;
      info.vertInd[2] = v0;
    } else {
      return;
    }
    ops->SetPolyInfo(self, &info);
  });
}

// Explicit mapping's record of a triangle (16 bytes).
struct ExplicitRecord {
  INT32 index;
  INT32 sizeClass;  // 0 to 5: the region is halved depth - class times
  REAL length;      // the longest side
  BOOL used;
};
static_assert(sizeof(ExplicitRecord) == 16);

constexpr INT32 kSizeClasses = 6;

// Every triangle packed into a right triangle of the texture sized by its
// longest side against a fifth of the mean: the unit square's two halves
// are split in two, and again, until the pieces fit the classes.
void MapExplicit(auPolyBase* base) {
  auto* self = static_cast<auPoly*>(base);
  Poly* poly = self->GetMdPoly();
  const auPolyMethods* ops = self->MeshOps();
  const INT32 n = ops->GetNumPolys(self);
  if (!poly || n <= 0) return;
  uArray* records = NewArray(uArrayClassDesc(), PoolOf(poly), 1, sizeof(ExplicitRecord), n);
  if (!records) return;
  double sum = 0.0;
  for (INT32 p = 0; p < n; ++p) {
    polyInfo info{};
    info.index = p;
    ops->GetPolyInfo(self, &info);
    const REAL length = ops->GetPolyMaxSideLength(self, &info);
    *static_cast<ExplicitRecord*>(uArray::GetElemPtr(records, p)) = {p, 0, length, FALSE};
    sum += length;
  }
  const REAL unit = static_cast<REAL>(sum / n) * 0.2f;
  int64_t c = 0;
  for (INT32 p = 0; p < n; ++p) {
    auto* record = static_cast<ExplicitRecord*>(uArray::GetElemPtr(records, p));
    INT32 k = 0;
    while (k < kSizeClasses - 1 && !(static_cast<REAL>(1 << k) * unit > record->length)) ++k;
    record->sizeClass = k;
    c += int64_t{1} << k;
  }
  INT32 depth = 0;
  for (; c > 0; c >>= 1) ++depth;
  const fxPair first[3] = {{0, 0}, {1, 1}, {0, 1}};
  const fxPair second[3] = {{1, 1}, {0, 0}, {1, 0}};
  ops->SubDivAlloc(self, records, first, depth, 1);
  ops->SubDivAlloc(self, records, second, depth, 1);
  records->vtbl->Release(records);
}

// A region is halved at most this often: deeper than any mesh's packing
// (MapExplicit's depth has at most 37 binary digits: 2^31 triangles of the
// largest class), and a bound on the recursion a caller's depth asks for.
constexpr int64_t kDeepestHalving = 64;

// Where the search for the first unused record of each class resumes (the
// records before it hold no unused one of that class), and how many of each
// class are still unused.
struct RecordCursor {
  uArray* records;
  INT32 next[kSizeClasses];
  INT32 unused[kSizeClasses];
};

ExplicitRecord* RecordAt(uArray* records, INT32 i) {
  return static_cast<ExplicitRecord*>(uArray::GetElemPtr(records, i));
}

ExplicitRecord* FirstUnused(RecordCursor& cursor, INT32 sizeClass) {
  if (cursor.unused[sizeClass] <= 0) return nullptr;
  INT32& i = cursor.next[sizeClass];
  for (; i < cursor.records->numElems; ++i) {
    ExplicitRecord* record = RecordAt(cursor.records, i);
    if (!record->used && record->sizeClass == sizeClass) return record;
  }
  return nullptr;
}

// Whether an unused record of a class up to `largest` remains: the pieces
// of a region whose class would be past `largest` can take no other.
BOOL AnyUnusedUpTo(const RecordCursor& cursor, int64_t largest) {
  for (INT32 k = 0; k < kSizeClasses && k <= largest; ++k)
    if (cursor.unused[k] > 0) return TRUE;
  return FALSE;
}

// The region (p0, p1, p2) goes to the first unused triangle of class a - b,
// its corners 0, 1 and 2 taking p0, p1 and p2; without one it is halved at
// the midpoint of p0 and p1 until b reaches a. Halving stops early where no
// record could take a piece, which places the same triangles.
void Allocate(auPoly* self, RecordCursor& cursor, const fxPair* region, int64_t depth) {
  if (depth >= 0 && depth < kSizeClasses) {
    if (ExplicitRecord* record = FirstUnused(cursor, static_cast<INT32>(depth))) {
      record->used = TRUE;
      --cursor.unused[depth];
      polyInfo info{};
      info.index = record->index;
      for (INT32 c = 0; c < 3; ++c) self->PolyOps()->SetSTCoord(self, &info, c, &region[c]);
      return;
    }
  }
  // depth <= 0 rather than depth = 0: a call with b past a would halve for
  // ever.
  if (depth <= 0 || depth > kDeepestHalving || !AnyUnusedUpTo(cursor, depth - 1)) return;
  const fxPair mid = {(region[0][0] + region[1][0]) * 0.5f, (region[0][1] + region[1][1]) * 0.5f};
  const fxPair left[3] = {{region[0][0], region[0][1]}, {region[2][0], region[2][1]}, {mid[0], mid[1]}};
  const fxPair right[3] = {{region[2][0], region[2][1]}, {region[1][0], region[1][1]}, {mid[0], mid[1]}};
  Allocate(self, cursor, left, depth - 1);
  Allocate(self, cursor, right, depth - 1);
}

void SubDivAlloc(auPoly* self, uArray* records, const fxPair* region, INT32 a, INT32 b) {
  if (!records || !region || records->elemSize != static_cast<INT16>(sizeof(ExplicitRecord))) return;
  RecordCursor cursor{records, {}, {}};
  for (INT32 i = 0; i < records->numElems; ++i) {
    const ExplicitRecord* record = RecordAt(records, i);
    if (!record->used && record->sizeClass >= 0 && record->sizeClass < kSizeClasses)
      ++cursor.unused[record->sizeClass];
  }
  Allocate(self, cursor, region, int64_t{a} - b);
}

// Negative coordinates are shifted up by whole units, s and t each by the
// least that makes its smallest value at least 0, so the texture repeats
// as before. The shift is worked out in double: a minimum past the 32-bit
// range once became an undefined integer. Coordinates beyond 2^24 keep no
// fraction to shift and are left as they are, and set no shift.
void FixInterps(auPoly* self) {
  const std::vector<REAL*> corners = CornerCoordinates(self);
  if (corners.empty()) return;
  double lowest[2] = {0.0, 0.0};
  for (const REAL* st : corners)
    for (INT32 k = 0; k < 2; ++k)
      if (std::fabs(st[k]) <= kLargestShifted) lowest[k] = std::min(lowest[k], static_cast<double>(st[k]));
  if (lowest[0] >= 0.0 && lowest[1] >= 0.0) return;
  double shift[2];
  for (INT32 k = 0; k < 2; ++k) {
    shift[k] = std::fabs(std::trunc(lowest[k]));
    if (lowest[k] + shift[k] < 0.0) shift[k] += 1.0;
  }
  for (REAL* st : corners)
    for (INT32 k = 0; k < 2; ++k)
      if (std::fabs(st[k]) <= kLargestShifted) st[k] = static_cast<REAL>(st[k] + shift[k]);
}

// (smallest s, smallest t, largest s, largest t) over every corner.
void GetSTRange(auPoly* self, REAL* range) {
  if (!range) return;
  range[0] = range[1] = FLT_MAX;
  range[2] = range[3] = -FLT_MAX;
  for (const REAL* st : CornerCoordinates(self)) {
    range[0] = std::min(range[0], st[0]);
    range[1] = std::min(range[1], st[1]);
    range[2] = std::max(range[2], st[0]);
    range[3] = std::max(range[3], st[1]);
  }
}

// A line of the texture plane: a point and its unit direction.
struct Line2 {
  REAL p[2];
  REAL d[2];
};

// The edge from -> to moved by `by` along its unit perpendicular
// (from.t - to.t, to.s - from.s).
Line2 MovedEdge(const fxPair& from, const fxPair& to, REAL by) {
  REAL d[2] = {to[0] - from[0], to[1] - from[1]};
  const REAL length = std::sqrt(d[0] * d[0] + d[1] * d[1]);
  if (length > 0.0f) {
    d[0] /= length;
    d[1] /= length;
  }
  const REAL normal[2] = {-d[1], d[0]};
  return {{from[0] + normal[0] * by, from[1] + normal[1] * by}, {d[0], d[1]}};
}

// The crossing of two lines; FALSE when they are parallel.
BOOL Intersect(const Line2& a, const Line2& b, fxPair& out) {
  const REAL det = a.d[0] * b.d[1] - a.d[1] * b.d[0];
  if (std::fabs(det) < kParallel) return FALSE;
  const REAL u = ((b.p[0] - a.p[0]) * b.d[1] - (b.p[1] - a.p[1]) * b.d[0]) / det;
  out[0] = a.p[0] + a.d[0] * u;
  out[1] = a.p[1] + a.d[1] * u;
  return TRUE;
}

// Every triangle grows (positive) or shrinks in the texture by offset / 256
// at each edge: its edges move out or in, and each corner is where its two
// edges cross.
void OffsetPolySts(auPoly* self, REAL offset) {
  const auPolyBaseMethods* ops = self->PolyOps();
  ForEachPoly(self, [&](polyInfo& info) {
    if (info.nVerts != 3) return;
    const fxPair* st = info.interps;
    const REAL cross =
        (st[1][0] - st[0][0]) * (st[2][1] - st[0][1]) - (st[1][1] - st[0][1]) * (st[2][0] - st[0][0]);
    const REAL by = (cross >= 0.0f ? offset : -offset) * kOffsetStep;
    const Line2 edges[3] = {MovedEdge(st[0], st[1], by), MovedEdge(st[1], st[2], by),
                            MovedEdge(st[2], st[0], by)};
    // Corner c lies on the edge arriving at it (c + 2) and the one leaving
    // it (c).
    for (INT32 c = 0; c < 3; ++c) {
      fxPair moved = {st[c][0], st[c][1]};
      if (Intersect(edges[(c + 2) % 3], edges[c], moved)) ops->SetSTCoord(self, &info, c, &moved);
    }
  });
}

// The first map of the mesh's material, or null without a material or maps.
rnTexMap* FirstMap(auPoly* self) {
  auMaterial* material = self->GeoOps()->GetMaterial(self);
  auto* engine = material ? static_cast<Material*>(material->GetMdObj()) : nullptr;
  return engine ? engine->texMapH.get() : nullptr;
}

// Every corner puts its vertex's splay position where its coordinates lie
// in the first map's texels: (s x 2^v, -t x 2^h, 0) for the map's width and
// height shifts h and v. At level 5 the splay positions are the vertex
// array.
void UIDirectFrontToSplay(auPoly* self) {
  rnTexMap* map = FirstMap(self);
  if (!map) return;
  const REAL h = std::ldexp(1.0f, map->txHShift);
  const REAL v = std::ldexp(1.0f, map->txVShift);
  const BOOL atSplay = self->editLevel == geoSubEditSplay;
  const auPolyBaseMethods* ops = self->PolyOps();
  ForEachPoly(self, [&](polyInfo& info) {
    for (INT32 c = 0; c < std::min<INT32>(info.nVerts, 3); ++c) {
      vertInfo vert{info.vertInd[c], {}, {}};
      ops->GetVertInfo(self, &vert);
      REAL* splay = atSplay ? vert.point : vert.interp;
      splay[0] = info.interps[c][0] * v;
      splay[1] = -info.interps[c][1] * h;
      splay[2] = 0.0f;
      ops->FastSetVertInfo(self, &vert);
    }
  });
}

// A texture coordinate in 16.16 fixed point; one past the REAL's range of
// integers reads as -1, outside every map.
INT32 Fixed16(REAL value) {
  const REAL scaled = value * 65536.0f;
  if (!(scaled >= -2147483648.0f && scaled < 2147483648.0f)) return -1;
  return static_cast<INT32>(scaled);
}

// The texel of the first map's map nthMap under a world point, its
// position in the mesh's box giving s and t along the two axes.
INT32 GetPixelFromWorldPoint(auPoly* self, const fxVect3* pt3, INT32 nthMap, INT32* stAxes) {
  rnTexMap* map = FirstMap(self);
  Geometry* g = self->GetMdGeom();
  if (!map || !g || !pt3 || !stAxes || stAxes[0] < 0 || stAxes[0] > 2 || stAxes[1] < 0 || stAxes[1] > 2)
    return 0;
  fxMat4 inverse;
  fxMat4Invert(g->absMat, inverse);
  fxVect3 p;
  fxVect3Transform(inverse, *pt3, p);
  const fxCubeBounds& cube = g->relCube;
  const REAL mins[3] = {cube.minx, cube.miny, cube.minz};
  const REAL maxs[3] = {cube.maxx, cube.maxy, cube.maxz};
  for (INT32 i = 0; i < 3; ++i) {
    const REAL extent = maxs[i] - mins[i];
    p[i] = (p[i] - (mins[i] + maxs[i]) * 0.5f) * (extent > 0.0f ? 1.0f / extent : 0.0f) + 0.5f;
  }
  return map->Ops()->GetMapListPixel(map, nthMap, Fixed16(p[stAxes[0]]), Fixed16(1.0f - p[stAxes[1]]));
}

// The slot of the class's table named `name`, or -1.
INT32 SlotNamed(const spClass* cls, const CHAR* name) {
  UINT32 count = 0;
  const spSlotInfo* infos = cls ? MethodTableInfos(cls->MethodTable(), &count) : nullptr;
  for (UINT32 i = 0; infos && i < count; ++i)
    if (infos[i].name && std::strcmp(infos[i].name, name) == 0) return static_cast<INT32>(i);
  return -1;
}

// Every sub-map child cuts its texture out of the mesh's: its GetParentMap,
// called through the registered sub-map class's table by name (the class
// comes with its own module; without it a mesh has no sub-maps to tell).
// The answer of each call (the map made, or null) is not needed here.
void UICreateSubMap(auPoly* self) {
  spInstance* host = spHandle::GetSpInstance(self);
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  spClass* subMap = classes ? classes->Ops()->FindClassByName(classes, "auSubMap") : nullptr;
  const INT32 slot = SlotNamed(subMap, "GetParentMap");
  if (slot < 0) return;
  std::vector<frObject*> children;
  for (frObject* child = self->Ops()->GetDownObj(self); child; child = child->Ops()->GetRightObj(child))
    if (IsKindNamed(child->GetClass(), "auSubMap")) children.push_back(child);
  for (frObject* child : children) {
    scCallRecord record{0, 0, 0};
    scInvokeMethod(host, LowWord(child), nullptr, 0, &record, static_cast<UINT32>(slot), nullptr, nullptr);
  }
}

// The poly unit's coordinates: three per triangle first, then the mapping.
void UpdatePolySTs(auPolyBase* base) {
  auto* self = static_cast<auPoly*>(base);
  self->MeshOps()->SetMapOnPolys(self, TRUE, 2);
  self->PolyOps()->SetSTMapping(self, &self->itsMappingInfo);
}

}  // namespace poly_mapping

void auPolyBaseMappingSlots(auPolyBaseMethods& t) {
  namespace pm = poly_mapping;
  t.MapCubic = pm::MapCubic;
  t.SetSTMapping = pm::SetSTMapping;
  t.MapCylinder = pm::MapCylinder;
  t.TransferSTCoords = pm::TransferSTCoords;
  t.UpdateSTs = pm::UpdateSTs;
  // The base holds no triangles of its own to sort or pack.
  t.SortPolyIndex = [](auPolyBase*) {};
  t.MapExplicit = [](auPolyBase*) {};
}

void auPolyMappingSlots(auPolyMethods& t) {
  namespace pm = poly_mapping;
  t.SortPolyIndex = pm::SortPolyIndex;
  t.MapExplicit = pm::MapExplicit;
  t.UpdateSTs = pm::UpdatePolySTs;
  t.GetPolyMaxSideLength = pm::GetPolyMaxSideLength;
  t.FixInterps = pm::FixInterps;
  t.GetSTRange = pm::GetSTRange;
  t.SubDivAlloc = pm::SubDivAlloc;
  t.GetPixelFromWorldPoint = pm::GetPixelFromWorldPoint;
  t.OffsetPolySts = pm::OffsetPolySts;
  t.UIDirectFrontToSplay = pm::UIDirectFrontToSplay;
  t.UICreateSubMap = pm::UICreateSubMap;
}
