// The time-warp track unit on real units of a builder host: a new warp is
// the identity (every time maps to itself, both ways), the curve's root
// within 0.001 (two points at one time answer that time), moves kept within
// 0.002 and 0.998 as one undo step, set frame adding a point on the curve,
// curve points in files (three reals a point up to version 200) and a
// behaviour file read back without the identity's points, and flattening
// the warp into its behaviour's keys.
#include "frame/auBeWarp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/spClassTable.h"
#include "core/scene/behaviors/BeWarp.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/UnitFileText.h"
#include "frame/auClassOps.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"
#include "support/TestHost.h"

namespace {

class WarpTrackTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aubewarp-", &dir_);
    ASSERT_NE(host_, nullptr);
    history_ = host_->undoHistory;
    history_->SetLimit(-1);
    classes_ = host_->GetSpClassTable();
    host_->Ops()->LoadScriptTypes(host_, host_->pool);  // the units' fields, for their files
  }
  void TearDown() override {
    if (history_) history_->Clear();
    for (auto o = made_.rbegin(); o != made_.rend(); ++o) (*o)->Ops()->HDispose(*o);
    CloseHostInFolder(host_, dir_);
  }

  spClass* Find(const CHAR* name) { return classes_->Ops()->FindClassByName(classes_, name); }
  // A behaviour unit "WalkMan" of the class and time base under parent
  // (null: a new top behaviour, disposed at the end).
  template <typename T = auBehavior>
  T* NewBehavior(const CHAR* cls, REAL timeBase, frObject* parent = nullptr) {
    auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(Find(cls)), parent, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (!unit) return nullptr;
    if (!parent) made_.push_back(unit);
    auto* b = static_cast<auBehavior*>(unit);
    b->BeOps()->SetBehaviorName(b, "Walk", "Man");
    b->BeOps()->SetTimeBase(b, timeBase);
    return static_cast<T*>(b);
  }
  auBeWarp* NewWarp(REAL timeBase = 1.0f, frObject* parent = nullptr) {
    return NewBehavior<auBeWarp>("auBeWarp", timeBase, parent);
  }
  // A warp holding just these points.
  auBeWarp* WarpOf(const std::vector<mdCurvePt>& points, REAL timeBase = 1.0f, frObject* parent = nullptr) {
    auBeWarp* w = NewWarp(timeBase, parent);
    w->KeyOps()->ClearBehavior(w);
    for (const mdCurvePt& p : points) w->KeyOps()->AppendKey(w, &p);
    return w;
  }
  static std::vector<mdCurvePt> Points(auBeWarp* w) {
    std::vector<mdCurvePt> out;
    for (INT32 i = 0; i < w->KeyOps()->GetNumKeys(w); ++i) {
      mdCurvePt p{};
      w->KeyOps()->GetKey(w, i, &p);
      out.push_back(p);
    }
    return out;
  }
  // Reads a keys statement as a file of the version holds it (0: none).
  INT32 ReadKeysText(auBeKey* track, const std::string& text, UINT32 version) {
    std::ofstream(dir_ / "keys.txt", std::ios::binary) << text;
    trText in(host_);
    return RaisedCode([&] {
      in.OpenRead("K:\\keys.txt");
      in.fileVersion = version;
      ReadArgs args{&in, host_->pool, nullptr, 0};
      track->KeyOps()->ReadKeys(track, &args);
    });
  }
  INT32 UndoGroups() const {
    INT32 n = 0;
    for (frSlistNode* g = history_->undoStack.head; g; g = g->next) ++n;
    return n;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = nullptr;
  spClassTable* classes_ = nullptr;
  std::vector<frObject*> made_;
};

void ExpectPoint(const mdCurvePt& got, const mdCurvePt& want, const char* what) {
  EXPECT_FLOAT_EQ(got.t, want.t) << what;
  EXPECT_FLOAT_EQ(got.v, want.v) << what;
  EXPECT_FLOAT_EQ(got.dvdt, want.dvdt) << what;
  EXPECT_FLOAT_EQ(got.dv2dt, want.dv2dt) << what;
}

