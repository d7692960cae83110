// The transform track unit: its table, the two key forms in the key array
// and in files (with the older forms), the tree rules of writing and
// attaching, the row runs of a curve track (counts, queries, times), set
// and delete frame on curves, the key clip with its curve type, scale
// normalisation, mirroring and the group name. The conversions between
// rows, matrices and curves are in auBeXformConvert.cpp.
#include "frame/auBeXform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/math/fxAxisAmount.h"
#include "core/math/fxMat4.h"
#include "core/math/fxVect3.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/text/trStruct.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace {

// Curve point arrays grow by this many points.
constexpr INT32 kBxCurveGrowth = 20;
// The first file version whose curve points carry both slopes, and the
// last whose matrix keys are 13 reals in a row (and, below 5, one more).
constexpr UINT32 kBxFourRealPoints = 201;
constexpr UINT32 kBxLastFlatKeys = 8;
constexpr UINT32 kBxFirstUnpaddedKeys = 5;
constexpr const CHAR* kBxMismatch = "Track %s does not match the target curve type.  It will be ignored.\n";

uArray* bxKeys(const auBeXform* self) {
  BeKey* track = self->GetMdBeKey();
  return track ? track->hKeys.get() : nullptr;
}

INT32 bxNumKeys(const auBeXform* self) {
  uArray* keys = bxKeys(self);
  return keys ? keys->numElems : 0;
}

// The file version a key is read in: a stream without a header (a key
// clip) holds the present forms.
UINT32 bxReadVersion(trStruct* in) { return in->fileVersion ? in->fileVersion : kBxFourRealPoints; }

void bxReadPoint(trStruct* in, UINT32 version, mdCurvePt* p) {
  in->vtbl->ReadReal(in, &p->t);
  in->vtbl->ReadReal(in, &p->v);
  in->vtbl->ReadReal(in, &p->dvdt);
  if (version >= kBxFourRealPoints)
    in->vtbl->ReadReal(in, &p->dv2dt);
  else
    p->dv2dt = p->dvdt;
}

void bxReadMatrixKey(trStruct* in, UINT32 version, mdXformKey* k) {
  if (version > kBxLastFlatKeys) {
    in->vtbl->ReadReal(in, &k->t);
    trStruct::ReadMatrix(in, &k->mat.mXX);
    return;
  }
  REAL flat[13];
  trStruct::ReadReals(in, flat, 13);
  k->t = flat[0];
  std::memcpy(&k->mat, flat + 1, sizeof k->mat);
  if (version < kBxFirstUnpaddedKeys) {
    REAL skipped;
    in->vtbl->ReadReal(in, &skipped);
  }
}

// A row number read from a file or a clip: 0 to 6, else the data is
// damaged (12).
BOOL bxReadRow(trStruct* in, INT32* row) {
  in->vtbl->ReadInt(in, row, TRUE);
  if (*row < 0 || *row >= auCurveRows) {
    exTHROW(exErrFileCorrupt);
    return FALSE;
  }
  return TRUE;
}

// The project document's selection of the affected point.
void bxSelectInDocument(auBeXform* self, INT32 index) {
  blDoc* doc = self->UnitOps()->GetBlDoc(self);
  if (doc && FrameBuilderAccess().AddSelect) FrameBuilderAccess().AddSelect(doc, self, kPartKey, index, 0);
}

void bxRecordKeyEdit(auBeXform* self, const void* key, INT32 row, INT32 index, BOOL insert) {
  if (auto edit = FrameEditRecorder().KeyEdit) edit(self, key, row, index, insert);
}

// The nearest point of a run to time (the earlier on a tie), its global
// index or -1; error = time - its time. A run's points rise in time, so
// the search halves it: sampling a long curve row by row stays fast.
INT32 bxNearestInRun(auBeXform* self, INT32 row, REAL time, REAL* error) {
  const INT32 first = auBeXform::GetCurveStart(self, row);
  const INT32 end = first + auBeXform::GetNumCurvePts(self, row);
  *error = 0.0f;
  if (end <= first) return -1;
  INT32 lo = first, hi = end;  // the first point at or after time lies in [lo, hi]
  while (lo < hi) {
    const INT32 mid = lo + (hi - lo) / 2;
    if (self->GetCurvePt(mid).t < time)
      lo = mid + 1;
    else
      hi = mid;
  }
  INT32 best = lo;
  if (lo == end || (lo > first &&
                    std::fabs(time - self->GetCurvePt(lo - 1).t) <= std::fabs(time - self->GetCurvePt(lo).t)))
    best = lo - 1;
  *error = time - self->GetCurvePt(best).t;
  return best;
}

