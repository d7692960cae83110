// Model import into a poly unit: polygons of any corner count cut into fans
// of triangles, the vertices moved about the unit's centre, the import's
// finishing step (message 15) and vertex positions loaded from another model
// file. While a reader fills a unit, a grid of its vertices kept beside it
// answers the reader's FindClosestVertex (auPolyImport.h).
#include "frame/auPolyImport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/math/fxMat4.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/fxCube.h"
#include "core/scene/meshes/Poly.h"
#include "core/text/trText.h"
#include "frame/frObjectClass.h"

namespace poly_import {

// FindClosestVertex finds no vertex this far or farther.
constexpr REAL kFarDistance = 32000.0f;

// The texture coordinates an imported mesh is given: s and t.
constexpr INT32 kImportSTSize = 2;

constexpr const CHAR* kChooseModelTitle = "Choose a model file";

// --- The weld index

// Vertices of a mesh in a grid of cubic cells, answering the nearest-vertex
// question exactly as a search over every vertex does: the distances are
// computed by the same routines on the same points, ties go to the lowest
// index, and the rings of cells around the point are searched until no cell
// outside can hold a vertex as near as the one found.
class WeldIndex {
 public:
  // The array and count the index last saw.
  uArray* array = nullptr;
  INT32 count = 0;

  // Vertex count (the index's own) of the array, appended at its end.
  void Append(uArray* verts) {
    const INT32 i = count++;
    array = verts;
    if (gridBuilt_) Place(i, Point(verts, i));
    if (count >= rebuildAt_) Build(verts);
  }

  INT32 Find(uArray* verts, const REAL* pt, REAL* dist) const {
    Best best;
    if (!gridBuilt_ || !std::isfinite(pt[0]) || !std::isfinite(pt[1]) || !std::isfinite(pt[2])) {
      ScanAll(verts, pt, best);
    } else {
      const double q[3] = {(pt[0] - origin_[0]) / cell_, (pt[1] - origin_[1]) / cell_,
                           (pt[2] - origin_[2]) / cell_};
      if (!InGrid(q)) {
        ScanAll(verts, pt, best);
      } else {
        for (INT32 i : outside_) Consider(verts, i, pt, best);
        if (!SearchRings(verts, pt, q, best)) ScanAll(verts, pt, best);
      }
    }
    if (dist) *dist = best.length;
    return best.index;
  }

 private:
  struct Best {
    REAL length = kFarDistance;
    INT32 index = -1;
  };

  // The grid is first built at this many vertices and again each time the
  // count doubles, with cells sized for the mesh then held.
  static constexpr INT32 kFirstGrid = 64;
  // Cell coordinates lie within +-kGridReach of the origin's cell.
  static constexpr double kGridReach = 1 << 20;

  static const REAL* Point(uArray* verts, INT32 i) {
    return static_cast<const REAL*>(uArray::GetElemPtr(verts, i));
  }

  // The search's order: a smaller distance, else the lower index.
  static void Consider(uArray* verts, INT32 i, const REAL* pt, Best& best) {
    fxVect3 d;
    fxVectSub(3, Point(verts, i), pt, d);
    const REAL length = fxVect3Magnitude(d);
    if (length < best.length || (best.index >= 0 && length == best.length && i < best.index)) {
      best.length = length;
      best.index = i;
    }
  }

  void ScanAll(uArray* verts, const REAL* pt, Best& best) const {
    for (INT32 i = 0; i < count; ++i) Consider(verts, i, pt, best);
  }

  static bool InGrid(const double q[3]) {
    for (INT32 a = 0; a < 3; ++a)
      if (!(std::fabs(q[a]) < kGridReach - 2)) return false;
    return true;
  }

  static uint64_t Key(int64_t x, int64_t y, int64_t z) {
    const auto part = [](int64_t v) { return static_cast<uint64_t>(v + (int64_t{1} << 20)) & 0x1FFFFFu; };
    return part(x) << 42 | part(y) << 21 | part(z);
  }

