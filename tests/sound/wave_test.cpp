// The sound service: its factory and record, the process's list and sound
// lock, the device of a host window (shared DirectSound, own waveOut), the
// Control commands, the locked entries and the update task.
#include "core/sound/wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "SoundFixtures.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/osWinSvc.h"
#include "core/kernel/spConfiguration.h"
#include "core/kernel/spInstance.h"
#include "core/render/GdiDrawDevice.h"
#include "core/sound/CodecServices.h"
#include "core/sound/DirectSoundDevice.h"
#include "core/sound/Phoneme.h"
#include "core/sound/Sound.h"
#include "core/sound/WaveOutDevice.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/LowMemory.h"
#include "platform/win/DirectSound.h"
#include "platform/win/Threads.h"
#include "support/TaskProbes.h"
#include "support/TestHost.h"
#include "support/TestInetStream.h"

namespace {
#include "mp3_reference.inc"
}  // namespace

// offsetof on the derived engine structures: GCC lays them out as plain structures.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

static_assert(offsetof(wave, voiceCount) == 12);
static_assert(offsetof(wave, voices) == 16);
static_assert(offsetof(wave, nextSequence) == 20);
static_assert(offsetof(wave, device) == 24);
static_assert(offsetof(wave, listener) == 28);
static_assert(offsetof(wave, range) == 32);
static_assert(offsetof(wave, floorVolume) == 36);
static_assert(offsetof(wave, panSpread) == 40);
static_assert(offsetof(wave, listenerTransform) == 44);
static_assert(offsetof(wave, openCount) == 92);
static_assert(offsetof(wave, suspended) == 96);
static_assert(offsetof(wave, updateTask) == 100);
static_assert(offsetof(wave, next) == 104);
static_assert(offsetof(wave, lockDepth) == 108);
static_assert(offsetof(waveMethods, LoadSoundFile) == 18 * 8);
static_assert(offsetof(waveMethods, Control) == 35 * 8);
static_assert(offsetof(waveMethods, Update) == 36 * 8);
static_assert(offsetof(waveMethods, CloseVoicesOf) == 40 * 8);
static_assert(offsetof(waveMethods, NoOpSoundCallback) == 46 * 8);
static_assert(offsetof(waveMethods, AttachWindowDevice) == 52 * 8);
static_assert(offsetof(waveMethods, RefillVoice) == 54 * 8);

namespace {

// --- A window-system service whose main window is a given window ----------

HWND g_waveTestWindow = 0;

HWND WaveTestFrame(osWinSvc* self) { return self->frameWindow; }

INT32 CreateWaveTestWindows(spInstance* host, void** out) {
  static const osWinSvcMethods* table = [] {
    osWinSvcMethods t{};
    static_cast<spServiceMethods&>(t) = spService::BaseMethods();
    t.GetFrameWindow = WaveTestFrame;
    return MakeStaticTable(t);
  }();
  auto* self = static_cast<osWinSvc*>(NewService(host, sizeof(osWinSvc), table));
  self->moduleInstance = 0;
  self->frameWindow = g_waveTestWindow;
  *out = self;
  return 0;
}

LRESULT WaveTestWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

// --- A device that records what the service asks of it ---------------------

struct WaveTestDevice : SoundDevice {
  INT32 releases;
  INT32 starts;
  INT32 lockDepthAtStart;  // of the service below, while Start runs
  BOOL lockFreeAtStart;    // whether another thread could take the sound lock then
  INT32 raiseInStart;      // an error code Start raises, or 0
  BOOL lockFreeAtRelease;  // whether a feeder could take the sound lock while Release runs
  wave* service;
};

UINT32 WaveTestDeviceAddRef(SoundDevice* d) { return ++d->refCount; }
// Whether a thread other than the caller can take the sound lock now.
BOOL WaveTestLockFreeElsewhere();

UINT32 WaveTestDeviceRelease(SoundDevice* d) {
  auto* self = static_cast<WaveTestDevice*>(d);
  ++self->releases;
  self->lockFreeAtRelease = WaveTestLockFreeElsewhere();
  return --self->refCount;
}
INT32 WaveTestDeviceVersion(SoundDevice*) { return 3; }
INT32 WaveTestDeviceVoices(SoundDevice*) { return 2; }
HWND WaveTestDeviceWindow(SoundDevice* d) { return d->window; }

BOOL WaveTestLockFreeElsewhere() {
  BOOL free = FALSE;
  std::thread([&free] {
    CRITICAL_SECTION* lock = waveSoundLock();
    if (lock && TryEnterCriticalSection(lock)) {
      free = TRUE;
      LeaveCriticalSection(lock);
    }
  }).join();
  return free;
}

BOOL WaveTestDeviceStart(SoundDevice* d) {
  auto* self = static_cast<WaveTestDevice*>(d);
  ++self->starts;
  self->lockDepthAtStart = self->service->lockDepth;
  self->lockFreeAtStart = WaveTestLockFreeElsewhere();
  if (self->raiseInStart) exTHROW(self->raiseInStart);
  return TRUE;
}

const SoundDeviceMethods* WaveTestDeviceMethods() {
  static const SoundDeviceMethods* table = [] {
    SoundDeviceMethods t{};
    t.AddRef = WaveTestDeviceAddRef;
    t.Release = WaveTestDeviceRelease;
    t.GetVersion = WaveTestDeviceVersion;
    t.GetVoiceCount = WaveTestDeviceVoices;
    t.Start = WaveTestDeviceStart;
    t.GetWindow = WaveTestDeviceWindow;
    return MakeStaticTable(t);
  }();
  return table;
}

// --- Fixture ---------------------------------------------------------------

class WaveTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::ResetDirectSound();
    WNDCLASSA c{};
    c.lpfnWndProc = WaveTestWindowProc;
    c.lpszClassName = "wavetestwindow";
    RegisterClassA(&c);  // once per process
    window_ = CreateWindowExA(0, "wavetestwindow", "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    g_waveTestWindow = window_;
    ASSERT_EQ(waveSoundLock(), nullptr);
  }
  void TearDown() override {
    for (spInstance* h : hosts_) h->vtbl->Release(h);
    EXPECT_EQ(waveSoundLock(), nullptr);
    EXPECT_EQ(platform::RunningBeginThreads(), 0);
    EXPECT_EQ(platform::DirectSoundObjectsAlive(), 0);
    if (fake_) platform::LowDelete(fake_);
    DestroyWindow(window_);
    g_waveTestWindow = 0;
    platform::ResetDirectSound();
  }

  // A host of the installed configuration. With withWindows its window
  // service is there when the sound service starts; without it the window
  // service comes after start-up, as the application enters it.
  wave* NewHost(bool withWindows) {
    spFactoryTable factories = DefaultFactoryTable();
    if (withWindows) factories.factory[spSvcOSWIN] = CreateWaveTestWindows;
    spInstance* host = spInstance::Create();
    hosts_.push_back(host);
    EXPECT_TRUE(host->Init(factories));
    return host->GetWave();
  }
  void EnterWindows(wave* svc) {
    spInstance* host = spService::GetInst(svc);
    void* windows = nullptr;
    ASSERT_EQ(CreateWaveTestWindows(host, &windows), 0);
    host->SetService(spSvcOSWIN, windows);
  }
  void ReleaseHost(wave* svc) {
    spInstance* host = spService::GetInst(svc);
    std::erase(hosts_, host);
    host->vtbl->Release(host);
  }
  INT32 Control(wave* svc, INT32 command) { return svc->Ops()->Control(svc, command, 0); }

  // Puts a fake device in place of the service's device.
  WaveTestDevice* UseTestDevice(wave* svc) {
    Control(svc, wcCloseAll);
    fake_ = platform::LowNew<WaveTestDevice>();
    fake_->vtbl = WaveTestDeviceMethods();
    fake_->refCount = 2;  // the service's and the test's
    fake_->service = svc;
    svc->device = fake_;
    return fake_;
  }

  HWND window_ = 0;
  std::vector<spInstance*> hosts_;
  WaveTestDevice* fake_ = nullptr;
};

// --- Factory and start-up ----------------------------------------------------