// The rows a frame message names: all seven, or the one of part type 10.
void bxFrameRows(INT32 partType, INT32 part, INT32* from, INT32* to) {
  *from = 0;
  *to = auCurveRows - 1;
  if (partType == kPartCurve) {
    *from = std::clamp(part, 0, auCurveRows - 1);
    *to = *from;
  }
}

// The geometry named by the behaviour's geometry name under the
// parameters' root, or null.
auGeometry* bxFindGeometry(auBeXform* self, const KeyframeParms* parms) {
  frObject* root = parms ? parms->theGeom.get() : nullptr;
  if (!root) return nullptr;
  CHAR geomName[auBehaviorNameSize];
  self->BeOps()->GetGeomName(self, geomName);
  return static_cast<auGeometry*>(root->Ops()->FindTypeByName(root, geomName, auGeometryClass(), nullptr));
}

}  // namespace

// ---------------------------------------------------------------------------
// Table

const auBeXformMethods* auBeXform::XformOps() const { return auTableAtLeast(vtbl.get(), Methods()); }

const auBeXformMethods* auBeXform::Methods() {
  static const auBeXformMethods* table = [] {
    auBeXformMethods t{};
    static_cast<auBeKeyMethods&>(t) = *auBeKey::Methods();
    t.Init = Init;
    t.HWrite = HWrite;
    t.Attach = Attach;
    t.GetGeomKey = GetGeomKey;
    t.GetKeySize = GetKeySize;
    t.RemoveKey = RemoveKey;
    t.InsertKey = InsertKey;
    t.ReadKeys = ReadKeys;
    t.WriteKeys = WriteKeys;
    t.ReadKey = ReadKey;
    t.WriteKey = WriteKey;
    t.SelectAbsKey = SelectAbsKey;
    t.GetLastAbsTime = GetLastAbsTime;
    t.GetNextAbsTime = GetNextAbsTime;
    t.GetMaxAbsTime = GetMaxAbsTime;
    t.GetPriorKeyIndex = GetPriorKeyIndex;
    t.PasteKeys = PasteKeys;
    t.GetControlPt = GetControlPt;
    t.GetCurveValue = GetCurveValue;
    t.ComputeNewCurvePt = ComputeNewCurvePt;
    t.UISetFrame = UISetFrame;
    t.UIDelFrame = UIDelFrame;
    t.UIClearKey = UIClearKey;
    t.UICopyKey = UICopyKey;
    t.BeginCopyKey = BeginCopyKey;
    t.AddXformKey = AddXformKey;
    t.Mirror = Mirror;
    t.GetTracks = GetTracks;
    t.SetTracks = SetTracks;
    t.ConvertToCurve = ConvertToCurve;
    t.GetCurveType = GetCurveType;
    t.GetCurveStart = GetCurveStart;
    t.GetNearestCurveIndex = GetNearestCurveIndex;
    t.GetNumCurvePts = GetNumCurvePts;
    t.GetKeyTrack = GetKeyTrack;
    t.SetScaleIdent = SetScaleIdent;
    t.CompressKeys = CompressKeys;
    t.KeyToTrack = KeyToTrack;
    t.AnimKeyToTrack = AnimKeyToTrack;
    t.TrackToKey = TrackToKey;
    t.TrackToMatrix = TrackToMatrix;
    t.MatrixToTrack = MatrixToTrack;
    t.AnimMatrixToTrack = AnimMatrixToTrack;
    t.GetTrackName = GetTrackName;
    t.GetTrackTypeName = GetTrackTypeName;
    t.GetTrackCount = GetTrackCount;
    t.GetTrackRange = GetTrackRange;
    t.Mat4ToAxisAmount = Mat4ToAxisAmount;
    t.AxisAmountToMat4 = AxisAmountToMat4;
    t.GetGroup = GetGroup;
    t.SetGroup = SetGroup;
    t.UISetGroup = UISetGroup;
    return MakeStaticTable(t);
  }();
  return table;
}

BeXform* auBeXform::GetMdBeXform() const {
  spHandle* engine = itsMdObj;
  return engine && engine->IsAFast(BeXformClass()) ? static_cast<BeXform*>(engine) : nullptr;
}

BOOL auBeXform::IsCurveTrack() const {
  BeXform* track = GetMdBeXform();
  return track && track->BeGetFlag(BF_CURVE) ? TRUE : FALSE;
}

INT32 auBeXform::GetCurveKeyIndex(INT32 row, INT32 point) {
  if (point < 0 || point >= GetNumCurvePts(this, row)) return -1;
  return GetCurveStart(this, row) + point;
}

