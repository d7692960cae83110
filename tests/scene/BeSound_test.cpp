// The sound track against the recording sound service and the task service
// under the fake clock: starting through the behaviour state (start,
// preroll, pause, resume), the immediate start's cases (ahead, over, loop
// folding, rate), the rescale of a pending task, frame-driven triggering,
// chains queued behind each other with their records, the fade of a
// loop-until-next key, attaching late, saving, and records that must not
// outlive the track or be taken from anyone else.
#include "core/scene/behaviors/BeSound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/PoolTestKit.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spTime.h"
#include "core/kernel/taskSvc.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/geometry/Geometry.h"
#include "core/sound/Sound.h"
#include "platform/Clock.h"
#include "platform/win/MultimediaTimer.h"
#include "scene/SceneRowsKit.h"
#include "support/SoundWaveDouble.h"
#include "support/TaskProbes.h"
#include "support/TestInetStream.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

struct BeSoundTestKey {
  REAL t;
  INT32 sound;  // index of the fixture's sounds, -1 for none
  UINT32 loops;
  UINT16 flags;
  UINT16 priority;
};

class BeSoundTest : public testing::Test {
 protected:
  BeSoundTest() {
    platform::SetFakeClock(10000);
    WaveRec() = SoundWaveDouble{};
    wave_ = h_.host()->GetWave();
    realWave_ = wave_->Ops();
    wave_->vtbl = SoundWaveDoubleTable(realWave_);
    tasks_ = h_.host()->GetTask();
    spClass* tables = spObjRefTableClassDesc();
    tables->vtbl->New(tables, pool_);
    for (Sound*& s : sounds_) {
      s = static_cast<Sound*>(NewObject(SoundClass(), pool_));
      s->soundType = sndTypeWave;
      auto* d = static_cast<WaveData*>(pool_->vtbl->Alloc(pool_, 140, kSoundWaveTag));
      std::memset(d, 0, 140);
      *d = WaveData{40, 100, 0, 100, wcPCM, 1, 8, 8000, 1, 8000};
      s->hSound = d;
    }
    WaveRec().duration = 2.0f;
  }
  ~BeSoundTest() override {
    pool_->vtbl->Release(pool_);
    wave_->vtbl = realWave_;
    platform::ClearFakeClock();
  }

  WaveData* Data(INT32 i) const { return static_cast<WaveData*>(sounds_[i]->hSound.get()); }

  // A track of duration timeBase with the keys, under a behaviour (tag 7)
  // attached to a new geometry without starting.
  BeSound* NewTrack(std::initializer_list<BeSoundTestKey> keys, REAL timeBase = 1.0f, UINT32 flags = 0,
                    Geometry* parent = nullptr) {
    auto* track = static_cast<BeSound*>(NewObject(BeSoundClass(), pool_));
    track->timeBase = timeBase;
    track->tag = 7;
    track->BeSetFlag(flags);
    spObjRefTable* table = ObjRefTableOfPool(pool_);
    for (const BeSoundTestKey& k : keys) {
      mdSoundKey key{k.t, 0, 0, k.loops, k.priority, k.flags};
      if (k.sound >= 0) key.sndRef = table->Ops()->NewHandleRef(table, track, sounds_[k.sound]);
      track->hKeys = track->hKeys->Ops()->AddElems(track->hKeys, &key, 1, nullptr);
    }
    auto* xform = static_cast<Behavior*>(NewObject(BeXformClass(), pool_));
    xform->timeBase = timeBase;
    xform->tag = 7;
    track->Ops()->Attach(track, xform);
    geom_ = static_cast<Geometry*>(NewObject(GeometryClass(), pool_));
    if (parent) geom_->Ops()->Attach(geom_, parent);
    Geometry::AttachBehavior(geom_, xform, Now(), 0.0f, FALSE, nullptr);
    state_ = geom_->hBehaveState;
    return track;
  }

