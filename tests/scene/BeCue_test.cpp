// The cue pass of a playing behaviour on a whole host: a cue track under
// the attached transform track holds a nameless class image (assembled
// from text, as the authoring unit's compile leaves one: one method per
// key with a method, in key order) and each frame's advance runs the
// methods of the keys the time passed, with the geometry, the key's index
// and null. Each method writes into the geometry's plane centre which cue
// ran, so the tests read the order of the runs there.
#include "core/scene/behaviors/BeCue.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/geometry/Geometry.h"
#include "support/ScriptTestClass.h"
#include "support/TestHost.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// What a slot's method does.
enum CueBody {
  kLogs,    // log = log * 100 + (slot + 1) * 10 + index
  kRaises,  // raises (a division by zero), the machine going on
  kSpins,   // loops until the machine's budget stops it
  kStrays,  // branches outside its code: the image fails the check
};

// The run log: the first word of the geometry's plane centre, an integer.
constexpr UINT32 kLogAt = offsetof(Geometry, planeCenter);

// A nameless image of one method per body, slot i running method i.
std::vector<UINT8> CueImage(const std::vector<CueBody>& bodies) {
  std::string text = ".class \"\"\n.size 72\n.methods " + std::to_string(bodies.size()) + "\n";
  for (size_t i = 0; i < bodies.size(); ++i)
    text += ".slot " + std::to_string(i) + " " + std::to_string(i) + "\n";
  for (size_t i = 0; i < bodies.size(); ++i) text += ".method c" + std::to_string(i) + " args 3 locals 0\n";
  for (size_t i = 0; i < bodies.size(); ++i) {
    const std::string at = std::to_string(kLogAt);
    text += "c" + std::to_string(i) + ":\n";
    switch (bodies[i]) {
      case kLogs:
        text += "    LOAD1\n    ADDK " + at + "\n    LDI\n    PUSHB 100\n    MUL\n    PUSHB " +
                std::to_string((i + 1) * 10) + "\n    ADD\n    LOAD2\n    ADD\n    LOAD1\n    ADDK " + at +
                "\n    STI\n    RETURN\n";
        break;
      case kRaises:
        text += "    PUSH1\n    PUSH0\n    DIV\n    POP\n    RETURN\n";
        break;
      case kSpins:
        text += "    GOTO c" + std::to_string(i) + "\n";
        break;
      case kStrays:
        text += "    GOTO 4000\n";
        break;
    }
  }
  std::vector<UINT8> bytes;
  std::string error;
  EXPECT_TRUE(scAssemble(text, &bytes, &error)) << error;
  return bytes;
}

struct Cue {
  REAL t;
  INT32 methodIndex;  // -1: no method
};

class BeCueTest : public testing::Test {
 protected:
  // A 4-second transform track on a geometry, and under it a cue track
  // with the keys and an image of the bodies (none: no code).
  void Build(const std::vector<Cue>& cues, const std::vector<CueBody>& bodies) {
    x_ = static_cast<BeXform*>(h_->New(BeXformClass()));
    x_->timeBase = 4.0f;
    mdXformKey pose{0.0f, fxIdentityMat4};
    x_->hKeys = x_->hKeys->Ops()->AddElems(x_->hKeys, &pose, 1, nullptr);
    track_ = static_cast<BeCue*>(h_->New(BeCueClass()));
    track_->timeBase = 4.0f;
    for (const Cue& c : cues) {
      mdCueKey key{c.t, 0, c.methodIndex, 0, {}};
      track_->hKeys = track_->hKeys->Ops()->AddElems(track_->hKeys, &key, 1, nullptr);
    }
    if (!bodies.empty()) track_->code = NewImage(CueImage(bodies));
    track_->Ops()->Attach(track_, x_);
    g_ = static_cast<Geometry*>(h_->New(GeometryClass()));
  }
  ~BeCueTest() override {
    if (g_) g_->Ops()->HDispose(g_);
  }

  Bytecode* NewImage(const std::vector<UINT8>& bytes) {
    spClass* desc = BytecodeClassDesc();
    auto* ops = static_cast<const BytecodeClassMethods*>(desc->vtbl.get());
    auto* code = reinterpret_cast<Bytecode*>(
        ops->NewSized(desc, h_->pool(), static_cast<UINT32>(bytes.size() - sizeof(Bytecode))));
    std::memcpy(code->Bytes() + 4, bytes.data() + 4, bytes.size() - 4);  // all but the method-table word
    return code;
  }

  BeState* Attach(BOOL startIt) {
    EXPECT_TRUE(Geometry::AttachBehavior(g_, x_, 100.0f, 0.0f, startIt, nullptr));
    return g_->hBehaveState;
  }
  // One frame at the clock's time; the error it let out (0 for none).
  INT32 Frame(BeState* state, REAL clock) {
    return RaisedCode([&] { state->Ops()->SetAbsParm(state, clock); });
  }
  INT32 Log() const {
    INT32 log;
    std::memcpy(&log, &g_->planeCenter, 4);
    return log;
  }

