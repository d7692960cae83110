// Poly: the ordinary triangle mesh: a triangle list over a vertex array,
// texture coordinates per corner and normals per vertex or per corner. Its
// layout, table and class operations are declared here; the operations live
// in Poly.cpp (class operations), PolyNormals.cpp (the normal builders),
// PolyRay.cpp (ray tests) and PolyDisplay.cpp (the poly list for the device).
#pragma once

#include <cstddef>

#include "core/scene/geometry/Geometry.h"

struct Poly;
struct uArray;
struct GeomHit;

// PolyFlagsEnum (polyFlags).
enum PolyFlagsEnum : UINT16 {
  pfMorphed = 1,
  pfHasLink = 2,
  pfAdjustLinks = 4,
  pf_TEXFILTER_POINT = 0x10,
  pf_TEXFILTER_BILINEAR = 0x20,
  pf_TEXFILTER_TRILINEAR = 0x40,
  pf_TEXFILTER_ANISOTROPIC = 0x80,
};
constexpr UINT16 kPolyTexFilterMask = 0xF0;

// One triangle: for each corner the vertex's offset in REALs (index x 3).
typedef INT32 VertConnect[3];
// One normal: x, y, z and a fourth value.
typedef REAL VertShade[4];

// Element sizes and growth steps of the arrays in memory.
constexpr INT32 kPolyConnectSize = 12, kPolyConnectGrowth = 16;
constexpr INT32 kPolyVertSize = 12, kPolyVertGrowth = 256;
constexpr INT32 kPolyInterpSize = 8, kPolyInterpGrowth = 16;
constexpr INT32 kPolyShadeSize = 16, kPolyShadeGrowth = 1;

// Poly's three operations after Geometry's 106, in slot order.
struct PolyMethods : GeometryMethods {
  Geometry* (*GetFirstLink)(Poly* self);
  Geometry* (*GetDeformer)(Poly* self);
  void (*FaceCamera)(Poly* self, RenderArgs* parms);
};
constexpr INT32 methNumPoly = 109;
static_assert(sizeof(PolyMethods) == methNumPoly * 8);
SP_SLOT_LIST(PolyMethods, GeometryMethods, GetFirstLink, GetDeformer, FaceCamera);

// The mesh (276 bytes).
struct Poly : Geometry {
  ptr32<uArray> hPolys;       // triangles: per corner the vertex's offset in REALs
  ptr32<uArray> hRelVerts;    // vertex positions, object space
  ptr32<uArray> hInterps;     // texture coordinates, three per triangle
  spObjRef hMaterial;         // reference to the material, 0 for none
  ptr32<uArray> hShadeArray;  // normals, per vertex or per triangle corner
  INT8 interpSize;            // interpolated values per corner for the device
  INT8 cull;                  // 1 drops faces turned away, -1 those turned towards the eye, 0 none
  INT8 renderStyle;           // rnStyle value and style bits
  UINT8 lightMapIndex;        // map number in the render arguments' light material
  UINT16 polyFlags;
  INT8 normsOnPoly;           // the shade array holds one normal per triangle corner
  INT8 curveThresh;           // crease angle in degrees for corner normals
  ptr32<spHandle> patchPoly;  // reserved, always 0

  const PolyMethods* Ops() const { return static_cast<const PolyMethods*>(vtbl.get()); }

  // Inline accessors.
  uArray* GetPolys() const { return hPolys; }
  void SetPolys(uArray* polys) { hPolys = polys; }
  uArray* GetRelVerts() const { return hRelVerts; }
  void SetRelVerts(uArray* verts) { hRelVerts = verts; }
  INT32 GetRenderStyle() const { return renderStyle; }
  void SetRenderStyle(INT32 style) { renderStyle = static_cast<INT8>(style); }
  UINT16 GetTexFilterType() const { return polyFlags & kPolyTexFilterMask; }
  void SetTexFilterType(UINT16 filter) {
    polyFlags = static_cast<UINT16>((polyFlags & ~kPolyTexFilterMask) | (filter & kPolyTexFilterMask));
  }
  INT32 NumVerts() const;
  INT32 NumPolys() const;

