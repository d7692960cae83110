// The behaviour state under the fake clock, with test track classes whose
// tables carry the slots the state calls: the layouts and tables, the
// filing of tracks on attach, the blend-in and the end of a behaviour,
// pause and resume over a subtree, the stream and command-list references,
// the apply routines' restoring error frames, and the content that can
// give no finite time.
#include "core/scene/behaviors/BeState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/kernel/spTime.h"
#include "core/math/fxMat4Interp.h"
#include "core/scene/behaviors/BeCompound.h"
#include "core/scene/behaviors/BeScript.h"
#include "core/scene/behaviors/BeSound.h"
#include "core/scene/behaviors/BeTexture.h"
#include "core/scene/behaviors/BeWarp.h"
#include "core/scene/geometry/Geometry.h"
#include "core/spHandleTestKit.h"
#include "core/text/scKeywords.h"
#include "engine/spClassRegistry.h"
#include "platform/Clock.h"
#include "script/scUtility.h"
#include "support/TestInetStream.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// --- Test tracks -------------------------------------------------------------

// What the test tracks were asked to do, in order.
struct BeStateTestLog {
  std::vector<std::string> calls;  // "attach X", "detach X", "stop X", "play X", ...
  Behavior* track[16] = {};        // names: the index in this table
  REAL playTime = 0.0f;
  REAL seenTime1 = 0.0f, seenTime2 = 0.0f;  // key times InterpKeys saw
  void* seenKey1 = nullptr;
  void* seenKey2 = nullptr;
  INT32 raiseIn = 0;         // 1: the script's InterpKeys raises, 2: the sound's SetRelTime raises
  BeKeyPair compoundPair{};  // what the compound merges for the class in compoundClass
  spClass* compoundClass = nullptr;
};
BeStateTestLog& BeStateLog() {
  static BeStateTestLog log;
  return log;
}
std::string BeStateTrackName(const void* b) {
  for (INT32 i = 0; i < 16; ++i)
    if (BeStateLog().track[i] == b) return std::to_string(i);
  return "?";
}
void BeStateNote(const char* what, const void* b) {
  BeStateLog().calls.push_back(std::string(what) + " " + BeStateTrackName(b));
}

// Every track: relative time is absolute time over timeBase.
template <class M>
void BeStateFillBehavior(M& t) {
  static_cast<ObjectMethods&>(t) = *Object::Methods();
  t.AbsToRelTime = [](Behavior* b, REAL abs) { return abs / b->timeBase; };
  t.RelToAbsTime = [](Behavior* b, REAL rel) { return rel * b->timeBase; };
  t.OnBehaveAttach = [](Behavior* b, Geometry*) { BeStateNote("attach", b); };
  t.OnBehaveDetach = [](Behavior* b, Geometry*) { BeStateNote("detach", b); };
}