mdCurvePt auBeXform::GetCurvePt(INT32 index) {
  uArray* keys = bxKeys(this);
  if (!keys || index < 0 || index >= keys->numElems ||
      keys->elemSize < static_cast<INT16>(sizeof(mdCurvePt4x)))
    return mdCurvePt{};
  return BeXform::CurvePointAt(keys, index);
}

BOOL auBeXform::IsXformUnit(const frObject* object) {
  return object ? IsKindNamed(object->GetClass(), "auBeXform") : FALSE;
}

spClass* auBeXformClass() {
  static spClass* cls =
      auClass::Create(auBeXform::Methods(), "auBeXform", "auBeKey", "BeXform", sizeof(auBeXform));
  return cls;
}

// ---------------------------------------------------------------------------
// Replaced operations

void auBeXform::Init(spHandle* self) {
  auBeKey::Methods()->Init(self);
  auto* x = static_cast<auBeXform*>(self);
  x->uiCurveType = auTrackAxisXYZ;
  x->groupName = 0;
  std::memset(x->trackHeights, 0, sizeof x->trackHeights);
}

// A track without keys under a parent is left out when it has no child,
// and gives way to its only child when that is another transform track.
INT32 auBeXform::HWrite(frObject* self, WriteArgs* args) {
  auto* x = static_cast<auBeXform*>(self);
  if (x->KeyOps()->GetNumKeys(x) == 0 && self->Ops()->GetUpObj(self)) {
    frObject* down = self->Ops()->GetDownObj(self);
    if (!down) return 0;
    if (IsXformUnit(down) && !down->Ops()->GetRightObj(down)) return down->Ops()->HWrite(down, args);
  }
  return auBeKey::Methods()->HWrite(self, args);
}

// Attached under another transform track without a right neighbour, the
// track becomes the parent's first child.
void auBeXform::Attach(frObject* self, attachInfo* info) {
  if (info && info->up && !info->right && IsXformUnit(info->up)) {
    frObject* up = info->up;
    frObject* first = up->Ops()->GetDownObj(up);
    if (first && first != self) {
      attachInfo before{up, first};
      auBeKey::Methods()->Attach(self, &before);
      return;
    }
  }
  auBeKey::Methods()->Attach(self, info);
}

// The geometry's relative matrix as a matrix key (time 0); a buffer of a
// curve track's key size takes only its first bytes.
void auBeXform::GetGeomKey(auBeKey* self, auGeometry* geom, void* key) {
  if (!key) return;
  mdXformKey k{};
  if (geom) geom->GeoOps()->GetRelMatrix(geom, &k.mat);
  const INT32 size = std::min(self->KeyOps()->GetKeySize(self), static_cast<INT32>(sizeof k));
  std::memcpy(key, &k, static_cast<size_t>(size));
}

INT32 auBeXform::GetKeySize(auBeKey* self) {
  return static_cast<auBeXform*>(self)->IsCurveTrack() ? static_cast<INT32>(sizeof(mdCurvePt))
                                                       : static_cast<INT32>(sizeof(mdXformKey));
}

// On a curve track the point's row loses one point.
void auBeXform::RemoveKey(auBeKey* self, INT32 index, void* key) {
  auto* x = static_cast<auBeXform*>(self);
  if (x->IsCurveTrack() && index >= 0 && index < bxNumKeys(x)) {
    const INT32 row = GetKeyTrack(x, index);
    if (row >= 0 && row < auCurveRows) --x->GetMdBeXform()->curve.trackCounts[row];
  }
  auBeKey::RemoveKey(self, index, key);
}

// On a curve track the point joins row `track` (a row outside 0 ... 6 is
// the row whose run holds the index), and the index is kept inside that
// row's run so that the runs stay in row order.
void auBeXform::InsertKey(auBeKey* self, INT32 track, INT32 index, const void* key) {
  auto* x = static_cast<auBeXform*>(self);
  BeXform* engine = x->GetMdBeXform();
  if (!engine || !key || !x->IsCurveTrack()) {
    auBeKey::InsertKey(self, track, index, key);
    return;
  }
  if (!engine->hKeys) {
    engine->hKeys = NewArray(uArrayClassDesc(), PoolOf(engine), kBxCurveGrowth, sizeof(mdCurvePt), 0);
    if (!engine->hKeys) return;
  }
  INT32 row = track;
  if (row < 0 || row >= auCurveRows) row = std::clamp(GetKeyTrack(x, index), 0, auCurveRows - 1);
  const INT32 first = GetCurveStart(x, row);
  index = std::clamp(index, first, first + GetNumCurvePts(x, row));
  if (engine->curve.trackCounts[row] == INT16_MAX) {
    exTHROW(exErrInvalidParam);
    return;
  }
  const INT32 before = engine->hKeys->numElems;
  auBeKey::InsertKey(self, row, index, key);
  if (engine->hKeys && engine->hKeys->numElems > before) ++engine->curve.trackCounts[row];
}

