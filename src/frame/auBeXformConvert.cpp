// The transform track's rows: the track-type table, the conversions
// between rows, matrices and axis-amount records, sampling a track into
// rows (GetTracks), rebuilding it from rows (SetTracks) and turning matrix
// keys into fitted curves (ConvertToCurve on the engine's FitKeyCurve).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxAxisAmount.h"
#include "core/math/fxEuler.h"
#include "core/math/fxMat4.h"
#include "core/math/fxVect3.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/behaviors/FitKeyCurve.h"
#include "frame/auBeXform.h"
#include "frame/frEditRecorder.h"

namespace {

// Times and value spans this close count as equal.
constexpr REAL kBxClose = 0.00001f;
// Angles at or below this are no turn (Mat4ToAxisAmount).
constexpr REAL kBxNoTurn = 0.000001f;
// The temporary row array of ConvertToCurve grows by this many rows, the
// curve point arrays by this many points.
constexpr INT32 kBxRowGrowth = 32;
constexpr INT32 kBxPointGrowth = 20;

const CHAR* const kBxAngleRows[] = {"Time", "X-angle", "Y-angle", "Z-angle", "X", "Y", "Z", "Scale"};
const CHAR* const kBxMatrixRows[] = {"Time", "XX", "XY", "XZ", "YX", "YY", "YZ",
                                     "ZX",   "ZY", "ZZ", "X",  "Y",  "Z"};
const CHAR* const kBxAxisAmountRows[] = {"Time", "Axis-X", "Axis-Y", "Axis-Z", "Amount",
                                         "X",    "Y",      "Z",      "Scale"};

struct bxTrackTypeRow {
  INT32 code;
  const CHAR* name;
  INT32 count;  // the time and the values
  const CHAR* const* rows;
};

// clang-format off
const bxTrackTypeRow kBxTrackTypes[] = {
  // code               name           count  row names
    {auTrackMatrix,     "Matrix",      13,    kBxMatrixRows},
    {auTrackAxisAmount, "Axis-Amount", 9,     kBxAxisAmountRows},
    {auTrackEulerXYZ,   "Euler XYZ",   8,     kBxAngleRows},
    {auTrackEulerXZY,   "Euler XZY",   8,     kBxAngleRows},
    {auTrackEulerYXZ,   "Euler YXZ",   8,     kBxAngleRows},
    {auTrackEulerYZX,   "Euler YZX",   8,     kBxAngleRows},
    {auTrackEulerZXY,   "Euler ZXY",   8,     kBxAngleRows},
    {auTrackEulerZYX,   "Euler ZYX",   8,     kBxAngleRows},
    {auTrackAxisXYZ,    "Axis XYZ",    8,     kBxAngleRows},
};
// clang-format on

const bxTrackTypeRow* bxFindType(INT32 code) {
  for (const bxTrackTypeRow& row : kBxTrackTypes)
    if (row.code == code) return &row;
  return nullptr;
}

BOOL bxIsEuler(INT32 type) { return type != auTrackAxisXYZ && bxFindType(type) && type >= auTrackEulerXYZ; }
// The seven-value types: the Euler orders and Axis XYZ.
BOOL bxIsSevenValue(INT32 type) { return type == auTrackAxisXYZ || bxIsEuler(type); }

// The axis order (a, b, c) of an Euler code 0x40 + 16 a + 4 b + c.
void bxEulerAxes(INT32 type, INT32 axes[3]) {
  axes[0] = (type >> 4) & 3;
  axes[1] = (type >> 2) & 3;
  axes[2] = type & 3;
}

void bxCopyName(const CHAR* text, CHAR* name) {
  std::strncpy(name, text, kIdentSize - 1);
  name[kIdentSize - 1] = 0;
}

// The seven-value types' matrix: the rotation's rows times the scale, the
// position as translation.
void bxPlaceRows(const REAL* values, fxMat4* m) {
  for (INT32 r = 0; r < 3; ++r) fxVectScale(3, m->Row(r), values[6]);
  m->mX = values[3];
  m->mY = values[4];
  m->mZ = values[5];
}

// MatrixToTrack and AnimMatrixToTrack: previous is the row before (null:
// none), used by Axis XYZ when animate is set.
void bxMatrixToTrack(auBeXform* self, INT32 type, const REAL* previous, BOOL animate, const fxMat4* matrix,
                     REAL* row) {
  REAL* v = row + 1;
  if (type == auTrackMatrix) {
    std::memcpy(v, &matrix->mXX, sizeof(fxMat4));
  } else if (type == auTrackAxisAmount) {
    mdAxisAmount k{};
    self->XformOps()->Mat4ToAxisAmount(self, matrix, &k);
    std::memcpy(v, k.axis, sizeof(fxVect3));
    v[3] = k.amount;
    std::memcpy(v + 4, k.translation, sizeof(fxVect3));
    v[7] = k.scale;
  } else if (bxIsSevenValue(type)) {
    if (type == auTrackAxisXYZ) {
      fxMat4 m = *matrix;
      if (animate)
        fxMat4ToAxisAngleNear(previous ? previous + 1 : nullptr, m, v);
      else
        fxMat4ToAxisAngle(m, v);
    } else {
      INT32 axes[3];
      bxEulerAxes(type, axes);
      fxMat4ToEuler(*matrix, v, axes);
    }
    v[3] = matrix->mX;
    v[4] = matrix->mY;
    v[5] = matrix->mZ;
    v[6] = fxVect3Magnitude(matrix->Row(0));
  }
}

// The matrix key's matrix through the engine track (the key's own without one).
void bxKeyMatrix(auBeXform* self, const mdXformKey* key, fxMat4* m) {
  *m = key->mat;
  if (BeXform* engine = self->GetMdBeXform()) engine->Ops()->KeyToMat4(engine, key, m);
}

// Rows are appended to the caller's array (which may move): room for
// `more` rows is made first.
void bxReserveRows(ptr32<uArray>* rows, INT32 more) {
  uArray* a = *rows;
  if (a && more > 0) *rows = a->Ops()->Resize(a, a->numElems + more);
}

void bxAppendRow(ptr32<uArray>* rows, const REAL* row) {
  uArray* a = *rows;
  if (!a) return;
  // An element smaller than a row takes its first bytes; a larger one is
  // padded with zeros.
  std::vector<UINT8> element(static_cast<size_t>(a->elemSize), 0);
  std::memcpy(element.data(), row, std::min(element.size(), sizeof(REAL) * auTrackMaxRow));
  *rows = a->Ops()->AddElems(a, element.data(), 1, nullptr);
}

// Where FitKeyCurve hands its segments: the points of one row.
struct bxFitState {
  std::vector<mdCurvePt>* points;
  BOOL first;
};

// A point at the first segment's start, then one at every segment's end,
// each with the fitted cubic's tangent there (the first and last control
// legs over their own time spans, at least 1e-8). Slopes over the
// segment's whole span would make the curve stray far beyond the
// tolerance, since the track's cubic puts its inner control values a third
// of the span from each end.
void AddFittedSegment(const FitKeyPoint* segment, void* data) {
  auto* state = static_cast<bxFitState*>(data);
  const FitKeyPoint& p0 = segment[0];
  const FitKeyPoint& p1 = segment[1];
  const FitKeyPoint& p2 = segment[2];
  const FitKeyPoint& p3 = segment[3];
  if (state->first) {
    const double s = (p1.y - p0.y) / std::max(p1.x - p0.x, 1e-8);
    state->points->push_back(
        {static_cast<REAL>(p0.x), static_cast<REAL>(p0.y), static_cast<REAL>(s), static_cast<REAL>(s)});
    state->first = FALSE;
  }
  const double s = (p3.y - p2.y) / std::max(p3.x - p2.x, 1e-8);
  state->points->push_back(
      {static_cast<REAL>(p3.x), static_cast<REAL>(p3.y), static_cast<REAL>(s), static_cast<REAL>(s)});
}

// One row's points of ConvertToCurve from its samples (time, value).
void bxRowPoints(const std::vector<FitKeyPoint>& samples, BOOL convertAllKeys, REAL error, mmSys* mm,
                 std::vector<mdCurvePt>* points) {
  const INT32 n = static_cast<INT32>(samples.size());
  double low = samples[0].y, high = samples[0].y;
  for (const FitKeyPoint& s : samples) {
    low = std::min(low, s.y);
    high = std::max(high, s.y);
  }
  const REAL first = static_cast<REAL>(samples[0].x);
  const REAL value = static_cast<REAL>(samples[0].y);
  if (std::fabs(high - low) <= kBxClose) {
    points->push_back({first, value, 0.0f, 0.0f});
    points->push_back({static_cast<REAL>(samples[n - 1].x), value, 0.0f, 0.0f});
    return;
  }
  if (error >= 0.1f && !convertAllKeys) {
    const double tolerance = error * 0.01 * (high - low);
    bxFitState state{points, TRUE};
    FitKeyCurve(mm, samples.data(), n, tolerance * tolerance, AddFittedSegment, &state);
    return;
  }
  auto secant = [&](INT32 a, INT32 b) {
    const double dt = samples[b].x - samples[a].x;
    return std::fabs(dt) <= kBxClose ? 0.0 : (samples[b].y - samples[a].y) / dt;
  };
  for (INT32 k = 0; k < n; ++k) {
    if (k + 1 < n && std::fabs(samples[k + 1].x - samples[k].x) <= kBxClose) continue;
    const double s = k == 0 ? secant(0, 1) : k == n - 1 ? secant(k - 1, k) : secant(k - 1, k + 1);
    points->push_back({static_cast<REAL>(samples[k].x), static_cast<REAL>(samples[k].y), static_cast<REAL>(s),
                       static_cast<REAL>(s)});
  }
}

// A new array of curve points holding these.
uArray* bxPointArray(Pool* pool, const std::vector<mdCurvePt>& points) {
  uArray* a =
      NewArray(uArrayClassDesc(), pool, kBxPointGrowth, sizeof(mdCurvePt), static_cast<INT32>(points.size()));
  if (!a) return nullptr;
  if (!points.empty())
    std::memcpy(uArray::GetElemPtr(a, 0), points.data(), points.size() * sizeof(mdCurvePt));
  return a;
}

// The rows' array replaces the keys (and header) as one undo step.
void bxReplaceKeys(auBeXform* self, uArray* keys, const mdCurveHdr* header, BOOL setCurve) {
  frEditGroup group(frObject::EditHistoryOf(self));
  if (auto replace = FrameEditRecorder().KeyTrack)
    replace(self, keys, header, setCurve);
  else
    keys->vtbl->Release(keys);
}

}  // namespace

