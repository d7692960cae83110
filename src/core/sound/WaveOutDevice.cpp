// The waveOut output device: one voice, a waveOut stream on WAVE_MAPPER to
// which each queued buffer is written as a wave header. It has no thread:
// whether a buffer has played is read from its header's WHDR_DONE flag.
#include "core/sound/WaveOutDevice.h"

#include <cmath>

#include "core/kernel/piCom.h"
#include "platform/LowMemory.h"
#include "platform/win/GlobalMemory.h"

namespace {

// Headers live in global memory blocks of their own, locked for the
// header's life; dwUser keeps the block's handle.
WAVEHDR* NewWaveOutHeader() {
  // The block is movable, so the pointer is good only while the lock is held; zeroing also leaves
  // WHDR_PREPARED clear, which makes QueueBuffer prepare the header on first use.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, sizeof(WAVEHDR));
  auto* header = block ? static_cast<WAVEHDR*>(GlobalLock(block)) : nullptr;
  if (!header) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  header->dwUser = block;
  header->dwFlags = WHDR_DONE;  // a new header is not busy
  return header;
}

// Null is accepted, so a partly filled array can be freed. The handle is read out first because
// the header lies inside the block being unlocked.
void FreeWaveOutHeader(WAVEHDR* header) {
  if (!header) return;
  auto block = static_cast<HGLOBAL>(header->dwUser);
  GlobalUnlock(block);
  GlobalFree(block);
}

// Each slot is nulled once freed, so a second pass over the same array does nothing.
void FreeWaveOutHeaders(ptr32<void>* headers, UINT32 count) {
  if (!headers) return;
  for (UINT32 i = 0; i < count; ++i) {
    FreeWaveOutHeader(static_cast<WAVEHDR*>(headers[i].get()));
    headers[i] = nullptr;
  }
}

// Clamps to one 16-bit channel level: 0.5 gives 32767.5, rounded to 32768, while 1.2 is held to
// 65535 and cannot spill into the other channel's half.
UINT32 VolumeWord(REAL fraction) {
  double v = std::round(static_cast<double>(fraction) * 65535.0);
  return v <= 0.0 ? 0u : v >= 65535.0 ? 65535u : static_cast<UINT32>(v);
}

// OpenVoice refuses a larger count outright instead of trimming it: 64 passes, 65 does not.
constexpr UINT32 kMaxWaveOutHeaders = 64;

}  // namespace

UINT32 WaveOutDevice::Release(SoundDevice* self) {
  // Voices are not tracked by the device, so dropping the last reference closes none of them; that
  // is left to CloseVoice.
  if (--self->refCount > 0) return self->refCount;
  platform::LowDelete(static_cast<WaveOutDevice*>(self));
  return 0;
}

INT32 WaveOutDevice::GetVersion(SoundDevice*) { return 3; }

INT32 WaveOutDevice::GetVoiceCount(SoundDevice*) { return 1; }

void WaveOutDevice::Stop(SoundDevice*, SoundVoice voice) {
  // The reset hands back all pending buffers marked done, so IsBufferBusy turns false for them,
  // and sets the position back to zero.
  if (voice) waveOutReset(static_cast<WaveOutVoice*>(voice)->handle);
}

BOOL WaveOutDevice::IsBufferBusy(SoundDevice*, SoundHeader header) {
  return header && !(static_cast<WAVEHDR*>(header)->dwFlags & WHDR_DONE);
}

BOOL WaveOutDevice::SetVolume(SoundDevice*, SoundVoice voice, REAL left, REAL right) {
  auto* v = static_cast<WaveOutVoice*>(voice);
  if (!v || !v->handle) return FALSE;
  // The left level goes in the low word and the right in the high word: left 1.0 with right 0.5
  // gives 0x8000FFFF.
  return waveOutSetVolume(v->handle, VolumeWord(right) << 16 | VolumeWord(left)) == MMSYSERR_NOERROR;
}

REAL WaveOutDevice::GetPitch(SoundDevice*, SoundVoice) { return 1.0f; }

BOOL WaveOutDevice::SetPitch(SoundDevice*, SoundVoice, REAL) { return FALSE; }  // not offered

BOOL WaveOutDevice::Pause(SoundDevice*, SoundVoice voice) {
  auto* v = static_cast<WaveOutVoice*>(voice);
  if (!v) return FALSE;
  // Set whatever waveOutPause answers, so IsPaused reports the last request and not the stream's
  // own state.
  v->paused = TRUE;
  return waveOutPause(v->handle) == MMSYSERR_NOERROR;
}

BOOL WaveOutDevice::Resume(SoundDevice*, SoundVoice voice) {
  auto* v = static_cast<WaveOutVoice*>(voice);
  if (!v) return FALSE;
  v->paused = FALSE;
  return waveOutRestart(v->handle) == MMSYSERR_NOERROR;
}

BOOL WaveOutDevice::IsPaused(SoundDevice*, SoundVoice voice) {
  return voice && static_cast<WaveOutVoice*>(voice)->paused;
}

BOOL WaveOutDevice::QueueBufferRec(SoundDevice* self, SoundVoice voice, ::QueueBufferRec* rec) {
  return rec && QueueBuffer(self, voice, rec->header.get(), rec->data.get(), rec->length);
}

