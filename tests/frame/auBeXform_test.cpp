// The transform track unit on real units of a host holding every class:
// the track-type table, every conversion, GetTracks, SetTracks and
// ConvertToCurve against the numpy reference (tests/tools/track_reference.py),
// the row queries, both key forms in files with the older versions and the
// damaged ones, the tree rules of writing, set frame on a curve track, the
// key clip's curve type check, scale normalisation and the group name.
#include "frame/auBeXform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/math/fxMat4.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/UnitFileText.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"
#include "support/HostOutputRecorder.h"
#include "support/TestHost.h"

// A named namespace: the reference table is included by other tests of the
// area, which a unity batch may join with this one.
namespace auBeXformTest {

#include "data/frame/TrackReference.inc"

constexpr INT32 kXtEuler = auTrackEulerXYZ;
constexpr INT32 kXtAxisXYZ = auTrackAxisXYZ;

class XformTrackTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aubexform-", &dir_);
    ASSERT_NE(host_, nullptr);
    history_ = host_->undoHistory;
    history_->SetLimit(-1);
    classes_ = host_->GetSpClassTable();
  }
  void TearDown() override {
    if (history_) history_->Clear();
    for (auto o = made_.rbegin(); o != made_.rend(); ++o) (*o)->Ops()->HDispose(*o);
    CloseHostInFolder(host_, dir_);
  }

  spClass* Find(const CHAR* name) { return classes_->Ops()->FindClassByName(classes_, name); }
  template <typename T = auObject>
  T* NewUnit(const CHAR* cls, frObject* parent = nullptr) {
    auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(Find(cls)), parent, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (unit && !parent) made_.push_back(unit);
    return static_cast<T*>(unit);
  }
  // A transform track "WalkMan" of time base 1 (under parent when given).
  auBeXform* NewTrack(frObject* parent = nullptr) {
    auto* x = NewUnit<auBeXform>("auBeXform", parent);
    x->BeOps()->SetBehaviorName(x, "Walk", "Man");
    x->BeOps()->SetTimeBase(x, 1.0f);
    return x;
  }
  // Matrix keys appended as they are.
  template <size_t N>
  auBeXform* MatrixTrack(const TrackRefMatrixKey (&keys)[N]) {
    auBeXform* x = NewTrack();
    for (const TrackRefMatrixKey& k : keys) {
      mdXformKey key{k.t, {}};
      std::memcpy(&key.mat, k.mat, sizeof key.mat);
      x->KeyOps()->AppendKey(x, &key);
    }
    return x;
  }
  // A curve track of the type holding the points in runs of these counts.
  auBeXform* CurveTrack(INT32 type, const INT32* counts, const mdCurvePt* points, INT32 n) {
    auBeXform* x = NewTrack();
    BeXform* engine = x->GetMdBeXform();
    engine->BeSetFlag(BF_CURVE | BF_CURVE50);
    engine->curve.curveType = static_cast<INT16>(type);
    for (INT32 r = 0; r < auCurveRows; ++r) engine->curve.trackCounts[r] = static_cast<INT16>(counts[r]);
    if (engine->hKeys) engine->hKeys->vtbl->Release(engine->hKeys);
    engine->hKeys = NewArray(uArrayClassDesc(), host_->pool, 20, sizeof(mdCurvePt), 0);
    for (INT32 i = 0; i < n; ++i) engine->hKeys = uArray::AddOne(engine->hKeys, points[i], nullptr);
    return x;
  }
  static std::vector<mdCurvePt> Points(auBeXform* x) {
    std::vector<mdCurvePt> out;
    for (INT32 i = 0; i < x->KeyOps()->GetNumKeys(x); ++i) out.push_back(x->GetCurvePt(i));
    return out;
  }
  static std::vector<INT32> Counts(auBeXform* x) {
    std::vector<INT32> out;
    for (INT32 r = 0; r < auCurveRows; ++r) out.push_back(x->XformOps()->GetNumCurvePts(x, r));
    return out;
  }
  // Reads the keys statement of text into the track as a file of the
  // version would hold it (0: no header); the error raised, or 0.
  INT32 ReadKeysText(auBeXform* x, const std::string& text, UINT32 version = 0) {
    std::ofstream(dir_ / "keys.txt", std::ios::binary) << text;
    trText in(host_);
    return RaisedCode([&] {
      in.OpenRead("K:\\keys.txt");
      in.fileVersion = version;
      ReadArgs args{&in, host_->pool, nullptr, 0};
      x->KeyOps()->ReadKeys(x, &args);
    });
  }
  // The text fn writes to a file.
  std::string WrittenText(const std::function<void(WriteArgs*)>& fn) {
    EXPECT_EQ(WriteTextFile(host_, "K:\\out.txt",
                            [&](trText* out) {
                              WriteArgs wr{out, 0, 0};
                              fn(&wr);
                            }),
              0);
    std::ifstream in(dir_ / "out.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A row array of `width` REALs a row.
  ptr32<uArray> Rows(INT32 width) {
    return NewArray(uArrayClassDesc(), host_->pool, 32, width * static_cast<INT32>(sizeof(REAL)), 0);
  }
  static const REAL* Row(uArray* rows, INT32 i) {
    return static_cast<const REAL*>(uArray::GetElemPtr(rows, i));
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = nullptr;
  spClassTable* classes_ = nullptr;
  std::vector<frObject*> made_;
};

void ExpectPoints(const std::vector<mdCurvePt>& got, const mdCurvePt* want, size_t n, REAL tolerance,
                  const char* what) {
  ASSERT_EQ(got.size(), n) << what;
  for (size_t i = 0; i < n; ++i) {
    EXPECT_NEAR(got[i].t, want[i].t, tolerance) << what << " point " << i;
    EXPECT_NEAR(got[i].v, want[i].v, tolerance) << what << " point " << i;
    EXPECT_NEAR(got[i].dvdt, want[i].dvdt, tolerance) << what << " point " << i;
    EXPECT_NEAR(got[i].dv2dt, want[i].dv2dt, tolerance) << what << " point " << i;
  }
}

// Row values of a type: rotation angles (degrees) within `angle`, the rest
// within `other`.
void ExpectValues(INT32 type, const REAL* got, const REAL* want, INT32 n, REAL angle, REAL other,
                  const std::string& what) {
  for (INT32 i = 0; i < n; ++i) {
    const BOOL degrees = type != auTrackMatrix && type != auTrackAxisAmount && i < 3;
    EXPECT_NEAR(got[i], want[i], degrees ? angle : other) << what << " value " << i;
  }
}

void ExpectMatrix(const fxMat4& got, const REAL* want, const std::string& what) {
  const REAL scale = std::max(1.0f, std::sqrt(want[0] * want[0] + want[1] * want[1] + want[2] * want[2]));
  for (INT32 i = 0; i < 12; ++i) EXPECT_NEAR((&got.mXX)[i], want[i], 1e-4f * scale) << what << " entry " << i;
}

INT32 ValueCount(INT32 type) { return type == auTrackMatrix ? 12 : type == auTrackAxisAmount ? 8 : 7; }

// The track-type table: names, counts and row names; a code outside it is
// "Error!" with no rows, and asking for one of its row names raises 4.
TEST_F(XformTrackTest, TrackTypeTable) {
  auBeXform* x = NewTrack();
  const auBeXformMethods* ops = x->XformOps();
  EXPECT_EQ(x->uiCurveType, kXtAxisXYZ);
  for (const TrackRefType& t : kTrackRefTypes) {
    CHAR name[kIdentSize];
    ops->GetTrackTypeName(x, t.code, name);
    EXPECT_STREQ(name, t.name) << t.code;
    EXPECT_EQ(ops->GetTrackCount(x, t.code), t.count) << t.code;
    for (INT32 r = 0; r < t.count; ++r) {
      EXPECT_EQ(RaisedCode([&] { ops->GetTrackName(x, t.code, r, name); }), 0);
      EXPECT_STREQ(name, t.rows[r]) << t.code << " row " << r;
    }
    EXPECT_EQ(RaisedCode([&] { ops->GetTrackName(x, t.code, t.count, name); }), exErrInvalidParam) << t.code;
    REAL low = 0, high = 0;
    EXPECT_FALSE(ops->GetTrackRange(x, t.code, 1, &low, &high));
  }
}

// MatrixToTrack and TrackToMatrix of every type against the reference, and
// each row read back from its own matrix (round trips within 0.001 degree).
TEST_F(XformTrackTest, ConversionsMatchTheReference) {
  auBeXform* x = NewTrack();
  const auBeXformMethods* ops = x->XformOps();
  for (const TrackRefConversion& c : kTrackRefConversions) {
    const std::string what = std::string(c.what) + " type " + std::to_string(c.type);
    fxMat4 m;
    std::memcpy(&m, c.matrix, sizeof m);
    REAL row[auTrackMaxRow] = {};
    ops->MatrixToTrack(x, c.type, &m, row);
    if (c.valuesStable) ExpectValues(c.type, row + 1, c.values, ValueCount(c.type), 0.002f, 1e-4f, what);
    REAL given[auTrackMaxRow] = {};
    std::memcpy(given + 1, c.values, sizeof c.values);
    fxMat4 back;
    ops->TrackToMatrix(x, c.type, given, &back);
    ExpectMatrix(back, c.back, what + " back");
    if (c.roundTrip) ExpectMatrix(back, c.matrix, what + " round trip");
  }
  for (const TrackRefRowCase& c : kTrackRefRowCases) {
    REAL given[auTrackMaxRow] = {};
    std::memcpy(given + 1, c.values, sizeof c.values);
    fxMat4 m;
    ops->TrackToMatrix(x, c.type, given, &m);
    ExpectMatrix(m, c.matrix, c.what);
    REAL back[auTrackMaxRow] = {};
    ops->MatrixToTrack(x, c.type, &m, back);
    if (c.backStable) ExpectValues(c.type, back + 1, c.back, ValueCount(c.type), 0.001f, 1e-4f, c.what);
  }
}

// A mirror's trace gives an arc cosine argument of -2: held to -1, the
// amount is a half turn, not NaN.
TEST_F(XformTrackTest, AxisAmountOfAMirrorIsAHalfTurn) {
  auBeXform* x = NewTrack();
  const fxMat4 mirror{-1, 0, 0, 0, -1, 0, 0, 0, -1, 1, 2, 3};
  mdAxisAmount k{};
  x->XformOps()->Mat4ToAxisAmount(x, &mirror, &k);
  EXPECT_NEAR(k.amount, 3.14159265f, 1e-6f);
  EXPECT_TRUE(std::isfinite(k.axis[0]) && std::isfinite(k.axis[1]) && std::isfinite(k.axis[2]));
  EXPECT_EQ(k.scale, 1.0f);
  EXPECT_EQ(k.translation[2], 3.0f);
}

// GetTracks of matrix keys: Axis XYZ keeps turning past 180 and 360
// degrees, Euler XYZ wraps.
TEST_F(XformTrackTest, MatrixKeysSampleIntoRows) {
  struct Case {
    const char* what;
    auBeXform* track;
    INT32 type;
    const REAL (*rows)[8];
    size_t n;
  };
  const Case cases[] = {
      {"spin, Axis XYZ", MatrixTrack(kTrackRefSpinKeys), kXtAxisXYZ, kTrackRefSpinRowsAxisXYZ,
       std::size(kTrackRefSpinRowsAxisXYZ)},
      {"spin, Euler XYZ", MatrixTrack(kTrackRefSpinKeys), kXtEuler, kTrackRefSpinRowsEulerXYZ,
       std::size(kTrackRefSpinRowsEulerXYZ)},
      {"tilt, Axis XYZ", MatrixTrack(kTrackRefTiltKeys), kXtAxisXYZ, kTrackRefTiltRowsAxisXYZ,
       std::size(kTrackRefTiltRowsAxisXYZ)},
      {"tilt, Euler XYZ", MatrixTrack(kTrackRefTiltKeys), kXtEuler, kTrackRefTiltRowsEulerXYZ,
       std::size(kTrackRefTiltRowsEulerXYZ)},
  };
  for (const Case& c : cases) {
    ptr32<uArray> rows = Rows(8);
    EXPECT_EQ(c.track->XformOps()->GetTracks(c.track, &rows, c.type), c.type) << c.what;
    ASSERT_EQ(rows->numElems, static_cast<INT32>(c.n)) << c.what;
    for (size_t i = 0; i < c.n; ++i) {
      EXPECT_EQ(Row(rows, static_cast<INT32>(i))[0], c.rows[i][0]) << c.what;
      ExpectValues(c.type, Row(rows, static_cast<INT32>(i)) + 1, c.rows[i] + 1, 7, 0.002f, 1e-4f,
                   std::string(c.what) + " row " + std::to_string(i));
    }
    rows->vtbl->Release(rows);
  }
}

TEST_F(XformTrackTest, CurveSlopeMatchesTheReference) {
  for (const TrackRefSlope& c : kTrackRefSlopes) {
    const mdCurvePt previous{c.previous[0], c.previous[1], 0, 0}, point{c.point[0], c.point[1], 0, 0},
        next{c.next[0], c.next[1], 0, 0};
    EXPECT_NEAR(
        auBeXform::CurveSlope(c.hasPrevious ? &previous : nullptr, &point, c.hasNext ? &next : nullptr),
        c.slope, 1e-4f)
        << c.what;
  }
}

// SetTracks on a curve track: rows of its own type, and Matrix rows turned
// into its type; one undo step puts the old points back.
TEST_F(XformTrackTest, SetTracksBuildsSlopedRuns) {
  const INT32 none[7] = {};
  auBeXform* x = CurveTrack(kXtAxisXYZ, none, nullptr, 0);
  ptr32<uArray> rows = Rows(8);
  for (size_t i = 0; i < 5; ++i)
    rows =
        uArray::AddOne(rows.get(), *reinterpret_cast<const REAL(*)[8]>(kTrackRefSpinRowsAxisXYZ[i]), nullptr);
  x->XformOps()->SetTracks(x, rows, kXtAxisXYZ);
  EXPECT_EQ(Counts(x), std::vector<INT32>(7, 5));
  ExpectPoints(Points(x), kTrackRefSetTracksAxisXYZ, std::size(kTrackRefSetTracksAxisXYZ), 1e-3f, "Axis XYZ");
  history_->Undo();
  EXPECT_EQ(x->KeyOps()->GetNumKeys(x), 0);
  rows->vtbl->Release(rows);

  auBeXform* e = CurveTrack(kXtEuler, none, nullptr, 0);
  ptr32<uArray> matrices = Rows(13);
  for (const TrackRefMatrixKey& k : kTrackRefTiltKeys) {
    REAL row[13] = {k.t};
    std::memcpy(row + 1, k.mat, sizeof k.mat);
    matrices = uArray::AddOne(matrices.get(), row, nullptr);
  }
  e->XformOps()->SetTracks(e, matrices, auTrackMatrix);
  EXPECT_EQ(Counts(e), std::vector<INT32>(7, 6));
  ExpectPoints(Points(e), kTrackRefSetTracksEulerFromMatrix, std::size(kTrackRefSetTracksEulerFromMatrix),
               2e-3f, "Euler from Matrix");
  matrices->vtbl->Release(matrices);
}

// ConvertToCurve: every key a point (convertAllKeys, or an error below
// 0.1), a constant row two points with zero slopes at the first and last
// key times; fitted with error 0.5; one undo step takes it back; nothing
// on a curve track or with fewer than two keys.
TEST_F(XformTrackTest, ConvertToCurveMatchesTheReference) {
  for (const auto& [all, error] : {std::pair{TRUE, 0.5f}, std::pair{FALSE, 0.05f}}) {
    auBeXform* x = MatrixTrack(kTrackRefSpinKeys);
    x->XformOps()->ConvertToCurve(x, kXtAxisXYZ, all, error);
    ASSERT_TRUE(x->IsCurveTrack());
    EXPECT_EQ(x->XformOps()->GetCurveType(x), kXtAxisXYZ);
    EXPECT_EQ(Counts(x),
              std::vector<INT32>(std::begin(kTrackRefConvertAllCounts), std::end(kTrackRefConvertAllCounts)));
    ExpectPoints(Points(x), kTrackRefConvertAllPoints, std::size(kTrackRefConvertAllPoints), 2e-3f,
                 "every key");
    const mdCurvePt first = x->GetCurvePt(0), second = x->GetCurvePt(1);
    EXPECT_EQ(first.t, kTrackRefSpinKeys[0].t);
    EXPECT_EQ(second.t, kTrackRefSpinKeys[std::size(kTrackRefSpinKeys) - 1].t);
    EXPECT_EQ(first.dvdt, 0.0f);
    EXPECT_EQ(second.dv2dt, 0.0f);
    history_->Undo();
    EXPECT_FALSE(x->IsCurveTrack());
    EXPECT_EQ(x->KeyOps()->GetNumKeys(x), static_cast<INT32>(std::size(kTrackRefSpinKeys)));
  }

  auBeXform* fitted = MatrixTrack(kTrackRefFitKeys);
  fitted->XformOps()->ConvertToCurve(fitted, kXtEuler, FALSE, 0.5f);
  EXPECT_EQ(Counts(fitted),
            std::vector<INT32>(std::begin(kTrackRefConvertFitCounts), std::end(kTrackRefConvertFitCounts)));
  const std::vector<mdCurvePt> got = Points(fitted);
  ASSERT_EQ(got.size(), std::size(kTrackRefConvertFitPoints));
  INT32 start = 0;
  for (INT32 r = 0; r < auCurveRows; ++r) {
    REAL low = 3e38f, high = -3e38f;
    for (INT32 i = start; i < start + kTrackRefConvertFitCounts[r]; ++i) {
      low = std::min(low, kTrackRefConvertFitPoints[i].v);
      high = std::max(high, kTrackRefConvertFitPoints[i].v);
    }
    const REAL tolerance = std::max(1e-3f * (high - low), 1e-4f);
    for (INT32 i = start; i < start + kTrackRefConvertFitCounts[r]; ++i) {
      EXPECT_NEAR(got[i].t, kTrackRefConvertFitPoints[i].t, 1e-3f) << "row " << r << " point " << i;
      EXPECT_NEAR(got[i].v, kTrackRefConvertFitPoints[i].v, tolerance) << "row " << r << " point " << i;
      EXPECT_NEAR(got[i].dvdt, kTrackRefConvertFitPoints[i].dvdt, std::max(tolerance * 10, 1e-2f))
          << "row " << r << " point " << i;
    }
    start += kTrackRefConvertFitCounts[r];
  }

  fitted->XformOps()->ConvertToCurve(fitted, kXtAxisXYZ, TRUE, 0.5f);
  EXPECT_EQ(fitted->XformOps()->GetCurveType(fitted), kXtEuler);
  EXPECT_EQ(Points(fitted).size(), got.size());
  auBeXform* one = NewTrack();
  const fxMat4 identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  one->XformOps()->AddXformKey(one, 0.5f, &identity);
  one->XformOps()->ConvertToCurve(one, kXtEuler, TRUE, 0.5f);
  EXPECT_FALSE(one->IsCurveTrack());
  EXPECT_EQ(one->KeyOps()->GetNumKeys(one), 1);
}

// GetTracks of a curve track: a row at every distinct point time, in its
// own type for any seven-value type, or as Matrix and Axis-Amount rows.
TEST_F(XformTrackTest, CurveTrackSamplesIntoRows) {
  auBeXform* x = CurveTrack(kXtEuler, kTrackRefCurveCounts, kTrackRefCurvePoints,
                            static_cast<INT32>(std::size(kTrackRefCurvePoints)));
  for (INT32 asked : {kXtEuler, kXtAxisXYZ}) {
    ptr32<uArray> rows = Rows(8);
    EXPECT_EQ(x->XformOps()->GetTracks(x, &rows, asked), kXtEuler);
    ASSERT_EQ(rows->numElems, static_cast<INT32>(std::size(kTrackRefCurveRowsEuler)));
    for (INT32 i = 0; i < rows->numElems; ++i)
      for (INT32 v = 0; v < 8; ++v) EXPECT_NEAR(Row(rows, i)[v], kTrackRefCurveRowsEuler[i][v], 1e-3f) << i;
    rows->vtbl->Release(rows);
  }
  ptr32<uArray> matrices = Rows(13);
  EXPECT_EQ(x->XformOps()->GetTracks(x, &matrices, auTrackMatrix), auTrackMatrix);
  ASSERT_EQ(matrices->numElems, static_cast<INT32>(std::size(kTrackRefCurveRowsMatrix)));
  for (INT32 i = 0; i < matrices->numElems; ++i)
    for (INT32 v = 0; v < 13; ++v)
      EXPECT_NEAR(Row(matrices, i)[v], kTrackRefCurveRowsMatrix[i][v], 1e-4f) << i;
  matrices->vtbl->Release(matrices);
  ptr32<uArray> amounts = Rows(9);
  EXPECT_EQ(x->XformOps()->GetTracks(x, &amounts, auTrackAxisAmount), auTrackAxisAmount);
  ASSERT_EQ(amounts->numElems, static_cast<INT32>(std::size(kTrackRefCurveRowsAxisAmount)));
  for (INT32 i = 0; i < amounts->numElems; ++i)
    for (INT32 v = 0; v < 9; ++v)
      EXPECT_NEAR(Row(amounts, i)[v], kTrackRefCurveRowsAxisAmount[i][v], 1e-4f) << i;
  amounts->vtbl->Release(amounts);
}

// The row queries: runs, the row of an index (6 at the end), nearest
// points (150 away never found), prior points and the curve's times.
TEST_F(XformTrackTest, RowQueries) {
  auBeXform* x = CurveTrack(kXtEuler, kTrackRefCurveCounts, kTrackRefCurvePoints,
                            static_cast<INT32>(std::size(kTrackRefCurvePoints)));
  const auBeXformMethods* ops = x->XformOps();
  const INT32 n = ops->GetNumKeys(x);
  EXPECT_EQ(ops->GetKeyTrack(x, n), 6);
  EXPECT_EQ(ops->GetCurveStart(x, 7), n);
  EXPECT_EQ(ops->GetKeyTrack(x, 0), 0);
  EXPECT_EQ(ops->GetKeyTrack(x, 3), 1);
  EXPECT_EQ(ops->GetCurveStart(x, 4), 9);
  REAL error = 0;
  EXPECT_EQ(ops->GetNearestCurveIndex(x, 4, 1.2f, &error), 11);
  EXPECT_NEAR(error, 1.2f - kTrackRefCurvePoints[11].t, 1e-6f);
  EXPECT_EQ(ops->GetNearestCurveIndex(x, 4, 0.1f, &error), 9);
  EXPECT_EQ(ops->GetNearestCurveIndex(x, 4, kTrackRefCurvePoints[11].t + 150.0f, &error), -1);
  EXPECT_EQ(ops->GetPriorKeyIndex(x, 0, 1.5f), 1);
  EXPECT_EQ(ops->GetPriorKeyIndex(x, 0, -1.0f), -1);
  EXPECT_EQ(ops->GetPriorKeyIndex(x, 0, 9.0f), 2);
  EXPECT_EQ(ops->GetMaxAbsTime(x, FALSE), 2.0f);
  EXPECT_EQ(ops->GetNextAbsTime(x, 1.0f, 0.01f), 1.5f);
  EXPECT_EQ(ops->GetLastAbsTime(x, 1.0f, 0.01f), 0.5f);
  frSelect selection;
  ops->SelectAbsKey(x, 1.0f, 0.01f, &selection);
  EXPECT_EQ(selection.Count(), 2);  // rows 0 and 4 have a point at 1
}

// Both key forms written and read back; the older forms (curve points of
// three reals up to version 200, matrix keys of 13 reals up to 8 and one
// more below 5); a row outside 0 ... 6 raises 12; a point not later than
// the one before it in its row is dropped and points go to their row's
// run whatever their order.
TEST_F(XformTrackTest, KeysInFiles) {
  auBeXform* curve = CurveTrack(kXtEuler, kTrackRefCurveCounts, kTrackRefCurvePoints,
                                static_cast<INT32>(std::size(kTrackRefCurvePoints)));
  const std::string text = WrittenText([&](WriteArgs* wr) { curve->KeyOps()->WriteKeys(curve, wr); });
  const INT32 none[7] = {};
  auBeXform* copy = CurveTrack(kXtEuler, none, nullptr, 0);
  EXPECT_EQ(ReadKeysText(copy, text, 201), 0) << text;
  ExpectPoints(Points(copy), kTrackRefCurvePoints, std::size(kTrackRefCurvePoints), 0, "read back");
  EXPECT_EQ(Counts(copy),
            std::vector<INT32>(std::begin(kTrackRefCurveCounts), std::end(kTrackRefCurveCounts)));

  auBeXform* old = CurveTrack(kXtEuler, none, nullptr, 0);
  EXPECT_EQ(ReadKeysText(old, "keys { 3 { 0 0 1 2 0 1 5 6 6 0 1 0 } };", 200), 0);
  const std::vector<mdCurvePt> points = Points(old);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].dv2dt, 2.0f);
  EXPECT_EQ(points[1].v, 5.0f);
  EXPECT_EQ(points[1].dv2dt, 6.0f);
  EXPECT_EQ(Counts(old), (std::vector<INT32>{2, 0, 0, 0, 0, 0, 1}));

  auBeXform* damaged = CurveTrack(kXtEuler, none, nullptr, 0);
  EXPECT_EQ(ReadKeysText(damaged, "keys { 1 { 7 0 1 2 3 } };", 201), exErrFileCorrupt);
  EXPECT_EQ(ReadKeysText(damaged, "keys { 1 { -1 0 1 2 3 } };", 201), exErrFileCorrupt);
  auBeXform* reordered = CurveTrack(kXtEuler, none, nullptr, 0);
  EXPECT_EQ(
      ReadKeysText(reordered, "keys { 5 { 3 1 10 0 0 0 0 1 0 0 3 1 11 0 0 0 0.5 2 0 0 0 0.5 3 0 0 } };", 201),
      0);
  EXPECT_EQ(Counts(reordered), (std::vector<INT32>{2, 0, 0, 1, 0, 0, 0}));
  const std::vector<mdCurvePt> r = Points(reordered);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].v, 1.0f);
  EXPECT_EQ(r[1].v, 2.0f);
  EXPECT_EQ(r[2].v, 10.0f);

  auBeXform* matrices = MatrixTrack(kTrackRefTiltKeys);
  const std::string matrixText =
      WrittenText([&](WriteArgs* wr) { matrices->KeyOps()->WriteKeys(matrices, wr); });
  auBeXform* back = NewTrack();
  EXPECT_EQ(ReadKeysText(back, matrixText, 201), 0) << matrixText;
  ASSERT_EQ(back->KeyOps()->GetNumKeys(back), static_cast<INT32>(std::size(kTrackRefTiltKeys)));
  for (INT32 i = 0; i < back->KeyOps()->GetNumKeys(back); ++i) {
    mdXformKey k{};
    back->KeyOps()->GetKey(back, i, &k);
    EXPECT_EQ(k.t, kTrackRefTiltKeys[i].t);
    ExpectMatrix(k.mat, kTrackRefTiltKeys[i].mat, "key " + std::to_string(i));
  }
  const std::string flat = "keys { 2 { 0 1 0 0 0 1 0 0 0 1 4 5 6  1 2 0 0 0 2 0 0 0 2 7 8 9 } };";
  const std::string padded = "keys { 2 { 0 1 0 0 0 1 0 0 0 1 4 5 6 99  1 2 0 0 0 2 0 0 0 2 7 8 9 99 } };";
  for (const auto& [version, keys] : {std::pair{8u, flat}, std::pair{4u, padded}}) {
    auBeXform* older = NewTrack();
    EXPECT_EQ(ReadKeysText(older, keys, version), 0) << version;
    ASSERT_EQ(older->KeyOps()->GetNumKeys(older), 2) << version;
    mdXformKey k{};
    older->KeyOps()->GetKey(older, 1, &k);
    EXPECT_EQ(k.t, 1.0f);
    EXPECT_EQ(k.mat.mXX, 2.0f);
    EXPECT_EQ(k.mat.mZ, 9.0f);
  }
}