// The pose the transform track writes: a translation of 8 x relTime along x.
const BeXformMethods* BeStateXformTable() {
  static const BeXformMethods* table = [] {
    BeXformMethods t{};
    BeStateFillBehavior(t);
    t.SetRelMat = [](BeXform*, BeState* state, fxMat4* m) -> INT32 {
      *m = fxIdentityMat4;
      m->mX = 8.0f * state->relTime;
      return 0;
    };
    t.SetHeadingRelMat = [](BeXform* x, BeState*, fxMat4*) { BeStateNote("heading", x); };
    return MakeStaticTable(t);
  }();
  return table;
}
const BeScriptMethods* BeStateScriptTable() {
  static const BeScriptMethods* table = [] {
    BeScriptMethods t{};
    BeStateFillBehavior(t);
    t.SetRelTime = [](BeScript* s, BeState*) { BeStateNote("script", s); };
    t.InterpKeys = [](BeScript* s, Geometry*, INT32, REAL, void* k1, void* k2) {
      BeStateNote("interp", s);
      BeStateTestLog& log = BeStateLog();
      log.seenKey1 = k1;
      log.seenKey2 = k2;
      log.seenTime1 = static_cast<mdKey*>(k1)->t;
      log.seenTime2 = k2 ? static_cast<mdKey*>(k2)->t : -9.0f;
      if (log.raiseIn == 1) exTHROW(exErrFreeFailed);
    };
    return MakeStaticTable(t);
  }();
  return table;
}
const BeSoundMethods* BeStateSoundTable() {
  static const BeSoundMethods* table = [] {
    BeSoundMethods t{};
    BeStateFillBehavior(t);
    t.Stop = [](BeSound* s) { BeStateNote("stop", s); };
    t.Play = [](BeSound* s, BeState*, REAL time, Geometry*) {
      BeStateNote("play", s);
      BeStateLog().playTime = time;
    };
    t.SetRelTime = [](BeSound* s, BeState* state) {
      BeStateNote("sound", s);
      state->relTime = 77.0f;
      state->lastSound = 88.0f;
      if (BeStateLog().raiseIn == 2) exTHROW(exErrWriteFailed);
    };
    return MakeStaticTable(t);
  }();
  return table;
}
const BeCompoundMethods* BeStateCompoundTable() {
  static const BeCompoundMethods* table = [] {
    BeCompoundMethods t{};
    BeStateFillBehavior(t);
    t.GetKeyPair = [](BeKey*, REAL, BeKeyPair* pair) {
      const BeStateTestLog& log = BeStateLog();
      if (pair->itsClass.get() != log.compoundClass) return;
      spClass* cls = pair->itsClass;
      *pair = log.compoundPair;
      pair->itsClass = cls;
    };
    return MakeStaticTable(t);
  }();
  return table;
}
const BeTextureMethods* BeStateTextureTable() {
  static const BeTextureMethods* table = [] {
    BeTextureMethods t{};
    BeStateFillBehavior(t);
    t.SetRelTime = [](BeTexture* s, BeState*) { BeStateNote("texture", s); };
    return MakeStaticTable(t);
  }();
  return table;
}
const BeWarpMethods* BeStateWarpTable() {
  static const BeWarpMethods* table = [] {
    BeWarpMethods t{};
    BeStateFillBehavior(t);
    t.SetRelTime = [](BeWarp*, REAL time, REAL* warp) -> INT32 {
      *warp = time * 0.5f;
      return 0;
    };
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* BeStateTestClass(const CHAR* name, spClass* super, const void* table) {
  spClass* c = spClass::Create(table, name, super->className, 72, nullptr);
  c->superClass = super;
  return c;
}

// The test track classes, registered under the track classes' names; a
// script class derived from BeScript stands for one a script defines.
struct BeStateTestClasses {
  spClass* xform = BeStateTestClass("BeXform", ObjectClass(), BeStateXformTable());
  spClass* script = BeStateTestClass("BeScript", ObjectClass(), BeStateScriptTable());
  spClass* myScript = BeStateTestClass("MyScript", script, BeStateScriptTable());
  spClass* sound = BeStateTestClass("BeSound", ObjectClass(), BeStateSoundTable());
  spClass* compound = BeStateTestClass("BeCompound", ObjectClass(), BeStateCompoundTable());
  spClass* texture = BeStateTestClass("BeTexture", ObjectClass(), BeStateTextureTable());
  spClass* warp = BeStateTestClass("BeWarp", ObjectClass(), BeStateWarpTable());
};
const BeStateTestClasses& BeStateClasses() {
  static const BeStateTestClasses classes;
  return classes;
}

// --- Fixture -----------------------------------------------------------------

class BeStateTest : public testing::Test {
 protected:
  BeStateTest() {
    platform::SetFakeClock(10000);  // the clock reads 10.0 s
    h_.classes()->Ops()->AddClass(h_.classes(), ObjectClass());
    h_.classes()->Ops()->AddClass(h_.classes(), GeometryClass());
    LoadProgramLayouts(h_.host());
    void* svc = nullptr;
    CreateSpTime(h_.host(), &svc);
    h_.host()->SetService(spSvcTIME, svc);
    CreateScUtility(h_.host(), &svc);
    h_.host()->SetService(spSvcUTILITY, svc);
    const BeStateTestClasses& c = BeStateClasses();
    for (spClass* cls : {c.xform, c.script, c.myScript, c.sound, c.compound, c.texture, c.warp})
      h_.classes()->Ops()->AddClass(h_.classes(), cls);
    BeStateLog() = BeStateTestLog{};
    TestInetStreamReset();
  }
  ~BeStateTest() override { platform::ClearFakeClock(); }

  Geometry* NewGeometry(Geometry* parent = nullptr) {
    auto* g = static_cast<Geometry*>(NewObject(GeometryClass(), pool_));
    if (parent) g->Ops()->Attach(g, parent);
    return g;
  }
  // A track named by its index in the log; children in order.
  Behavior* NewTrack(spClass* cls, INT32 name, std::initializer_list<Behavior*> children = {},
                     REAL timeBase = 2.0f) {
    auto* b = static_cast<Behavior*>(NewObject(cls, pool_));
    b->timeBase = timeBase;
    b->tag = 0x100001;
    BeStateLog().track[name] = b;
    Object* last = nullptr;
    for (Behavior* child : children) {
      child->hParent = b;
      child->hPrev = last;
      if (last)
        last->hNext = child;
      else
        b->hChild = child;
      last = child;
    }
    return b;
  }
  static BeState* StateOf(Geometry* g) { return g->hBehaveState; }
  static void Advance(REAL seconds) { platform::AdvanceFakeClock(static_cast<uint32_t>(seconds * 1000)); }

  HandleHost h_;
  Pool* pool_ = h_.NewPool();
};

// --- Layouts -----------------------------------------------------------------

TEST_F(BeStateTest, SizesSlotsAndIdentifiers) {
  struct {
    const char* name;
    size_t size;
    size_t slots;
  } const rows[] = {
      {"BeState", sizeof(BeState), sizeof(BeStateMethods) / 8},
      {"InetStream", sizeof(InetStream), sizeof(InetStreamMethods) / 8},
      {"BeWarp", 0, sizeof(BeWarpMethods) / 8},
      {"BeTexture", 0, sizeof(BeTextureMethods) / 8},
      {"BeCompound", 0, sizeof(BeCompoundMethods) / 8},
      {"BeScript", 0, sizeof(BeScriptMethods) / 8},
      {"BeSound", 0, sizeof(BeSoundMethods) / 8},
  };
  const size_t expected[][2] = {{112, 35}, {156, 32}, {0, 58}, {0, 58}, {0, 59}, {0, 60}, {0, 66}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(rows[i].size, expected[i][0]);
    EXPECT_EQ(rows[i].slots, expected[i][1]);
  }
  EXPECT_EQ(offsetof(BeStateMethods, Reset), 17u * 8);
  EXPECT_EQ(offsetof(BeStateMethods, Resume), 34u * 8);
  EXPECT_EQ(offsetof(InetStreamMethods, WriteReady), 17u * 8);
  EXPECT_EQ(offsetof(InetStreamMethods, IsLinearStream), 31u * 8);
  EXPECT_EQ(offsetof(BeCompoundMethods, GetChildPair), 58u * 8);
  EXPECT_EQ(offsetof(BeSoundMethods, AddTask), 65u * 8);

  spClass* cls = BeStateClass();
  EXPECT_STREQ(cls->className.get(), "BeState");
  EXPECT_STREQ(cls->superName.get(), "spHandle");
  EXPECT_EQ(cls->instanceSize, 112u);
  EXPECT_TRUE(*cls->guid.get() == CLSID_BeState);
  EXPECT_EQ(CLSID_BeState.Data1, 0x2EF227AAu);
  INT32 count = 0;
  const spClassEntry* list = AuthoringClassList(&count);
  INT32 row = -1;
  for (INT32 i = 0; i < count; ++i)
    if (std::string(list[i].name) == "BeState") row = i;
  EXPECT_EQ(AuthoringClassDescriptor(row), cls);

  // New: a zeroed engine object whose unused times read -1.0.
  auto* s = static_cast<BeState*>(NewObject(cls, pool_));
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(BlockHeader(s)->flags & mmfObject);
  EXPECT_EQ(s->GetClass(), cls);
  EXPECT_EQ(s->interpVars.t, -1.0f);
  EXPECT_EQ(s->paused, -1.0f);
  EXPECT_EQ(s->lastSound, -1.0f);
  EXPECT_EQ(s->hXform.get(), nullptr);
  EXPECT_EQ(s->relTime, 0.0f);
  EXPECT_EQ(s->flags, 0);
  const INT32 before = BlocksOf(pool_);
  EXPECT_EQ(s->vtbl->Release(s), 0u);
  EXPECT_EQ(BlocksOf(pool_), before - 1);
}

// --- Attach ------------------------------------------------------------------

// The behaviour's children are filed by class (the last compound wins, the
// first script stays, other classes are passed over) and every one is told;
// a further attach tells the old tracks they are detached, in the fixed
// order, and resets the state; a null behaviour leaves it reset.
TEST_F(BeStateTest, AttachFilesTracksByClass) {
  const BeStateTestClasses& c = BeStateClasses();
  Behavior* compoundA = NewTrack(c.compound, 1);
  Behavior* script1 = NewTrack(c.script, 2);
  Behavior* texture = NewTrack(c.texture, 3);
  Behavior* script2 = NewTrack(c.myScript, 4);
  Behavior* warp = NewTrack(c.warp, 5);
  Behavior* sound = NewTrack(c.sound, 6);
  Behavior* compoundB = NewTrack(c.compound, 7);
  Behavior* other = NewTrack(c.xform, 8);
  Behavior* x = NewTrack(c.xform, 0, {compoundA, script1, texture, script2, warp, sound, compoundB, other});
  Geometry* g = NewGeometry();

  InetStream* seeking = NewTestInetStream(pool_, TRUE);
  seeking->seeking = TRUE;
  EXPECT_TRUE(Geometry::AttachBehavior(g, x, 10.0f, 0.0f, TRUE, seeking));
  BeState* s = StateOf(g);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->hGeom.get(), g);
  EXPECT_EQ(s->hXform.get(), static_cast<void*>(x));
  EXPECT_EQ(s->hCompound.get(), compoundB);
  EXPECT_EQ(s->hScript.get(), script1);
  EXPECT_EQ(s->hTexture.get(), texture);
  EXPECT_EQ(s->hWarp.get(), warp);
  EXPECT_EQ(s->hSound.get(), sound);
  EXPECT_EQ(s->flags & mdBEHAVE_PLAY, 0);  // a seeking stream does not start it
  EXPECT_EQ(s->GetStream(s), seeking);
  EXPECT_EQ(seeking->target.get(), static_cast<Object*>(g));
  EXPECT_EQ(BeStateLog().calls,
            (std::vector<std::string>{"attach 0", "attach 1", "attach 2", "attach 3", "attach 4", "attach 5",
                                      "attach 6", "attach 7", "attach 8"}));
  // The script chain runs on from hScript through its script siblings.
  EXPECT_EQ(s->GetBehavior(s, c.script), script1);
  EXPECT_EQ(s->GetBehavior(s, c.myScript), script2);
  EXPECT_EQ(s->GetBehavior(s, nullptr), static_cast<Behavior*>(x));
  EXPECT_EQ(s->GetBehavior(s, c.sound), sound);
  EXPECT_EQ(s->GetBehavior(s, ObjectClass()), nullptr);

  BeStateLog().calls.clear();
  Behavior* y = NewTrack(c.xform, 9);
  EXPECT_TRUE(Geometry::AttachBehavior(g, y, 20.0f, 0.0f, TRUE, nullptr));
  EXPECT_EQ(StateOf(g), s);
  EXPECT_EQ(BeStateLog().calls, (std::vector<std::string>{"detach 0", "detach 2", "detach 4", "detach 3",
                                                          "detach 6", "detach 5", "detach 7", "attach 9"}));
  EXPECT_EQ(s->hSound.get(), nullptr);
  EXPECT_EQ(s->stream.get(), nullptr);
  EXPECT_EQ(TestInetStreamCallsOf(seeking).abort, 1);
  EXPECT_EQ(Refs(seeking), 1);
  EXPECT_EQ(s->flags & mdBEHAVE_PLAY, mdBEHAVE_PLAY);
  EXPECT_EQ(s->startTime, 20.0f);

  EXPECT_FALSE(Geometry::AttachBehavior(g, nullptr, 30.0f, 0.0f, TRUE, nullptr));
  EXPECT_EQ(s->hXform.get(), nullptr);
  EXPECT_EQ(s->startTime, 20.0f);  // the reset keeps the start
  EXPECT_TRUE(s->SetAbsParm(s, 31.0f));
}

// --- Playing -----------------------------------------------------------------

// A transition of 0.00001 or less does not blend. A 0.5 s blend moves the
// pose from the attach pose to the behaviour's start with relTime from 0
// to -1; then relTime climbs, holds at 1.0, and the end is reported at the
// first frame that reaches it.
TEST_F(BeStateTest, BlendInThenPlayToTheEnd) {
  const BeStateTestClasses& c = BeStateClasses();
  Geometry* g = NewGeometry();
  g->relMat.mX = 5.0f;
  Behavior* x = NewTrack(c.xform, 0);  // 2 s
  Geometry::AttachBehavior(g, x, 10.0f, 0.00001f, TRUE, nullptr);
  BeState* s = StateOf(g);
  EXPECT_EQ(s->flags & mdBEHAVE_TRANSITION, 0);
  EXPECT_EQ(s->hTransData.get(), nullptr);
  EXPECT_FALSE(s->SetAbsParm(s, 10.5f));
  EXPECT_FLOAT_EQ(s->relTime, (0.5f - 0.00001f) / 2.0f);  // relative 0 at startTime + transTime

  g->relMat.mX = 5.0f;
  Geometry::AttachBehavior(g, x, 10.0f, 0.5f, TRUE, nullptr);
  ASSERT_NE(s->hTransData.get(), nullptr);
  const mdBeTransData blend = *s->hTransData;
  EXPECT_EQ(blend.transMat1.mX, 5.0f);
  EXPECT_EQ(blend.transMat2.mX, 0.0f);  // the behaviour's pose at relative time 0
  struct Frame {
    REAL at;
    REAL relTime;  // after SetXformParm
    BOOL ended;    // SetAbsParm's answer
    REAL poseX;
  };
  // clang-format off
  const Frame frames[] = {
    // at      relTime  ended  pose
      {10.0f,  0.0f,    FALSE, 5.0f},
      {10.125f, -0.25f, FALSE, -1},    // blended (checked against the blend)
      {10.25f, -0.5f,   FALSE, -1},
      {10.375f, -0.75f, FALSE, -1},
      {10.5f,  0.0f,    FALSE, 0.0f},  // the blend is over: the behaviour starts
      {11.0f,  0.25f,   FALSE, 2.0f},
      {12.0f,  0.75f,   FALSE, 6.0f},
      {12.5f,  1.0f,    TRUE,  8.0f},  // reaches the end
      {13.5f,  1.0f,    TRUE,  8.0f},  // held
  };
  // clang-format on
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.at);
    s->SetXformParm(s, f.at);
    EXPECT_FLOAT_EQ(s->relTime, f.relTime);
    if (f.poseX >= 0.0f) {
      EXPECT_FLOAT_EQ(g->relMat.mX, f.poseX);
    } else {
      fxMat4 expect;
      fxMat4Interp(blend.transMat1, blend.transMat2, -f.relTime, expect);
      EXPECT_FLOAT_EQ(g->relMat.mX, expect.mX);
      EXPECT_TRUE(g->GetGeomFlag(mdGEOM_RELMAT_CHANGED));
    }
    EXPECT_EQ(s->SetAbsParm(s, f.at), f.ended);
    EXPECT_GE(s->relTime, 0.0f);
  }
  EXPECT_EQ(s->flags & mdBEHAVE_TRANSITION, 0);
  EXPECT_EQ(s->hTransData.get(), nullptr);
}

