// Wing: the subdivision-surface mesh. Its surface is a winged-edge structure
// of vertices, edges and faces on up to five levels: level 0 is the stored
// control mesh, levels 1..4 are derived from it by crease-aware subdivision
// and drawn through the render device. The layout, the records, the table
// and every operation are declared here; the operations live in Wing.cpp
// (life cycle and class operations), WingEdit.cpp (building and editing
// level 0), WingRay.cpp (ray tests), WingLevels.cpp (level building and
// smoothing) and WingDisplay.cpp (the display pass); WingCheck.h holds the
// connectivity checker.
#pragma once

#include <cstddef>

#include "core/math/fxVect3.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Geometry.h"

struct Wing;
struct Poly;
struct uArray;
struct GeomHit;
struct rnTexMap;

// A vertex, edge, face or texture-record index; 0xFFFF is none. An edge
// reference is edge index x 2 + side.
typedef UINT16 WINGDEX;
constexpr WINGDEX kWingNone = 0xFFFF;

// The largest counts a level can index: a vertex, face or texture record
// index must stay below 0xFFFF, an edge reference (index x 2 + 1) too.
constexpr INT32 kWingMaxVerts = 0xFFFF;
constexpr INT32 kWingMaxFaces = 0xFFFF;
constexpr INT32 kWingMaxSTNorms = 0xFFFF;
constexpr INT32 kWingMaxEdges = 0x7FFF;

// Levels of detail: 0 is the control mesh, at most five exist.
constexpr INT32 kWingMaxLod = 5;
// Per-face walks of the splitting and display code stop after 15 edges.
constexpr INT32 kWingMaxFaceEdges = 15;
// A level with this many vertices or more is not subdivided further.
constexpr INT32 kWingMaxBuildVerts = 5000;
// The weight of boundary edges and their vertices (sharp on every level).
constexpr UINT16 kWingBoundaryWeight = 10000;
// Meshes built from polygon meshes group their triangles into particles of
// at most this many triangles.
constexpr INT32 kWingParticleGroup = 300;

// The shared display buffer: 999 triangles before a flush plus the 30
// triangles of one 15-edge face split once more, at the largest vertex size.
constexpr INT32 kWingFlushPolys = 999;
constexpr INT32 kWingMaxVertSize = 9;
constexpr INT32 kWingPolyBuffTriangles = kWingFlushPolys + 2 * kWingMaxFaceEdges;
constexpr INT32 kWingPolyBuffReals = kWingPolyBuffTriangles * 3 * kWingMaxVertSize;

// WingFlagsEnum (wingFlags).
enum WingFlagsEnum : UINT16 {
  wfMorphed = 1,
  wfHasLink = 2,
  wfUseParticleMat = 4,  // particle mode: vertices in world space, each output through particleMat
  wfAdjustLinks = 8,
  wf_TEXFILTER_POINT = 0x10,
  wf_TEXFILTER_BILINEAR = 0x20,
  wf_TEXFILTER_TRILINEAR = 0x40,
  wf_TEXFILTER_ANISOTROPIC = 0x80,
};
constexpr UINT16 kWingTexFilterMask = 0xF0;

// The face's vizFlags bit "drawn as a fan" (the low bits mark triangles).
constexpr UINT16 kWingFaceDrawn = 0x8000;

// The records of a level, as stored (2-byte fields, no padding).
struct mdWVert {       // 8 bytes
  UINT16 weight;       // sharpness in thousandths
  UINT16 updateSeed;   // 0 when made, not read
  WINGDEX firstVedge;  // first edge reference of the vertex's ring
  UINT16 pad;
};
static_assert(sizeof(mdWVert) == 8);

struct mdWEdge {         // 36 bytes
  UINT16 weight;         // crease weight in thousandths
  UINT16 displace;       // 0xFFFF when made, not read
  WINGDEX face0;         // face walking vert0 -> vert1
  WINGDEX face1;         // face walking vert1 -> vert0
  WINGDEX nextFedge[2];  // per side: next edge reference on that side's face ring
  WINGDEX vert0;
  WINGDEX vert1;
  WINGDEX nextVedge[2];      // next edge reference around vert0 [0] and vert1 [1]
  WINGDEX stNorms[2];        // per side: texture record of the corner where the side starts
  WINGDEX subMidVert;        // vertex of the next level splitting the edge
  WINGDEX subMidSTNorms[2];  // per side: texture record of the mid point
  WINGDEX subEdges[2];       // halves on the next level: [0] at vert0, [1] at vert1
  UINT8 vizFlags[2];         // outline flags of the display pass
};
static_assert(sizeof(mdWEdge) == 36);

