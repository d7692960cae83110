// The internet stream object under the fake clock: its layout and class,
// the stream clock (paced by the clock, a sound or a movie), the pacing
// sound's pause and resume through a sound service in slot 15, the URL, the
// authoring answers, the restart at a slice, the end of the component
// binding, the stream pool's completion, the seek notification, and the
// start of the behaviour after a seek.
#include "core/net/InetStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/files/KepFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/spTime.h"
#include "core/net/InetStreamState.h"
#include "core/objects/ModelArray.h"
#include "core/render/cvRender.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/geometry/Geometry.h"
#include "core/sound/Sound.h"
#include "core/sound/wave.h"
#include "core/spHandleTestKit.h"
#include "engine/spClassRegistry.h"
#include "platform/Clock.h"
#include "platform/LowMemory.h"
#include "view/cvRenderView.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// --- Doubles -------------------------------------------------------------------------

// A pacing sound as the stream reads it through its sound readers.
struct InetTestSound {
  // Stream code holds this struct behind a reinterpret_cast Sound pointer, so it may be read only
  // through the three readers replaced below. In the tests type 1 acts as the wave type and type 2
  // as another kind.
  INT32 type;
  WaveData* handle;
  REAL time;
};
// Its voice goes to the host's wave service as the sound module's does.
const InetStreamSoundAccess& InetTestSoundAccess() {
  // Starts as a copy of the sound module's own table, so the entries not replaced here keep their
  // real behaviour. It is built once and stays valid for as long as the stream code keeps its
  // address.
  static const InetStreamSoundAccess access = [] {
    InetStreamSoundAccess a = *SoundStreamAccess();
    a.IsWave = [](Sound* s) -> BOOL { return reinterpret_cast<InetTestSound*>(s)->type == sndTypeWave; };
    a.GetHandle = [](Sound* s) { return reinterpret_cast<InetTestSound*>(s)->handle; };
    a.GetTime = [](Sound* s) { return reinterpret_cast<InetTestSound*>(s)->time; };
    return a;
  }();
  return access;
}

// The view's movie state and times are read from a view record by the
// render view's own readers (cvRenderInetViewAccess).

// The sound service's answers and the calls it saw.
struct InetTestWave {
  // The answer IsPaused gives for whatever handle it is asked about; a test sets it before it
  // reads the stream time.
  BOOL paused = FALSE;
  std::vector<std::pair<char, WaveData*>> calls;  // 'p' Pause, 'r' Resume
};
// One record shared by the whole test program, because the captureless lambdas in the method table
// have no other place to reach it. The fixture resets it before each test.
InetTestWave& InetWave() {
  static InetTestWave w;
  return w;
}
const waveMethods* InetTestWaveMethods() {
  static const waveMethods* table = [] {
    // The copy keeps the real entries for the calls that are not recorded; the three assignments
    // below then cut off the ones that would work on a real handle.
    waveMethods t = *wave::Methods();
    t.IsPaused = [](wave*, WaveData*) { return InetWave().paused; };
    t.Pause = [](wave*, WaveData* h) -> BOOL {
      InetWave().calls.push_back({'p', h});
      return TRUE;
    };
    t.Resume = [](wave*, WaveData* h) -> BOOL {
      InetWave().calls.push_back({'r', h});
      return TRUE;
    };
    return MakeStaticTable(t);
  }();
  return table;
}

// A stream whose reader operations are recorded.
struct InetTestCalls {
  // Adds 1 for a successful callback and 100 for a failed one, so a single number tells both
  // outcome and count: 1 is one success, 100 one failure.
  INT32 doCallback = 0;
  INT32 streamFailed = 0;
};
InetTestCalls& InetCalls() {
  static InetTestCalls c;
  return c;
}
const InetStreamMethods* InetRecordingMethods() {
  static const InetStreamMethods* table = [] {
    // Only the two outcomes are replaced. A stream given this table still runs its other methods
    // for real, but a callback or a failure is counted instead of carried out.
    InetStreamMethods t = *InetStream::Methods();
    t.DoCallback = [](InetStream*, BOOL success) { InetCalls().doCallback += success ? 1 : 100; };
    t.StreamFailed = [](InetStream*) -> BOOL {
      ++InetCalls().streamFailed;
      return FALSE;
    };
    return MakeStaticTable(t);
  }();
  return table;
}

// An object that keeps the record each ReadStream hands it.
std::vector<std::pair<Object*, ReadStreamArgs>>& InetSeenArgs() {
  // The record is stored by value together with the object that received it, so the checks see
  // what was passed at the time of the call, in calling order.
  static std::vector<std::pair<Object*, ReadStreamArgs>> seen;
  return seen;
}
spClass* InetReaderClass() {
  static spClass* cls = [] {
    ObjectMethods t = *Object::Methods();
    t.ReadStream = [](Object* self, ReadStreamArgs* args) -> INT32 {
      InetSeenArgs().push_back({self, *args});
      return 0;
    };
    // Create gets the parent only as a name, so the superClass link is set by hand on the next
    // line. The instance size is that of Object, as the class adds no fields.
    spClass* c = spClass::Create(MakeStaticTable(t), "InetReader", "Object", sizeof(Object), nullptr);
    c->superClass = ObjectClass();
    return c;
  }();
  return cls;
}

// --- Fixture ---------------------------------------------------------------------------

