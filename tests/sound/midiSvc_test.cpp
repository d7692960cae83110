// The MIDI service on the fake clock and the output recorder: the sequencer
// sends events at their times, loops, answers for songs that are not
// current, one song in the whole process, failures leave everything
// stopped, volumes, loading songs from files; a stop while a step waits for
// the lock (real clock), and the stop of a song whose pool dies.
#include "core/sound/midiSvc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/win/MidiOut.h"
#include "platform/win/MultimediaTimer.h"
#include "sound/MidiTestKit.h"
#include "support/FileTestHost.h"

namespace platform {

// Found by argument lookup from the expectations below.
bool operator==(const MidiOutMessage& a, const MidiOutMessage& b) {
  return a.time == b.time && a.message == b.message;
}
void PrintTo(const MidiOutMessage& m, std::ostream* os) {
  char text[40];
  std::snprintf(text, sizeof text, "{%u, 0x%06X}", m.time, m.message);
  *os << text;
}

}  // namespace platform

namespace {

using platform::MidiOutMessage;

// 96 ticks per quarter at 500,000 µs: 192 ticks per second, a period of 5 ms.
// Two notes on at 0, the first off at 0.5 s (tick 96), the second at 1 s.
const MidiBytes kSong = MidiFile(0, 96,
                                 {WithEnd({0x00, 0x90, 0x3C, 0x40, 0x00, 0x90, 0x40, 0x40,  //
                                           0x60, 0x80, 0x3C, 0x00, 0x60, 0x80, 0x40, 0x00})});

constexpr UINT32 kT0 = 10000;  // the fake clock at the start of each test

class MidiSvcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetFakeClock(kT0);
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    midi_ = host_->GetMidi();
    ASSERT_NE(midi_, nullptr);
    mm_ = host_->GetMmSys();
    pool_ = mm_->vtbl->NewPool(mm_);
    platform::TakeMidiOutMessages();
  }
  void TearDown() override {
    if (second_) second_->AsService()->vtbl->Release(second_->AsService());
    if (pool_) pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
    EXPECT_EQ(platform::OpenMidiOutputs(), 0);
    platform::SetTimerPeriodMin(0);
    platform::SetTimeBeginPeriodFails(false);
    platform::ClearFakeClock();
  }
  UINT8* Song(const MidiBytes& bytes = kSong) { return NewSongBlock(pool_, bytes); }
  midiSvc* Second() {
    void* out = nullptr;
    EXPECT_EQ(CreateMidiSvc(host_, &out), 0);
    second_ = static_cast<midiSvc*>(out);
    return second_;
  }
  static int Advance(UINT32 ms) {
    platform::AdvanceFakeClock(ms);
    return platform::RunDueTimers();
  }
  const midiSvcMethods* Ops() const { return midi_->Ops(); }

  spInstance* host_ = nullptr;
  midiSvc* midi_ = nullptr;
  midiSvc* second_ = nullptr;
  mmSys* mm_ = nullptr;
  Pool* pool_ = nullptr;
};

