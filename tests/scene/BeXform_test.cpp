// BeXform: the class as registered, the pose at a time from matrix keys
// (with the state's merged keys, interpolation and the disabled track) and
// from curve channels against the values of bexform_reference.py, heading
// mode on the script stack, the compressed key records byte for byte and
// their decoding, web marking, and stream slices of both forms read back.
#include "core/scene/behaviors/BeXform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/PoolTestKit.h"
#include "core/math/fxAxisAmount.h"
#include "core/math/fxMat4Interp.h"
#include "core/math/fxPacked.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeXformCompress.h"
#include "core/spHandleTestKit.h"
#include "scene/SceneRowsKit.h"
#include "script/ScriptSvc.h"
#include "support/ByteStream.h"

namespace {

#include "BeXformReference.inc"
#include "support/TestMatrices.h"

// A state for the track to read: relTime and the start pose, and a key
// search that merges nothing (or, with `merge`, offers a closer next key
// as a compound behaviour would). It records what the track asked.
struct XformFakeState {
  BeState state{};
  fxMat4 behaveMat = fxIdentityMat4;
  mdXformKey merged{};  // the key offered with `merge`
  BOOL merge = FALSE;
  BOOL raise = FALSE;  // the search raises 9
  INT32 searches = 0;
  REAL searchTime = -5;  // relTime during the last search
  std::string geomName;
};

XformFakeState* XformStateOf(BeState* s) { return reinterpret_cast<XformFakeState*>(s); }

void XformFakeGetKeyPair(BeState* s, BeKeyPair* pair) {
  XformFakeState* f = XformStateOf(s);
  ++f->searches;
  f->searchTime = s->relTime;
  f->geomName = pair->geomName.get();
  if (f->raise) {
    exTHROW(exErrSyntax);
    return;
  }
  if (f->merge && f->merged.t < pair->time2 && f->merged.t > s->relTime) {
    pair->key2 = &f->merged;
    pair->time2 = f->merged.t;
  }
}

const BeStateMethods* XformFakeStateMethods() {
  static const BeStateMethods* table = [] {
    BeStateMethods t{};
    static_cast<spHandleMethods&>(t) = *spHandle::Methods();
    t.GetKeyPair = XformFakeGetKeyPair;
    return MakeStaticTable(t);
  }();
  return table;
}

void XformInitState(XformFakeState& f, REAL relTime) {
  f.state.vtbl = XformFakeStateMethods();
  f.state.relTime = relTime;
  f.state.hBehaveMat = &f.behaveMat;
  f.state.interpVars.t = -1;
}

fxMat4 XformTurn(REAL ax, REAL ay, REAL az, REAL degrees, REAL x, REAL y, REAL z) {
  const REAL len = std::sqrt(ax * ax + ay * ay + az * az);
  const fxVect3 v = {ax / len * degrees, ay / len * degrees, az / len * degrees};
  fxMat4 m;
  fxAxisAngleToMat4(v, m);
  m.mX = x;
  m.mY = y;
  m.mZ = z;
  return m;
}

void XformExpectMatNear(const fxMat4& a, const fxMat4& b, REAL tolerance) {
  for (INT32 i = 0; i < 12; ++i) EXPECT_NEAR((&a.mXX)[i], (&b.mXX)[i], tolerance) << "entry " << i;
}

class BeXformTest : public testing::Test {
 protected:
  BeXformTest() {
    LoadProgramLayouts(h_.host());
    spClassTable* t = h_.classes();
    t->Ops()->AddClass(t, ObjectClass());
    t->Ops()->AddClass(t, BehaviorClass());
    t->Ops()->AddClass(t, BeKeyClass());
    t->Ops()->AddClass(t, BeXformClass());
  }

  BeXform* NewTrack() { return static_cast<BeXform*>(NewObject(BeXformClass(), pool_)); }

  // A matrix track holding the keys.
  BeXform* KeyTrack(const std::vector<mdXformKey>& keys) {
    BeXform* track = NewTrack();
    uArray* a = track->hKeys;
    track->hKeys = a->Ops()->AddElems(a, keys.data(), static_cast<INT32>(keys.size()), nullptr);
    return track;
  }

  // A curve track with the reference channels 0 to 5 and the scale channel.
  BeXform* CurveTrack(INT16 curveType, const mdCurvePt* scale, INT16 scaleCount) {
    BeXform* track = NewTrack();
    track->hKeys->vtbl->Release(track->hKeys);
    uArray* a = NewArray(uArrayClassDesc(), pool_, 8, sizeof(mdCurvePt), 0);
    a = a->Ops()->AddElems(a, kRefChannels, std::size(kRefChannels), nullptr);
    a = a->Ops()->AddElems(a, scale, scaleCount, nullptr);
    track->hKeys = a;
    track->BeSetFlag(BF_CURVE | BF_CURVE50);
    track->curve.curveType = curveType;
    for (INT32 c = 0; c < 6; ++c) track->curve.trackCounts[c] = kRefChannelCounts[c];
    track->curve.trackCounts[6] = scaleCount;
    return track;
  }

  std::vector<mdXformKey> Keys(BeXform* track) {
    std::vector<mdXformKey> keys;
    if (uArray* a = track->hKeys)
      for (INT32 i = 0; i < a->numElems; ++i)
        keys.push_back(*static_cast<mdXformKey*>(a->Ops()->GetElemPtr(a, i)));
    return keys;
  }

