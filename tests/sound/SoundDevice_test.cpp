// The sound output devices over the virtual output device: the DirectSound
// device's rings, feeder, set-up and failures, stepped with the fake clock,
// and the waveOut device's stream.
#include "core/sound/SoundDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/sound/DirectSoundDevice.h"
#include "core/sound/WaveOutDevice.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/LowMemory.h"
#include "platform/LowThread.h"
#include "platform/win/Threads.h"
#include "platform/win/WaveOut.h"

namespace {

// What the sound service hands a device for one voice; low, as its fields are 32-bit.
struct SoundTestVoice {
  WaveData format;
  // OpenVoice has the device fill these, one entry for each buffer that can be queued: a
  // BufferNode from the DirectSound device, a WAVEHDR from the waveOut device. They are null after
  // an open that failed.
  ptr32<void> headers[4];
  // Points at format and headers of this same record, so a SoundTestVoice has to stay at its
  // address once OpenVoice has filled it in.
  VoiceOpenRec rec;
  // Null after a failed open and after CloseVoice; TearDown closes just the voices where it is
  // still set.
  SoundVoice voice;
};

// The i / 251 term keeps the pattern from repeating every 256 bytes, as i * 13 alone would: byte 0
// is seed and byte 256 is seed + 1. Data written a whole 256 bytes off its place therefore still
// fails a comparison.
std::vector<uint8_t> SoundTestPattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13 + i / 251);
  return v;
}

LRESULT SoundTestWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