  REAL Now() const {
    spTime* clock = h_.host()->GetSpTime();
    return clock->Ops()->GetTime(clock);
  }
  // Advances the fake clock by n ticks and runs the task service's timers.
  void Tick(INT32 n) {
    platform::AdvanceFakeClock(static_cast<uint32_t>(n) * taskTickMs);
    platform::RunDueTimers();
    tasks_->Ops()->RunTimers(tasks_);
  }
  // The remaining ticks of the track's pending sound task; -1 without one.
  INT32 Pending(BeSound* track) {
    const UINT32 id = BeSound::FindSoundTask(track);
    const taskRecord* r = id ? tasks_->Ops()->GetTask(tasks_, id) : nullptr;
    return r ? r->remaining : -1;
  }
  // The sound tasks of every track.
  size_t SoundTasks() {
    const spCallbackHandle fire = spCallbackRegistry::Register(&BeSound::SoundTaskFire);
    size_t n = 0;
    for (const taskRecord& r : AllTaskRecords(tasks_)) n += r.callback == fire;
    return n;
  }
  INT32 Blocks(UINT32 tag) const {
    INT32 n = 0;
    mmBlockWalker walk(h_.mm()->heap);
    while (mmBlockHeader* h = walk.Next())
      if (h->refCount && !(h->flags & mmfObject) && h->tag == tag) ++n;
    return n;
  }
  std::vector<WavePlayRec> TakePlays() {
    std::vector<WavePlayRec> p = WaveRec().plays;
    WaveRec().plays.clear();
    return p;
  }
  INT32 Count(const char* op) const {
    INT32 n = 0;
    for (const std::string& c : WaveRec().calls) n += c == op;
    return n;
  }

  PoolHost h_;
  Pool* pool_ = h_.NewPool();
  wave* wave_ = nullptr;
  const waveMethods* realWave_ = nullptr;
  taskSvc* tasks_ = nullptr;
  Sound* sounds_[4] = {};
  Geometry* geom_ = nullptr;
  BeState* state_ = nullptr;
};

// --- Class -------------------------------------------------------------------

TEST_F(BeSoundTest, TheRegisteredClassIsTheModules) {
  spClass* cls = h_.Find("BeSound");
  ASSERT_EQ(cls, BeSoundClass());
  EXPECT_EQ(cls->instanceSize, 72u);
  EXPECT_EQ(cls->superClass.get(), BeKeyClass());
  EXPECT_EQ(std::memcmp(cls->guid.get(), &CLSID_BeSound, sizeof(GUID)), 0);
  EXPECT_EQ(CLSID_BeSound.Data1, 0x2EF227A6u);
  EXPECT_EQ(spSlotList<BeSoundMethods>::kCount, 66u);
  EXPECT_STREQ(spSlotList<BeSoundMethods>::Infos()[57].name, "Stop");
  EXPECT_STREQ(spSlotList<BeSoundMethods>::Infos()[65].name, "AddTask");
  BeSound* track = NewTrack({});
  EXPECT_EQ(track->rate, 1.0f);
  EXPECT_EQ(track->hKeys->elemSize, 20);
  EXPECT_EQ(track->Ops()->GetKeySize(track), 20);
}

// --- Through the behaviour state ------------------------------------------------