TEST_F(WaveTest, AuthoringHostMakesTheSoundServices) {
  const spFactoryTable& t = DefaultFactoryTable();
  EXPECT_EQ(t.factory[spSvcWAVE], &CreateWave);
  EXPECT_EQ(t.factory[spSvcADPCM], &CreateAdpcmCodec);
  EXPECT_EQ(t.factory[spSvcGSM], &CreateGsmCodec);
  EXPECT_EQ(t.factory[spSvcMP3], &CreateMp3Codec);

  wave* svc = NewHost(false);
  ASSERT_NE(svc, nullptr);
  spInstance* host = spService::GetInst(svc);
  EXPECT_EQ(svc->vtbl.get(), wave::Methods());
  EXPECT_EQ(svc->refCount, 1u);
  EXPECT_EQ(BlockHeader(svc)->size, sizeof(wave));
  EXPECT_EQ(svc->panSpread, 0.125f);
  EXPECT_EQ(svc->openCount, 0);
  EXPECT_EQ(svc->lockDepth, 0);
  EXPECT_NE(waveSoundLock(), nullptr);
  for (void* codec : {static_cast<void*>(host->GetADPCM()), static_cast<void*>(host->GetGSM()),
                      static_cast<void*>(host->GetMP3())}) {
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(static_cast<spService*>(codec)->refCount, 1u);
    EXPECT_EQ(spService::GetInst(static_cast<spService*>(codec)), host);
  }
}

// The application enters its window service after the host's start-up: the
// service starts without a device and voices, and command 6 finds them later.
TEST_F(WaveTest, StartUpWithoutWindowsKeepsNoVoicesUntilCommandSix) {
  wave* svc = NewHost(false);
  EXPECT_EQ(svc->device.get(), nullptr);
  EXPECT_EQ(svc->voiceCount, 0);
  EXPECT_EQ(svc->voices.get(), nullptr);
  EXPECT_EQ(Control(svc, wcRetry), 1);  // still no window: still nothing
  EXPECT_EQ(svc->device.get(), nullptr);

  EnterWindows(svc);
  EXPECT_EQ(Control(svc, wcRetry), 1);
  SoundDevice* device = svc->device;
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->vtbl.get(), DirectSoundDevice::Methods());
  EXPECT_EQ(device->Ops()->GetWindow(device), window_);
  EXPECT_EQ(svc->voiceCount, 8);
  ASSERT_NE(svc->voices.get(), nullptr);
  EXPECT_EQ(BlockHeader(svc->voices)->tag, kWaveVoiceTag);
  EXPECT_EQ(BlockHeader(svc->voices)->size, 8 * sizeof(WaveVoice));
  const auto* bytes = reinterpret_cast<const UINT8*>(svc->voices.get());
  for (size_t i = 0; i < 8 * sizeof(WaveVoice); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST_F(WaveTest, DeadWindowGetsNoDevice) {
  DestroyWindow(window_);
  wave* svc = NewHost(true);
  EXPECT_EQ(svc->device.get(), nullptr);
  EXPECT_EQ(svc->voiceCount, 0);
  EXPECT_EQ(Control(svc, wcEnsureDevice), 1);
  EXPECT_EQ(svc->device.get(), nullptr);
}

// --- Devices per window ----------------------------------------------------------

TEST_F(WaveTest, HostsOfOneWindowShareOneDirectSoundDevice) {
  wave* first = NewHost(true);
  wave* second = NewHost(true);
  SoundDevice* device = first->device;
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->vtbl.get(), DirectSoundDevice::Methods());
  EXPECT_EQ(second->device.get(), device);
  EXPECT_EQ(device->refCount, 2u);
  EXPECT_EQ(static_cast<DirectSoundDevice*>(device)->lock, waveSoundLock());
  EXPECT_EQ(second->voiceCount, 8);

  ReleaseHost(first);
  EXPECT_EQ(second->device.get(), device);
  EXPECT_EQ(device->refCount, 1u);
  EXPECT_NE(waveSoundLock(), nullptr);
  EXPECT_EQ(device->Ops()->GetWindow(device), window_);
}

TEST_F(WaveTest, WithoutDirectSoundEachHostGetsItsOwnWaveOutDevice) {
  platform::SetDirectSoundAbsent(true);
  wave* first = NewHost(true);
  wave* second = NewHost(true);
  ASSERT_NE(first->device.get(), nullptr);
  ASSERT_NE(second->device.get(), nullptr);
  EXPECT_NE(first->device.get(), second->device.get());
  for (wave* svc : {first, second}) {
    EXPECT_EQ(svc->device->vtbl.get(), WaveOutDevice::Methods());
    EXPECT_EQ(svc->device->refCount, 1u);
    EXPECT_EQ(svc->voiceCount, 1);
  }
}

TEST_F(WaveTest, LastReleaseDeletesTheLockAndAFactoryMakesItAgain) {
  wave* first = NewHost(false);
  wave* second = NewHost(false);
  ReleaseHost(first);
  EXPECT_NE(waveSoundLock(), nullptr);
  ReleaseHost(second);
  EXPECT_EQ(waveSoundLock(), nullptr);
  wave* third = NewHost(true);
  EXPECT_NE(waveSoundLock(), nullptr);
  ASSERT_NE(third->device.get(), nullptr);
  EXPECT_EQ(static_cast<DirectSoundDevice*>(third->device.get())->lock, waveSoundLock());
}

// A voice the test opens on a device directly, as the voices will.
struct WaveTestVoice {
  WaveData format{40, 0, 0, 0, wcPCM, 1, 16, 22050, 2, 44100};
  ptr32<void> headers[4];
  VoiceOpenRec rec;
  UINT8 data[4096];
};

// The last release stops a DirectSound device whose feeder thread is serving
// a voice: no thread is left and the lock is gone.
TEST_F(WaveTest, LastReleaseStopsARunningFeeder) {
  wave* svc = NewHost(true);
  auto* device = static_cast<DirectSoundDevice*>(svc->device.get());
  ASSERT_NE(device, nullptr);
  ASSERT_NE(device->directSound, nullptr);  // started by Control(0)
  auto* v = platform::LowNew<WaveTestVoice>();
  v->rec = VoiceOpenRec{24, &v->format, v->headers, 4, nullptr, FALSE};
  wave::Lock(svc);
  SoundVoice voice = device->Ops()->OpenVoice(device, &v->rec);
  BOOL queued =
      voice && device->Ops()->QueueBuffer(device, voice, v->headers[0].get(), v->data, sizeof v->data);
  wave::Unlock(svc);
  EXPECT_NE(voice, nullptr);
  EXPECT_TRUE(queued);
  EXPECT_EQ(platform::RunningBeginThreads(), 1);
  ReleaseHost(svc);
  EXPECT_EQ(platform::RunningBeginThreads(), 0);
  EXPECT_EQ(waveSoundLock(), nullptr);
  platform::LowDelete(v);
}

// --- Control ---------------------------------------------------------------------

TEST_F(WaveTest, ControlSevenAnswersTrueAndShutsTheDeviceDown) {
  wave* first = NewHost(true);
  wave* second = NewHost(true);
  SoundDevice* device = first->device;
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(Control(first, wcCloseAll), 1);
  EXPECT_EQ(first->device.get(), nullptr);
  EXPECT_EQ(first->voices.get(), nullptr);
  EXPECT_EQ(first->voiceCount, 0);
  EXPECT_EQ(second->device.get(), device);  // the other host's reference stays
  EXPECT_EQ(device->refCount, 1u);

  EXPECT_EQ(Control(first, wcRetry), 1);  // shared again
  EXPECT_EQ(first->device.get(), device);
  EXPECT_EQ(first->voiceCount, 8);
  EXPECT_NE(first->voices.get(), nullptr);
}

TEST_F(WaveTest, ControlCommands) {
  wave* svc = NewHost(true);
  // clang-format off
  struct Step { INT32 command; INT32 answer; INT32 openCount; BOOL suspended; bool device; };
  const Step steps[] = {
    //  command         answer open suspended device
      {wcQuery,          1,     0,   0,        true},
      {wcOpen,           1,     1,   0,        true},
      {wcOpen,           1,     2,   0,        true},
      {wcClose,          1,     1,   0,        true},
      {wcClose,          1,     0,   0,        true},
      {wcQuery,          1,     0,   0,        true},
      {wcClose,          1,    -1,   0,        true},   // below 0: every voice closes
      {wcQuery,          0,    -1,   0,        true},   // sound is off
      {wcOpen,           1,     0,   0,        true},
      {wcQuery,          1,     0,   0,        true},
      {wcSuspend,        1,     0,   1,        true},   // voices close, the device stays
      {wcResume,         1,     0,   0,        true},
      {wcResume,         1,     0,   0,        true},   // not suspended: nothing
      {wcCloseAll,       1,     0,   0,        false},
      {wcSuspend,        1,     0,   1,        false},
      {wcResume,         1,     0,   0,        true},   // runs 6, which finds the device again
      {wcCloseAll,       1,     0,   0,        false},
      {wcEnsureDevice,   1,     0,   0,        true},
      {99,               1,     0,   0,        true},   // unknown: nothing
  };
  // clang-format on
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "command " << s.command << " open " << s.openCount);
    EXPECT_EQ(Control(svc, s.command), s.answer);
    EXPECT_EQ(svc->openCount, s.openCount);
    EXPECT_EQ(svc->suspended, s.suspended);
    EXPECT_EQ(svc->device.get() != nullptr, s.device);
    EXPECT_EQ(svc->voiceCount, s.device ? 8 : 0);
    EXPECT_EQ(svc->lockDepth, 0);
  }
}