BOOL WaveOutDevice::Start(SoundDevice*) { return TRUE; }

const SoundDeviceMethods* WaveOutDevice::Methods() {
  // Built on the first call and shared by all devices of this kind.
  static const SoundDeviceMethods* table = MakeSoundDeviceTable<WaveOutDevice>();
  return table;
}

SoundDevice* CreateWaveOutDevice() {
  auto* self = platform::LowNew<WaveOutDevice>();
  if (!self) return nullptr;
  self->vtbl = WaveOutDevice::Methods();
  self->refCount = 1;
  return self;
}

SoundVoice WaveOutDevice::OpenVoice(SoundDevice*, VoiceOpenRec* rec) {
  // Everything is checked before the first allocation, so this refusal has nothing to undo.
  if (!rec || !rec->format || !rec->headers || rec->headerCount > kMaxWaveOutHeaders) return nullptr;
  ptr32<void>* headers = rec->headers.get();
  for (UINT32 i = 0; i < rec->headerCount; ++i) {
    headers[i] = NewWaveOutHeader();
    if (!headers[i]) {
      // Only the slots before i hold headers: if the third fails (i is 2), slots 0 and 1 are
      // freed.
      FreeWaveOutHeaders(headers, i);
      return nullptr;
    }
  }
  auto* voice = static_cast<WaveOutVoice*>(platform::LowAlloc(sizeof(WaveOutVoice)));
  if (voice) {
    // The format is copied into the voice, which therefore does not depend on the caller's record
    // after opening.
    voice->format = *rec->format;
    PcmFormat(&voice->format, &voice->pcm);
    if (waveOutOpen(&voice->handle, WAVE_MAPPER, &voice->pcm, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR)
      return voice;
    platform::LowFree(voice);
  }
  // The headers go too: the service closes no voice it never got.
  FreeWaveOutHeaders(headers, rec->headerCount);
  return nullptr;
}

void WaveOutDevice::CloseVoice(SoundDevice*, SoundVoice voice, ptr32<void>* headers, UINT32 count) {
  auto* v = static_cast<WaveOutVoice*>(voice);
  if (!v) return;
  // The reset must come first: a header still queued cannot be unprepared, and a stream with
  // queued buffers refuses to close.
  waveOutReset(v->handle);
  for (UINT32 i = 0; headers && i < count; ++i) {
    auto* header = static_cast<WAVEHDR*>(headers[i].get());
    // A header that was never queued was never prepared and needs only freeing.
    if (header && (header->dwFlags & WHDR_PREPARED))
      waveOutUnprepareHeader(v->handle, header, sizeof(WAVEHDR));
  }
  FreeWaveOutHeaders(headers, count);
  waveOutClose(v->handle);
  platform::LowFree(v);
}

REAL WaveOutDevice::GetPosition(SoundDevice*, SoundVoice voice) {
  auto* v = static_cast<WaveOutVoice*>(voice);
  if (!v) return 0.0f;
  MMTIME time = {};
  time.wType = TIME_MS;
  if (waveOutGetPosition(v->handle, &time, sizeof time) != MMSYSERR_NOERROR) return 0.0f;
  // The driver may answer in another unit than the one asked for and says so in wType. At 44100
  // Hz, 22050 samples give 0.5 seconds.
  switch (time.wType) {
    case TIME_MS:
      return static_cast<REAL>(time.u.ms * 0.001);
    case TIME_SAMPLES:
      return v->pcm.nSamplesPerSec
                 ? static_cast<REAL>(static_cast<double>(time.u.sample) / v->pcm.nSamplesPerSec)
                 : 0.0f;
    case TIME_BYTES:
      return v->pcm.nAvgBytesPerSec
                 ? static_cast<REAL>(static_cast<double>(time.u.cb) / v->pcm.nAvgBytesPerSec)
                 : 0.0f;
    default:
      return 0.0f;
  }
}

BOOL WaveOutDevice::QueueBuffer(SoundDevice*, SoundVoice voice, SoundHeader header, void* data,
                                UINT32 length) {
  auto* v = static_cast<WaveOutVoice*>(voice);
  auto* h = static_cast<WAVEHDR*>(header);
  if (!v || !h || !data) return FALSE;
  // A header is prepared for one data address. Unpreparing clears WHDR_PREPARED, so the next test
  // prepares it for the new address; requeuing the same address skips both steps.
  if ((h->dwFlags & WHDR_PREPARED) && h->lpData != data)
    waveOutUnprepareHeader(v->handle, h, sizeof(WAVEHDR));
  if (!(h->dwFlags & WHDR_PREPARED)) {
    h->lpData = static_cast<char*>(data);
    h->dwBufferLength = length;
    if (waveOutPrepareHeader(v->handle, h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return FALSE;
  }
  h->dwBufferLength = length;
  // Cleared before the write, because the driver may set it at any moment afterwards and a later
  // clear could erase a real completion.
  h->dwFlags &= ~WHDR_DONE;
  if (waveOutWrite(v->handle, h, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) return TRUE;
  h->dwFlags |= WHDR_DONE;  // not queued: it must not count as busy for ever
  return FALSE;
}
