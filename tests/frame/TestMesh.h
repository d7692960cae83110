// A small mesh unit for the mesh unit base's tests: auPolyBase's table with
// storage in the engine Poly's arrays (triangles only, each corner a vertex
// offset of index x 3), its cull value, render style and texture filter, and
// edge records kept beside it (the Poly has none). Morph-lock calls are
// logged while a log is set.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "core/kernel/auClass.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/GeomHit.h"
#include "core/scene/meshes/Poly.h"
#include "frame/auClassOps.h"
#include "frame/auPolyBase.h"

namespace test_mesh {

inline Poly* MeshPoly(auPolyBase* self) { return static_cast<Poly*>(self->itsMdObj.get()); }

// "lock" or "unlock" per HSetMorphLock while set.
inline std::vector<std::string>*& MorphLog() {
  static std::vector<std::string>* log = nullptr;
  return log;
}

// The edges of each mesh by index (a weight of 1 until set).
inline std::map<INT32, edgeInfo>& Edges(const auPolyBase* mesh) {
  static std::map<const auPolyBase*, std::map<INT32, edgeInfo>> edges;
  return edges[mesh];
}

inline INT32 NumElems(uArray* a) { return a ? a->GetNumElements() : 0; }

// Every corner offset at or past `from` moved by `by`.
inline void ShiftOffsets(Poly* poly, INT32 from, INT32 by) {
  for (INT32 p = 0; p < NumElems(poly->hPolys); ++p) {
    auto* tri = static_cast<INT32*>(uArray::GetElemPtr(poly->hPolys, p));
    for (INT32 k = 0; k < 3; ++k)
      if (tri[k] >= from) tri[k] += by;
  }
}

inline const auPolyBaseMethods* Methods() {
  static const auPolyBaseMethods* table = [] {
    auPolyBaseMethods t = *auPolyBase::Methods();
    t.GetNumVerts = [](auPolyBase* self) { return NumElems(MeshPoly(self)->hRelVerts); };
    t.GetNumPolys = [](auPolyBase* self) { return NumElems(MeshPoly(self)->hPolys); };
    t.GetRelVertArray = [](auPolyBase* self) -> uArray* { return MeshPoly(self)->hRelVerts; };
    t.SetRelVertArray = [](auPolyBase* self, uArray* verts) { MeshPoly(self)->hRelVerts = verts; };
    t.GetPolyInfo = [](auPolyBase* self, polyInfo* info) {
      const INT32 index = info->index;
      *info = polyInfo{};
      info->index = index;
      uArray* polys = MeshPoly(self)->hPolys;
      if (index < 0 || index >= NumElems(polys)) return;
      VertConnect tri;
      polys->Ops()->GetElem(polys, index, tri);
      info->nVerts = 3;
      for (INT32 k = 0; k < 3; ++k) {
        info->vertInd[k] = tri[k] / 3;
        info->stInd[k] = -1;
      }
    };
    t.SetPolyInfo = [](auPolyBase* self, const polyInfo* info) {
      uArray* polys = MeshPoly(self)->hPolys;
      if (info->index < 0 || info->index >= NumElems(polys)) return;
      const VertConnect tri = {info->vertInd[0] * 3, info->vertInd[1] * 3, info->vertInd[2] * 3};
      polys->Ops()->SetElem(polys, info->index, tri);
    };
    // Index -1 (or past the end) appends; the record takes the index.
    t.AddPoly = [](auPolyBase* self, polyInfo* info) {
      Poly* poly = MeshPoly(self);
      const VertConnect tri = {info->vertInd[0] * 3, info->vertInd[1] * 3, info->vertInd[2] * 3};
      const INT32 n = NumElems(poly->hPolys);
      if (info->index < 0 || info->index >= n) {
        info->index = n;
        poly->hPolys = uArray::AddElems(poly->hPolys, tri, 1, nullptr);
      } else {
        poly->hPolys = uArray::InsertElem(poly->hPolys, info->index, tri);
      }
    };
    t.RemovePoly = [](auPolyBase* self, polyInfo* info) {
      Poly* poly = MeshPoly(self);
      if (info->index >= 0 && info->index < NumElems(poly->hPolys))
        uArray::RemoveElem(poly->hPolys, info->index, nullptr);
    };
    t.AddVert = [](auPolyBase* self, vertInfo* info) {
      Poly* poly = MeshPoly(self);
      const INT32 n = NumElems(poly->hRelVerts);
      if (info->index < 0 || info->index >= n) {
        info->index = n;
        poly->hRelVerts = uArray::AddElems(poly->hRelVerts, info->point, 1, nullptr);
      } else {
        ShiftOffsets(poly, info->index * 3, 3);
        poly->hRelVerts = uArray::InsertElem(poly->hRelVerts, info->index, info->point);
      }
      if (uArray* splay = self->hSplayVerts)
        self->hSplayVerts = uArray::InsertElem(splay, info->index, info->interp);
    };
    t.RemoveVert = [](auPolyBase* self, vertInfo* info) {
      Poly* poly = MeshPoly(self);
      if (info->index < 0 || info->index >= NumElems(poly->hRelVerts)) return;
      uArray::RemoveElem(poly->hRelVerts, info->index, nullptr);
      if (info->index < NumElems(self->hSplayVerts))
        uArray::RemoveElem(self->hSplayVerts, info->index, nullptr);
      ShiftOffsets(poly, info->index * 3 + 3, -3);
    };
    t.GetCull = [](auPolyBase* self) -> INT32 { return MeshPoly(self)->cull; };
    t.SetCull = [](auPolyBase* self, INT32 cull) { MeshPoly(self)->cull = static_cast<INT8>(cull); };
    t.GetRenderStyle = [](auGeometry* self) -> INT32 {
      return static_cast<UINT8>(MeshPoly(static_cast<auPolyBase*>(self))->renderStyle);
    };
    t.SetRenderStyle = [](auGeometry* self, INT32 style) {
      MeshPoly(static_cast<auPolyBase*>(self))->renderStyle = static_cast<INT8>(style);
    };
    t.GetTexFilterType = [](auGeometry* self) -> INT32 {
      return MeshPoly(static_cast<auPolyBase*>(self))->GetTexFilterType();
    };
    t.SetTexFilterType = [](auGeometry* self, INT32 type) {
      MeshPoly(static_cast<auPolyBase*>(self))->SetTexFilterType(static_cast<UINT16>(type));
    };
    t.GetEdgeInfo = [](auPolyBase* self, edgeInfo* info) {
      const auto& edges = Edges(self);
      const auto it = edges.find(info->index);
      if (it != edges.end())
        *info = it->second;
      else
        *info = edgeInfo{info->index, {0, 1}, {-1, -1}, 1.0f};
    };
    t.SetEdgeInfo = [](auPolyBase* self, const edgeInfo* info) { Edges(self)[info->index] = *info; };
    // The normalised sum of the unnormalised normals of the triangles on the
    // vertex; FALSE on none.
    t.GetVertNormal = [](auPolyBase* self, INT32 index, fxVect3* normal) -> BOOL {
      Poly* poly = MeshPoly(self);
      fxVect3 sum = {0, 0, 0};
      BOOL any = FALSE;
      for (INT32 p = 0; p < NumElems(poly->hPolys); ++p) {
        const auto* tri = static_cast<const INT32*>(uArray::GetElemPtr(poly->hPolys, p));
        if (tri[0] != index * 3 && tri[1] != index * 3 && tri[2] != index * 3) continue;
        auto v = [&](INT32 k) {
          return static_cast<const REAL*>(uArray::GetElemPtr(poly->hRelVerts, tri[k] / 3));
        };
        fxVect3 a, b, n;
        fxVectSub(3, v(1), v(0), a);
        fxVectSub(3, v(2), v(0), b);
        fxVect3Cross(a, b, n);
        for (INT32 i = 0; i < 3; ++i) sum[i] += n[i];
        any = TRUE;
      }
      if (any) fxVect3Normalize(sum, *normal);
      return any;
    };
    t.FindHitPoint = [](auPolyBase* self, const auRay* ray, GeomHit* hit, REAL) -> BOOL {
      Poly* poly = MeshPoly(self);
      const auto* verts = static_cast<const REAL*>(uArray::GetElemPtr(poly->hRelVerts, 0));
      return Poly::RayInPolys(poly, *ray, &hit->depth, hit, verts);
    };
    t.HSetMorphLock = [](auGeometry*, BOOL state) {
      if (MorphLog()) MorphLog()->push_back(state ? "lock" : "unlock");
    };
    return MakeStaticTable(t);
  }();
  return table;
}

// The test mesh's class ("auTestMesh" under the host's auPolyBase, editing
// the host's Poly).
inline auClass* MeshClass(spClass* polyBase, spClass* poly) {
  static auClass* cls = auClass::Create(Methods(), "auTestMesh", "auPolyBase", "Poly", sizeof(auPolyBase));
  cls->superClass = polyBase;
  cls->engineClass = poly;
  return cls;
}

// The vertices and triangles (vertex indices) appended to the mesh's
// arrays; edges kept for an earlier mesh at its address are dropped.
inline void Fill(auPolyBase* mesh, const std::vector<std::array<REAL, 3>>& verts,
                 const std::vector<std::array<INT32, 3>>& tris) {
  Edges(mesh).clear();
  Poly* poly = MeshPoly(mesh);
  poly->cull = 0;
  for (const auto& v : verts) poly->hRelVerts = uArray::AddElems(poly->hRelVerts, v.data(), 1, nullptr);
  for (const auto& tri : tris) {
    const VertConnect offsets = {tri[0] * 3, tri[1] * 3, tri[2] * 3};
    poly->hPolys = uArray::AddElems(poly->hPolys, offsets, 1, nullptr);
  }
}

}  // namespace test_mesh