// Holds one device at a time and the voices opened on it. Time stands still unless a test advances
// the fake clock, so what a voice has played follows exactly from the steps taken. The helpers
// enter lock_ around their device calls because the DirectSound device runs a feeder thread beside
// the test; code that touches a slot directly while that thread runs has to do the same.
class SoundDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    // Faked before a device exists, so that a feeder sleeps on this clock from its first round.
    platform::SetFakeClock(0);
    platform::ResetAudioDevice();
    platform::ResetDirectSound();
    InitializeCriticalSection(&lock_);
    WNDCLASSA c{};
    c.lpfnWndProc = SoundTestWindowProc;
    c.lpszClassName = "soundtestwindow";
    RegisterClassA(&c);  // once per process
    window_ = CreateWindowExA(0, "soundtestwindow", "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  }
  void TearDown() override {
    // Voices are closed before the device goes, since closing one is a call on the device. The
    // records are deleted here in either case, because CloseVoice leaves them allocated.
    for (SoundTestVoice* v : voices_) {
      if (device_ && v->voice) CloseVoice(v);
      platform::LowDelete(v);
    }
    // A test that released its device itself has set device_ to null.
    if (device_) ReleaseDevice();
    // Checked after the release, when a feeder still running or a DirectSound object still held
    // would be a leak of the device under test.
    EXPECT_EQ(platform::RunningBeginThreads(), 0);
    EXPECT_EQ(platform::DirectSoundObjectsAlive(), 0);
    DestroyWindow(window_);
    DeleteCriticalSection(&lock_);
    // These settings belong to the process and not to the fixture, so they are put back for the
    // next test even when an assertion ended this one early.
    platform::SetWaveOutOpenResult(MMSYSERR_NOERROR);
    platform::SetWaveOutPositionType(0);
    platform::ResetDirectSound();
    platform::ClearFakeClock();
  }

  // Null when DirectSound is absent, so callers assert on the result. The window is handed over
  // here, ahead of any Start, because DirectSound's cooperative level is set for a window.
  SoundDevice* MakeDirectSoundDevice() {
    device_ = CreateDirectSoundDevice(&lock_);
    if (device_) device_->Ops()->SetWindow(device_, window_);
    return device_;
  }
  DirectSoundDevice* DirectSound() { return static_cast<DirectSoundDevice*>(device_); }

  // Opens a voice of the format; its record stays until the test ends.
  SoundTestVoice* OpenVoice(INT32 rate, INT32 bits, INT32 channels) {
    auto* v = platform::LowNew<SoundTestVoice>();
    voices_.push_back(v);
    // Bytes of one sample across all channels: 16 bits in stereo give 4, and at 22050 Hz 88200
    // bytes a second.
    INT32 align = bits * channels / 8;
    v->format = WaveData{40, 0, 0, 0, wcPCM, channels, bits, rate, align, rate * align};
    v->rec = VoiceOpenRec{24, &v->format, v->headers, 4, nullptr, FALSE};
    EnterCriticalSection(&lock_);
    v->voice = device_->Ops()->OpenVoice(device_, &v->rec);
    LeaveCriticalSection(&lock_);
    return v;
  }
  void CloseVoice(SoundTestVoice* v) {
    EnterCriticalSection(&lock_);
    device_->Ops()->CloseVoice(device_, v->voice, v->headers, 4);
    LeaveCriticalSection(&lock_);
    // Keeps TearDown from closing the voice a second time.
    v->voice = nullptr;
  }
  // data is taken by reference and has to outlive the playing: the waveOut device's header points
  // straight into the vector.
  BOOL Queue(SoundTestVoice* v, int header, std::vector<uint8_t>& data) {
    EnterCriticalSection(&lock_);
    BOOL ok = device_->Ops()->QueueBuffer(device_, v->voice, v->headers[header].get(), data.data(),
                                          static_cast<UINT32>(data.size()));
    LeaveCriticalSection(&lock_);
    return ok;
  }
  BOOL Busy(SoundTestVoice* v, int header) {
    EnterCriticalSection(&lock_);
    BOOL busy = device_->Ops()->IsBufferBusy(device_, v->headers[header].get());
    LeaveCriticalSection(&lock_);
    return busy;
  }
  REAL Position(SoundTestVoice* v) {
    EnterCriticalSection(&lock_);
    REAL p = device_->Ops()->GetPosition(device_, v->voice);
    LeaveCriticalSection(&lock_);
    return p;
  }
  // Just for voices of the DirectSound device; a waveOut voice is a WaveOutVoice and must not go
  // through this cast.
  IDirectSoundBuffer* BufferOf(SoundTestVoice* v) { return static_cast<DeviceBufferSlot*>(v->voice)->buffer; }
  // Everything the voice's buffer has played so far, silence included. It reads through the open
  // buffer, so it has to be called before CloseVoice.
  std::vector<uint8_t> Played(SoundTestVoice* v) {
    platform::DirectSoundBufferState s;
    if (!platform::GetDirectSoundBufferState(BufferOf(v), &s)) return {};
    return platform::AudioVoiceLog(s.voice);
  }

  // Lets the feeder run `rounds` rounds of 250 ms, each to its end.
  void StepFeeder(int rounds) {
    for (int i = 0; i < rounds; ++i) {
      // The clock may move only once the feeder is asleep; advanced earlier, the step could pass
      // before the feeder began to wait for it.
      ASSERT_TRUE(platform::WaitForFakeSleepers(1));
      platform::AdvanceFakeClock(kDirectSoundFeederPeriod);
    }
    // The feeder sleeping again shows that its last round has finished, so the caller can look at
    // the results.
    ASSERT_TRUE(platform::WaitForFakeSleepers(1));
  }

  // Releases the device on a thread of its own while the clock moves on, so
  // a feeder asleep in its round wakes up to stop.
  void ReleaseDevice() {
    // Written by the releasing thread and polled by this one, hence atomic.
    std::atomic<bool> done{false};
    platform::LowThread releaser;
    // Release does not return until the feeder has ended, and a sleeping feeder wakes only when
    // the clock moves. Called on the test's own thread, it would block the one thread that
    // advances the clock.
    ASSERT_TRUE(releaser.Start([&] {
      device_->Ops()->Release(device_);
      done = true;
    }));
    // The wait can come back false, as there may be no sleeper left or, with the waveOut device,
    // no feeder at all. The loop then just looks at done again.
    while (!done)
      if (platform::WaitForFakeSleepers(1, 20)) platform::AdvanceFakeClock(kDirectSoundFeederPeriod);
    releaser.Join();
    device_ = nullptr;
  }

  // Given to the DirectSound device when it is created, so it has to outlive the device; TearDown
  // deletes it last for that reason.
  CRITICAL_SECTION lock_;
  HWND window_ = 0;
  // The test holds one reference. Whoever releases it must set this to null, or TearDown releases
  // it again.
  SoundDevice* device_ = nullptr;
  // Owns the records, including those of voices that failed to open.
  std::vector<SoundTestVoice*> voices_;
};