// ---------------------------------------------------------------------------
// Keys in the file

// A curve track starts a new array and rebuilds its row counts from the
// points read. A row number outside 0 ... 6 raises 12; a point not later
// than the point before it in its row is dropped, as matrix keys are, so
// the counts stay true and no segment has a zero interval. Each point goes
// to the end of its row's run, whatever order the rows come in. A key that
// reads nothing of the text ends the keys: every key after it would too.
void auBeXform::ReadKeys(auBeKey* self, ReadArgs* args) {
  auto* x = static_cast<auBeXform*>(self);
  trStruct* in = args->theFile;
  const auBeKeyMethods* ops = x->KeyOps();
  const UINT32 version = bxReadVersion(in);
  INT32 count = 0, reserve = 0;
  if (!ReadKeysHead(in, &count, &reserve)) return;
  BeXform* engine = x->GetMdBeXform();
  const BOOL curve = x->IsCurveTrack();
  if (engine && curve) {
    uArray* fresh = NewArray(uArrayClassDesc(), PoolOf(engine), kBxCurveGrowth, sizeof(mdCurvePt), 0);
    if (!fresh) return;
    if (uArray* old = engine->hKeys) old->vtbl->Release(old);
    engine->hKeys = fresh->Ops()->Resize(fresh, reserve);
    engine->BeSetFlag(BF_CURVE | BF_CURVE50);
    std::memset(engine->curve.trackCounts, 0, sizeof engine->curve.trackCounts);
  } else if (engine) {
    if (!engine->hKeys)
      engine->hKeys = NewArray(uArrayClassDesc(), PoolOf(engine), kBxCurveGrowth, sizeof(mdXformKey), 0);
    if (engine->hKeys)
      engine->hKeys = engine->hKeys->Ops()->Resize(engine->hKeys, engine->hKeys->numElems + reserve);
  }
  in->vtbl->ExpectListBegin(in);
  if (curve) {
    REAL last[auCurveRows];
    std::fill(last, last + auCurveRows, -1.0f);
    for (INT32 i = 0; i < count; ++i) {
      const INT32 before = in->vtbl->GetPosition(in);
      INT32 row = 0;
      if (!bxReadRow(in, &row)) return;
      mdCurvePt p{};
      bxReadPoint(in, version, &p);
      if (in->vtbl->GetPosition(in) == before) break;
      if (!(p.t > last[row])) continue;
      last[row] = p.t;
      ops->InsertKey(x, row, GetCurveStart(x, row + 1), &p);
    }
  } else {
    REAL last = -1.0f;
    for (INT32 i = 0; i < count; ++i) {
      const INT32 before = in->vtbl->GetPosition(in);
      mdXformKey k{};
      bxReadMatrixKey(in, version, &k);
      if (in->vtbl->GetPosition(in) == before) break;
      if (!(k.t > last)) continue;
      last = k.t;
      ops->AppendKey(x, &k);
    }
  }
  in->vtbl->ExpectListEnd(in);
  in->vtbl->ExpectListEnd(in);
  in->vtbl->ExpectStatementEnd(in);
}

// A curve point follows its row number; matrix keys as auBeKey writes them.
void auBeXform::WriteKeys(auBeKey* self, WriteArgs* args) {
  auto* x = static_cast<auBeXform*>(self);
  if (!x->IsCurveTrack()) {
    auBeKey::WriteKeys(self, args);
    return;
  }
  trStruct* out = args->theFile;
  const INT32 count = bxNumKeys(x);
  out->vtbl->WriteName(out, "keys");
  out->vtbl->BeginList(out);
  out->vtbl->WriteInt(out, count);
  out->vtbl->BeginList(out);
  for (INT32 i = 0; i < count; ++i) {
    const mdCurvePt p = x->GetCurvePt(i);
    out->vtbl->WriteInt(out, GetKeyTrack(x, i));
    x->KeyOps()->WriteKey(x, args, &p);
  }
  out->vtbl->EndList(out);
  out->vtbl->EndList(out);
  out->vtbl->EndStatement(out);
}

// One key without its row number: four reals of a curve point (three in
// files of version 200 and before), or the time and the braced matrix.
void auBeXform::ReadKey(auBeKey* self, ReadArgs* args, void* key) {
  trStruct* in = args->theFile;
  const UINT32 version = bxReadVersion(in);
  if (static_cast<auBeXform*>(self)->IsCurveTrack()) {
    mdCurvePt p{};
    bxReadPoint(in, version, &p);
    std::memcpy(key, &p, sizeof p);
  } else {
    mdXformKey k{};
    bxReadMatrixKey(in, version, &k);
    std::memcpy(key, &k, sizeof k);
  }
}

