// The winged-edge mesh's display pass. Each frame it picks how many levels
// of detail to use, fills the level-0 positions (moved by skinning links),
// tests the world's pick rays, smooths the used levels (WingLevels.cpp) and
// sends every face as triangles, batched in one shared buffer, then the
// outline edges that the face pass marked, to the render device.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/math/fxRoutines.h"
#include "core/math/fxVect3.h"
#include "core/render/mdMaterialAttrs.h"
#include "core/scene/geometry/GeomHit.h"
#include "core/scene/geometry/fxSweep.h"
#include "core/scene/meshes/Link.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/Wing.h"
#include "core/scene/world/World.h"
#include "core/texture/rnLightList.h"
#include "core/texture/rnTexMap.h"
#include "platform/LowMemory.h"

namespace {

// The face sort list of a frame, one entry per level-0 face (8 bytes).
struct WingDisplayFaceDepth {
  INT32 face;
  REAL depth;
};
static_assert(sizeof(WingDisplayFaceDepth) == 8);

// One face's ring as the display walks it: at most kWingMaxFaceEdges edges.
struct WingDisplayRing {
  INT32 n = 0;
  INT32 edge[kWingMaxFaceEdges];
  INT32 side[kWingMaxFaceEdges];
};

// The ring of face on level Lod; a reference past the level's edges ends it.
void WingDisplayWalk(const Wing* self, INT32 Lod, const mdWFace* face, WingDisplayRing& ring) {
  ring.n = 0;
  const mdWEdge* edges = self->Edges(Lod);
  const INT32 count = self->NumEdges(Lod);
  if (!face || !edges) return;
  for (INT32 r = face->firstFedge; r != kWingNone && ring.n < kWingMaxFaceEdges;) {
    const INT32 e = r >> 1, s = r & 1;
    if (e >= count) break;
    ring.edge[ring.n] = e;
    ring.side[ring.n] = s;
    ++ring.n;
    r = edges[e].nextFedge[s];
  }
}

// The corner at which a ring edge starts (vertIndex 0) or ends (1).
inline INT32 WingDisplayCorner(const mdWEdge& e, INT32 side, INT32 vertIndex) {
  return ((vertIndex ^ side) & 1) ? e.vert1 : e.vert0;
}

// Entries of the per-frame areas: the most vertices of any built level (and
// of the level-0 positions), so every vertex index of a level fits.
INT32 WingDisplayVertCount(const Wing* self) {
  INT32 v = self->NumVertValues();
  for (INT32 L = 0; L < std::min<INT32>(self->allocLodDepth, kWingMaxLod); ++L)
    v = std::max(v, self->NumVerts(L));
  return v;
}

inline bool WingDisplayHasVert(INT32 v, INT32 count) { return v >= 0 && v != kWingNone && v < count; }

// The texture coordinates of a record, (0, 0) for none.
void WingDisplayST(const Wing* self, INT32 index, REAL* out) {
  const mdWSTNorm* st = self->STNormRecs();
  if (st && index >= 0 && index != kWingNone && index < self->NumSTNorms()) {
    out[0] = st[index].st[0];
    out[1] = st[index].st[1];
  } else {
    out[0] = out[1] = 0;
  }
}

// The shared display buffer of every mesh of the class: low, since the
// meshes hold it in 32-bit fields; made on first use and kept.
REAL* WingDisplayBuffer() {
  static REAL* const buffer = static_cast<REAL*>(platform::LowAlloc(sizeof(REAL) * kWingPolyBuffReals));
  return buffer;
}
inline bool WingDisplayRoom(const Wing* self, INT32 reals) {
  const REAL* p = self->polyPtr;
  return p && self->polyBuff && p + reals <= self->polyBuff.get() + kWingPolyBuffReals;
}

// The device's texture-filter and antialias flags from the mesh's filter bits
// (bilinear when none is set) and its style.
void WingDisplaySetFilter(const Wing* self, rnRender* device) {
  const rnRenderMethods* dev = device->Ops();
  const UINT32 bits = static_cast<UINT16>(self->wingFlags);
  const UINT32 f = (bits & kWingTexFilterMask) ? (bits >> 4) & 0xF : 2;
  dev->SetRenderFlag(device, rlFlags_TEXFILTER_POINT, f & 1);
  dev->SetRenderFlag(device, rlFlags_TEXFILTER_BILINEAR, (f >> 1) & 1);
  dev->SetRenderFlag(device, rlFlags_TEXFILTER_TRILINEAR, (f >> 2) & 1);
  dev->SetRenderFlag(device, rlFlags_TEXFILTER_ANISOTROPIC, (f >> 3) & 1);
  dev->SetRenderFlag(device, rlFlags_ANTI_ALIAS, (self->renderStyle & mdMAT_ANTIALIAS) ? TRUE : FALSE);
}

// The style of a batch: the mesh's (sign-extended) with the cull bits; the
// face pass leaves them off for the orient style.
INT32 WingDisplayStyle(const Wing* self, bool edges) {
  INT32 style = self->renderStyle;
  if (edges || (style & mdMAT_RENDER_MASK) != mdMAT_ORIENTSHADE) {
    if (self->cull == 1) style |= mdMAT_FRONT_CULL;
    if (self->cull == -1) style |= mdMAT_BACK_CULL;
  }
  return style;
}

// Sends what the buffer holds (triangles, or edges in the outline pass) and
// empties it.
void WingDisplayFlush(Wing* self, rnRender* device, ptr32<rnTexMap>* maps, INT32 values, bool edges) {
  if (self->nPolys > 0) {
    const INT32 style = WingDisplayStyle(self, edges);
    if (edges)
      device->Ops()->RenderEdges(device, style, self->polyBuff, values, self->nPolys, maps);
    else
      device->Ops()->RenderPolys(device, style, self->polyBuff, values, self->nPolys, maps);
  }
  self->nPolys = 0;
  self->nVerts = 0;
  self->polyPtr = self->polyBuff;
}

// The cull test of one triangle and its shade value: TRUE when the mesh's
// culling drops it.
bool WingDisplayDropped(const Wing* self, const REAL* p0, const REAL* p1, const REAL* p2, INT32 rFlags,
                        const REAL* eyePt, REAL* shade) {
  *shade = 0.5f;
  if (self->cull == 0 && !(rFlags & 8)) return false;
  fxVect3 E, a, b, N;
  fxVectSub(3, eyePt, p0, E);
  fxRoutines.normalise(E, E);
  fxVectSub(3, p2, p0, a);
  fxVectSub(3, p1, p0, b);
  fxVect3Cross(a, b, N);
  fxRoutines.normalise(N, N);
  const REAL d = fxRoutines.dot(N, E);
  *shade = 0.49f * std::fabs(N[2]) + 0.49f;
  if (self->cull == 0 || (self->renderStyle & mdMAT_RENDER_MASK) == mdMAT_ORIENTSHADE) return false;
  if (self->cull == -1) return d > 0.0001f;
  if (self->cull == 1) return d < -0.0001f;
  return false;
}

// One fan-drawn corner: the position, the corner's texture record, the unit
// normal in sphere-map coordinates, 0.5 and the trailing 0.
void WingDisplayCornerVert(const Wing* self, INT32 v, INT32 stIndex, INT32 rFlags, REAL* dest) {
  const REAL* p = self->vertValueBuff0.get()[v].values;
  dest[0] = p[0];
  dest[1] = p[1];
  dest[2] = p[2];
  INT32 k = 3;
  if (rFlags & 2) {
    WingDisplayST(self, stIndex, dest + k);
    k += 2;
  }
  if (rFlags & 1) {
    fxVect3 n;
    fxRoutines.normalise(self->normalValueBuff0.get()[v].values, n);
    SphereMapCoords(n, dest + k, FALSE);
    k += 2;
  }
  if (rFlags & 8) dest[k++] = 0.5f;
  dest[k] = 0;
}

// Appends one line (two output vertices) to the buffer.
void WingDisplayAddLine(Wing* self, const REAL* a, const REAL* b, INT32 values) {
  if (!WingDisplayRoom(self, 2 * values)) return;
  REAL* out = self->polyPtr;
  std::memcpy(out, a, sizeof(REAL) * values);
  std::memcpy(out + values, b, sizeof(REAL) * values);
  self->polyPtr = out + 2 * values;
  self->nPolys += 1;
}

// A face split once more for display: its centre and, per ring edge, the
// start corner and the edge's mid vertex, all blended between the frame's
// last two levels. FALSE when the face cannot be split (no centre, fewer
// than three edges, a vertex missing).
struct WingDisplaySplit {
  INT32 n = 0;  // ring edges; 2n triangles
  WingDisplayRing ring;
  REAL centre[kWingMaxVertSize];
  REAL around[2 * kWingMaxFaceEdges][kWingMaxVertSize];
};
bool WingDisplayBuildSplit(Wing* self, INT32 Lod, mdWFace* face, INT32 rFlags, WingDisplaySplit& s) {
  if (face->subMidVert == kWingNone) return false;
  WingDisplayWalk(self, Lod, face, s.ring);
  if (s.ring.n < 3) return false;
  const INT32 count = WingDisplayVertCount(self);
  const mdWEdge* edges = self->Edges(Lod);
  if (!WingDisplayHasVert(face->subMidVert, count)) return false;
  for (INT32 j = 0; j < s.ring.n; ++j) {
    const mdWEdge& e = edges[s.ring.edge[j]];
    if (!WingDisplayHasVert(WingDisplayCorner(e, s.ring.side[j], 0), count) ||
        !WingDisplayHasVert(e.subMidVert, count))
      return false;
  }
  const REAL w = self->detail + 1 - static_cast<REAL>(self->updateLodDepth);
  mdWSTNorm* st = self->STNormRecs();
  s.n = s.ring.n;
  Wing::BuildOutputVert(self, face->subMidVert, face->subMidSTNorm, st, rFlags, s.centre, w);
  for (INT32 j = 0; j < s.n; ++j) {
    const mdWEdge& e = edges[s.ring.edge[j]];
    const INT32 side = s.ring.side[j];
    Wing::BuildOutputVert(self, WingDisplayCorner(e, side, 0), e.stNorms[side], st, rFlags, s.around[2 * j],
                          w);
    Wing::BuildOutputVert(self, e.subMidVert, e.subMidSTNorms[side], st, rFlags, s.around[2 * j + 1], w);
  }
  return true;
}
// The outline flag of the edge half that triangle i of a split face borders:
// the half from the start corner to the mid point belongs to the edge end at
// that corner, the half after the mid point to the other end.
UINT8& WingDisplayHalfFlag(Wing* self, INT32 Lod, const WingDisplaySplit& s, INT32 i) {
  const INT32 j = i / 2, side = s.ring.side[j];
  return self->Edges(Lod)[s.ring.edge[j]].vizFlags[(i & 1) ? 1 - side : side];
}
// The face's triangle bit: triangles from the sixteenth on share the top bit.
inline UINT16 WingDisplayTriangleBit(INT32 i) { return static_cast<UINT16>(1u << std::min(i, 15)); }

// The world's ray records: each active ray whose object-space segment enters
// the mesh's box is tested against the level-0 faces; a hit nearer than one
// of the four kept hits is inserted there, the later ones moving down.
void WingDisplayPickRays(Wing* self, const fxMat4& renderMat) {
  Object* root = self;
  for (INT32 depth = 0; root->hParent && depth < kGeometryMaxDepth; ++depth) root = root->hParent;
  if (root == self || !root->IsA(WorldClass())) return;
  uArray* hits = static_cast<World*>(root)->hitHandle;
  if (!hits || hits->elemSize != static_cast<INT16>(sizeof(RayHit))) return;
  fxMat4 inverse;
  fxMat4Invert(renderMat, inverse);
  for (INT32 i = 0; i < hits->numElems; ++i) {
    auto* rec = static_cast<RayHit*>(uArray::GetElemPtr(hits, i));
    if (!rec->active) continue;
    fxVect3 from, to, at;
    fxRoutines.transform(inverse, rec->ray, from);
    fxRoutines.transform(inverse, rec->ray + 3, to);
    INT32 boxFace = 0;
    if (!RayHitCube(from, to, self->relCube, at, &boxFace)) continue;
    REAL limit = rec->hitRecs[3].depth;
    GeomHit hit{};
    if (!Wing::RayInFaces(self, 0, rec->ray, &limit, &hit)) continue;
    hit.depth = limit;
    for (INT32 k = 0; k < 4; ++k) {
      if (!(limit < rec->hitRecs[k].depth)) continue;
      for (INT32 m = 3; m > k; --m) rec->hitRecs[m] = rec->hitRecs[m - 1];
      rec->hitRecs[k] = hit;
      break;
    }
  }
}

// Ends a display pass however it is left: the per-frame state goes, and
// cull, which holds cull x winding for the frame, gets its own value back.
struct WingDisplayScope {
  Wing* self;
  INT16 cull;
  explicit WingDisplayScope(Wing* w, INT32 winding) : self(w), cull(w->cull) {
    w->cull = static_cast<INT16>(cull * winding);
  }
  ~WingDisplayScope() {
    self->nPolys = 0;
    self->nVerts = 0;
    self->polyPtr = nullptr;
    self->polyBuff = nullptr;
    self->vertValueBuff0 = nullptr;
    self->vertValueBuff1 = nullptr;
    self->normalValueBuff0 = nullptr;
    self->normalValueBuff1 = nullptr;
    self->faceValueBuff = nullptr;
    self->cull = cull;
  }
  WingDisplayScope(const WingDisplayScope&) = delete;
  WingDisplayScope& operator=(const WingDisplayScope&) = delete;
};

// The marker pass of mdOBJ_SHOWVERTS: the origin, the level-0 positions and
// the outlines of the level-0 faces turned the way cull drops.
void WingDisplayMarkers(Wing* self, RenderArgs* args, const fxMat4& renderMat, INT32 rFlags, INT32 values) {
  rnRender* device = args->renderH;
  const rnRenderMethods* dev = device->Ops();
  if (dev->GetRenderFlag(device, rlFlags_SHOW_AXIS)) dev->RenderCenter(device, renderMat.Row(3));
  if (!dev->GetRenderFlag(device, rlFlags_SHOW_VERTS)) return;
  const bool particle = (self->wingFlags & wfUseParticleMat) != 0;
  const INT32 n = std::min(self->NumVertValues(), WingDisplayVertCount(self));
  for (INT32 v = 0; v < n; ++v) {
    fxVect3 p;
    if (particle)
      fxRoutines.transform(self->particleMat, self->vertValueBuff0.get()[v].values, p);
    else
      std::memcpy(p, self->vertValueBuff0.get()[v].values, sizeof p);
    dev->RenderVert(device, p);
  }
  mdWFace* faces = self->Faces(0);
  for (INT32 f = 0; f < self->NumFaces(0); ++f) {
    fxVect3 normal;
    Wing::GetFaceNormal(self, faces + f, normal);
    if ((normal[2] > 0 && self->cull == -1) || (normal[2] < 0 && self->cull == 1))
      Wing::DisplayObjectEdges(self, args, 0, faces + f, rFlags, values);
  }
}

}  // namespace