TEST_F(MidiSvcTest, PlayAndNotifySendsEventsAtTheirTimes) {
  UINT8* song = Song();
  ASSERT_TRUE(Ops()->Play(midi_, song));
  EXPECT_TRUE(platform::TakeMidiOutMessages().empty()) << "Play alone sends nothing";
  ASSERT_TRUE(Ops()->PlayAndNotify(midi_, song, FALSE));
  EXPECT_EQ(platform::TakeMidiOutMessages(), (std::vector<MidiOutMessage>{{kT0, 0x403C90}, {kT0, 0x404090}}));
  EXPECT_FALSE(Ops()->IsDone(midi_, song));
  EXPECT_EQ(Ops()->GetDuration(midi_, song), 0.0f);

  EXPECT_EQ(Advance(499), 0);
  EXPECT_TRUE(platform::TakeMidiOutMessages().empty());
  EXPECT_EQ(Advance(1), 1);
  EXPECT_EQ(platform::TakeMidiOutMessages(), (std::vector<MidiOutMessage>{{kT0 + 500, 0x003C80}}));
  EXPECT_FLOAT_EQ(Ops()->GetTime(midi_, song), 0.5f);
  EXPECT_EQ(Advance(500), 1);
  EXPECT_EQ(platform::TakeMidiOutMessages(), (std::vector<MidiOutMessage>{{kT0 + 1000, 0x004080}}));
  EXPECT_TRUE(Ops()->IsDone(midi_, song)) << "no events left";
  EXPECT_EQ(Advance(10000), 0) << "no timer after the last event";
  EXPECT_EQ(platform::OpenMidiOutputs(), 1) << "finished: the output stays open until Stop";
  Ops()->Stop(midi_, song);
  EXPECT_EQ(platform::OpenMidiOutputs(), 0);
  EXPECT_EQ(Ops()->GetTime(midi_, song), 0.0f);
  Ops()->FreeSong(midi_, song);
}

TEST_F(MidiSvcTest, EventsAllAtZeroGoInOneStepWithoutATimer) {
  UINT8* song =
      Song(MidiFile(0, 96, {WithEnd({0x00, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x40, 0x00, 0x80, 0x3C, 0x00})}));
  ASSERT_TRUE(Ops()->PlayAndNotify(midi_, song, FALSE));
  EXPECT_EQ(platform::TakeMidiOutMessages(),
            (std::vector<MidiOutMessage>{{kT0, 0x05C0}, {kT0, 0x403C90}, {kT0, 0x003C80}}));
  EXPECT_TRUE(Ops()->IsDone(midi_, song));
  EXPECT_EQ(Advance(100000), 0);
  Ops()->FreeSong(midi_, song);
}

TEST_F(MidiSvcTest, ALoopingSongRestartsWithAFreshStartTime) {
  UINT8* song = Song();
  ASSERT_TRUE(Ops()->PlayAndNotify(midi_, song, TRUE));
  platform::TakeMidiOutMessages();
  Advance(500);
  Advance(500);
  // The last event, then the song again from its start in the same step.
  EXPECT_EQ(
      platform::TakeMidiOutMessages(),
      (std::vector<MidiOutMessage>{
          {kT0 + 500, 0x003C80}, {kT0 + 1000, 0x004080}, {kT0 + 1000, 0x403C90}, {kT0 + 1000, 0x404090}}));
  EXPECT_EQ(Ops()->GetTime(midi_, song), 0.0f);
  EXPECT_FALSE(Ops()->IsDone(midi_, song));
  Advance(500);
  EXPECT_EQ(platform::TakeMidiOutMessages(), (std::vector<MidiOutMessage>{{kT0 + 1500, 0x003C80}}));
  Ops()->FreeSong(midi_, song);
  EXPECT_EQ(Advance(10000), 0);
  EXPECT_TRUE(platform::TakeMidiOutMessages().empty());
}

// A looping song whose events all fall within one period plays once a
// period instead of over and over inside one step.
TEST_F(MidiSvcTest, ALoopingSongShorterThanAPeriodWaitsAPeriod) {
  UINT8* song = Song(MidiFile(0, 96, {WithEnd({0x00, 0x90, 0x3C, 0x40})}));
  ASSERT_TRUE(Ops()->PlayAndNotify(midi_, song, TRUE));
  EXPECT_EQ(platform::TakeMidiOutMessages().size(), 2u);  // played, restarted once
  Advance(5);
  EXPECT_EQ(platform::TakeMidiOutMessages().size(), 2u);
  Ops()->FreeSong(midi_, song);
}