  std::vector<mdCurvePt> Points(BeXform* track) {
    std::vector<mdCurvePt> points;
    if (uArray* a = track->hKeys)
      for (INT32 i = 0; i < a->numElems; ++i) points.push_back(BeXform::CurvePointAt(a, i));
    return points;
  }

  HandleHost h_;
  Pool* pool_ = h_.NewPool();
};

TEST_F(BeXformTest, ClassAsRegistered) {
  spClass* cls = BeXformClass();
  EXPECT_STREQ(cls->className.get(), "BeXform");
  EXPECT_STREQ(cls->superName.get(), "BeKey");
  EXPECT_EQ(cls->instanceSize, 84u);
  EXPECT_EQ(sizeof(mdCurveHdr), 16u);
  static constexpr GUID kGuid = {
      0x2EF227A4, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
  ASSERT_NE(cls->guid.get(), nullptr);
  EXPECT_EQ(std::memcmp(cls->guid.get(), &kGuid, sizeof(GUID)), 0);

  UINT32 slots = 0;
  ASSERT_TRUE(MethodTableSlots(cls->MethodTable(), &slots));
  EXPECT_EQ(slots, 65u);
  const char* const kOwn[] = {"SetRelMat", "SetHeadingRelMat",   "InterpKeys",   "KeyToMat4",
                              "GetNthMat", "ReadCompressedKeys", "CompressKeys", "InterpCurves"};
  for (INT32 i = 0; i < 8; ++i) EXPECT_STREQ(spSlotList<BeXformMethods>::Infos()[57 + i].name, kOwn[i]);
  const BeXformMethods* ops = BeXform::Methods();
  EXPECT_EQ(ops->GetKeySize, &BeXform::GetKeySize);
  EXPECT_EQ(ops->Load, &BeXform::Load);
  EXPECT_EQ(ops->ReadStream, &BeXform::ReadStream);
  EXPECT_EQ(ops->Init, BeKey::Methods()->Init);
  EXPECT_EQ(ops->GetKeyPair, BeKey::Methods()->GetKeyPair);

  INT32 count = 0;
  const spClassEntry* rows = SceneClassList(&count);
  INT32 row = -1;
  for (INT32 i = 0; i < count; ++i)
    if (std::strcmp(rows[i].name, "BeXform") == 0) row = i;
  ASSERT_GE(row, 0);
  EXPECT_EQ(SceneClassDescriptor(row), cls);

  // A new track holds an empty array of 52-byte keys.
  BeXform* track = NewTrack();
  EXPECT_EQ(track->Ops()->GetKeySize(track), 52);
  ASSERT_NE(track->hKeys.get(), nullptr);
  EXPECT_EQ(track->hKeys->elemSize, 52);
  EXPECT_EQ(track->patchBeXform.get(), nullptr);
  track->vtbl->Release(track);
}

// Matrix keys at 0.2 (a) and 0.6 (b): the pose and the result at each time,
// with the state's key search merging a key at 0.3 (c) where asked.
TEST_F(BeXformTest, PoseFromMatrixKeys) {
  const fxMat4 a = XformTurn(0, 0, 1, 30, 1, 2, 3);
  const fxMat4 b = XformTurn(1, 1, 0, 90, -4, 0, 8);
  const fxMat4 c = TestTranslation(7, 7, 7);
  fxMat4 half;
  fxMat4Interp(a, b, 0.5f, half);
  fxMat4 towardC;
  fxMat4Interp(a, c, 0.5f, towardC);
  const fxMat4 untouched = TestTranslation(99, 99, 99);

  struct {
    const char* name;
    BOOL keys;
    UINT32 flags;  // beFlags to set (BF_INTERP is set by Init)
    UINT32 clear;  // beFlags to clear
    BOOL merge;
    REAL relTime;
    INT32 result;
    fxMat4 pose;
    REAL searchTime;
  } const cases[] = {
      {"between", TRUE, 0, 0, FALSE, 0.4f, 0, half, 0.4f},
      {"at a key", TRUE, 0, 0, FALSE, 0.2f, 0, a, 0.2f},
      {"before the first", TRUE, 0, 0, FALSE, 0.1f, -1, a, 0.1f},
      {"after the last", TRUE, 0, 0, FALSE, 0.9f, -1, b, 0.9f},
      {"no keys", FALSE, 0, 0, FALSE, 0.4f, -2, untouched, 0.4f},
      {"not interpolated", TRUE, 0, BF_INTERP, FALSE, 0.4f, 0, a, 0.4f},
      {"compound key", TRUE, 0, 0, TRUE, 0.25f, 0, towardC, 0.25f},
      {"disabled", TRUE, BF_AUTHDISABLE, 0, FALSE, 0.9f, -2, a, 0.0f},
      {"disabled, no keys", FALSE, BF_AUTHDISABLE, 0, FALSE, 0.9f, -2, untouched, 0.0f},
  };
  strHandle geom = 0;
  pool_->root0 = StrTable::Add(StrTableOfPool(pool_), "Hero", &geom);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    BeXform* track = k.keys ? KeyTrack({{0.2f, a}, {0.6f, b}}) : NewTrack();
    track->BeSetFlag(k.flags);
    track->BeResetFlag(k.clear);
    track->geomTag = geom;
    XformFakeState f;
    XformInitState(f, k.relTime);
    f.merge = k.merge;
    f.merged = {0.3f, c};
    fxMat4 m = untouched;
    EXPECT_EQ(track->Ops()->SetRelMat(track, &f.state, &m), k.result);
    XformExpectMatNear(m, k.pose, 1e-5f);
    EXPECT_EQ(f.searches, 1);
    EXPECT_EQ(f.searchTime, k.searchTime);
    EXPECT_EQ(f.state.relTime, k.relTime);  // restored after a disabled search
    EXPECT_EQ(f.geomName, "Hero");
    track->vtbl->Release(track);
  }
}

// The curve channels evaluated for three Euler orders, an order with a
// skipped axis and the axis-angle form, against the double-precision values
// of bexform_reference.py: within 1e-4 (REAL arithmetic against double).
TEST_F(BeXformTest, CurvesMatchTheReference) {
  for (const RefCurveRow& row : kRefCurveRows) {
    SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(row.time));
    BeXform* track = CurveTrack(row.curveType, row.scale, row.scaleCount);
    fxMat4 m;
    EXPECT_EQ(track->Ops()->InterpCurves(track, row.time, &m), row.result);
    for (INT32 i = 0; i < 12; ++i) EXPECT_NEAR((&m.mXX)[i], row.mat[i], 1e-4f) << "entry " << i;
    track->vtbl->Release(track);
  }
}