class InetStreamTest : public testing::Test {
 protected:
  // The doubles' records are static and outlive a test, so they are cleared here. Classes and
  // services are registered before NewObject, so the stream is made in a host that is already
  // complete.
  InetStreamTest() {
    platform::SetFakeClock(10000);  // the clock reads 10.0 s
    h_.classes()->Ops()->AddClass(h_.classes(), ObjectClass());
    h_.classes()->Ops()->AddClass(h_.classes(), GeometryClass());
    h_.classes()->Ops()->AddClass(h_.classes(), InetStreamClass());
    LoadProgramLayouts(h_.host());
    Add(spSvcTIME, CreateSpTime);
    Add(spSvcFILE, CreateFiSys);
    InetWave() = InetTestWave{};
    InetCalls() = InetTestCalls{};
    InetSeenArgs().clear();
    // The sound access is set for the whole program, so the earlier table is kept and the
    // destructor puts it back for other tests.
    previousSound_ = SetInetStreamSoundAccess(&InetTestSoundAccess());
    SetInetStreamViewAccess(cvRenderInetViewAccess());
    s_ = static_cast<InetStream*>(NewObject(InetStreamClass(), pool_));
  }
  ~InetStreamTest() override {
    // The reader state goes first, while the host can still supply its file service. The field is
    // then cleared so that releasing the stream does not meet a freed pointer.
    if (s_->inreq) InetStreamState::Free(s_->inreq, h_.host()->GetFiSys());
    s_->inreq = nullptr;
    s_->vtbl->Release(s_);
    // The wave service and the view are taken out of the host before their memory is freed,
    // because h_ is destroyed only after this body has run.
    h_.host()->SetService(spSvcWAVE, nullptr);
    platform::LowFree(wave_);
    h_.host()->view = nullptr;
    platform::LowFree(view_);
    platform::LowFree(sound_);
    platform::LowFree(request_);
    SetInetStreamSoundAccess(previousSound_);
    SetInetStreamViewAccess(nullptr);
    platform::ClearFakeClock();
  }

  // ASSERT_EQ needs a function that returns void, and on failure it leaves only this function: the
  // constructor goes on and the service is not set.
  void Add(INT32 index, spServiceFactory factory) {
    void* svc = nullptr;
    ASSERT_EQ(factory(h_.host(), &svc), 0);
    h_.host()->SetService(index, svc);
  }
  const InetStreamMethods* ops() const { return s_->Ops(); }
  // Seconds must not be negative, since the result is cast to an unsigned count. The added half
  // rounds to the nearest millisecond: 0.9 s gives about 900.5, cut to 900, even if the float
  // product falls slightly short.
  static void Advance(REAL seconds) {
    platform::AdvanceFakeClock(static_cast<uint32_t>(seconds * 1000 + 0.5f));
  }
  REAL Now() const {
    spTime* t = h_.host()->GetSpTime();
    return t->Ops()->GetTime(t);
  }

  // Makes the reader state on first use and stores it in the stream, where the destructor frees
  // it. A test that checks the stream without a state must do so before its first call here.
  InetStreamState* State() {
    if (!s_->inreq) s_->inreq = InetStreamState::Create(s_);
    return s_->inreq;
  }
  // A pacing sound of the given kind, handle and time.
  InetTestSound* PacingSound(INT32 type, WaveData* handle, REAL time) {
    // One block serves all calls and is rewritten in place, so a stream that still holds the
    // pointer sees the new values. It comes from LowAlloc because the stream's pointer fields are
    // only 4 bytes wide.
    if (!sound_) sound_ = static_cast<InetTestSound*>(platform::LowAlloc(sizeof(InetTestSound)));
    *sound_ = InetTestSound{type, handle, time};
    return sound_;
  }
  void WithView() {
    if (!view_) {
      view_ = static_cast<cvRender*>(platform::LowAlloc(sizeof(cvRender)));
      // Zeroed so that the movie state starts as null; otherwise the sound tests could be paced by
      // a movie that is not there.
      std::memset(static_cast<void*>(view_), 0, sizeof(cvRender));
    }
    h_.host()->view = view_;
  }
  void WithWave() {
    if (!wave_) wave_ = static_cast<wave*>(platform::LowAlloc(sizeof(wave)));
    // Only the method table is filled in, so this object can serve the replaced calls but has no
    // state of its own behind it.
    wave_->vtbl = InetTestWaveMethods();
    h_.host()->SetService(spSvcWAVE, wave_);
  }
  // The stream's preload request with a pool of its own.
  oftPreloadRec* Request(UINT8 flags) {
    // Reuses one request and sets only its flags and pool; other fields keep what an earlier call
    // left, so a test that checks them must set them itself. The request is also attached to the
    // stream.
    if (!request_) request_ = static_cast<oftPreloadRec*>(platform::LowAlloc(sizeof(oftPreloadRec)));
    request_->flags = flags;
    request_->pool = streamPool_;
    s_->preloadReq = request_;
    return request_;
  }

  // Must stay declared ahead of the two pools, because their initialisers call it and members are
  // initialised in declaration order.
  HandleHost h_;
  Pool* pool_ = h_.NewPool();
  Pool* streamPool_ = h_.NewPool();
  // Holds the one reference that NewObject gave; the destructor releases it, so a test has to
  // leave the count as it found it.
  InetStream* s_ = nullptr;
  const InetStreamSoundAccess* previousSound_ = nullptr;
  wave* wave_ = nullptr;
  cvRender* view_ = nullptr;
  InetTestSound* sound_ = nullptr;
  oftPreloadRec* request_ = nullptr;
};

// --- Layout and class ------------------------------------------------------------------