void auBeXform::WriteKey(auBeKey* self, WriteArgs* args, const void* key) {
  trStruct* out = args->theFile;
  if (static_cast<auBeXform*>(self)->IsCurveTrack()) {
    mdCurvePt p;
    std::memcpy(&p, key, sizeof p);
    const REAL values[4] = {p.t, p.v, p.dvdt, p.dv2dt};
    trStruct::WriteReals(out, values, 4);
  } else {
    mdXformKey k;
    std::memcpy(&k, key, sizeof k);
    out->vtbl->WriteReal(out, k.t);
    trStruct::WriteMatrix(out, &k.mat.mXX);
  }
}

// ---------------------------------------------------------------------------
// Rows of a curve track

INT32 auBeXform::GetCurveType(auBeXform* self) {
  return self->IsCurveTrack() ? self->GetMdBeXform()->curve.curveType : 0;
}

INT32 auBeXform::GetCurveStart(auBeXform* self, INT32 row) {
  if (row >= auCurveRows) return bxNumKeys(self);
  BeXform* engine = self->GetMdBeXform();
  if (!engine) return 0;
  INT32 start = 0;
  for (INT32 r = 0; r < row; ++r) start += engine->curve.trackCounts[r];
  return start;
}

INT32 auBeXform::GetNumCurvePts(auBeXform* self, INT32 row) {
  BeXform* engine = self->GetMdBeXform();
  if (!engine || row < 0 || row >= auCurveRows) return 0;
  return std::max<INT32>(0, engine->curve.trackCounts[row]);
}

INT32 auBeXform::GetKeyTrack(auBeXform* self, INT32 index) {
  if (index == bxNumKeys(self)) return auCurveRows - 1;
  INT32 end = 0;
  for (INT32 r = 0; r < auCurveRows; ++r) {
    end += GetNumCurvePts(self, r);
    if (end > index) return r;
  }
  return auCurveRows - 1;
}

// Points 100 or more away are never found.
INT32 auBeXform::GetNearestCurveIndex(auBeXform* self, INT32 row, REAL time, REAL* error) {
  REAL e = 0.0f;
  const INT32 n = bxNearestInRun(self, row, time, &e);
  const BOOL found = n >= 0 && std::fabs(e) < 100.0f;
  if (error) *error = found ? e : 0.0f;
  return found ? n : -1;
}

INT32 auBeXform::GetPriorKeyIndex(auBeKey* self, INT32 track, REAL time) {
  auto* x = static_cast<auBeXform*>(self);
  if (!x->IsCurveTrack() || track < 0 || track >= auCurveRows)
    return auBeKey::GetPriorKeyIndex(self, track, time);
  const INT32 first = GetCurveStart(x, track);
  const INT32 end = first + GetNumCurvePts(x, track);
  for (INT32 i = first; i < end; ++i)
    if (x->GetCurvePt(i).t > time) return i - 1;
  return end - 1;
}

void auBeXform::GetControlPt(auBeKey* self, INT32 cpIndex, REAL* t, REAL* v) {
  auto* x = static_cast<auBeXform*>(self);
  const INT32 row = GetKeyTrack(x, cpIndex & ~auCpSelectors);
  const INT32 first = GetCurveStart(x, row);
  x->KeyOps()->GetControlPtBounded(x, cpIndex, first, first + GetNumCurvePts(x, row) - 1, t, v);
}

REAL auBeXform::GetCurveValue(auBeKey* self, INT32 track, REAL time) {
  auto* x = static_cast<auBeXform*>(self);
  if (track < 0 || track >= auCurveRows) return 0.0f;
  REAL error = 0.0f;
  const INT32 n = bxNearestInRun(x, track, time, &error);
  const INT32 first = GetCurveStart(x, track);
  return x->KeyOps()->GetCurveValueBounded(x, n, first, first + GetNumCurvePts(x, track) - 1, time);
}

INT32 auBeXform::ComputeNewCurvePt(auBeKey* self, INT32 track, REAL time, REAL value, mdCurvePt* out) {
  auto* x = static_cast<auBeXform*>(self);
  if (track < 0 || track >= auCurveRows) return -1;
  REAL error = 0.0f;
  const INT32 n = bxNearestInRun(x, track, time, &error);
  const INT32 first = GetCurveStart(x, track);
  const INT32 index = n < 0 ? first : (x->GetCurvePt(n).t < time ? n + 1 : n);
  return x->KeyOps()->ComputeNewCurvePtBounded(x, index, first, first + GetNumCurvePts(x, track) - 1, time,
                                               value, out);
}

// ---------------------------------------------------------------------------
// Times of a curve track

