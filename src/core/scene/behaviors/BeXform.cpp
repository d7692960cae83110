// The transform track's class: its descriptor and method table, the pose at
// a time from matrix keys or curve channels, heading mode, web marking and
// loading (where compressed keys turn back into an array). The compressed
// records are in BeXformCompress.cpp, the stream slices in BeXformStream.cpp.
#include "core/scene/behaviors/BeXform.h"

#include <cmath>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxAxisAmount.h"
#include "core/math/fxEuler.h"
#include "core/math/fxMat4Interp.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/CurveSegment.h"
#include "script/ScriptSvc.h"

namespace {

// The longest geometry name a key search carries.
constexpr INT32 kBeXformGeomNameMax = 64;
// Flat two-point channels and unscaled matrices: differences below this count as none.
constexpr REAL kBeXformFlat = 0.00001f;

// The builder's compression setting of a behaviour.
enum blBehaveCompressEnum : INT32 { blBvrCmpTrack = 0, blBvrCmpOff = 1, blBvrCmpOn = 2 };

// The compression setting of an authoring unit's builder item, and the
// unit's own compress flag. The builder does not carry the setting yet and
// the transform track's unit has no flag yet: every unit answers Track
// with the flag unset.
struct BeXformCompressSetting {
  INT32 setting;  // blBehaveCompressEnum
  BOOL unitCompress;
};
BeXformCompressSetting BeXformUnitCompressSetting(
    spHandle* /*unit: its builder item, once items carry the setting*/) {
  return {blBvrCmpTrack, FALSE};
}

BOOL BeXformWebCompresses(spHandle* unit) {
  const BeXformCompressSetting s = BeXformUnitCompressSetting(unit);
  if (s.setting == blBvrCmpOff) return FALSE;
  if (s.setting == blBvrCmpOn) return TRUE;
  return s.unitCompress;
}

// The value of one channel (n points from `first`) at time; *segment takes
// the index of the point that ends the segment used, when there is one.
REAL BeXformChannelValue(uArray* keys, INT32 first, INT32 n, REAL time, REAL empty, INT32* segment) {
  if (n <= 0) return empty;
  const mdCurvePt p0 = BeXform::CurvePointAt(keys, first);
  if (n == 1) return p0.v;
  if (n == 2) {
    const mdCurvePt p1 = BeXform::CurvePointAt(keys, first + 1);
    if (std::fabs(p1.v - p0.v) < kBeXformFlat && std::fabs(p0.dv2dt) < kBeXformFlat &&
        std::fabs(p1.dvdt) < kBeXformFlat)
      return p0.v;
  }
  const INT32 i = CurveSegmentEnd(keys, first, n, time);
  if (i == 0) return p0.v;
  if (i == n) return BeXform::CurvePointAt(keys, first + n - 1).v;
  if (i > *segment) *segment = i;
  return CurveSegmentValue(BeXform::CurvePointAt(keys, first + i - 1), BeXform::CurvePointAt(keys, first + i),
                           time);
}

}  // namespace

INT32 BeXform::GetKeySize(BeKey*) { return sizeof(mdXformKey); }

mdCurvePt BeXform::CurvePointAt(uArray* keys, INT32 i) {
  const void* p = keys->Ops()->GetElemPtr(keys, i);
  if (keys->elemSize >= static_cast<INT16>(sizeof(mdCurvePt))) return *static_cast<const mdCurvePt*>(p);
  const auto* q = static_cast<const mdCurvePt4x*>(p);
  return {q->t, q->v, q->dvdt, q->dvdt};
}