TEST_F(BeSoundTest, StartPausePrerollAndResumeThroughTheState) {
  // Keys at 0 s and 1 s of a 2-second behaviour.
  BeSound* track = NewTrack({{0.0f, 0, 0, 0, 5}, {0.5f, 1, 0, 0, 6}}, 2.0f);
  ASSERT_EQ(state_->hSound.get(), track);
  state_->Ops()->Start(state_);
  std::vector<WavePlayRec> plays = TakePlays();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].sound.get(), Data(0));
  EXPECT_EQ(plays[0].priority, 5u);
  EXPECT_EQ(plays[0].rate, 1.0f);
  EXPECT_EQ(plays[0].startTime, 0.0f);
  EXPECT_EQ(plays[0].trackObj.get(), nullptr) << "no BF_3DSOUND";
  // Ticks are d / 0.016 + 0.5, cut, with the tick length the REAL 0.016
  // (a hair above it): 1 s gives 62.4999997 + 0.5, that is 62.
  EXPECT_EQ(Pending(track), 62);
  EXPECT_EQ(Blocks(kBeSoundTaskTag), 1);

  Tick(61);
  EXPECT_TRUE(TakePlays().empty());
  Tick(1);
  plays = TakePlays();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].sound.get(), Data(1));
  EXPECT_EQ(plays[0].priority, 6u);
  EXPECT_EQ(Pending(track), -1) << "the last key ends the task";
  EXPECT_EQ(Blocks(kBeSoundTaskTag), 0);

  // Pause half a second in: the sounds stop and close, the task goes.
  WaveRec().calls.clear();
  state_->Ops()->Stop(state_);
  state_->startTime = Now();
  state_->Ops()->Start(state_);
  TakePlays();
  ASSERT_EQ(Pending(track), 62);
  Tick(31);
  WaveRec().calls.clear();
  state_->Ops()->Pause(state_);
  EXPECT_EQ(Count("CloseVoice"), 4) << "Stop, then Close, of each key's sound";
  EXPECT_EQ(Pending(track), -1);
  EXPECT_EQ(Blocks(kBeSoundTaskTag), 0);

  // Resume one second later: the first key again from 0.496 s in, the second
  // scheduled for the 0.504 s left.
  Tick(62);
  state_->Ops()->Resume(state_);
  plays = TakePlays();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].sound.get(), Data(0));
  EXPECT_NEAR(plays[0].startTime, 0.496f, 1e-4);
  EXPECT_EQ(Pending(track), 31);

  // The preroll of a behaviour schedules its first key after the start time.
  state_->Ops()->Stop(state_);
  Behavior* xform = static_cast<Behavior*>(track->hParent.get());
  xform->Ops()->HPreroll(xform, 3.0f, geom_);
  EXPECT_EQ(Pending(track), 187) << "3 s after the first key at 0";
}

// --- The immediate start ---------------------------------------------------------

TEST_F(BeSoundTest, ImmediateStartCases) {
  // The sound lasts 3 s with its loop section from 1 s to 2 s; the key
  // starts at 1 s of the track.
  WaveRec().duration = 3.0f;
  struct Case {
    const char* what;
    REAL time;     // asked for
    UINT32 loops;  // of the key
    REAL loopStart, loopEnd, rate;
    bool plays;
    REAL offset;
    INT32 loopsPlayed;
    INT32 ticks;  // of the task, -1 for none
  } const cases[] = {
      {"0.049 s ahead starts at once", 0.951f, 0, 1, 2, 1, true, -0.049f, 0, -1},
      {"0.05 s ahead is scheduled", 0.95f, 0, 1, 2, 1, false, 0, 0, 3},
      {"1 s ahead at rate 2", 0.0f, 0, 1, 2, 2, false, 0, 0, 31},
      {"2.5 loop lengths past the loop end", 1.0f + 4.5f, 3, 1, 2, 1, true, 1.5f, 0, -1},
      {"half a loop past the end", 1.0f + 2.5f, 3, 1, 2, 1, true, 1.5f, 2, -1},
      {"endless loops are not folded", 1.0f + 4.5f, 0x7FFFFFFF, 1, 2, 1, true, 4.5f, 0x7FFFFFFF, -1},
      {"no loop section: nothing folded", 1.0f + 2.5f, 3, 2, 2, 1, true, 2.5f, 3, -1},
      {"over: end plus loops passed", 1.0f + 6.0f, 3, 1, 2, 1, false, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaveRec().loopStart = c.loopStart;
    WaveRec().loopEnd = c.loopEnd;
    BeSound* track = NewTrack({{1.0f, 0, c.loops, 0, 0}});
    track->rate = c.rate;
    track->Ops()->Play(track, state_, c.time, geom_);
    const std::vector<WavePlayRec> plays = TakePlays();
    ASSERT_EQ(plays.size(), c.plays ? 1u : 0u);
    if (c.plays) {
      EXPECT_NEAR(plays[0].startTime, c.offset, 1e-5);
      EXPECT_EQ(plays[0].loops, c.loopsPlayed);
      EXPECT_EQ(plays[0].rate, c.rate);
    }
    EXPECT_EQ(Pending(track), c.ticks);
    track->Ops()->Stop(track);
  }
}

// With a stream the sound plays once from the stream's seek slice, and the
// stream learns the sound and its time; scfNoRestart does not hold it back.
TEST_F(BeSoundTest, AStreamDrivenStartTakesTheSeekSlice) {
  WaveRec().duration = 3.0f;
  WaveRec().loopStart = 1.0f;
  WaveRec().loopEnd = 2.0f;
  BeSound* track = NewTrack({{1.0f, 0, 3, scfNoRestart, 0}});
  InetStream* stream = NewTestInetStream(pool_, TRUE);  // the state keeps pull streams only
  state_->Ops()->SetStream(state_, stream);
  stream->vtbl->Release(stream);
  ASSERT_EQ(state_->stream.get(), stream);
  stream->seekSliceTime = 250;
  stream->seekTime = 3.0f;
  WaveRec().playing.insert(Data(0));
  track->Ops()->Play(track, state_, 1.0f + 4.5f, nullptr);
  const std::vector<WavePlayRec> plays = TakePlays();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].loops, 0);
  EXPECT_NEAR(plays[0].startTime, 4.25f, 1e-5);
  EXPECT_EQ(stream->curSound.get(), sounds_[0]);
  EXPECT_EQ(stream->curSoundStart, 3.0f);
}