TEST_F(InetStreamTest, FieldsLayOutInDeclarationOrder) {
  struct Row {
    const char* name;
    size_t offset;
  };
  // clang-format off
  const Row rows[] = {
      {"state",         offsetof(InetStream, state)},         {"abort",        offsetof(InetStream, abort)},
      {"pull",          offsetof(InetStream, pull)},          {"mp3",          offsetof(InetStream, mp3)},
      {"sliceTime",     offsetof(InetStream, sliceTime)},     {"curObjId",     offsetof(InetStream, curObjId)},
      {"curObj",        offsetof(InetStream, curObj)},        {"curObjLen",    offsetof(InetStream, curObjLen)},
      {"prebufferTime", offsetof(InetStream, prebufferTime)}, {"offset",       offsetof(InetStream, offset)},
      {"stalled",       offsetof(InetStream, stalled)},       {"startTime",    offsetof(InetStream, startTime)},
      {"lastStall",     offsetof(InetStream, lastStall)},     {"lastTime",     offsetof(InetStream, lastTime)},
      {"totalRead",     offsetof(InetStream, totalRead)},     {"curSound",     offsetof(InetStream, curSound)},
      {"curSoundStart", offsetof(InetStream, curSoundStart)}, {"preloadReq",   offsetof(InetStream, preloadReq)},
      {"inreq",         offsetof(InetStream, inreq)},         {"theURL",       offsetof(InetStream, theURL)},
      {"dead",          offsetof(InetStream, dead)},          {"cacheFile",    offsetof(InetStream, cacheFile)},
      {"totalLength",   offsetof(InetStream, totalLength)},   {"raw",          offsetof(InetStream, raw)},
      {"rawData",       offsetof(InetStream, rawData)},       {"streamHdr",    offsetof(InetStream, streamHdr)},
      {"sliceOffsets",  offsetof(InetStream, sliceOffsets)},  {"seeking",      offsetof(InetStream, seeking)},
      {"seekTime",      offsetof(InetStream, seekTime)},      {"seekSliceTime", offsetof(InetStream, seekSliceTime)},
      {"sliceInterval", offsetof(InetStream, sliceInterval)}, {"target",       offsetof(InetStream, target)},
      {"curObjFirst",   offsetof(InetStream, curObjFirst)},   {"extraLen",     offsetof(InetStream, extraLen)},
      {"extraHdr",      offsetof(InetStream, extraHdr)},      {"depsResolved", offsetof(InetStream, depsResolved)},
      {"isComponent",   offsetof(InetStream, isComponent)},   {"nstream",      offsetof(InetStream, nstream)},
  };
  // clang-format on
  ASSERT_EQ(std::size(rows), 38u);
  // The method table pointer takes the first 4 bytes and each field the next 4: state, row 0, is
  // at 4 and nstream, row 37, at 4 + 148 = 152, which ends the object at 156. Pointer fields are
  // thus 4 bytes as well.
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(rows[i].offset, 4 + 4 * i) << rows[i].name;
  EXPECT_EQ(sizeof(InetStream), 156u);
  // The table has 32 slots of 8 bytes. WriteReady must be slot 17 and IsLinearStream the last,
  // slot 31, so a method added, removed or moved across these points shows up here.
  EXPECT_EQ(sizeof(InetStreamMethods), 32u * 8);
  EXPECT_EQ(offsetof(InetStreamMethods, WriteReady), 17u * 8);
  EXPECT_EQ(offsetof(InetStreamMethods, IsLinearStream), 31u * 8);
  EXPECT_EQ(sizeof(ReadStreamArgs), 48u);
}

TEST_F(InetStreamTest, TheClassTakesItsRegistrationRow) {
  INT32 count = 0;
  const spClassEntry* list = AuthoringClassList(&count);
  // Stays -1 if the name is not in the list; the ASSERT_GE below then ends the test before the
  // value is used as an index.
  INT32 row = -1;
  for (INT32 i = 0; i < count; ++i)
    if (std::string(list[i].name) == "InetStream") row = i;
  ASSERT_GE(row, 0);
  spClass* cls = AuthoringClassDescriptor(row);
  EXPECT_EQ(cls, InetStreamClass());
  EXPECT_EQ(cls->instanceSize, 156u);
  EXPECT_STREQ(cls->superName.get(), "spHandle");
  EXPECT_EQ(std::memcmp(cls->guid.get(), &CLSID_InetStream, sizeof(GUID)), 0);
  EXPECT_EQ(s_->GetClass(), cls);
  // Compares addresses, not contents: the new object must point at the class's shared table. The
  // cast brings both sides to the base table type.
  EXPECT_EQ(s_->vtbl.get(), static_cast<const spHandleMethods*>(InetStream::Methods()));
  EXPECT_EQ(s_->state, 0) << "the authoring Init makes no reader state";
  EXPECT_EQ(s_->inreq.get(), nullptr);
}

// --- The stream clock ---------------------------------------------------------------

// The clock paces the stream: it stands still from the first reading at or
// past sliceTime, and goes on from there once sliceTime is raised.
TEST_F(InetStreamTest, ClockStandsStillAtSliceTime) {
  // Both marks are set to the present, so the elapsed time starts from 0 although the clock itself
  // reads 10.0 s.
  s_->startTime = s_->lastStall = Now();
  struct Step {
    REAL at;          // seconds since the start
    INT32 sliceTime;  // ms
    REAL expected;
  };
  // clang-format off
  const Step steps[] = {
      // at    sliceTime expected
      {0.5f,   2000,     0.5f},
      {1.0f,   2000,     1.0f},
      {1.9f,   2000,     1.9f},
      {2.1f,   2000,     1.9f},
      {2.5f,   2000,     1.9f},
      {3.0f,   4000,     2.4f},
  };
  // clang-format on
  REAL elapsed = 0.0f;
  // With a limit of 2000 ms, the reading at 2.1 s is past it, so the time stays at the last
  // reading, 1.9, and still does at 2.5. Raised to 4000, the reading at 3.0 adds only the 0.5 s
  // since 2.5, giving 2.4; the 0.6 s of standing still is left out.
  for (const Step& st : steps) {
    Advance(st.at - elapsed);
    elapsed = st.at;
    s_->sliceTime = st.sliceTime;
    EXPECT_NEAR(ops()->GetStreamTime(s_), st.expected, 1e-3) << "at " << st.at;
    EXPECT_NEAR(s_->lastTime, st.expected, 1e-3);
  }
}

