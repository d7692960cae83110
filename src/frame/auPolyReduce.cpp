// Vertex reduction of the poly unit: the vertices of a selection are graded
// by how flat the surface around them is (0 flat ... 1000, which also marks
// a vertex that cannot go), and the flattest is removed and its hole filled
// with triangles chosen so that the new surface follows the old one. The
// ring of a vertex is the array of its neighbours' records (ReduceRing).
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/math/fxMat4.h"
#include "core/objects/uArray.h"
#include "frame/auPoly.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace poly_reduce {

// One neighbour of the ring (40 bytes).
struct ReduceRing {
  REAL angle;      // sort key around the removed vertex (the ring sort sets it)
  fxVect3 normal;  // sum of the plane normals of the listed triangles on the vertex
  fxVect3 point;   // its relative position
  fxPair st;       // texture coordinates of the last listed corner on it
  INT32 index;     // the vertex index
};
static_assert(sizeof(ReduceRing) == 40);

constexpr INT32 kUpdGeometry = 3;
constexpr INT32 kMsgClear = 1;
// The grade of a vertex that cannot be removed, and the top of the scale.
constexpr INT32 kGradeFixed = 1000;
// The start of every search for the best diagonal.
constexpr REAL kWorstQuality = -300000.0f;
constexpr INT32 kRingGrowth = 16;
// Shorter sums have no direction.
constexpr REAL kNoLength = 1e-12f;

INT32 Count(uArray* ring) { return ring ? ring->GetNumElements() : 0; }
ReduceRing* At(uArray* ring, INT32 i) { return static_cast<ReduceRing*>(uArray::GetElemPtr(ring, i)); }

uArray* NewRing(auPoly* self) {
  return NewArray(uArrayClassDesc(), PoolOf(self), kRingGrowth, sizeof(ReduceRing), 0);
}

void Release(uArray*& ring) {
  if (ring) ring->vtbl->Release(ring);
  ring = nullptr;
}

// TRUE for an array of ring records.
BOOL IsRing(uArray* ring) { return ring && ring->GetElemSize() == static_cast<INT16>(sizeof(ReduceRing)); }

// The scratch list of a ring, freed whatever happens while it lives.
struct ScratchList {
  frSelect* list = new frSelect;
  ~ScratchList() { delete list; }
};

void MakePolyVertsList(auPoly* self, frSelect* polySelect, uArray** vertArray) {
  if (!polySelect || !vertArray) return;
  if (!*vertArray) *vertArray = NewRing(self);
  if (!IsRing(*vertArray)) return;
  const auPolyMethods* ops = self->MeshOps();
  for (frSelect* n = polySelect; n; n = n->Next()) {
    if (!n->entry.object || n->entry.kind != kPartFace) continue;
    polyInfo p{n->entry.index, 0, {}, {}, {}};
    ops->GetPolyInfo(self, &p);
    if (p.nVerts < 3) continue;
    auPlaneEq plane;
    ops->GetPolyPlaneEq(self, &p, &plane);
    for (INT32 c = 0; c < p.nVerts; ++c) {
      const INT32 v = p.vertInd[c];
      uArray* ring = *vertArray;
      ReduceRing* found = nullptr;
      for (INT32 r = 0; r < Count(ring) && !found; ++r)
        if (At(ring, r)->index == v) found = At(ring, r);
      if (found) {
        for (INT32 i = 0; i < 3; ++i) found->normal[i] += plane[i];
        found->st[0] = p.interps[c][0];
        found->st[1] = p.interps[c][1];
        continue;
      }
      vertInfo info{v, {}, {}};
      ops->GetRelVertInfo(self, &info);
      const ReduceRing record{0,
                              {plane[0], plane[1], plane[2]},
                              {info.point[0], info.point[1], info.point[2]},
                              {p.interps[c][0], p.interps[c][1]},
                              v};
      *vertArray = ring->Ops()->AddElems(ring, &record, 1, nullptr);
    }
  }
}

