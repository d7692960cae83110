// The sound service's own part: activation and the last release, the
// Control commands, the choice of the device and the voice table, and the
// accessors of sound data; LoadSoundFile reads sound files (SoundFiles.h).
#include "core/sound/wave.h"

#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/sound/DirectSoundDevice.h"
#include "core/sound/SoundFiles.h"

namespace {

// A DirectSound device whose set-up failed: it stays so and opens no voice.
bool DirectSoundStuck(SoundDevice* device) {
  return device && device->vtbl.get() == DirectSoundDevice::Methods() &&
         static_cast<DirectSoundDevice*>(device)->failed;
}

// The update task: the service's Update through its locked entry; the task stays.
BOOL waveUpdateTask(void* argument) {
  auto* record = static_cast<taskRecord*>(argument);
  wave* self = FromLowWord<wave>(record->parameter);
  self->Ops()->Update(self);
  return 1;
}

}  // namespace

// --- Start and end ------------------------------------------------------------

void wave::Activate(wave* self) {
  self->panSpread = 0.125f;
  {
    waveLockHold hold(self);
    Control(self, wcEnsureDevice, 0);
  }
  if (self->updateTask) return;
  spInstance* host = spService::GetInst(self);
  taskSvc* tasks = host ? host->GetTask() : nullptr;
  if (!tasks) return;
  static const spCallbackHandle callback = spCallbackRegistry::Register(&waveUpdateTask);
  self->updateTask =
      tasks->Ops()->AddUpdateTask(tasks, callback, kWaveUpdateInterval, kWaveUpdatePriority, LowWord(self));
}

UINT32 wave::Release(spService* s) {
  auto* self = static_cast<wave*>(s);
  if (self->refCount > 1) return spService::Release(s);
  {
    waveLockHold hold(self);
    Control(self, wcCloseAll, 0);
  }
  if (self->updateTask) {
    spInstance* host = spService::GetInst(self);
    taskSvc* tasks = host ? host->GetTask() : nullptr;
    if (tasks) tasks->Ops()->RemoveTask(tasks, self->updateTask);
    self->updateTask = 0;
  }
  Shutdown(self);
  return spService::Release(s);
}

// --- Control --------------------------------------------------------------------

INT32 wave::Control(wave* self, INT32 command, INT32 value) {
  (void)value;  // no command reads it
  switch (command) {
    case wcEnsureDevice:
      EnsureDevice(self);
      StartDevice(self);
      EnsureDevice(self);  // a DirectSound device that failed to start gives way to waveOut
      break;
    case wcOpen:
      ++self->openCount;
      break;
    case wcClose:
      if (--self->openCount < 0) Control(self, wcCloseAll, 0);
      break;
    case wcQuery:
      return self->openCount >= 0;
    case wcResume:
      if (self->suspended) {
        self->suspended = 0;
        Control(self, wcRetry, 0);
      }
      break;
    case wcSuspend:
      self->suspended = 1;
      Control(self, wcCloseAll, 0);
      break;
    case wcRetry:
      if (!self->device || DirectSoundStuck(self->device)) Control(self, wcEnsureDevice, 0);
      StartDevice(self);
      break;
    case wcCloseAll:
      for (INT32 i = 0; self->voices && i < self->voiceCount; ++i) CloseVoiceRecord(self, &self->voices[i]);
      break;
    default:
      break;
  }
  return 1;
}