  // A host of its own per case: a script fault may stop its machine.
  std::unique_ptr<ScriptMachineHost> h_ = std::make_unique<ScriptMachineHost>();
  BeXform* x_ = nullptr;
  BeCue* track_ = nullptr;
  Geometry* g_ = nullptr;
};

// Each passed key runs once, in key order, on the frame whose time reaches
// it, the key at the start on the first frame; a key without a method
// runs nothing and takes no method of the image (the key after it runs
// slot 2). A frame that does not move, and the frames held at the end,
// run nothing again.
TEST_F(BeCueTest, EachPassedCueRunsOnceInKeyOrder) {
  Build({{0.0f, 0}, {0.25f, 1}, {0.375f, -1}, {0.5f, 3}, {1.0f, 4}}, {kLogs, kLogs, kLogs, kLogs});
  BeState* state = Attach(TRUE);
  ASSERT_NE(state, nullptr);
  struct {
    REAL clock;
    INT32 log;
  } const frames[] = {
      {100.0f, 10},        // the key at the start: slot 0, index 0
      {100.5f, 10},        //
      {101.0f, 1021},      // 0.25: slot 1, index 1
      {101.0f, 1021},      // the same time again
      {101.5f, 1021},      // 0.375: no method
      {101.9f, 1021},      //
      {102.0f, 102133},    // 0.5: slot 2, index 3
      {104.0f, 10213344},  // the end: slot 3, index 4
      {106.0f, 10213344},
  };
  for (const auto& f : frames) {
    EXPECT_EQ(Frame(state, f.clock), 0) << f.clock;
    EXPECT_EQ(Log(), f.log) << f.clock;
  }
  EXPECT_EQ(track_->code->classRec.get(), nullptr) << "the lent class is given back";
}

// A looped behaviour (its start moved on by its length at the end, as the
// sample cube loops its turn) runs its cues again each turn, the key at
// the start included once per turn; a frame that skips over several keys
// runs them all.
TEST_F(BeCueTest, ALoopRunsTheCuesAgainEachTurn) {
  Build({{0.0f, 0}, {0.5f, 1}}, {kLogs, kLogs});
  BeState* state = Attach(TRUE);
  ASSERT_NE(state, nullptr);
  std::vector<INT32> logs;
  for (REAL clock : {100.0f, 102.0f, 104.0f, 105.0f, 109.0f}) {
    BOOL ended = FALSE;
    ASSERT_EQ(RaisedCode([&] { ended = state->Ops()->SetAbsParm(state, clock); }), 0);
    if (ended) {
      state->startTime += x_->timeBase;
      ASSERT_EQ(Frame(state, clock), 0);
    }
    logs.push_back(Log());
    std::memset(&g_->planeCenter, 0, 4);
  }
  // 109 s: the second turn ends, its cue at 0.5 passed on the way, and the
  // third is a second in.
  EXPECT_EQ(logs, (std::vector<INT32>{10, 21, 10, 0, 2110}));
}

// While the state does not play, the passed keys are passed over; after a
// start part-way, only the keys reached from there run.
TEST_F(BeCueTest, KeysPassedWhileStoppedStayUnrun) {
  Build({{0.0f, 0}, {0.25f, 1}, {0.5f, 2}}, {kLogs, kLogs, kLogs});
  BeState* state = Attach(FALSE);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(Frame(state, 100.0f), 0);
  EXPECT_EQ(Frame(state, 101.2f), 0);
  EXPECT_EQ(Log(), 0);
  state->Ops()->Start(state);
  EXPECT_EQ(Frame(state, 102.0f), 0);
  EXPECT_EQ(Log(), 32);
}

// A cue that raises or runs on until the machine's budget stops it ends
// alone: the frame lets no error out and the next cue runs. Nothing of a
// track runs without an image, with an image that fails the machine's
// check (its good methods included), or while the track is disabled.
TEST_F(BeCueTest, FailingCuesEndAloneAndBadImagesRunNothing) {
  struct {
    const char* what;
    std::vector<CueBody> bodies;
    BOOL disabled;
    INT32 log;
  } const rows[] = {
      {"a cue raises", {kRaises, kLogs}, FALSE, 21},
      {"a cue spins", {kSpins, kLogs}, FALSE, 21},
      {"no image", {}, FALSE, 0},
      {"an image that fails the check", {kLogs, kStrays}, FALSE, 0},
      {"a disabled track", {kLogs, kLogs}, TRUE, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Build({{0.0f, 0}, {0.25f, 1}}, r.bodies);
    if (r.disabled) track_->beFlags |= BF_AUTHDISABLE;
    BeState* state = Attach(TRUE);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(Frame(state, 100.0f), 0);
    EXPECT_EQ(Frame(state, 101.0f), 0);
    EXPECT_EQ(Log(), r.log);
    if (track_->code) {
      EXPECT_EQ(track_->code->classRec.get(), nullptr);
    }
    g_->Ops()->HDispose(g_);
    g_ = nullptr;
    h_ = std::make_unique<ScriptMachineHost>();
  }
}

}  // namespace
