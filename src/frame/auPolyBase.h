// auPolyBase, the common authoring unit of the editable meshes (the triangle
// mesh unit auPoly and the winged-edge unit auWing derive from it). It owns
// no mesh storage: the arrays live in the engine object, and the subclasses
// implement the storage operations, whose versions here do nothing. On top
// of them it gives an index-based view of a mesh: vertices with a second,
// splay position, polygons with per-corner texture coordinates, edges with a
// weight, picking and highlighting of those parts, the sub-object edit
// levels and the bookkeeping of a multi-part transform. Its table is
// auGeometry's with the mesh's replacements, followed by its own operations
// (auPolyBaseMethods).
#pragma once

#include <cstddef>

#include "core/math/fxVect3.h"
#include "core/render/ctColor.h"
#include "frame/auGeometry.h"

struct GeomHit;
struct auPolyBase;

// The most corners a polygon record holds.
constexpr INT32 auMaxPolyCorners = 24;

// One vertex (28 bytes): its index, its position relative to the unit and
// its splay position.
struct vertInfo {
  INT32 index;
  fxVect3 point;
  fxVect3 interp;
};
static_assert(sizeof(vertInfo) == 28);
static_assert(offsetof(vertInfo, point) == 4 && offsetof(vertInfo, interp) == 16);

// One polygon (392 bytes): its index (-1 asks the mesh to choose, usually to
// append), its corner count, and per corner the vertex index, the
// texture-coordinate index and the texture coordinates s and t.
struct polyInfo {
  INT32 index;
  INT32 nVerts;
  INT32 vertInd[auMaxPolyCorners];
  INT32 stInd[auMaxPolyCorners];
  fxPair interps[auMaxPolyCorners];
};
static_assert(sizeof(polyInfo) == 392);
static_assert(offsetof(polyInfo, vertInd) == 8 && offsetof(polyInfo, stInd) == 104 &&
              offsetof(polyInfo, interps) == 200);

// One edge (24 bytes): its index, its two vertices, their texture-coordinate
// indices and its weight (0 to 5).
struct edgeInfo {
  INT32 index;
  INT32 EdgeVertInds[2];
  INT32 EdgeStInds[2];
  REAL weight;
};
static_assert(sizeof(edgeInfo) == 24);
static_assert(offsetof(edgeInfo, EdgeVertInds) == 4 && offsetof(edgeInfo, EdgeStInds) == 12 &&
              offsetof(edgeInfo, weight) == 20);

// How texture coordinates are made from the splay layout.
enum frSTMappingVals : INT32 {
  frMAT_UNUSED = 0,
  frMAT_EXPLICIT_MAP = 1,
  frMAT_TOP_MAP = 2,
  frMAT_FRONT_MAP = 3,
  frMAT_SIDE_MAP = 4,
  frMAT_CUBIC_ONE = 5,
  frMAT_TOP_FRONT_MAP = 6,
  frMAT_TOP_SIDE_MAP = 7,
  frMAT_FRONT_SIDE_MAP = 8,
  frMAT_FRONT_BACK_MAP = 9,
  frMAT_TOP_BOTTOM_MAP = 10,
  frMAT_TFBB_MAP = 11,
  frMAT_TRBL_MAP = 12,
  frMAT_FRBL_MAP = 13,
  frMAT_CUBIC_MAP = 14,
  frMAT_DIRECT_FRONT_MAP = 15,
  frMAT_CYLINDER_X_MAP = 16,
  frMAT_CYLINDER_Y_MAP = 17,
  frMAT_CYLINDER_Z_MAP = 18,
};
typedef frSTMappingVals frSTMapping;
static_assert(sizeof(frSTMapping) == 4);

// The mesh's texture mapping (12 bytes).
struct mapInfo {
  fxPair scale;
  frSTMapping style;
};
static_assert(sizeof(mapInfo) == 12 && offsetof(mapInfo, style) == 8);

// One tile of a cubic mapping (36 bytes): the axes (0 x, 1 y, 2 z) that give
// s and t.
struct mapTile {
  fxPair offset;
  fxPair scale;
  fxVect3 normal;
  INT32 stMap[2];
};
static_assert(sizeof(mapTile) == 36);
static_assert(offsetof(mapTile, scale) == 8 && offsetof(mapTile, normal) == 16 &&
              offsetof(mapTile, stMap) == 28);

// A plane: the unit normal and the offset d of the points x with
// normal . x + d = 0.
typedef REAL auPlaneEq[4];
// A ray through two points, object space.
typedef REAL auRay[6];

