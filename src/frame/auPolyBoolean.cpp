// Boolean operations of the poly unit: two meshes are cut along the lines
// where their triangles cross, so that every triangle lies wholly inside or
// outside the other mesh; then, per mesh, the triangles inside (or outside)
// the other are deleted. Inside and outside are told by the number of
// times a ray from the triangle crosses the other mesh. The meshes change
// directly: nothing is recorded for undo.
#include "frame/auPolyBoolean.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/math/fxMat4.h"
#include "core/objects/uArray.h"
#include "frame/auPoly.h"

namespace poly_boolean {

// A ray stops counting hits here, and a mesh stops marking once a ray has.
constexpr INT32 kMostHits = 100;
constexpr REAL kFarthest = 3.4028235e38f;
constexpr REAL kMarkTolerance = 0.00001f;
// Distances within this are the same place (corner classes, crossings).
constexpr REAL kOnPlane = 0.01f;
// Points closer than this are one point; triangles with less area (twice,
// as the Newell sums give it) have no plane and are never split.
constexpr REAL kSamePoint = 0.00001f;
constexpr REAL kNoArea = 1e-10f;
// A point this near the line through a triangle's crossings lies on its
// cut.
constexpr REAL kOnCut = 0.0001f;
// The most points a piece of a split triangle holds.
constexpr INT32 kPiecePoints = 10;
// Splitting stops once a mesh holds this many times its triangles.
constexpr INT32 kMostGrowth = 64;
BOOL& BoxSkip() {
  static BOOL on = TRUE;
  return on;
}

// A triangle as the trim's pass over pairs sees it: its box and its world
// corners (set by Mesh::FacetOf), and its plane as SplitPair makes it.
struct Facet {
  fxVect3 lo, hi;
  fxVect3 corners[3];
  fxVect3 n;
  REAL d;
  REAL margin;  // BoxMargin of the box
  BOOL flat;    // no area: never split
};

// How far apart the boxes of two triangles may lie and SplitPair still
// split them: a point of the one's crossings put into the other's cut lies
// within kOnCut of the line of that cut (OnChord), crossings merge with
// points kSamePoint away, and crossings that overlap along the line lie
// within kOnPlane of each other. Each triangle brings its share, with room
// for the rounding of the crossings.
REAL BoxMargin(const fxVect3 lo, const fxVect3 hi) {
  REAL size = 0;
  for (INT32 k = 0; k < 3; ++k) size = std::max(size, hi[k] - lo[k]);
  return kOnPlane + 0.0001f * size;
}

// Whether SplitPair could split the pair. It splits only triangles that
// have area, each with a corner on the other's plane or corners on both
// sides of it, and the one holding a point of the other's crossings on its
// own cut of crossings (or both cuts overlapping and near each other):
// crossings lie on their triangle, so the boxes, each grown by its margin
// (BoxMargin), overlap on every axis. Passing over pairs that fail changes
// nothing.
BOOL MayCross(const Facet& a, const Facet& b) {
  if (a.flat || b.flat) return FALSE;
  for (INT32 k = 0; k < 3; ++k)
    if (a.lo[k] - a.margin > b.hi[k] + b.margin || b.lo[k] - b.margin > a.hi[k] + a.margin) return FALSE;
  const auto oneSide = [](const Facet& f, const Facet& by) {
    INT32 front = 0, behind = 0;
    for (const auto& c : f.corners) {
      const REAL dist = -(by.n[0] * c[0] + by.n[1] * c[1] + by.n[2] * c[2] + by.d);
      if (dist > kOnPlane)
        ++front;
      else if (dist < -kOnPlane)
        ++behind;
    }
    return front == 3 || behind == 3;
  };
  return !oneSide(a, b) && !oneSide(b, a);
}

// A mesh during a trim: its unit and its placement, which the trim does
// not change.
struct Mesh {
  auPoly* unit;
  fxMat4 world;
  fxMat4 inverse;