// SetRelMat of a curve track answers InterpCurves at relTime, or at 0 when
// disabled; empty channels give the identity, and counts that run past the
// array are cut at its end.
TEST_F(BeXformTest, CurveTrackPoseAndEmptyChannels) {
  BeXform* track = CurveTrack(6, kRefScale_curve, 2);
  XformFakeState f;
  XformInitState(f, 0.45f);
  fxMat4 m, expected;
  EXPECT_EQ(track->Ops()->SetRelMat(track, &f.state, &m),
            track->Ops()->InterpCurves(track, 0.45f, &expected));
  XformExpectMatNear(m, expected, 0);
  track->BeSetFlag(BF_AUTHDISABLE);
  EXPECT_EQ(track->Ops()->SetRelMat(track, &f.state, &m), track->Ops()->InterpCurves(track, 0.0f, &expected));
  XformExpectMatNear(m, expected, 0);
  EXPECT_EQ(f.searches, 0);

  track->curve.trackCounts[3] = 30000;  // past the array: channels 3 to 6 share what is left
  EXPECT_NO_FATAL_FAILURE(track->Ops()->InterpCurves(track, 0.5f, &m));
  track->hKeys->Ops()->Clear(track->hKeys);
  for (INT16& n : track->curve.trackCounts) n = 0;
  m = TestTranslation(5, 5, 5);
  EXPECT_EQ(track->Ops()->InterpCurves(track, 0.5f, &m), -1);
  XformExpectMatNear(m, fxIdentityMat4, 0);
  track->vtbl->Release(track);
}

// Heading mode moves the geometry by the change of the track's pose since
// the last frame, starting from the pose at time 0 (hBehaveMat); a held key
// before the end only refreshes hBehaveMat, at the end the last step still
// applies. The 48-byte pose is taken from the script stack and given back,
// also when the key search raises.
TEST_F(BeXformTest, HeadingMode) {
  void* svc = nullptr;
  ASSERT_EQ(CreateScriptSvc(h_.host(), &svc), 0);
  h_.host()->SetService(spSvcSCRIPT, svc);
  auto* script = static_cast<ScriptSvc*>(svc);
  UINT8* const top = script->stackPtr;

  const fxMat4 p0 = TestTranslation(0, 0, 0);
  const fxMat4 p1 = XformTurn(0, 1, 0, 90, 10, 0, 0);
  const fxMat4 p2 = TestTranslation(10, 0, 10);
  BeXform* track = KeyTrack({{0.0f, p0}, {0.5f, p1}, {1.0f, p2}});
  XformFakeState f;
  XformInitState(f, 0);
  f.behaveMat = p0;  // ClearBehaveMat
  const fxMat4 start = TestTranslation(100, 0, 0);
  fxMat4 geom = start;

  // Half way to the first key: the geometry moves by half the first step.
  f.state.relTime = 0.25f;
  track->Ops()->SetHeadingRelMat(track, &f.state, &geom);
  fxMat4 pose;
  fxMat4Interp(p0, p1, 0.5f, pose);
  fxMat4 expected;
  fxMat4Mul(pose, start, expected);  // delta (pose x p0^-1, p0 the identity) x start
  XformExpectMatNear(geom, expected, 1e-4f);
  XformExpectMatNear(f.behaveMat, pose, 1e-6f);
  EXPECT_EQ(script->stackPtr.get(), top);

  // At the end (relTime 1.0, held at the last key) the last step applies.
  f.state.relTime = 1.0f;
  const fxMat4 before = geom;
  track->Ops()->SetHeadingRelMat(track, &f.state, &geom);
  fxMat4 delta;
  fxMat4Difference(p2, pose, delta);
  fxMat4Mul(delta, before, expected);
  XformExpectMatNear(geom, expected, 1e-4f);
  XformExpectMatNear(f.behaveMat, p2, 1e-6f);

  // A held key before the end: hBehaveMat only.
  BeXform* two = KeyTrack({{0.0f, p0}, {0.5f, p1}});
  f.state.relTime = 0.75f;
  f.behaveMat = p0;
  geom = start;
  two->Ops()->SetHeadingRelMat(two, &f.state, &geom);
  XformExpectMatNear(geom, start, 0);
  XformExpectMatNear(f.behaveMat, p1, 0);

  // An error of the search travels on; the scratch is given back.
  f.raise = TRUE;
  f.state.relTime = 0.25f;
  EXPECT_EQ(RaisedCode([&] { track->Ops()->SetHeadingRelMat(track, &f.state, &geom); }), exErrSyntax);
  EXPECT_EQ(script->stackPtr.get(), top);
  XformExpectMatNear(geom, start, 0);
  two->vtbl->Release(two);
  track->vtbl->Release(track);
}