TEST_F(SoundDeviceTest, BothDevicesAnswerTheirIdentity) {
  // Kept outside device_, which holds the DirectSound device here, so this test has to release it
  // itself at the end.
  SoundDevice* waveOut = CreateWaveOutDevice();
  ASSERT_TRUE(MakeDirectSoundDevice());
  const struct {
    SoundDevice* device;
    INT32 voices;
  } devices[] = {{waveOut, 1}, {device_, 8}};
  const GUID other = {0x66F652A0, 0xCB69, 0x11D3, {0x84, 0xC7, 0x00, 0x50, 0x04, 0x8A, 0x67, 0x8B}};
  for (const auto& d : devices) {
    void* out = nullptr;
    EXPECT_EQ(d.device->Ops()->QueryInterface(d.device, &IID_SoundDevice, &out), S_OK);
    EXPECT_EQ(out, d.device);
    EXPECT_EQ(d.device->Ops()->QueryInterface(d.device, &IID_IUnknown, &out), S_OK);
    EXPECT_EQ(d.device->Ops()->QueryInterface(d.device, &other, &out), E_NOINTERFACE);
    // out still held the device from the query before, so this shows that a refused query clears
    // it.
    EXPECT_EQ(out, nullptr);
    // One reference from the creation and one from each of the two queries that succeeded; the
    // refused query adds none.
    EXPECT_EQ(d.device->refCount, 3u);
    d.device->Ops()->Release(d.device);
    d.device->Ops()->Release(d.device);
    EXPECT_EQ(d.device->Ops()->GetVersion(d.device), 3);
    EXPECT_EQ(d.device->Ops()->GetVoiceCount(d.device), d.voices);
    EXPECT_EQ(d.device->Ops()->GetBufferSize(d.device, nullptr, 4), 0x8000u);
  }
  EXPECT_EQ(device_->Ops()->GetWindow(device_), window_);
  EXPECT_EQ(waveOut->Ops()->Release(waveOut), 0u);
  EXPECT_EQ(platform::DirectSoundObjectsAlive(), 0);  // nothing of DirectSound before Start
}

// Two buffers queued one after the other play back to back, then the ring
// plays silence; the position stops at the end of the data.
TEST_F(SoundDeviceTest, QueuedPcmPlaysInOrderThenSilence) {
  const struct {
    INT32 bits;
    uint8_t silence;
  } formats[] = {{8, 0x80}, {16, 0}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.bits);
    // Together with the ReleaseDevice at the end of the loop, this gives each format a fresh
    // device and an empty log.
    platform::ResetAudioDevice();
    ASSERT_TRUE(MakeDirectSoundDevice());
    ASSERT_TRUE(device_->Ops()->Start(device_));
    SoundTestVoice* v = OpenVoice(8000, f.bits, 1);
    ASSERT_TRUE(v->voice);
    EXPECT_FALSE(Busy(v, 0));
    std::vector<uint8_t> a = SoundTestPattern(32768, 1), b = SoundTestPattern(32768, 77);
    ASSERT_TRUE(Queue(v, 0, a));
    ASSERT_TRUE(Queue(v, 1, b));
    EXPECT_TRUE(Busy(v, 0));
    EXPECT_TRUE(Busy(v, 1));
    const uint32_t bytesPerSecond = 8000 * f.bits / 8;
    // The two buffers hold 65536 bytes, which last 8.192 s at 8 bits and 4.096 s at 16 bits, so
    // both runs go well past the end of the data.
    StepFeeder(48);  // 12 s
    EXPECT_FALSE(Busy(v, 0));
    EXPECT_FALSE(Busy(v, 1));
    std::vector<uint8_t> played = Played(v);
    ASSERT_EQ(played.size(), 12 * bytesPerSecond);
    std::vector<uint8_t> expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    // Fills the rest with the format's silence: at 8 bits, 96000 bytes are played and the last
    // 30464 of them are 0x80.
    expected.resize(played.size(), f.silence);
    EXPECT_TRUE(played == expected);
    EXPECT_FLOAT_EQ(Position(v), 65536.0f / bytesPerSecond);
    CloseVoice(v);
    ReleaseDevice();
  }
}

