// The sound service: its factory and record, the process's list and sound
// lock, the device of a host window (shared DirectSound, own waveOut), the
// Control commands, the locked entries and the update task.
#include "core/sound/wave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/osWinSvc.h"
#include "core/kernel/spInstance.h"
#include "core/sound/CodecServices.h"
#include "core/sound/DirectSoundDevice.h"
#include "core/sound/WaveOutDevice.h"
#include "engine/EngineConfiguration.h"
#include "platform/LowMemory.h"
#include "platform/win/DirectSound.h"
#include "platform/win/Threads.h"
#include "support/TaskProbes.h"
#include "support/TestHost.h"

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

  // A host of the authoring configuration. With withWindows its window
  // service is there when the sound service starts; without it the window
  // service comes after start-up, as the application enters it.
  wave* NewHost(bool withWindows) {
    spFactoryTable factories = AuthoringFactoryTable();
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
  const spFactoryTable& t = AuthoringFactoryTable();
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
  EXPECT_EQ(RaisedCode([&] { svc->Ops()->StartDevice(svc); }), 17);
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

// With no voice taken, the voice operations answer as for a sound without a
// voice, through their locked entries; results pass unchanged, floats as floats.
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

  EXPECT_EQ(ops->OpenVoice(svc, rec), -1);
  EXPECT_FALSE(ops->Play(svc, rec));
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
  EXPECT_EQ(ops->PrepareWaveData(svc, &delivery, &prepared), -1);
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
  EXPECT_EQ(ops->EncodeSound(svc, sound, -1), nullptr);
  INT32 length = 99;
  EXPECT_EQ(ops->GetSamples(svc, sound, 0.0f, 1.0f, &length), nullptr);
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

}  // namespace