  void Place(INT32 i, const REAL* p) {
    const double q[3] = {(p[0] - origin_[0]) / cell_, (p[1] - origin_[1]) / cell_,
                         (p[2] - origin_[2]) / cell_};
    if (!InGrid(q)) {
      outside_.push_back(i);
      return;
    }
    cells_[Key(static_cast<int64_t>(std::floor(q[0])), static_cast<int64_t>(std::floor(q[1])),
               static_cast<int64_t>(std::floor(q[2])))]
        .push_back(i);
  }

  // Cells about as wide as the vertices lie apart on a surface of the
  // mesh's extent; every vertex placed anew.
  void Build(uArray* verts) {
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (INT32 i = 0; i < count; ++i) {
      const REAL* p = Point(verts, i);
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
      for (INT32 a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], static_cast<double>(p[a]));
        hi[a] = std::max(hi[a], static_cast<double>(p[a]));
      }
    }
    double extent = 0;
    for (INT32 a = 0; a < 3; ++a) {
      origin_[a] = lo[a] <= hi[a] ? lo[a] : 0.0;
      if (lo[a] <= hi[a]) extent = std::max(extent, hi[a] - lo[a]);
    }
    cell_ = extent / std::sqrt(static_cast<double>(count));
    if (!(cell_ > 0) || !std::isfinite(cell_)) cell_ = 1.0;
    cells_.clear();
    outside_.clear();
    cells_.reserve(static_cast<size_t>(count) * 2);
    for (INT32 i = 0; i < count; ++i) Place(i, Point(verts, i));
    gridBuilt_ = true;
    rebuildAt_ = count * 2;
  }

  // The rings of cells about the point's cell, nearest first, until the
  // vertex found is nearer than any cell not yet searched can hold. False
  // when the rings grew past what a search of every vertex costs.
  bool SearchRings(uArray* verts, const REAL* pt, const double q[3], Best& best) const {
    const int64_t c[3] = {static_cast<int64_t>(std::floor(q[0])), static_cast<int64_t>(std::floor(q[1])),
                          static_cast<int64_t>(std::floor(q[2]))};
    const int64_t budget = count / 8 + 64;
    int64_t visited = 0;
    for (int64_t r = 0;; ++r) {
      const int64_t side = 2 * r + 1;
      visited += side * side * side - (r ? (side - 2) * (side - 2) * (side - 2) : 0);
      if (r > 1 && visited > budget) return false;
      for (int64_t dx = -r; dx <= r; ++dx)
        for (int64_t dy = -r; dy <= r; ++dy) {
          const bool face = dx == -r || dx == r || dy == -r || dy == r;
          for (int64_t dz = -r; dz <= r; dz += face ? 1 : std::max<int64_t>(2 * r, 1)) {
            const auto it = cells_.find(Key(c[0] + dx, c[1] + dy, c[2] + dz));
            if (it == cells_.end()) continue;
            for (INT32 i : it->second) Consider(verts, i, pt, best);
          }
        }
      // The nearest a cell outside the searched block can lie, in cells;
      // shortened by a margin far above the rounding of the distances.
      double reach = HUGE_VAL;
      for (INT32 a = 0; a < 3; ++a)
        reach =
            std::min({reach, q[a] - static_cast<double>(c[a] - r), static_cast<double>(c[a] + r + 1) - q[a]});
      const double bound = (reach - 1e-3) * cell_ * (1.0 - 1e-5);
      if (static_cast<double>(best.length) < bound) return true;
      if (bound > static_cast<double>(kFarDistance) * 1.001) return true;
    }
  }

  bool gridBuilt_ = false;
  INT32 rebuildAt_ = kFirstGrid;
  double origin_[3] = {0, 0, 0};
  double cell_ = 1.0;
  std::unordered_map<uint64_t, std::vector<INT32>> cells_;
  std::vector<INT32> outside_;  // vertices beyond the grid's reach or not finite
};