// --- Locked entries ------------------------------------------------------------

TEST_F(WaveTest, LockedEntryHoldsTheLockAndGivesItBack) {
  wave* svc = NewHost(false);
  WaveTestDevice* device = UseTestDevice(svc);
  svc->Ops()->StartDevice(svc);
  EXPECT_EQ(device->starts, 1);
  EXPECT_EQ(device->lockDepthAtStart, 1);
  EXPECT_FALSE(device->lockFreeAtStart);
  EXPECT_EQ(svc->lockDepth, 0);
  EXPECT_TRUE(WaveTestLockFreeElsewhere());

  // An error raised inside passes through and still gives the lock back.
  device->raiseInStart = 17;
  EXPECT_EQ(RaisedCode([&] { svc->Ops()->StartDevice(svc); }), exErrBadAddress);
  EXPECT_EQ(svc->lockDepth, 0);
  EXPECT_TRUE(WaveTestLockFreeElsewhere());

  // Command 7 releases the device outside the lock.
  device->raiseInStart = 0;
  EXPECT_EQ(Control(svc, wcCloseAll), 1);
  EXPECT_EQ(device->releases, 1);
  EXPECT_TRUE(device->lockFreeAtRelease);
  EXPECT_EQ(device->refCount, 1u);
  EXPECT_EQ(svc->device.get(), nullptr);
}

// The last service's release gives its device up while the sound lock still
// exists and is not held, so a feeder can finish its round; then the lock goes.
TEST_F(WaveTest, LastReleaseReleasesTheDeviceBeforeTheLockGoes) {
  wave* svc = NewHost(false);
  WaveTestDevice* device = UseTestDevice(svc);
  ReleaseHost(svc);
  EXPECT_EQ(device->releases, 1);
  EXPECT_TRUE(device->lockFreeAtRelease);
  EXPECT_EQ(waveSoundLock(), nullptr);
}

// A sound without a voice gets the neutral answers, through the locked
// entries; results pass unchanged, floats as floats.
TEST_F(WaveTest, VoiceOperationsAnswerNoVoice) {
  wave* svc = NewHost(true);
  const waveMethods* ops = svc->Ops();
  Pool* pool = spService::GetInst(svc)->pool;
  auto* sound = static_cast<WaveData*>(pool->vtbl->Alloc(pool, sizeof(WaveData) + 8, kWaveDataTag));
  *sound = WaveData{40, 8, 0, 8, wcPCM, 1, 8, 8000, 1, 8000};
  auto* rec = static_cast<WavePlayRec*>(pool->vtbl->Alloc(pool, sizeof(WavePlayRec), 0));
  std::memset(static_cast<void*>(rec), 0, sizeof(WavePlayRec));
  rec->sound = sound;
  REAL left = 0.25f, right = 0.75f;
  WaveData* prepared = nullptr;
  WaveStreamData delivery{};
  SpectrumRequest bands{};

  EXPECT_TRUE(ops->IsDone(svc, sound));
  EXPECT_EQ(ops->GetTime(svc, sound), 0.0f);
  EXPECT_FALSE(ops->SetTime(svc, sound, 1.0f));
  ops->SetVolume(svc, sound, 0.5f, 0.5f);
  EXPECT_FALSE(ops->GetVolume(svc, sound, &left, &right));
  EXPECT_EQ(left, 0.25f);  // untouched
  EXPECT_EQ(right, 0.75f);
  ops->SetFade(svc, sound, 0.5f);
  EXPECT_EQ(ops->GetPitch(svc, sound), 1.0f);
  EXPECT_FALSE(ops->SetPitch(svc, sound, 2.0f));
  EXPECT_FALSE(ops->Pause(svc, sound));
  EXPECT_FALSE(ops->Resume(svc, nullptr));
  EXPECT_FALSE(ops->IsPaused(svc, sound));
  EXPECT_EQ(ops->PrepareWaveData(svc, &delivery, &prepared), 0);  // no header yet
  EXPECT_EQ(prepared, nullptr);
  EXPECT_EQ(ops->FeedStream(svc, &delivery, sound), -1);
  EXPECT_FALSE(ops->GetSpectrum(svc, sound, &bands));
  EXPECT_FALSE(ops->GetPhonemeData(svc, sound, nullptr, nullptr));
  ops->CloseVoice(svc, sound);
  ops->CloseVoicesOf(svc, pool);
  ops->Update(svc);
  EXPECT_EQ(svc->lockDepth, 0);
  EXPECT_TRUE(WaveTestLockFreeElsewhere());

  EXPECT_EQ(ops->LoadSoundFile(svc, "a.wav"), nullptr);
  INT32 length = 99;
  EXPECT_EQ(ops->GetSamples(svc, sound, 2.0f, 1.0f, &length), nullptr);  // past the data
  EXPECT_EQ(length, 0);
  EXPECT_EQ(ops->Unused1(svc), 0);

  // FreeSound gives the block's one reference back to its pool.
  pool->vtbl->AddRefBlock(pool, sound);
  ops->FreeSound(svc, sound);
  EXPECT_EQ(pool->vtbl->ReleaseBlock(pool, sound), 0u);
  pool->vtbl->ReleaseBlock(pool, rec);
}

// --- Sound data and listener -------------------------------------------------

TEST_F(WaveTest, SoundDataAccessors) {
  wave* svc = NewHost(false);
  const waveMethods* ops = svc->Ops();
  // clang-format off
  struct Case { INT32 dataSize, loopStart, loopEnd, bytesPerSecond; REAL duration, start, end; };
  const Case cases[] = {
    //  dataSize    loopStart loopEnd     bytes/s  duration   start  end
      {88200,       22050,    66150,      44100,   2.0f,      0.5f,  1.5f},
      {1000,        0,        1000,       8000,    0.125f,    0.0f,  0.125f},
      {0,           0,        0,          44100,   0.0f,      0.0f,  0.0f},
      {4000,        100,      200,        0,       0.0f,      0.0f,  0.0f},   // no rate: 0 seconds
      {0x7FFFFFFF,  0,        0x7FFFFFFF, 16000,   134217.72f, 0.0f, 134217.72f},  // open MPEG stream
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dataSize " << c.dataSize << " bytes/s " << c.bytesPerSecond);
    WaveData sound{40, c.dataSize, c.loopStart, c.loopEnd, wcPCM, 2, 16, 11025, 4, c.bytesPerSecond};
    EXPECT_FLOAT_EQ(ops->GetDuration(svc, &sound), c.duration);
    EXPECT_EQ(ops->GetDataSize(svc, &sound), c.dataSize);
    EXPECT_EQ(ops->GetLoopEnd(svc, &sound), c.loopEnd);
    REAL start = -1.0f, end = -1.0f;
    EXPECT_EQ(ops->GetLoopTimes(svc, &sound, &start, &end), c.loopEnd);
    EXPECT_FLOAT_EQ(start, c.start);
    EXPECT_FLOAT_EQ(end, c.end);
  }
}

TEST_F(WaveTest, ListenerSettings) {
  wave* svc = NewHost(false);
  auto* listener = reinterpret_cast<spHandle*>(svc);  // any low address
  const REAL params[3] = {50.0f, -0.5f, 0.25f};
  svc->Ops()->SetSoundInfo(svc, listener, params);
  EXPECT_EQ(svc->listener.get(), listener);
  EXPECT_EQ(svc->range, 50.0f);
  EXPECT_EQ(svc->floorVolume, 0.0f);  // a negative floor is 0
  EXPECT_EQ(svc->panSpread, 0.25f);
  svc->Ops()->SetSoundInfo(svc, nullptr, nullptr);  // the listener only
  EXPECT_EQ(svc->listener.get(), nullptr);
  EXPECT_EQ(svc->range, 50.0f);

  fxMat4 m;
  for (INT32 i = 0; i < 12; ++i) (&m.mXX)[i] = static_cast<REAL>(i + 1);
  svc->Ops()->CopyWaveInfo(svc, &m);
  EXPECT_EQ(std::memcmp(&svc->listenerTransform, &m, sizeof m), 0);
}

// --- The update task --------------------------------------------------------