  explicit Mesh(auPoly* u) : unit(u) {
    u->GeoOps()->GetWorldMatrix(u, &world);
    u->GeoOps()->GetInvWorldMatrix(u, &inverse);
  }
  const auPolyMethods* Ops() const { return unit->MeshOps(); }
  INT32 Count() const { return Ops()->GetNumPolys(unit); }
  polyInfo Poly(INT32 t) const {
    polyInfo p{};
    p.index = t;
    Ops()->GetPolyInfo(unit, &p);
    return p;
  }
  void Relative(INT32 v, fxVect3 out) const {
    vertInfo info{v, {}, {}};
    Ops()->GetRelVertInfo(unit, &info);
    for (INT32 k = 0; k < 3; ++k) out[k] = info.point[k];
  }
  void World(INT32 v, fxVect3 out) const {
    fxVect3 p;
    Relative(v, p);
    fxVect3Transform(world, p, out);
  }
  Facet FacetOf(INT32 t) const;
};

// The polygon's ray in world space: from the mean of its corners along its
// Newell normal (the opposite of its plane's normal), normalised.
REAL RayOf(const Mesh& m, const polyInfo& p, auRay* ray) {
  fxVect3 mean = {0, 0, 0}, normal = {0, 0, 0};
  const INT32 n = std::clamp<INT32>(p.nVerts, 0, auMaxPolyCorners);
  for (INT32 c = 0; c < n; ++c) {
    fxVect3 a, b;
    m.Relative(p.vertInd[c], a);
    m.Relative(p.vertInd[(c + 1) % n], b);
    for (INT32 k = 0; k < 3; ++k) mean[k] += a[k];
    normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
    normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
    normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  if (n > 0)
    for (REAL& x : mean) x /= static_cast<REAL>(n);
  REAL* out = *ray;
  fxVect3Transform(m.world, mean, out);
  fxVect3 turned;
  fxVect3Orient(m.world, normal, turned);
  fxVect3Normalize(turned, out + 3);
  return fxVect3Magnitude(normal);
}

Facet Mesh::FacetOf(INT32 t) const {
  const polyInfo p = Poly(t);
  Facet f{};
  auRay ray;
  f.flat = p.nVerts != 3 || RayOf(*this, p, &ray) < kNoArea;
  for (INT32 k = 0; k < 3; ++k) f.n[k] = ray[3 + k];
  f.d = -fxVect3Dot(ray + 3, ray);
  for (INT32 c = 0; c < 3 && !f.flat; ++c) {
    World(p.vertInd[c], f.corners[c]);
    for (INT32 k = 0; k < 3; ++k) {
      f.lo[k] = c == 0 ? f.corners[c][k] : std::min(f.lo[k], f.corners[c][k]);
      f.hi[k] = c == 0 ? f.corners[c][k] : std::max(f.hi[k], f.corners[c][k]);
    }
  }
  f.margin = BoxMargin(f.lo, f.hi);
  return f;
}

void GetPolyRay(auPoly* self, const polyInfo* pInfo, auRay* ray) {
  if (pInfo && ray) RayOf(Mesh(self), *pInfo, ray);
}

INT32 PolyHits(auPoly* self, const auRay* ray, REAL hitTolerance) {
  if (!ray) return 0;
  const Mesh m(self);
  auRay local;
  fxVect3Transform(m.inverse, *ray, local);
  fxVect3Orient(m.inverse, *ray + 3, local + 3);
  std::vector<REAL> depths;
  const INT32 n = m.Count();
  for (INT32 t = 0; t < n && static_cast<INT32>(depths.size()) < kMostHits; ++t) {
    const polyInfo p = m.Poly(t);
    REAL depth = kFarthest;
    if (!m.Ops()->RayInPoly(self, &p, &local, &depth)) continue;
    const BOOL seen = std::any_of(depths.begin(), depths.end(),
                                  [&](REAL d) { return std::fabs(d - depth) <= hitTolerance; });
    if (!seen) depths.push_back(depth);
  }
  return static_cast<INT32>(depths.size());
}

// --- A tree of boxes

struct Box {
  fxVect3 lo, hi;
};

// Boxes of numbered items in a tree: the items whose boxes a ray passes
// through, or a box overlaps, are found without trying every box. An
// item's box may grow afterwards (Grow), and the tree holds it still.
class BoxTree {
 public:
  // The tree of the items' boxes (boxes[item]).
  BoxTree(const std::vector<Box>& boxes, std::vector<INT32> items)
      : boxes_(boxes), order_(std::move(items)), leafOf_(boxes.size(), -1) {
    if (!order_.empty()) Build(0, static_cast<INT32>(order_.size()), -1);
  }

  // The items whose boxes the ray passes through (from its origin on).
  void CollectRay(const auRay& ray, std::vector<INT32>* out) const {
    Collect(out, [&](const Box& b) { return Meets(b, ray); });
  }
  // The items whose boxes overlap the box on every axis.
  void CollectBox(const Box& box, std::vector<INT32>* out) const {
    Collect(out, [&](const Box& b) {
      for (INT32 k = 0; k < 3; ++k)
        if (b.lo[k] > box.hi[k] || box.lo[k] > b.hi[k]) return FALSE;
      return TRUE;
    });
  }
  // The item's leaf and the nodes above it grown to hold the box.
  void Grow(INT32 item, const Box& box) {
    for (INT32 at = leafOf_[static_cast<size_t>(item)]; at >= 0;
         at = nodes_[static_cast<size_t>(at)].parent) {
      Box& b = nodes_[static_cast<size_t>(at)].box;
      for (INT32 k = 0; k < 3; ++k) {
        b.lo[k] = std::min(b.lo[k], box.lo[k]);
        b.hi[k] = std::max(b.hi[k], box.hi[k]);
      }
    }
  }

 private:
  // A leaf holds order_[first, first + count); an inner node (count 0)
  // its two children, the first right after it.
  struct Node {
    Box box;
    INT32 first, count, second, parent;
  };
  static constexpr INT32 kLeafSize = 4;

  // The node over order_[from, to), split at the middle of its widest axis.
  INT32 Build(INT32 from, INT32 to, INT32 parent) {
    const INT32 at = static_cast<INT32>(nodes_.size());
    Node node{boxes_[static_cast<size_t>(order_[static_cast<size_t>(from)])], from, to - from, 0, parent};
    for (INT32 k = from + 1; k < to; ++k) {
      const Box& b = boxes_[static_cast<size_t>(order_[static_cast<size_t>(k)])];
      for (INT32 a = 0; a < 3; ++a) {
        node.box.lo[a] = std::min(node.box.lo[a], b.lo[a]);
        node.box.hi[a] = std::max(node.box.hi[a], b.hi[a]);
      }
    }
    nodes_.push_back(node);
    if (to - from <= kLeafSize) {
      for (INT32 k = from; k < to; ++k) leafOf_[static_cast<size_t>(order_[static_cast<size_t>(k)])] = at;
      return at;
    }
    INT32 axis = 0;
    for (INT32 a = 1; a < 3; ++a)
      if (node.box.hi[a] - node.box.lo[a] > node.box.hi[axis] - node.box.lo[axis]) axis = a;
    const INT32 mid = from + (to - from) / 2;
    // A box of a point not a number (a mesh may hold any) counts as at 0,
    // so that the order stays an order.
    const auto centre = [&](INT32 t) {
      const Box& b = boxes_[static_cast<size_t>(t)];
      const REAL c = b.lo[axis] + b.hi[axis];
      return std::isnan(c) ? 0.0f : c;
    };
    std::nth_element(order_.begin() + from, order_.begin() + mid, order_.begin() + to,
                     [&](INT32 a, INT32 b) { return centre(a) < centre(b); });
    nodes_[static_cast<size_t>(at)].count = 0;
    Build(from, mid, at);
    nodes_[static_cast<size_t>(at)].second = Build(mid, to, at);
    return at;
  }

  // Whether the ray (from its origin on) passes through the box.
  static BOOL Meets(const Box& b, const auRay& ray) {
    double enter = 0, leave = INFINITY;
    for (INT32 k = 0; k < 3; ++k) {
      const double o = ray[k], d = ray[3 + k];
      if (d == 0) {
        if (o < b.lo[k] || o > b.hi[k]) return FALSE;
        continue;
      }
      double t0 = (b.lo[k] - o) / d, t1 = (b.hi[k] - o) / d;
      if (t0 > t1) std::swap(t0, t1);
      enter = std::max(enter, t0);
      leave = std::min(leave, t1);
      if (enter > leave) return FALSE;
    }
    return TRUE;
  }

  template <typename Test>
  void Collect(std::vector<INT32>* out, const Test& test) const {
    if (nodes_.empty()) return;
    INT32 stack[64];
    INT32 depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
      const INT32 at = stack[--depth];
      const Node& node = nodes_[static_cast<size_t>(at)];
      if (!test(node.box)) continue;
      if (node.count > 0) {
        for (INT32 k = node.first; k < node.first + node.count; ++k)
          out->push_back(order_[static_cast<size_t>(k)]);
        continue;
      }
      // The tree halves its items at each level: its depth stays far
      // below the stack's room.
      stack[depth++] = node.second;
      stack[depth++] = at + 1;
    }
  }

  std::vector<Box> boxes_;
  std::vector<INT32> order_;
  std::vector<INT32> leafOf_;
  std::vector<Node> nodes_;
};

// --- Counting hits through a tree of boxes

// A mesh's triangles, in its own space, in a tree of boxes: a ray is tried
// (RayInPoly) only against the triangles whose boxes it passes through, in
// the order of the triangles, so that it counts the hits PolyHits counts.
// A hit lies inside its triangle (RayInPoly counts no point on an edge),
// so a box grown by a margin for the rounding of the hit holds it. The
// mesh may not change while the tree is in use.
class HitTree {
 public:
  explicit HitTree(const Mesh& m) : mesh_(m), tree_(Tree(m, &polys_)) {}