TEST_F(InetStreamTest, ClockWithoutLimitAbortAndSeek) {
  s_->startTime = s_->lastStall = Now();
  // A slice time of -1 means no limit, so the clock runs freely even to 100 s.
  s_->sliceTime = -1;
  for (REAL at : {0.5f, 5.0f, 100.0f}) {
    // Turns a time since the start into the step still missing: 0.5, then 4.5, then 95 seconds.
    Advance(at - (Now() - s_->startTime));
    EXPECT_NEAR(ops()->GetStreamTime(s_), at, 1e-3);
  }
  s_->seeking = TRUE;
  s_->lastTime = 7.5f;
  Advance(3.0f);
  EXPECT_EQ(ops()->GetStreamTime(s_), 7.5f) << "seeking keeps lastTime";
  // The seek flag is still set here, so the -1 below also shows that an abort takes precedence
  // over a seek. The stored lastTime is left at 7.5.
  ops()->Abort(s_);
  EXPECT_EQ(ops()->GetStreamTime(s_), -1.0f);
  EXPECT_TRUE(s_->abort);
  EXPECT_TRUE(s_->stalled);
  EXPECT_EQ(s_->lastTime, 7.5f);
}

// A pacing sound moves the time forward only; a paused wave sound holds it.
TEST_F(InetStreamTest, PacingSoundNeverLowersTheTime) {
  // An invented address that serves only as an identity; the doubles pass it on and compare it but
  // do not read through it.
  auto* handle = reinterpret_cast<WaveData*>(static_cast<uintptr_t>(0x1000));
  struct Case {
    const char* what;
    INT32 type;
    BOOL paused;
    REAL soundTime;
    bool view;
    REAL start;  // curSoundStart
    REAL last;   // lastTime before
    REAL expected;
  };
  // clang-format off
  const Case cases[] = {
      // what                      type paused  t      view   start last   expected
      {"wave playing",             1,   FALSE,  1.0f,  false, 0.5f, 0.0f,  1.5f},
      {"wave paused",              1,   TRUE,   5.0f,  true,  0.5f, 0.7f,  0.7f},
      {"running backwards",        1,   FALSE,  0.2f,  false, 0.0f, 1.0f,  1.0f},
      {"frame time added, t > 0",  2,   TRUE,   1.0f,  true,  0.5f, 0.0f,  1.6f},
      {"no frame time at t = 0",   1,   FALSE,  0.0f,  true,  0.5f, 0.0f,  0.5f},
      {"no view, no frame time",   1,   FALSE,  1.0f,  false, 0.0f, 0.0f,  1.0f},
  };
  // clang-format on
  WithWave();
  // The time is start plus sound time, plus the frame time if there is a view and the sound time
  // is above 0: 0.5 + 1.0 + 0.1 = 1.6. A result below lastTime is dropped: 0.2 against 1.0 gives
  // 1.0. A paused wave sound returns lastTime, 0.7, though 5.5 would be later; type 2 is not held
  // by the same answer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Whether there is a view is decided by the host's pointer, so it is cleared for each case.
    // The view block itself, once made, stays allocated for later cases.
    h_.host()->view = nullptr;
    if (c.view) WithView();
    if (view_) view_->frameTime = 0.1f;
    InetWave().paused = c.paused;
    ops()->SetSound(s_, reinterpret_cast<Sound*>(PacingSound(c.type, handle, c.soundTime)), c.start);
    // Set anew for each case, since the reading stores its result here and would otherwise become
    // the lower bound for the next case.
    s_->lastTime = c.last;
    EXPECT_NEAR(ops()->GetStreamTime(s_), c.expected, 1e-5);
  }
  // The 9.0 is there to be noticed if it were stored along with a null sound; the 0.0 expected
  // below is the start of the last case.
  ops()->SetSound(s_, nullptr, 9.0f);
  EXPECT_EQ(s_->curSound.get(), nullptr);
  EXPECT_EQ(s_->curSoundStart, 0.0f) << "no sound: the start stays";
}

TEST_F(InetStreamTest, AMovieGivesTheViewsTime) {
  WithView();
  auto* movie = static_cast<cvMovieInfo*>(platform::LowAlloc(sizeof(cvMovieInfo)));
  *movie = cvMovieInfo{15, 0, 0.0f};
  // A movie state that is not null makes the stream take the view's relative time less startTime,
  // held at 0 or above: 3.0 - 1.0 = 2.0, while 0.5 - 1.0 gives 0.
  view_->movieState = movie;
  s_->startTime = 1.0f;
  for (auto [relT, expected] : {std::pair{3.0f, 2.0f}, {0.5f, 0.0f}}) {
    view_->vTime.relT = relT;
    // Set later than both results to show that a movie, unlike a pacing sound, may move the time
    // backwards.
    s_->lastTime = 9.0f;
    EXPECT_EQ(ops()->GetStreamTime(s_), expected) << relT;
    EXPECT_EQ(s_->lastTime, expected);
  }
  // Unhooked before the block is freed, because the view lives on until the fixture's destructor.
  view_->movieState = nullptr;
  platform::LowFree(movie);
}

