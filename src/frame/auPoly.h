// auPoly, the authoring unit of the engine's triangle mesh Poly: the unit
// behind every imported or built polygon model and the base of the box
// units, the paint cursor and the cube unit. It implements the storage
// operations auPolyBase leaves empty on the engine Poly's arrays (offset
// triangles, relative vertices, per-corner texture coordinates and the
// shade array), keeps the shading normals in step with the mesh
// (auPolyShade) and answers the selection-growing messages. Its table is
// auPolyBase's with the mesh's replacements, followed by its own operations
// (auPolyMethods).
#pragma once

#include <cstddef>

#include "frame/auPolyBase.h"

struct Poly;
struct auPoly;
struct contribSpace;

// Which of the mesh's arrays may be packed compressed for playing (12 bytes).
struct cOptions {
  BOOL compressVerts;
  BOOL compressInterps;
  BOOL compressShades;
};
static_assert(sizeof(cOptions) == 12);

// The counts a geometry tree reports (message 39's record, summed over the
// tree): objects, triangles, vertices, texture maps and their pixels.
struct geoInfo {
  INT32 numObjects;
  INT32 numPolys;
  INT32 numVerts;
  INT32 numMaps;
  INT32 texturePixels;
};
static_assert(sizeof(geoInfo) == 20);

// The poly unit's own operations after auPolyBase's, in slot order.
struct auPolyMethods : auPolyBaseMethods {
  void (*AutoOrientPart)(auPoly* self, INT32 type, INT32 part, void* data);
  void (*FaceFrontPart)(auPoly* self, INT32 type, INT32 part, const fxMat4* viewMat);
  void (*SubDivideVertArray)(auPoly* self, uArray* vertArray, const fxVect3* normal, BOOL createMemo);
  void (*MakeVertPolysList)(auPoly* self, INT32 vertIndex, frSelect* list);
  void (*MakePolyVertsList)(auPoly* self, frSelect* polySelect, uArray** vertArray);
  void (*SetLinks)(auPoly* self, auGeometry* link);
  void (*FixInterps)(auPoly* self);
  void (*AddVertFast)(auPoly* self, vertInfo* info);
  INT32 (*FindPolyWithVert)(auPoly* self, INT32 index);
  void (*SwapPolyWinding)(auPoly* self);
  auPoly* (*UnionPoly)(auPoly* self, auPoly* merge);
  BOOL (*RayInPoly)(auPoly* self, const polyInfo* pInfo, const auRay* ray, REAL* lastDepth);
  REAL (*GetPolyMaxSideLength)(auPoly* self, const polyInfo* pInfo);
  void (*SetMapOnPolys)(auPoly* self, BOOL mapOnPolys, INT32 stSize);
  void (*GetSTRange)(auPoly* self, REAL* range);
  void (*ForcePolysOutward)(auPoly* self);
  void (*UpdateVertShadeArray)(auPoly* self);
  void (*FinishImport)(auPoly* self);
  void (*OffsetCenter)(auPoly* self, const fxVect3* offset);
  auPoly* (*UIMergePoly)(auPoly* self, auPoly* mergeObj);
  void (*GetVertReduceMetrics)(auPoly* self, INT32 vertIndex, BOOL* isBoundry, BOOL* freeVert,
                               REAL* planeDist);
  void (*UIRemoveAndFillVert)(auPoly* self, INT32 vertIndex, uArray** vertArray, BOOL clearBoundry,
                              BOOL createMemo);
  BOOL(*ReduceVertSelectList)
  (auPoly* self, frSelect* theList, BOOL removeFreeVerts, REAL* minValue, BOOL createMemo);
  void (*UIRemoveDegeneratePolys)(auPoly* self);
  void (*UIReplacePolyIndex)(auPoly* self, INT32 indexOld, INT32 indexNew);
  void (*UIRemoveDuplicateVerts)(auPoly* self, REAL error);
  void (*RemoveDuplicatePolys)(auPoly* self);
  void (*ReGradeListFromArray)(auPoly* self, frSelect* polySelect, uArray* vertArray);
  void (*GradeSelectList)(auPoly* self, frSelect* polySelect);
  REAL (*GradeVertArray)(auPoly* self, uArray* vertArray, const fxVect3* normal);
  void (*RemoveVertFromList)(auPoly* self, frSelect* polySelect, INT32 index);
  INT32 (*FindPoly)(auPoly* self, const auRay* ray, REAL* dist);
  void (*UISetRenderStyle)(auPoly* self, INT32 type);
  void (*UISetTexFilterType)(auPoly* self, INT32 type);
  REAL (*GetVertArrayMinDot)(auPoly* self, uArray* vertArray);
  BOOL(*RayInTriangle)
  (auPoly* self, const fxVect3* verts, const auPlaneEq* plane, const auRay* ray, REAL* dist);
  void (*SubDivAlloc)(auPoly* self, uArray* records, const fxPair* region, INT32 a, INT32 b);
  INT32 (*GetPixelFromWorldPoint)(auPoly* self, const fxVect3* pt3, INT32 nthMap, INT32* stAxes);
  void (*OffsetPolySts)(auPoly* self, REAL offset);
  INT32 (*PolyHits)(auPoly* self, const auRay* ray, REAL hitTolerance);
  void (*AddNPoly)(auPoly* self, polyInfo* info);
  void (*GetPolyRay)(auPoly* self, const polyInfo* pInfo, auRay* ray);
  INT32 (*BooleanMarkPolys)(auPoly* self, auPoly* testObj, uArray* marks);
  void (*RemoveMarkedPolys)(auPoly* self, uArray* marks, INT32 op);
  void (*BooleanOperation)(auPoly* self, auPoly* trimObj, INT32 op1, INT32 op2);
  void (*TrimByPolyObj)(auPoly* self, auPoly* trimObj);
  void (*CreatePolyThreads)(auPoly* self, uArray** threads);
  uArray* (*CreatePolyNormals)(auPoly* self);
  REAL (*GetVertAngle)(auPoly* self, INT32 pIndex, INT32 vIndex);
  void (*UpdateShadeArrayByPoly)(auPoly* self);
  void (*UICreateSubMap)(auPoly* self);
  void (*UIDirectFrontToSplay)(auPoly* self);
  void (*FitToForm)(auPoly* self, auPoly* form, REAL* dist);
  uArray* (*BuildVertNormalArray)(auPoly* self);
  void (*DeltaMoveVertContrib)(auPoly* self, INT32 index, const fxVect3* delta);
  void (*SetVertContribSpace)(auPoly* self, INT32 index, const contribSpace* space);
  void (*GetVertContribSpace)(auPoly* self, INT32 index, contribSpace* space, const fxMat4* vMat);
  void (*DisplayVertContrib)(auPoly* self, INT32 index, const fxMat4* vMat, rnRender* render);
  void (*UIWingToPoly)(auPoly* self, auPolyBase* theWing);
  void (*UILoadExternalVerts)(auPoly* self);
  void (*UIAlignVerts)(auPoly* self, REAL error);
};
constexpr INT32 methNumauPolyOwn = 61;
static_assert(sizeof(auPolyMethods) == sizeof(auPolyBaseMethods) + methNumauPolyOwn * 8);
SP_SLOT_LIST(auPolyMethods, auPolyBaseMethods, AutoOrientPart, FaceFrontPart, SubDivideVertArray,
             MakeVertPolysList, MakePolyVertsList, SetLinks, FixInterps, AddVertFast, FindPolyWithVert,
             SwapPolyWinding, UnionPoly, RayInPoly, GetPolyMaxSideLength, SetMapOnPolys, GetSTRange,
             ForcePolysOutward, UpdateVertShadeArray, FinishImport, OffsetCenter, UIMergePoly,
             GetVertReduceMetrics, UIRemoveAndFillVert, ReduceVertSelectList, UIRemoveDegeneratePolys,
             UIReplacePolyIndex, UIRemoveDuplicateVerts, RemoveDuplicatePolys, ReGradeListFromArray,
             GradeSelectList, GradeVertArray, RemoveVertFromList, FindPoly, UISetRenderStyle,
             UISetTexFilterType, GetVertArrayMinDot, RayInTriangle, SubDivAlloc, GetPixelFromWorldPoint,
             OffsetPolySts, PolyHits, AddNPoly, GetPolyRay, BooleanMarkPolys, RemoveMarkedPolys,
             BooleanOperation, TrimByPolyObj, CreatePolyThreads, CreatePolyNormals, GetVertAngle,
             UpdateShadeArrayByPoly, UICreateSubMap, UIDirectFrontToSplay, FitToForm, BuildVertNormalArray,
             DeltaMoveVertContrib, SetVertContribSpace, GetVertContribSpace, DisplayVertContrib, UIWingToPoly,
             UILoadExternalVerts, UIAlignVerts);