struct mdWFace {  // 14 bytes in the arrays
  UINT16 particleIndex;
  UINT16 nSubFaces;       // faces of the next level made from this face
  WINGDEX firstFedge;     // first edge reference of the face's ring
  WINGDEX subMidVert;     // centre vertex on the next level
  WINGDEX subMidSTNorm;   // texture record of the centre
  WINGDEX subFaceOffset;  // first sub-face on the next level
  UINT16 vizFlags;        // triangle bits and kWingFaceDrawn
};
static_assert(sizeof(mdWFace) == 14);

struct mdWSTNorm {  // 8 bytes
  REAL st[2];
};
static_assert(sizeof(mdWSTNorm) == 8);

struct mdValues {  // 12 bytes
  REAL values[3];
};
static_assert(sizeof(mdValues) == 12);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(mdWVert, updateSeed) == 2 && offsetof(mdWVert, firstVedge) == 4 &&
              offsetof(mdWVert, pad) == 6);
static_assert(offsetof(mdWEdge, displace) == 2 && offsetof(mdWEdge, face0) == 4 &&
              offsetof(mdWEdge, face1) == 6 && offsetof(mdWEdge, nextFedge) == 8 &&
              offsetof(mdWEdge, vert0) == 12 && offsetof(mdWEdge, vert1) == 14 &&
              offsetof(mdWEdge, nextVedge) == 16 && offsetof(mdWEdge, stNorms) == 20 &&
              offsetof(mdWEdge, subMidVert) == 24 && offsetof(mdWEdge, subMidSTNorms) == 26 &&
              offsetof(mdWEdge, subEdges) == 30 && offsetof(mdWEdge, vizFlags) == 34);
static_assert(offsetof(mdWFace, nSubFaces) == 2 && offsetof(mdWFace, firstFedge) == 4 &&
              offsetof(mdWFace, subMidVert) == 6 && offsetof(mdWFace, subMidSTNorm) == 8 &&
              offsetof(mdWFace, subFaceOffset) == 10 && offsetof(mdWFace, vizFlags) == 12);
#pragma GCC diagnostic pop

// Element sizes and the growth step of the mesh's arrays.
constexpr INT32 kWingSTNormSize = 8, kWingValuesSize = 12, kWingFaceSize = 14, kWingEdgeSize = 36,
                kWingVertSize = 8, kWingGrowth = 20;

// The elements of one of the mesh's arrays (null for none) and their count.
template <class T>
inline T* WingElems(uArray* a) {
  return a ? static_cast<T*>(uArray::GetElemPtr(a, 0)) : nullptr;
}
inline INT32 WingCount(const uArray* a) { return a ? a->numElems : 0; }

// Wing's two operations after Geometry's 106, in slot order.
struct WingMethods : GeometryMethods {
  void (*EvaluateDetail)(Wing* self, RenderArgs* args, fxMat4* renderMat);
  void (*TransformParticle)(Wing* self, REAL* values, INT32 rflags);
};
constexpr INT32 methNumWing = 108;
static_assert(sizeof(WingMethods) == methNumWing * 8);
SP_SLOT_LIST(WingMethods, GeometryMethods, EvaluateDetail, TransformParticle);