// The ring of v in *ring (made or emptied): v's own record first, then the
// vertices of the triangles on v, collected from `triangles`. Answers the
// number of triangles.
INT32 BuildRing(auPoly* self, INT32 v, frSelect* triangles, uArray** ring) {
  const auPolyMethods* ops = self->MeshOps();
  ops->MakeVertPolysList(self, v, triangles);
  if (!*ring) *ring = NewRing(self);
  if (!*ring) return 0;
  (*ring)->Ops()->Truncate(*ring, 0);
  vertInfo info{v, {}, {}};
  ops->GetRelVertInfo(self, &info);
  const ReduceRing own{0, {0, 0, 0}, {info.point[0], info.point[1], info.point[2]}, {0, 0}, v};
  *ring = (*ring)->Ops()->AddElems(*ring, &own, 1, nullptr);
  ops->MakePolyVertsList(self, triangles, ring);
  return triangles->Count();
}

// The ring sorted by angle around the centre c and normal n (unit length):
// the points are taken into a frame whose first two rows are orthogonal to
// n, and each record's normal is normalised. The frame's third row is
// (0, 0, 1), as the grades have always been made; for a normal lying in the
// xy plane that frame has no inverse, and n takes the third row instead.
void SortRing(uArray* ring, const fxVect3 c, const fxVect3 n) {
  fxMat4 m = fxIdentityMat4;
  fxVect3 a, b;
  if (std::fabs(n[1]) <= 0.9f) {
    const fxVect3 up = {0, 1, 0};
    fxVect3Cross(n, up, a);
    fxVect3Normalize(a, a);
    fxVect3Cross(n, a, b);
    fxVect3Normalize(b, b);
    m.mXX = a[0], m.mXY = a[1], m.mXZ = a[2];
    m.mYX = b[0], m.mYY = b[1], m.mYZ = b[2];
  } else {
    const fxVect3 minus = {-n[0], -n[1], -n[2]}, side = {1, 0, 0};
    fxVect3Cross(minus, side, a);
    fxVect3Normalize(a, a);
    fxVect3Cross(minus, a, b);
    fxVect3Normalize(b, b);
    m.mYX = a[0], m.mYY = a[1], m.mYZ = a[2];
    m.mXX = b[0], m.mXY = b[1], m.mXZ = b[2];
  }
  fxMat4 inverse;
  if (!auInvertPlacement(m, &inverse)) {
    m.mZX = n[0], m.mZY = n[1], m.mZZ = n[2];
    if (!auInvertPlacement(m, &inverse)) inverse = fxIdentityMat4;
  }
  const INT32 count = Count(ring);
  for (INT32 r = 0; r < count; ++r) {
    ReduceRing* rec = At(ring, r);
    fxVect3 d, turned;
    fxVectSub(3, rec->point, c, d);
    fxVect3Orient(inverse, d, turned);
    rec->angle = std::atan2(turned[0], turned[1]);
    fxVect3Normalize(rec->normal, rec->normal);
  }
  for (BOOL swapped = TRUE; swapped;) {
    swapped = FALSE;
    for (INT32 r = 0; r + 1 < count; ++r) {
      if (At(ring, r)->angle > At(ring, r + 1)->angle) {
        std::swap(*At(ring, r), *At(ring, r + 1));
        swapped = TRUE;
      }
    }
  }
}

// Takes v's own record (the first) out of the ring and sorts the rest
// around it; its normal, normalised, goes to `normal`.
void CentreRing(uArray* ring, fxVect3 normal) {
  ReduceRing own;
  ring->Ops()->RemoveElem(ring, 0, &own);
  fxVect3Normalize(own.normal, normal);
  SortRing(ring, own.point, normal);
}

REAL GetVertArrayMinDot(auPoly*, uArray* ring) {
  const INT32 n = IsRing(ring) ? Count(ring) : 0;
  if (n < 3) return 1.0f;
  REAL least = 1.0f;
  for (INT32 i = 0; i < n; ++i)
    for (INT32 j = 0; j < n; ++j)
      if (i != j) least = std::min(least, fxVect3Dot(At(ring, i)->normal, At(ring, j)->normal));
  return least;
}

void GetVertReduceMetrics(auPoly* self, INT32 v, BOOL* isBoundry, BOOL* freeVert, REAL* planeDist) {
  ScratchList triangles;
  uArray* ring = nullptr;
  const INT32 count = BuildRing(self, v, triangles.list, &ring);
  const INT32 size = Count(ring);
  if (freeVert) *freeVert = size == 1;
  if (isBoundry) *isBoundry = count < size - 1;
  REAL dist = -1.0f;
  if (size > 1) {
    fxVect3 normal;
    CentreRing(ring, normal);
    dist = 1.0f - GetVertArrayMinDot(self, ring);
    dist = dist < 0 ? 0 : (dist > 1 ? 1 : dist);
  }
  if (planeDist) *planeDist = dist;
  Release(ring);
}