// In heading mode the pose at relative time 0 is kept in hBehaveMat (made
// on demand, relTime untouched) and the behaviour writes the geometry's
// matrix itself; out of heading mode the kept pose is freed.
TEST_F(BeStateTest, HeadingModeKeepsTheStartPose) {
  Geometry* g = NewGeometry();
  g->Ops()->SetHeading(g, TRUE);
  Geometry::AttachBehavior(g, NewTrack(BeStateClasses().xform, 0), 10.0f, 0.5f, TRUE, nullptr);
  BeState* s = StateOf(g);
  EXPECT_EQ(s->flags & mdBEHAVE_HEADING, mdBEHAVE_HEADING);
  EXPECT_EQ(s->hTransData.get(), nullptr);  // no blend in heading mode
  ASSERT_NE(s->hBehaveMat.get(), nullptr);
  EXPECT_EQ(s->hBehaveMat->mX, 0.0f);
  EXPECT_EQ(BlockHeader(s->hBehaveMat.get())->tag, FourCC("Mat4"));
  s->relTime = 0.75f;
  s->hBehaveMat->mX = 3.0f;
  s->ClearBehaveMat(s);
  EXPECT_EQ(s->hBehaveMat->mX, 0.0f);
  EXPECT_EQ(s->relTime, 0.75f);

  BeStateLog().calls.clear();
  s->SetXformParm(s, 11.5f);
  EXPECT_EQ(BeStateLog().calls, (std::vector<std::string>{"heading 0"}));
  s->flags &= ~mdBEHAVE_HEADING;
  s->ClearBehaveMat(s);
  EXPECT_EQ(s->hBehaveMat.get(), nullptr);
}