TEST_F(WaveTest, UpdateTaskIsAddedOnceAndRemovedAtTheLastRelease) {
  wave* svc = NewHost(true);
  taskSvc* tasks = spService::GetInst(svc)->GetTask();
  const taskHandle id = svc->updateTask;
  ASSERT_NE(id, 0u);
  taskRecord* record = tasks->Ops()->GetTask(tasks, id);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->flags, taskfUpdate);
  EXPECT_EQ(record->interval, 1);
  EXPECT_EQ(record->priority, 0x8000u);
  EXPECT_EQ(record->parameter, LowWord(svc));

  auto countOwn = [&] { return static_cast<INT32>(TaskRecordsWithParameter(tasks, LowWord(svc)).size()); };
  wave::Activate(svc);  // activated again: still one task
  EXPECT_EQ(svc->updateTask, id);
  EXPECT_EQ(countOwn(), 1);
  // The task runs Update through its locked entry and stays.
  EXPECT_GE(tasks->Ops()->RunUpdateTasks(tasks, 0x8000, 0x8000), 1);
  EXPECT_GE(tasks->Ops()->RunUpdateTasks(tasks, 0x8000, 0x8000), 1);
  EXPECT_EQ(countOwn(), 1);
  EXPECT_EQ(svc->lockDepth, 0);

  // A release that is not the last keeps it; the last removes it.
  svc->Ops()->AddRef(svc);
  EXPECT_EQ(svc->Ops()->Release(svc), 1u);
  EXPECT_EQ(countOwn(), 1);
  spInstance* host = spService::GetInst(svc);
  EXPECT_EQ(svc->Ops()->Release(svc), 0u);
  host->SetService(spSvcWAVE, nullptr);
  EXPECT_EQ(tasks->Ops()->GetTask(tasks, id), nullptr);
  EXPECT_EQ(waveSoundLock(), nullptr);
}

// --- Voices ---------------------------------------------------------------------
// The voices play on the real devices over the virtual output device, stepped
// with the fake clock; what each device voice played is read back from its log.

std::vector<std::pair<UINT32, WaveData*>> g_waveDone;  // completions heard, in order
void WaveTestDone(UINT32 data, WaveData* sound) { g_waveDone.emplace_back(data, sound); }

REAL g_trackAt[3];  // where the test's track reader puts every track object
BOOL WaveTestTrack(spInstance*, spHandle*, REAL* position) {
  std::memcpy(position, g_trackAt, sizeof g_trackAt);
  return TRUE;
}

std::vector<UINT8> WavePattern(size_t n, UINT8 seed) {
  std::vector<UINT8> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<UINT8>(seed + i * 7 + i / 253);
  return v;
}

class WaveVoiceTest : public WaveTest {
 protected:
  void SetUp() override {
    platform::SetFakeClock(0);
    WaveTest::SetUp();
    platform::ResetAudioDevice();
    g_waveDone.clear();
    TestInetStreamReset();
  }
  void TearDown() override {
    SetWaveTrackPositionReader(previousReader_);
    // The DirectSound feeder sleeps on the clock: it ends under the real one.
    platform::ClearFakeClock();
    WaveTest::TearDown();
  }

  wave* Host(bool directSound) {
    platform::SetDirectSoundAbsent(!directSound);
    directSound_ = directSound;
    wave* svc = NewHost(true);
    EXPECT_EQ(svc->voiceCount, directSound ? 8 : 1);
    return svc;
  }
  Pool* PoolOf(wave* svc) { return spService::GetInst(svc)->pool; }
  WaveData* Sound(wave* svc, WaveData header, const std::vector<UINT8>& data) {
    Pool* pool = PoolOf(svc);
    auto* d = static_cast<WaveData*>(
        pool->vtbl->Alloc(pool, static_cast<UINT32>(sizeof(WaveData) + data.size()), kWaveDataTag));
    *d = header;
    std::memcpy(d + 1, data.data(), data.size());
    return d;
  }
  WaveData* Pcm(wave* svc, INT32 rate, INT32 bits, INT32 channels, const std::vector<UINT8>& data,
                INT32 loopStart = 0, INT32 loopEnd = 0) {
    const INT32 align = bits * channels / 8;
    return Sound(svc,
                 WaveData{40, static_cast<INT32>(data.size()), loopStart, loopEnd, wcPCM, channels, bits,
                          rate, align, rate * align},
                 data);
  }
  BOOL Play(wave* svc, WaveData* sound, INT32 loops = 0, WaveData* after = nullptr, UINT32 priority = 0,
            spCallbackHandle callback = 0, UINT32 callbackData = 0) {
    WavePlayRec rec{};
    rec.sound = sound;
    rec.priority = priority;
    rec.after = after;
    rec.loops = loops;
    rec.left = rec.right = 1.0f;
    rec.callback = callback;
    rec.callbackData = callbackData;
    return svc->Ops()->Play(svc, &rec);
  }
  // One step of the clock, the feeder's round when it falls due, and an update.
  void Step(wave* svc, UINT32 ms = 50) {
    platform::AdvanceFakeClock(ms);
    if (directSound_) platform::WaitForFakeSleepers(1, 50);
    svc->Ops()->Update(svc);
  }
  // Steps until the sound's voice has closed.
  void PlayOut(wave* svc, WaveData* sound, UINT32 limitMs = 30000) {
    for (UINT32 t = 0; t < limitMs && VoiceOf(svc, sound); t += 50) Step(svc);
    EXPECT_EQ(VoiceOf(svc, sound), nullptr) << "still playing";
  }
  WaveVoice* VoiceOf(wave* svc, WaveData* sound) { return wave::FindVoice(svc, sound); }
  // What the newest device voice played.
  std::vector<UINT8> LastPlayed() {
    std::vector<platform::AudioVoiceInfo> voices = platform::AudioVoices();
    if (voices.empty()) return {};
    return platform::AudioVoiceLog(voices.back().id);
  }
  static std::vector<UINT8> Cat(std::initializer_list<std::vector<UINT8>> parts) {
    std::vector<UINT8> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }

  bool directSound_ = false;
  WaveTrackPositionReader previousReader_ = SetWaveTrackPositionReader(WaveTestTrack);
};

// Content writes the headers: a voice opens only for one that describes data
// it can play, and OpenVoice answers -1 for the others.
TEST_F(WaveVoiceTest, HostileHeadersOpenNoVoice) {
  wave* svc = Host(false);
  struct Case {
    WaveData header;
    const char* verdict;
  };
  const Case cases[] = {
      {{40, 8, 0, 8, wcPCM, 1, 8, 8000, 1, 8000}, nullptr},
      {{40, 8, 0, 8, 4, 1, 8, 8000, 1, 8000}, "unknown coding"},
      {{40, 8, 0, 8, wcPCM, 3, 8, 8000, 3, 24000}, "channels not 1 or 2"},
      {{40, 8, 0, 8, wcPCM, 1, 12, 8000, 2, 16000}, "PCM sample size not 8 or 16 bits"},
      {{40, 8, 0, 8, wcPCM, 1, 8, 0, 1, 8000}, "no sample rate"},
      {{40, 8, 0, 8, wcPCM, 2, 16, 1115253871, 4, 8000}, "sample rate out of range"},
      {{40, 8, 0, 8, wcPCM, 1, 8, 8000, 0, 8000}, "block size out of range"},
      {{40, 8, 0, 8, wcADPCM, 1, 4, 8000, 1 << 20, 8000}, "block size out of range"},
      {{40, 8, 0, 8, wcPCM, 1, 8, 8000, 1, 0}, "no byte rate"},
      {{40, -8, 0, 8, wcPCM, 1, 8, 8000, 1, 8000}, "negative data size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict ? c.verdict : "plays");
    WaveData* sound = Sound(svc, c.header, std::vector<UINT8>(8, 0x80));
    const char* verdict = WaveHeaderVerdict(sound);
    EXPECT_STREQ(verdict, c.verdict);
    WavePlayRec rec{};
    rec.sound = sound;
    EXPECT_EQ(svc->Ops()->OpenVoice(svc, &rec), c.verdict ? -1 : 0);
    svc->Ops()->CloseVoice(svc, sound);
  }
  // Data and loop points are clamped to what the block holds.
  WaveData* big =
      Sound(svc, WaveData{40, 1000, 900, 5000, wcPCM, 2, 16, 8000, 4, 32000}, std::vector<UINT8>(30));
  ASSERT_TRUE(Play(svc, big));
  EXPECT_EQ(big->dataSize, 28);
  EXPECT_EQ(big->loopEnd, 28);
  EXPECT_EQ(big->loopStart, 28);
}

TEST_F(WaveVoiceTest, PcmPlaysByteExactOnBothDevices) {
  struct Case {
    bool directSound;
    INT32 bits, channels;
  };
  const Case cases[] = {{false, 8, 1}, {false, 8, 2}, {false, 16, 1}, {false, 16, 2},
                        {true, 8, 1},  {true, 8, 2},  {true, 16, 1},  {true, 16, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.directSound ? "DirectSound" : "waveOut") << " " << c.bits
                                    << " bits, " << c.channels << " channels");
    platform::ResetAudioDevice();
    wave* svc = Host(c.directSound);
    const std::vector<UINT8> data = WavePattern(40000, static_cast<UINT8>(c.bits + c.channels));
    WaveData* sound = Pcm(svc, 22050, c.bits, c.channels, data);
    ASSERT_TRUE(Play(svc, sound));
    PlayOut(svc, sound);
    std::vector<UINT8> played = LastPlayed();
    ASSERT_GE(played.size(), data.size());
    played.resize(data.size());  // DirectSound goes on with silence until the voice closes
    EXPECT_EQ(played, data);
    // The hosts go at the end, under the real clock the feeder sleeps on.
  }
}