// The mesh unit's own operations after auGeometry's, in slot order.
struct auPolyBaseMethods : auGeometryMethods {
  void (*GetVertInfo)(auPolyBase* self, vertInfo* info);
  void (*SetVertInfo)(auPolyBase* self, const vertInfo* info);
  void (*GetWorldVertInfo)(auPolyBase* self, vertInfo* info);
  void (*GetRelVertInfo)(auPolyBase* self, vertInfo* info);
  void (*FastSetVertInfo)(auPolyBase* self, const vertInfo* info);
  INT32 (*GetNumVerts)(auPolyBase* self);
  uArray* (*GetRelVertArray)(auPolyBase* self);
  void (*SetRelVertArray)(auPolyBase* self, uArray* verts);
  BOOL (*GetVertNormal)(auPolyBase* self, INT32 index, fxVect3* normal);
  INT32 (*FindClosestVertex)(auPolyBase* self, const fxVect3* pt, REAL* dist);
  uArray* (*BuildAbsVertArray)(auPolyBase* self, const fxMat4* vMat);
  BOOL(*HitScreenPoint)
  (auPolyBase* self, rnRender* render, const fxMat4* vMat, const fxVect3* point, GeomHit* hitRec);
  BOOL (*FindHitPoint)(auPolyBase* self, const auRay* ray, GeomHit* hitRec, REAL tolerance);
  void (*TransformVerts)(auPolyBase* self, const fxMat4* mat);
  void (*UpdateVertChange)(auPolyBase* self);
  auGeometry* (*GetFirstLink)(auPolyBase* self);
  void (*GetPolyInfo)(auPolyBase* self, polyInfo* info);
  void (*SetPolyInfo)(auPolyBase* self, const polyInfo* info);
  void (*ToggleSplay)(auPolyBase* self);
  void (*SetSTCoord)(auPolyBase* self, const polyInfo* pInfo, INT32 corner, const fxPair* sts);
  void (*GetSTCoord)(auPolyBase* self, const polyInfo* pInfo, INT32 corner, fxPair* sts);
  void (*GetPolyPlaneEq)(auPolyBase* self, const polyInfo* pInfo, auPlaneEq* plane);
  INT32 (*GetNumPolys)(auPolyBase* self);
  void (*MapCubic)(auPolyBase* self, const mapTile* tiles, INT32 nTiles);
  void (*SortPolyIndex)(auPolyBase* self);
  void (*SetSTMapping)(auPolyBase* self, const mapInfo* info);
  void (*MapExplicit)(auPolyBase* self);
  void (*UIClearSplay)(auPolyBase* self);
  void (*SetCull)(auPolyBase* self, INT32 cull);
  INT32 (*GetCull)(auPolyBase* self);
  void (*GetEdgeInfo)(auPolyBase* self, edgeInfo* info);
  void (*SetEdgeInfo)(auPolyBase* self, const edgeInfo* info);
  void (*UISubtractLinkVerts)(auPolyBase* self, INT32 index, auGeometry* subLink, REAL fraction);
  void (*UISubtractProxyLinkVerts)(auPolyBase* self, INT32 index, auGeometry* subLink, REAL fraction);
  void (*HFindLinkVertOffset)(auPolyBase* self, INT32 index, frSelect* list);
  void (*UINormalizeLinkVerts)(auPolyBase* self, INT32 index);
  void (*AttachBones)(auPolyBase* self, auGeometry* root);
  void (*DisposeMdProxy)(auPolyBase* self);
  void (*CalcLinkContributions)(auPolyBase* self, REAL range);
  void (*SetVertContributions)(auPolyBase* self, INT32 index, REAL range);
  void (*UIClearLinkVerts)(auPolyBase* self, INT32 index);
  void (*NormalizeLinkVerts)(auPolyBase* self, INT32 index);
  void (*UICreateMdProxy)(auPolyBase* self);
  void (*AdjustPolyOffset)(auPolyBase* self, INT32 vertIndex, INT32 inc);
  void (*AddPoly)(auPolyBase* self, polyInfo* info);
  void (*RemovePoly)(auPolyBase* self, polyInfo* info);
  void (*MapCylinder)(auPolyBase* self, INT32 axis, INT32 a1, INT32 a2);
  void (*UICreateMorph)(auPolyBase* self);
  void (*UISetMaterial)(auPolyBase* self, auMaterial* material);
  void (*TransferSTCoords)(auPolyBase* self, auPolyBase* source, REAL tolerance);
  void (*UIInsertPolyVert)(auPolyBase* self, INT32 polyIndex, const fxVect3* pos);
  void (*AddVert)(auPolyBase* self, vertInfo* info);
  void (*RemoveVert)(auPolyBase* self, vertInfo* info);
  void (*AddEdge)(auPolyBase* self, edgeInfo* info);
  void (*RemoveEdge)(auPolyBase* self, edgeInfo* info);
  void (*UIInsertEdgeVert)(auPolyBase* self, INT32 startIndex, INT32 endIndex, const fxVect3* pos);
  void (*SynthSplayInterps)(auPolyBase* self, INT32 polyIndex, vertInfo* info);
  // Appends to array and answers it (it may have moved).
  uArray* (*FindSegmentPolys)(auPolyBase* self, uArray* array, INT32 vert1, INT32 vert2);
  INT32(*FindPolyAtScreenPoint)
  (auPolyBase* self, rnRender* render, const fxMat4* vMat, const fxVect3* point, REAL* dist, fxVect3* hitPos);
  INT32 (*AddSTCoord)(auPolyBase* self, const fxPair* sts);
  void (*UpdateSTs)(auPolyBase* self);
};
constexpr INT32 methNumauPolyBaseOwn = 61;
static_assert(sizeof(auPolyBaseMethods) == sizeof(auGeometryMethods) + methNumauPolyBaseOwn * 8);
SP_SLOT_LIST(auPolyBaseMethods, auGeometryMethods, GetVertInfo, SetVertInfo, GetWorldVertInfo, GetRelVertInfo,
             FastSetVertInfo, GetNumVerts, GetRelVertArray, SetRelVertArray, GetVertNormal, FindClosestVertex,
             BuildAbsVertArray, HitScreenPoint, FindHitPoint, TransformVerts, UpdateVertChange, GetFirstLink,
             GetPolyInfo, SetPolyInfo, ToggleSplay, SetSTCoord, GetSTCoord, GetPolyPlaneEq, GetNumPolys,
             MapCubic, SortPolyIndex, SetSTMapping, MapExplicit, UIClearSplay, SetCull, GetCull, GetEdgeInfo,
             SetEdgeInfo, UISubtractLinkVerts, UISubtractProxyLinkVerts, HFindLinkVertOffset,
             UINormalizeLinkVerts, AttachBones, DisposeMdProxy, CalcLinkContributions, SetVertContributions,
             UIClearLinkVerts, NormalizeLinkVerts, UICreateMdProxy, AdjustPolyOffset, AddPoly, RemovePoly,
             MapCylinder, UICreateMorph, UISetMaterial, TransferSTCoords, UIInsertPolyVert, AddVert,
             RemoveVert, AddEdge, RemoveEdge, UIInsertEdgeVert, SynthSplayInterps, FindSegmentPolys,
             FindPolyAtScreenPoint, AddSTCoord, UpdateSTs);