TEST_F(InetStreamTest, PauseAndResumeReachOnlyAWaveSoundWithData) {
  auto* handle = reinterpret_cast<WaveData*>(static_cast<uintptr_t>(0x2000));
  WithWave();
  struct Case {
    INT32 type;
    WaveData* handle;
    size_t calls;
  };
  // Both conditions must hold: a wave type and a handle. The first case gives one pause and one
  // resume, while another type or a null handle gives no call at all.
  for (const Case& c : {Case{1, handle, 2}, Case{2, handle, 0}, Case{1, nullptr, 0}}) {
    InetWave().calls.clear();
    ops()->SetSound(s_, reinterpret_cast<Sound*>(PacingSound(c.type, c.handle, 0.0f)), 0.0f);
    ops()->Pause(s_);
    ops()->Resume(s_);
    // Stops the test on a wrong count, so the two entries below are not read from a shorter
    // vector.
    ASSERT_EQ(InetWave().calls.size(), c.calls) << c.type;
    if (c.calls) {
      EXPECT_EQ(InetWave().calls[0], std::make_pair('p', handle));
      EXPECT_EQ(InetWave().calls[1], std::make_pair('r', handle));
    }
  }
  ops()->SetSound(s_, nullptr, 0.0f);
  ops()->Pause(s_);
  EXPECT_EQ(InetWave().calls.size(), 0u);
}

// --- URL and the authoring answers -------------------------------------------------------

TEST_F(InetStreamTest, SetURLKeepsOneCopyInThePool) {
  // The block count before any URL is set; the later counts are measured against it, so a text
  // that is not released shows as a surplus block.
  const INT32 blocks = BlocksOf(pool_);
  ops()->SetURL(s_, "http://host/a.kwc");
  ASSERT_NE(s_->GetURL(), nullptr);
  EXPECT_STREQ(s_->GetURL(), "http://host/a.kwc");
  EXPECT_EQ(BlockHeader(s_->GetURL())->tag, kStrTag);
  EXPECT_EQ(OwnerOf(s_->GetURL()), pool_);
  ops()->SetURL(s_, "b");
  EXPECT_STREQ(s_->GetURL(), "b");
  EXPECT_EQ(BlocksOf(pool_), blocks + 1) << "the previous text is released";
  // A null URL is a valid argument: it clears the field and releases the text, which brings the
  // pool back to its first count.
  ops()->SetURL(s_, nullptr);
  EXPECT_EQ(s_->GetURL(), nullptr);
  EXPECT_EQ(BlocksOf(pool_), blocks);

  // Dispose frees the text with the stream.
  auto* other = static_cast<InetStream*>(NewObject(InetStreamClass(), pool_));
  other->Ops()->SetURL(other, "c");
  other->vtbl->Release(other);
  EXPECT_EQ(BlocksOf(pool_), blocks);
}

TEST_F(InetStreamTest, AuthoringAnswers) {
  // Asked before State() is called, because these two lines cover the answers of a stream that has
  // no reader state.
  EXPECT_EQ(ops()->WriteReady(s_), 10240) << "no reader state";
  EXPECT_TRUE(ops()->IsEmpty(s_));
  InetStreamState* st = State();
  EXPECT_EQ(st->args.size, 48);
  EXPECT_EQ(st->args.stream.get(), s_);
  EXPECT_EQ(st->windowSize, 32768);
  struct Case {
    UINT32 availIn;
    UINT32 availOut;
    BOOL abort;
    INT32 writeReady;
    BOOL empty;
  };
  // clang-format off
  const Case cases[] = {
      // in  out    abort  ready  empty
      {0,    32768, FALSE, 10240, TRUE},
      {5,    32768, FALSE, 0,     TRUE},
      {5,    100,   TRUE,  10240, FALSE},
      {0,    0,     FALSE, 10240, FALSE},
  };
  // clang-format on
  for (const Case& c : cases) {
    st->zs.avail_in = c.availIn;
    st->zs.avail_out = c.availOut;
    s_->abort = c.abort;
    EXPECT_EQ(ops()->WriteReady(s_), c.writeReady) << c.availIn << " " << c.abort;
    EXPECT_EQ(ops()->IsEmpty(s_), c.empty) << c.availOut;
  }
  EXPECT_FALSE(ops()->OnPreloadData(s_, 10, nullptr, TRUE, TRUE));
  EXPECT_TRUE(ops()->ReadSlice(s_));
  EXPECT_FALSE(ops()->StreamFailed(s_));
  EXPECT_FALSE(ops()->IsLinearStream(s_));
  ops()->Request(s_, 100);
  EXPECT_TRUE(s_->IsStalled());
  // An arbitrary value to start from: OnSeek must leave it alone and not set the seek flag,
  // whereas StreamHalt below changes it to 11 although it returns FALSE.
  s_->state = 3;
  ops()->OnSeek(s_, 5000);
  EXPECT_EQ(s_->state, 3);
  EXPECT_FALSE(s_->IsSeeking());
  EXPECT_FALSE(InetStream::StreamHalt(s_));
  EXPECT_EQ(s_->state, 11);
}

// --- Restart ----------------------------------------------------------------------------