  // PolyHits (ray, hitTolerance) of the mesh.
  INT32 Hits(const auRay* ray, REAL hitTolerance) {
    auRay local;
    fxVect3Transform(mesh_.inverse, *ray, local);
    fxVect3Orient(mesh_.inverse, *ray + 3, local + 3);
    candidates_.clear();
    tree_.CollectRay(local, &candidates_);
    std::sort(candidates_.begin(), candidates_.end());
    std::vector<REAL> depths;
    for (INT32 t : candidates_) {
      if (static_cast<INT32>(depths.size()) >= kMostHits) break;
      REAL depth = kFarthest;
      if (!mesh_.Ops()->RayInPoly(mesh_.unit, &polys_[static_cast<size_t>(t)], &local, &depth)) continue;
      const BOOL seen = std::any_of(depths.begin(), depths.end(),
                                    [&](REAL d) { return std::fabs(d - depth) <= hitTolerance; });
      if (!seen) depths.push_back(depth);
    }
    return static_cast<INT32>(depths.size());
  }

 private:
  // Each triangle's record and grown box; the triangles RayInPoly can meet
  // (three to auMaxPolyCorners corners) are the tree's items.
  static BoxTree Tree(const Mesh& m, std::vector<polyInfo>* polys) {
    std::vector<Box> boxes;
    std::vector<INT32> items;
    const INT32 n = m.Count();
    for (INT32 t = 0; t < n; ++t) {
      const polyInfo p = m.Poly(t);
      polys->push_back(p);
      Box box{};
      if (p.nVerts >= 3 && p.nVerts <= auMaxPolyCorners) {
        REAL largest = 0;
        for (INT32 c = 0; c < p.nVerts; ++c) {
          fxVect3 v;
          m.Relative(p.vertInd[c], v);
          for (INT32 k = 0; k < 3; ++k) {
            box.lo[k] = c == 0 ? v[k] : std::min(box.lo[k], v[k]);
            box.hi[k] = c == 0 ? v[k] : std::max(box.hi[k], v[k]);
            largest = std::max(largest, std::fabs(v[k]));
          }
        }
        const REAL margin = 0.0001f * (1 + largest);
        for (INT32 k = 0; k < 3; ++k) {
          box.lo[k] -= margin;
          box.hi[k] += margin;
        }
        items.push_back(t);
      }
      boxes.push_back(box);
    }
    return BoxTree(boxes, std::move(items));
  }