// FillSlot on a slot set up by hand, with the ring's positions put where
// each case needs them: 8000 Hz, 8 bits, one node with plenty of data.
TEST_F(SoundDeviceTest, FillSlotTopsTheRingUp) {
  // playCursor and written count bytes since the start, while ringPlay and ringWrite are offsets
  // within the 65536-byte ring. In the first row the play cursor moves from 65536 to 70000, so
  // 60000 bytes are still to be played and 5536 are free. Writing starts at 130000 mod 65536 =
  // 64464, which leaves 1072 bytes up to the ring's end and puts the other 4464 at its beginning.
  const struct {
    const char* name;
    int64_t playCursor, written;  // before (the write cursor is the play cursor)
    UINT32 ringPlay, ringWrite;
    int64_t playAfter, writtenAfter, skippedAfter;
    UINT32 lockOffset, firstBytes, secondBytes;  // no lock: 0, 0, 0
    REAL position;
  } cases[] = {
      // clang-format off
      // name               play      written   ring play   write    play after   written   skipped   lock     first    second   seconds
      {"ring of 64 KB",     65536,    130000,   4464,       4464,    70000,       135536,   0,        64464,   1072,    4464,    8.75f},
      {"underrun",          0,        15000,    18000,      20000,   18000,       83536,    5000,     20000,   45536,   18000,   1.625f},
      {"under 512 free",    0,        65100,    60,         60,      60,          65100,    0,        0,       0,       0,       0.0075f},
      {"play wraps",        130000,   195536,   1000,       1000,    132072,      197608,   0,        64464,   1072,    1000,    16.509f},
      // clang-format on
  };
  HMODULE module = LoadLibraryA("dsound.dll");
  auto create = reinterpret_cast<DirectSoundCreateProc>(GetProcAddress(module, "DirectSoundCreate"));
  IDirectSound* ds = nullptr;
  ASSERT_EQ(create(nullptr, &ds, nullptr), DS_OK);
  ASSERT_EQ(ds->SetCooperativeLevel(window_, DSSCL_PRIORITY), DS_OK);
  // More than the largest fill in the table, 63536 bytes, so the node never runs out and no
  // silence mixes into the counts.
  std::vector<uint8_t> data = SoundTestPattern(200000, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A slot of its own for each case, known to no device, so no feeder touches it and no lock is
    // needed.
    auto* slot = platform::LowNew<DeviceBufferSlot>();
    auto* node = platform::LowNew<BufferNode>();
    slot->format = WaveData{40, 0, 0, 0, wcPCM, 1, 8, 8000, 1, 8000};
    SoundDevice::PcmFormat(&slot->format, &slot->pcm);
    DSBUFFERDESC desc{20, DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME, kDirectSoundRingBytes,
                      0, &slot->pcm};
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &slot->buffer, nullptr), DS_OK);
    ASSERT_EQ(slot->buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_TRUE(platform::SetDirectSoundBufferPositions(slot->buffer, c.ringPlay, c.ringWrite));
    *node = BufferNode{nullptr, 0, static_cast<UINT32>(data.size()), data.data(), TRUE, 0};
    slot->queue = node;
    slot->playing = slot->active = TRUE;
    slot->playCursor = slot->writeCursor = c.playCursor;
    slot->bytesWritten = c.written;
    slot->dataWritten = c.written;

    EXPECT_TRUE(DirectSoundDevice::FillSlot(slot, FALSE));
    // A ring offset below the last one means the ring went round. In the last row 130000 lies at
    // offset 64464 and the ring now reports 1000, so the cursor becomes 131072 + 1000 = 132072.
    EXPECT_EQ(slot->playCursor, c.playAfter);
    EXPECT_EQ(slot->bytesWritten, c.writtenAfter);
    // In the underrun the write cursor, at 20000, has overtaken the 15000 bytes written. The 5000
    // between are skipped, and writing goes on from 20000 up to 18000 + 65536 = 83536.
    EXPECT_EQ(slot->bytesSkipped, c.skippedAfter);
    // Skipped bytes never held data, so they are left out: 83536 - 5000 = 78536 in the underrun.
    EXPECT_EQ(slot->dataWritten, c.writtenAfter - c.skippedAfter);
    platform::DirectSoundLockRecord lock;
    ASSERT_TRUE(platform::GetDirectSoundLastLock(slot->buffer, &lock));
    // The third row has 65536 - (65100 - 60) = 496 bytes free, too few for FillSlot to lock the
    // buffer at all.
    EXPECT_EQ(lock.count, c.firstBytes ? 1u : 0u);
    EXPECT_EQ(lock.offset, c.lockOffset);
    EXPECT_EQ(lock.firstBytes, c.firstBytes);
    EXPECT_EQ(lock.secondBytes, c.secondBytes);
    EXPECT_EQ(node->taken, c.firstBytes + c.secondBytes);
    // Skipped bytes do not count as played time: the underrun gives (18000 - 5000) / 8000 = 1.625
    // s.
    EXPECT_NEAR(DirectSoundDevice::GetPosition(nullptr, slot), c.position, 0.0005f);
    slot->buffer->Release();
    platform::LowDelete(node);
    platform::LowDelete(slot);
  }
  ds->Release();
  FreeLibrary(module);
}