// The units being imported, each with its index.
std::unordered_map<const auPoly*, std::unique_ptr<WeldIndex>>& Imports() {
  static auto* imports = new std::unordered_map<const auPoly*, std::unique_ptr<WeldIndex>>();
  return *imports;
}

WeldIndex* IndexOf(const auPoly* self) {
  auto& imports = Imports();
  if (imports.empty()) return nullptr;
  const auto it = imports.find(self);
  return it == imports.end() ? nullptr : it->second.get();
}

// The poly unit's own operations that the import's versions wrap.
auto g_addVertFast = static_cast<void (*)(auPoly*, vertInfo*)>(nullptr);
auto g_findClosestVertex = static_cast<INT32 (*)(auPolyBase*, const fxVect3*, REAL*)>(nullptr);

// Whether the index still holds exactly the unit's vertices.
bool InStep(auPoly* self, const WeldIndex* index) {
  return index->array == self->PolyOps()->GetRelVertArray(self) &&
         index->count == self->PolyOps()->GetNumVerts(self);
}

// An append enters the index; an insert, or a vertex array that changed
// under it, ends it.
void AddVertFast(auPoly* self, vertInfo* info) {
  WeldIndex* index = IndexOf(self);
  const bool appends = info->index < 0 || info->index >= self->PolyOps()->GetNumVerts(self);
  const bool inStep = index && InStep(self, index);
  g_addVertFast(self, info);
  if (!index) return;
  uArray* verts = self->PolyOps()->GetRelVertArray(self);
  if (!appends || !inStep || !verts || verts->elemSize != kPolyVertSize ||
      self->PolyOps()->GetNumVerts(self) != index->count + 1) {
    auPolyImport::EndImport(self);
    return;
  }
  index->Append(verts);
}

INT32 FindClosestVertex(auPolyBase* base, const fxVect3* pt, REAL* dist) {
  auto* self = static_cast<auPoly*>(base);
  if (WeldIndex* index = IndexOf(self)) {
    if (pt && InStep(self, index) && (!index->array || index->array->elemSize == kPolyVertSize))
      return index->Find(index->array, *pt, dist);
    auPolyImport::EndImport(self);
  }
  return g_findClosestVertex(base, pt, dist);
}

// A disposed unit's index goes with it (the class runs the other levels'
// disposal).
void Dispose(spHandle* handle) { auPolyImport::EndImport(static_cast<auPoly*>(handle)); }

// --- Polygons and the centre

// The fan's triangles (corner 0, k, k + 1), from the last corner down, each
// at the record's index: an appended fan ends with (0, 1, 2), a fan placed
// at an index starts there with it. The record's index, when negative,
// takes the index of the last triangle made. A record of fewer than three
// or more than auMaxPolyCorners corners makes no triangle: its corner
// indices past its count are not the polygon's.
void AddNPoly(auPoly* self, polyInfo* info) {
  const INT32 n = info->nVerts;
  if (n < 3 || n > auMaxPolyCorners) return;
  if (n == 3) {
    self->PolyOps()->AddPoly(self, info);
    return;
  }
  const INT32 at = info->index;
  for (INT32 k = n - 2; k >= 1; --k) {
    polyInfo tri{};
    tri.index = at;
    tri.nVerts = 3;
    tri.vertInd[0] = info->vertInd[0];
    tri.vertInd[1] = info->vertInd[k];
    tri.vertInd[2] = info->vertInd[k + 1];
    for (INT32 c = 0; c < 3; ++c) tri.stInd[c] = -1;
    self->PolyOps()->AddPoly(self, &tri);
    if (at < 0) info->index = tri.index;
  }
}