  // Replaced operations of spHandle and Geometry.
  // Init: cull -1, interpSize 2, curveThresh 90, mdOBJ_NO_COLLISION cleared,
  // the triangle, coordinate and vertex arrays made empty.
  static void Init(spHandle* self);
  // Copy: Geometry's; an instance copy (spCOPYINSTANCE) of a mesh with a
  // Morph child gets a vertex array of its own, since morphs write into it.
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  // Save: pfHasLink follows whether a Link child exists, then Geometry's.
  static INT32 Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses);
  // Clip: 0xFFF with a Link child (skinned vertices may reach anywhere).
  static INT32 Clip(Geometry* self, RenderArgs* args);
  // Render: Geometry's, then the sort bits of culling, edges and alpha light maps.
  static void Render(Geometry* self, RenderArgs* args);
  static spObjRef* GetMaterialRef(Geometry* self);
  static void Display(Geometry* self, RenderArgs* args);
  // Web and stream marks store the arrays compressed; a load turns them
  // back and builds the normals when none came (PolyStore.cpp).
  static void Mark(spHandle* self, MarkArgs* args);
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);
  static Geometry* GetFirstLink(Poly* self);
  static Geometry* GetDeformer(Poly* self);
  static void FaceCamera(Poly* self, RenderArgs* parms);

  // The view-space box: unbounded with a Morph child, else Geometry's rule.
  static void GetRenderBoundsInt(Poly* self, const fxMat4* M, fxCubeBounds* cube);

  // Normals. UpdateVertShadeArray builds the shade array: corner normals
  // (normsOnPoly 1) for 0 <= curveThresh < 90, else vertex normals.
  static void UpdateVertShadeArray(Poly* self);
  static void UpdateShadeArrayByPoly(Poly* self);
  // A new array in the mesh's pool with one unit normal (fxVect3) per triangle.
  static uArray* CreatePolyNormals(Poly* self);
  // threads[0]: per vertex the first corner (triangle x 3 + k) that uses
  // it; threads[1]: per corner the next corner on the same vertex; -1 ends.
  static void CreatePolyThreads(Poly* self, uArray* threads[2]);
  // The angle in radians at corner vIndex (0..2) of triangle pIndex.
  static REAL GetVertAngle(Poly* self, INT32 pIndex, INT32 vIndex);

  // The ray (two points) against every triangle with corners from pVerts
  // (REALs addressed by the triangles' offsets). The nearest hit fills
  // hitRec: FACE_PART and the triangle, refined to VERTEX_PART (vertex
  // offset) or EDGE_PART (corner) near a corner or an edge.
  static BOOL RayInPolys(Poly* self, const REAL* ray, REAL* lastDepth, GeomHit* hitRec, const REAL* pVerts);

  // Geometry's table with the replaced operations, then the three.
  static const PolyMethods* Methods();
};
static_assert(sizeof(Poly) == 276);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Poly, hPolys) == 244 && offsetof(Poly, hRelVerts) == 248 &&
              offsetof(Poly, hInterps) == 252 && offsetof(Poly, hMaterial) == 256 &&
              offsetof(Poly, hShadeArray) == 260 && offsetof(Poly, interpSize) == 264 &&
              offsetof(Poly, cull) == 265 && offsetof(Poly, renderStyle) == 266 &&
              offsetof(Poly, lightMapIndex) == 267 && offsetof(Poly, polyFlags) == 268 &&
              offsetof(Poly, normsOnPoly) == 270 && offsetof(Poly, curveThresh) == 271 &&
              offsetof(Poly, patchPoly) == 272);
#pragma GCC diagnostic pop

// The descriptor of Poly ({2EF227B0-11AA-11D2-BA3A-0060081AEDA8}, 276 bytes,
// super Geometry), built on first use.
spClass* PolyClass();

// TRUE when the object is a Poly or of a subclass.
BOOL IsPoly(const spHandle* object);

// The skinning of one link of a mesh's link chain into the poly list of
// args->objOffset (the link's DisplayPoly). The composition root installs
// the link module's; without it a mesh with links draws its cleared vertex
// area.
typedef void (*PolyLinkDisplayFn)(Geometry* link, RenderArgs* args, const REAL* parentCenter, REAL polyScale);
void SetPolyLinkDisplay(PolyLinkDisplayFn fn);

// The vertex colour of the mesh's authoring unit, used for the vertex
// markers of mdOBJ_SHOWVERTS. Until the authoring units are there a mesh has
// none (FALSE: the line colour stays); a source installed here (tests, the
// authoring side) answers instead; null restores the plain answer.
typedef BOOL (*PolyVertColorSource)(Poly* self, ctColor* color);
void SetPolyVertColorSource(PolyVertColorSource source);
BOOL PolyVertColor(Poly* self, ctColor* color);
