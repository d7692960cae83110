// The time-warp track unit: its table, the identity of a new warp, the file
// forms of a curve point, the warped value and its root, the two time maps,
// set frame on the curve, moves kept inside the unit interval and folding
// the warp into the keys of its behaviour.
#include "frame/auBeWarp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/kernel/auClass.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/text/trStruct.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace {

// The first file version whose curve points carry both slopes.
constexpr UINT32 kWarpFourRealPoints = 201;
// FindCurveRoot's tolerance on the value, and its step past a bound.
constexpr REAL kWarpRootTolerance = 0.001f;
// A moved point stays this far inside (0, 1).
constexpr REAL kWarpLowestMove = 0.002f;
constexpr REAL kWarpHighestMove = 0.998f;

// The identity: (0, 0) and (1, 1), both slopes 1.
constexpr mdCurvePt kWarpIdentity[2] = {{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};

mdCurvePt warpPoint(auBeWarp* self, INT32 index) {
  mdCurvePt p{};
  self->KeyOps()->GetKey(self, index, &p);
  return p;
}

// The file version a key is read in: a stream without a header (a key
// clip) holds the present form.
UINT32 warpReadVersion(trStruct* in) { return in->fileVersion ? in->fileVersion : kWarpFourRealPoints; }

void warpSetCurveFlags(auBeWarp* self) {
  if (Behavior* b = self->GetMdBehavior()) b->BeSetFlag(BF_CURVE | BF_CURVE50);
}

// The key tracks of the tree from unit.
template <class Visit>
void warpEachKeyTrack(frObject* unit, Visit&& visit) {
  if (auBeKey::IsKeyUnit(unit)) visit(static_cast<auBeKey*>(unit));
  for (frObject* c = unit->Ops()->GetDownObj(unit); c; c = c->Ops()->GetRightObj(c))
    warpEachKeyTrack(c, visit);
}

}  // namespace

// ---------------------------------------------------------------------------
// Table

const auBeWarpMethods* auBeWarp::WarpOps() const { return auTableAtLeast(vtbl.get(), Methods()); }

const auBeWarpMethods* auBeWarp::Methods() {
  static const auBeWarpMethods* table = [] {
    auBeWarpMethods t{};
    static_cast<auBeKeyMethods&>(t) = *auBeKey::Methods();
    t.Init = Init;
    t.Read = Read;
    t.HandleMessage = HandleMessage;
    t.GetKeySize = GetKeySize;
    t.ScaleKeys = ScaleKeys;
    t.ReadKey = ReadKey;
    t.WriteKey = WriteKey;
    t.GetMaxAbsTime = GetMaxAbsTime;
    t.GetCurveValue = GetCurveValue;
    t.UISetFrame = UISetFrame;
    t.UITransformKey = UITransformKey;
    t.FindCurveRoot = FindCurveRoot;
    t.RealToWarpTime = RealToWarpTime;
    t.WarpToRealTime = WarpToRealTime;
    t.Flatten = Flatten;
    return MakeStaticTable(t);
  }();
  return table;
}

BOOL auBeWarp::IsWarpUnit(const frObject* object) {
  return object ? IsKindNamed(object->GetClass(), "auBeWarp") : FALSE;
}

spClass* auBeWarpClass() {
  static spClass* cls =
      auClass::Create(auBeWarp::Methods(), "auBeWarp", "auBeKey", "BeWarp", sizeof(auBeWarp));
  return cls;
}

// ---------------------------------------------------------------------------
// Replaced operations

void auBeWarp::Init(spHandle* self) {
  auBeKey::Methods()->Init(self);
  auto* w = static_cast<auBeWarp*>(self);
  w->trackHeight = 0;
  if (!w->GetMdBeKey()) return;
  const auBeKeyMethods* ops = w->KeyOps();
  ops->InsertKey(w, -1, 0, &kWarpIdentity[0]);
  ops->InsertKey(w, -1, 1, &kWarpIdentity[1]);
  warpSetCurveFlags(w);
}

INT32 auBeWarp::Read(frObject* self, ReadArgs* args) {
  auto* w = static_cast<auBeWarp*>(self);
  w->KeyOps()->ClearBehavior(w);
  auBeKey::Read(self, args);
  warpSetCurveFlags(w);
  return 0;
}

INT32 auBeWarp::HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                              void* messageData) {
  if (messageType == auMsgDelFrame || messageType == auMsgSetFrame) return 0;
  return auBeKey::HandleMessage(self, messageType, subType, subPart, messageData);
}

INT32 auBeWarp::GetKeySize(auBeKey*) { return static_cast<INT32>(sizeof(mdCurvePt)); }

void auBeWarp::ScaleKeys(auBeKey*, REAL) {}

void auBeWarp::ReadKey(auBeKey*, ReadArgs* args, void* key) {
  trStruct* in = args->theFile;
  mdCurvePt p{};
  in->vtbl->ReadReal(in, &p.t);
  in->vtbl->ReadReal(in, &p.v);
  in->vtbl->ReadReal(in, &p.dvdt);
  if (warpReadVersion(in) >= kWarpFourRealPoints)
    in->vtbl->ReadReal(in, &p.dv2dt);
  else
    p.dv2dt = p.dvdt;
  std::memcpy(key, &p, sizeof p);
}