void Wing::Display(Geometry* g, RenderArgs* inArgs) {
  auto* self = static_cast<Wing*>(g);
  if (!inArgs || !inArgs->renderH) return;
  RenderArgs args = *inArgs;
  rnRender* device = args.renderH;
  const rnRenderMethods* dev = device->Ops();
  WingDisplayScope scope(self, inArgs->winding);

  WingDisplaySetFilter(self, device);
  fxRoutines.transform(args.viewMat, args.eyePt, args.eyePt);
  AddToLodDepth(self);
  fxMat4 renderMat;
  fxMat4Mul(self->absMat, args.viewMat, renderMat);
  self->Ops()->EvaluateDetail(self, &args, &renderMat);

  // A detail that is no number passes both limits: it counts as 1.
  if (!std::isfinite(self->detail) || self->detail < 1) self->detail = 1;
  if (self->detail > self->allocLodDepth) self->detail = self->allocLodDepth;
  const auto whole = static_cast<INT32>(self->detail);
  self->updateLodDepth = static_cast<INT8>(whole + (self->detail != static_cast<REAL>(whole) ? 1 : 0));
  if (self->allocLodDepth < 1 || !self->wingVertsLod0 || !self->wingEdgesLod0 || !self->wingFacesLod0) return;

  const bool particle = (self->wingFlags & wfUseParticleMat) != 0;
  if (particle) {
    self->particleMat = args.viewMat;
    self->particleOrient = args.viewMat;
    for (INT32 r = 0; r < 3; ++r)
      fxRoutines.normalise(self->particleOrient.Row(r), self->particleOrient.Row(r));
  }

  // Vertex flags and size: normals as sphere-map coordinates for the sphere
  // styles, texture coordinates for every textured style, always a shade.
  const INT32 fill = self->renderStyle & mdMAT_RENDER_MASK;
  INT32 rFlags = 8;
  if (fill >= mdMAT_SPHERE_FLATSHADE) rFlags |= 1;
  if (fill != mdMAT_FLATSHADE && fill != mdMAT_SPHERE_FLATSHADE) rFlags |= 2;
  const INT32 size = ((rFlags & 1) ? 6 : 4) + ((rFlags & 2) ? 2 : 0) + 1;

  // The frame's block: four vertex areas, the face points and the sort list.
  // The face-point area takes the most faces of any smoothed level, so a
  // level with fewer faces than the one below cannot be overrun.
  const INT32 V = WingDisplayVertCount(self);
  INT32 F = self->allocLodDepth >= 2 ? 0 : self->NumVertValues();
  for (INT32 L = 0; L <= self->allocLodDepth - 2; ++L) F = std::max(F, self->NumFaces(L));
  const INT32 F0 = self->NumFaces(0);
  const uint64_t bytes = (uint64_t{4} * static_cast<UINT32>(V) + static_cast<UINT32>(F)) * sizeof(mdValues) +
                         uint64_t{static_cast<UINT32>(F0)} * sizeof(WingDisplayFaceDepth);
  if (bytes > 0x7FFFFFFF) return;
  const UINT32 offset = dev->AllocObj(device, static_cast<UINT32>(bytes));
  auto* block = reinterpret_cast<UINT8*>(dev->GetObjPtr(device, offset));
  if (!block) return;
  auto* areas = reinterpret_cast<mdValues*>(block);
  self->vertValueBuff0 = areas;
  self->vertValueBuff1 = areas + V;
  self->normalValueBuff0 = areas + 2 * V;
  self->normalValueBuff1 = areas + 3 * V;
  self->faceValueBuff = areas + 4 * V;
  auto* order = reinterpret_cast<WingDisplayFaceDepth*>(areas + 4 * V + F);

  // Level-0 positions: in view space, or in world space in particle mode;
  // skinning links write them into the cleared area.
  Link* link = Link::FirstChildLink(self);
  const INT32 n0 = std::min(self->NumVertValues(), V);
  const REAL* src = n0 ? self->VertValues()->values : nullptr;
  REAL* dst = self->vertValueBuff0.get()->values;
  if (!link) {
    if (n0) fxPointsTransform(particle ? self->absMat : renderMat, src, dst, n0);
  } else {
    std::memset(dst, 0, sizeof(mdValues) * static_cast<size_t>(n0));
    // The links' own world matrices already hold the mesh's: they take the
    // view matrix (or none in particle mode), never renderMat.
    const fxMat4& toView = particle ? fxIdentityMat4 : args.viewMat;
    const REAL scale = fxRoutines.magnitude(renderMat.Row(0));
    for (Link* l = link; l; l = l->Ops()->GetNextLink(l))
      Link::DisplayWing(l, &toView, renderMat.Row(3), scale, src, dst, n0);
  }

  if (!args.lockObjectId) dev->SetObjectInfo(device, self->objectId);
  if (!self->GetGeomFlag(mdGEOM_N0_HIT_TEST)) WingDisplayPickRays(self, renderMat);

  if (self->IsVisible()) {
    self->polyBuff = self->polyPtr = WingDisplayBuffer();
    self->nPolys = 0;
    if (self->polyBuff) {
      if (self->GetFlag(mdOBJ_SHOWVERTS)) WingDisplayMarkers(self, &args, renderMat, rFlags, size);
      UpdateToLodDepth(self, &args, rFlags);

      ptr32<rnTexMap> maps[4] = {};
      if (Material* material = self->Ops()->GetMaterial(self))
        maps[0] = material->Ops()->GetRenderMap(material, self->textureIndex, device);
      if (Material* light = args.lightMap) {
        rnTexMap* map = light->Ops()->GetRenderMap(light, self->lightMapIndex, device);
        maps[1] = map;
        if (map && self->GetFlag(mdOBJ_LIGHTING)) {
          mdMaterialAttrs attrs;
          light->Ops()->GetNthAttr(light, self->lightMapIndex, &attrs);
          if (attrs.flags != 0) dev->LightUpdateMap(device, map, &attrs, renderMat.Row(3));
        }
      }
      ctColor old{};
      dev->SetLineColor(device, &self->wireColor, &old);

      // Face order: back to front under an alpha map, front to back under a
      // bump or shade map, else as stored.
      mdWFace* faces = self->Faces(0);
      for (INT32 f = 0; f < F0; ++f) {
        const REAL depth = GetFaceDepth(self, faces + f);
        order[f] = WingDisplayFaceDepth{f, std::isnan(depth) ? FLT_MAX : depth};
      }
      const UINT8 flags0 = maps[0] ? static_cast<UINT8>(maps[0]->txFlags) : 0;
      const UINT8 flags1 = maps[1] ? static_cast<UINT8>(maps[1]->txFlags) : 0;
      if ((flags0 | flags1) & txHasAlpha)
        std::stable_sort(order, order + F0, [](const WingDisplayFaceDepth& a, const WingDisplayFaceDepth& b) {
          return a.depth > b.depth;
        });
      else if (flags0 & (txHasBump | txHasShadeMap))
        std::stable_sort(order, order + F0, [](const WingDisplayFaceDepth& a, const WingDisplayFaceDepth& b) {
          return a.depth < b.depth;
        });

      for (INT32 i = 0; i < F0; ++i) {
        mdWFace* face = faces + order[i].face;
        self->particleIndex = face->particleIndex;
        hDisplayFace(self, &args, maps, 0, face, rFlags, size);
      }
      WingDisplayFlush(self, device, maps, size, false);
      for (INT32 i = 0; i < F0; ++i)
        hDisplayFaceEdges(self, &args, maps, 0, faces + order[i].face, rFlags, size);
      WingDisplayFlush(self, device, maps, size, true);
      dev->SetLineColor(device, &old, nullptr);
    }
  }
  if (!args.lockObjectId) dev->SetObjectInfo(device, 0);
}