// The scratch pose lies on the script stack while SetRelMat runs.
const UINT8* gBeXformPoseSeen = nullptr;
INT32 BeXformRecordingSetRelMat(BeXform* self, BeState* state, fxMat4* relMat) {
  gBeXformPoseSeen = reinterpret_cast<const UINT8*>(relMat);
  return BeXform::SetRelMat(self, state, relMat);
}

TEST_F(BeXformTest, HeadingPoseLivesOnTheScriptStack) {
  void* svc = nullptr;
  ASSERT_EQ(CreateScriptSvc(h_.host(), &svc), 0);
  h_.host()->SetService(spSvcSCRIPT, svc);
  auto* script = static_cast<ScriptSvc*>(svc);
  static const BeXformMethods* recording = [] {
    BeXformMethods t = *BeXform::Methods();
    t.SetRelMat = BeXformRecordingSetRelMat;
    return MakeStaticTable(t);
  }();
  BeXform* track = KeyTrack({{0.0f, fxIdentityMat4}, {1.0f, TestTranslation(1, 0, 0)}});
  track->vtbl = recording;
  XformFakeState f;
  XformInitState(f, 0.5f);
  fxMat4 geom = fxIdentityMat4;
  track->Ops()->SetHeadingRelMat(track, &f.state, &geom);
  EXPECT_EQ(gBeXformPoseSeen, script->stackPtr.get() - sizeof(fxMat4));
  EXPECT_NEAR(geom.mX, 0.5f, 1e-6f);
  track->vtbl = BeXform::Methods();
  track->vtbl->Release(track);
}

// The records of first keys, byte for byte as bexform_reference.py codes
// them, and back within the precision of their forms.
TEST_F(BeXformTest, FirstRecordsByteForByte) {
  for (const RefRecordRow& row : kRefFirstRecords) {
    SCOPED_TRACE(row.name);
    BeXformEncoder encoder;
    encoder.Reset();
    UINT8 out[kCompressedKeyMax];
    const UINT32 size = encoder.Encode(row.key, TRUE, out);
    EXPECT_EQ(std::vector<UINT8>(out, out + size), row.bytes);
    EXPECT_EQ(BeXformRecordSize(out[0]), size);
    mdXformKey back;
    EXPECT_EQ(BeXformDecodeRecord(out, size, nullptr, &back), size);
    EXPECT_EQ(BeXformDecodeRecord(out, size - 1, nullptr, &back), 0u);  // not whole
    // Rows within unit-16 precision, their Z rebuilt within sqrt(4/32768);
    // scales and positions within half-float precision.
    XformExpectMatNear(back.mat, row.key.mat, 0.012f);
  }
}

// A compressed key block: the records as the reference codes a run (every
// key against the one before it), the block shrunk to them; read back into
// an empty track. The record after the scaled key carries no rotation: its
// rows are the scaled ones brought back to unit length.
TEST_F(BeXformTest, CompressedBlockAndReadBack) {
  std::vector<mdXformKey> keys(std::begin(kRefRunKeys), std::end(kRefRunKeys));
  BeXform* track = KeyTrack(keys);
  auto* block = static_cast<UINT8*>(track->Ops()->CompressKeys(track));
  ASSERT_NE(block, nullptr);
  std::vector<UINT8> expected;
  for (const auto& r : kRefRunRecords) expected.insert(expected.end(), r.begin(), r.end());
  EXPECT_EQ(BlockHeader(block)->tag, FourCC("Cxky"));
  ASSERT_EQ(BlockHeader(block)->size, expected.size());
  EXPECT_EQ(std::vector<UINT8>(block, block + expected.size()), expected);

  BeXform* other = NewTrack();
  other->hKeys->vtbl->Release(other->hKeys);
  other->hKeys = nullptr;
  const UINT32 size = static_cast<UINT32>(expected.size());
  EXPECT_EQ(other->Ops()->ReadCompressedKeys(other, block, 2), 0u);  // shorter than the first record
  EXPECT_EQ(other->hKeys.get(), nullptr);
  EXPECT_EQ(other->Ops()->ReadCompressedKeys(other, block, size - 1), size - kRefRunRecords[6].size());
  EXPECT_EQ(other->Ops()->NumKeys(other), 6);
  other->hKeys->Ops()->Clear(other->hKeys);
  EXPECT_EQ(other->Ops()->ReadCompressedKeys(other, block, size), size);
  const std::vector<mdXformKey> back = Keys(other);
  ASSERT_EQ(back.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(back[i].t, keys[i].t, 1.0f / 32768);
    // Changes below the thresholds stay out of the records.
    XformExpectMatNear(back[i].mat, keys[i].mat, 0.02f);
  }
  // The scaled key (1.5) and the one after it without rotation: unit rows.
  EXPECT_EQ(kRefRunRecords[5][0] & kfRotation, 0);
  for (INT32 r = 0; r < 3; ++r) {
    EXPECT_NEAR(fxVect3Magnitude(back[4].mat.Row(r)), 1.5f, 0.001f);
    for (INT32 c = 0; c < 3; ++c) EXPECT_NEAR(back[5].mat.Row(r)[c], back[4].mat.Row(r)[c] / 1.5f, 1e-6f);
  }
  // Read again onto the keys held: the first decodes against the last key.
  ASSERT_EQ(kRefRunRecords[1].size(), 3u);  // key 1: the time only
  EXPECT_EQ(other->Ops()->ReadCompressedKeys(other, block + kRefRunRecords[0].size(), 3), 3u);
  EXPECT_EQ(other->Ops()->NumKeys(other), 8);
  fxMat4 unitRows = back[6].mat;
  for (INT32 r = 0; r < 3; ++r) fxVect3Normalize(unitRows.Row(r), unitRows.Row(r));
  XformExpectMatNear(Keys(other)[7].mat, unitRows, 0);
  EXPECT_NEAR(Keys(other)[7].t, 0.1f, 1.0f / 32768);
  pool_->vtbl->ReleaseBlock(pool_, block);
  other->vtbl->Release(other);
  track->vtbl->Release(track);
}