  const Mesh& mesh_;
  std::vector<polyInfo> polys_;
  BoxTree tree_;
  std::vector<INT32> candidates_;
};

INT32 BooleanMarkPolys(auPoly* self, auPoly* testObj, uArray* marks) {
  if (!testObj || !marks || marks->GetElemSize() != 1) return 0;
  const Mesh m(self);
  const INT32 n = m.Count();
  // The caller sizes the array (it cannot follow one that moves); only the
  // triangles it has room for are marked.
  const INT32 room = std::min(n, marks->GetNumElements());
  // The test mesh counts its hits through a tree of boxes when its hits
  // are this file's (PolyHits).
  const Mesh test(testObj);
  std::optional<HitTree> tree;
  if (BoxSkip() && testObj->MeshOps()->PolyHits == PolyHits) tree.emplace(test);
  INT32 hits = 0;
  for (INT32 t = 0; t < room && hits < kMostHits; ++t) {
    auRay ray;
    RayOf(m, m.Poly(t), &ray);
    hits =
        tree ? tree->Hits(&ray, kMarkTolerance) : testObj->MeshOps()->PolyHits(testObj, &ray, kMarkTolerance);
    *static_cast<UINT8*>(uArray::GetElemPtr(marks, t)) = static_cast<UINT8>(hits & 1);
  }
  return n;
}

void RemoveMarkedPolys(auPoly* self, uArray* marks, INT32 op) {
  if (!marks || marks->GetElemSize() != 1) return;
  const auPolyMethods* ops = self->MeshOps();
  const INT32 n = std::min(ops->GetNumPolys(self), marks->GetNumElements());
  for (INT32 t = n - 1; t >= 0; --t) {
    if (*static_cast<const UINT8*>(uArray::GetElemPtr(marks, t)) != op) continue;
    polyInfo p{};
    p.index = t;
    ops->RemovePoly(self, &p);
  }
}

// --- Splitting a pair of triangles

// The split's points: 0 to 2 the corners of the triangle of this mesh, 3
// to 5 those of the other mesh's triangle, then the crossings found. The
// corners always take those six places, even where the triangles share a
// corner (as they do once a split has put a vertex of the one on the
// other). A crossing found within kSamePoint of a point the scratch holds
// is that point: pieces then share it instead of holding two vertices in
// one place (a triangle without area); a point on a triangle's own corner
// becomes that corner when the triangle is split (SplitTriangle).
struct Scratch {
  std::vector<std::array<REAL, 3>> points;
  void Corner(const fxVect3 p) { points.push_back({p[0], p[1], p[2]}); }
  INT32 Add(const fxVect3 p) {
    for (size_t k = 0; k < points.size(); ++k) {
      const REAL dx = points[k][0] - p[0], dy = points[k][1] - p[1], dz = points[k][2] - p[2];
      if (dx * dx + dy * dy + dz * dz <= kSamePoint * kSamePoint) return static_cast<INT32>(k);
    }
    points.push_back({p[0], p[1], p[2]});
    return static_cast<INT32>(points.size()) - 1;
  }
};

struct Plane {
  fxVect3 n;
  REAL d;
  REAL Distance(const std::array<REAL, 3>& p) const { return -(n[0] * p[0] + n[1] * p[1] + n[2] * p[2] + d); }
};

// One triangle clipped by the other's plane: its front and back pieces and
// the crossing points, each a point of the scratch.
struct Clip {
  std::vector<INT32> front, back, crossings;
};

enum Side { kBehind = -1, kOn = 0, kFront = 1 };

Side SideOf(REAL distance) { return distance > kOnPlane ? kFront : (distance < -kOnPlane ? kBehind : kOn); }

// Where the plane cuts the edge a-b: the start corner for an edge no longer
// than kOnPlane, one nearly along the plane, or a cut within kOnPlane of
// the start; the end corner for a cut at or beyond the end.
INT32 Crossing(Scratch& s, const Plane& plane, INT32 a, INT32 b) {
  const auto& pa = s.points[a];
  const auto& pb = s.points[b];
  fxVect3 edge = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
  const REAL length = fxVect3Magnitude(edge);
  if (length <= kOnPlane) return a;
  fxVect3 dir;
  fxVect3Normalize(edge, dir);
  const REAL along = fxVect3Dot(plane.n, dir);
  if (std::fabs(along) < kOnPlane) return a;
  const REAL t = plane.Distance(pa) / along;
  if (t <= kOnPlane) return a;
  if (t >= length) return b;
  const fxVect3 p = {pa[0] + dir[0] * t, pa[1] + dir[1] * t, pa[2] + dir[2] * t};
  return s.Add(p);
}

// The pieces of corners c[0..2] on each side of the plane; TRUE when
// exactly two crossings were found.
BOOL ClipBy(Scratch& s, const Plane& plane, const INT32 c[3], Clip* out) {
  Side side[3];
  for (INT32 k = 0; k < 3; ++k) side[k] = SideOf(plane.Distance(s.points[c[k]]));
  for (INT32 k = 0; k < 3; ++k) {
    const INT32 a = c[k], b = c[(k + 1) % 3];
    const Side sa = side[k], sb = side[(k + 1) % 3];
    if (sa != kBehind) out->front.push_back(a);
    if (sa != kFront) out->back.push_back(a);
    if (sa == kOn) out->crossings.push_back(a);
    if (sa != kOn && sb != kOn && sa != sb) {
      const INT32 x = Crossing(s, plane, a, b);
      out->front.push_back(x);
      out->back.push_back(x);
      out->crossings.push_back(x);
    }
  }
  return out->crossings.size() == 2 && out->crossings[0] != out->crossings[1];
}

// Whether the point lies on the line through the clip's two crossings. A
// corner of the other triangle counted on the plane (within kOnPlane) may
// lie off it: put into the cut, it would bend both pieces the same way, so
// that they overlap.
BOOL OnChord(const Scratch& s, const Clip& clip, INT32 point) {
  const auto& a = s.points[clip.crossings[0]];
  const auto& b = s.points[clip.crossings[1]];
  const auto& p = s.points[point];
  double u[3], v[3];
  for (INT32 k = 0; k < 3; ++k) {
    u[k] = double(b[k]) - a[k];
    v[k] = double(p[k]) - a[k];
  }
  const double x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2], z = u[0] * v[1] - u[1] * v[0];
  const double length2 = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
  return x * x + y * y + z * z <= double(kOnCut) * kOnCut * length2;
}