TEST_F(BeSoundTest, SetRateRescalesOnlyItsOwnTaskAndTakesTinyRatesAsOne) {
  BeSound* track = NewTrack({{1.0f, 0, 0, 0, 0}});
  Geometry* first = geom_;
  BeSound* other = NewTrack({{1.0f, 1, 0, 0, 0}});
  track->Ops()->Play(track, first->hBehaveState, 0.0f, nullptr);
  other->Ops()->Play(other, state_, 0.0f, nullptr);
  ASSERT_EQ(Pending(track), 62);
  ASSERT_EQ(Pending(other), 62);
  WaveRec().playing.insert(Data(0));
  track->Ops()->SetRate(track, 2.0f);
  EXPECT_EQ(Pending(track), 31) << "62 x 1/2";
  EXPECT_EQ(Pending(other), 62);
  EXPECT_EQ(track->rate, 2.0f);
  ASSERT_EQ(WaveRec().pitches.size(), 1u) << "only the sound still playing";
  EXPECT_EQ(WaveRec().pitches[0].first, Data(0));
  EXPECT_EQ(track->Ops()->GetRate(track), 1.0f) << "the playing sound's own rate";
  WaveRec().playing.clear();
  EXPECT_EQ(track->Ops()->GetRate(track), 2.0f);
  for (REAL tiny : {0.0f, 0.00001f, -3.0f}) {
    track->Ops()->SetRate(track, tiny);
    EXPECT_EQ(track->rate, 1.0f);
  }
  EXPECT_EQ(Pending(track), 62) << "31 x 2";
}

// --- Frame-driven triggering -------------------------------------------------------

TEST_F(BeSoundTest, FrameDrivenKeysRetriggerWhenTimeGoesBack) {
  BeSound* track = NewTrack({{0.1f, 0, 0, 0, 0}, {0.3f, 1, 0, 0, 0}}, 1.0f, BF_NOPREROLL);
  auto at = [&](REAL rel) {
    state_->relTime = rel;
    track->Ops()->SetRelTime(track, state_);
    std::vector<WaveData*> started;
    for (const WavePlayRec& p : TakePlays()) started.push_back(p.sound);
    return started;
  };
  // Not playing: keys are passed over without a sound.
  EXPECT_TRUE(at(0.2f).empty());
  EXPECT_EQ(state_->lastSound, 0.1f);
  state_->flags |= mdBEHAVE_PLAY;
  EXPECT_EQ(at(0.35f), std::vector<WaveData*>{Data(1)});
  EXPECT_EQ(state_->lastSound, 0.3f);
  EXPECT_TRUE(at(0.4f).empty());
  EXPECT_TRUE(at(0.25f).empty()) << "back before the second key";
  EXPECT_EQ(state_->lastSound, 0.25f);
  EXPECT_EQ(at(0.35f), std::vector<WaveData*>{Data(1)});
  EXPECT_EQ(at(0.0f), std::vector<WaveData*>{});
  EXPECT_EQ(at(0.5f), (std::vector<WaveData*>{Data(0), Data(1)}));
  EXPECT_EQ(Pending(track), -1) << "no scheduling without preroll";
}

