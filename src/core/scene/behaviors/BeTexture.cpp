// The texture track's class: its descriptor and method table, and the
// texture index that the keys around a time give a geometry.
#include "core/scene/behaviors/BeTexture.h"

#include <cmath>
#include <cstdint>

#include "core/kernel/Pool.h"
#include "core/kernel/spClass.h"
#include "core/objects/StrTable.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/geometry/Geometry.h"

namespace {

// The longest geometry name a key search carries.
// Interpolation steps beyond this size are cut to it before they become an
// integer (only the low 8 bits of the index count).
constexpr double kBeTextureStepMax = 4611686018427387904.0;  // 2^62

}  // namespace

INT32 BeTexture::GetKeySize(BeKey*) { return sizeof(mdTextureKey); }

void BeTexture::SetRelTime(BeTexture* self, BeState* state) {
  if (self->BeGetFlag(BF_AUTHDISABLE)) return;
  CHAR name[kBeTrackGeomNameMax + 1];
  BeKeyPair pair;
  BeTrackKeyPair(self, state, name, &pair);
  ApplyTextureIndexKeys(state, &pair);
}

// The keys' indices come from files: their difference is taken in 64 bits
// and the interpolated step is bounded before it becomes an integer, so no
// pair of indices overflows.
void ApplyTextureIndexKeys(BeState* state, BeKeyPair* pair) {
  const auto* key1 = static_cast<const mdTextureKey*>(pair->key1.get());
  Geometry* g = state->hGeom;
  if (!key1 || !g) return;
  const auto* key2 = static_cast<const mdTextureKey*>(pair->key2.get());
  int64_t index = key1->index;
  Behavior* track = pair->bvr1;
  if (key2 && track && track->BeGetFlag(BF_INTERP) && pair->time2 > pair->time1) {
    const int64_t diff = static_cast<int64_t>(key2->index) - key1->index;
    const REAL step = static_cast<REAL>(diff) * (state->relTime - pair->time1) / (pair->time2 - pair->time1);
    if (std::isfinite(step)) {
      const double cut = std::trunc(static_cast<double>(step));
      index += static_cast<int64_t>(cut > kBeTextureStepMax    ? kBeTextureStepMax
                                    : cut < -kBeTextureStepMax ? -kBeTextureStepMax
                                                               : cut);
    }
  }
  g->SetTextureIndex(static_cast<UINT8>(index & 0xFF));
}

const BeTextureMethods* BeTexture::Methods() {
  static const BeTextureMethods* table = [] {
    BeTextureMethods t{};
    static_cast<BeKeyMethods&>(t) = *BeKey::Methods();
    t.GetKeySize = GetKeySize;
    t.SetRelTime = SetRelTime;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* BeTextureClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227A7, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(BeTexture::Methods()), "BeTexture", "BeKey",
                               sizeof(BeTexture), &kGuid);
    return self;
  }();
  return cls;
}