// A record without rotation after a scaled key, by hand: the previous rows
// (scaled by 2) come back to unit length, then its own uniform scale 3.
TEST_F(BeXformTest, RecordWithoutRotationAfterScaledKey) {
  mdXformKey prev{0.5f, XformTurn(1, 0, 0, 30, 4, 5, 6)};
  for (INT32 r = 0; r < 3; ++r) fxVectScale(3, prev.mat.Row(r), 2.0f);
  const UINT16 scale = fxFloatToHalf(3.0f);
  const UINT8 record[] = {kfUniformScale, 0x00, 0x60, static_cast<UINT8>(scale),
                          static_cast<UINT8>(scale >> 8)};
  mdXformKey out;
  ASSERT_EQ(BeXformDecodeRecord(record, sizeof(record), &prev, &out), 5u);
  EXPECT_EQ(out.t, 0.75f);
  for (INT32 r = 0; r < 3; ++r)
    for (INT32 c = 0; c < 3; ++c) EXPECT_NEAR(out.mat.Row(r)[c], prev.mat.Row(r)[c] * 1.5f, 1e-5f);
  EXPECT_EQ(out.mat.mX, 4.0f);  // the position is kept
  EXPECT_EQ(out.mat.mZ, 6.0f);
}

// 100 random keys through a 'Cxky' block and back. Bounds: the time and
// the X and Y of each unit row within unit-16 precision (1/32768), Z
// rebuilt from them within sqrt(4/32768) (it grows where Z is near 0),
// scales and positions within half-float precision (2^-10 relative, a
// mantissa cut) or exact as REALs.
TEST_F(BeXformTest, RandomKeysRoundTrip) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::vector<mdXformKey> keys;
  for (INT32 i = 0; i < 100; ++i) {
    mdXformKey k;
    k.t = static_cast<REAL>(i) / 99;
    k.mat = XformTurn(unit(rng), unit(rng), unit(rng) + 0.01f, 180 * unit(rng), 0, 0, 0);
    const REAL s[3] = {1.5f + unit(rng), i % 2 ? 1.0f : 1.5f + unit(rng), 1.5f + unit(rng)};
    for (INT32 r = 0; r < 3; ++r) fxVectScale(3, k.mat.Row(r), s[r]);
    for (INT32 c = 0; c < 3; ++c) k.mat.Row(3)[c] = (i % 3 == 0 ? 2000.0f : 500.0f) * unit(rng);
    keys.push_back(k);
  }
  BeXform* track = KeyTrack(keys);
  auto* block = static_cast<UINT8*>(track->Ops()->CompressKeys(track));
  BeXform* other = NewTrack();
  EXPECT_EQ(other->Ops()->ReadCompressedKeys(other, block, BlockHeader(block)->size),
            BlockHeader(block)->size);
  const std::vector<mdXformKey> back = Keys(other);
  ASSERT_EQ(back.size(), keys.size());
  const REAL unit16 = 1.0f / 32768, rebuilt = std::sqrt(4.0f / 32768), halfRel = 1.0f / 1024;
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(back[i].t, keys[i].t, unit16);
    for (INT32 r = 0; r < 3; ++r) {
      const REAL s = fxVect3Magnitude(keys[i].mat.Row(r));
      EXPECT_NEAR(fxVect3Magnitude(back[i].mat.Row(r)), s, s * halfRel + 0.001f);
      for (INT32 c = 0; c < 3; ++c) {
        const REAL tol = (c < 2 ? unit16 : rebuilt) * s * (1 + halfRel) + s * halfRel + 1e-6f;
        EXPECT_NEAR(back[i].mat.Row(r)[c], keys[i].mat.Row(r)[c], tol) << "row " << r << " col " << c;
      }
      const REAL p = keys[i].mat.Row(3)[r];
      EXPECT_NEAR(back[i].mat.Row(3)[r], p, std::fabs(p) * halfRel + 0.02f) << "position " << r;
    }
  }
  pool_->vtbl->ReleaseBlock(pool_, block);
  other->vtbl->Release(other);
  track->vtbl->Release(track);
}