void Wing::EvaluateDetail(Wing* self, RenderArgs* args, fxMat4* renderMat) {
  if (!self->useAutoLod || !args || !args->renderH || !renderMat) return;
  rnRender* device = args->renderH;
  fxVect3 a = {0, 0, 0}, b = {0, 0, 72 * self->AutoLodSize}, pa, pb;
  fxRoutines.transform(*renderMat, a, a);
  fxRoutines.transform(*renderMat, b, b);
  device->Ops()->ProjectPointNoClip(device, 3, 0, a, pa);
  device->Ops()->ProjectPointNoClip(device, 3, 0, b, pb);
  self->detail = std::sqrt(fxPoint3Distance(pa, pb));
}

void Wing::TransformParticle(Wing* self, REAL* values, INT32 rflags) {
  if (!(self->wingFlags & wfUseParticleMat) || !values) return;
  fxRoutines.transform(self->particleMat, values, values);
  if (rflags & 1) {
    REAL* n = values + ((rflags & 2) ? 5 : 3);
    fxRoutines.orient(self->particleOrient, n, n);
  }
}

void Wing::hDisplayFace(Wing* self, RenderArgs* args, ptr32<rnTexMap>* maps, INT32 Lod, mdWFace* face,
                        INT32 rflags, INT32 values) {
  if (!face || Lod > self->updateLodDepth - 1) return;
  rnRender* device = args->renderH;
  WingDisplaySetFilter(self, device);
  if (self->nPolys > kWingFlushPolys) WingDisplayFlush(self, device, maps, values, false);
  if (Lod == self->updateLodDepth - 1) {
    DisplayFace(self, args, Lod, face, rflags, values);
    return;
  }
  if (Lod == 0) {
    // The face's centre; with more than two levels a face whose projected
    // corners lie wholly beyond the view is dropped with its sub-faces.
    WingDisplayRing ring;
    WingDisplayWalk(self, 0, face, ring);
    const mdWEdge* edges = self->Edges(0);
    const INT32 count = WingDisplayVertCount(self);
    const bool particle = (self->wingFlags & wfUseParticleMat) != 0;
    fxVect3 sum = {0, 0, 0};
    fxVect3 projected[kWingMaxFaceEdges];
    INT32 n = 0;
    for (INT32 j = 0; j < ring.n; ++j) {
      const INT32 v = WingDisplayCorner(edges[ring.edge[j]], ring.side[j], 0);
      if (!WingDisplayHasVert(v, count)) continue;
      const REAL* p = self->vertValueBuff0.get()[v].values;
      fxVectAdd(3, sum, p, sum);
      if (self->updateLodDepth > 2) {
        fxVect3 q;
        if (particle)
          fxRoutines.transform(self->particleMat, p, q);
        else
          std::memcpy(q, p, sizeof q);
        device->Ops()->ProjectPointNoClip(device, 3, 0, q, projected[n]);
      }
      ++n;
    }
    if (n) fxVectScale(3, sum, 1.0f / static_cast<REAL>(n));
    std::memcpy(self->particleCenter, sum, sizeof sum);
    if (self->updateLodDepth > 2 && n) {
      REAL cx = 0, cy = 0, r = 0;
      for (INT32 k = 0; k < n; ++k) {
        cx += projected[k][0];
        cy += projected[k][1];
      }
      cx /= static_cast<REAL>(n);
      cy /= static_cast<REAL>(n);
      for (INT32 k = 0; k < n; ++k) r = std::max(r, std::hypot(projected[k][0] - cx, projected[k][1] - cy));
      REAL bounds[6] = {};  // left, top, hither, right, bottom, yon
      device->Ops()->GetViewBounds(device, bounds);
      if (cx < bounds[0] - r || cy < bounds[1] - r || cx > bounds[3] + r || cy > bounds[4] + r) return;
    }
  }
  if (Lod == self->updateLodDepth - 2) {
    DisplaySubFace(self, args, Lod, face, rflags, values);
    return;
  }
  const INT32 first = face->subFaceOffset;
  if (first != kWingNone && face->nSubFaces > 0) {
    face->vizFlags |= 0x80;
    mdWFace* sub = self->Faces(Lod + 1);
    const INT32 count = self->NumFaces(Lod + 1);
    for (INT32 i = 0; i < face->nSubFaces && first + i < count; ++i)
      hDisplayFace(self, args, maps, Lod + 1, sub + first + i, rflags, values);
  } else {
    DisplayFace(self, args, Lod, face, rflags, values);
  }
}