// A new warp holds (0, 0) and (1, 1) with slopes 1 on a curve track, has no
// length, and maps every time to itself both ways (from 1 on, unchanged).
TEST_F(WarpTrackTest, ANewWarpIsTheIdentity) {
  auBeWarp* w = NewWarp(2.0f);
  const std::vector<mdCurvePt> points = Points(w);
  ASSERT_EQ(points.size(), 2u);
  ExpectPoint(points[0], {0, 0, 1, 1}, "first");
  ExpectPoint(points[1], {1, 1, 1, 1}, "last");
  EXPECT_TRUE(w->GetMdBehavior()->BeGetFlag(BF_CURVE));
  EXPECT_TRUE(w->GetMdBehavior()->BeGetFlag(BF_CURVE50));
  EXPECT_EQ(w->KeyOps()->GetKeySize(w), 16);
  EXPECT_EQ(w->KeyOps()->GetMaxAbsTime(w, TRUE), 0.0f);
  EXPECT_EQ(w->trackHeight, 0);
  const auBeWarpMethods* ops = w->WarpOps();
  for (REAL t : {0.0f, 0.1f, 0.5f, 0.77f, 1.0f, 1.3f, 1.9f, 2.0f, 3.0f}) {
    EXPECT_NEAR(ops->RealToWarpTime(w, t), t, 1e-5f) << t;
    EXPECT_NEAR(ops->WarpToRealTime(w, t), t, 2.0f * 0.001f) << t;
  }
  EXPECT_NEAR(ops->FindCurveRoot(w, 0.5f), 0.5f, 0.001f);
  EXPECT_EQ(ops->FindCurveRoot(w, -0.5f), 0.0f);
  EXPECT_EQ(ops->FindCurveRoot(w, 1.5f), 1.5f);
}

// The root of a bent curve: its value within a few thousandths (the search
// stops within 0.001 of the value, or steps 0.001 past it where the curve
// is steep); a value no point exceeds answers 1; two bracketing points
// at one time answer that time.
TEST_F(WarpTrackTest, TheCurveRoot) {
  auBeWarp* w = WarpOf({{0, 0, 0, 0}, {0.6f, 0.3f, 1, 1}, {1, 1, 0, 0}});
  const auBeWarpMethods* ops = w->WarpOps();
  for (REAL v : {0.05f, 0.2f, 0.3f, 0.45f, 0.9f}) {
    const REAL t = ops->FindCurveRoot(w, v);
    EXPECT_NEAR(w->KeyOps()->GetCurveValue(w, 0, t), v, 0.003f) << v;
  }
  auBeWarp* low = WarpOf({{0, 0, 1, 1}, {1, 0.8f, 1, 1}});
  EXPECT_EQ(low->WarpOps()->FindCurveRoot(low, 0.9f), 1.0f);
  auBeWarp* jump = WarpOf({{0, 0, 1, 1}, {0.5f, 0.2f, 0, 0}, {0.5f, 0.8f, 0, 0}, {1, 1, 1, 1}});
  for (REAL v : {0.3f, 0.5f, 0.79f}) EXPECT_EQ(jump->WarpOps()->FindCurveRoot(jump, v), 0.5f) << v;
}

// A point's move is cut to end at 0.998 or 0.002 (zero stays zero), as one
// undo step; the caller's record keeps its values.
TEST_F(WarpTrackTest, MovesStayInsideTheInterval) {
  struct Case {
    REAL deltaT;  // seconds (time base 2)
    REAL t;       // the second point's relative time afterwards
  };
  const Case cases[] = {{0.4f, 0.998f}, {-2.0f, 0.002f}, {0.0f, 0.9f}, {0.1f, 0.95f}};
  for (const Case& k : cases) {
    auBeWarp* w = WarpOf({{0, 0, 1, 1}, {0.9f, 0.9f, 1, 1}, {1, 1, 1, 1}}, 2.0f);
    XformKeyRec rec{nullptr, -1, 0, k.deltaT, 0.0f};
    const INT32 groups = UndoGroups();
    w->Ops()->HandleMessage(w, auMsgTransformKey, kPartKey, 1, &rec);
    EXPECT_NEAR(Points(w)[1].t, k.t, 1e-5f) << k.deltaT;
    EXPECT_EQ(rec.deltaT, k.deltaT);
    EXPECT_EQ(UndoGroups(), groups + 1) << k.deltaT;
    history_->Undo();
    EXPECT_NEAR(Points(w)[1].t, 0.9f, 1e-5f) << k.deltaT;
  }
}