// Web marking compresses only for an authoring unit whose builder setting
// asks for it; with no unit, or with the stand-in setting (Track, the
// unit's flag unset), the array stays.
TEST_F(BeXformTest, WebMarkKeepsTheArray) {
  BeXform* track = KeyTrack({{0, fxIdentityMat4}, {0.5f, fxIdentityMat4}, {1, fxIdentityMat4}});
  uArray* keys = track->hKeys;
  MarkArgs args{mtMarkWeb, FALSE};
  track->vtbl->Mark(track, &args);
  EXPECT_EQ(track->hKeys.get(), keys);
  spHandle* unit = NewObject(ObjectClass(), pool_);
  track->itsAuObj = unit;
  track->vtbl->Mark(track, &args);
  EXPECT_EQ(track->hKeys.get(), keys);
  EXPECT_NE(BlockHeader(keys)->flags & mmfObject, 0);
  track->itsAuObj = nullptr;
  unit->vtbl->Release(unit);
  track->vtbl->Release(track);
}

// One slice of a track: the bytes WriteStream gives after the id and the
// length, and its answer.
struct BeXformSlice {
  std::vector<UINT8> data;
  BOOL more;
};

BeXformSlice XformWriteSlice(BeXform* track, REAL start, REAL duration, BOOL seekable) {
  ByteStream out;
  WriteStreamArgs args{};
  args.size = sizeof(args);
  args.start = start;
  args.duration = duration;
  args.file = &out;
  args.seekable = seekable;
  BeXformSlice s;
  s.more = track->Ops()->WriteStream(track, &args);
  EXPECT_GE(out.bytes.size(), 8u);
  UINT32 length;
  std::memcpy(&length, out.bytes.data() + 4, 4);
  EXPECT_EQ(length, out.bytes.size() - 8);
  EXPECT_EQ(args.behaveBits, static_cast<INT32>(64 + 8 * length));
  s.data.assign(out.bytes.begin() + 8, out.bytes.end());
  return s;
}

// The data is handed in a block of the track's pool: the record holds its
// address in a 32-bit word.
INT32 XformReadSlice(BeXform* track, const std::vector<UINT8>& data, BOOL first, BOOL seekable,
                     UINT32* extra) {
  Pool* pool = PoolOf(track);
  auto* low = static_cast<UINT8*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(data.size()), FourCC("data")));
  if (!data.empty()) std::memcpy(low, data.data(), data.size());
  ReadStreamArgs args{};
  args.size = sizeof(args);
  args.data = low;
  args.count = static_cast<INT32>(data.size());
  args.first = first;
  args.seekable = seekable;
  std::memcpy(args.extra, extra, sizeof(args.extra));
  const INT32 used = track->Ops()->ReadStream(track, &args);
  std::memcpy(extra, args.extra, sizeof(args.extra));
  pool->vtbl->ReleaseBlock(pool, low);
  return used;
}

// Eleven matrix keys (t = 0, 0.1 ... 1.0, 10 s) in 2-second slices, each
// read into an empty track as it arrives (a slice's first call with
// `first`, the rest of it in a second call): the keys come back, the
// seekable slices' repeated boundary keys skipped. A seekable slice ending
// at 1.0 reports more to come, one beyond it not.
TEST_F(BeXformTest, KeySlicesRoundTrip) {
  std::vector<mdXformKey> keys;
  for (INT32 i = 0; i <= 10; ++i) keys.push_back({i / 10.0f, XformTurn(0, 0, 1, 9.0f * i, 1.0f + i, 2, 3)});
  for (const BOOL seekable : {TRUE, FALSE}) {
    SCOPED_TRACE(seekable ? "seekable" : "linear");
    BeXform* track = KeyTrack(keys);
    track->timeBase = 10;
    BeXform* reader = NewTrack();
    reader->hKeys->vtbl->Release(reader->hKeys);
    reader->hKeys = nullptr;
    UINT32 extra[4] = {};
    std::vector<BOOL> more;
    for (INT32 slice = 0; slice < 6; ++slice) {
      const BeXformSlice s = XformWriteSlice(track, 2.0f * slice, 2.0f, seekable);
      more.push_back(s.more);
      // The slice arrives in two calls: its first record, then the rest.
      const UINT32 firstSize = s.data.empty() ? 0 : BeXformRecordSize(s.data[0]);
      const std::vector<UINT8> head(s.data.begin(), s.data.begin() + firstSize);
      const std::vector<UINT8> rest(s.data.begin() + firstSize, s.data.end());
      EXPECT_EQ(XformReadSlice(reader, head, TRUE, seekable, extra), static_cast<INT32>(head.size()));
      EXPECT_EQ(XformReadSlice(reader, rest, FALSE, seekable, extra), static_cast<INT32>(rest.size()));
    }
    const std::vector<BOOL> expected = seekable ? std::vector<BOOL>{TRUE, TRUE, TRUE, TRUE, TRUE, FALSE}
                                                : std::vector<BOOL>{TRUE, TRUE, TRUE, TRUE, FALSE, FALSE};
    EXPECT_EQ(more, expected);
    const std::vector<mdXformKey> back = Keys(reader);
    ASSERT_EQ(back.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(back[i].t, keys[i].t, 1.0f / 32768);
      XformExpectMatNear(back[i].mat, keys[i].mat, 0.01f);
    }
    // A seek clears the keys and takes the whole data.
    ReadStreamArgs args{};
    args.seek = TRUE;
    args.count = 7;
    EXPECT_EQ(reader->Ops()->ReadStream(reader, &args), 7);
    EXPECT_EQ(reader->Ops()->NumKeys(reader), 0);
    reader->vtbl->Release(reader);
    track->vtbl->Release(track);
  }
}

