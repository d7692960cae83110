// Deformer: a child of a polygon mesh that writes the mesh's displayed
// vertices and normals from the stored ones while the mesh is displayed.
// The base class copies them unchanged; Skindef (Skindef.h) skins them.
// Deformer adds Calc, Blend and GetDeformerProps after Geometry's 106.
#pragma once

#include <cstddef>

#include "core/scene/geometry/Geometry.h"

struct Deformer;
struct deformArgs;

// deformProps (4 bytes): what a deformer tells of itself.
struct deformProps {
  INT32 linkOrder;
};
static_assert(sizeof(deformProps) == 4);

// Deformer's three operations after Geometry's 106, in slot order.
struct DeformerMethods : GeometryMethods {
  void (*Calc)(Deformer* self, deformArgs* args);
  void (*Blend)(Deformer* self, deformArgs* args1, deformArgs* args2, deformArgs* args3);
  void (*GetDeformerProps)(Deformer* self, deformProps* props);
};
constexpr INT32 methNumDeformer = 109;
static_assert(sizeof(DeformerMethods) == methNumDeformer * 8);
SP_SLOT_LIST(DeformerMethods, GeometryMethods, Calc, Blend, GetDeformerProps);

// The deformer (248 bytes).
struct Deformer : Geometry {
  REAL weight;  // not read by the skinning

  const DeformerMethods* Ops() const { return static_cast<const DeformerMethods*>(vtbl.get()); }

  // Calc: numVerts positions from pVertsSrc to pVertsDst when both are
  // given, numShade normal records from pShadeSrc to pShadeDst when both
  // are given.
  static void Calc(Deformer* self, deformArgs* args);
  // Blend and GetDeformerProps do nothing (props is not written).
  static void Blend(Deformer* self, deformArgs* args1, deformArgs* args2, deformArgs* args3);
  static void GetDeformerProps(Deformer* self, deformProps* props);

  // Geometry's table with the three operations after it.
  static const DeformerMethods* Methods();
};
static_assert(sizeof(Deformer) == 248);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Deformer, weight) == 244);
#pragma GCC diagnostic pop

// The descriptor of Deformer ({34AEFE18-5F81-4517-968F-AB0FD85AE85F}, 248
// bytes, super Geometry), built on first use.
spClass* DeformerClass();

// TRUE when the object is a Deformer or of a subclass.
BOOL IsDeformer(const spHandle* object);