// --- Chains ---------------------------------------------------------------------------

void BeSoundTestCall(const WavePlayRec& rec, WaveData* sound) {
  if (auto* fn = spCallbackRegistry::Find<WavePlayCompletion>(rec.callback)) fn(rec.callbackData, sound);
}

TEST_F(BeSoundTest, AChainPlaysInOrderAndFreesItsRecordOnce) {
  BeSound* track = NewTrack({{0.0f, 0, 1, scfAppendNext, 1},
                             {0.1f, 1, 2, scfAppendNext, 2},
                             {0.2f, 2, 3, scfAppendNext, 3},
                             {0.3f, 3, 4, 0, 4}});
  track->Ops()->Play(track, state_, 0.0f, nullptr);
  std::vector<WavePlayRec> plays = TakePlays();
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(plays[0].sound.get(), Data(0));
  EXPECT_EQ(plays[0].callback, 0u);
  EXPECT_EQ(plays[1].sound.get(), Data(1));
  EXPECT_EQ(plays[1].after.get(), Data(0));
  EXPECT_EQ(plays[1].priority, 2u);
  EXPECT_EQ(plays[1].loops, 2);
  ASSERT_NE(plays[1].callback, 0u);
  EXPECT_EQ(Blocks(kBeSoundChainTag), 1);
  EXPECT_EQ(Pending(track), -1) << "the chain's keys are not scheduled";
  const auto* chain = FromLowWord<BeSoundChain>(plays[1].callbackData);
  EXPECT_EQ(chain->track.get(), track);
  EXPECT_EQ(chain->index, 1);
  EXPECT_EQ(chain->state.get(), state_);

  // Key 1's sound took over: key 2's is queued behind it, the record goes along.
  BeSoundTestCall(plays[1], Data(1));
  std::vector<WavePlayRec> next = TakePlays();
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].sound.get(), Data(2));
  EXPECT_EQ(next[0].after.get(), Data(1));
  EXPECT_EQ(next[0].priority, 3u);
  EXPECT_EQ(next[0].loops, 3);
  EXPECT_EQ(next[0].callbackData, plays[1].callbackData);
  // Key 2's took over: the last key is queued and the record freed.
  BeSoundTestCall(next[0], Data(2));
  std::vector<WavePlayRec> last = TakePlays();
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].sound.get(), Data(3));
  EXPECT_EQ(last[0].after.get(), Data(2));
  EXPECT_EQ(last[0].callback, 0u);
  EXPECT_EQ(Blocks(kBeSoundChainTag), 0);
  // A second call with the freed record does nothing.
  BeSoundTestCall(next[0], Data(2));
  EXPECT_TRUE(TakePlays().empty());
}

TEST_F(BeSoundTest, ChainRecordsGoWithStopAndAreNeverTakenFromElsewhere) {
  BeSound* track =
      NewTrack({{0.0f, 0, 0, scfAppendNext, 0}, {0.0f, 1, 0, scfAppendNext, 0}, {0.0f, 2, 0, 0, 0}});
  const UINT32 stateRefs = BlockHeader(state_)->refCount;
  track->Ops()->Play(track, state_, 0.0f, nullptr);
  std::vector<WavePlayRec> plays = TakePlays();
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(BlockHeader(state_)->refCount, stateRefs + 1) << "the record holds the state";
  // A block that looks like a record but was not made by the track.
  auto* forged = static_cast<BeSoundChain*>(pool_->vtbl->Alloc(pool_, 16, kBeSoundChainTag));
  *forged = BeSoundChain{track, 0, nullptr, state_};
  WavePlayRec fake = plays[1];
  fake.callbackData = LowWord(forged);
  BeSoundTestCall(fake, Data(1));
  EXPECT_TRUE(TakePlays().empty());
  // The voices close: the record is freed by the track, and a late call is ignored.
  track->Ops()->Stop(track);
  EXPECT_EQ(Blocks(kBeSoundChainTag), 1) << "only the forged one";
  EXPECT_EQ(BlockHeader(state_)->refCount, stateRefs);
  BeSoundTestCall(plays[1], Data(1));
  EXPECT_TRUE(TakePlays().empty());
}