INT32 BeXform::SetRelMat(BeXform* self, BeState* state, fxMat4* relMat) {
  if (self->BeGetFlag(BF_CURVE))
    return self->Ops()->InterpCurves(self, self->BeGetFlag(BF_AUTHDISABLE) ? 0.0f : state->relTime, relMat);

  CHAR name[kBeXformGeomNameMax + 1] = {};
  PoolStringText(PoolOf(self), self->geomTag, name, sizeof(name));
  BeKeyPair pair{};
  pair.itsClass = BeXformClass();
  pair.exact = FALSE;
  pair.geomName = name;
  pair.time1 = -1.0f;
  pair.time2 = 2.0f;

  if (self->BeGetFlag(BF_AUTHDISABLE)) {
    // A disabled track shows its pose at time 0.
    const REAL relTime = state->relTime;
    state->relTime = 0;
    self->Ops()->GetKeyPair(self, 0.0f, &pair);
    state->Ops()->GetKeyPair(state, &pair);
    state->relTime = relTime;
    const void* key = pair.key1 ? pair.key1.get() : pair.key2.get();
    if (key) self->Ops()->KeyToMat4(self, static_cast<const mdXformKey*>(key), relMat);
    return -2;
  }

  self->Ops()->GetKeyPair(self, state->relTime, &pair);
  state->Ops()->GetKeyPair(state, &pair);
  if (!pair.key1) {
    pair.key1 = pair.key2;
    pair.time1 = pair.time2;
    if (!pair.key1) return -2;
    self->Ops()->KeyToMat4(self, static_cast<const mdXformKey*>(pair.key1.get()), relMat);
    return -1;
  }
  const auto* key1 = static_cast<const mdXformKey*>(pair.key1.get());
  if (pair.key2 && pair.time2 > pair.time1) {
    if (self->BeGetFlag(BF_INTERP))
      self->Ops()->InterpKeys(self, &state->interpVars, key1, pair.time1,
                              static_cast<const mdXformKey*>(pair.key2.get()), pair.time2, state->relTime,
                              relMat);
    else
      self->Ops()->KeyToMat4(self, key1, relMat);
    return 0;
  }
  self->Ops()->KeyToMat4(self, key1, relMat);
  return -1;
}

void BeXform::SetHeadingRelMat(BeXform* self, BeState* state, fxMat4* relMat) {
  // The 48-byte pose lives on the script machine's stack for the call,
  // whatever way it ends; a host without the machine keeps it in a native
  // local.
  spInstance* host = GetSpInstance(self);
  ScriptSvc* script = host ? host->GetScriptSvc() : nullptr;
  ScriptStackGuard stack(script, sizeof(fxMat4));  // raises 34 when it does not fit
  if (script && !stack.Data()) return;
  fxMat4 local;
  fxMat4& m = script ? *static_cast<fxMat4*>(stack.Data()) : local;
  m = fxIdentityMat4;
  exTRY {
    const INT32 r = self->Ops()->SetRelMat(self, state, &m);
    fxMat4* behaveMat = state->hBehaveMat;
    // Without a start pose there is nothing to move relative to.
    if (behaveMat) {
      if (r >= 0 || (self->Ops()->NumKeys(self) >= 2 && state->relTime >= 1.0f)) {
        fxMat4 delta;
        fxMat4Difference(m, *behaveMat, delta);
        *behaveMat = m;
        fxMat4Mul(delta, *relMat, *relMat);
      } else if (r == -1) {
        *behaveMat = m;
      }
    }
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  exPopTry(FALSE);
}

void BeXform::InterpKeys(BeXform*, mdAxisAmount*, const mdXformKey* key1, REAL t1, const mdXformKey* key2,
                         REAL t2, REAL t, fxMat4* mat) {
  // Two keys at one time give the first (no division by zero).
  const REAL f = t2 != t1 ? (t - t1) / (t2 - t1) : 0.0f;
  fxMat4Interp(key1->mat, key2->mat, f, *mat);
}

void BeXform::KeyToMat4(BeXform*, const mdXformKey* key, fxMat4* matrix) { fxMat4Copy(key->mat, *matrix); }

void BeXform::GetNthMat(BeXform* self, INT32 index, fxMat4* mat) {
  uArray* keys = self->hKeys;
  // Only a key that exists, in an array of matrix keys.
  if (!keys || keys->elemSize != static_cast<INT16>(sizeof(mdXformKey)) || index < 0 ||
      index >= keys->numElems)
    return;
  self->Ops()->KeyToMat4(self, static_cast<const mdXformKey*>(keys->Ops()->GetElemPtr(keys, index)), mat);
}

INT32 BeXform::InterpCurves(BeXform* self, REAL time, fxMat4* mat) {
  // An empty channel gives 0 (angles, position) or 1 (scale); channel
  // counts that run past the array are cut at its end, and an array of
  // elements shorter than a curve point counts as empty.
  uArray* keys = self->hKeys;
  const INT32 total = keys && keys->elemSize >= static_cast<INT16>(sizeof(mdCurvePt4x)) ? keys->numElems : 0;
  REAL value[kCurveChannels];
  INT32 segment = 0;
  INT32 first = 0;
  for (INT32 c = 0; c < kCurveChannels; ++c) {
    INT32 n = self->curve.trackCounts[c];
    if (n < 0) n = 0;
    if (n > total - first) n = total - first;
    value[c] = BeXformChannelValue(keys, first, n, time, c == 6 ? 1.0f : 0.0f, &segment);
    first += n;
  }

  if (self->curve.curveType == kCurveAxisAngle) {
    fxAxisAngleToMat4(value, *mat);
  } else {
    const INT32 axes[3] = {(self->curve.curveType >> 4) & 3, (self->curve.curveType >> 2) & 3,
                           self->curve.curveType & 3};
    if (axes[0] < 3 && axes[1] < 3 && axes[2] < 3) {
      fxEulerToMat4(value, *mat, axes);
    } else {
      // An axis of 3 skips its step.
      *mat = fxIdentityMat4;
      for (const INT32 axis : axes) {
        if (axis == 0) fxMat4RotateX(*mat, value[0]);
        if (axis == 1) fxMat4RotateY(*mat, value[1]);
        if (axis == 2) fxMat4RotateZ(*mat, value[2]);
      }
    }
  }
  mat->mX = value[3];
  mat->mY = value[4];
  mat->mZ = value[5];
  if (std::fabs(value[6] - 1) >= kBeXformFlat) fxMat4Scale(*mat, value[6]);
  return segment - 1;
}

void BeXform::Mark(spHandle* self, MarkArgs* args) {
  auto* track = static_cast<BeXform*>(self);
  uArray* keys = track->hKeys;
  if (args && args->type == mtMarkWeb && keys && keys->GetClass() && keys->numElems > 2 &&
      !track->BeGetFlag(BF_CURVE) && track->itsAuObj && BeXformWebCompresses(track->itsAuObj)) {
    if (void* block = track->Ops()->CompressKeys(track)) {
      track->hKeys = static_cast<uArray*>(block);
      keys->vtbl->Release(keys);
    }
  }
  BeKey::Mark(self, args);
}

INT32 BeXform::Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses) {
  return spHandle::Save(self, tmpPool, bindList, newAddresses);
}