// Consecutive repeats (a crossing snapped onto a corner) dropped.
void Tidy(std::vector<INT32>& piece) {
  std::vector<INT32> kept;
  for (INT32 p : piece)
    if (kept.empty() || kept.back() != p) kept.push_back(p);
  while (kept.size() > 1 && kept.front() == kept.back()) kept.pop_back();
  piece = kept;
}

// The cut points strictly between the piece's two crossings go into its
// boundary between them, in the order that runs from the one to the other.
// FALSE when the piece would hold more than kPiecePoints points.
BOOL InsertCut(std::vector<INT32>& piece, const std::vector<INT32>& cut) {
  if (cut.size() > 2) {
    const INT32 first = cut.front(), last = cut.back();
    const size_t n = piece.size();
    for (size_t k = 0; k < n; ++k) {
      const INT32 a = piece[k], b = piece[(k + 1) % n];
      const BOOL forward = a == first && b == last, backward = a == last && b == first;
      if (!forward && !backward) continue;
      std::vector<INT32> inner(cut.begin() + 1, cut.end() - 1);
      if (backward) std::reverse(inner.begin(), inner.end());
      piece.insert(piece.begin() + static_cast<std::ptrdiff_t>(k + 1), inner.begin(), inner.end());
      break;
    }
  }
  return static_cast<INT32>(piece.size()) <= kPiecePoints;
}

