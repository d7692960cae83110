// Morph: a child of a mesh holding one complete set of vertex positions (or
// position offsets) for its parent. While the parent is animated, each morph
// child blends its positions into the parent's vertex array during the
// render traversal, weighted by its own transform. Morph keeps Geometry's
// 106 operations; it replaces Init, Load and Render.
#pragma once

#include <cstddef>

#include "core/scene/geometry/Geometry.h"

struct uArray;

// The morph target (248 bytes).
struct Morph : Geometry {
  ptr32<uArray> hMorphVerts;  // owned: fxVect3 per vertex of the parent, growth 10

  const GeometryMethods* Ops() const { return static_cast<const GeometryMethods*>(vtbl.get()); }

  // Init: an empty vertex array; new morphs work in offset mode
  // (mdGEOM_MORPH_AS_DELTA). A raise while making the array passes on with
  // nothing else made; the object is its creator's to release (freeing it
  // here would hand the creator a freed block when the raise returns).
  static void Init(spHandle* self);
  // Load: spHandle's load; the vertex array comes from the file and must be
  // a plain array of 12-byte elements, else 12.
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);
  // Render: Geometry's render, then the morph's share of the parent's
  // vertices for this frame (only while the parent has mdGEOM_BEHAVE_CHANGE).
  static void Render(Geometry* self, RenderArgs* args);

  // The blend weight: relMat is squared (rows made orthogonal, lengths kept)
  // and the length of its X row answered, negated when none of that row's
  // components is above 0.
  static REAL BlendWeight(Morph* self);
  // The offset-mode step into a parent's vertices: verts (count packed
  // points) and morphed (the parent's flag "a blend of this frame has
  // begun", read and written). The polygon mesh passes pfMorphed and its
  // hRelVerts; the winged-edge mesh passes wfMorphed and its level-0
  // positions.
  static void BlendOffsets(Morph* self, Geometry* parent, BOOL* morphed, REAL* verts, INT32 count);

  // Geometry's table with Init, Load and Render replaced.
  static const GeometryMethods* Methods();
};
static_assert(sizeof(Morph) == 248);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Morph, hMorphVerts) == 244);
#pragma GCC diagnostic pop

// The descriptor of Morph ({2EF227CA-11AA-11D2-BA3A-0060081AEDA8}, 248
// bytes, super Geometry), built on first use.
spClass* MorphClass();

// TRUE when the object is a Morph or of a subclass.
BOOL IsMorph(const spHandle* object);
