// What the mesh's source files share: finding the children of the classes
// that change how a mesh draws (morphs, links, deformers), which come with
// their own modules and are found by their registered names.
#pragma once

#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"

// The first child of the mesh whose class is (or derives from) the class
// registered under that name; none when the class is not registered.
Geometry* PolyFirstChildOf(Poly* self, const CHAR* className);
// The first sibling after g whose class is of that name, or none.
Geometry* PolyNextSiblingOf(Geometry* g, const CHAR* className);

// The mesh's arrays as plain element pointers (null without the array).
inline VertConnect* PolyTriangles(Poly* self) {
  uArray* a = self->hPolys;
  return a ? static_cast<VertConnect*>(uArray::GetElemPtr(a, 0)) : nullptr;
}
inline REAL* PolyVerts(Poly* self) {
  uArray* a = self->hRelVerts;
  return a ? static_cast<REAL*>(uArray::GetElemPtr(a, 0)) : nullptr;
}

// The installed link skinning, or none.
PolyLinkDisplayFn PolyLinkDisplay();