// Set frame at a time no point is near adds the point (root, time) on the
// present curve as one undo step; near a point it adds nothing; messages
// 32 and 33 do nothing.
TEST_F(WarpTrackTest, SetFrameAddsAPointOnTheCurve) {
  auBeWarp* w = WarpOf({{0, 0, 0, 0}, {1, 1, 0, 0}}, 2.0f);
  const REAL before = w->KeyOps()->GetCurveValue(w, 0, 0.3f);
  KeyframeParms parms{nullptr, 2.0f * 0.25f, 0.05f};
  w->KeyOps()->UISetFrame(w, kPartObject, 0, &parms);
  std::vector<mdCurvePt> points = Points(w);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_NEAR(points[1].v, 0.25f, 1e-6f);
  EXPECT_NEAR(w->KeyOps()->GetCurveValue(w, 0, points[1].t), 0.25f, 1e-6f);
  EXPECT_NEAR(points[1].t, w->WarpOps()->FindCurveRoot(w, 0.25f), 0.002f);
  EXPECT_EQ(UndoGroups(), 1);
  KeyframeParms near{nullptr, 2.0f * 0.251f, 0.05f};
  w->KeyOps()->UISetFrame(w, kPartObject, 0, &near);
  EXPECT_EQ(Points(w).size(), 3u);
  history_->Undo();
  EXPECT_EQ(Points(w).size(), 2u);
  EXPECT_EQ(w->KeyOps()->GetCurveValue(w, 0, 0.3f), before);
  for (INT32 message : {auMsgSetFrame, auMsgDelFrame})
    w->Ops()->HandleMessage(w, message, kPartObject, 0, &parms);
  EXPECT_EQ(Points(w).size(), 2u);
}

// Three points written read back as three; a file of version 200 holds
// three reals a point (the second slope is the first); a behaviour file
// reads back its points without the new warp's identity.
TEST_F(WarpTrackTest, PointsInFiles) {
  const std::vector<mdCurvePt> three = {{0, 0, 0.5f, 1.5f}, {0.4f, 0.6f, 2, 3}, {1, 1, 0.25f, 0.75f}};
  auto* top = NewBehavior("auBehavior", 3.0f);
  auBeWarp* w = WarpOf(three, 3.0f, top);
  w->trackHeight = 40;
  EXPECT_EQ(RaisedCode([&] { top->BeOps()->SaveTo(top, "K:\\warp.bvr", FALSE, TRUE); }), 0);
  frObject* read = nullptr;
  EXPECT_EQ(ReadUnitFile(host_, "K:\\warp.bvr", kBehaviorFileKind, kBehaviorFileLowestVersion,
                         kBehaviorFileVersion, &read),
            0);
  ASSERT_NE(read, nullptr);
  made_.push_back(read);
  frObject* child = read->Ops()->GetDownObj(read);
  ASSERT_TRUE(auBeWarp::IsWarpUnit(child));
  auto* back = static_cast<auBeWarp*>(child);
  const std::vector<mdCurvePt> points = Points(back);
  ASSERT_EQ(points.size(), 3u);
  for (size_t i = 0; i < 3; ++i) ExpectPoint(points[i], three[i], "read back");
  EXPECT_EQ(back->trackHeight, 40);
  EXPECT_TRUE(back->GetMdBehavior()->BeGetFlag(BF_CURVE));
  EXPECT_TRUE(back->GetMdBehavior()->BeGetFlag(BF_CURVE50));

  const std::string keys = "keys { 3, { 0, 0, 0.5, 0.4, 0.6, 2, 1, 1, 0.25 } };";
  for (UINT32 version : {200u, 5u}) {
    auBeWarp* old = WarpOf({});
    EXPECT_EQ(ReadKeysText(old, keys, version), 0) << version;
    const std::vector<mdCurvePt> got = Points(old);
    ASSERT_EQ(got.size(), 3u) << version;
    ExpectPoint(got[1], {0.4f, 0.6f, 2, 2}, "version 200");
  }
}

// Flattening moves every key of the warp's behaviour (the warp's own points
// too) to the root of its time on the warp as it stood.
TEST_F(WarpTrackTest, FlattenMovesKeysToTheRoots) {
  auto* top = NewBehavior("auBehavior", 1.0f);
  auBeWarp* w = WarpOf({{0, 0, 0, 0}, {1, 1, 0, 0}}, 1.0f, top);
  auto* tex = NewBehavior<auBeKey>("auBeTexture", 1.0f, top);
  for (const mdTextureKey k : {mdTextureKey{0.1f, 1}, mdTextureKey{0.5f, 2}, mdTextureKey{0.8f, 3}})
    tex->KeyOps()->AppendKey(tex, &k);
  std::vector<REAL> roots;
  for (REAL t : {0.1f, 0.5f, 0.8f}) roots.push_back(w->WarpOps()->FindCurveRoot(w, t));
  w->WarpOps()->Flatten(w);
  for (INT32 i = 0; i < 3; ++i) {
    mdTextureKey k{};
    tex->KeyOps()->GetKey(tex, i, &k);
    EXPECT_EQ(k.t, roots[static_cast<size_t>(i)]) << i;
  }
  EXPECT_GT(roots[0], 0.1f);  // the ease-in curve is slow at first: its root lies later
  EXPECT_EQ(Points(w)[1].t, 1.0f);
}

}  // namespace