TEST_F(MidiSvcTest, AnswersForSongsThatAreNotCurrent) {
  UINT8* song = Song();
  UINT8* other = Song();
  ASSERT_TRUE(Ops()->PlayAndNotify(midi_, song, FALSE));
  Advance(100);
  EXPECT_TRUE(Ops()->IsDone(midi_, other));
  EXPECT_EQ(Ops()->GetTime(midi_, other), 0.0f);
  EXPECT_EQ(Ops()->GetDuration(midi_, other), 0.0f);
  REAL l = 7, r = 7;
  EXPECT_FALSE(Ops()->GetVolume(midi_, other, &l, &r));
  Ops()->Stop(midi_, other);
  EXPECT_FALSE(Ops()->IsDone(midi_, song)) << "stopping another song changes nothing";
  Ops()->FreeSong(midi_, other);
  Ops()->FreeSong(midi_, song);
}

// One song in the whole process: a second service's Play while a song is
// open answers TRUE and starts nothing; StopSongsOf stops only songs its
// own service started, and only from the pool named.
TEST_F(MidiSvcTest, OneSongPlaysAndOnlyItsStarterStopsItByPool) {
  midiSvc* second = Second();
  UINT8* song = Song();
  Pool* otherPool = mm_->vtbl->NewPool(mm_);
  UINT8* theirs = NewSongBlock(otherPool, kSong);
  ASSERT_TRUE(Ops()->PlayAndNotify(midi_, song, FALSE));
  platform::TakeMidiOutMessages();
  EXPECT_TRUE(second->Ops()->Play(second, theirs));
  EXPECT_TRUE(second->Ops()->PlayAndNotify(second, theirs, FALSE));
  EXPECT_EQ(second->song, nullptr);
  EXPECT_TRUE(second->Ops()->IsDone(second, theirs));
  EXPECT_FALSE(Ops()->IsDone(midi_, song));

  second->Ops()->StopSongsOf(second, pool_);
  Ops()->StopSongsOf(midi_, otherPool);
  EXPECT_FALSE(Ops()->IsDone(midi_, song));
  EXPECT_EQ(midi_->song.get(), song);
  Ops()->StopSongsOf(midi_, pool_);
  EXPECT_TRUE(Ops()->IsDone(midi_, song));
  EXPECT_EQ(midi_->song, nullptr);
  EXPECT_EQ(platform::OpenMidiOutputs(), 0);
  EXPECT_EQ(BlockHeader(song)->refCount, 1) << "the reader let the song go";

  // With the first song stopped, the second service's song plays.
  EXPECT_TRUE(second->Ops()->PlayAndNotify(second, theirs, FALSE));
  EXPECT_EQ(second->song.get(), theirs);
  EXPECT_EQ(platform::TakeMidiOutMessages().size(), 2u);
  second->Ops()->FreeSong(second, theirs);
  otherPool->vtbl->Release(otherPool);
  Ops()->FreeSong(midi_, song);
}