TEST_F(BeSoundTest, ALoopUntilNextKeyFadesWhenTheNextStarts) {
  BeSound* track = NewTrack({{0.0f, 0, 0x7FFFFFFF, scfLoopUntilNext, 0}, {0.5f, 1, 0, 0, 0}});
  track->Ops()->Play(track, state_, 0.0f, nullptr);
  ASSERT_EQ(TakePlays().size(), 1u);
  Tick(Pending(track));
  ASSERT_EQ(TakePlays().size(), 1u);
  ASSERT_EQ(WaveRec().fades.size(), 1u);
  EXPECT_EQ(WaveRec().fades[0].first, Data(0));
  EXPECT_EQ(WaveRec().fades[0].second, 0.5f);
  // Entered after the next key began, the looping key is not started.
  track->Ops()->Play(track, state_, 0.6f, nullptr);
  const std::vector<WavePlayRec> plays = TakePlays();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].sound.get(), Data(1));
}

// --- Attaching, saving, going ------------------------------------------------------------

TEST_F(BeSoundTest, AttachingHalfASecondLateAlignsTheSubtreesStartTimes) {
  const REAL then = Now() - 0.5f;
  auto behaviour = [&](Behavior* child) {
    auto* b = static_cast<Behavior*>(NewObject(BeXformClass(), pool_));
    b->timeBase = 1.0f;
    b->tag = 7;
    if (child) child->Ops()->Attach(child, b);
    return b;
  };
  auto* top = static_cast<Geometry*>(NewObject(GeometryClass(), pool_));
  auto* sibling = static_cast<Geometry*>(NewObject(GeometryClass(), pool_));
  sibling->Ops()->Attach(sibling, top);
  Geometry::AttachBehavior(top, behaviour(nullptr), then, 0.0f, TRUE, nullptr);
  Geometry::AttachBehavior(sibling, behaviour(nullptr), then, 0.0f, TRUE, nullptr);
  BeSound* track = NewTrack({{0.0f, 0, 0, 0, 0}}, 1.0f, 0, top);
  Behavior* xform = static_cast<Behavior*>(track->hParent.get());
  TakePlays();
  Geometry::AttachBehavior(geom_, xform, then, 0.0f, TRUE, nullptr);
  const REAL now = Now();
  EXPECT_EQ(geom_->hBehaveState->startTime, now);
  EXPECT_EQ(sibling->hBehaveState->startTime, now);
  EXPECT_EQ(top->hBehaveState->startTime, then) << "the topmost keeps its start";
  ASSERT_EQ(TakePlays().size(), 1u) << "the key at 0 starts on attach";
}

TEST_F(BeSoundTest, SavingSetsTheRateToOne) {
  BeSound* track = NewTrack({{0.0f, 0, 0, 0, 0}});
  track->rate = 2.5f;
  const std::vector<UINT8> image = SaveBytes(pool_);
  INT32 tracks = 0;
  for (size_t at : BlockOffsets(image)) {
    if (WordOf(image, at + 4) != 72 || !(image[at + 11] & mmfObject)) continue;
    ++tracks;
    REAL rate;
    std::memcpy(&rate, &image[at + 20 + 64], 4);
    EXPECT_EQ(rate, 1.0f);
  }
  EXPECT_EQ(tracks, 1);
  EXPECT_EQ(track->rate, 2.5f) << "the live track keeps its rate";
}