void BeXform::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  auto* track = static_cast<BeXform*>(self);
  if (!spHandle::LoadFields(self, fixup, bindList, nullptr)) return;
  const BOOL curve = track->BeGetFlag(BF_CURVE) != 0;
  void* keys = track->hKeys.get();

  if (keys && !(BlockHeader(keys)->flags & mmfObject)) {
    // Compressed keys: read into a new array, the block freed. Only matrix
    // tracks are compressed.
    if (curve) {
      exTHROW(exErrFileCorrupt);
      return;
    }
    track->hKeys = nullptr;
    Pool* pool = PoolOf(keys);
    exTRY {
      track->Ops()->ReadCompressedKeys(track, static_cast<const UINT8*>(keys), BlockHeader(keys)->size);
    }
    exCATCH {
      exMarkRethrow();
    }
    exEND
    pool->vtbl->ReleaseBlock(pool, keys);
    exPopTry(FALSE);
    return;
  }

  // A key array holds keys of this track's kind: matrix keys, or curve
  // points (12 or 16 bytes) as many as the channels count.
  auto* array = static_cast<uArray*>(keys);
  if (array && !uArray::CheckLoadedOwnedArray(array)) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  if (!curve) {
    if (array && array->elemSize != static_cast<INT16>(sizeof(mdXformKey))) exTHROW(exErrFileCorrupt);
    return;
  }
  INT32 sum = 0;
  for (const INT16 n : track->curve.trackCounts) {
    if (n < 0) {
      exTHROW(exErrFileCorrupt);
      return;
    }
    sum += n;
  }
  if (array && array->elemSize != static_cast<INT16>(sizeof(mdCurvePt)) &&
      array->elemSize != static_cast<INT16>(sizeof(mdCurvePt4x))) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  if (sum != (array ? array->numElems : 0)) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  BeKey::LoadCurve(track);
}

const BeXformMethods* BeXform::Methods() {
  static const BeXformMethods* table = [] {
    BeXformMethods t{};
    static_cast<BeKeyMethods&>(t) = *BeKey::Methods();
    t.Mark = Mark;
    t.Save = Save;
    t.Load = Load;
    t.WriteStream = WriteStream;
    t.ReadStream = ReadStream;
    t.GetKeySize = GetKeySize;
    t.SetRelMat = SetRelMat;
    t.SetHeadingRelMat = SetHeadingRelMat;
    t.InterpKeys = InterpKeys;
    t.KeyToMat4 = KeyToMat4;
    t.GetNthMat = GetNthMat;
    t.ReadCompressedKeys = ReadCompressedKeys;
    t.CompressKeys = CompressKeys;
    t.InterpCurves = InterpCurves;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* BeXformClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227A4, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(BeXform::Methods()), "BeXform", "BeKey",
                               sizeof(BeXform), &kGuid);
    return self;
  }();
  return cls;
}
