// What the two sound output devices share: their identity, reference
// counting, window and buffer size, and the PCM description of an output
// format.
#include "core/sound/SoundDevice.h"

#include "platform/win/WaveFormat.h"

// A null `iid` is treated like an unknown one: `*out` is cleared and E_NOINTERFACE returned. On
// success the caller gets its own reference and must give it back through Release.
HRESULT SoundDevice::QueryInterface(SoundDevice* self, const GUID* iid, void** out) {
  if (!out) return E_NOINTERFACE;
  if (iid && (*iid == IID_IUnknown || *iid == IID_SoundDevice)) {
    *out = self;
    self->vtbl->AddRef(self);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

UINT32 SoundDevice::AddRef(SoundDevice* self) { return ++self->refCount; }

void SoundDevice::SetWindow(SoundDevice* self, HWND window) { self->window = window; }

HWND SoundDevice::GetWindow(SoundDevice* self) { return self->window; }

// The answer is the same for every voice and count, so both arguments go unused.
UINT32 SoundDevice::GetBufferSize(SoundDevice*, SoundVoice, UINT32) { return kSoundDeviceBufferSize; }

void SoundDevice::PcmFormat(const WaveData* format, WAVEFORMATEX* pcm) {
  pcm->wFormatTag = WAVE_FORMAT_PCM;
  pcm->nChannels = static_cast<UINT16>(format->channels);
  pcm->nSamplesPerSec = static_cast<UINT32>(format->rate);
  // The product is formed in 64 bits, since a high rate could overflow 32, and divided last: 16
  // bits × 44100 × 2 channels / 8 = 176400.
  pcm->nAvgBytesPerSec =
      static_cast<UINT32>(static_cast<int64_t>(format->bits) * format->rate * format->channels / 8);
  // 16-bit stereo gives 4 bytes a frame.
  pcm->nBlockAlign = static_cast<UINT16>(static_cast<int64_t>(format->bits) * format->channels / 8);
  pcm->wBitsPerSample = static_cast<UINT16>(format->bits);
  pcm->cbSize = 0;
}