REAL auBeXform::GetLastAbsTime(auBeKey* self, REAL time, REAL range) {
  auto* x = static_cast<auBeXform*>(self);
  if (!x->IsCurveTrack()) return auBeKey::GetLastAbsTime(self, time, range);
  const REAL limit = x->AbsToRelTime(time - range);
  REAL best = -1.0f;
  BOOL found = FALSE;
  for (INT32 i = 0; i < bxNumKeys(x); ++i) {
    const REAL t = x->GetCurvePt(i).t;
    if (t < limit && (!found || t > best)) {
      best = t;
      found = TRUE;
    }
  }
  return x->RelToAbsTime(found ? best : -1.0f);
}

REAL auBeXform::GetNextAbsTime(auBeKey* self, REAL time, REAL range) {
  auto* x = static_cast<auBeXform*>(self);
  if (!x->IsCurveTrack()) return auBeKey::GetNextAbsTime(self, time, range);
  const REAL limit = x->AbsToRelTime(time + range);
  REAL best = 3.4028235e38f;
  for (INT32 i = 0; i < bxNumKeys(x); ++i) {
    const REAL t = x->GetCurvePt(i).t;
    if (t > limit && t < best) best = t;
  }
  return x->RelToAbsTime(best);
}

REAL auBeXform::GetMaxAbsTime(auBeKey* self, BOOL withSound) {
  auto* x = static_cast<auBeXform*>(self);
  if (!x->IsCurveTrack()) return auBeKey::GetMaxAbsTime(self, withSound);
  const INT32 n = bxNumKeys(x);
  if (n <= 0) return 0.0f;
  REAL best = x->GetCurvePt(0).t;
  for (INT32 i = 1; i < n; ++i) best = std::max(best, x->GetCurvePt(i).t);
  return x->RelToAbsTime(best);
}

void auBeXform::SelectAbsKey(auBeKey* self, REAL time, REAL range, frSelect* selection) {
  auto* x = static_cast<auBeXform*>(self);
  if (!x->IsCurveTrack()) {
    auBeKey::SelectAbsKey(self, time, range, selection);
    return;
  }
  if (!selection) return;
  const REAL q = x->AbsToRelTime(time);
  for (INT32 row = 0; row < auCurveRows; ++row) {
    REAL error = 0.0f;
    const INT32 n = bxNearestInRun(x, row, q, &error);
    if (n >= 0 && x->RelToAbsTime(std::fabs(error)) < range) selection->Select(x, kPartKey, n, kSelectAdd);
  }
}

// ---------------------------------------------------------------------------
// Set and delete frame on a curve track

void auBeXform::UISetFrame(auBeKey* self, INT32 partType, INT32 part, KeyframeParms* parms) {
  auto* x = static_cast<auBeXform*>(self);
  if (!x->IsCurveTrack()) {
    auBeKey::UISetFrame(self, partType, part, parms);
    return;
  }
  auGeometry* geom = bxFindGeometry(x, parms);
  if (!geom) return;
  const auBeXformMethods* ops = x->XformOps();
  BeXform* engine = x->GetMdBeXform();
  mdXformKey key{};
  if (geom) geom->GeoOps()->GetRelMatrix(geom, &key.mat);
  fxMat4 m = key.mat;
  engine->Ops()->KeyToMat4(engine, &key, &m);
  REAL values[auTrackMaxRow] = {};
  ops->MatrixToTrack(x, GetCurveType(x), &m, values);
  const REAL t = x->AbsToRelTime(parms->time);
  INT32 from, to;
  bxFrameRows(partType, part, &from, &to);
  frEditGroup group(frObject::EditHistoryOf(x));
  for (INT32 row = from; row <= to; ++row) {
    mdCurvePt p{t, values[row + 1], 0.0f, 0.0f};
    const INT32 first = GetCurveStart(x, row);
    const INT32 count = GetNumCurvePts(x, row);
    REAL error = 0.0f;
    const INT32 n = bxNearestInRun(x, row, t, &error);
    const INT32 k = n < 0 ? 0 : (x->GetCurvePt(n).t < t ? n - first + 1 : n - first);
    const mdCurvePt before = x->GetCurvePt(first + k - 1);
    const mdCurvePt at = x->GetCurvePt(first + k);
    p.dvdt = p.dv2dt = CurveSlope(k > 0 ? &before : nullptr, &p, k < count ? &at : nullptr);
    INT32 index;
    if (n < 0 || x->RelToAbsTime(std::fabs(error)) > parms->range) {
      index = first + k;
      bxRecordKeyEdit(x, &p, row, index, TRUE);
    } else {
      index = n;
      if (auto value = FrameEditRecorder().KeyValue) value(x, index, &p);
    }
    bxSelectInDocument(x, index);
  }
}