// The mesh (512 bytes).
struct Wing : Geometry {
  INT32 lightMapIndex;     // map number in the render arguments' light material
  REAL boundryWeight;      // weight of the crease neighbours in the crease vertex rule
  REAL surfaceWeight;      // factor of the smooth vertex rule
  REAL edgeSharpness;      // scale of every crease weight
  REAL detail;             // wanted level of detail, fractional
  INT32 LodDepth;          // levels to build, 1..5
  BOOL useAutoLod;         // derive detail from the projected size each frame
  REAL AutoLodSize;        // object size detail is derived from
  INT16 wingFlags;         // WingFlagsEnum
  INT16 cull;              // 1 drops faces turned away from the eye, -1 those turned towards it, 0 none
  INT32 maxParticleIndex;  // particle index + 1 given to the next face made
  spObjRef hMaterial;      // reference to the material, 0 for none
  // Display state, none outside a display pass.
  INT32 nPolys;                      // triangles (or edges) in the display buffer
  INT32 nVerts;                      // vertices of the face being displayed
  ptr32<REAL> polyPtr;               // write position in the display buffer
  ptr32<REAL> polyBuff;              // start of the display buffer
  ptr32<mdValues> vertValueBuff0;    // per-frame positions: output of the level being smoothed
  ptr32<mdValues> vertValueBuff1;    // per-frame positions: input
  ptr32<mdValues> normalValueBuff0;  // per-frame normals
  ptr32<mdValues> normalValueBuff1;
  ptr32<mdValues> faceValueBuff;  // per-frame face points
  fxVect3 particleCenter;         // centre of the face being displayed
  INT32 particleIndex;            // particle index of the face being displayed
  fxMat4 particleMat;             // per-vertex output transform in particle mode
  fxMat4 particleOrient;          // per-vertex normal transform in particle mode
  INT8 renderStyle;               // rnStyle value and style bits
  INT8 allocLodDepth;             // levels that exist
  INT8 updateLodDepth;            // levels used by the current frame
  INT8 uiLodDepth;                // LodDepth at the last level build
  INT32 stNormBase;               // texture records that belong to level 0
  ptr32<uArray> STNorms;          // mdWSTNorm of every level
  ptr32<uArray> wingVertValues;   // mdValues: level-0 positions, parallel to level 0's vertices
  ptr32<uArray> wingFacesLod0, wingFacesLod1, wingFacesLod2, wingFacesLod3, wingFacesLod4;  // mdWFace
  ptr32<uArray> wingEdgesLod0, wingEdgesLod1, wingEdgesLod2, wingEdgesLod3, wingEdgesLod4;  // mdWEdge
  ptr32<uArray> wingVertsLod0, wingVertsLod1, wingVertsLod2, wingVertsLod3, wingVertsLod4;  // mdWVert

  const WingMethods* Ops() const { return static_cast<const WingMethods*>(vtbl.get()); }

  // The array fields of level Lod (0..4).
  ptr32<uArray>& FacesLod(INT32 Lod);
  ptr32<uArray>& EdgesLod(INT32 Lod);
  ptr32<uArray>& VertsLod(INT32 Lod);
  uArray* FacesLod(INT32 Lod) const { return const_cast<Wing*>(this)->FacesLod(Lod); }
  uArray* EdgesLod(INT32 Lod) const { return const_cast<Wing*>(this)->EdgesLod(Lod); }
  uArray* VertsLod(INT32 Lod) const { return const_cast<Wing*>(this)->VertsLod(Lod); }

  // Element access of the arrays: the first element (null for an absent
  // array) and the count (0 for an absent array).
  mdWVert* Verts(INT32 Lod) const { return WingElems<mdWVert>(VertsLod(Lod)); }
  mdWEdge* Edges(INT32 Lod) const { return WingElems<mdWEdge>(EdgesLod(Lod)); }
  mdWFace* Faces(INT32 Lod) const { return WingElems<mdWFace>(FacesLod(Lod)); }
  INT32 NumVerts(INT32 Lod) const { return WingCount(VertsLod(Lod)); }
  INT32 NumEdges(INT32 Lod) const { return WingCount(EdgesLod(Lod)); }
  INT32 NumFaces(INT32 Lod) const { return WingCount(FacesLod(Lod)); }
  mdWSTNorm* STNormRecs() const { return WingElems<mdWSTNorm>(STNorms); }
  INT32 NumSTNorms() const { return WingCount(STNorms); }
  mdValues* VertValues() const { return WingElems<mdValues>(wingVertValues); }
  INT32 NumVertValues() const { return WingCount(wingVertValues); }