// The triangle t of the mesh replaced by its two pieces, each a fan at t's
// index, the front piece first. Its corners keep their vertices (own[k] is
// corner k's scratch point); every other point becomes a new vertex once.
// Answers the triangles added (0: the triangle stays whole).
INT32 SplitTriangle(Mesh& m, INT32 t, const Scratch& s, const INT32 own[3], Clip clip,
                    const std::vector<INT32>& cut) {
  // A point lying on one of the triangle's own corners is that corner.
  const auto ownCorner = [&](INT32 point) {
    for (INT32 k = 0; k < 3; ++k) {
      const auto& a = s.points[own[k]];
      const auto& b = s.points[point];
      const REAL dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
      if (dx * dx + dy * dy + dz * dz <= kSamePoint * kSamePoint) return own[k];
    }
    return point;
  };
  std::vector<INT32> ownCut;
  for (INT32 p : cut) ownCut.push_back(ownCorner(p));
  for (std::vector<INT32>* piece : {&clip.front, &clip.back})
    for (INT32& p : *piece) p = ownCorner(p);
  Tidy(clip.front);
  Tidy(clip.back);
  if (clip.front.size() < 3 || clip.back.size() < 3) return 0;
  Tidy(ownCut);
  if (!InsertCut(clip.front, ownCut) || !InsertCut(clip.back, ownCut)) return 0;
  const polyInfo old = m.Poly(t);
  std::vector<INT32> vertexOf(s.points.size(), -1);
  for (INT32 k = 0; k < 3; ++k) vertexOf[own[k]] = old.vertInd[k];
  polyInfo removed{};
  removed.index = t;
  m.Ops()->RemovePoly(m.unit, &removed);
  auto vertex = [&](INT32 point) {
    if (vertexOf[point] < 0) {
      fxVect3 local;
      const fxVect3 world = {s.points[point][0], s.points[point][1], s.points[point][2]};
      fxVect3Transform(m.inverse, world, local);
      vertInfo v{-1, {local[0], local[1], local[2]}, {0, 0, 0}};
      m.Ops()->AddVertFast(m.unit, &v);
      vertexOf[point] = v.index;
    }
    return vertexOf[point];
  };
  // Each piece's fan starts at one of the triangle's corners off the cut:
  // a fan from a point of the cut would make triangles along it without
  // area. The turn keeps the piece's order.
  for (std::vector<INT32>* piece : {&clip.front, &clip.back}) {
    const auto apex = std::find_if(piece->begin(), piece->end(), [&](INT32 p) {
      return (p == own[0] || p == own[1] || p == own[2]) &&
             std::find(ownCut.begin(), ownCut.end(), p) == ownCut.end();
    });
    if (apex != piece->end()) std::rotate(piece->begin(), apex, piece->end());
  }
  // Both pieces go in at t: the back piece first, so the front one ends
  // up first.
  for (const std::vector<INT32>* piece : {&clip.back, &clip.front}) {
    polyInfo p{};
    p.index = t;
    p.nVerts = static_cast<INT32>(piece->size());
    for (INT32 c = 0; c < p.nVerts; ++c) {
      p.vertInd[c] = vertex((*piece)[static_cast<size_t>(c)]);
      p.stInd[c] = -1;
    }
    m.Ops()->AddNPoly(m.unit, &p);
  }
  return static_cast<INT32>(clip.front.size() + clip.back.size()) - 4;
}

struct SplitResult {
  INT32 addedHere;   // triangles of this mesh in place of s (0: unchanged)
  BOOL changedThem;  // the other mesh's triangle was split
};

