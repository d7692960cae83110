// The texture track unit: keys of a time and a texture index.
#include "frame/auBeTexture.h"

#include <cstring>

#include "core/kernel/auClass.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/text/trStruct.h"
#include "frame/auGeometry.h"

// Teaches auBeKey's track to handle keys of a time and a texture index. Key buffers arrive as
// untyped pointers, so the size reported and the code that captures, reads and writes keys must
// all agree on mdTextureKey.
const auBeKeyMethods* auBeTexture::Methods() {
  static const auBeKeyMethods* table = [] {
    auBeKeyMethods t = *auBeKey::Methods();
    t.GetGeomKey = GetGeomKey;
    t.GetKeySize = GetKeySize;
    t.ReadKey = ReadKey;
    t.WriteKey = WriteKey;
    return MakeStaticTable(t);
  }();
  return table;
}

void auBeTexture::GetGeomKey(auBeKey*, auGeometry* geom, void* key) {
  if (!key || !geom) return;
  mdTextureKey k;
  // Copying the whole key out and back preserves its time: {0.5, 2} becomes {0.5, 4} when the
  // geometry reports texture 4.
  std::memcpy(&k, key, sizeof k);
  k.index = geom->GeoOps()->GetTextureIndex(geom);
  std::memcpy(key, &k, sizeof k);
}

INT32 auBeTexture::GetKeySize(auBeKey*) { return static_cast<INT32>(sizeof(mdTextureKey)); }

void auBeTexture::ReadKey(auBeKey*, ReadArgs* args, void* key) {
  trStruct* in = args->theFile;
  mdTextureKey k{};
  in->vtbl->ReadReal(in, &k.t);
  in->vtbl->ReadInt(in, &k.index, TRUE);
  std::memcpy(key, &k, sizeof k);
}

void auBeTexture::WriteKey(auBeKey*, WriteArgs* args, const void* key) {
  trStruct* out = args->theFile;
  mdTextureKey k;
  std::memcpy(&k, key, sizeof k);
  // Neither value carries a label, so this order must match ReadKey.
  out->vtbl->WriteReal(out, k.t);
  out->vtbl->WriteInt(out, k.index);
}

spClass* auBeTextureClass() {
  static spClass* cls =
      auClass::Create(auBeTexture::Methods(), "auBeTexture", "auBeKey", "BeTexture", sizeof(auBeTexture));
  return cls;
}