  // Replaced operations of spHandle, Object and Geometry (Wing.cpp).
  // Init: the defaults, the texture and position arrays and level 0; a
  // failure there leaves the mesh with no level (allocLodDepth 0).
  static void Init(spHandle* self);
  // Copy: Geometry's copy; a partial copy is released when it fails.
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  // Mark: drops the derived levels and their texture records, so only
  // level 0 is stored.
  static void Mark(spHandle* self, MarkArgs* args);
  // Load: spHandle's load, then every array and link is checked (error 12).
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);
  // Clip: -1, the display always clips.
  static INT32 Clip(Geometry* self, RenderArgs* args);
  // Render: Geometry's, then the sort bits of culling, edges and alpha light maps.
  static void Render(Geometry* self, RenderArgs* args);
  static spObjRef* GetMaterialRef(Geometry* self);
  static void Display(Geometry* self, RenderArgs* args);                        // WingDisplay.cpp
  static void EvaluateDetail(Wing* self, RenderArgs* args, fxMat4* renderMat);  // WingDisplay.cpp
  static void TransformParticle(Wing* self, REAL* values, INT32 rflags);        // WingDisplay.cpp

  // Building and editing (WingEdit.cpp). Lod is a level number 0..4; a
  // ref is a pair (next, current) of edge references.
  static INT32 AddVert(Wing* self, INT32 Lod, const REAL* values, UINT16 weight);
  static INT32 AddSTNorm(Wing* self, const REAL* st);
  static mdWEdge* AddEdge(Wing* self, INT32 Lod, INT32 vert0, INT32 vert1, UINT16 weight);
  static mdWFace* AddFace(Wing* self, INT32 Lod);
  static mdWEdge* GetEdgeByVerts(Wing* self, INT32 Lod, INT32 index0, INT32 index1);
  static INT32 AddFaceEdge(Wing* self, INT32 Lod, mdWFace* face, INT32 stNorm0, INT32 vert0, INT32 vert1,
                           UINT16 weight);
  static INT32 AddBaseFaceEdge(Wing* self, INT32 Lod, mdWFace* face, const REAL* st, INT32 vert0, INT32 vert1,
                               UINT16 weight);
  static WINGDEX* GetLastEdgeRef(Wing* self, INT32 Lod, mdWFace* face);
  static mdWEdge* GetFirstFaceEdge(mdWEdge* edges, const mdWFace* face, WINGDEX* ref);
  static mdWEdge* GetNextFaceEdge(mdWEdge* edges, WINGDEX* ref);
  static mdWEdge* GetFirstVertEdge(mdWEdge* edges, const mdWVert* vert, WINGDEX* ref);
  static mdWEdge* GetNextVertEdge(mdWEdge* edges, WINGDEX* ref);
  static INT32 GetFaceEdgeVertIndex(const mdWEdge* edge, const WINGDEX* ref, INT32 vertIndex);
  static mdWVert* GetFaceEdgeVert(const mdWEdge* edge, mdWVert* baseVert, const WINGDEX* ref,
                                  INT32 vertIndex);
  static INT32 GetFaceEdgeSTIndex(const mdWEdge* edge, const WINGDEX* ref, INT32 vertIndex);
  static INT32 GetEdgeMidSTIndex(const mdWEdge* edge, const WINGDEX* ref, INT32 vertIndex);
  static mdWVert* GetEdgeMidVert(Wing* self, INT32 Lod, const mdWEdge* edge);
  static mdWVert* GetFaceMidVert(Wing* self, INT32 Lod, const mdWFace* face);
  static void SetVertRef(Wing* self, INT32 vIndex0, INT32 vIndex1);
  static void SetFaceRef(Wing* self, INT32 fIndex0, INT32 fIndex1);
  static void SwapVerts(Wing* self, INT32 vIndex0, INT32 vIndex1);
  static void SwapFaces(Wing* self, INT32 fIndex0, INT32 fIndex1);
  static void SwapEdges(Wing* self, INT32 eIndex0, INT32 eIndex1);
  static void RemoveVert(Wing* self, INT32 vIndex0);
  static void RemoveFace(Wing* self, INT32 fIndex0);
  static void RemoveEdge(Wing* self, INT32 vEdgeIndex);
  static void AttachEdge(Wing* self, INT32 index);
  static void DetachEdge(Wing* self, INT32 index);
  static void AttachEdgeVert(Wing* self, INT32 vertIndex, INT32 winding, INT32 edgeIndex);
  static void DetachEdgeVert(Wing* self, INT32 vertIndex, INT32 edgeIndex);
  static void AttachEdgeFace(Wing* self, INT32 faceIndex, INT32 winding, INT32 edgeIndex);
  static void DetachEdgeFace(Wing* self, INT32 faceIndex, INT32 edgeIndex);
  // Level 0 from a triangle mesh, then the derived levels; error 4 (mesh
  // left empty) when a count would pass what a WINGDEX indexes.
  static void AddPolyToWing(Wing* self, Poly* thePoly);
  static void SetEdgeWeights(Wing* self);
  static REAL WeightToREAL(const Wing* self, UINT16 weight);
  static UINT16 REALToWeight(REAL value);
  static UINT32 GetTexFilterType(const Wing* self);
  static void SetTexFilterType(Wing* self, UINT32 type);

  // Ray tests (WingRay.cpp). ray: origin and unit direction for RayInPoly,
  // two points for RayInFaces and RayInFace.
  static BOOL RayInPoly(Wing* self, INT32 nVerts, const REAL* verts, const REAL* ray, REAL* lastDepth);
  static BOOL RayInFaces(Wing* self, INT32 Lod, const REAL* ray, REAL* lastDepth, GeomHit* hitRec);
  static BOOL RayInFace(Wing* self, INT32 Lod, mdWEdge* edges, mdWFace* face, const REAL* ray,
                        REAL* lastDepth, GeomHit* hitRec);

  // Level building (WingLevels.cpp).
  static void ReleaseLod(Wing* self, INT32 Lod);
  static void NewLodVerts(Wing* self, INT32 Lod);
  static void NewLodFaces(Wing* self, INT32 Lod);
  static void NewLod(Wing* self, INT32 Lod);
  static void AddEdgeSubVerts(Wing* self, INT32 Lod);
  static void AddFaceSubVerts(Wing* self, INT32 Lod);
  static void AddFaceSubFaces(Wing* self, INT32 Lod);
  static void UpdateFaceSTs(Wing* self, INT32 Lod);
  static void AddToLodDepth(Wing* self);
  static void AddLod(Wing* self, INT32 baseLod);

  // Smoothing (WingLevels.cpp).
  static void UpdateToLodDepth(Wing* self, RenderArgs* args, INT32 rFlags);
  static void UpdateLod(Wing* self, INT32 baseLod, INT32 rFlags);
  static void UpdateVertSubVerts(Wing* self, INT32 Lod);
  static void UpdateFaceSubVerts(Wing* self, INT32 Lod);
  static void UpdateEdgeSubVerts(Wing* self, INT32 Lod);
  static void GetEdgeSubVertValue(Wing* self, INT32 Lod, mdWFace* face, mdWEdge* edge, mdWVert* vert,
                                  INT32 subIndex);
  static void UpdateVertNormals(Wing* self, INT32 Lod);
  static void UpdateFaceNormal(Wing* self, mdWFace* face, mdWEdge* edges, REAL* normal);

  // Display (WingDisplay.cpp). maps: the four map words of every batch;
  // values: the vertex size in REALs.
  static void hDisplayFace(Wing* self, RenderArgs* args, ptr32<rnTexMap>* maps, INT32 Lod, mdWFace* face,
                           INT32 rflags, INT32 values);
  static void DisplayFace(Wing* self, RenderArgs* args, INT32 Lod, mdWFace* face, INT32 rflags, INT32 values);
  static void DisplaySubFace(Wing* self, RenderArgs* args, INT32 Lod, mdWFace* face, INT32 rflags,
                             INT32 values);
  static void hDisplayFaceEdges(Wing* self, RenderArgs* args, ptr32<rnTexMap>* maps, INT32 Lod, mdWFace* face,
                                INT32 rflags, INT32 values);
  static void DisplayFaceEdges(Wing* self, RenderArgs* args, INT32 Lod, mdWFace* face, INT32 rflags,
                               INT32 values);
  static void DisplaySubFaceEdges(Wing* self, RenderArgs* args, INT32 Lod, mdWFace* face, INT32 rflags,
                                  INT32 values);
  static void BuildOutputVert(Wing* self, INT32 vIndex, INT32 stIndex, mdWSTNorm* stPtr, INT32 rFlags,
                              REAL* dest, REAL weight);
  static BOOL AddPolyToBuffer(Wing* self, REAL* p0, REAL* p1, REAL* p2, INT32 rFlags, const REAL* eyePt,
                              INT32 values);
  static REAL GetFaceDepth(Wing* self, mdWFace* face);
  static void GetFaceNormal(Wing* self, mdWFace* face, REAL* normal);
  static void DisplayObjectEdges(Wing* self, RenderArgs* args, INT32 Lod, mdWFace* face, INT32 rFlags,
                                 INT32 values);

  // Geometry's table with the replaced operations, then the two.
  static const WingMethods* Methods();
};
static_assert(sizeof(Wing) == 512);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Wing, lightMapIndex) == 244 && offsetof(Wing, boundryWeight) == 248 &&
              offsetof(Wing, surfaceWeight) == 252 && offsetof(Wing, edgeSharpness) == 256 &&
              offsetof(Wing, detail) == 260 && offsetof(Wing, LodDepth) == 264 &&
              offsetof(Wing, useAutoLod) == 268 && offsetof(Wing, AutoLodSize) == 272 &&
              offsetof(Wing, wingFlags) == 276 && offsetof(Wing, cull) == 278 &&
              offsetof(Wing, maxParticleIndex) == 280 && offsetof(Wing, hMaterial) == 284 &&
              offsetof(Wing, nPolys) == 288 && offsetof(Wing, nVerts) == 292 &&
              offsetof(Wing, polyPtr) == 296 && offsetof(Wing, polyBuff) == 300 &&
              offsetof(Wing, vertValueBuff0) == 304 && offsetof(Wing, vertValueBuff1) == 308 &&
              offsetof(Wing, normalValueBuff0) == 312 && offsetof(Wing, normalValueBuff1) == 316 &&
              offsetof(Wing, faceValueBuff) == 320 && offsetof(Wing, particleCenter) == 324 &&
              offsetof(Wing, particleIndex) == 336 && offsetof(Wing, particleMat) == 340 &&
              offsetof(Wing, particleOrient) == 388 && offsetof(Wing, renderStyle) == 436 &&
              offsetof(Wing, allocLodDepth) == 437 && offsetof(Wing, updateLodDepth) == 438 &&
              offsetof(Wing, uiLodDepth) == 439 && offsetof(Wing, stNormBase) == 440 &&
              offsetof(Wing, STNorms) == 444 && offsetof(Wing, wingVertValues) == 448 &&
              offsetof(Wing, wingFacesLod0) == 452 && offsetof(Wing, wingFacesLod4) == 468 &&
              offsetof(Wing, wingEdgesLod0) == 472 && offsetof(Wing, wingEdgesLod4) == 488 &&
              offsetof(Wing, wingVertsLod0) == 492 && offsetof(Wing, wingVertsLod4) == 508);