struct auPoly : auPolyBase {
  BOOL extraCompress;        // extra compression asked for this mesh; kept, not read here
  cOptions compressOptions;  // which arrays may be compressed; all TRUE in a new unit

  const auPolyMethods* MeshOps() const { return static_cast<const auPolyMethods*>(vtbl.get()); }
  // auPolyBase's table with the poly unit's replacements, then its own.
  static const auPolyMethods* Methods();

  // The engine mesh, or null when the engine object is none or no Poly.
  Poly* GetMdPoly() const;

  // TRUE for a unit whose class is auPoly or derives from it, with the
  // poly unit's table.
  static BOOL IsPoly(const frObject* object);
};
static_assert(sizeof(auPoly) == 336);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auPoly, extraCompress) == 320 && offsetof(auPoly, compressOptions) == 324);
#pragma GCC diagnostic pop

// Put the poly unit's operations of its other files into its table;
// Methods() calls them last: the topology editing and ray tests
// (auPolyTopology.cpp), its texture mapping (auPolyMapping.cpp) and model
// import (auPolyImport.cpp).
void auPolyTopologySlots(auPolyMethods& t);
void auPolyMappingSlots(auPolyMethods& t);
void auPolyImportSlots(auPolyMethods& t);
// Vertex reduction (auPolyReduce.cpp) and the Boolean operations
// (auPolyBoolean.cpp).
void auPolyReduceSlots(auPolyMethods& t);
void auPolyBooleanSlots(auPolyMethods& t);

// The descriptor ("auPoly" under "auPolyBase", editing "Poly", 336 bytes),
// built on first use; the class registry names it.
spClass* auPolyClass();