// Play answers FALSE and leaves everything stopped when the reader, the
// output, the first event, the rate or the period fails.
TEST_F(MidiSvcTest, FailuresOfPlayLeaveEverythingStopped) {
  const MidiBytes garbage = {'M', 'T', 'h', 'd', 0, 0, 0, 7};
  const MidiBytes onlyMeta = MidiFile(0, 96, {WithEnd({0x00, 0xFF, 0x01, 0x01, 'x'})});
  // SMPTE division with no ticks per frame: rate 0. One tick per quarter
  // at 6.25 s a quarter: rate 0.16.
  const MidiBytes noRate = MidiFile(0, 0xE700, {WithEnd({0x00, 0x90, 0x3C, 0x40})});
  const MidiBytes slowRate =
      MidiFile(0, 1, {WithEnd({0x00, 0xFF, 0x51, 0x03, 0x5F, 0x5E, 0x10, 0x00, 0x90, 0x3C, 0x40})});
  struct Case {
    const char* name;
    const MidiBytes* file;
    void (*arrange)();
  } cases[] = {
      {"the reader refuses the block", &garbage, [] {}},
      {"the output does not open", &kSong, [] { platform::FailNextMidiOutOpen(); }},
      {"no channel event", &onlyMeta, [] {}},
      {"rate 0", &noRate, [] {}},
      {"rate below 1", &slowRate, [] {}},
      {"the period cannot be begun", &kSong, [] { platform::SetTimeBeginPeriodFails(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UINT8* song = Song(*c.file);
    c.arrange();
    EXPECT_FALSE(Ops()->PlayAndNotify(midi_, song, FALSE));
    platform::SetTimeBeginPeriodFails(false);
    EXPECT_EQ(platform::OpenMidiOutputs(), 0);
    EXPECT_EQ(midi_->song, nullptr);
    EXPECT_TRUE(Ops()->IsDone(midi_, song));
    EXPECT_EQ(BlockHeader(song)->refCount, 1);
    EXPECT_TRUE(platform::TakeMidiOutMessages().empty());
    // Nothing is left behind: the next song plays.
    UINT8* good = Song();
    EXPECT_TRUE(Ops()->Play(midi_, good));
    Ops()->FreeSong(midi_, good);
    Ops()->FreeSong(midi_, song);
  }
}

// The period is raised to the device's minimum: events within it of the
// current time are sent at once.
TEST_F(MidiSvcTest, ThePeriodIsAtLeastTheDeviceMinimum) {
  platform::SetTimerPeriodMin(100);
  UINT8* song = Song(
      MidiFile(0, 96, {WithEnd({0x00, 0x90, 0x3C, 0x40, 0x10, 0x80, 0x3C, 0x00, 0x60, 0x90, 0x3C, 0x40})}));
  ASSERT_TRUE(Ops()->PlayAndNotify(midi_, song, FALSE));
  EXPECT_EQ(platform::TakeMidiOutMessages(), (std::vector<MidiOutMessage>{{kT0, 0x403C90}, {kT0, 0x003C80}}));
  EXPECT_EQ(Advance(582), 0);  // tick 112: 583 ms
  EXPECT_EQ(Advance(1), 1);
  EXPECT_EQ(platform::TakeMidiOutMessages(), (std::vector<MidiOutMessage>{{kT0 + 583, 0x403C90}}));
  Ops()->FreeSong(midi_, song);
}

TEST_F(MidiSvcTest, VolumeIsClampedToEachChannel) {
  UINT8* song = Song();
  REAL l = 0, r = 0;
  EXPECT_FALSE(Ops()->GetVolume(midi_, song, &l, &r)) << "no output open";
  ASSERT_TRUE(Ops()->Play(midi_, song));
  const struct {
    REAL left, right;
    UINT32 volume;
  } cases[] = {
      {0.5f, 1.0f, 0xFFFF8000},
      {0.0f, 0.25f, 0x40000000},
      {2.0f, -1.0f, 0x0000FFFF},
      {-3.0f, 1.5f, 0xFFFF0000},
  };
  for (const auto& c : cases) {
    Ops()->SetVolume(midi_, song, c.left, c.right);
    EXPECT_EQ(platform::LastMidiOutVolume(), c.volume) << c.left << " " << c.right;
  }
  Ops()->SetVolume(midi_, song, 0.5f, 1.0f);
  ASSERT_TRUE(Ops()->GetVolume(midi_, song, &l, &r));
  EXPECT_NEAR(l, 0.5f, 1e-4);
  EXPECT_EQ(r, 1.0f);
  Ops()->FreeSong(midi_, song);
}

TEST_F(MidiSvcTest, LoadSongReadsMidiFilesOnly) {
  const std::filesystem::path dir = NewTempFolder("midisvc_");
  const auto write = [&](const char* name, const MidiBytes& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return platform::EnginePath((dir / name).string().c_str());
  };
  const std::string midiFile = write("song.mid", kSong);
  const std::string textFile = write("notes.txt", {'h', 'e', 'l', 'l', 'o'});
  const std::string missing = platform::EnginePath((dir / "missing.mid").string().c_str());

  UINT8* song = static_cast<UINT8*>(Ops()->LoadSong(midi_, pool_, midiFile.c_str()));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(BlockHeader(song)->tag, kMidiSongTag);
  EXPECT_EQ(PoolOf(song), pool_);
  ASSERT_EQ(BlockHeader(song)->size, kSong.size());
  EXPECT_EQ(MidiBytes(song, song + kSong.size()), kSong);
  EXPECT_EQ(Ops()->LoadSong(midi_, pool_, textFile.c_str()), nullptr);
  EXPECT_EQ(Ops()->LoadSong(midi_, pool_, missing.c_str()), nullptr);
  Ops()->FreeSong(midi_, song);
  std::filesystem::remove_all(dir);
}

// A pool that dies takes its current song's block: the song stops first,
// whichever service started it, and no timer reads the freed block.
TEST_F(MidiSvcTest, DestroyingAPoolStopsItsCurrentSong) {
  Pool* pool = mm_->vtbl->NewPool(mm_);
  UINT8* song = NewSongBlock(pool, kSong);
  ASSERT_TRUE(Ops()->PlayAndNotify(midi_, song, TRUE));
  platform::TakeMidiOutMessages();
  pool->vtbl->Release(pool);
  EXPECT_EQ(platform::OpenMidiOutputs(), 0);
  EXPECT_EQ(midi_->song, nullptr);
  EXPECT_EQ(Advance(10000), 0);
  EXPECT_TRUE(platform::TakeMidiOutMessages().empty());
  // Another pool's death leaves a song alone.
  UINT8* kept = Song();
  ASSERT_TRUE(Ops()->PlayAndNotify(midi_, kept, FALSE));
  Pool* other = mm_->vtbl->NewPool(mm_);
  other->vtbl->Release(other);
  EXPECT_FALSE(Ops()->IsDone(midi_, kept));
  Ops()->FreeSong(midi_, kept);
}

// Stop while the sequencer step waits for the lock on the timer thread
// (real clock): Stop holds the lock while it kills the timer, so the kill
// must not wait for that step; the step then finds its timer gone and
// leaves without sending.
TEST_F(MidiSvcTest, StopWhileAStepWaitsForTheLockDoesNotDeadlock) {
  platform::ClearFakeClock();
  // Notes every 2 ticks (about 10 ms).
  MidiBytes events = {0x00, 0x90, 0x3C, 0x40};
  for (int i = 0; i < 50; ++i)
    events.insert(events.end(), {0x02, 0x3C, static_cast<UINT8>(i & 1 ? 0x40 : 0)});
  UINT8* song = Song(MidiFile(0, 96, {WithEnd(events)}));

  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return finished; })) {
      std::fprintf(stderr, "midiSvc: Stop deadlocked with the sequencer step\n");
      std::_Exit(1);
    }
  });

  ASSERT_TRUE(Ops()->PlayAndNotify(midi_, song, TRUE));
  EnterCriticalSection(midiPlayerLock());
  bool running = false;
  for (int i = 0; i < 5000 && !(running = platform::TimerCallbackRunning()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(running) << "the step never came to wait for the lock";
  Ops()->Stop(midi_, song);
  const size_t sent = platform::TakeMidiOutMessages().size();
  LeaveCriticalSection(midiPlayerLock());
  for (int i = 0; i < 5000 && platform::TimerCallbackRunning(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(sent, 1u);
  EXPECT_TRUE(platform::TakeMidiOutMessages().empty()) << "the waiting step sent nothing after Stop";
  EXPECT_TRUE(Ops()->IsDone(midi_, song));
  {
    std::lock_guard<std::mutex> lock(m);
    finished = true;
  }
  cv.notify_all();
  watchdog.join();
  Ops()->FreeSong(midi_, song);
}

}  // namespace