// A duration that is zero, negative, infinite or NaN (loaded content) never
// gives a NaN or infinite time: the behaviour counts as ended, and a warp
// track with such a duration leaves the time as it is.
TEST_F(BeStateTest, ADurationThatGivesNoFiniteTimeEnds) {
  const BeStateTestClasses& c = BeStateClasses();
  for (REAL timeBase :
       {0.0f, -1.0f, std::numeric_limits<REAL>::infinity(), std::numeric_limits<REAL>::quiet_NaN()}) {
    SCOPED_TRACE(timeBase);
    Geometry* g = NewGeometry();
    Behavior* warp = NewTrack(c.warp, 1, {}, timeBase);
    Behavior* x = NewTrack(c.xform, 0, {warp}, timeBase);
    Geometry::AttachBehavior(g, x, 10.0f, 0.0f, TRUE, nullptr);
    BeState* s = StateOf(g);
    EXPECT_TRUE(s->SetAbsParm(s, 11.0f));
    EXPECT_EQ(s->relTime, 1.0f);
    EXPECT_TRUE(std::isfinite(g->relMat.mX));
    EXPECT_EQ(s->WarpAbsTime(s, 11.0f), 11.0f);
    s->Start(s);
  }
  // A warp with a good duration maps through its curve (here: half speed).
  Geometry* g = NewGeometry();
  Behavior* x = NewTrack(c.xform, 0, {NewTrack(c.warp, 1)});
  Geometry::AttachBehavior(g, x, 10.0f, 0.0f, TRUE, nullptr);
  EXPECT_FLOAT_EQ(StateOf(g)->WarpAbsTime(StateOf(g), 11.0f), 10.5f);
}

