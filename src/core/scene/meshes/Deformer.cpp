// Deformer's operations: the pass-through Calc that the skin replaces, the
// two operations that do nothing, its method table and descriptor.
#include "core/scene/meshes/Deformer.h"

#include "core/kernel/spClass.h"
#include "core/scene/meshes/VertArray.h"
#include "core/scene/meshes/deformArgs.h"

void Deformer::Calc(Deformer*, deformArgs* args) {
  if (args->pVertsSrc && args->pVertsDst && args->numVerts > 0)
    VertCopyPoints(args->numVerts, args->pVertsSrc.get(), args->pVertsDst.get());
  if (args->pShadeSrc && args->pShadeDst && args->numShade > 0)
    VertCopyNormals(args->numShade, args->pShadeSrc.get(), args->pShadeDst.get());
}

// A script's deformArgs: Calc (the base's copy and the skin) reads
// numVerts positions of three REALs from pVertsSrc and writes them to
// pVertsDst, and numShade normal records of four REALs from pShadeSrc to
// pShadeDst; a pointer given is a REAL array the script may read (sources)
// or write (destinations) for its count, and the counts are not negative.
// hPolys is none or an engine array, as the mesh's display hands it.
bool deformArgsGate(const void* record, const spGateContext& gate) {
  const auto* args = static_cast<const deformArgs*>(record);
  static constexpr spArgCheck kArray = spDefaultCheck<uArray*>(0);
  if (args->numVerts < 0 || args->numShade < 0 || !gate.Passes(args->hPolys.word(), kArray)) return false;
  const uint64_t vertBytes = uint64_t{3} * sizeof(REAL) * static_cast<UINT32>(args->numVerts);
  const uint64_t shadeBytes = uint64_t{kVertNormalReals} * sizeof(REAL) * static_cast<UINT32>(args->numShade);
  auto reals = [](UINT32 word, uint64_t bytes, bool write) {
    return word == 0 || ((word & 3u) == 0 && spScriptMayAccess(word, bytes, write));
  };
  return reals(args->pVertsSrc.word(), vertBytes, false) && reals(args->pVertsDst.word(), vertBytes, true) &&
         reals(args->pShadeSrc.word(), shadeBytes, false) && reals(args->pShadeDst.word(), shadeBytes, true);
}

void Deformer::Blend(Deformer*, deformArgs*, deformArgs*, deformArgs*) {}

void Deformer::GetDeformerProps(Deformer*, deformProps*) {}

const DeformerMethods* Deformer::Methods() {
  static const DeformerMethods* table = [] {
    DeformerMethods t{};
    static_cast<GeometryMethods&>(t) = *Geometry::Methods();
    t.Calc = Calc;
    t.Blend = Blend;
    t.GetDeformerProps = GetDeformerProps;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* DeformerClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x34AEFE18, 0x5F81, 0x4517, {0x96, 0x8F, 0xAB, 0x0F, 0xD8, 0x5A, 0xE8, 0x5F}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Deformer::Methods()), "Deformer", "Geometry",
                               sizeof(Deformer), &kGuid);
    return self;
  }();
  return cls;
}

BOOL IsDeformer(const spHandle* object) { return object && object->IsA(DeformerClass()); }