// Newell's plane of the records' points in order (closing edge included),
// normalised and negated like a polygon's plane, and the mean normal of the
// records around `normal`.
struct PartFacing {
  fxVect3 plane;
  fxVect3 mean;
};

PartFacing Facing(const std::vector<const ReduceRing*>& part, const fxVect3 normal) {
  PartFacing f{{0, 0, 0}, {normal[0], normal[1], normal[2]}};
  const size_t n = part.size();
  for (size_t k = 0; k < n; ++k) {
    const REAL* a = part[k]->point;
    const REAL* b = part[(k + 1) % n]->point;
    f.plane[0] += (a[1] - b[1]) * (a[2] + b[2]);
    f.plane[1] += (a[2] - b[2]) * (a[0] + b[0]);
    f.plane[2] += (a[0] - b[0]) * (a[1] + b[1]);
    for (INT32 i = 0; i < 3; ++i) f.mean[i] += part[k]->normal[i];
  }
  // A part whose points lie on a line has no plane: its facing is NaN, so
  // a diagonal that cuts one off rates -1 (no triangle without area).
  if (fxVect3Magnitude(f.plane) < kNoLength) {
    f.plane[0] = f.plane[1] = f.plane[2] = std::numeric_limits<REAL>::quiet_NaN();
  } else {
    fxVect3Normalize(f.plane, f.plane);
    for (REAL& x : f.plane) x = -x;
  }
  if (fxVect3Magnitude(f.mean) < 0.00001f) {
    for (INT32 i = 0; i < 3; ++i) f.mean[i] = -normal[i];
  } else {
    fxVect3Normalize(f.mean, f.mean);
  }
  return f;
}

// How well the ring cut along the diagonal (j, i), j < i, follows the
// surface: the product of each part's plane facing its mean normal; -1 for
// a product outside (-1.1, 1.1).
REAL DiagonalQuality(uArray* ring, const fxVect3 normal, INT32 j, INT32 i) {
  const INT32 n = Count(ring);
  std::vector<const ReduceRing*> between, rest;
  for (INT32 k = j; k <= i; ++k) between.push_back(At(ring, k));
  for (INT32 k = 0; k <= j; ++k) rest.push_back(At(ring, k));
  for (INT32 k = i; k < n; ++k) rest.push_back(At(ring, k));
  const PartFacing r = Facing(rest, normal), b = Facing(between, normal);
  const REAL q = fxVect3Dot(r.plane, r.mean) * fxVect3Dot(b.plane, b.mean);
  return q > -1.1f && q < 1.1f ? q : -1.0f;
}

BOOL Neighbours(INT32 j, INT32 i, INT32 n) { return j == i - 1 || j == (i + 1) % n; }

// The best diagonal (j, i): tried for i = 0, 1, ... and j below i,
// neighbours passed over; a strictly better quality wins.
REAL BestDiagonal(uArray* ring, const fxVect3 normal, INT32* bestJ, INT32* bestI) {
  const INT32 n = Count(ring);
  REAL best = kWorstQuality;
  for (INT32 i = 0; i < n; ++i)
    for (INT32 j = 0; j < i; ++j) {
      if (Neighbours(j, i, n)) continue;
      const REAL q = DiagonalQuality(ring, normal, j, i);
      if (q > best) {
        best = q;
        if (bestJ) *bestJ = j;
        if (bestI) *bestI = i;
      }
    }
  return best;
}

REAL GradeVertArray(auPoly* self, uArray* ring, const fxVect3* normal) {
  if (!IsRing(ring) || !normal) return 1.0f;
  if (Count(ring) < 4) return GetVertArrayMinDot(self, ring);
  return BestDiagonal(ring, *normal, nullptr, nullptr);
}