// A node whose bytes are all in the ring is busy until the play cursor has
// passed its end.
TEST_F(SoundDeviceTest, TakenNodeStaysBusyUntilPlayed) {
  ASSERT_TRUE(MakeDirectSoundDevice());
  ASSERT_TRUE(device_->Ops()->Start(device_));
  SoundTestVoice* v = OpenVoice(8000, 8, 1);
  std::vector<uint8_t> data = SoundTestPattern(1000, 9);
  ASSERT_TRUE(Queue(v, 0, data));
  auto* node = static_cast<BufferNode*>(v->headers[0].get());
  auto* slot = static_cast<DeviceBufferSlot*>(v->voice);
  // Queueing alone has put the data into the ring; the clock has not moved, so no round of the
  // feeder was needed.
  EXPECT_EQ(node->left, 0u);
  EXPECT_EQ(node->end, 1000);
  const struct {
    UINT32 ringPlay;
    BOOL busy;
  } steps[] = {{0, TRUE}, {999, TRUE}, {1000, FALSE}};
  for (const auto& s : steps) {
    // Held over both calls, so that the feeder cannot fill the slot between the new positions and
    // the test's own FillSlot.
    EnterCriticalSection(&lock_);
    ASSERT_TRUE(platform::SetDirectSoundBufferPositions(slot->buffer, s.ringPlay, s.ringPlay));
    EXPECT_TRUE(DirectSoundDevice::FillSlot(slot, FALSE));
    LeaveCriticalSection(&lock_);
    EXPECT_EQ(Busy(v, 0), s.busy) << s.ringPlay;
  }
}

// The volume is that of the louder side in hundredths of a decibel, and the pan is right minus
// left. For 0.5 and 0.25 the sides are at -20 and -40 dB, which gives volume -2000 and pan -4000 +
// 2000 = -2000.
TEST_F(SoundDeviceTest, SetVolumeGivesDecibelsAndPan) {
  ASSERT_TRUE(MakeDirectSoundDevice());
  SoundTestVoice* v = OpenVoice(22050, 16, 2);
  ASSERT_TRUE(v->voice);
  const struct {
    REAL left, right;
    INT32 volume, pan;
  } cases[] = {
      // clang-format off
      // left  right      volume   pan
      {0.5f,   0.25f,     -2000,   -2000},
      {0.0f,   0.0f,      -10000,  0},
      {0.25f,  0.5f,      -2000,   2000},
      {1.0f,   1.0f,      0,       0},
      {1.0f,   0.000001f, 0,       -10000},  // the decibels stop at -100
      // clang-format on
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(device_->Ops()->SetVolume(device_, v->voice, c.left, c.right));
    platform::DirectSoundBufferState s;
    ASSERT_TRUE(platform::GetDirectSoundBufferState(BufferOf(v), &s));
    EXPECT_EQ(s.volume, c.volume) << c.left << " " << c.right;
    EXPECT_EQ(s.pan, c.pan) << c.left << " " << c.right;
  }
  EXPECT_FLOAT_EQ(AmplitudeToDecibels(0.5f), -20.0f);  // base 2
  EXPECT_FLOAT_EQ(AmplitudeToDecibels(0.0f), -100.0f);
  EXPECT_FALSE(device_->Ops()->SetVolume(device_, nullptr, 1.0f, 1.0f));
  EXPECT_TRUE(device_->Ops()->SetPitch(device_, v->voice, 0.5f));
  EXPECT_FLOAT_EQ(device_->Ops()->GetPitch(device_, v->voice), 0.5f);
  EXPECT_FLOAT_EQ(device_->Ops()->GetPitch(device_, nullptr), 1.0f);
}

TEST_F(SoundDeviceTest, EightKilohertzVoiceTakesThePrimaryFormat) {
  ASSERT_TRUE(MakeDirectSoundDevice());
  ASSERT_TRUE(device_->Ops()->Start(device_));
  platform::DirectSoundBufferState p;
  ASSERT_TRUE(platform::GetDirectSoundPrimaryState(&p));
  EXPECT_TRUE(p.formatSet && p.playing);
  // The order of the rows matters: the third shows the default coming back only because the second
  // has changed the primary format.
  const struct {
    INT32 rate, bits, channels;
    uint32_t primaryRate;
    uint16_t primaryBits, primaryChannels;
  } opens[] = {
      {22050, 16, 2, 22050, 16, 2},
      {8000, 8, 1, 8000, 8, 1},     // its own format
      {11025, 8, 1, 22050, 16, 2},  // back to the default
  };
  for (const auto& o : opens) {
    SoundTestVoice* v = OpenVoice(o.rate, o.bits, o.channels);
    ASSERT_TRUE(v->voice) << o.rate;
    ASSERT_TRUE(platform::GetDirectSoundPrimaryState(&p));
    EXPECT_EQ(p.format.nSamplesPerSec, o.primaryRate) << o.rate;
    EXPECT_EQ(p.format.wBitsPerSample, o.primaryBits) << o.rate;
    EXPECT_EQ(p.format.nChannels, o.primaryChannels) << o.rate;
    // Closed before the next row opens, so each voice is the only one when the primary format is
    // chosen.
    CloseVoice(v);
  }
}