// ---------------------------------------------------------------------------
// The track-type table

void auBeXform::GetTrackName(auBeXform*, INT32 type, INT32 row, CHAR* name) {
  name[0] = 0;
  const bxTrackTypeRow* t = bxFindType(type);
  if (!t || row < 0 || row >= t->count) {
    exTHROW(exErrInvalidParam);
    return;
  }
  bxCopyName(t->rows[row], name);
}

void auBeXform::GetTrackTypeName(auBeXform*, INT32 type, CHAR* name) {
  const bxTrackTypeRow* t = bxFindType(type);
  bxCopyName(t ? t->name : "Error!", name);
}

INT32 auBeXform::GetTrackCount(auBeXform*, INT32 type) {
  const bxTrackTypeRow* t = bxFindType(type);
  return t ? t->count : 0;
}

BOOL auBeXform::GetTrackRange(auBeXform*, INT32, INT32, REAL*, REAL*) { return FALSE; }

// ---------------------------------------------------------------------------
// Conversions

// The arc cosine's argument is held to -1 ... 1: rounding lets the trace of
// a turn near 0 or 180 degrees stray past it, which would give no angle.
void auBeXform::Mat4ToAxisAmount(auBeXform*, const fxMat4* matrix, mdAxisAmount* k) {
  fxMat4 m = *matrix;
  k->axis[0] = 0.0f;
  k->axis[1] = 0.0f;
  k->axis[2] = 1.0f;
  k->amount = 0.0f;
  k->scale = fxVect3Magnitude(m.Row(0));
  if (k->scale != 1.0f && k->scale != 0.0f) {
    fxVectScale(3, m.Row(0), 1.0f / k->scale);
    fxVect3Normalize(m.Row(1), m.Row(1));
    fxVect3Normalize(m.Row(2), m.Row(2));
  }
  const REAL c = std::clamp((m.mXX + m.mYY + m.mZZ - 1.0f) / 2.0f, -1.0f, 1.0f);
  const REAL angle = std::acos(c);
  const REAL s = std::sin(angle);
  if (std::fabs(angle) > kBxNoTurn && s != 0.0f) {
    k->amount = angle;
    const fxVect3 axis = {(m.mYZ - m.mZY) / (2 * s), (m.mZX - m.mXZ) / (2 * s), (m.mXY - m.mYX) / (2 * s)};
    fxVect3Normalize(axis, k->axis);
  }
  k->translation[0] = m.mX;
  k->translation[1] = m.mY;
  k->translation[2] = m.mZ;
}

