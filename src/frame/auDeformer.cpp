// The registered-only geometry units: descriptors over the geometry unit's
// table.
#include "frame/auDeformer.h"

#include "core/kernel/auClass.h"
#include "core/scene/meshes/Deformer.h"

// Registers three units that share the geometry unit's method table, so their descriptors differ
// only in name, base, engine class and size. GetMdDeformer checks the engine object's class before
// casting, and gives null when there is none or it is no Deformer.
Deformer* auDeformer::GetMdDeformer() const {
  spHandle* engine = itsMdObj;
  return engine && engine->IsAFast(DeformerClass()) ? static_cast<Deformer*>(engine) : nullptr;
}

spClass* auDeformerClass() {
  static spClass* cls =
      auClass::Create(auGeometry::Methods(), "auDeformer", "auGeometry", "Deformer", sizeof(auDeformer));
  return cls;
}

spClass* auSkindefClass() {
  static spClass* cls =
      auClass::Create(auGeometry::Methods(), "auSkindef", "auDeformer", "Skindef", sizeof(auDeformer));
  return cls;
}

spClass* auTransformClass() {
  static spClass* cls =
      auClass::Create(auGeometry::Methods(), "auTransform", "auGeometry", "Transform", sizeof(auGeometry));
  return cls;
}