// A second pause keeps the first time; resuming shifts startTime by the
// paused span exactly, on every state of the subtree that plays the same
// behaviour (by tag), stopping and replaying their sound tracks. With a
// stream, the stream pauses and resumes instead.
TEST_F(BeStateTest, PauseAndResumeOverTheSubtree) {
  const BeStateTestClasses& c = BeStateClasses();
  Geometry* root = NewGeometry();
  Geometry* child = NewGeometry(root);
  Geometry* stranger = NewGeometry(root);
  Geometry::AttachBehavior(root, NewTrack(c.xform, 0, {NewTrack(c.sound, 1)}), 9.0f, 0.0f, TRUE, nullptr);
  Geometry::AttachBehavior(child, NewTrack(c.xform, 2), 8.5f, 0.0f, TRUE, nullptr);
  Behavior* otherTag = NewTrack(c.xform, 3);
  otherTag->tag = 0x100002;
  Geometry::AttachBehavior(stranger, otherTag, 9.25f, 0.0f, TRUE, nullptr);
  BeState* s = StateOf(root);
  BeStateLog().calls.clear();

  s->Pause(s);  // at 10.0
  Advance(1.0f);
  s->Pause(s);  // at 11.0: kept at 10.0
  EXPECT_EQ(s->paused, 10.0f);
  EXPECT_EQ(StateOf(child)->paused, 10.0f);
  EXPECT_EQ(StateOf(stranger)->paused, -1.0f);
  EXPECT_EQ(BeStateLog().calls, (std::vector<std::string>{"stop 1"}));

  Advance(2.5f);
  s->Resume(s);  // at 13.5: 3.5 s paused
  EXPECT_EQ(s->startTime, 12.5f);
  EXPECT_EQ(StateOf(child)->startTime, 12.0f);
  EXPECT_EQ(StateOf(stranger)->startTime, 9.25f);
  EXPECT_EQ(s->paused, -1.0f);
  EXPECT_EQ(StateOf(child)->paused, -1.0f);
  EXPECT_EQ(BeStateLog().calls, (std::vector<std::string>{"stop 1", "play 1"}));
  EXPECT_EQ(BeStateLog().playTime, 1.0f);  // now - the new start
  // relTime goes on where it stopped: 1 s into a 2 s behaviour.
  s->SetAbsParm(s, 13.5f);
  EXPECT_EQ(s->relTime, 0.5f);

  InetStream* stream = NewTestInetStream(pool_, TRUE);
  Geometry::AttachBehavior(root, NewTrack(c.xform, 4), 9.0f, 0.0f, TRUE, stream);
  s->Pause(s);
  s->Resume(s);
  EXPECT_EQ(TestInetStreamCallsOf(stream).pause, 1);
  EXPECT_EQ(TestInetStreamCallsOf(stream).resume, 1);
  EXPECT_EQ(s->paused, -1.0f);
}