// Loaded keys must be sound keys (20 bytes), whatever the stored flags
// say; the names of loaded keys get the pool's id.
TEST_F(BeSoundTest, LoadedKeysAreTwentyBytesAndTheirNamesTakeThePoolsId) {
  const struct {
    UINT32 flags;
    INT16 elemSize;
    INT32 code;
  } cases[] = {{0, 20, exErrNone},
               {0, 16, exErrFileCorrupt},
               {BF_CURVE, 16, exErrFileCorrupt},
               {BF_CURVE, 12, exErrFileCorrupt},
               {0, 8, exErrFileCorrupt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.elemSize << " flags " << c.flags);
    Pool* pool = h_.NewPool();
    spClass* tables = spObjRefTableClassDesc();
    tables->vtbl->New(tables, pool);
    auto* track = static_cast<BeSound*>(NewObject(BeSoundClass(), pool));
    track->BeSetFlag(c.flags);
    track->hKeys->vtbl->Release(track->hKeys);
    track->hKeys = NewArray(uArrayClassDesc(), pool, 4, c.elemSize, 1);
    std::memset(uArray::GetElemPtr(track->hKeys, 0), 0, static_cast<size_t>(c.elemSize));
    if (c.elemSize == 20) {
      auto* snd = static_cast<Sound*>(NewObject(SoundClass(), pool));
      spObjRefTable* refs = ObjRefTableOfPool(pool);
      mdSoundKey key{0.5f, AddString(pool, "ding"), refs->Ops()->NewHandleRef(refs, track, snd), 2, 3, 0};
      track->Ops()->SetKey(track, 0, &key);
    }
    pool->root4 = track;
    const std::vector<UINT8> image = SaveBytes(pool);
    pool->vtbl->Release(pool);
    Pool* loaded = nullptr;
    EXPECT_EQ(h_.Load(image, true, &loaded), c.code);
    if (!loaded) continue;
    auto* got = static_cast<BeSound*>(loaded->root4.get());
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->Ops()->NumKeys(got), 1);
    mdSoundKey key{};
    got->Ops()->GetKey(got, 0, &key);
    EXPECT_EQ(key.name >> 20, static_cast<UINT32>(loaded->poolId));
    CHAR name[16] = {};
    EXPECT_TRUE(PoolStringText(loaded, key.name, name, sizeof name));
    EXPECT_STREQ(name, "ding");
    EXPECT_NE(key.sndRef, 0u);
    EXPECT_EQ(key.loops, 2u);
    loaded->vtbl->Release(loaded);
  }
}

TEST_F(BeSoundTest, NothingPendingOutlivesTheTrack) {
  BeSound* track = NewTrack({{0.5f, 0, 0, 0, 0},
                             {0.7f, 1, 0, scfAppendNext, 0},
                             {0.7f, 2, 0, scfAppendNext, 0},
                             {0.7f, 3, 0, 0, 0}});
  track->Ops()->Play(track, state_, 0.7f, nullptr);
  ASSERT_EQ(Blocks(kBeSoundChainTag), 1);
  track->Ops()->AddTask(track, state_, static_cast<mdSoundKey*>(uArray::GetElemPtr(track->hKeys, 0)), nullptr,
                        1.0f);
  ASSERT_NE(BeSound::FindSoundTask(track), 0u);
  track->Ops()->Detach(track);
  ASSERT_EQ(BlockHeader(track)->refCount, 1u);
  track->vtbl->Release(track);
  EXPECT_EQ(SoundTasks(), 0u);
  EXPECT_EQ(Blocks(kBeSoundTaskTag), 0);
  EXPECT_EQ(Blocks(kBeSoundChainTag), 0);
  Tick(200);
  // A pool that dies takes the records naming its objects along.
  Pool* other = h_.NewPool();
  spClass* tables = spObjRefTableClassDesc();
  tables->vtbl->New(tables, other);
  auto* t2 = static_cast<BeSound*>(NewObject(BeSoundClass(), other));
  t2->timeBase = 1.0f;
  mdSoundKey key{0.5f, 0, 0, 0, 0, 0};
  t2->Ops()->AddTask(t2, state_, &key, nullptr, 1.0f);
  ASSERT_EQ(SoundTasks(), 1u);
  other->vtbl->Release(other);
  EXPECT_EQ(SoundTasks(), 0u);
  Tick(200);
}

}  // namespace