TEST_F(SoundDeviceTest, ListedDeviceLeavesThePrimaryBufferAlone) {
  const GUID keep = {0xC2AD18C0, 0xB243, 0x11CE, {0xA8, 0xA4, 0x00, 0xAA, 0x00, 0x6C, 0x45, 0xD4}};
  // With a listed device that has a GUID, Start still creates the primary buffer but neither sets
  // its format nor plays it. Voices open all the same.
  platform::SetDirectSoundDevices({{false, {}, "default", ""}, {true, keep, "listed", "x"}});
  ASSERT_TRUE(MakeDirectSoundDevice());
  ASSERT_TRUE(device_->Ops()->Start(device_));
  platform::DirectSoundBufferState p;
  ASSERT_TRUE(platform::GetDirectSoundPrimaryState(&p));
  EXPECT_FALSE(p.formatSet);
  EXPECT_FALSE(p.playing);
  EXPECT_TRUE(OpenVoice(22050, 16, 2)->voice);
}

// Each failure of the set-up leaves the device failed for good: Start
// answers true without trying again and no voice opens.
TEST_F(SoundDeviceTest, SetUpFailuresLeaveTheDeviceFailed) {
  platform::SetDirectSoundAbsent(true);
  EXPECT_EQ(CreateDirectSoundDevice(&lock_), nullptr);
  platform::SetDirectSoundAbsent(false);

  const struct {
    const char* name;
    platform::DirectSoundStep step;
    const char* missingExport;
    // What the first Start answers: FALSE for a missing export, but TRUE when a later step fails.
    // Its result alone does not tell whether the device works; the failed flag does.
    BOOL firstStart;
  } cases[] = {
      {"enumerate export", platform::DirectSoundStep::Count, "DirectSoundEnumerateA", FALSE},
      {"create export", platform::DirectSoundStep::Count, "DirectSoundCreate", FALSE},
      {"create", platform::DirectSoundStep::Create, nullptr, TRUE},
      {"cooperative level", platform::DirectSoundStep::CooperativeLevel, nullptr, TRUE},
      {"primary buffer", platform::DirectSoundStep::PrimaryBuffer, nullptr, TRUE},
      {"primary format", platform::DirectSoundStep::SetFormat, nullptr, TRUE},
      {"primary play", platform::DirectSoundStep::Play, nullptr, TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.missingExport) platform::SetDirectSoundExportMissing(c.missingExport, true);
    // Rows with a missing export pass Count, which is none of the steps, so the export is their
    // only failure.
    platform::SetDirectSoundFailure(c.step, true);
    ASSERT_TRUE(MakeDirectSoundDevice());
    EXPECT_EQ(device_->Ops()->Start(device_), c.firstStart);
    EXPECT_TRUE(DirectSound()->failed);
    EXPECT_EQ(platform::DirectSoundObjectsAlive(), 0);
    EXPECT_EQ(platform::RunningBeginThreads(), 0);
    // Lifts the failure, so whatever still does not work below comes from the state the device has
    // kept.
    platform::ResetDirectSound();
    EXPECT_TRUE(device_->Ops()->Start(device_));
    SoundTestVoice* v = OpenVoice(22050, 16, 2);
    EXPECT_EQ(v->voice, nullptr);
    EXPECT_EQ(v->headers[0], nullptr);
    EXPECT_EQ(platform::DirectSoundObjectsAlive(), 0);
    // Can be called on this thread because a failed device has no feeder that would have to be
    // woken.
    device_->Ops()->Release(device_);
    device_ = nullptr;
  }
}