TEST_F(InetStreamTest, RestartAtTheSliceOfTheTime) {
  static INT32 offsets[8];
  // The entries run from 1000 to 1700, so an offset names its slice at once: 1400 can only be
  // slice 4.
  for (INT32 i = 0; i < 8; ++i) offsets[i] = 1000 + 100 * i;
  auto* hdr = static_cast<oftStreamHdr*>(platform::LowAlloc(sizeof(oftStreamHdr)));
  auto* table = static_cast<INT32*>(platform::LowAlloc(sizeof(offsets)));
  std::memcpy(table, offsets, sizeof(offsets));
  hdr->sliceCount = 8;
  fiSys* fi = h_.host()->GetFiSys();
  InetStreamState* st = State();
  s_->sliceInterval = 500;
  s_->streamHdr = hdr;
  s_->sliceOffsets = table;
  // The offset expected when the time lies at or past the end of the slice table.
  s_->totalLength = 9999;

  struct Case {
    const char* what;
    REAL time;
    bool table;
    UINT16 interval;
    bool acts;
    INT32 slice;
    INT32 offset;
    bool scramblerKept;
  };
  // clang-format off
  const Case cases[] = {
      // what                  time   table  interval acts   slice offset scrambler kept
      {"2.7 s at 500 ms",      2.7f,  true,  500,     true,  4,    1400,  false},
      {"first slice",          0.9f,  true,  500,     true,  0,    1000,  false},
      {"past the count",       5.0f,  true,  500,     true,  10,   9999,  true},
      {"at the count",         4.0f,  true,  500,     true,  8,    9999,  true},
      {"no table",             2.7f,  false, 500,     false, 0,    0,     true},
      {"interval 0",           2.7f,  true,  0,       false, 0,    0,     true},
      {"negative time",        -1.5f, true,  500,     false, 0,    0,     true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s_->state = 3;
    // No restart produces -5, so an untouched field can be told from one that was written.
    s_->offset = -5;
    s_->seekSliceTime = -5;
    s_->sliceOffsets = c.table ? table : nullptr;
    s_->sliceInterval = c.interval;
    // A restart inside the table drops the scrambler, so a new one is made when the case before
    // left none; otherwise the existing one is used again.
    if (!st->scrambler) st->scrambler = fi->Ops()->CreateScrambler(fi, "", 1234);
    void* scrambler = st->scrambler;
    // This and the next three lines leave the reader as if in mid-stream, so that a reset, or the
    // lack of one, can be seen.
    st->unscrambledEnd = 77;
    st->zs.avail_in = 12;
    st->zs.avail_out = 5;
    st->zs.next_out = nullptr;
    InetStream::RestartAt(s_, c.time);
    if (!c.acts) {
      EXPECT_EQ(s_->state, 3);
      EXPECT_EQ(s_->offset, -5);
      EXPECT_EQ(st->zs.avail_in, 12u);
      EXPECT_EQ(st->scrambler.get(), scrambler);
      continue;
    }
    EXPECT_EQ(s_->state, 7);
    EXPECT_EQ(s_->offset, c.offset);
    EXPECT_EQ(s_->GetSeekSliceTime(), c.slice * 500);
    EXPECT_EQ(st->zs.avail_in, 0u);
    EXPECT_EQ(st->zs.avail_out, 32768u);
    EXPECT_EQ(st->zs.next_out, st->window);
    EXPECT_EQ(st->windowSize, 32768);
    // zlib's inflateReset returns an error for a stream whose inflate state was never set up, so
    // Z_OK proves that the restart initialised it.
    EXPECT_EQ(inflateReset(&st->zs), Z_OK) << "the decompressor is initialised";
    // Inside the table the scrambler and its end mark are both discarded; at or past the count
    // both are kept, since there is no slice to read again.
    EXPECT_EQ(st->scrambler.get(), c.scramblerKept ? scrambler : nullptr);
    EXPECT_EQ(st->unscrambledEnd, c.scramblerKept ? 77 : 0);
  }
  // The header and the table belong to this test, so the stream must let go of them before they
  // are freed; the stream itself is released later by the fixture.
  s_->streamHdr = nullptr;
  s_->sliceOffsets = nullptr;
  platform::LowFree(hdr);
  platform::LowFree(table);
}

// --- Binding and the stream pool ---------------------------------------------------------

TEST_F(InetStreamTest, FinishStreamPoolHandsTheRequestBack) {
  s_->state = 6;
  InetStream::FinishStreamPool(s_);
  EXPECT_EQ(s_->state, 6) << "no reader state, no request";

  InetStreamState* st = State();
  // The caller's callback is parked in the reader state; finishing the pool must move it into the
  // request and leave 0 behind, so that it is held in one place only.
  st->heldCallback = 77;
  st->zs.avail_out = 5;
  st->windowSize = 0;
  oftPreloadRec* req = Request(frqDone | frqSucceeded);
  req->callback = 5;
  req->doneCallback = 6;
  req->callerCallback = 0;
  // Starts from 0, so that the 0x0C found afterwards was set by the call alone.
  streamPool_->flags = 0;
  InetStream::FinishStreamPool(s_);
  EXPECT_EQ(req->callerCallback, 77u);
  EXPECT_EQ(st->heldCallback, 0u);
  EXPECT_EQ(req->callback, 0u);
  EXPECT_EQ(req->doneCallback, 0u);
  // The done flag is cleared and 0x10 is added, while the success flag set above survives.
  EXPECT_EQ(req->flags, frqSucceeded | 0x10);
  EXPECT_EQ(streamPool_->flags, 0x0Cu);
  EXPECT_EQ(st->zs.next_out, st->window);
  EXPECT_EQ(st->zs.avail_out, 32768u);
  EXPECT_EQ(st->windowSize, 32768);
  EXPECT_EQ(s_->state, 7);
}

// The binding's reference goes as the last act, whatever the outcome.
TEST_F(InetStreamTest, ComponentsBoundDropsTheBindingsReference) {
  struct Case {
    BOOL compSuccess;
    UINT8 requestFlags;
    BOOL pull;
    INT32 doCallback;
    INT32 streamFailed;
    INT32 state;
  };
  // clang-format off
  const Case cases[] = {
      // bound  request flags           pull   callback failed state
      {TRUE,   frqDone | frqSucceeded, TRUE,  1,       0,     7},
      {TRUE,   frqDone | frqSucceeded, FALSE, 1,       0,     6},
      {TRUE,   frqDone,                TRUE,  0,       1,     6},
      {FALSE,  frqDone | frqSucceeded, TRUE,  0,       1,     6},
  };
  // clang-format on
  s_->vtbl = InetRecordingMethods();
  State();
  // The callback needs both a successful binding and a request marked as succeeded; if either is
  // missing, StreamFailed is called instead. The state moves from 6 to 7 only if the stream is
  // also in pull mode. The dependencies count as resolved even after a failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.compSuccess << " " << int(c.requestFlags) << " " << c.pull);
    InetCalls() = InetTestCalls{};
    Request(c.requestFlags);
    s_->pull = c.pull;
    s_->state = 6;
    s_->depsResolved = FALSE;
    // Stands in for the reference that the binding holds. ComponentsBound gives one up, so without
    // this the fixture's own reference would be lost.
    s_->vtbl->AddRef(s_);
    const UINT16 refs = Refs(s_);
    InetStream::ComponentsBound(s_, c.compSuccess);
    EXPECT_EQ(Refs(s_), refs - 1);
    EXPECT_TRUE(s_->depsResolved);
    EXPECT_EQ(InetCalls().doCallback, c.doCallback);
    EXPECT_EQ(InetCalls().streamFailed, c.streamFailed);
    EXPECT_EQ(s_->state, c.state);
  }
  s_->preloadReq = nullptr;
  InetCalls() = InetTestCalls{};
  s_->vtbl->AddRef(s_);
  InetStream::ComponentsBound(s_, TRUE);
  EXPECT_EQ(InetCalls().streamFailed, 1) << "no request: the stream fails";

  // The binding's reference may be the last one: the stream goes with it.
  auto* last = static_cast<InetStream*>(NewObject(InetStreamClass(), pool_));
  // Counted while the stream exists with its single reference. The call below destroys it, so the
  // pointer must not be used afterwards and the pool holds one block less.
  const INT32 blocks = BlocksOf(pool_);
  InetStream::ComponentsBound(last, TRUE);
  EXPECT_EQ(BlocksOf(pool_), blocks - 1);
}