void auBeXform::UIDelFrame(auBeKey* self, INT32 partType, INT32 part, KeyframeParms* parms) {
  auto* x = static_cast<auBeXform*>(self);
  if (!x->IsCurveTrack()) {
    auBeKey::UIDelFrame(self, partType, part, parms);
    return;
  }
  const REAL t = x->AbsToRelTime(parms->time);
  INT32 from, to;
  bxFrameRows(partType, part, &from, &to);
  frEditGroup group(frObject::EditHistoryOf(x));
  for (INT32 row = from; row <= to; ++row) {
    REAL error = 0.0f;
    const INT32 n = bxNearestInRun(x, row, t, &error);
    if (n < 0 || x->RelToAbsTime(std::fabs(error)) > parms->range) continue;
    const mdCurvePt p = x->GetCurvePt(n);
    bxRecordKeyEdit(x, &p, row, n, FALSE);
  }
}

void auBeXform::UIClearKey(auBeKey* self, INT32 index) {
  auto* x = static_cast<auBeXform*>(self);
  if (!x->IsCurveTrack()) {
    auBeKey::UIClearKey(self, index);
    return;
  }
  if (index < 0 || index >= bxNumKeys(x)) return;
  const mdCurvePt p = x->GetCurvePt(index);
  bxRecordKeyEdit(x, &p, GetKeyTrack(x, index), index, FALSE);
}

// ---------------------------------------------------------------------------
// The key clip

// A curve track's group begins with its curve type.
void auBeXform::BeginCopyKey(auBeKey* self, CopyKeyRec* rec) {
  auBeKey::BeginCopyKey(self, rec);
  auto* x = static_cast<auBeXform*>(self);
  if (!x->IsCurveTrack()) return;
  trStruct* out = rec->wr->theFile;
  out->vtbl->WriteName(out, "CurveType");
  out->vtbl->WriteInt(out, GetCurveType(x));
  out->vtbl->EndStatement(out);
}

void auBeXform::UICopyKey(auBeKey* self, INT32 index, CopyKeyRec* rec) {
  auto* x = static_cast<auBeXform*>(self);
  if (!x->IsCurveTrack()) {
    auBeKey::UICopyKey(self, index, rec);
    return;
  }
  if (index < 0 || index >= bxNumKeys(x)) return;
  if (rec->theBehave.get() != self) x->KeyOps()->BeginCopyKey(x, rec);
  trStruct* out = rec->wr->theFile;
  const mdCurvePt p = x->GetCurvePt(index);
  out->vtbl->WriteInt(out, GetKeyTrack(x, index));
  x->KeyOps()->WriteKey(x, rec->wr, &p);
}

// The group's keys are taken only by a track of their form (and curve
// type); otherwise they are read to the group's end and dropped, and the
// application is told. A key that reads nothing of the group would never
// reach its end: the clip is damaged then (12).
void auBeXform::PasteKeys(auBeKey* self, ReadArgs* args, frSelect* selection, REAL delta, REAL copyBase) {
  auto* x = static_cast<auBeXform*>(self);
  trStruct* in = args->theFile;
  in->vtbl->ExpectListBegin(in);
  CHAR token[kIdentSize];
  BOOL curveClip = FALSE;
  INT32 clipType = 0;
  if (in->vtbl->PeekToken(in, token, sizeof token) && std::strcmp(token, "CurveType") == 0) {
    in->vtbl->ExpectName(in, "CurveType");
    in->vtbl->ReadInt(in, &clipType, TRUE);
    in->vtbl->ExpectStatementEnd(in);
    curveClip = TRUE;
  }
  const BOOL curve = x->IsCurveTrack();
  const BOOL accept = curveClip ? (curve && clipType == GetCurveType(x)) : !curve;
  if (!accept) {
    CHAR name[kIdentSize] = "";
    x->Ops()->GetName(x, name);
    OutputPrintf(spHandle::GetSpInstance(x), kBxMismatch, name);
  }
  while (in->vtbl->PeekToken(in, token, sizeof token) && std::strcmp(token, "}") != 0) {
    const INT32 before = in->vtbl->GetPosition(in);
    INT32 row = -1;
    mdXformKey matrixKey{};
    mdCurvePt point{};
    void* key = &matrixKey;
    REAL* time = &matrixKey.t;
    if (curveClip) {
      if (!bxReadRow(in, &row)) return;
      bxReadPoint(in, kBxFourRealPoints, &point);
      key = &point;
      time = &point.t;
    } else {
      bxReadMatrixKey(in, kBxFourRealPoints, &matrixKey);
    }
    if (in->vtbl->GetPosition(in) == before) {
      exTHROW(exErrFileCorrupt);
      return;
    }
    if (!accept || x->locked) continue;
    REAL t = *time * copyBase + delta;
    if (!(t >= 0.0f)) t = 0.0f;
    *time = x->AbsToRelTime(t);
    const INT32 index = x->KeyOps()->GetPriorKeyIndex(x, row, *time) + 1;
    bxRecordKeyEdit(x, key, row, index, TRUE);
    if (selection) selection->Select(x, kPartKey, index, kSelectAdd);
  }
  in->vtbl->ExpectListEnd(in);
}