void AddTriangle(auPoly* self, const ReduceRing& r0, const ReduceRing& r1, const ReduceRing& r2,
                 BOOL createMemo) {
  polyInfo p{};
  p.index = -1;
  p.nVerts = 3;
  const ReduceRing* corners[3] = {&r2, &r0, &r1};
  for (INT32 c = 0; c < 3; ++c) {
    p.vertInd[c] = corners[c]->index;
    p.interps[c][0] = corners[c]->st[0];
    p.interps[c][1] = corners[c]->st[1];
  }
  if (auto record = FrameEditRecorder().AddRemovePoly; createMemo && record)
    record(self, &p, TRUE);
  else
    self->MeshOps()->AddPoly(self, &p);
}

void SubDivideVertArray(auPoly* self, uArray* ring, const fxVect3* normal, BOOL createMemo) {
  if (!IsRing(ring) || !normal) return;
  const INT32 n = Count(ring);
  if (n == 3) {
    AddTriangle(self, *At(ring, 0), *At(ring, 1), *At(ring, 2), createMemo);
    return;
  }
  if (n < 3) return;
  INT32 j = -1, i = -1;
  BestDiagonal(ring, *normal, &j, &i);
  if (j < 0) return;
  uArray* part = NewRing(self);
  if (!part) return;
  std::vector<ReduceRing> cut(static_cast<size_t>(i - j + 1));
  cut.front() = *At(ring, j);
  cut.back() = *At(ring, i);
  if (i - j - 1 > 0) ring->Ops()->RemoveElems(ring, j + 1, i - j - 1, &cut[1]);
  part = part->Ops()->AddElems(part, cut.data(), static_cast<INT32>(cut.size()), nullptr);
  struct Owned {
    uArray* a;
    ~Owned() { Release(a); }
  } owned{part};
  SubDivideVertArray(self, ring, normal, createMemo);
  SubDivideVertArray(self, part, normal, createMemo);
}

void UIRemoveAndFillVert(auPoly* self, INT32 v, uArray** vertArray, BOOL clearBoundry, BOOL createMemo) {
  if (!vertArray) return;
  const auPolyMethods* ops = self->MeshOps();
  if (v < 0 || v >= ops->GetNumVerts(self)) return;
  ScratchList triangles;
  const INT32 count = BuildRing(self, v, triangles.list, vertArray);
  uArray* ring = *vertArray;
  if (!ring) return;
  const INT32 size = Count(ring);
  if (size == 1) {
    ring->Ops()->Truncate(ring, 0);
    self->Ops()->HandleMessage(self, kMsgClear, kPartVertex, v, nullptr);
    return;
  }
  if (count < size - 1 && !clearBoundry) {
    ring->Ops()->RemoveElem(ring, 0, nullptr);
    return;
  }
  fxVect3 normal;
  CentreRing(ring, normal);
  // The fill works on a copy: the caller's array keeps every neighbour.
  uArray* fill = NewRing(self);
  if (!fill) return;
  fill = fill->Ops()->AddElems(fill, uArray::GetElemPtr(ring, 0), Count(ring), nullptr);
  struct Owned {
    uArray* a;
    ~Owned() { Release(a); }
  } owned{fill};
  ops->SubDivideVertArray(self, fill, &normal, createMemo);
  if (createMemo) {
    // The old triangles are listed in descending index order, so removing
    // each leaves the others' and the new ones' indices as they are.
    triangles.list->SendMessage(kMsgClear, nullptr);
    self->Ops()->HandleMessage(self, kMsgClear, kPartVertex, v, nullptr);
    return;
  }
  if (auGeometry* proxy = self->itsMdProxy) {
    ops->UISubtractLinkVerts(self, v, proxy, 1.0f);
    ops->UIClearLinkVerts(self, v);
  }
  for (INT32 t = ops->FindPolyWithVert(self, v); t >= 0; t = ops->FindPolyWithVert(self, v)) {
    const INT32 before = ops->GetNumPolys(self);
    polyInfo p{t, 0, {}, {}, {}};
    ops->RemovePoly(self, &p);
    if (ops->GetNumPolys(self) == before) break;
  }
  vertInfo gone{v, {}, {}};
  ops->RemoveVert(self, &gone);
  self->Ops()->SendUpdate(self, kUpdGeometry, 0);
}

BOOL IsOwnVertex(auPoly* self, const frSelect* n) {
  return n->entry.object.get() == static_cast<frObject*>(self) && n->entry.kind == kPartVertex;
}

