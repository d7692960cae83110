// Weak stand-ins of the level-0 building operations that the level tests
// and the level benchmark call (adding vertices, texture records, edges,
// faces and face edges, the weight conversion), for builds in which the
// mesh's editing operations are not linked yet; the engine's own definitions
// replace them wherever they are linked. Written from the data model's
// rules: rings are pushed at the head on vertices and appended on faces.
#pragma once

#include "core/kernel/mmHeap.h"
#include "core/scene/Wing.h"

#define WING_STAND_IN __attribute__((weak))

namespace wing_stand_in {

template <typename T>
T* Append(ptr32<uArray>& field, const T& rec, INT32* index) {
  field = field->AddElem(&rec, index);
  return static_cast<T*>(uArray::GetElemPtr(field, *index));
}

}  // namespace wing_stand_in

WING_STAND_IN INT32 Wing::AddVert(Wing* self, INT32 Lod, const REAL* values, UINT16 weight) {
  INT32 index = -1;
  wing_stand_in::Append(self->VertsLod(Lod), mdWVert{weight, 0, 0xFFFF, 0}, &index);
  if (Lod == 0) {
    mdValues v{{values[0], values[1], values[2]}};
    INT32 unused = -1;
    wing_stand_in::Append(self->wingVertValues, v, &unused);
  }
  return index;
}

WING_STAND_IN INT32 Wing::AddSTNorm(Wing* self, const REAL* st) {
  INT32 index = -1;
  wing_stand_in::Append(self->STNorms, mdWSTNorm{{st ? st[0] : 0.0f, st ? st[1] : 0.0f}}, &index);
  return index;
}

WING_STAND_IN mdWEdge* Wing::AddEdge(Wing* self, INT32 Lod, INT32 vert0, INT32 vert1, UINT16 weight) {
  const auto v0 = static_cast<WINGDEX>(vert0), v1 = static_cast<WINGDEX>(vert1);
  mdWEdge rec{weight,           0xFFFF,           0xFFFF, 0xFFFF, {0xFFFF, 0xFFFF}, v0,    v1,
              {0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF}, 0xFFFF, {0, 0}, {0xFFFF, 0xFFFF}, {0, 0}};
  INT32 n = -1;
  mdWEdge* e = wing_stand_in::Append(self->EdgesLod(Lod), rec, &n);
  const INT32 nVerts = self->NumVerts(Lod);
  if (vert0 >= 0 && vert0 < nVerts && vert1 >= 0 && vert1 < nVerts) {
    mdWVert* verts = self->Verts(Lod);
    e->nextVedge[0] = verts[vert0].firstVedge;
    verts[vert0].firstVedge = static_cast<WINGDEX>(2 * n);
    e->nextVedge[1] = verts[vert1].firstVedge;
    verts[vert1].firstVedge = static_cast<WINGDEX>(2 * n + 1);
  }
  return e;
}

WING_STAND_IN mdWFace* Wing::AddFace(Wing* self, INT32 Lod) {
  INT32 index = -1;
  const mdWFace rec{static_cast<UINT16>(self->maxParticleIndex - 1), 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0};
  return wing_stand_in::Append(self->FacesLod(Lod), rec, &index);
}

WING_STAND_IN mdWEdge* Wing::GetEdgeByVerts(Wing* self, INT32 Lod, INT32 index0, INT32 index1) {
  if (index0 < 0 || index0 >= self->NumVerts(Lod)) return nullptr;
  mdWEdge* edges = self->Edges(Lod);
  UINT32 ref = self->Verts(Lod)[index0].firstVedge;
  while (ref != 0xFFFF) {
    mdWEdge* e = &edges[ref >> 1];
    const INT32 other = (ref & 1) ? e->vert0 : e->vert1;
    if (other == index1) return e;
    ref = e->nextVedge[ref & 1];
  }
  return nullptr;
}

WING_STAND_IN WINGDEX* Wing::GetLastEdgeRef(Wing* self, INT32 Lod, mdWFace* face) {
  WINGDEX* slot = &face->firstFedge;
  mdWEdge* edges = self->Edges(Lod);
  while (*slot != 0xFFFF) slot = &edges[*slot >> 1].nextFedge[*slot & 1];
  return slot;
}

