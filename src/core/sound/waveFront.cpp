// The sound service as the host and every caller meet it: the factory, the
// process's list of sound services and the one sound lock they share with
// the DirectSound feeder thread, the locked entries of the method table, and
// the output device for the host window, shared by the services of a window.
#include <cstring>

#include "core/kernel/osWinSvc.h"
#include "core/kernel/spInstance.h"
#include "core/sound/DirectSoundDevice.h"
#include "core/sound/wave.h"

namespace {

// The live sound services of the process, newest first, and the sound lock,
// which exists from the first service's Init to the last one's release.
wave* waveServices = nullptr;
CRITICAL_SECTION waveLock;
bool waveLockExists = false;

// A locked entry: the operation with the sound lock held around it, its
// result returned unchanged.
template <auto Op>
struct waveLocked;
template <class R, class... A, R (*Op)(wave*, A...)>
struct waveLocked<Op> {
  static R Entry(wave* self, A... args) {
    waveLockHold hold(self);
    return Op(self, args...);
  }
};

bool waveListed(const wave* self) {
  for (const wave* s = waveServices; s; s = s->next)
    if (s == self) return true;
  return false;
}

// A device other services of the window may share: a DirectSound device.
// Both devices answer interface version 3, so the version alone would let
// the hosts of a window share one waveOut device as well.
bool waveSharable(SoundDevice* device, HWND window) {
  return device->vtbl.get() == DirectSoundDevice::Methods() && device->Ops()->GetVersion(device) > 2 &&
         device->Ops()->GetWindow(device) == window;
}

}  // namespace

CRITICAL_SECTION* waveSoundLock() { return waveLockExists ? &waveLock : nullptr; }

INT32 CreateWave(spInstance* host, void** out) {
  auto* self = static_cast<wave*>(NewService(host, sizeof(wave), wave::Methods()));
  std::memset(reinterpret_cast<UINT8*>(self) + sizeof(spService), 0, sizeof(wave) - sizeof(spService));
  wave::Init(self);
  *out = self;
  return 0;
}

void wave::Init(wave* self) {
  if (self->device) return;
  self->lockDepth = 0;
  if (!waveLockExists) {
    InitializeCriticalSection(&waveLock);
    waveLockExists = true;
  }
  {
    waveLockHold hold(self);
    if (!waveListed(self)) {
      self->next = waveServices;
      waveServices = self;
    }
  }
  Activate(self);
}

UINT32 wave::ReleaseAndUnlink(spService* s) {
  auto* self = static_cast<wave*>(s);
  if (self->refCount != 1) return Release(s);
  {
    waveLockHold hold(self);
    if (waveServices == self) {
      waveServices = self->next;
    } else {
      for (wave* s = waveServices; s; s = s->next) {
        if (s->next.get() == self) {
          s->next = self->next;
          break;
        }
      }
    }
    self->next = nullptr;
  }
  // The release stops the service's device, and with a DirectSound device
  // its feeder thread, which takes the sound lock: the lock goes after it.
  UINT32 n = Release(s);
  if (!waveServices && waveLockExists) {
    DeleteCriticalSection(&waveLock);
    waveLockExists = false;
  }
  return n;
}

void wave::Lock(wave* self) {
  ++self->lockDepth;
  if (waveLockExists) EnterCriticalSection(&waveLock);
}

void wave::Unlock(wave* self) {
  --self->lockDepth;
  if (waveLockExists) LeaveCriticalSection(&waveLock);
}

void wave::AttachWindowDevice(wave* self) {
  if (self->device) return;
  spInstance* host = spService::GetInst(self);
  osWinSvc* windows = host ? host->GetOsWin() : nullptr;
  HWND window = windows ? windows->Ops()->GetFrameWindow(windows) : 0;
  if (!window || !IsWindow(window)) return;
  waveLockHold hold(self);
  for (wave* other = waveServices; other; other = other->next) {
    SoundDevice* device = other->device;
    if (other != self && device && waveSharable(device, window)) {
      device->Ops()->AddRef(device);
      self->device = device;
      return;
    }
  }
  SoundDevice* device = CreateDirectSoundDevice(&waveLock);
  if (!device) device = CreateWaveOutDevice();
  if (device && device->Ops()->GetVersion(device) > 2) device->Ops()->SetWindow(device, window);
  self->device = device;
}

// Control runs under the lock, as the feeder thread may be reading the
// voices it closes; the device is released only after the lock is given
// back, since the release waits for a feeder that may be waiting for the
// lock. The query's own answer is passed on: a fixed TRUE would tell the
// script machine that sound is on after it was switched off.
INT32 wave::FrontControl(wave* self, INT32 command, INT32 value) {
  INT32 result;
  {
    waveLockHold hold(self);
    result = Control(self, command, value);
  }
  if (command == wcCloseAll) Shutdown(self);
  return result;
}

const waveMethods* wave::Methods() {
  static const waveMethods* table = [] {
    waveMethods t{};
    static_cast<spServiceMethods&>(t) = spService::BaseMethods();
    t.Release = ReleaseAndUnlink;
    // clang-format off
    t.LoadSoundFile      = LoadSoundFile;
    t.OpenVoice          = waveLocked<&wave::OpenVoice>::Entry;
    t.CloseVoice         = waveLocked<&wave::CloseVoice>::Entry;
    t.Play               = waveLocked<&wave::Play>::Entry;
    t.IsDone             = waveLocked<&wave::IsDone>::Entry;
    t.FreeSound          = FreeSound;
    t.GetTime            = waveLocked<&wave::GetTime>::Entry;
    t.SetTime            = waveLocked<&wave::SetTime>::Entry;
    t.GetDuration        = GetDuration;
    t.GetDataSize        = GetDataSize;
    t.GetLoopTimes       = GetLoopTimes;
    t.SetVolume          = waveLocked<&wave::SetVolume>::Entry;
    t.GetVolume          = waveLocked<&wave::GetVolume>::Entry;
    t.SetFade            = waveLocked<&wave::SetFade>::Entry;
    t.GetPitch           = waveLocked<&wave::GetPitch>::Entry;
    t.SetPitch           = waveLocked<&wave::SetPitch>::Entry;
    t.GetLoopEnd         = GetLoopEnd;
    t.Control            = FrontControl;
    t.Update             = waveLocked<&wave::Update>::Entry;
    t.Unused1            = Unused1;
    t.SetSoundInfo       = SetSoundInfo;
    t.CopyWaveInfo       = CopyWaveInfo;
    t.CloseVoicesOf      = waveLocked<&wave::CloseVoicesOf>::Entry;
    t.PrepareWaveData    = waveLocked<&wave::PrepareWaveData>::Entry;
    t.FeedStream         = waveLocked<&wave::FeedStream>::Entry;
    t.GetSamples         = GetSamples;
    t.EncodeSound        = EncodeSound;
    t.DrawWaveform       = DrawWaveform;
    t.NoOpSoundCallback  = NoOpSoundCallback;
    t.Pause              = waveLocked<&wave::Pause>::Entry;
    t.Resume             = waveLocked<&wave::Resume>::Entry;
    t.IsPaused           = waveLocked<&wave::IsPaused>::Entry;
    t.GetSpectrum        = waveLocked<&wave::GetSpectrum>::Entry;
    t.GetPhonemeData     = waveLocked<&wave::GetPhonemeData>::Entry;
    t.AttachWindowDevice = AttachWindowDevice;
    t.StartDevice        = waveLocked<&wave::StartDevice>::Entry;
    t.RefillVoice        = RefillVoice;
    // clang-format on
    return MakeStaticTable(t);
  }();
  return table;
}