void Wing::DisplayFace(Wing* self, RenderArgs* args, INT32 Lod, mdWFace* face, INT32 rflags, INT32 values) {
  face->vizFlags = 0;
  self->nVerts = 0;
  self->particleCenter[0] = self->particleCenter[1] = self->particleCenter[2] = 0;
  WingDisplayRing ring;
  WingDisplayWalk(self, Lod, face, ring);
  mdWEdge* edges = self->Edges(Lod);
  const INT32 count = WingDisplayVertCount(self);
  REAL corner[kWingMaxFaceEdges][kWingMaxVertSize];
  INT32 noted[kWingMaxFaceEdges];
  INT32 n = 0;
  for (INT32 j = 0; j < ring.n; ++j) {
    const mdWEdge& e = edges[ring.edge[j]];
    const INT32 v = WingDisplayCorner(e, ring.side[j], 0);
    if (!WingDisplayHasVert(v, count)) continue;
    WingDisplayCornerVert(self, v, e.stNorms[ring.side[j]], rflags, corner[n]);
    fxVectAdd(3, self->particleCenter, corner[n], self->particleCenter);
    noted[n++] = ring.edge[j];
  }
  if (n) fxVectScale(3, self->particleCenter, 1.0f / static_cast<REAL>(n));

  // The fan (corner 0, k-1, k) ends at its first dropped triangle. Each
  // drawn triangle toggles the outline flag of the ring edges it holds: the
  // edge into corner k, and the first and last edges on the first and last
  // triangles, so every ring edge of a drawn face flips once and an edge
  // between two drawn faces ends up clear.
  for (INT32 k = 0; k < n; ++k) {
    self->Ops()->TransformParticle(self, corner[k], rflags);
    self->nVerts += 1;
    if (k < 2) continue;
    if (!AddPolyToBuffer(self, corner[0], corner[k - 1], corner[k], rflags, args->eyePt, values)) break;
    face->vizFlags |= kWingFaceDrawn;
    edges[noted[k - 1]].vizFlags[0] ^= 1;
    if (k == 2) edges[noted[0]].vizFlags[0] ^= 1;
    if (k == n - 1) edges[noted[n - 1]].vizFlags[0] ^= 1;
  }
}