#pragma GCC diagnostic pop

inline ptr32<uArray>& Wing::FacesLod(INT32 Lod) {
  static constexpr ptr32<uArray> Wing::*kFields[kWingMaxLod] = {&Wing::wingFacesLod0, &Wing::wingFacesLod1,
                                                                &Wing::wingFacesLod2, &Wing::wingFacesLod3,
                                                                &Wing::wingFacesLod4};
  return this->*kFields[Lod];
}
inline ptr32<uArray>& Wing::EdgesLod(INT32 Lod) {
  static constexpr ptr32<uArray> Wing::*kFields[kWingMaxLod] = {&Wing::wingEdgesLod0, &Wing::wingEdgesLod1,
                                                                &Wing::wingEdgesLod2, &Wing::wingEdgesLod3,
                                                                &Wing::wingEdgesLod4};
  return this->*kFields[Lod];
}
inline ptr32<uArray>& Wing::VertsLod(INT32 Lod) {
  static constexpr ptr32<uArray> Wing::*kFields[kWingMaxLod] = {&Wing::wingVertsLod0, &Wing::wingVertsLod1,
                                                                &Wing::wingVertsLod2, &Wing::wingVertsLod3,
                                                                &Wing::wingVertsLod4};
  return this->*kFields[Lod];
}