INT32 Grade(auPoly* self, INT32 v) {
  BOOL boundary = FALSE, free = FALSE;
  REAL dist = 0;
  self->MeshOps()->GetVertReduceMetrics(self, v, &boundary, &free, &dist);
  if (boundary || free) return kGradeFixed;
  return static_cast<INT32>(dist * kGradeFixed);
}

// Grades the vertex entries of this unit that `wanted` accepts; every
// entry that is not a vertex of this unit leaves the list.
template <class Wanted>
void GradeEntries(auPoly* self, frSelect* list, Wanted wanted) {
  if (!list) return;
  for (frSelect* n = list->Next(); n;) {
    frSelect* next = n->Next();
    if (!IsOwnVertex(self, n))
      delete n;
    else if (wanted(n->entry.index))
      n->entry.flags = Grade(self, n->entry.index);
    n = next;
  }
}

void GradeSelectList(auPoly* self, frSelect* list) {
  GradeEntries(self, list, [](INT32) { return true; });
}

void ReGradeListFromArray(auPoly* self, frSelect* list, uArray* ring) {
  std::vector<INT32> indices;
  for (INT32 r = 0; IsRing(ring) && r < Count(ring); ++r) indices.push_back(At(ring, r)->index);
  GradeEntries(self, list,
               [&](INT32 v) { return std::find(indices.begin(), indices.end(), v) != indices.end(); });
}

void RemoveVertFromList(auPoly* self, frSelect* list, INT32 index) {
  if (!list) return;
  for (frSelect* n = list->Next(); n;) {
    frSelect* next = n->Next();
    if (IsOwnVertex(self, n)) {
      if (n->entry.index == index)
        delete n;
      else if (n->entry.index > index)
        --n->entry.index;
    }
    n = next;
  }
}

// The flattest listed vertex below the fixed grade is removed and its hole
// filled (the first of equal grades; a list of fixed grades finds none).
// The list's
// entries and the ring name vertices by index: after a removal, the entries
// and ring records of later vertices are lowered by one, so that both still
// name the vertices they named. A vertex that stays (one on a boundary)
// only leaves the list: lowering the others then would make them name
// other vertices.
BOOL ReduceVertSelectList(auPoly* self, frSelect* list, BOOL, REAL* minValue, BOOL createMemo) {
  const auPolyMethods* ops = self->MeshOps();
  INT32 least = kGradeFixed;
  frSelect* chosen = nullptr;
  for (frSelect* n = list ? list->Next() : nullptr; n; n = n->Next()) {
    if (IsOwnVertex(self, n) && n->entry.flags < least) {
      least = n->entry.flags;
      chosen = n;
    }
  }
  if (minValue) *minValue = static_cast<REAL>(least);
  BOOL result = FALSE;
  if (chosen) {
    const INT32 v = chosen->entry.index;
    const INT32 before = ops->GetNumVerts(self);
    uArray* ring = nullptr;
    struct Owned {
      uArray*& a;
      ~Owned() { Release(a); }
    } owned{ring};
    ops->UIRemoveAndFillVert(self, v, &ring, FALSE, createMemo);
    if (ops->GetNumVerts(self) < before) {
      ops->RemoveVertFromList(self, list, v);
      for (INT32 r = 0; IsRing(ring) && r < Count(ring); ++r)
        if (At(ring, r)->index > v) --At(ring, r)->index;
    } else {
      delete chosen;
    }
    ops->ReGradeListFromArray(self, list, ring);
    result = TRUE;
  }
  ops->SetMapOnPolys(self, TRUE, 2);
  ops->SetSTMapping(self, &self->itsMappingInfo);
  return result;
}

}  // namespace poly_reduce

void auPolyReduceSlots(auPolyMethods& t) {
  namespace pr = poly_reduce;
  t.MakePolyVertsList = pr::MakePolyVertsList;
  t.GetVertReduceMetrics = pr::GetVertReduceMetrics;
  t.GetVertArrayMinDot = pr::GetVertArrayMinDot;
  t.GradeVertArray = pr::GradeVertArray;
  t.SubDivideVertArray = pr::SubDivideVertArray;
  t.UIRemoveAndFillVert = pr::UIRemoveAndFillVert;
  t.GradeSelectList = pr::GradeSelectList;
  t.ReGradeListFromArray = pr::ReGradeListFromArray;
  t.RemoveVertFromList = pr::RemoveVertFromList;
  t.ReduceVertSelectList = pr::ReduceVertSelectList;
}
