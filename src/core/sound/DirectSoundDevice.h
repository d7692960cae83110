// The DirectSound output device: eight voices, each a secondary buffer of
// 64 KB used as a ring that the feeder thread keeps filled from the buffers
// queued on it; DirectSound mixes the voices. DirectSound is loaded at run
// time from "dsound.dll". The records are declared here so that tests can
// set up a slot and step its ring.
#pragma once

#include <atomic>

#include "core/sound/SoundDevice.h"
#include "platform/win/DirectSound.h"
#include "platform/win/Library.h"

constexpr UINT32 kDirectSoundVoices = 8;
constexpr UINT32 kDirectSoundRingBytes = 65536;
// Writes of fewer free bytes are left for a later round.
constexpr int64_t kDirectSoundMinWrite = 512;
// The feeder's round, in milliseconds.
constexpr UINT32 kDirectSoundFeederPeriod = 250;

// A buffer queued on a voice: the device's header object (low heap, so the
// service's 32-bit header places can hold it).
struct BufferNode {
  BufferNode* next;
  UINT32 taken;  // bytes taken into the ring
  UINT32 left;   // bytes still to take
  const UINT8* data;
  BOOL busy;  // not yet played out
  // The ring's write position just after the last byte taken from it.
  int64_t end;
};

// A voice. Ring positions (bytes written, cursors) are monotonic byte
// counts of 64 bits, so a voice may play for ever without them wrapping.
struct DeviceBufferSlot {
  IDirectSoundBuffer* buffer;  // none: the slot is free
  WaveData format;             // the output format
  WAVEFORMATEX pcm;
  BufferNode* queue;
  BOOL playing;  // the buffer was started
  BOOL active;   // the feeder serves the slot
  int64_t bytesWritten;
  int64_t playCursor;  // -1 after opening
  int64_t writeCursor;
  int64_t bytesSkipped;  // passed by the device before they were written
  int64_t dataWritten;   // bytesWritten - bytesSkipped
};

struct DirectSoundDevice : SoundDevice {
  CRITICAL_SECTION* lock;  // the sound lock
  HANDLE feeder;
  // Manual reset: set while a slot is active. Atomic: the feeder forgets it
  // as it leaves while Release may be signalling it.
  std::atomic<HANDLE> workEvent;
  HANDLE idleEvent;  // manual reset: set while the feeder is idle
  std::atomic<BOOL> stop;
  HMODULE module;
  DirectSoundEnumerateAProc enumerate;
  DirectSoundCreateProc create;
  BOOL failed;  // DirectSound could not be set up; never cleared
  IDirectSound* directSound;
  IDirectSoundBuffer* primary;
  BOOL setPrimaryFormat;
  DeviceBufferSlot slots[kDirectSoundVoices];

  static const SoundDeviceMethods* Methods();

  static UINT32 Release(SoundDevice* self);
  static INT32 GetVersion(SoundDevice* self);
  static INT32 GetVoiceCount(SoundDevice* self);
  static SoundVoice OpenVoice(SoundDevice* self, VoiceOpenRec* rec);
  static void CloseVoice(SoundDevice* self, SoundVoice voice, ptr32<void>* headers, UINT32 count);
  static void Stop(SoundDevice* self, SoundVoice voice);
  static BOOL IsBufferBusy(SoundDevice* self, SoundHeader header);
  static BOOL SetVolume(SoundDevice* self, SoundVoice voice, REAL left, REAL right);
  static REAL GetPosition(SoundDevice* self, SoundVoice voice);
  static REAL GetPitch(SoundDevice* self, SoundVoice voice);
  static BOOL SetPitch(SoundDevice* self, SoundVoice voice, REAL ratio);
  static BOOL Pause(SoundDevice* self, SoundVoice voice);
  static BOOL Resume(SoundDevice* self, SoundVoice voice);
  static BOOL IsPaused(SoundDevice* self, SoundVoice voice);
  static BOOL QueueBuffer(SoundDevice* self, SoundVoice voice, SoundHeader header, void* data, UINT32 length);
  static BOOL QueueBufferRec(SoundDevice* self, SoundVoice voice, ::QueueBufferRec* rec);
  static BOOL Start(SoundDevice* self);

  static BOOL OpenDirectSound(DirectSoundDevice* self);
  // Tops the slot's ring up from its queue; false on a DirectSound failure,
  // else the slot's active flag.
  static BOOL FillSlot(DeviceBufferSlot* slot, BOOL restart);
  // Copies up to `wanted` bytes of the first node that has bytes left.
  static UINT32 TakeQueued(DeviceBufferSlot* slot, UINT8* dest, UINT32 wanted);
  static void DirectSoundFeeder(void* device);
};

// 20 × log2(x), at least -100 (and -100 for x below 0.00001).
REAL AmplitudeToDecibels(REAL x);