// Every object of the request's pool, models and their descendants, hears
// the seek with the state's record.
TEST_F(InetStreamTest, SeekNotifyReachesEveryObjectOfThePool) {
  InetStream::SeekNotify(s_);  // no state, no request: nothing
  InetStreamState* st = State();
  Request(frqDone);
  spClass* reader = InetReaderClass();
  auto* a = static_cast<Object*>(NewObject(reader, streamPool_));
  auto* child = static_cast<Object*>(NewObject(reader, streamPool_));
  auto* b = static_cast<Object*>(NewObject(reader, streamPool_));
  // The child is linked in both directions but not added to the array, so it can be reached only
  // through its parent.
  child->SetParent(a);
  a->SetChild(child);
  spClass* models = ModelArrayClassDesc();
  auto* array = static_cast<ModelArray*>(models->vtbl->New(models, streamPool_));
  // AddModel returns the array to go on with, so its result has to replace the pointer before the
  // next call.
  array = array->Ops()->AddModel(array, a);
  array = array->Ops()->AddModel(array, b);
  ASSERT_EQ(streamPool_->root2.get(), array);

  auto* offsets = static_cast<INT32*>(platform::LowAlloc(sizeof(INT32)));
  // The two rounds differ only in whether a slice table is attached, and the seekable flag must
  // follow that.
  for (bool table : {false, true}) {
    InetSeenArgs().clear();
    s_->sliceOffsets = table ? offsets : nullptr;
    // Leftovers from earlier reading: the notification has to clear data and count before it hands
    // the record out.
    st->args.data = reinterpret_cast<const UINT8*>(s_);
    st->args.count = 9;
    InetStream::SeekNotify(s_);
    // Three records, in the order a, child, b: a model's descendants are visited before the next
    // model. The assertion also protects the indexing below.
    ASSERT_EQ(InetSeenArgs().size(), 3u);
    EXPECT_EQ(InetSeenArgs()[0].first, a);
    EXPECT_EQ(InetSeenArgs()[1].first, child);
    EXPECT_EQ(InetSeenArgs()[2].first, b);
    for (const auto& [obj, args] : InetSeenArgs()) {
      EXPECT_EQ(args.size, 48);
      EXPECT_EQ(args.data.get(), nullptr);
      EXPECT_EQ(args.count, 0);
      EXPECT_EQ(args.stream.get(), s_);
      // First, seek and last are all set, so an object gets the whole notification in a single
      // call.
      EXPECT_TRUE(args.first && args.seek && args.last);
      EXPECT_EQ(args.seekable, table ? TRUE : FALSE);
    }
  }
  s_->sliceOffsets = nullptr;
  platform::LowFree(offsets);
}

// --- Seeking a behaviour ------------------------------------------------------------------

// A transform behaviour whose relative time is its absolute time over 2.
spClass* InetTrackClass() {
  static spClass* cls = [] {
    BehaviorMethods t = *Behavior::Methods();
    // Halving makes the conversion visible: a seek to 3.0 s must store 1.5, which differs both
    // from the absolute time and from the 0.25 a state starts with.
    t.AbsToRelTime = [](Behavior*, REAL abs) { return abs / 2.0f; };
    spClass* c = spClass::Create(MakeStaticTable(t), "InetTrack", "Behavior", sizeof(BeXform), nullptr);
    c->superClass = BehaviorClass();
    return c;
  }();
  return cls;
}
// A geometry that counts the starts of its behaviour.
INT32& InetTargetStarts() {
  static INT32 n = 0;
  return n;
}
spClass* InetTargetClass() {
  static spClass* cls = [] {
    // A copy of the real geometry table, so that only starting the behaviour is replaced, by a
    // count.
    GeometryMethods t = *static_cast<const GeometryMethods*>(GeometryClass()->MethodTable());
    t.HStartBehavior = [](Geometry*) { ++InetTargetStarts(); };
    spClass* c = spClass::Create(MakeStaticTable(t), "InetTarget", "Geometry", sizeof(Geometry), nullptr);
    c->superClass = GeometryClass();
    return c;
  }();
  return cls;
}