void auBeWarp::WriteKey(auBeKey*, WriteArgs* args, const void* key) {
  trStruct* out = args->theFile;
  mdCurvePt p;
  std::memcpy(&p, key, sizeof p);
  out->vtbl->WriteReal(out, p.t);
  out->vtbl->WriteReal(out, p.v);
  out->vtbl->WriteReal(out, p.dvdt);
  out->vtbl->WriteReal(out, p.dv2dt);
}

REAL auBeWarp::GetMaxAbsTime(auBeKey*, BOOL) { return 0.0f; }

REAL auBeWarp::GetCurveValue(auBeKey* self, INT32 track, REAL time) {
  if (time >= 1.0f) return time;
  return auBeKey::GetCurveValue(self, track, time);
}

void auBeWarp::UISetFrame(auBeKey* self, INT32, INT32, KeyframeParms* parms) {
  if (!parms) return;
  auto* w = static_cast<auBeWarp*>(self);
  const auBeKeyMethods* ops = w->KeyOps();
  const REAL d = w->AbsToRelTime(parms->time);
  const REAL e = w->WarpOps()->FindCurveRoot(w, d);
  REAL error = 0.0f;
  const INT32 n = ops->GetNearestKeyIndex(w, e, &error);
  if (!(w->RelToAbsTime(std::fabs(error)) > parms->range)) return;
  const INT32 index = error >= 0.0f ? n + 1 : n;
  mdCurvePt point{};
  ops->ComputeNewCurvePtBounded(w, index, 0, ops->GetNumKeys(w) - 1, e, d, &point);
  if (auto edit = FrameEditRecorder().KeyEdit) edit(w, &point, -1, index, TRUE);
  blDoc* doc = w->UnitOps()->GetBlDoc(w);
  if (doc && FrameBuilderAccess().AddSelect) FrameBuilderAccess().AddSelect(doc, w, kPartKey, index, 0);
}

// The caller's record keeps its values; the command takes the cut move.
void auBeWarp::UITransformKey(auBeKey* self, INT32 index, XformKeyRec* rec) {
  auto* w = static_cast<auBeWarp*>(self);
  if (!rec || index < 0 || index >= w->KeyOps()->GetNumKeys(w)) return;
  const REAL t = warpPoint(w, index).t;
  REAL dt = w->AbsToRelTime(rec->deltaT);
  if (dt < 0.0f && t + dt < kWarpLowestMove) dt = kWarpLowestMove - t;
  if (dt > 0.0f && t + dt > kWarpHighestMove) dt = kWarpHighestMove - t;
  XformKeyRec cut = *rec;
  cut.deltaT = w->RelToAbsTime(dt);
  if (auto move = FrameEditRecorder().TransformKey) move(w, index, &cut);
}

// ---------------------------------------------------------------------------
// The warp's own operations

// Bisection between the two points that bracket the value, stepping past
// each bound by the tolerance. Two bracketing points at one time answer
// that time (the search has no interval to halve).
REAL auBeWarp::FindCurveRoot(auBeWarp* self, REAL value) {
  if (value <= 0.0f) return 0.0f;
  if (value >= 1.0f) return value;
  const auBeKeyMethods* ops = self->KeyOps();
  const INT32 n = ops->GetNumKeys(self);
  INT32 k = 0;
  while (k < n && !(warpPoint(self, k).v > value)) ++k;
  if (k >= n) return 1.0f;
  const mdCurvePt hiPoint = warpPoint(self, k);
  if (k == 0) return hiPoint.t;
  const mdCurvePt loPoint = warpPoint(self, k - 1);
  REAL lo = loPoint.t;
  REAL hi = hiPoint.t;
  REAL mid = lo;
  while (lo < hi) {
    mid = (lo + hi) / 2.0f;
    const REAL c = ops->ComputeBezier(self, &loPoint, &hiPoint, mid);
    if (c < value - kWarpRootTolerance)
      lo = mid + kWarpRootTolerance;
    else if (c > value + kWarpRootTolerance)
      hi = mid - kWarpRootTolerance;
    else
      break;
  }
  return mid;
}

REAL auBeWarp::RealToWarpTime(auBeWarp* self, REAL time) {
  return self->RelToAbsTime(self->KeyOps()->GetCurveValue(self, 0, self->AbsToRelTime(time)));
}

REAL auBeWarp::WarpToRealTime(auBeWarp* self, REAL time) {
  return self->RelToAbsTime(self->WarpOps()->FindCurveRoot(self, self->AbsToRelTime(time)));
}

// Every new time is found on the warp as it stands before any key moves
// (the warp's own points among them), then all are set.
void auBeWarp::Flatten(auBeWarp* self) {
  struct Move {
    auBeKey* track;
    INT32 index;
    REAL t;
  };
  std::vector<Move> moves;
  const auBeWarpMethods* ops = self->WarpOps();
  frObject* parent = self->Ops()->GetUpObj(self);
  warpEachKeyTrack(parent ? parent : self, [&](auBeKey* track) {
    const auBeKeyMethods* keyOps = track->KeyOps();
    const INT32 n = keyOps->GetNumKeys(track);
    for (INT32 i = 0; i < n; ++i) {
      mdKey k;
      std::memcpy(&k, keyOps->GetKeyPtr(track, i), sizeof k);
      moves.push_back({track, i, ops->FindCurveRoot(self, k.t)});
    }
  });
  for (const Move& m : moves) {
    void* key = m.track->KeyOps()->GetKeyPtr(m.track, m.index);
    if (!key) continue;
    const mdKey k{m.t};
    std::memcpy(key, &k, sizeof k);
  }
}
