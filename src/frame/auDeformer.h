// The geometry units that are only registered: auDeformer (the engine's
// Deformer), auSkindef (its Skindef) and auTransform (its Transform). Each
// keeps every operation of its base unit and adds no fields.
#pragma once

#include "frame/auGeometry.h"

struct Deformer;

struct auDeformer : auGeometry {
  Deformer* GetMdDeformer() const;
};
static_assert(sizeof(auDeformer) == 284);

// The descriptors: "auDeformer" under "auGeometry" editing "Deformer",
// "auSkindef" under "auDeformer" editing "Skindef", "auTransform" under
// "auGeometry" editing "Transform".
spClass* auDeformerClass();
spClass* auSkindefClass();
spClass* auTransformClass();