TEST_F(WaveVoiceTest, LoopsPlayTheLoopAndThenTheRest) {
  wave* svc = Host(false);
  const std::vector<UINT8> data = WavePattern(3000, 5);
  auto part = [&](size_t from, size_t to) {
    return std::vector<UINT8>(data.begin() + from, data.begin() + to);
  };
  struct Case {
    INT32 loops;
    std::vector<UINT8> heard;
  };
  const Case cases[] = {
      {3, Cat({part(0, 2000), part(1000, 2000), part(1000, 2000), part(2000, 3000)})},
      {1, data},
      {0, data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "loops " << c.loops);
    platform::ResetAudioDevice();
    WaveData* sound = Pcm(svc, 8000, 8, 1, data, 1000, 2000);
    ASSERT_TRUE(Play(svc, sound, c.loops));
    PlayOut(svc, sound);
    EXPECT_EQ(LastPlayed(), c.heard);
  }
  // Loop points beyond the data are clamped to it; an empty loop folds at once.
  platform::ResetAudioDevice();
  WaveData* wild = Pcm(svc, 8000, 8, 1, data, 2500, 9999);
  ASSERT_TRUE(Play(svc, wild, 0x7FFFFFFF));
  EXPECT_EQ(wild->loopEnd, 3000);
  WaveData* empty = Pcm(svc, 8000, 8, 1, data, 1500, 1500);
  ASSERT_TRUE(Play(svc, empty, 0x7FFFFFFF));
  PlayOut(svc, empty);
  EXPECT_EQ(LastPlayed(), data);
}

TEST_F(WaveVoiceTest, QueuedSoundFollowsWithoutAGapAndCompletesAfterTakingOver) {
  wave* svc = Host(false);
  static const spCallbackHandle done = spCallbackRegistry::Register(&WaveTestDone);
  // Longer than the four buffers: the queued sound takes over a while after the start.
  const std::vector<UINT8> a = WavePattern(150000, 1), b = WavePattern(5000, 2);
  WaveData* first = Pcm(svc, 22050, 16, 2, a);
  WaveData* next = Pcm(svc, 22050, 16, 2, b);
  WaveData* mono = Pcm(svc, 22050, 16, 1, b);
  ASSERT_TRUE(Play(svc, first));
  EXPECT_FALSE(Play(svc, mono, 0, first));  // another format
  ASSERT_TRUE(Play(svc, next, 0, first, 0, done, 77));
  EXPECT_FALSE(Play(svc, mono, 0, first));  // one queued sound at a time
  WaveVoice* v = &svc->voices[0];
  int firstFree = -1, heardAt = -1;  // the first update without a queued sound; the completion's
  for (int i = 0; i < 400 && v->sound; ++i) {
    if (!v->queued && firstFree < 0) firstFree = i;
    const size_t heardBefore = g_waveDone.size();
    Step(svc);
    if (g_waveDone.size() > heardBefore && heardAt < 0) heardAt = i;
  }
  EXPECT_GT(firstFree, 0);  // the queued sound took over while the first played
  EXPECT_EQ(heardAt, firstFree);
  ASSERT_EQ(g_waveDone.size(), 1u);
  EXPECT_EQ(g_waveDone[0], std::make_pair(77u, next));
  EXPECT_EQ(LastPlayed(), Cat({a, b}));
}

TEST_F(WaveVoiceTest, VoicesAreTakenByPriorityAndTheNewestIsStolen) {
  wave* svc = Host(true);
  std::vector<WaveData*> sounds;
  const std::vector<UINT8> second = WavePattern(44100, 3);
  for (int i = 0; i < 10; ++i) sounds.push_back(Pcm(svc, 22050, 16, 1, second));
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(Play(svc, sounds[i], 0, nullptr, 100));
  // A ninth sound of equal priority takes the voice taken last.
  ASSERT_TRUE(Play(svc, sounds[8], 0, nullptr, 100));
  EXPECT_EQ(svc->voices[7].sound.get(), sounds[8]);
  EXPECT_EQ(VoiceOf(svc, sounds[7]), nullptr);
  // A higher one takes the first voice of lower priority.
  svc->voices[5].priority = 50;
  svc->voices[3].priority = 50;
  ASSERT_TRUE(Play(svc, sounds[9], 0, nullptr, 100));
  EXPECT_EQ(svc->voices[3].sound.get(), sounds[9]);
  // A lower one finds nothing.
  WavePlayRec low{};
  low.sound = sounds[7];
  low.priority = 10;
  EXPECT_EQ(svc->Ops()->OpenVoice(svc, &low), -1);
}

TEST_F(WaveVoiceTest, EightThousandHertzPlaysAlone) {
  wave* svc = Host(true);
  const std::vector<UINT8> data = WavePattern(16000, 4);
  WaveData* wide = Pcm(svc, 22050, 8, 1, data);
  WaveData* narrow = Pcm(svc, 8000, 8, 1, data);
  WaveData* other = Pcm(svc, 11025, 8, 1, data);
  ASSERT_TRUE(Play(svc, wide));
  ASSERT_TRUE(Play(svc, narrow));
  EXPECT_EQ(VoiceOf(svc, wide), nullptr);  // closed by the 8000-Hz voice
  WavePlayRec rec{};
  rec.sound = other;
  EXPECT_EQ(svc->Ops()->OpenVoice(svc, &rec), -1);
  EXPECT_FALSE(Play(svc, other));
}

TEST_F(WaveVoiceTest, ControlSuspendResumeAndCloseAll) {
  wave* svc = Host(false);
  WaveData* sound = Pcm(svc, 22050, 8, 1, WavePattern(40000, 6));
  ASSERT_TRUE(Play(svc, sound));
  EXPECT_EQ(Control(svc, wcSuspend), 1);
  EXPECT_EQ(VoiceOf(svc, sound), nullptr);
  EXPECT_EQ(Control(svc, wcResume), 1);
  ASSERT_TRUE(Play(svc, sound));
  EXPECT_NE(VoiceOf(svc, sound), nullptr);
  EXPECT_EQ(Control(svc, wcCloseAll), 1);
  EXPECT_EQ(svc->device.get(), nullptr);
  EXPECT_TRUE(Play(svc, sound));  // OpenVoice finds the device again
}

TEST_F(WaveVoiceTest, DrainedVoiceClosesAtTheNextUpdate) {
  wave* svc = Host(false);
  WaveData* sound = Pcm(svc, 8000, 8, 1, WavePattern(400, 7));  // 50 ms
  ASSERT_TRUE(Play(svc, sound));
  EXPECT_FALSE(svc->Ops()->IsDone(svc, sound));
  platform::AdvanceFakeClock(100);
  svc->Ops()->Update(svc);  // nothing left, no buffer busy: drained
  ASSERT_NE(VoiceOf(svc, sound), nullptr);
  EXPECT_FALSE(VoiceOf(svc, sound)->playing);
  EXPECT_TRUE(svc->Ops()->IsDone(svc, sound));
  svc->Ops()->Update(svc);
  EXPECT_EQ(VoiceOf(svc, sound), nullptr);
}

// A DirectSound device that could not be set up opens no voice: the service
// plays through waveOut instead.
TEST_F(WaveVoiceTest, StuckDirectSoundGivesWayToWaveOut) {
  platform::SetDirectSoundFailure(platform::DirectSoundStep::Create, true);
  wave* svc = NewHost(true);
  ASSERT_NE(svc->device.get(), nullptr);
  EXPECT_EQ(svc->device->vtbl.get(), WaveOutDevice::Methods());
  EXPECT_EQ(svc->voiceCount, 1);
  WaveData* sound = Pcm(svc, 8000, 8, 1, WavePattern(400, 8));
  EXPECT_TRUE(Play(svc, sound));
}