// --- References --------------------------------------------------------------

// Only a pull stream is kept (with a reference and the state's start time);
// a replaced stream is released, a reset one aborted and released.
TEST_F(BeStateTest, OnlyPullStreamsAreKept) {
  auto* s = static_cast<BeState*>(NewObject(BeStateClass(), pool_));
  s->startTime = 4.0f;
  InetStream* push = NewTestInetStream(pool_, FALSE);
  InetStream* pull = NewTestInetStream(pool_, TRUE);
  InetStream* pull2 = NewTestInetStream(pool_, TRUE);
  s->SetStream(s, push);
  EXPECT_EQ(s->GetStream(s), nullptr);
  EXPECT_EQ(Refs(push), 1);
  s->SetStream(s, pull);
  EXPECT_EQ(s->GetStream(s), pull);
  EXPECT_EQ(Refs(pull), 2);
  EXPECT_EQ(pull->startTime, 4.0f);
  s->SetStream(s, push);  // counts as none: the pull stream is let go
  EXPECT_EQ(s->GetStream(s), nullptr);
  EXPECT_EQ(Refs(pull), 1);
  s->SetStream(s, pull2);
  s->Reset(s);
  EXPECT_EQ(Refs(pull2), 1);
  EXPECT_EQ(TestInetStreamCallsOf(pull2).abort, 1);
  EXPECT_EQ(TestInetStreamCallsOf(pull).abort, 0);
  s->SetStream(s, pull);
  s->vtbl->Release(s);
  EXPECT_EQ(Refs(pull), 1);
  EXPECT_EQ(TestInetStreamCallsOf(pull).abort, 1);
}

// The state holds exactly one reference of its own on the list it keeps,
// however it came; Reset and Release each give that one back. A list with a
// continuation is appended to the stored one as a new list.
TEST_F(BeStateTest, CommandListReferences) {
  auto* s = static_cast<BeState*>(NewObject(BeStateClass(), pool_));
  KeywordVal* first = KvalParse(pool_, "play a=1;next");
  KeywordVal* plain = KvalParse(pool_, "stop");
  KeywordVal* tailed = KvalParse(pool_, "go;more");
  ASSERT_TRUE(first && plain && tailed);

  s->AppendCommand(s, first);  // no list yet: as SetCommand, with the tail hidden
  EXPECT_EQ(s->GetCommand(s), first);
  EXPECT_EQ(Refs(first), 2);
  EXPECT_EQ(KvalFindTail(h_.host(), first, FALSE), nullptr);
  EXPECT_STREQ(KvalFindTail(h_.host(), first, TRUE), "next");

  s->AppendCommand(s, plain);  // no continuation: the list itself
  EXPECT_EQ(s->GetCommand(s), plain);
  EXPECT_EQ(Refs(plain), 2);
  EXPECT_EQ(Refs(first), 1);
  s->Reset(s);
  EXPECT_EQ(s->GetCommand(s), nullptr);
  EXPECT_EQ(Refs(plain), 1);

  s->SetCommand(s, plain);
  s->AppendCommand(s, tailed);  // a new list: the stored one with the continuation
  KeywordVal* joined = s->GetCommand(s);
  ASSERT_NE(joined, nullptr);
  EXPECT_NE(joined, plain);
  EXPECT_EQ(Refs(joined), 1);
  EXPECT_EQ(Refs(plain), 1);
  EXPECT_EQ(Refs(tailed), 1);
  EXPECT_STREQ(KvalFind(h_.host(), joined, "cmd"), "stop");
  // Release frees the joined list (made in the host's pool) and the state.
  Pool* joinedPool = PoolOf(joined);
  const INT32 before = BlocksOf(pool_);
  const INT32 joinedBefore = BlocksOf(joinedPool);
  s->vtbl->Release(s);
  if (joinedPool == pool_) {
    EXPECT_EQ(BlocksOf(pool_), before - 2);
  } else {
    EXPECT_EQ(BlocksOf(pool_), before - 1);
    EXPECT_EQ(BlocksOf(joinedPool), joinedBefore - 1);
  }
}

