// Poly: the ordinary triangle mesh. Its layout and its three operations after
// Geometry's 106 are fixed here so that meshes can be made, registered and
// told apart (only a mesh is hit by a ray); the mesh's own behaviour (its
// arrays' set-up, normals, drawing, ray tests against its triangles) comes
// with the mesh module, and until then a Poly behaves as a plain Geometry.
#pragma once

#include <cstddef>

#include "core/scene/Geometry.h"

struct Poly;
struct uArray;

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

  // Answer none and do nothing until the mesh module brings them.
  static Geometry* GetFirstLink(Poly* self);
  static Geometry* GetDeformer(Poly* self);
  static void FaceCamera(Poly* self, RenderArgs* parms);

  // Geometry's table, then the three.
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