TEST_F(WaveVoiceTest, FadesCloseOrStopAtFullVolume) {
  wave* svc = Host(true);
  WaveData* sound = Pcm(svc, 22050, 16, 2, WavePattern(400000, 9));
  ASSERT_TRUE(Play(svc, sound));
  svc->Ops()->SetFade(svc, sound, 0.5f);
  for (int update = 1; update <= 3; ++update) {
    svc->Ops()->Update(svc);
    ASSERT_NE(VoiceOf(svc, sound), nullptr) << update;
  }
  svc->Ops()->Update(svc);  // 1/16 < 0.1
  EXPECT_EQ(VoiceOf(svc, sound), nullptr);

  ASSERT_TRUE(Play(svc, sound));
  svc->Ops()->SetVolume(svc, sound, 0.3f, 0.4f);
  svc->Ops()->SetFade(svc, sound, 2.0f);
  for (int update = 0; update < 4; ++update) svc->Ops()->Update(svc);
  WaveVoice* v = VoiceOf(svc, sound);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->fade, 0.0f);  // both reached 1.0 at the second update
  EXPECT_FLOAT_EQ(v->left, 1.2f);
  EXPECT_FLOAT_EQ(v->right, 1.6f);
  platform::DirectSoundBufferState state;
  ASSERT_TRUE(platform::GetDirectSoundBufferState(
      static_cast<DeviceBufferSlot*>(v->deviceVoice.get())->buffer, &state));
  EXPECT_EQ(state.volume, 0);  // full volume, no more
  EXPECT_EQ(state.pan, 0);
}

// The gains of a source placed around the listener; the values come from
// tests/sound/wave3d_reference.py.
TEST_F(WaveVoiceTest, ThreeDGains) {
  wave* svc = Host(false);
  const REAL params[3] = {10.0f, 0.2f, 0.125f};
  svc->Ops()->SetSoundInfo(svc, reinterpret_cast<spHandle*>(svc), params);
  fxMat4 identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  svc->Ops()->CopyWaveInfo(svc, &identity);
  WaveData* sound = Pcm(svc, 22050, 16, 2, WavePattern(400000, 10));
  struct Case {
    REAL x, y, z, left, right;
  };
  const Case cases[] = {
      {3, 0, 4, 0.531278f, 0.6f},   // right of ahead
      {-3, 0, 4, 0.6f, 0.531278f},  // left of ahead
      {6, 0, 8, 0.0f, 0.0f},        // at the range: silence
      {5, 0, 0, 0.0f, 0.6f},        // straight to the right
      {0, 0, 0, 1.0f, 1.0f},        // at the listener: the distance gain both sides
      {0, 0, 5, 0.6f, 0.6f},        // straight ahead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.x << " " << c.y << " " << c.z);
    g_trackAt[0] = c.x, g_trackAt[1] = c.y, g_trackAt[2] = c.z;
    WavePlayRec rec{};
    rec.sound = sound;
    rec.trackObj = reinterpret_cast<spHandle*>(svc);
    rec.left = rec.right = 1.0f;
    ASSERT_TRUE(svc->Ops()->Play(svc, &rec));
    WaveVoice* v = VoiceOf(svc, sound);
    EXPECT_NEAR(v->left3D, c.left, 1e-5);
    EXPECT_NEAR(v->right3D, c.right, 1e-5);
  }
}

TEST_F(WaveVoiceTest, StreamedPiecesPlayByteExact) {
  wave* svc = Host(false);
  Pool* pool = PoolOf(svc);
  const std::vector<UINT8> data = WavePattern(30000, 11);
  const WaveData header{40, 30000, 0, 0, wcPCM, 1, 16, 22050, 2, 44100};
  auto* bytes = static_cast<UINT8*>(pool->vtbl->Alloc(pool, 40 + 30000, 0));
  std::memcpy(bytes, &header, 40);
  std::memcpy(bytes + 40, data.data(), data.size());
  InetStream* stream = NewTestInetStream(pool, FALSE);
  stream->prebufferTime = 50;  // chunks of 2204 bytes

  WaveStreamData few{bytes, 39, stream};
  WaveData* sound = nullptr;
  EXPECT_EQ(svc->Ops()->PrepareWaveData(svc, &few, &sound), 0);  // under 40 header bytes
  EXPECT_EQ(sound, nullptr);
  WaveData stranger{40, 100, 0, 0, wcPCM, 1, 8, 8000, 1, 8000};
  EXPECT_EQ(svc->Ops()->FeedStream(svc, &few, &stranger), -1);  // no voice

  for (INT32 piece : {1, 39, 40, 41, 4095}) {
    SCOPED_TRACE(testing::Message() << "pieces of " << piece);
    platform::ResetAudioDevice();
    sound = nullptr;
    INT32 at = 0, offered = 0, stalls = 0;
    bool played = false;
    const INT32 total = 40 + 30000;
    while (at < total) {
      offered = std::min(offered + piece, total - at);
      WaveStreamData delivery{bytes + at, offered, stream};
      const INT32 taken = sound ? svc->Ops()->FeedStream(svc, &delivery, sound)
                                : svc->Ops()->PrepareWaveData(svc, &delivery, &sound);
      ASSERT_GE(taken, 0);
      at += taken;
      offered -= taken;
      if (sound && !played) {
        WavePlayRec rec{};
        rec.sound = sound;
        rec.stream = stream;
        rec.left = rec.right = 1.0f;
        ASSERT_TRUE(svc->Ops()->Play(svc, &rec));
        played = true;
      }
      if (taken == 0 && sound) {  // the halves are full: the sound plays on and asks again
        ++stalls;
        Step(svc, 20);
      }
      ASSERT_LT(stalls, 10000);
    }
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->dataSize, 30000);
    PlayOut(svc, sound);
    EXPECT_EQ(LastPlayed(), data);
    EXPECT_GT(stalls, 0);
  }
}

// A streamed sound whose data stops arriving waits, and plays on when it comes.
TEST_F(WaveVoiceTest, StreamStallWaitsAndResumes) {
  wave* svc = Host(false);
  Pool* pool = PoolOf(svc);
  const std::vector<UINT8> data = WavePattern(8000, 12);
  const WaveData header{40, 8000, 0, 0, wcPCM, 1, 8, 8000, 1, 8000};
  auto* bytes = static_cast<UINT8*>(pool->vtbl->Alloc(pool, 40 + 8000, 0));
  std::memcpy(bytes, &header, 40);
  std::memcpy(bytes + 40, data.data(), data.size());
  InetStream* stream = NewTestInetStream(pool, FALSE);
  stream->prebufferTime = 250;  // chunks of 2000 bytes
  WaveStreamData first{bytes, 40 + 3000, stream};
  WaveData* sound = nullptr;
  ASSERT_EQ(svc->Ops()->PrepareWaveData(svc, &first, &sound), 40 + 2000);
  WavePlayRec rec{};
  rec.sound = sound;
  rec.stream = stream;
  rec.left = rec.right = 1.0f;
  ASSERT_TRUE(svc->Ops()->Play(svc, &rec));
  for (int i = 0; i < 40; ++i) Step(svc);  // two seconds: the first chunk played, then nothing
  EXPECT_NE(VoiceOf(svc, sound), nullptr);
  EXPECT_FALSE(svc->Ops()->IsDone(svc, sound));  // waiting for its request
  EXPECT_EQ(LastPlayed(), std::vector<UINT8>(data.begin(), data.begin() + 2000));
  INT32 at = 2000;
  while (at < 8000) {
    WaveStreamData more{bytes + 40 + at, 8000 - at, stream};
    const INT32 taken = svc->Ops()->FeedStream(svc, &more, sound);
    ASSERT_GE(taken, 0);
    at += taken;
    Step(svc);
  }
  PlayOut(svc, sound);
  EXPECT_EQ(LastPlayed(), data);
}

