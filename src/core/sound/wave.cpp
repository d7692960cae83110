// The sound service's own part: activation and the last release, the
// Control commands, the choice of the device and the voice table, and the
// operations on sounds. No voice is ever taken yet: the voice operations
// answer as they do for a sound without a voice (-1, FALSE, 0, 1.0 for the
// pitch, TRUE for IsDone), codec and drawing operations answer nothing
// until their parts exist; LoadSoundFile reads sound files (SoundFiles.h).
#include "core/sound/wave.h"

#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/sound/SoundFiles.h"

namespace {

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
      if (!self->device) Control(self, wcEnsureDevice, 0);
      StartDevice(self);
      break;
    case wcCloseAll:
      // Every voice closes; none is taken before the voices are built.
      break;
    default:
      break;
  }
  return 1;
}

void wave::EnsureDevice(wave* self) {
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

void wave::Update(wave*) {
  // Each round serves the voices that have a sound; none has one yet.
}

// --- Sounds ---------------------------------------------------------------------

WaveData* wave::LoadSoundFile(wave* self, const CHAR* path) {
  return ::LoadSoundFile(spService::GetInst(self), path);
}

INT32 wave::OpenVoice(wave* self, WavePlayRec*) {
  Control(self, wcRetry, 0);
  return -1;
}

void wave::CloseVoice(wave*, WaveData*) {}

BOOL wave::Play(wave*, WavePlayRec*) { return 0; }

BOOL wave::IsDone(wave*, WaveData*) { return 1; }

void wave::FreeSound(wave* self, WaveData* sound) {
  if (!sound) return;
  self->Ops()->CloseVoice(self, sound);
  Pool* pool = BlockHeader(sound)->pool;
  pool->vtbl->ReleaseBlock(pool, sound);
}

REAL wave::GetTime(wave*, WaveData*) { return 0.0f; }

BOOL wave::SetTime(wave*, WaveData*, REAL) { return 0; }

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

void wave::SetVolume(wave*, WaveData*, REAL, REAL) {}

BOOL wave::GetVolume(wave*, WaveData*, REAL*, REAL*) { return 0; }

void wave::SetFade(wave*, WaveData*, REAL) {}

REAL wave::GetPitch(wave*, WaveData*) { return 1.0f; }

BOOL wave::SetPitch(wave*, WaveData*, REAL) { return 0; }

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

void wave::CloseVoicesOf(wave*, Pool*) {
  // Closes the voices whose sound or track object lies in the pool; none is taken yet.
}

INT32 wave::PrepareWaveData(wave*, WaveStreamData*, WaveData**) { return -1; }

INT32 wave::FeedStream(wave*, WaveStreamData*, WaveData*) { return -1; }

void* wave::GetSamples(wave*, WaveData*, REAL, REAL, INT32* length) {
  if (length) *length = 0;
  return nullptr;
}

WaveData* wave::EncodeSound(wave*, WaveData*, INT32) { return nullptr; }

void wave::DrawWaveform(wave*, WaveData*, osDevice*, const INT32*, INT32, INT32, REAL, INT32) {}

void wave::NoOpSoundCallback(wave*, WaveData*, void*, INT32) {}

BOOL wave::Pause(wave*, WaveData*) { return 0; }

BOOL wave::Resume(wave*, WaveData*) { return 0; }

BOOL wave::IsPaused(wave*, WaveData*) { return 0; }

BOOL wave::GetSpectrum(wave*, WaveData*, SpectrumRequest*) { return 0; }

BOOL wave::GetPhonemeData(wave*, WaveData*, Phoneme*, PhonemeParms*) { return 0; }

INT32 wave::RefillVoice(wave*, WaveVoice* voice) { return voice ? voice->nextBuffer : 0; }