// --- Key passes ----------------------------------------------------------------

// A script class added to the class table runs through the compound's key
// pair: the keys carry the pair's times while InterpKeys runs, a second key
// at the first key's time becomes the only key, and the sound pass moves
// the state's times into the sound's time line. An error raised inside an
// apply callback leaves relTime, lastSound and the key times as they were
// and travels on.
TEST_F(BeStateTest, ApplyRoutinesRestoreAndPassErrorsOn) {
  const BeStateTestClasses& c = BeStateClasses();
  Behavior* scriptTrack = NewTrack(c.myScript, 2);
  Behavior* soundTrack = NewTrack(c.sound, 3, {}, 4.0f);
  Geometry* g = NewGeometry();
  Behavior* x = NewTrack(c.xform, 0, {NewTrack(c.compound, 1)});  // 2 s
  Geometry::AttachBehavior(g, x, 10.0f, 0.0f, TRUE, nullptr);
  BeState* s = StateOf(g);
  mdKey keys[2] = {{0.125f}, {0.625f}};

  struct Row {
    const char* what;
    spClass* cls;
    Behavior* track;
    REAL time2;  // absolute, as the compound answers
    INT32 raiseIn;
    INT32 code;
    const char* call;
  };
  // clang-format off
  const Row rows[] = {
    {"script, two keys",      c.myScript, scriptTrack, 1.5f, 0, exErrNone, "interp 2"},
    {"script, same time",     c.myScript, scriptTrack, 0.5f, 0, exErrNone, "interp 2"},
    {"script raises",         c.myScript, scriptTrack, 1.5f, 1, exErrFreeFailed, "interp 2"},
    {"sound",                 c.sound,    soundTrack,  1.5f, 0, exErrNone, "sound 3"},
    {"sound raises",          c.sound,    soundTrack,  1.5f, 2, exErrWriteFailed, "sound 3"},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    BeStateTestLog& log = BeStateLog();
    log.calls.clear();
    log.raiseIn = row.raiseIn;
    log.compoundClass = row.cls;
    log.compoundPair = BeKeyPair{};
    log.compoundPair.bvr1 = row.track;
    log.compoundPair.key1 = &keys[0];
    log.compoundPair.time1 = 0.5f;  // absolute seconds of the behaviour
    log.compoundPair.bvr2 = row.track;
    log.compoundPair.key2 = &keys[1];
    log.compoundPair.time2 = row.time2;
    s->lastSound = 0.25f;
    s->relTime = 0.5f;

    // 1 s into the 2 s behaviour: relTime 0.5.
    EXPECT_EQ(RaisedCode([&] { s->SetAbsParm(s, 11.0f); }), row.code);
    EXPECT_EQ(keys[0].t, 0.125f);
    EXPECT_EQ(keys[1].t, 0.625f);
    EXPECT_EQ(s->relTime, 0.5f);
    ASSERT_FALSE(log.calls.empty());
    EXPECT_EQ(log.calls[0], row.call);
    if (row.cls == c.myScript) {
      EXPECT_EQ(s->lastSound, 0.25f);
      EXPECT_EQ(log.seenTime1, 0.25f);  // 0.5 s of a 2 s behaviour
      if (row.time2 == 0.5f) {
        EXPECT_EQ(log.seenKey1, &keys[1]);
        EXPECT_EQ(log.seenKey2, nullptr);
      } else {
        EXPECT_EQ(log.seenKey2, &keys[1]);
        EXPECT_EQ(log.seenTime2, 0.75f);
      }
    } else if (row.code) {
      EXPECT_EQ(s->lastSound, 0.25f);
    } else {
      // The sound's 88.0 of its 4 s line, back on the behaviour's 2 s line:
      // offset = 0.5 - 0.125 x 4 = 0, so 88 x 4 / 2.
      EXPECT_FLOAT_EQ(s->lastSound, 176.0f);
    }
  }
}