// An MPEG audio stream handed to a sound object in pieces, as the stream
// reader hands it over (Sound::ReadStream: the first delivery makes the
// header and opens the voice, later ones feed it), plays what an
// independent decoder makes of the file: ffmpeg's samples
// (mp3_reference.inc) are found again, to within rounding, in what the
// device played. The played sound is written as a WAV file for a person.
TEST_F(WaveVoiceTest, StreamedMp3PlaysWhatAnIndependentDecoderHears) {
  wave* svc = Host(false);
  Pool* pool = PoolOf(svc);
  const std::vector<UINT8> file = SoundFixtureBytes("mpeg1_l3_44k_stereo.mp3");
  ASSERT_GT(file.size(), 4000u);
  auto* bytes = static_cast<UINT8*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(file.size()), 0));
  std::memcpy(bytes, file.data(), file.size());
  InetStream* stream = NewTestInetStream(pool, TRUE);
  stream->mp3 = TRUE;
  stream->prebufferTime = 100;  // chunks of three 418-byte frames
  spClass* cls = SoundClass();
  auto* sound = static_cast<::Sound*>(cls->vtbl->New(cls, pool));
  ASSERT_NE(sound, nullptr);
  const INT32 total = static_cast<INT32>(file.size());
  INT32 at = 0, stalls = 0;
  bool played = false;
  while (at < total) {
    const INT32 n = std::min(1000, total - at);
    ReadStreamArgs args{};
    args.size = 48;
    args.data = bytes + at;
    args.count = n;
    args.stream = stream;
    args.first = at == 0;
    args.last = TRUE;
    const INT32 taken = sound->Ops()->ReadStream(sound, &args);
    ASSERT_GE(taken, 0);
    at += taken;
    auto* data = static_cast<WaveData*>(sound->hSound.get());
    if (data && !played) {
      EXPECT_EQ(sound->soundType, sndTypeWave);
      EXPECT_EQ(data->codec, wcMPEG);
      EXPECT_EQ(data->bytesPerSecond, 16000);
      WavePlayRec rec{};
      rec.sound = data;
      rec.stream = stream;
      rec.left = rec.right = 1.0f;
      ASSERT_TRUE(svc->Ops()->Play(svc, &rec));
      played = true;
    }
    if (taken == 0) {  // the halves are full: the sound plays on and asks again
      ++stalls;
      Step(svc, 20);
    }
    ASSERT_LT(stalls, 10000);
  }
  for (int i = 0; i < 40; ++i) Step(svc);  // two seconds: all that can play has played
  // A stream of unknown length never hands its last, partial chunk to the
  // decoder until it hears that the stream has ended.
  auto* data = static_cast<WaveData*>(sound->hSound.get());
  ASSERT_NE(data, nullptr);
  EXPECT_LE(static_cast<INT32>(LastPlayed().size() / 4), 10 * 1152);
  EXPECT_FALSE(svc->Ops()->IsDone(svc, data));
  // The stream's end: a delivery of no data. The voice plays the rest of
  // the eleven frames and ends by itself.
  ReadStreamArgs end{};
  end.size = 48;
  end.stream = stream;
  end.last = TRUE;
  EXPECT_EQ(sound->Ops()->ReadStream(sound, &end), 0);
  EXPECT_EQ(data->dataSize, total);
  for (int i = 0; i < 40; ++i) Step(svc);
  EXPECT_TRUE(svc->Ops()->IsDone(svc, data));
  const std::vector<UINT8> heard = LastPlayed();
  const std::string wav = testing::TempDir() + "/streamed_mp3.wav";
  {
    std::vector<UINT8> out;
    auto put = [&](UINT32 v, int n) {
      for (int i = 0; i < n; ++i) out.push_back(static_cast<UINT8>(v >> (8 * i)));
    };
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put(36 + static_cast<UINT32>(heard.size()), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4), put(1, 2), put(2, 2), put(44100, 4), put(44100 * 4, 4), put(4, 2), put(16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(static_cast<UINT32>(heard.size()), 4);
    out.insert(out.end(), heard.begin(), heard.end());
    std::ofstream(wav, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  }
  std::vector<INT16> pcm(heard.size() / 2);
  std::memcpy(pcm.data(), heard.data(), 2 * pcm.size());
  const INT32 frames = static_cast<INT32>(pcm.size() / 2);
  // All eleven frames of 1152 samples (ffmpeg hears 11,025 samples once it
  // has trimmed the encoder's delay and padding).
  EXPECT_GT(frames, 10 * 1152) << wav;
  EXPECT_LE(frames, 11 * 1152) << wav;
  // The reference's stretch, at the offset where it matches best.
  INT32 bestLag = 0, bestError = 1 << 30;
  for (INT32 lag = -kMp3RefFirst; lag <= 3 * 1152; ++lag) {
    const INT32 from = kMp3RefFirst + lag;
    if (from < 0 || from + kMp3RefCount > frames) continue;
    INT32 worst = 0;
    for (INT32 i = 0; i < 2 * kMp3RefCount && worst < bestError; ++i)
      worst = std::max(worst, std::abs(pcm[2 * static_cast<size_t>(from) + i] - kMp3RefSamples[i]));
    if (worst < bestError) bestError = worst, bestLag = lag;
  }
  EXPECT_LE(bestError, 4) << "at offset " << bestLag << "; " << wav;
  sound->vtbl->Release(sound);
}

// --- Analyses ---------------------------------------------------------------------

TEST_F(WaveVoiceTest, SamplesOfATimeRange) {
  wave* svc = Host(false);
  WaveData* sound = Pcm(svc, 22050, 16, 1, WavePattern(44800, 13));  // 44,100 bytes a second
  UINT8* data = reinterpret_cast<UINT8*>(sound + 1);
  struct Case {
    REAL start, duration;
    INT32 offset, length;
  };
  const Case cases[] = {
      {0.5f, 0.25f, 22016, 11008},
      {0.0f, 0.25f, 0, 11008},
      {0.5f, 0.6f, 22016, 44800 - 22016},  // past the end: up to the end
      {44800.0f / 44100, 0.5f, -1, 0},     // from the end: nothing
      {-1e30f, 1e30f, 0, 0},               // saturated, not wrapped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " + " << c.duration);
    INT32 length = -1;
    void* p = svc->Ops()->GetSamples(svc, sound, c.start, c.duration, &length);
    if (c.offset < 0) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    EXPECT_EQ(p, data + c.offset);
    EXPECT_EQ(length, c.length);
  }
}

TEST_F(WaveVoiceTest, SpectrumOfWhatPlays) {
  wave* svc = Host(false);
  std::vector<UINT8> sine(22050 * 2);
  for (int i = 0; i < 22050; ++i) {
    const INT16 s = static_cast<INT16>(std::lround(16000 * std::sin(2 * M_PI * 1000.0 * i / 22050)));
    sine[2 * i] = static_cast<UINT8>(s & 0xFF);
    sine[2 * i + 1] = static_cast<UINT8>((s >> 8) & 0xFF);
  }
  WaveData* sound = Pcm(svc, 22050, 16, 1, sine);
  ASSERT_TRUE(Play(svc, sound));
  platform::AdvanceFakeClock(100);
  Pool* pool = PoolOf(svc);
  auto* bands = static_cast<REAL*>(pool->vtbl->Alloc(pool, 129 * sizeof(REAL), 0));
  SpectrumRequest request{bands, nullptr, 16, 0.05f};
  ASSERT_TRUE(svc->Ops()->GetSpectrum(svc, sound, &request));
  EXPECT_EQ(std::max_element(bands, bands + 16) - bands, 1);
  for (INT32 n : {0, 129}) {
    request.nbands = n;
    EXPECT_FALSE(svc->Ops()->GetSpectrum(svc, sound, &request));
  }
}

TEST_F(WaveVoiceTest, PhonemeDataNeedsTheWholeRecord) {
  wave* svc = Host(false);
  WaveData* sound = Pcm(svc, 8000, 16, 1, WavePattern(16000, 14));
  ASSERT_TRUE(Play(svc, sound));
  PhonemeParms parms{};
  parms.size = 59;
  EXPECT_FALSE(svc->Ops()->GetPhonemeData(svc, sound, reinterpret_cast<Phoneme*>(svc), &parms));
}

// GetPhonemeData of a playing GSM sound: the mean of the phoneme set's
// analysis of each whole frame of the span the device position picks (0.1 s:
// five frames, from the position + 0.02 s less half the range), found again
// here by analysing the stored frames five at a time.
TEST_F(WaveVoiceTest, PhonemeDataIsTheMeanOverTheFramesOfTheSpan) {
  wave* svc = Host(false);
  std::vector<UINT8> chirp(2 * 8000);  // one second, rising in pitch and loudness
  for (INT32 i = 0; i < 8000; ++i) {
    const double f = 200.0 + 1500.0 * i / 8000.0;
    const auto v = static_cast<INT16>(std::lround((2000.0 + i) * std::sin(2 * M_PI * f * i / 8000.0)));
    chirp[2 * i] = static_cast<UINT8>(v & 0xFF);
    chirp[2 * i + 1] = static_cast<UINT8>((v >> 8) & 0xFF);
  }
  WaveData* packed = svc->Ops()->EncodeSound(svc, Pcm(svc, 8000, 16, 1, chirp), wcGSM);
  ASSERT_NE(packed, nullptr);
  ASSERT_EQ(packed->bytesPerSecond, 1650);
  ASSERT_TRUE(Play(svc, packed));
  for (int i = 0; i < 10; ++i) Step(svc);  // half a second
  spClass* cls = PhonemeClass();
  auto* set = static_cast<Phoneme*>(cls->vtbl->New(cls, PoolOf(svc)));
  ASSERT_NE(set, nullptr);
  PhonemeParms got{};
  got.size = 60;
  got.range = 0.1f;
  ASSERT_TRUE(svc->Ops()->GetPhonemeData(svc, packed, set, &got));

  gsmCodec* gsm = spService::GetInst(svc)->GetGSM();
  const auto* stored = reinterpret_cast<const UINT8*>(packed) + 40;
  const INT32 count = packed->dataSize / 33;
  auto meanFrom = [&](INT32 k) {
    PhonemeParms sum{};
    for (INT32 f = 0; f < 5; ++f) {
      gsmFrame frame;
      EXPECT_GE(gsm->GsmOps()->UnpackFrame(gsm, stored + 33 * (k + f), &frame), 0);
      PhonemeParms one{};
      one.size = 60;
      set->Ops()->GetPhonemeData(set, &frame, &one);
      for (INT32 i = 0; i < PhonemeValueCount; ++i) sum.s[i] += one.s[i];
      sum.energy += one.energy;
    }
    for (INT32 i = 0; i < PhonemeValueCount; ++i) sum.s[i] /= 5;
    sum.energy /= 5;
    return sum;
  };
  auto near = [](REAL a, REAL b) { return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::fabs(b)); };
  std::vector<INT32> matches;
  for (INT32 k = 0; k + 5 <= count; ++k) {
    const PhonemeParms m = meanFrom(k);
    bool same = near(got.energy, m.energy);
    for (INT32 i = 0; i < PhonemeValueCount; ++i) same = same && near(got.s[i], m.s[i]);
    if (same) matches.push_back(k);
  }
  ASSERT_EQ(matches.size(), 1u) << "the mean of one span of five frames";
  EXPECT_GT(got.energy, 0.0f);
  // Half a second played: the span starts near 0.5 + 0.02 - 0.05 s.
  EXPECT_NEAR(matches[0] * 33 / 1650.0, 0.47, 0.05);
}