void Wing::DisplaySubFace(Wing* self, RenderArgs* args, INT32 Lod, mdWFace* face, INT32 rflags,
                          INT32 values) {
  face->vizFlags = 0;
  WingDisplaySplit s;
  if (!WingDisplayBuildSplit(self, Lod, face, rflags, s)) return;
  const INT32 m = 2 * s.n;
  for (INT32 i = 0; i < m; ++i) {
    if (!AddPolyToBuffer(self, s.centre, s.around[i], s.around[(i + 1) % m], rflags, args->eyePt, values))
      continue;
    face->vizFlags |= WingDisplayTriangleBit(i);
    WingDisplayHalfFlag(self, Lod, s, i) ^= 1;
  }
}

void Wing::hDisplayFaceEdges(Wing* self, RenderArgs* args, ptr32<rnTexMap>* maps, INT32 Lod, mdWFace* face,
                             INT32 rflags, INT32 values) {
  if (!face || Lod > self->updateLodDepth - 1) return;
  if (self->nPolys > kWingFlushPolys) WingDisplayFlush(self, args->renderH, maps, values, true);
  if (Lod == self->updateLodDepth - 1) {
    DisplayFaceEdges(self, args, Lod, face, rflags, values);
  } else if (Lod == self->updateLodDepth - 2) {
    DisplaySubFaceEdges(self, args, Lod, face, rflags, values);
  } else if (face->vizFlags) {
    const INT32 first = face->subFaceOffset;
    if (first != kWingNone && face->nSubFaces > 0) {
      mdWFace* sub = self->Faces(Lod + 1);
      const INT32 count = self->NumFaces(Lod + 1);
      for (INT32 i = 0; i < face->nSubFaces && first + i < count; ++i)
        hDisplayFaceEdges(self, args, maps, Lod + 1, sub + first + i, rflags, values);
      face->vizFlags = 0;
    } else {
      // Drawn as a fan below the top level: its flags are read the same way.
      DisplayFaceEdges(self, args, Lod, face, rflags, values);
    }
  }
}