// The target (playing track tag 5) with children: one playing another
// track of tag 5, one playing tag 9, one with no state.
class InetSeekTest : public InetStreamTest {
 protected:
  // The base constructor has already run, so the stream and the pool exist. The start counter is
  // static and is therefore reset here.
  InetSeekTest() {
    InetTargetStarts() = 0;
    target_ = NewGeometry(InetTargetClass(), nullptr, 5);
    same_ = NewGeometry(GeometryClass(), target_, 5);
    other_ = NewGeometry(GeometryClass(), target_, 9);
    bare_ = NewGeometry(GeometryClass(), target_, 0);
    s_->SetTargetObject(target_);
  }
  // With a parent, the new geometry goes to the end of the list of children; tag 0 leaves it
  // without a behaviour state. Each call with a tag makes a track of its own, so two geometries
  // share a track by tag, not by pointer.
  Geometry* NewGeometry(spClass* cls, Geometry* parent, UINT32 tag) {
    auto* g = static_cast<Geometry*>(NewObject(cls, pool_));
    if (parent) {
      g->SetParent(parent);
      Object* last = parent->GetChild();
      if (!last) {
        parent->SetChild(g);
      } else {
        while (last->GetNext()) last = last->GetNext();
        last->SetNext(g);
        g->SetPrev(last);
      }
    }
    if (tag) {
      auto* state = static_cast<BeState*>(NewObject(BeStateClass(), pool_));
      auto* track = static_cast<BeXform*>(NewObject(InetTrackClass(), pool_));
      track->tag = tag;
      state->hXform = track;
      state->relTime = 0.25f;
      g->hBehaveState = state;
    }
    return g;
  }
  // Needs a geometry with a behaviour state, so it must not be called on bare_.
  static REAL Rel(Geometry* g) { return g->hBehaveState->relTime; }

  Geometry* target_ = nullptr;
  Geometry* same_ = nullptr;
  Geometry* other_ = nullptr;
  Geometry* bare_ = nullptr;
};

TEST_F(InetSeekTest, SeekBehaviorTimeMovesTheStatesOfTheSameTrack) {
  // Neither a missing target nor one without a behaviour may move any state, so the times checked
  // here are still the initial 0.25.
  s_->SetTargetObject(nullptr);
  InetStream::SeekBehaviorTime(s_, 3.0f);
  EXPECT_EQ(Rel(target_), 0.25f);
  s_->SetTargetObject(bare_);
  InetStream::SeekBehaviorTime(s_, 3.0f);  // no behaviour
  EXPECT_EQ(Rel(same_), 0.25f);

  s_->SetTargetObject(target_);
  InetStream::SeekBehaviorTime(s_, 3.0f);
  // The target and its child with tag 5 both move to 3.0 / 2 = 1.5; the child with tag 9 stays
  // where it was.
  EXPECT_EQ(Rel(target_), 1.5f);
  EXPECT_EQ(Rel(same_), 1.5f);
  EXPECT_EQ(Rel(other_), 0.25f) << "another track";
}

TEST_F(InetSeekTest, StartBehaviorStartsOrRestartsTheClock) {
  struct Case {
    const char* what;
    BOOL seeking;
    REAL startTime;
    UINT8 requestFlags;
    REAL expectedStart;  // the clock reads 10.0
    INT32 callbacks;
    REAL targetRel;  // after a seek to 3.0 s
    INT32 starts;
  };
  // clang-format off
  const Case cases[] = {
      // what                      seeking start  request  start  calls rel    starts
      {"first start",              FALSE,  0.0f,  0,       10.0f, 1,    0.25f, 0},
      {"started already",          FALSE,  4.0f,  0,       4.0f,  1,    0.25f, 0},
      {"seek before the callback", TRUE,   4.0f,  0,       7.0f,  1,    1.5f,  1},
      {"seek after the callback",  TRUE,   4.0f,  frqDone, 7.0f,  0,    0.25f, 1},
  };
  // clang-format on
  s_->vtbl = InetRecordingMethods();
  // A first start takes the clock's 10.0, and a start time already set is kept. A seek to 3.0 s
  // sets it to 10.0 - 3.0 = 7.0, so that the stream time reads 3.0 at once, and starts the
  // target's behaviour. If the request is already marked done, there is no second callback and the
  // track's time is not moved.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InetCalls() = InetTestCalls{};
    InetTargetStarts() = 0;
    // An earlier case may have moved this to 1.5, which would hide whether the present one changes
    // it.
    target_->hBehaveState->relTime = 0.25f;
    Request(c.requestFlags);
    s_->seeking = c.seeking;
    // Set in all cases, but it has an effect only in those where the seek flag is on.
    s_->seekTime = 3.0f;
    s_->startTime = c.startTime;
    InetStream::StartBehavior(s_);
    EXPECT_NEAR(s_->startTime, c.expectedStart, 1e-4);
    EXPECT_EQ(InetCalls().doCallback, c.callbacks);
    EXPECT_EQ(Rel(target_), c.targetRel);
    EXPECT_EQ(InetTargetStarts(), c.starts);
    EXPECT_FALSE(s_->IsSeeking());
  }
}

}  // namespace