// Without a texture track of its own the state takes texture keys through
// the compound: the index steps between the keys when the track
// interpolates (cut towards zero), a second key at the first one's time is
// the only key, and the geometry keeps the index's low 8 bits.
TEST_F(BeStateTest, TextureIndexFromTheCompoundsKeys) {
  const BeStateTestClasses& c = BeStateClasses();
  Geometry* g = NewGeometry();
  Geometry::AttachBehavior(g, NewTrack(c.xform, 0, {NewTrack(c.compound, 1)}), 10.0f, 0.0f, TRUE, nullptr);
  BeState* s = StateOf(g);
  Behavior* texture = NewTrack(c.texture, 2);
  struct Row {
    INT32 k1, k2;
    BOOL interp;
    REAL time2;  // seconds; key1 at 0
    UINT8 index;
  };
  // clang-format off
  const Row rows[] = {
    // k1   k2   interp  time2  index     relTime 0.5 of 2 s
      {2,   10,  TRUE,   2.0f,  6},    // 2 + 8 x 0.5
      {10,  2,   TRUE,   1.5f,  5},    // 10 - 5.33, cut towards zero
      {2,   10,  FALSE,  2.0f,  2},
      {2,   10,  TRUE,   0.0f,  10},   // the second key alone
      {300, 300, FALSE,  2.0f,  44},   // 300's low byte
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.k1 * 1000 + row.k2);
    mdTextureKey keys[2] = {{0.0f, row.k1}, {1.0f, row.k2}};
    texture->beFlags = row.interp ? static_cast<UINT32>(BF_INTERP) : 0u;
    BeStateTestLog& log = BeStateLog();
    log.compoundClass = c.texture;
    log.compoundPair.bvr1 = texture;
    log.compoundPair.key1 = &keys[0];
    log.compoundPair.time1 = 0.0f;
    log.compoundPair.bvr2 = texture;
    log.compoundPair.key2 = &keys[1];
    log.compoundPair.time2 = row.time2;
    g->textureIndex = 0;
    s->SetAbsParm(s, 11.0f);
    EXPECT_EQ(g->textureIndex, row.index);
  }
}

// A state without a compound of its own finds its parent's while the parent
// plays the same behaviour (by tag); a parent playing another behaviour
// stops the climb and the pair stays empty.
TEST_F(BeStateTest, KeySearchClimbsToTheParentsCompound) {
  const BeStateTestClasses& c = BeStateClasses();
  Geometry* root = NewGeometry();
  Geometry* child = NewGeometry(root);
  Geometry::AttachBehavior(root, NewTrack(c.xform, 0, {NewTrack(c.compound, 1)}, 4.0f), 10.0f, 0.0f, TRUE,
                           nullptr);
  Behavior* own = NewTrack(c.xform, 3);  // the same tag, 2 s
  Geometry::AttachBehavior(child, own, 10.0f, 0.0f, TRUE, nullptr);
  mdKey keys[2] = {{0.0f}, {1.0f}};
  BeStateTestLog& log = BeStateLog();
  log.compoundClass = c.myScript;
  log.compoundPair.bvr1 = NewTrack(c.myScript, 2);
  log.compoundPair.key1 = &keys[0];
  log.compoundPair.time1 = 1.0f;  // seconds
  log.compoundPair.bvr2 = log.compoundPair.bvr1;
  log.compoundPair.key2 = &keys[1];
  log.compoundPair.time2 = 3.0f;
  BeState* s = StateOf(child);
  for (bool sameTag : {true, false}) {
    SCOPED_TRACE(sameTag);
    own->tag = sameTag ? 0x100001 : 0x100002;
    log.calls.clear();
    s->SetAbsParm(s, 11.0f);
    if (sameTag) {
      // Converted with the parent's 4 s behaviour, where the compound is.
      EXPECT_EQ(log.calls, (std::vector<std::string>{"interp 2"}));
      EXPECT_EQ(log.seenTime1, 0.25f);
      EXPECT_EQ(log.seenTime2, 0.75f);
    } else {
      EXPECT_TRUE(log.calls.empty());
    }
  }
}

// With the registry's placeholder track classes (spHandle's table only) the
// tracks are filed, but no track operation is called and the passes find
// nothing: the behaviour counts as ended.
TEST(BeStatePlaceholders, NoSlotIsCalledOnAPlaceholderTrack) {
  HandleHost h;
  LoadProgramLayouts(h.host());
  h.classes()->Ops()->InitAuthoringClasses(h.classes());
  Pool* pool = h.NewPool();
  auto find = [&](const char* name) { return h.classes()->Ops()->FindClassByName(h.classes(), name); };
  auto* x = static_cast<Behavior*>(NewObject(find("BeXform"), pool));
  auto* sound = static_cast<Behavior*>(NewObject(find("BeSound"), pool));
  auto* script = static_cast<Behavior*>(NewObject(find("BeScript"), pool));
  x->hChild = sound;
  sound->hParent = x;
  sound->hNext = script;
  script->hPrev = sound;
  script->hParent = x;
  auto* g = static_cast<Geometry*>(NewObject(find("Geometry"), pool));
  ASSERT_TRUE(x && sound && script && g);
  EXPECT_TRUE(Geometry::AttachBehavior(g, x, 1.0f, 0.5f, TRUE, nullptr));
  BeState* s = g->hBehaveState;
  EXPECT_EQ(s->hSound.get(), sound);
  EXPECT_EQ(s->hScript.get(), script);
  s->Start(s);
  EXPECT_TRUE(s->SetAbsParm(s, 2.0f));
  s->Stop(s);
  g->Ops()->HDispose(g);
}

}  // namespace