// The render arguments are not needed: edges are never culled.
void Wing::DisplayFaceEdges(Wing* self, RenderArgs*, INT32 Lod, mdWFace* face, INT32 rflags, INT32 values) {
  if (!face->vizFlags) return;
  WingDisplayRing ring;
  WingDisplayWalk(self, Lod, face, ring);
  mdWEdge* edges = self->Edges(Lod);
  const INT32 count = WingDisplayVertCount(self);
  for (INT32 j = 0; j < ring.n; ++j) {
    mdWEdge& e = edges[ring.edge[j]];
    if (!e.vizFlags[0]) continue;
    e.vizFlags[0] = 0;
    const INT32 side = ring.side[j];
    const INT32 a = WingDisplayCorner(e, side, 0), b = WingDisplayCorner(e, side, 1);
    if (!WingDisplayHasVert(a, count) || !WingDisplayHasVert(b, count)) continue;
    REAL va[kWingMaxVertSize], vb[kWingMaxVertSize];
    WingDisplayCornerVert(self, a, e.stNorms[side], rflags, va);
    WingDisplayCornerVert(self, b, e.stNorms[side ^ 1], rflags, vb);
    self->Ops()->TransformParticle(self, va, rflags);
    self->Ops()->TransformParticle(self, vb, rflags);
    WingDisplayAddLine(self, va, vb, values);
    self->nVerts += 2;
  }
  face->vizFlags = 0;
}