void wave::EnsureDevice(wave* self) {
  if (DirectSoundStuck(self->device)) {
    // Its set-up failed for good: it would open no voice ever. This service
    // plays through a waveOut device on the same window instead.
    SoundDevice* stuck = self->device;
    const HWND window = stuck->Ops()->GetWindow(stuck);
    Control(self, wcCloseAll, 0);
    if (WaveVoice* voices = self->voices) {
      self->voices = nullptr;
      Pool* pool = BlockHeader(voices)->pool;
      pool->vtbl->ReleaseBlock(pool, voices);
    }
    self->voiceCount = 0;
    self->device = nullptr;
    stuck->Ops()->Release(stuck);  // a failed device has no feeder thread to wait for
    SoundDevice* replacement = CreateWaveOutDevice();
    if (replacement) replacement->Ops()->SetWindow(replacement, window);
    self->device = replacement;
  }
  if (!self->device) {
    Shutdown(self);  // no device to release here, only a voice table
    self->Ops()->AttachWindowDevice(self);
  }
  // Before the application enters its window-system service (the host's
  // start-up) there is no window and so no device: no voices until a later
  // command 0 or 6 finds one.
  SoundDevice* device = self->device;
  self->voiceCount = device ? device->Ops()->GetVoiceCount(device) : 0;
  if (!self->voices && self->voiceCount > 0) {
    const UINT32 bytes = static_cast<UINT32>(self->voiceCount) * sizeof(WaveVoice);
    Pool* pool = spService::GetInst(self)->pool;
    auto* voices = static_cast<WaveVoice*>(pool->vtbl->Alloc(pool, bytes, kWaveVoiceTag));
    if (!voices) {  // the raise returned: no table, no voices
      self->voiceCount = 0;
      return;
    }
    std::memset(static_cast<void*>(voices), 0, bytes);
    self->voices = voices;
  }
}

void wave::Shutdown(wave* self) {
  SoundDevice* device;
  {
    waveLockHold hold(self);
    if (WaveVoice* voices = self->voices) {
      self->voices = nullptr;
      Pool* pool = BlockHeader(voices)->pool;
      pool->vtbl->ReleaseBlock(pool, voices);
    }
    self->voiceCount = 0;
    device = self->device;
    self->device = nullptr;
  }
  // A DirectSound device's release stops its feeder thread, which takes the
  // sound lock: release it only with the lock given back.
  if (device) device->Ops()->Release(device);
}

void wave::StartDevice(wave* self) {
  SoundDevice* device = self->device;
  if (device && device->Ops()->GetVersion(device) > 2) device->Ops()->Start(device);
}

// --- Sounds ---------------------------------------------------------------------

WaveData* wave::LoadSoundFile(wave* self, const CHAR* path) {
  return ::LoadSoundFile(spService::GetInst(self), path);
}

void wave::FreeSound(wave* self, WaveData* sound) {
  if (!sound) return;
  self->Ops()->CloseVoice(self, sound);
  Pool* pool = BlockHeader(sound)->pool;
  pool->vtbl->ReleaseBlock(pool, sound);
}

// Stored data of a sound in seconds; 0 for a sound that names no rate.
REAL wave::GetDuration(wave*, WaveData* sound) {
  if (!sound || sound->bytesPerSecond == 0) return 0.0f;
  return static_cast<REAL>(sound->dataSize) / static_cast<REAL>(sound->bytesPerSecond);
}

INT32 wave::GetDataSize(wave*, WaveData* sound) { return sound ? sound->dataSize : 0; }

INT32 wave::GetLoopTimes(wave*, WaveData* sound, REAL* start, REAL* end) {
  if (!sound) return 0;
  const REAL perSecond = static_cast<REAL>(sound->bytesPerSecond);
  if (start) *start = sound->bytesPerSecond ? static_cast<REAL>(sound->loopStart) / perSecond : 0.0f;
  if (end) *end = sound->bytesPerSecond ? static_cast<REAL>(sound->loopEnd) / perSecond : 0.0f;
  return sound->loopEnd;
}

INT32 wave::GetLoopEnd(wave*, WaveData* sound) { return sound ? sound->loopEnd : 0; }

INT32 wave::Unused1(wave*) { return 0; }

void wave::SetSoundInfo(wave* self, spHandle* listener, const REAL* params) {
  self->listener = listener;
  if (!params) return;
  self->range = params[0];
  self->floorVolume = params[1] < 0.0f ? 0.0f : params[1];
  self->panSpread = params[2];
}

void wave::CopyWaveInfo(wave* self, const fxMat4* transform) {
  if (transform) std::memcpy(&self->listenerTransform, transform, sizeof(fxMat4));
}

void wave::NoOpSoundCallback(wave*, WaveData*, void*, INT32) {}