TEST_F(WaveVoiceTest, EncodeSoundPicksTheCodec) {
  wave* svc = Host(false);
  std::vector<UINT8> speech(16000);
  for (size_t i = 0; i < speech.size(); i += 2) speech[i + 1] = static_cast<UINT8>(i * 3);
  struct Case {
    INT32 rate, bits, channels, kind, codec, blockAlign, bytesPerSecond, dataSize;
  };
  const Case cases[] = {
      {8000, 16, 1, -1, wcGSM, 33, 1650, 50 * 33},        // one second of speech
      {22050, 16, 1, -1, wcADPCM, 132, 11369, 31 * 132},  // 8000 frames: 31 whole blocks
      {8000, 8, 2, wcGSM, wcGSM, 33, 1650, 50 * 33},      // the channels mixed
      {11025, 8, 2, wcADPCM, wcADPCM, 264, 11369, 31 * 264},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.bits << " bits " << c.channels << " channels");
    WaveData* sound = Pcm(svc, c.rate, c.bits, c.channels, speech, 0, 16000);
    WaveData* packed = svc->Ops()->EncodeSound(svc, sound, c.kind);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed->codec, c.codec);
    EXPECT_EQ(packed->blockAlign, c.blockAlign);
    EXPECT_EQ(packed->bytesPerSecond, c.bytesPerSecond);
    EXPECT_EQ(packed->dataSize, c.dataSize);
    EXPECT_EQ(packed->loopEnd, packed->dataSize);
    EXPECT_EQ(BlockHeader(packed)->tag, kWaveDataTag);
  }
  WaveData* twelve = Pcm(svc, 8000, 16, 1, speech);
  twelve->bits = 12;
  EXPECT_EQ(svc->Ops()->EncodeSound(svc, twelve, -1), nullptr);
  WaveData* gsm = svc->Ops()->EncodeSound(svc, Pcm(svc, 8000, 16, 1, speech), -1);
  EXPECT_EQ(svc->Ops()->EncodeSound(svc, gsm, -1), nullptr);  // only PCM
}

// Packed sounds play through their codec: a 440 Hz tone encoded as ADPCM
// and as GSM is heard at 440 Hz and at the tone's level. The played
// bytes are 16-bit PCM at the sound's rate, whatever the packing.
TEST_F(WaveVoiceTest, PackedSoundsPlayThroughTheirCodecs) {
  struct Case {
    INT32 rate, kind;
    double levelDb;
  };
  const Case cases[] = {{22050, wcADPCM, 1.0}, {8000, wcGSM, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.kind == wcGSM ? "GSM" : "ADPCM") << " at " << c.rate << " Hz");
    platform::ResetAudioDevice();
    wave* svc = Host(false);
    const INT32 frames = c.rate;  // one second
    std::vector<UINT8> tone(2 * static_cast<size_t>(frames));
    for (INT32 i = 0; i < frames; ++i) {
      const auto v = static_cast<INT16>(std::lround(8000 * std::sin(2 * M_PI * 440.0 * i / c.rate)));
      tone[2 * i] = static_cast<UINT8>(v & 0xFF);
      tone[2 * i + 1] = static_cast<UINT8>((v >> 8) & 0xFF);
    }
    WaveData* packed = svc->Ops()->EncodeSound(svc, Pcm(svc, c.rate, 16, 1, tone), c.kind);
    ASSERT_NE(packed, nullptr);
    ASSERT_EQ(packed->codec, c.kind);
    ASSERT_TRUE(Play(svc, packed));
    PlayOut(svc, packed);
    const std::vector<UINT8> played = LastPlayed();
    // The middle half second: away from the codecs' start-up and the end.
    ASSERT_GE(played.size(), static_cast<size_t>(frames));
    std::vector<double> heard;
    for (size_t i = static_cast<size_t>(frames) / 4; i < static_cast<size_t>(frames) * 3 / 4; ++i)
      heard.push_back(static_cast<INT16>(played[2 * i] | (played[2 * i + 1] << 8)));
    double best = 0, bestHz = 0;
    for (double f = 200; f <= 2000; f += 2) {
      double re = 0, im = 0;
      for (size_t i = 0; i < heard.size(); ++i) {
        re += heard[i] * std::cos(2 * M_PI * f * static_cast<double>(i) / c.rate);
        im += heard[i] * std::sin(2 * M_PI * f * static_cast<double>(i) / c.rate);
      }
      if (re * re + im * im > best) best = re * re + im * im, bestHz = f;
    }
    EXPECT_NEAR(bestHz, 440.0, 2.0);
    double power = 0;
    for (double x : heard) power += x * x;
    const double db =
        20 * std::log10(std::sqrt(power / static_cast<double>(heard.size())) / (8000 / std::sqrt(2.0)));
    EXPECT_NEAR(db, 0.0, c.levelDb);
  }
}

// A drawing device that records its pen and lines.
std::vector<std::string> g_drawn;
const osDeviceMethods* WaveTestDrawMethods() {
  static const osDeviceMethods* table = [] {
    osDeviceMethods t{};
    t.ForeColor = [](osDevice*, const ctColor* c, ctColor* old) {
      g_drawn.push_back("pen " + std::to_string(c->red) + "," + std::to_string(c->green) + "," +
                        std::to_string(c->blue));
      if (old) *old = ctColor{1, 2, 3, 0};
    };
    t.MoveTo = [](osDevice*, INT32 x, INT32 y) {
      g_drawn.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    };
    t.LineTo = [](osDevice*, INT32 x, INT32 y) {
      g_drawn.push_back("line " + std::to_string(x) + "," + std::to_string(y));
    };
    return MakeStaticTable(t);
  }();
  return table;
}

TEST_F(WaveVoiceTest, WaveformColumnsPeaks) {
  wave* svc = Host(false);
  // Four samples a second, one column a sample.
  WaveData* sound = Pcm(svc, 4, 8, 1, {128, 200, 100, 255, 130, 0}, 0, 0);
  osDevice device{WaveTestDrawMethods(), 0, {0, 0}};
  const INT32 rect[4] = {0, 0, 6, 256};
  g_drawn.clear();
  svc->Ops()->DrawWaveform(svc, sound, &device, rect, 1, 10, 4.0f, 0);
  const std::vector<std::string> expected = {"pen 64,64,64", "move 0,128",  "line 6,128",
                                             "move -9,56",   "line -9,200",  // column 1: 128..200
                                             "move -8,56",   "line -8,200",  // column 2: 200..100
                                             "move -7,1",    "line -7,255",  // column 3: up to 255
                                             "move -6,1",    "line -6,255",  // column 4: 255..130
                                             "move -5,126",  "line -5,130",  // column 5: 130..0
                                             "pen 1,2,3"};
  EXPECT_EQ(g_drawn, expected);
  g_drawn.clear();
  svc->Ops()->DrawWaveform(svc, sound, &device, rect, 0, 0, 0.0f, 0);  // no scale: the centre line
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"pen 64,64,64", "move 0,128", "line 6,128", "pen 1,2,3"}));
}

}  // namespace