void Wing::DisplaySubFaceEdges(Wing* self, RenderArgs* args, INT32 Lod, mdWFace* face, INT32 rflags,
                               INT32 values) {
  WingDisplaySplit s;
  if (!face->vizFlags || !WingDisplayBuildSplit(self, Lod, face, rflags, s)) {
    face->vizFlags = 0;
    return;
  }
  // Which triangles the face pass kept: the same test on the same vertices
  // (the face's 16 bits cannot hold all 30 triangles of a 15-edge face).
  const INT32 m = 2 * s.n;
  bool kept[2 * kWingMaxFaceEdges];
  for (INT32 i = 0; i < m; ++i) {
    REAL shade;
    kept[i] =
        !WingDisplayDropped(self, s.centre, s.around[i], s.around[(i + 1) % m], rflags, args->eyePt, &shade);
  }
  for (INT32 i = 0; i < m; ++i) {
    if (!kept[i]) continue;
    const INT32 next = (i + 1) % m;
    if (!kept[(i + m - 1) % m]) WingDisplayAddLine(self, s.centre, s.around[i], values);
    if (!kept[next]) WingDisplayAddLine(self, s.centre, s.around[next], values);
    UINT8& flag = WingDisplayHalfFlag(self, Lod, s, i);
    if (flag) {
      WingDisplayAddLine(self, s.around[i], s.around[next], values);
      flag = 0;
    }
  }
  face->vizFlags = 0;
}

void Wing::BuildOutputVert(Wing* self, INT32 vIndex, INT32 stIndex, mdWSTNorm* stPtr, INT32 rFlags,
                           REAL* dest, REAL weight) {
  const REAL* p0 = self->vertValueBuff0.get()[vIndex].values;
  const REAL* p1 = self->vertValueBuff1.get()[vIndex].values;
  for (INT32 c = 0; c < 3; ++c) dest[c] = p1[c] + weight * (p0[c] - p1[c]);
  INT32 k = 3;
  if (rFlags & 2) {
    const bool has = stPtr && stIndex >= 0 && stIndex != kWingNone && stIndex < self->NumSTNorms();
    dest[k] = has ? stPtr[stIndex].st[0] : 0;
    dest[k + 1] = has ? stPtr[stIndex].st[1] : 0;
    k += 2;
  }
  if (rFlags & 1) {
    const REAL* n0 = self->normalValueBuff0.get()[vIndex].values;
    const REAL* n1 = self->normalValueBuff1.get()[vIndex].values;
    fxVect3 n;
    for (INT32 c = 0; c < 3; ++c) n[c] = n1[c] + weight * (n0[c] - n1[c]);
    SphereMapCoords(n, dest + k, FALSE);
    k += 2;
  }
  if (rFlags & 8) dest[k++] = 0.5f;
  dest[k] = 0;
  self->Ops()->TransformParticle(self, dest, rFlags);
}