// Every relative vertex and the engine geometry's relative box moved by
// the offset. An import's index no longer holds the vertices.
void OffsetCenter(auPoly* self, const fxVect3* offset) {
  auPolyImport::EndImport(self);
  if (uArray* verts = self->PolyOps()->GetRelVertArray(self); verts && verts->elemSize == kPolyVertSize)
    for (INT32 i = 0; i < verts->numElems; ++i) {
      auto* p = static_cast<REAL*>(uArray::GetElemPtr(verts, i));
      for (INT32 a = 0; a < 3; ++a) p[a] += (*offset)[a];
    }
  if (Geometry* g = self->GetMdGeom()) {
    fxCubeBounds cube;
    g->Ops()->GetRelCube(g, &cube);
    CubeOffset(cube, *offset);
    g->Ops()->SetRelCube(g, &cube);
  }
}

// The mesh centred on its own origin with its world place kept, then
// made ready for editing: level 1, whole texture coordinates, shading, and
// the unit's mapping. The centre c goes into the relative matrix as a
// translation applied before it, so that a unit that was already turned or
// scaled keeps its vertices' world positions too (for an unturned unit this
// is the translation row grown by c), and the world matrix the unit then
// has becomes the engine's absolute matrix (for a unit without a parent,
// the relative matrix).
void FinishImport(auPoly* self) {
  auPolyImport::EndImport(self);
  const auPolyMethods* ops = self->MeshOps();
  self->Ops()->ForceUniqueName(self);
  ops->ComputeBounds(self);
  if (Geometry* g = self->GetMdGeom()) {
    const fxVect3 c = {g->relCenter[0], g->relCenter[1], g->relCenter[2]};
    const fxVect3 back = {-c[0], -c[1], -c[2]};
    ops->OffsetCenter(self, &back);
    fxMat4 rel;
    g->Ops()->GetRelMat(g, &rel);
    fxMat4Translate(rel, c);
    g->Ops()->SetRelMat(g, &rel);
    fxMat4 world;
    self->GeoOps()->GetWorldMatrix(self, &world);
    g->Ops()->SetAbsMat(g, &world);
    ops->ComputeBounds(self);
  }
  ops->SetMapOnPolys(self, TRUE, kImportSTSize);
  if (uArray* splay = self->hSplayVerts; splay && splay->numElems == 0) {
    self->hSplayVerts = nullptr;
    splay->vtbl->Release(splay);
  }
  ops->SetEditLevel(self, geoObjectEdit);
  ops->FixInterps(self);
  if (self->editLevel == geoSubEdit) {
    ops->UpdateVertShadeArray(self);
  } else {
    ops->SetEditLevel(self, geoSubEdit);
    ops->SetEditLevel(self, geoObjectEdit);
  }
  ops->SetEditLevel(self, geoObjectEdit);
  ops->SetMapOnPolys(self, TRUE, kImportSTSize);
  const mapInfo mapping = self->itsMappingInfo;
  ops->SetSTMapping(self, &mapping);
}

// --- Vertices from another model file

// Whether the next record of the stream is of auPoly or a class derived
// from it; the record is not read.
bool NextRecordIsPoly(spInstance* host, trStruct* in) {
  CHAR tag[kIdentSize] = "";
  if (!in->vtbl->PeekToken(in, tag, sizeof tag)) return false;
  spClassTable* classes = host->GetSpClassTable();
  spClass* cls = classes && tag[0] ? classes->Ops()->FindClassByName(classes, tag) : nullptr;
  return cls && IsKindNamed(cls, "auPoly");
}

// The geometry file's first record, read as a new unit of the unit's pool
// without a parent (properties only: it joins no tree and no list of the
// pool), when the file is a geometry file of versions 200 to 202 whose
// first record is a poly unit; else null. The stream is closed when this
// returns, also when an error passes.
frObject* ReadModelRecord(auPoly* self, spInstance* host, const CHAR* path) {
  trText in(host);
  in.OpenRead(path);
  if (exGetErrorCode() != exErrNone) return nullptr;
  frObjectClass* readers = frObjectClassDesc();
  if (!readers->Ops()->ReadFileStart(readers, &in, kGeometryFileKind, kGeometryFileLowestVersion,
                                     kGeometryFileVersion))
    return nullptr;
  if (!NextRecordIsPoly(host, &in)) return nullptr;
  ReadArgs args{&in, PoolOf(self), nullptr, rfPropsOnly};
  return readers->Ops()->ReadObject(readers, &args);
}