TEST_F(SoundDeviceTest, SecondaryBufferFailureOpensNoVoice) {
  ASSERT_TRUE(MakeDirectSoundDevice());
  // Start is not called in this test: opening a voice sets the device up by itself. Only the
  // voice's own buffer fails, so the device stays usable and the next voice opens.
  platform::SetDirectSoundFailure(platform::DirectSoundStep::SecondaryBuffer, true);
  SoundTestVoice* v = OpenVoice(22050, 16, 2);
  EXPECT_EQ(v->voice, nullptr);
  EXPECT_EQ(v->headers[0], nullptr);  // its nodes are freed
  EXPECT_FALSE(DirectSound()->failed);
  platform::SetDirectSoundFailure(platform::DirectSoundStep::SecondaryBuffer, false);
  EXPECT_TRUE(OpenVoice(22050, 16, 2)->voice);
}

// A DirectSound call failing while the feeder fills a ring stops that
// voice's buffer and deactivates it; its buffers stay busy.
TEST_F(SoundDeviceTest, FeederFailureDeactivatesTheVoice) {
  ASSERT_TRUE(MakeDirectSoundDevice());
  SoundTestVoice* v = OpenVoice(8000, 8, 1);
  std::vector<uint8_t> a = SoundTestPattern(32768, 1), b = SoundTestPattern(32768, 2);
  ASSERT_TRUE(Queue(v, 0, a));
  ASSERT_TRUE(Queue(v, 1, b));
  // Set after the queueing, because QueueBuffer fills the ring itself and would run into the
  // failure before the feeder did.
  platform::SetDirectSoundFailure(platform::DirectSoundStep::Lock, true);
  ASSERT_TRUE(platform::WaitForFakeSleepers(1));
  // In 250 ms the voice plays 2000 bytes, enough free room for the feeder to lock the ring again
  // and meet the failure.
  platform::AdvanceFakeClock(kDirectSoundFeederPeriod);
  auto* slot = static_cast<DeviceBufferSlot*>(v->voice);
  // Polls in real time, up to 10000 times with a millisecond's sleep between, and reads the flag
  // under the lock because the feeder's thread changes it.
  for (int i = 0; i < 10000; ++i) {  // until the feeder's round has run
    EnterCriticalSection(&lock_);
    BOOL active = slot->active;
    LeaveCriticalSection(&lock_);
    if (!active) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(slot->active);
  platform::DirectSoundBufferState s;
  ASSERT_TRUE(platform::GetDirectSoundBufferState(slot->buffer, &s));
  EXPECT_FALSE(s.playing);
  EXPECT_TRUE(Busy(v, 0));
}

// Stop ends what was queued: its buffers are done, and a buffer queued
// afterwards plays from a fresh start.
TEST_F(SoundDeviceTest, StoppedVoicePlaysAgain) {
  ASSERT_TRUE(MakeDirectSoundDevice());
  SoundTestVoice* v = OpenVoice(8000, 8, 1);
  std::vector<uint8_t> a = SoundTestPattern(32768, 1), c = SoundTestPattern(1000, 50);
  ASSERT_TRUE(Queue(v, 0, a));
  StepFeeder(1);
  EnterCriticalSection(&lock_);
  device_->Ops()->Stop(device_, v->voice);
  LeaveCriticalSection(&lock_);
  EXPECT_FALSE(Busy(v, 0));
  ASSERT_TRUE(Queue(v, 1, c));
  StepFeeder(2);
  EXPECT_FALSE(Busy(v, 1));
  // One round before the stop played 2000 bytes of a. The two rounds after it play 4000: the 1000
  // of c and then 3000 of silence. The log runs on across the stop.
  std::vector<uint8_t> expected(a.begin(), a.begin() + 2000);
  expected.insert(expected.end(), c.begin(), c.end());
  expected.resize(6000, 0x80);
  EXPECT_TRUE(Played(v) == expected);
  // Counted from the restart: the 2000 bytes played before the stop are not in it.
  EXPECT_FLOAT_EQ(Position(v), 1000.0f / 8000);
}

TEST_F(SoundDeviceTest, ReleaseStopsTheFeeder) {
  ASSERT_TRUE(MakeDirectSoundDevice());
  SoundTestVoice* v = OpenVoice(8000, 8, 1);
  std::vector<uint8_t> a = SoundTestPattern(32768, 1);
  ASSERT_TRUE(Queue(v, 0, a));
  StepFeeder(1);
  EXPECT_EQ(platform::RunningBeginThreads(), 1);
  EXPECT_EQ(GetThreadPriority(DirectSound()->feeder), THREAD_PRIORITY_HIGHEST);
  CloseVoice(v);
  ReleaseDevice();  // the feeder is asleep in its round
  EXPECT_EQ(platform::RunningBeginThreads(), 0);
  EXPECT_EQ(platform::DirectSoundObjectsAlive(), 0);

  ASSERT_TRUE(MakeDirectSoundDevice());  // a feeder that never had work
  ASSERT_TRUE(device_->Ops()->Start(device_));
  EXPECT_EQ(platform::RunningBeginThreads(), 1);
  // Released directly, without ReleaseDevice: a feeder without work is not waiting for the clock,
  // so nothing has to be advanced.
  EXPECT_EQ(device_->Ops()->Release(device_), 0u);
  device_ = nullptr;
  EXPECT_EQ(platform::RunningBeginThreads(), 0);
}

TEST_F(SoundDeviceTest, WaveOutDevicePlaysItsVoice) {
  device_ = CreateWaveOutDevice();
  ASSERT_TRUE(device_->Ops()->Start(device_));
  SoundTestVoice* v = OpenVoice(8000, 8, 1);  // 8 bytes a millisecond
  ASSERT_TRUE(v->voice);
  EXPECT_FALSE(Busy(v, 0));  // made done
  std::vector<uint8_t> a = SoundTestPattern(800, 1), b = SoundTestPattern(800, 2);
  ASSERT_TRUE(Queue(v, 0, a));
  ASSERT_TRUE(Queue(v, 1, b));
  EXPECT_TRUE(Busy(v, 0));
  // 800 bytes at 8 a millisecond, which is exactly the first buffer.
  platform::AdvanceFakeClock(100);
  EXPECT_FALSE(Busy(v, 0));
  EXPECT_TRUE(Busy(v, 1));
  EXPECT_TRUE(device_->Ops()->Pause(device_, v->voice));
  EXPECT_TRUE(device_->Ops()->IsPaused(device_, v->voice));
  // Must have no effect while the voice is paused; the position stays at 0.1 s.
  platform::AdvanceFakeClock(500);
  EXPECT_FLOAT_EQ(Position(v), 0.1f);
  EXPECT_TRUE(device_->Ops()->Resume(device_, v->voice));
  EXPECT_FALSE(device_->Ops()->IsPaused(device_, v->voice));
  platform::AdvanceFakeClock(25);

  const struct {
    uint32_t type;
    REAL seconds;
  } positions[] = {{TIME_MS, 0.125f}, {TIME_SAMPLES, 0.125f}, {TIME_BYTES, 0.125f}, {TIME_SMPTE, 0.0f}};
  // The driver may answer in another unit than the one asked for, so each is converted: 125 ms,
  // 1000 samples and 1000 bytes are all 0.125 s here. A type that the device does not convert
  // gives 0.
  for (const auto& p : positions) {
    platform::SetWaveOutPositionType(p.type);
    EXPECT_FLOAT_EQ(Position(v), p.seconds) << p.type;
  }
  platform::SetWaveOutPositionType(0);

  EXPECT_TRUE(device_->Ops()->SetVolume(device_, v->voice, 0.5f, 1.0f));
  platform::WaveOutState s;
  ASSERT_TRUE(platform::GetWaveOutState(static_cast<WaveOutVoice*>(v->voice)->handle, &s));
  EXPECT_EQ(s.volume, 0xFFFF8000u);  // right high, left low
  EXPECT_FALSE(device_->Ops()->SetPitch(device_, v->voice, 2.0f));
  EXPECT_FLOAT_EQ(device_->Ops()->GetPitch(device_, v->voice), 1.0f);

  // Header 0 again, now with other data: prepared anew.
  std::vector<uint8_t> c = SoundTestPattern(80, 3);
  ASSERT_TRUE(Queue(v, 0, c));
  EXPECT_EQ(static_cast<WAVEHDR*>(v->headers[0].get())->lpData, reinterpret_cast<char*>(c.data()));
  // The clock has not moved since c was queued behind b, so none of c is played, yet its header is
  // done as well.
  device_->Ops()->Stop(device_, v->voice);
  EXPECT_FALSE(Busy(v, 0));
  EXPECT_FALSE(Busy(v, 1));
  std::vector<uint8_t> expected = a;
  // The 25 ms after the pause played 200 bytes of b; the 500 ms spent paused added nothing to the
  // log.
  expected.insert(expected.end(), b.begin(), b.begin() + 200);
  EXPECT_EQ(platform::AudioVoiceLog(s.voice), expected);
  CloseVoice(v);

  platform::SetWaveOutOpenResult(MMSYSERR_ERROR);
  SoundTestVoice* failed = OpenVoice(8000, 8, 1);
  EXPECT_EQ(failed->voice, nullptr);
  EXPECT_EQ(failed->headers[0], nullptr);
}

}  // namespace