// The reference curves in 2-second slices, 16-byte points (format 224) and
// 12-byte points (format 223, arriving with equal slopes), read back channel
// by channel. Channels 1 and 4 have no point before some slices' starts: a
// slice repeats one point of them only, and the next point is kept.
TEST_F(BeXformTest, CurveSlicesRoundTrip) {
  for (const UINT32 version : {224u, 223u}) {
    for (const BOOL seekable : {TRUE, FALSE}) {
      SCOPED_TRACE(std::to_string(version) + (seekable ? " seekable" : " linear"));
      pool_->version = version;
      BeXform* track = CurveTrack(6, kRefScale_curve, 2);
      track->timeBase = 10;
      BeXform* reader = NewTrack();
      reader->hKeys->vtbl->Release(reader->hKeys);
      reader->hKeys = nullptr;
      reader->BeSetFlag(version == 223 ? UINT32{BF_CURVE} : UINT32{BF_CURVE | BF_CURVE50});
      UINT32 extra[4] = {};
      for (INT32 slice = 0; slice < 6; ++slice) {
        const BeXformSlice s = XformWriteSlice(track, 2.0f * slice, 2.0f, seekable);
        const size_t r = version == 223 ? 13 : 17;
        EXPECT_EQ(s.data.size() % r, 0u);
        for (size_t k = 0; k < s.data.size(); k += r) EXPECT_LT(s.data[k], 7);
        EXPECT_EQ(XformReadSlice(reader, s.data, TRUE, seekable, extra), static_cast<INT32>(s.data.size()));
      }
      const std::vector<mdCurvePt> want = Points(track);
      const std::vector<mdCurvePt> back = Points(reader);
      ASSERT_EQ(back.size(), want.size());
      EXPECT_EQ(std::memcmp(reader->curve.trackCounts, track->curve.trackCounts, sizeof(CurveTracks)), 0);
      for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].t, want[i].t);
        EXPECT_EQ(back[i].v, want[i].v);
        EXPECT_EQ(back[i].dvdt, want[i].dvdt);
        EXPECT_EQ(back[i].dv2dt, version == 223 ? want[i].dvdt : want[i].dv2dt);
      }
      reader->vtbl->Release(reader);
      track->vtbl->Release(track);
    }
  }
  pool_->version = kPoolVersion;
}

// Curve slice records from outside: a channel above 6 is skipped, a count
// that is not a whole number of records uses whole ones, counts found
// below 0 are made to fit the array, and no channel grows beyond 32767.
TEST_F(BeXformTest, CurveSliceReaderKeepsCountsSound) {
  BeXform* reader = NewTrack();
  reader->BeSetFlag(BF_CURVE | BF_CURVE50);
  reader->hKeys->vtbl->Release(reader->hKeys);
  reader->hKeys = nullptr;
  auto record = [](UINT8 channel, REAL t, REAL v) {
    std::vector<UINT8> b(17);
    b[0] = channel;
    const mdCurvePt pt{t, v, 0, 0};
    std::memcpy(b.data() + 1, &pt, 16);
    return b;
  };
  std::vector<UINT8> data;
  for (const auto& r : {record(0, 0, 1), record(9, 0.5f, 2), record(6, 0, 3), record(0, 1, 4)})
    data.insert(data.end(), r.begin(), r.end());
  data.push_back(0);  // a partial record
  UINT32 extra[4] = {};
  EXPECT_EQ(XformReadSlice(reader, data, TRUE, FALSE, extra), 68);
  const INT16 counts[7] = {2, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(reader->curve.trackCounts, counts, sizeof(counts)), 0);
  ASSERT_EQ(reader->Ops()->NumKeys(reader), 3);
  EXPECT_EQ(Points(reader)[1].v, 4.0f);
  EXPECT_EQ(Points(reader)[2].v, 3.0f);

  reader->curve.trackCounts[0] = -5;  // counts that do not describe the array
  reader->curve.trackCounts[6] = 7;
  EXPECT_EQ(XformReadSlice(reader, record(2, 0, 5), FALSE, FALSE, extra), 17);
  INT32 sum = 0;
  for (const INT16 n : reader->curve.trackCounts) {
    EXPECT_GE(n, 0);
    sum += n;
  }
  EXPECT_EQ(sum, reader->Ops()->NumKeys(reader));

  std::vector<UINT8> many;
  for (INT32 i = 0; i < 32800; ++i) {
    const auto r = record(3, 0.5f, static_cast<REAL>(i));
    many.insert(many.end(), r.begin(), r.end());
  }
  EXPECT_EQ(XformReadSlice(reader, many, FALSE, FALSE, extra), static_cast<INT32>(many.size()));
  EXPECT_EQ(reader->curve.trackCounts[3], 32767);
  sum = 0;
  for (const INT16 n : reader->curve.trackCounts) sum += n;
  EXPECT_EQ(sum, reader->Ops()->NumKeys(reader));
  reader->vtbl->Release(reader);
}

}  // namespace