struct auPolyBase : auGeometry {
  INT32 inTransformUse;                // parts registered for the transform in progress
  INT32 currentTransformUse;           // parts moved in the current step; -1 while no step is open
  ptr32<auGeometry> itsMdProxy;        // the proxy link (an auLink child), or null; not owned
  ptr32<uArray> normalTransformArray;  // owned: fxVect3 normals cached during a normal transform
  ptr32<uArray> hSplayVerts;           // owned: the splay position of every vertex (fxVect3)
  mapInfo itsMappingInfo;
  ctColor vertColor;  // colour of the vertex marks

  const auPolyBaseMethods* PolyOps() const { return static_cast<const auPolyBaseMethods*>(vtbl.get()); }
  // auGeometry's table with Init, Dispose, Copy, Read, MakeViewer, Find,
  // RenderSelectPart, SetEditLevel, ComputeBounds, SubGeomToWorld and
  // SubGeomFromWorld replaced, then the mesh unit's own.
  static const auPolyBaseMethods* Methods();

  void GetSTMapping(mapInfo* info) const { *info = itsMappingInfo; }
  auGeometry* GetMdLinkProxy() const { return itsMdProxy; }
  void SetMdLinkProxy(auGeometry* proxy) { itsMdProxy = proxy; }
  ctColor GetVertColor() const { return vertColor; }
  void SetVertColor(const ctColor& color) { vertColor = color; }
  // A vertex's offset in REALs in a packed fxVect3 array, and back.
  static INT32 VertIndexToOffset(INT32 index) { return index * 3; }
  static INT32 VertOffsetToIndex(INT32 offset) { return offset / 3; }

  // TRUE for a unit whose class is auPolyBase or derives from it, with the
  // mesh unit's table.
  static BOOL IsPolyBase(const frObject* object);
};
static_assert(sizeof(auPolyBase) == 320);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auPolyBase, inTransformUse) == 284 &&
              offsetof(auPolyBase, currentTransformUse) == 288 && offsetof(auPolyBase, itsMdProxy) == 292 &&
              offsetof(auPolyBase, normalTransformArray) == 296 && offsetof(auPolyBase, hSplayVerts) == 300 &&
              offsetof(auPolyBase, itsMappingInfo) == 304 && offsetof(auPolyBase, vertColor) == 316);
#pragma GCC diagnostic pop

// Puts the editing operations (auPolyBaseEdit.cpp: the transform protocol,
// polygon removal, vertex insertion, material, morph targets and the mesh
// messages) into the mesh unit's table; Methods() calls it last.
void auPolyBaseEditSlots(auPolyBaseMethods& t);

// Puts the texture mapping of mesh units (auPolyMapping.cpp: the mapping
// styles, sorting, explicit mapping and the coordinate updates) into the
// mesh unit's table; Methods() calls it after the editing operations.
void auPolyBaseMappingSlots(auPolyBaseMethods& t);

// The descriptor ("auPolyBase" under "auGeometry", editing "Geometry", 320
// bytes), built on first use; the class registry names it.
spClass* auPolyBaseClass();