// ---------------------------------------------------------------------------
// Matrix keys, mirroring, scale normalisation

INT32 auBeXform::AddXformKey(auBeXform* self, REAL time, const fxMat4* matrix) {
  mdXformKey k{time, *matrix};
  return self->KeyOps()->AddKey(self, &k);
}

void auBeXform::Mirror(auBeXform* self, const fxMat4* mirror) {
  if (self->IsCurveTrack() || !mirror) return;
  const auBeKeyMethods* ops = self->KeyOps();
  for (INT32 i = 0; i < ops->GetNumKeys(self); ++i) {
    mdXformKey k{};
    ops->GetKey(self, i, &k);
    fxMat4 out;
    fxMat4Mirror(k.mat, *mirror, out);
    k.mat = out;
    ops->SetKey(self, i, &k);
  }
}

// x: 1 for the root itself, else the scale times the scales of the
// geometry's ancestors from its parent up to the root. A key whose scale
// is 0 keeps its rotation rows. The scale row of a curve track becomes the
// two points (0, 1) and (1, 1) whatever it held, one point or none too.
void auBeXform::SetScaleIdent(auBeXform* self, auGeometry* geom, auGeometry* root, REAL scale) {
  REAL x = 1.0f;
  if (geom != root) {
    x = scale;
    for (frObject* up = geom ? geom->Ops()->GetUpObj(geom) : nullptr; up && up != root;
         up = up->Ops()->GetUpObj(up)) {
      if (!IsKindNamed(up->GetClass(), "auGeometry")) continue;
      auto* g = static_cast<auGeometry*>(up);
      fxMat4 rel;
      g->GeoOps()->GetRelMatrix(g, &rel);
      x *= fxVect3Magnitude(rel.Row(0));
    }
  }
  if (!self->IsCurveTrack()) {
    const auBeKeyMethods* ops = self->KeyOps();
    for (INT32 i = 0; i < ops->GetNumKeys(self); ++i) {
      mdXformKey k{};
      ops->GetKey(self, i, &k);
      const REAL s = fxVect3Magnitude(k.mat.Row(0));
      if (s != 0.0f)
        for (INT32 r = 0; r < 3; ++r) fxVectScale(3, k.mat.Row(r), 1.0f / s);
      fxVectScale(3, k.mat.Row(3), x);
      ops->SetKey(self, i, &k);
    }
    return;
  }
  BeXform* engine = self->GetMdBeXform();
  uArray* keys = bxKeys(self);
  if (!keys) return;
  const INT32 end = GetCurveStart(self, 6);
  for (INT32 i = GetCurveStart(self, 3); i < end; ++i) {
    mdCurvePt p = self->GetCurvePt(i);
    p.v *= x;
    p.dvdt *= x;
    p.dv2dt *= x;
    self->KeyOps()->SetKey(self, i, &p);
  }
  keys->Ops()->Truncate(keys, end);
  engine->curve.trackCounts[6] = 0;
  const mdCurvePt ends[2] = {{0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f}};
  for (const mdCurvePt& p : ends) self->KeyOps()->InsertKey(self, 6, GetCurveStart(self, 7), &p);
}

void auBeXform::CompressKeys(auBeXform*) {}

// ---------------------------------------------------------------------------
// The group name

void auBeXform::GetGroup(auBeXform* self, CHAR* name) {
  name[0] = 0;
  if (self->groupName) PoolStringText(PoolOf(self), self->groupName, name, auGroupNameChars + 1);
}

void auBeXform::SetGroup(auBeXform* self, const CHAR* name) {
  strHandle h = 0;
  if (name && name[0]) {
    CHAR cut[auGroupNameChars + 1];
    std::strncpy(cut, name, auGroupNameChars);
    cut[auGroupNameChars] = 0;
    if (StrTable* table = StrTableOfPool(PoolOf(self))) table->Ops()->Add(table, cut, &h);
  }
  self->groupName = h;
}

void auBeXform::UISetGroup(auBeXform* self, const CHAR* name) {
  frEditGroup group(frObject::EditHistoryOf(self));
  if (auto exchange = FrameEditRecorder().TrackGroup) exchange(self, name ? name : "");
}