namespace {

// The blocks of a pool: engine objects of the class, or blocks with the tag.
std::vector<void*> XformBlocksIn(Pool* pool, spClass* cls, UINT32 tag) {
  std::vector<void*> found;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (!h->refCount || h->pool.get() != pool) continue;
    const bool object = (h->flags & mmfObject) != 0;
    if ((cls && object && FromLowWord<spClass>(h->tag) == cls) || (!cls && !object && h->tag == tag))
      found.push_back(BlockData(h));
  }
  return found;
}

// Saved and loaded with its pool: a track holding a 'Cxky' block comes back
// with the keys in an array and the block gone; a curve track's 12-byte
// points come back widened. Key arrays of another element size, channel
// counts below 0 or not adding up to the array, and a curve track holding
// compressed keys are refused with 12, the heap left as it was.
TEST(BeXformLoad, CompressedKeysAndRefusedArrays) {
  PoolHost h;
  spClass* cls = h.Find("BeXform");
  ASSERT_EQ(cls, BeXformClass());
  enum Shape {
    kCompressed,
    kCurve12,
    kWideMatrix,
    kNegativeCount,
    kCountsOff,
    kCompressedCurve,
    kNarrowCurve
  };
  struct {
    const char* name;
    Shape shape;
    INT32 code;
  } const cases[] = {
      {"compressed keys", kCompressed, 0},       {"12-byte curve points", kCurve12, 0},
      {"16-byte matrix keys", kWideMatrix, 12},  {"a count below 0", kNegativeCount, 12},
      {"counts not adding up", kCountsOff, 12},  {"a curve track with compressed keys", kCompressedCurve, 12},
      {"8-byte curve points", kNarrowCurve, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pool* pool = h.NewPool();
    auto* track = static_cast<BeXform*>(NewObject(cls, pool));
    uArray* keys = track->hKeys;
    track->hKeys = nullptr;
    keys->vtbl->Release(keys);
    const std::vector<mdXformKey> run(std::begin(kRefRunKeys), std::end(kRefRunKeys));
    auto curveArray = [&](INT32 size, INT32 n) {
      uArray* a = NewArray(uArrayClassDesc(), pool, 4, size, 0);
      for (INT32 i = 0; i < n; ++i) {
        const mdCurvePt pt{i / 4.0f, 10.0f + i, 1.0f + i, 99};
        a = a->Ops()->AddElems(a, &pt, 1, nullptr);  // the first `size` bytes of each point
      }
      track->hKeys = a;
      track->BeSetFlag(BF_CURVE);
      track->curve.trackCounts[0] = static_cast<INT16>(n);
    };
    switch (c.shape) {
      case kCompressed:
      case kCompressedCurve: {
        BeXform* source = static_cast<BeXform*>(NewObject(cls, pool));
        source->hKeys = source->hKeys->Ops()->AddElems(source->hKeys, run.data(), 7, nullptr);
        track->hKeys = static_cast<uArray*>(source->Ops()->CompressKeys(source));
        source->vtbl->Release(source);
        if (c.shape == kCompressedCurve) track->BeSetFlag(BF_CURVE);
        break;
      }
      case kCurve12:
        curveArray(12, 3);
        break;
      case kWideMatrix:
        track->hKeys = NewArray(uArrayClassDesc(), pool, 4, 16, 2);
        break;
      case kNegativeCount:
        curveArray(16, 3);
        track->curve.trackCounts[0] = 4;
        track->curve.trackCounts[1] = -1;
        break;
      case kCountsOff:
        curveArray(16, 3);
        track->curve.trackCounts[2] = 1;
        break;
      case kNarrowCurve:
        curveArray(8, 3);
        break;
    }
    const std::vector<UINT8> bytes = SaveBytes(pool);
    pool->vtbl->Release(pool);
    const INT32 live = h.LiveBlocks();
    Pool* loaded = nullptr;
    ASSERT_EQ(h.Load(bytes, false, &loaded), c.code);
    if (c.code) {
      EXPECT_EQ(h.LiveBlocks(), live);
      continue;
    }
    const std::vector<void*> tracks = XformBlocksIn(loaded, cls, 0);
    ASSERT_EQ(tracks.size(), 1u);
    auto* back = static_cast<BeXform*>(tracks[0]);
    EXPECT_TRUE(XformBlocksIn(loaded, nullptr, kCompressedKeysTag).empty());
    uArray* a = back->hKeys;
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->IsA(uArrayClassDesc()));
    if (c.shape == kCompressed) {
      ASSERT_EQ(a->numElems, 7);
      EXPECT_EQ(a->elemSize, 52);
      for (INT32 i = 0; i < 7; ++i)
        XformExpectMatNear(static_cast<mdXformKey*>(a->Ops()->GetElemPtr(a, i))->mat,
                           run[static_cast<size_t>(i)].mat, 0.02f);
    } else {
      ASSERT_EQ(a->numElems, 3);
      EXPECT_EQ(a->elemSize, 16);
      EXPECT_TRUE(back->BeGetFlag(BF_CURVE50));
      const mdCurvePt pt = BeXform::CurvePointAt(a, 2);
      EXPECT_EQ(pt.v, 12.0f);
      EXPECT_EQ(pt.dv2dt, 3.0f);  // the incoming slope
    }
    loaded->vtbl->Release(loaded);
  }
}

}  // namespace