// The read mesh's vertices (at level 5, where the unit shows its splay
// layout, the read mesh's splay layout) become the unit's, as one undo
// step; the unit's old array goes to the read unit, to be disposed with it.
// A read mesh of another vertex count, or without a splay layout of the
// count at level 5, changes nothing.
void TakeVertices(auPoly* self, auPoly* read) {
  Poly* theirs = read->GetMdPoly();
  if (!self->GetMdPoly() || !theirs) return;
  const auPolyBaseMethods* ops = self->PolyOps();
  const INT32 n = ops->GetNumVerts(self);
  if (theirs->NumVerts() != n) return;
  ptr32<uArray>& source = self->editLevel == geoSubEditSplay ? read->hSplayVerts : theirs->hRelVerts;
  uArray* incoming = source;
  if (!incoming || incoming->numElems != n || incoming->elemSize != kPolyVertSize) return;
  self->UnitOps()->UIMarkChange(self);
  if (exGetErrorCode() != exErrNone) return;
  source = ops->GetRelVertArray(self);
  ops->SetRelVertArray(self, incoming);
  ops->ComputeBounds(self);
}

// Asks for a model file and takes its mesh's vertex positions. Errors of
// the reading go on to the caller once the stream is closed and the read
// unit disposed.
void UILoadExternalVerts(auPoly* self) {
  spInstance* host = spHandle::GetSpInstance(self);
  spStdFile* dialogs = host ? host->GetStdFile() : nullptr;
  if (!dialogs) return;
  const UINT32 kinds[2] = {StdFileType(".mdl"), StdFileType(".dxf")};
  spStdFileResult chosen{};
  if (!dialogs->Ops()->OpenFile(dialogs, 2, kinds, kChooseModelTitle, nullptr, &chosen, nullptr)) return;
  chosen.path[kStdFilePathBytes - 1] = 0;
  frObject* read = nullptr;
  exTRY {
    read = ReadModelRecord(self, host, chosen.path);
    if (read && exGetErrorCode() == exErrNone && auPoly::IsPoly(read))
      TakeVertices(self, static_cast<auPoly*>(read));
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  if (read) read->Ops()->HDispose(read);
  exPopTry(FALSE);
}

}  // namespace poly_import

namespace auPolyImport {

void BeginImport(auPoly* self) {
  namespace pi = poly_import;
  if (!self) return;
  auto index = std::make_unique<pi::WeldIndex>();
  uArray* verts = self->PolyOps()->GetRelVertArray(self);
  const INT32 n = self->PolyOps()->GetNumVerts(self);
  if (n > 0 && (!verts || verts->elemSize != kPolyVertSize)) return;
  for (INT32 i = 0; i < n; ++i) index->Append(verts);
  index->array = verts;
  pi::Imports()[self] = std::move(index);
}

void EndImport(auPoly* self) {
  auto& imports = poly_import::Imports();
  if (!imports.empty()) imports.erase(self);
}

BOOL IsImporting(const auPoly* self) { return poly_import::IndexOf(self) ? TRUE : FALSE; }

}  // namespace auPolyImport

void auPolyImportSlots(auPolyMethods& t) {
  namespace pi = poly_import;
  pi::g_addVertFast = t.AddVertFast;
  pi::g_findClosestVertex = t.FindClosestVertex;
  t.AddVertFast = pi::AddVertFast;
  t.FindClosestVertex = pi::FindClosestVertex;
  t.Dispose = pi::Dispose;
  t.FinishImport = pi::FinishImport;
  t.OffsetCenter = pi::OffsetCenter;
  t.AddNPoly = pi::AddNPoly;
  t.UILoadExternalVerts = pi::UILoadExternalVerts;
}