BOOL Wing::AddPolyToBuffer(Wing* self, REAL* p0, REAL* p1, REAL* p2, INT32 rFlags, const REAL* eyePt,
                           INT32 values) {
  REAL shade;
  if (WingDisplayDropped(self, p0, p1, p2, rFlags, eyePt, &shade)) return FALSE;
  if (!WingDisplayRoom(self, 3 * values)) return FALSE;
  if (rFlags & 8) p0[values - 2] = p1[values - 2] = p2[values - 2] = shade;
  REAL* out = self->polyPtr;
  std::memcpy(out, p0, sizeof(REAL) * values);
  std::memcpy(out + values, p1, sizeof(REAL) * values);
  std::memcpy(out + 2 * values, p2, sizeof(REAL) * values);
  self->polyPtr = out + 3 * values;
  self->nPolys += 1;
  return TRUE;
}

REAL Wing::GetFaceDepth(Wing* self, mdWFace* face) {
  if (!face || !self->vertValueBuff0) return FLT_MAX;
  const INT32 count = WingDisplayVertCount(self);
  fxVect3 p = {0, 0, 0};
  // The centre vertex has a position only when level 1 was smoothed.
  if (face->subMidVert != kWingNone && self->updateLodDepth >= 2 &&
      WingDisplayHasVert(face->subMidVert, count)) {
    std::memcpy(p, self->vertValueBuff0.get()[face->subMidVert].values, sizeof p);
  } else {
    WingDisplayRing ring;
    WingDisplayWalk(self, 0, face, ring);
    const mdWEdge* edges = self->Edges(0);
    INT32 n = 0;
    for (INT32 j = 0; j < ring.n; ++j) {
      const INT32 v = WingDisplayCorner(edges[ring.edge[j]], ring.side[j], 0);
      if (!WingDisplayHasVert(v, count)) continue;
      fxVectAdd(3, p, self->vertValueBuff0.get()[v].values, p);
      ++n;
    }
    if (!n) return FLT_MAX;
    fxVectScale(3, p, 1.0f / static_cast<REAL>(n));
  }
  if (self->wingFlags & wfUseParticleMat) fxRoutines.transform(self->particleMat, p, p);
  return p[2];
}

void Wing::GetFaceNormal(Wing* self, mdWFace* face, REAL* normal) {
  fxVect3 N = {0, 0, 0};
  self->nVerts = 0;
  if (face && self->vertValueBuff0) {
    WingDisplayRing ring;
    WingDisplayWalk(self, 0, face, ring);
    const mdWEdge* edges = self->Edges(0);
    const INT32 count = WingDisplayVertCount(self);
    for (INT32 j = 0; j < ring.n; ++j) {
      const mdWEdge& e = edges[ring.edge[j]];
      const INT32 ia = WingDisplayCorner(e, ring.side[j], 0), ib = WingDisplayCorner(e, ring.side[j], 1);
      self->nVerts += 1;
      if (!WingDisplayHasVert(ia, count) || !WingDisplayHasVert(ib, count)) continue;
      const REAL* a = self->vertValueBuff0.get()[ia].values;
      const REAL* b = self->vertValueBuff0.get()[ib].values;
      N[0] += (a[2] + b[2]) * (a[1] - b[1]);
      N[1] += (a[2] - b[2]) * (b[0] + a[0]);
      N[2] += (a[0] - b[0]) * (b[1] + a[1]);
    }
  }
  fxRoutines.normalise(N, N);
  for (INT32 c = 0; c < 3; ++c) normal[c] = -N[c];
}

// The lines carry positions only: the vertex flags and size of the face pass
// are not needed.
void Wing::DisplayObjectEdges(Wing* self, RenderArgs* args, INT32 Lod, mdWFace* face, INT32, INT32) {
  if (!face || !args || !args->renderH || !self->vertValueBuff0) return;
  rnRender* device = args->renderH;
  WingDisplayRing ring;
  WingDisplayWalk(self, Lod, face, ring);
  const mdWEdge* edges = self->Edges(Lod);
  const INT32 count = WingDisplayVertCount(self);
  const bool particle = (self->wingFlags & wfUseParticleMat) != 0;
  const ctColor black{0, 0, 0, 0};
  for (INT32 j = 0; j < ring.n; ++j) {
    const mdWEdge& e = edges[ring.edge[j]];
    if (!WingDisplayHasVert(e.vert0, count) || !WingDisplayHasVert(e.vert1, count)) continue;
    rnLine line;
    std::memcpy(line.pt1, self->vertValueBuff0.get()[e.vert0].values, sizeof line.pt1);
    std::memcpy(line.pt2, self->vertValueBuff0.get()[e.vert1].values, sizeof line.pt2);
    // In particle mode the positions are in world space: lines go through
    // the particle matrix like the vertex markers.
    if (particle) {
      fxRoutines.transform(self->particleMat, line.pt1, line.pt1);
      fxRoutines.transform(self->particleMat, line.pt2, line.pt2);
    }
    device->Ops()->Render3Line(device, &line, &black);
  }
}