// A behaviour with a matrix track and a curve track saved as a .bvr file
// reads back with its keys, its points and their rows.
TEST_F(XformTrackTest, SavedTreeReadsBack) {
  host_->Ops()->LoadScriptTypes(host_, host_->pool);
  auto* top = NewUnit<auBehavior>("auBehavior");
  top->BeOps()->SetBehaviorName(top, "Walk", "Man");
  auBeXform* matrices = NewTrack(top);
  for (const TrackRefMatrixKey& k : kTrackRefTiltKeys) {
    fxMat4 m;
    std::memcpy(&m, k.mat, sizeof m);
    matrices->XformOps()->AddXformKey(matrices, k.t, &m);
  }
  auBeXform* curve = NewTrack(top);
  curve->BeOps()->SetBehaviorName(curve, "Walk", "Arm");
  for (const TrackRefMatrixKey& k : kTrackRefSpinKeys) {
    fxMat4 m;
    std::memcpy(&m, k.mat, sizeof m);
    curve->XformOps()->AddXformKey(curve, k.t, &m);
  }
  curve->XformOps()->ConvertToCurve(curve, kXtEuler, TRUE, 0.5f);
  ASSERT_TRUE(curve->IsCurveTrack());
  EXPECT_EQ(RaisedCode([&] { top->BeOps()->SaveTo(top, "K:\\xform.bvr", FALSE, TRUE); }), 0);
  std::ifstream file(dir_ / "xform.bvr", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(text.find("fileVersion 201;"), std::string::npos) << text;

  frObject* read = nullptr;
  EXPECT_EQ(ReadUnitFile(host_, "K:\\xform.bvr", kBehaviorFileKind, kBehaviorFileLowestVersion,
                         kBehaviorFileVersion, &read),
            0);
  ASSERT_NE(read, nullptr);
  made_.push_back(read);
  frObject* first = read->Ops()->GetDownObj(read);
  ASSERT_TRUE(auBeXform::IsXformUnit(first));
  frObject* second = first->Ops()->GetRightObj(first);
  ASSERT_TRUE(auBeXform::IsXformUnit(second));
  auto* readMatrices = static_cast<auBeXform*>(first);
  auto* readCurve = static_cast<auBeXform*>(second);
  EXPECT_FALSE(readMatrices->IsCurveTrack());
  EXPECT_EQ(readMatrices->KeyOps()->GetNumKeys(readMatrices),
            static_cast<INT32>(std::size(kTrackRefTiltKeys)));
  ASSERT_TRUE(readCurve->IsCurveTrack());
  EXPECT_EQ(readCurve->XformOps()->GetCurveType(readCurve), kXtEuler);
  EXPECT_EQ(Counts(readCurve), Counts(curve));
  ExpectPoints(Points(readCurve), Points(curve).data(), Points(curve).size(), 1e-4f, "read back");
}

// An empty track whose only child is another transform track is written as
// that child alone; attached under a track without a right neighbour, a
// track becomes its first child.
TEST_F(XformTrackTest, TreeRules) {
  host_->Ops()->LoadScriptTypes(host_, host_->pool);
  auto* top = NewUnit<auBehavior>("auBehavior");
  auBeXform* empty = NewTrack(top);
  auBeXform* child = NewTrack(empty);
  child->Ops()->SetName(child, "Inner");
  const fxMat4 identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  child->XformOps()->AddXformKey(child, 0.5f, &identity);
  const std::string text = WrittenText([&](WriteArgs* wr) { empty->Ops()->HWrite(empty, wr); });
  EXPECT_NE(text.find("Inner"), std::string::npos) << text;
  EXPECT_EQ(text.find("WalkMan"), std::string::npos) << text;

  auBeXform* second = NewTrack();
  made_.pop_back();  // disposed with the tree it joins
  attachInfo under{empty, nullptr};
  second->Ops()->Attach(second, &under);
  EXPECT_EQ(empty->Ops()->GetDownObj(empty), second);
  EXPECT_EQ(second->Ops()->GetRightObj(second), child);
  const std::string alone = WrittenText([&](WriteArgs* wr) { empty->Ops()->HWrite(empty, wr); });
  EXPECT_NE(alone.find("WalkMan"), std::string::npos) << alone;
}

// Set frame on a curve track: within range the nearest point of each row is
// replaced and the count stays; beyond it a point goes into every row; one
// undo step each. Delete frame removes the points within range.
TEST_F(XformTrackTest, SetAndDeleteFrameOnCurves) {
  auto* man = NewUnit<auGeometry>("auGroup");
  man->Ops()->SetName(man, "Man");
  const fxMat4 placed{2, 0, 0, 0, 2, 0, 0, 0, 2, 5, 6, 7};
  man->GeoOps()->SetRelMatrix(man, &placed);
  auBeXform* x = CurveTrack(kXtEuler, kTrackRefCurveCounts, kTrackRefCurvePoints,
                            static_cast<INT32>(std::size(kTrackRefCurvePoints)));
  const INT32 n = x->KeyOps()->GetNumKeys(x);
  KeyframeParms on{man, 1.02f, 0.05f};
  x->Ops()->HandleMessage(x, auMsgSetFrame, kPartCurve, 0, &on);
  EXPECT_EQ(x->KeyOps()->GetNumKeys(x), n);
  EXPECT_EQ(x->GetCurvePt(1).v, 0.0f);  // row 0's point at 1: X-angle 0
  EXPECT_EQ(x->GetCurvePt(1).t, 1.0f);
  history_->Undo();
  ExpectPoints(Points(x), kTrackRefCurvePoints, std::size(kTrackRefCurvePoints), 0, "undone");

  KeyframeParms away{man, 1.75f, 0.05f};
  x->Ops()->HandleMessage(x, auMsgSetFrame, kPartCurve, 4, &away);
  EXPECT_EQ(x->KeyOps()->GetNumKeys(x), n + 1);
  EXPECT_EQ(x->XformOps()->GetNumCurvePts(x, 4), kTrackRefCurveCounts[4] + 1);
  const INT32 added = x->XformOps()->GetCurveStart(x, 4) + 3;
  EXPECT_EQ(x->GetCurvePt(added).t, 1.75f);
  EXPECT_EQ(x->GetCurvePt(added).v, 6.0f);
  x->Ops()->HandleMessage(x, auMsgDelFrame, kPartObject, 0, &away);
  EXPECT_EQ(x->KeyOps()->GetNumKeys(x), n);
  history_->Undo();
  history_->Undo();
  ExpectPoints(Points(x), kTrackRefCurvePoints, std::size(kTrackRefCurvePoints), 0, "undone twice");
}

// The key clip of a curve track carries its curve type: pasted into a track
// of another form the keys are dropped with the message, into a curve track
// of its type they are inserted in their rows.
TEST_F(XformTrackTest, PasteChecksTheCurveType) {
  auBeXform* source = CurveTrack(kXtEuler, kTrackRefCurveCounts, kTrackRefCurvePoints,
                                 static_cast<INT32>(std::size(kTrackRefCurvePoints)));
  const std::string clip = WrittenText([&](WriteArgs* wr) {
    CopyKeyRec rec{wr, nullptr, 0};
    source->KeyOps()->UICopyKey(source, 0, &rec);
    source->KeyOps()->UICopyKey(source, 9, &rec);
    wr->theFile->vtbl->EndList(wr->theFile);
    wr->theFile->vtbl->EndBlock(wr->theFile);
  });
  ASSERT_NE(clip.find("CurveType"), std::string::npos) << clip;
  const size_t open = clip.rfind('{', clip.find("CurveType"));
  std::ofstream(dir_ / "clip.txt", std::ios::binary) << clip.substr(open, clip.find('}', open) - open + 1);
  auto paste = [&](auBeXform* into, frSelect* selection) {
    trText in(host_);
    return RaisedCode([&] {
      in.OpenRead("K:\\clip.txt");
      ReadArgs args{&in, host_->pool, nullptr, 0};
      into->KeyOps()->PasteKeys(into, &args, selection, 1.0f, 1.0f);
    });
  };
  HostOutputRecorder output;
  auBeXform* matrices = MatrixTrack(kTrackRefTiltKeys);
  frSelect selection;
  EXPECT_EQ(paste(matrices, &selection), 0);
  EXPECT_EQ(matrices->KeyOps()->GetNumKeys(matrices), static_cast<INT32>(std::size(kTrackRefTiltKeys)));
  EXPECT_EQ(output.Text(), "Track WalkMan does not match the target curve type.  It will be ignored.\n");
  const INT32 none[7] = {};
  auBeXform* other = CurveTrack(kXtAxisXYZ, none, nullptr, 0);
  EXPECT_EQ(paste(other, &selection), 0);
  EXPECT_EQ(other->KeyOps()->GetNumKeys(other), 0);
  auBeXform* same = CurveTrack(kXtEuler, none, nullptr, 0);
  EXPECT_EQ(paste(same, &selection), 0);
  EXPECT_EQ(Counts(same), (std::vector<INT32>{1, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(same->GetCurvePt(0).t, kTrackRefCurvePoints[0].t + 1.0f);
  EXPECT_EQ(same->GetCurvePt(1).v, kTrackRefCurvePoints[9].v);
  EXPECT_EQ(selection.Count(), 2);
}

// Scale normalisation: matrix keys lose their scale; a curve track's scale
// row becomes (0, 1) and (1, 1), from one point as from several.
TEST_F(XformTrackTest, SetScaleIdent) {
  auto* root = NewUnit<auGeometry>("auGroup");
  const TrackRefMatrixKey keys[] = {{0, {2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 2, 3}}};
  auBeXform* m = MatrixTrack(keys);
  m->XformOps()->SetScaleIdent(m, root, root, 3.0f);
  mdXformKey k{};
  m->KeyOps()->GetKey(m, 0, &k);
  EXPECT_EQ(k.mat.mXX, 1.0f);
  EXPECT_EQ(k.mat.mZZ, 1.0f);
  EXPECT_EQ(k.mat.mZ, 3.0f);

  const INT32 counts[7] = {1, 1, 1, 1, 1, 1, 1};
  const mdCurvePt points[7] = {{0, 1, 0, 0}, {0, 2, 0, 0}, {0, 3, 0, 0},   {0, 4, 1, 1},
                               {0, 5, 0, 0}, {0, 6, 0, 0}, {0.5f, 2, 0, 0}};
  auBeXform* c = CurveTrack(kXtEuler, counts, points, 7);
  c->XformOps()->SetScaleIdent(c, root, root, 3.0f);
  EXPECT_EQ(Counts(c), (std::vector<INT32>{1, 1, 1, 1, 1, 1, 2}));
  const std::vector<mdCurvePt> got = Points(c);
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[3].v, 4.0f);
  EXPECT_EQ(got[6].t, 0.0f);
  EXPECT_EQ(got[6].v, 1.0f);
  EXPECT_EQ(got[7].t, 1.0f);
  EXPECT_EQ(got[7].v, 1.0f);
}

TEST_F(XformTrackTest, GroupNameIsOneUndoStep) {
  auBeXform* x = NewTrack();
  CHAR name[auGroupNameChars + 1];
  x->XformOps()->UISetGroup(x, "Arms");
  x->XformOps()->GetGroup(x, name);
  EXPECT_STREQ(name, "Arms");
  history_->Undo();
  x->XformOps()->GetGroup(x, name);
  EXPECT_STREQ(name, "");
}

}  // namespace auBeXformTest