// The pair (triangle s of this mesh, triangle i of the other), both meshes
// allowed to change.
SplitResult SplitPair(Mesh& here, INT32 s, Mesh& them, INT32 i) {
  const polyInfo ps = here.Poly(s), pi = them.Poly(i);
  if (ps.nVerts != 3 || pi.nVerts != 3) return {0, FALSE};
  auRay rs, ri;
  if (RayOf(here, ps, &rs) < kNoArea || RayOf(them, pi, &ri) < kNoArea) return {0, FALSE};
  const Plane planeS{{rs[3], rs[4], rs[5]}, -fxVect3Dot(rs + 3, rs)};
  const Plane planeI{{ri[3], ri[4], ri[5]}, -fxVect3Dot(ri + 3, ri)};
  BOOL parallel = TRUE;
  for (INT32 k = 0; k < 3; ++k)
    if (std::fabs(planeS.n[k] - planeI.n[k]) > kOnPlane) parallel = FALSE;
  if (parallel) return {0, FALSE};
  Scratch scratch;
  for (INT32 k = 0; k < 3; ++k) {
    fxVect3 w;
    here.World(ps.vertInd[k], w);
    scratch.Corner(w);
  }
  for (INT32 k = 0; k < 3; ++k) {
    fxVect3 w;
    them.World(pi.vertInd[k], w);
    scratch.Corner(w);
  }
  const INT32 cornersS[3] = {0, 1, 2}, cornersI[3] = {3, 4, 5};
  Clip clipS, clipI;
  if (!ClipBy(scratch, planeI, cornersS, &clipS) || !ClipBy(scratch, planeS, cornersI, &clipI))
    return {0, FALSE};

  // The four crossings lie on the line where the planes meet: ordered
  // along the axis in which the first triangle's crossings differ most.
  const auto& a0 = scratch.points[clipS.crossings[0]];
  const auto& a1 = scratch.points[clipS.crossings[1]];
  INT32 axis = 0;
  for (INT32 k = 1; k < 3; ++k)
    if (std::fabs(a1[k] - a0[k]) > std::fabs(a1[axis] - a0[axis])) axis = k;
  const auto at = [&](INT32 p) { return scratch.points[p][axis]; };
  std::array<INT32, 4> sorted = {clipS.crossings[0], clipS.crossings[1], clipI.crossings[0],
                                 clipI.crossings[1]};
  for (BOOL swapped = TRUE; swapped;) {
    swapped = FALSE;
    for (size_t k = 0; k + 1 < sorted.size(); ++k)
      if (at(sorted[k]) > at(sorted[k + 1])) {
        std::swap(sorted[k], sorted[k + 1]);
        swapped = TRUE;
      }
  }
  // A triangle's cut: its own crossings and the other's that lie between
  // them, in the sorted order.
  const auto lowOf = [&](const Clip& c) { return std::min(at(c.crossings[0]), at(c.crossings[1])); };
  const auto highOf = [&](const Clip& c) { return std::max(at(c.crossings[0]), at(c.crossings[1])); };
  const auto cutOf = [&](const Clip& own) {
    const REAL lo = lowOf(own), hi = highOf(own);
    std::vector<INT32> cut;
    for (INT32 p : sorted) {
      const BOOL mine = p == own.crossings[0] || p == own.crossings[1];
      if (mine || (at(p) > lo + kSamePoint && at(p) < hi - kSamePoint && OnChord(scratch, own, p)))
        cut.push_back(p);
    }
    return cut;
  };
  const std::vector<INT32> cutS = cutOf(clipS), cutI = cutOf(clipI);
  // The triangles cross where their crossings overlap along the line. Two
  // crossings that run between the same two points overlap as well, though
  // neither cut holds a point of the other's: both triangles are split
  // along them then too.
  const REAL overlap = std::min(highOf(clipS), highOf(clipI)) - std::max(lowOf(clipS), lowOf(clipI));
  // Crossings overlapping along the axis alone may lie far apart (those
  // of corners counted on a plane nearly along the other): they overlap
  // only where they come within kOnPlane of each other on every axis too.
  BOOL near = TRUE;
  for (INT32 k = 0; k < 3; ++k) {
    const auto lowest = [&](const Clip& c) {
      return std::min(scratch.points[c.crossings[0]][k], scratch.points[c.crossings[1]][k]);
    };
    const auto highest = [&](const Clip& c) {
      return std::max(scratch.points[c.crossings[0]][k], scratch.points[c.crossings[1]][k]);
    };
    if (lowest(clipS) > highest(clipI) + kOnPlane || lowest(clipI) > highest(clipS) + kOnPlane) near = FALSE;
  }
  if (cutS.size() <= 2 && cutI.size() <= 2 && !(overlap > kSamePoint && near)) return {0, FALSE};
  SplitResult result{0, FALSE};
  result.addedHere = SplitTriangle(here, s, scratch, cornersS, clipS, cutS);
  result.changedThem = SplitTriangle(them, i, scratch, cornersI, clipI, cutI) > 0;
  return result;
}

// The facet's box grown by its margin (MayCross).
Box GrownBox(const Facet& f) {
  Box b;
  for (INT32 k = 0; k < 3; ++k) {
    b.lo[k] = f.lo[k] - f.margin;
    b.hi[k] = f.hi[k] + f.margin;
  }
  return b;
}

// Where each run of triangles starts: the sums of the lengths of the runs
// before it, kept in a Fenwick tree so that a run growing and a start read
// each take a few steps.
class RunStarts {
 public:
  explicit RunStarts(INT32 runs) : sums_(static_cast<size_t>(runs) + 1, 0) {
    for (INT32 k = 0; k < runs; ++k) Add(k, 1);
  }
  void Add(INT32 run, INT32 by) {
    for (size_t k = static_cast<size_t>(run) + 1; k < sums_.size(); k += k & (~k + 1)) sums_[k] += by;
  }
  INT32 Start(INT32 run) const {
    INT32 sum = 0;
    for (size_t k = static_cast<size_t>(run); k > 0; k -= k & (~k + 1)) sum += sums_[k];
    return sum;
  }

 private:
  std::vector<INT32> sums_;
};