// The ring steps and the weight conversion are inline: the level building
// and the smoothing take them once an edge.
inline mdWEdge* Wing::GetFirstFaceEdge(mdWEdge* edges, const mdWFace* face, WINGDEX* ref) {
  ref[0] = face ? face->firstFedge : kWingNone;
  return GetNextFaceEdge(edges, ref);
}

inline mdWEdge* Wing::GetNextFaceEdge(mdWEdge* edges, WINGDEX* ref) {
  ref[1] = ref[0];
  if (ref[1] == kWingNone || !edges) return nullptr;
  mdWEdge* e = edges + (ref[1] >> 1);
  ref[0] = e->nextFedge[ref[1] & 1];
  return e;
}

inline mdWEdge* Wing::GetFirstVertEdge(mdWEdge* edges, const mdWVert* vert, WINGDEX* ref) {
  ref[0] = vert ? vert->firstVedge : kWingNone;
  return GetNextVertEdge(edges, ref);
}

inline mdWEdge* Wing::GetNextVertEdge(mdWEdge* edges, WINGDEX* ref) {
  ref[1] = ref[0];
  if (ref[1] == kWingNone || !edges) return nullptr;
  mdWEdge* e = edges + (ref[1] >> 1);
  ref[0] = e->nextVedge[ref[1] & 1];
  return e;
}

inline REAL Wing::WeightToREAL(const Wing* self, UINT16 weight) {
  return weight * 0.001f * self->edgeSharpness;
}

// The descriptor of Wing ({0F95AB11-508A-4D93-B0B1-10E20D8A6FC2}, 512 bytes,
// super Geometry), built on first use.
spClass* WingClass();

// TRUE when the object is a Wing or of a subclass.
BOOL IsWing(const spHandle* object);