namespace wing_stand_in {

// Puts side `side` of edge e on the face's ring with the corner record.
inline INT32 UseSide(Wing* self, INT32 Lod, mdWFace* face, mdWEdge* e, INT32 side, INT32 stNorm) {
  const INT32 index = static_cast<INT32>(e - self->Edges(Lod));
  const auto faceIndex = static_cast<WINGDEX>(face - self->Faces(Lod));
  WINGDEX* slot = Wing::GetLastEdgeRef(self, Lod, face);
  (side ? e->face1 : e->face0) = faceIndex;
  if (stNorm >= 0) e->stNorms[side] = static_cast<WINGDEX>(stNorm);
  *slot = static_cast<WINGDEX>(2 * index + side);
  return index;
}

}  // namespace wing_stand_in

WING_STAND_IN INT32 Wing::AddFaceEdge(Wing* self, INT32 Lod, mdWFace* face, INT32 stNorm0, INT32 vert0,
                                      INT32 vert1, UINT16 weight) {
  mdWEdge* e = Wing::GetEdgeByVerts(self, Lod, vert0, vert1);
  if (!e) e = Wing::AddEdge(self, Lod, vert0, vert1, weight);
  if (e->face0 == 0xFFFF && e->vert0 == vert0) return wing_stand_in::UseSide(self, Lod, face, e, 0, stNorm0);
  if (e->face1 == 0xFFFF && e->vert0 == vert1) return wing_stand_in::UseSide(self, Lod, face, e, 1, stNorm0);
  e = Wing::AddEdge(self, Lod, vert0, vert1, weight);
  return wing_stand_in::UseSide(self, Lod, face, e, 0, stNorm0);
}

WING_STAND_IN INT32 Wing::AddBaseFaceEdge(Wing* self, INT32 Lod, mdWFace* face, const REAL* st, INT32 vert0,
                                          INT32 vert1, UINT16 weight) {
  auto fresh = [&] {
    mdWEdge* made = Wing::AddEdge(self, Lod, vert0, vert1, weight);
    const INT32 s0 = Wing::AddSTNorm(self, nullptr), s1 = Wing::AddSTNorm(self, nullptr);
    made->stNorms[0] = static_cast<WINGDEX>(s0);
    made->stNorms[1] = static_cast<WINGDEX>(s1);
    return made;
  };
  mdWEdge* e = Wing::GetEdgeByVerts(self, Lod, vert0, vert1);
  if (!e) e = fresh();
  INT32 side = 0;
  if (e->face0 == 0xFFFF) {
    if (e->vert0 != vert0) e = fresh();
  } else if (e->face1 == 0xFFFF && e->vert0 == vert1) {
    side = 1;
  } else {
    e = fresh();
  }
  mdWSTNorm* rec = self->STNormRecs() + e->stNorms[side];
  rec->st[0] = st ? st[0] : 0.0f;
  rec->st[1] = st ? st[1] : 0.0f;
  return wing_stand_in::UseSide(self, Lod, face, e, side, -1);
}

WING_STAND_IN REAL Wing::WeightToREAL(const Wing* self, UINT16 weight) {
  return static_cast<REAL>(weight) * 0.001f * self->edgeSharpness;
}

// What Init gives a new mesh, for a class whose table does not run the
// mesh's own Init yet: the defaults, the texture and position arrays, level 0.
inline void WingStandInInit(Wing* w) {
  if (w->STNorms) return;
  w->boundryWeight = 0.33333f;
  w->surfaceWeight = 1.0f;
  w->edgeSharpness = 1.0f;
  w->detail = 2.0f;
  w->LodDepth = 2;
  w->AutoLodSize = 0.1f;
  w->maxParticleIndex = 1;
  w->renderStyle = 18;
  w->STNorms = NewArray(uArrayClassDesc(), PoolOf(w), kWingGrowth, kWingSTNormSize, 0);
  w->wingVertValues = NewArray(uArrayClassDesc(), PoolOf(w), kWingGrowth, kWingValuesSize, 0);
  Wing::NewLod(w, 0);
  w->allocLodDepth = 1;
}
