// The time-warp track's class: its descriptor and method table, loading of
// its curve points, and the warped time along the curve.
#include "core/scene/behaviors/BeWarp.h"

#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/CurveSegment.h"

namespace {

// The highest warped time before the real relative time reaches 1.0: the
// behaviour stays just short of its end until then.
constexpr REAL kBeWarpTop = 0.99f;

}  // namespace

void BeWarp::Init(spHandle* self) { static_cast<BeWarp*>(self)->BeSetFlag(BF_CURVE | BF_CURVE50); }

// The keys are curve points whatever the stored flags say: the array must
// hold 16-byte points or the older 12-byte ones, which are widened. Any
// other array is refused with 12, as for every key track.
void BeWarp::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  auto* track = static_cast<BeWarp*>(self);
  if (!spHandle::LoadFields(self, fixup, bindList, nullptr)) return;
  track->BeSetFlag(BF_CURVE);
  uArray* keys = track->hKeys;
  if (keys &&
      (!uArray::CheckLoadedOwnedArray(keys) || (keys->elemSize != static_cast<INT16>(sizeof(mdCurvePt)) &&
                                                keys->elemSize != static_cast<INT16>(sizeof(mdCurvePt4x))))) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  BeKey::LoadCurve(track);
}

INT32 BeWarp::GetKeySize(BeKey*) { return sizeof(mdCurvePt); }

// An array without points (or of elements shorter than a curve point)
// leaves the time as it is, like a track without an array.
INT32 BeWarp::SetRelTime(BeWarp* self, REAL time, REAL* warp) {
  *warp = time;
  if (time >= 1.0f) return self->Ops()->NumKeys(self) - 1;
  uArray* keys = self->hKeys;
  const INT32 n = keys && keys->elemSize >= static_cast<INT16>(sizeof(mdCurvePt4x)) ? keys->numElems : 0;
  if (n <= 0) return -1;
  const INT32 i = CurveSegmentEnd(keys, 0, n, time);
  REAL w;
  if (i == 0)
    w = BeXform::CurvePointAt(keys, 0).v;
  else if (i == n)
    w = BeXform::CurvePointAt(keys, n - 1).v;
  else
    w = CurveSegmentValue(BeXform::CurvePointAt(keys, i - 1), BeXform::CurvePointAt(keys, i), time);
  if (!(w >= 0.0f)) w = 0.0f;  // a value that is not a number counts as below
  if (w > kBeWarpTop) w = kBeWarpTop;
  *warp = w;
  return i - 1;
}

const BeWarpMethods* BeWarp::Methods() {
  static const BeWarpMethods* table = [] {
    BeWarpMethods t{};
    static_cast<BeKeyMethods&>(t) = *BeKey::Methods();
    t.Init = Init;
    t.Load = Load;
    t.GetKeySize = GetKeySize;
    t.SetRelTime = SetRelTime;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* BeWarpClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227A5, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(BeWarp::Methods()), "BeWarp", "BeKey", sizeof(BeWarp),
                               &kGuid);
    return self;
  }();
  return cls;
}