void auBeXform::AxisAmountToMat4(auBeXform*, const mdAxisAmount* k, fxMat4* m) {
  *m = fxMat4{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  if (k->amount != 0.0f) {
    const REAL c = std::cos(k->amount), s = std::sin(k->amount), h = 1 - c;
    const REAL x = k->axis[0], y = k->axis[1], z = k->axis[2];
    *m = fxMat4{c + h * x * x,
                h * x * y + s * z,
                h * x * z - s * y,
                h * x * y - s * z,
                c + h * y * y,
                h * y * z + s * x,
                h * x * z + s * y,
                h * y * z - s * x,
                c + h * z * z,
                0,
                0,
                0};
  }
  m->mX = k->translation[0];
  m->mY = k->translation[1];
  m->mZ = k->translation[2];
  for (INT32 r = 0; r < 3; ++r) fxVectScale(3, m->Row(r), k->scale);
}

// A type outside the table gives the identity.
void auBeXform::TrackToMatrix(auBeXform* self, INT32 type, const REAL* row, fxMat4* m) {
  const REAL* v = row + 1;
  *m = fxMat4{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  if (type == auTrackMatrix) {
    std::memcpy(&m->mXX, v, sizeof(fxMat4));
    fxMat4Square(*m);
  } else if (type == auTrackAxisAmount) {
    mdAxisAmount k{};
    fxVect3Normalize(v, k.axis);
    k.amount = v[3];
    std::memcpy(k.translation, v + 4, sizeof(fxVect3));
    k.scale = v[7];
    self->XformOps()->AxisAmountToMat4(self, &k, m);
    fxMat4Square(*m);
  } else if (type == auTrackAxisXYZ) {
    fxAxisAngleToMat4(v, *m);
    bxPlaceRows(v, m);
  } else if (bxIsEuler(type)) {
    INT32 axes[3];
    bxEulerAxes(type, axes);
    fxEulerToMat4(v, *m, axes);
    bxPlaceRows(v, m);
  }
}

void auBeXform::MatrixToTrack(auBeXform* self, INT32 type, const fxMat4* matrix, REAL* row) {
  bxMatrixToTrack(self, type, nullptr, FALSE, matrix, row);
}

// Axis XYZ keeps the rotation within 180 degrees of the previous row's.
void auBeXform::AnimMatrixToTrack(auBeXform* self, INT32 type, const REAL* previous, const fxMat4* matrix,
                                  REAL* row) {
  bxMatrixToTrack(self, type, previous, TRUE, matrix, row);
}

void auBeXform::KeyToTrack(auBeXform* self, INT32 type, const mdXformKey* key, REAL* row) {
  fxMat4 m;
  bxKeyMatrix(self, key, &m);
  self->XformOps()->MatrixToTrack(self, type, &m, row);
  row[0] = key->t;
}

void auBeXform::AnimKeyToTrack(auBeXform* self, INT32 type, const REAL* previous, const mdXformKey* key,
                               REAL* row) {
  fxMat4 m;
  bxKeyMatrix(self, key, &m);
  self->XformOps()->AnimMatrixToTrack(self, type, previous, &m, row);
  row[0] = key->t;
}

void auBeXform::TrackToKey(auBeXform* self, INT32 type, const REAL* row, mdXformKey* key) {
  self->XformOps()->TrackToMatrix(self, type, row, &key->mat);
  key->t = row[0];
}

REAL auBeXform::CurveSlope(const mdCurvePt* previous, const mdCurvePt* point, const mdCurvePt* next) {
  REAL dt, dv;
  if (previous && next) {
    dt = next->t - previous->t;
    dv = next->v - previous->v;
  } else if (previous) {
    dt = point->t - previous->t;
    dv = point->v - previous->v;
  } else if (next) {
    dt = next->t - point->t;
    dv = next->v - point->v;
  } else {
    return 0.0f;
  }
  return std::fabs(dt) <= kBxClose ? 0.0f : dv / dt;
}

// ---------------------------------------------------------------------------
// Sampling and rebuilding

// Matrix keys give one row each; a curve track one row at every distinct
// point time (over all rows). Asked of a curve track for a seven-value type
// (or one outside the table), the rows are the curve's own values in its
// own type.
INT32 auBeXform::GetTracks(auBeXform* self, ptr32<uArray>* rows, INT32 type) {
  const auBeXformMethods* ops = self->XformOps();
  const INT32 n = ops->GetNumKeys(self);
  REAL row[auTrackMaxRow] = {};
  if (!self->IsCurveTrack()) {
    bxReserveRows(rows, n);
    REAL previous[auTrackMaxRow] = {};
    for (INT32 i = 0; i < n; ++i) {
      mdXformKey k{};
      ops->GetKey(self, i, &k);
      std::fill(row, row + auTrackMaxRow, 0.0f);
      ops->AnimKeyToTrack(self, type, i > 0 ? previous : nullptr, &k, row);
      bxAppendRow(rows, row);
      std::memcpy(previous, row, sizeof row);
    }
    return type;
  }
  const INT32 curveType = GetCurveType(self);
  const INT32 result = type == auTrackMatrix || type == auTrackAxisAmount ? type : curveType;
  std::vector<REAL> times;
  times.reserve(static_cast<size_t>(n));
  for (INT32 i = 0; i < n; ++i) times.push_back(self->GetCurvePt(i).t);
  std::sort(times.begin(), times.end());
  REAL previousTime = -1.0f;
  for (REAL t : times) {
    if (!(t > previousTime + kBxClose)) continue;
    previousTime = t;
    REAL values[auTrackMaxRow] = {t};
    for (INT32 r = 0; r < auCurveRows; ++r) values[r + 1] = ops->GetCurveValue(self, r, t);
    std::fill(row, row + auTrackMaxRow, 0.0f);
    if (result == curveType) {
      std::memcpy(row, values, sizeof values);
    } else {
      fxMat4 m;
      ops->TrackToMatrix(self, curveType, values, &m);
      ops->MatrixToTrack(self, result, &m, row);
      row[0] = t;
    }
    bxAppendRow(rows, row);
  }
  return result;
}

// The rows' elements must hold the type's rows (4 otherwise); a curve
// track takes at most 32,767 rows, its counts' limit.
void auBeXform::SetTracks(auBeXform* self, uArray* rows, INT32 type) {
  BeXform* engine = self->GetMdBeXform();
  if (!engine || !rows) return;
  const INT32 n = rows->numElems;
  const INT32 count = std::max(1, GetTrackCount(self, type));
  if (rows->elemSize < static_cast<INT16>(count * sizeof(REAL))) {
    exTHROW(exErrInvalidParam);
    return;
  }
  const auBeXformMethods* ops = self->XformOps();
  auto rowAt = [&](INT32 i, REAL* row) {
    std::fill(row, row + auTrackMaxRow, 0.0f);
    std::memcpy(row, uArray::GetElemPtr(rows, i), static_cast<size_t>(count) * sizeof(REAL));
  };
  REAL row[auTrackMaxRow];
  if (!self->IsCurveTrack()) {
    uArray* keys = NewArray(uArrayClassDesc(), PoolOf(engine), kBxPointGrowth, sizeof(mdXformKey), n);
    if (!keys) return;
    for (INT32 i = 0; i < n; ++i) {
      rowAt(i, row);
      mdXformKey k{};
      ops->TrackToKey(self, type, row, &k);
      std::memcpy(uArray::GetElemPtr(keys, i), &k, sizeof k);
    }
    bxReplaceKeys(self, keys, nullptr, FALSE);
    return;
  }
  if (n > INT16_MAX) {
    exTHROW(exErrInvalidParam);
    return;
  }
  const INT32 curveType = GetCurveType(self);
  std::vector<mdCurvePt> points(static_cast<size_t>(auCurveRows) * static_cast<size_t>(n));
  for (INT32 i = 0; i < n; ++i) {
    rowAt(i, row);
    REAL values[auTrackMaxRow] = {row[0]};
    if (type == curveType) {
      std::memcpy(values, row, sizeof values);
    } else {
      fxMat4 m;
      ops->TrackToMatrix(self, type, row, &m);
      ops->MatrixToTrack(self, curveType, &m, values);
    }
    for (INT32 j = 0; j < auCurveRows; ++j)
      points[static_cast<size_t>(j * n + i)] = {row[0], values[j + 1], 0, 0};
  }
  for (INT32 j = 0; j < auCurveRows; ++j) {
    mdCurvePt* run = points.data() + static_cast<size_t>(j) * static_cast<size_t>(n);
    for (INT32 i = 0; i < n; ++i)
      run[i].dvdt = run[i].dv2dt =
          CurveSlope(i > 0 ? &run[i - 1] : nullptr, &run[i], i + 1 < n ? &run[i + 1] : nullptr);
  }
  uArray* keys = bxPointArray(PoolOf(engine), points);
  if (!keys) return;
  mdCurveHdr header{static_cast<INT16>(curveType), {}};
  for (INT16& c : header.trackCounts) c = static_cast<INT16>(n);
  bxReplaceKeys(self, keys, &header, FALSE);
}

// A row of more than 32,767 points is not made: the track is left as it
// was (4).
void auBeXform::ConvertToCurve(auBeXform* self, INT32 curveType, BOOL convertAllKeys, REAL error) {
  BeXform* engine = self->GetMdBeXform();
  if (!engine || self->IsCurveTrack() || self->KeyOps()->GetNumKeys(self) < 2) return;
  if (!bxIsSevenValue(curveType)) {
    exTHROW(exErrInvalidParam);
    return;
  }
  const INT32 width = GetTrackCount(self, curveType);
  ptr32<uArray> rows = NewArray(uArrayClassDesc(), PoolOf(engine), kBxRowGrowth, width * sizeof(REAL), 0);
  if (!rows) return;
  std::vector<mdCurvePt> points;
  mdCurveHdr header{static_cast<INT16>(curveType), {}};
  exTRY {
    self->XformOps()->GetTracks(self, &rows, curveType);
    uArray* sampled = rows;
    const INT32 n = sampled->numElems;
    mmSys* mm = spHandle::GetSpInstance(self)->GetMmSys();
    std::vector<FitKeyPoint> samples(static_cast<size_t>(n));
    for (INT32 i = 1; i <= auCurveRows && n > 0; ++i) {
      for (INT32 k = 0; k < n; ++k) {
        const REAL* r = static_cast<const REAL*>(uArray::GetElemPtr(sampled, k));
        samples[static_cast<size_t>(k)] = {r[0], r[i]};
      }
      const size_t before = points.size();
      bxRowPoints(samples, convertAllKeys, error, mm, &points);
      const size_t added = points.size() - before;
      if (added > static_cast<size_t>(INT16_MAX)) exTHROW(exErrInvalidParam);
      header.trackCounts[i - 1] = static_cast<INT16>(added);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    if (uArray* sampled = rows) sampled->vtbl->Release(sampled);
    exRethrow();
    return;
  }
  exEND
  if (uArray* sampled = rows) sampled->vtbl->Release(sampled);
  uArray* keys = bxPointArray(PoolOf(engine), points);
  if (keys) bxReplaceKeys(self, keys, &header, TRUE);
}
