// The waveOut output device: one voice, a waveOut stream on WAVE_MAPPER to
// which each queued buffer is written as a wave header. Declared here so
// that tests can reach the voice's stream.
#pragma once

#include "core/sound/SoundDevice.h"
#include "platform/win/WaveOut.h"

// The voice (low heap, zeroed).
struct WaveOutVoice {
  WaveData format;  // the output format
  WAVEFORMATEX pcm;
  HWAVEOUT handle;
  BOOL paused;
};

// The device has nothing beyond the common record.
struct WaveOutDevice : SoundDevice {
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
};