// Every pair of triangles of the two meshes is split where they cross: for
// each triangle of the other mesh, the triangles of this mesh in order.
// Splitting stops before either mesh could grow past kMostGrowth times its
// triangles, so that meshes which cut each other without end (near-coplanar
// ones) stop.
//
// With the boxes on, only pairs that may be split (MayCross) are tried, and
// the triangles of this mesh that may are found through a tree of boxes. A
// triangle's pieces take its place, so the triangles that came of one
// triangle of this mesh (its run) stay together and in the order of the
// triangles they came of; the tree holds each run's box and the other
// mesh's triangle finds the runs near it, which are walked in order. The
// pairs tried are those of the plain loops less pairs that change nothing,
// so the meshes come out the same.
INT32 Trim(auPoly* self, auPoly* trimObj) {
  Mesh here(self), them(trimObj);
  const int64_t limitHere = int64_t{kMostGrowth} * std::max<INT32>(here.Count(), 1);
  const int64_t limitThem = int64_t{kMostGrowth} * std::max<INT32>(them.Count(), 1);
  // A split stops short of the limit: it adds at most this many triangles
  // to a mesh (two pieces of kPiecePoints fanned, in place of one).
  constexpr INT32 kMostAdded = 2 * (kPiecePoints - 2) - 1;
  const auto full = [&] {
    return here.Count() + kMostAdded > limitHere || them.Count() + kMostAdded > limitThem;
  };
  if (!BoxSkip()) {
    for (INT32 i = 0; i < them.Count() && !full(); ++i)
      for (INT32 s = 0; s < here.Count() && !full();)
        s += std::max<INT32>(SplitPair(here, s, them, i).addedHere, 1);
  } else {
    const INT32 n = here.Count();
    std::vector<std::vector<Facet>> runs(static_cast<size_t>(n));
    std::vector<Box> boxes(static_cast<size_t>(n));
    std::vector<INT32> items;
    for (INT32 s = 0; s < n; ++s) {
      runs[static_cast<size_t>(s)].push_back(here.FacetOf(s));
      if (runs[static_cast<size_t>(s)].front().flat) continue;
      boxes[static_cast<size_t>(s)] = GrownBox(runs[static_cast<size_t>(s)].front());
      items.push_back(s);
    }
    BoxTree tree(boxes, std::move(items));
    RunStarts starts(n);
    std::vector<INT32> near;
    for (INT32 i = 0; i < them.Count() && !full(); ++i) {
      Facet facetI = them.FacetOf(i);
      if (facetI.flat) continue;
      near.clear();
      tree.CollectBox(GrownBox(facetI), &near);
      std::sort(near.begin(), near.end());
      for (size_t r = 0; r < near.size() && !full(); ++r) {
        const INT32 k = near[r];
        std::vector<Facet>& run = runs[static_cast<size_t>(k)];
        const INT32 start = starts.Start(k);
        for (size_t j = 0; j < run.size() && !full();) {
          if (!MayCross(run[j], facetI)) {
            ++j;
            continue;
          }
          const INT32 s = start + static_cast<INT32>(j);
          const SplitResult split = SplitPair(here, s, them, i);
          if (split.changedThem) facetI = them.FacetOf(i);
          if (split.addedHere == 0) {
            ++j;
            continue;
          }
          run.erase(run.begin() + static_cast<std::ptrdiff_t>(j));
          for (INT32 m = 0; m < split.addedHere; ++m) {
            const Facet piece = here.FacetOf(s + m);
            if (!piece.flat) tree.Grow(k, GrownBox(piece));
            run.insert(run.begin() + static_cast<std::ptrdiff_t>(j) + m, piece);
          }
          starts.Add(k, split.addedHere - 1);
          j += static_cast<size_t>(split.addedHere);
        }
      }
    }
  }
  for (auPoly* unit : {self, trimObj}) {
    unit->PolyOps()->ComputeBounds(unit);
    unit->MeshOps()->UpdateVertShadeArray(unit);
  }
  return them.Count();
}

void TrimByPolyObj(auPoly* self, auPoly* trimObj) {
  if (trimObj && trimObj != self) Trim(self, trimObj);
}

void BooleanOperation(auPoly* self, auPoly* trimObj, INT32 op1, INT32 op2) {
  if (!trimObj || trimObj == self) return;
  const auPolyMethods* ops = self->MeshOps();
  ops->TrimByPolyObj(self, trimObj);
  uArray* marksHere = NewArray(uArrayClassDesc(), PoolOf(self), 64, 1, ops->GetNumPolys(self));
  uArray* marksThem =
      NewArray(uArrayClassDesc(), PoolOf(trimObj), 64, 1, trimObj->MeshOps()->GetNumPolys(trimObj));
  struct Owned {
    uArray* a;
    ~Owned() {
      if (a) a->vtbl->Release(a);
    }
  } ownedHere{marksHere}, ownedThem{marksThem};
  if (!marksHere || !marksThem) return;
  ops->BooleanMarkPolys(self, trimObj, marksHere);
  trimObj->MeshOps()->BooleanMarkPolys(trimObj, self, marksThem);
  ops->RemoveMarkedPolys(self, marksHere, op1);
  trimObj->MeshOps()->RemoveMarkedPolys(trimObj, marksThem, op2);
}

}  // namespace poly_boolean

BOOL SetBooleanBoxSkip(BOOL on) {
  const BOOL was = poly_boolean::BoxSkip();
  poly_boolean::BoxSkip() = on;
  return was;
}

void auPolyBooleanSlots(auPolyMethods& t) {
  namespace pb = poly_boolean;
  t.GetPolyRay = pb::GetPolyRay;
  t.PolyHits = pb::PolyHits;
  t.BooleanMarkPolys = pb::BooleanMarkPolys;
  t.RemoveMarkedPolys = pb::RemoveMarkedPolys;
  t.BooleanOperation = pb::BooleanOperation;
  t.TrimByPolyObj = pb::TrimByPolyObj;
}
