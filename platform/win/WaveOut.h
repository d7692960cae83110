// waveOut in the shape the engine's waveOut sound device calls it: one
// output stream per handle on the virtual output device (platform/
// AudioDevice.h), to which prepared wave headers are written and played in
// order at the format's rate. A header whose bytes have all played gets
// WHDR_DONE; callers poll the flag (no callbacks are offered).
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/MultimediaTimer.h"
#include "platform/win/WaveFormat.h"

typedef uint32_t HWAVEOUT;  // a handle of the handle table

constexpr uint32_t WAVE_MAPPER = 0xFFFFFFFFu;

constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr uint32_t WHDR_DONE = 0x01;
constexpr uint32_t WHDR_PREPARED = 0x02;
constexpr uint32_t WHDR_INQUEUE = 0x10;

// A buffer written to a stream. Natural 64-bit layout: it lives in global
// memory the caller allocates and is never stored.
struct WAVEHDR {
  char* lpData;
  uint32_t dwBufferLength;
  uint32_t dwBytesRecorded;
  uintptr_t dwUser;
  uint32_t dwFlags;
  uint32_t dwLoops;
  WAVEHDR* lpNext;
  uintptr_t reserved;
};

constexpr uint32_t TIME_MS = 0x01;
constexpr uint32_t TIME_SAMPLES = 0x02;
constexpr uint32_t TIME_BYTES = 0x04;
constexpr uint32_t TIME_SMPTE = 0x08;
constexpr uint32_t TIME_MIDI = 0x10;
constexpr uint32_t TIME_TICKS = 0x20;

// A position: wType says which member holds it.
struct MMTIME {
  uint32_t wType;
  union {
    uint32_t ms;
    uint32_t sample;
    uint32_t cb;
    uint32_t ticks;
    struct {
      uint8_t hour, min, sec, frame, fps, dummy, pad[2];
    } smpte;
    struct {
      uint32_t songptrpos;
    } midi;
  } u;
};
static_assert(sizeof(MMTIME) == 12);

// Opens a stream on WAVE_MAPPER (or device 0, the only device) for a PCM
// format the virtual device plays (WAVERR_BADFORMAT otherwise); only
// CALLBACK_NULL is offered.
MMRESULT waveOutOpen(HWAVEOUT* out, uint32_t device, const WAVEFORMATEX* format, uintptr_t callback,
                     uintptr_t instance, uint32_t flags);
// Fails with WAVERR_STILLPLAYING while headers are queued.
MMRESULT waveOutClose(HWAVEOUT stream);
MMRESULT waveOutPrepareHeader(HWAVEOUT stream, WAVEHDR* header, uint32_t size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT stream, WAVEHDR* header, uint32_t size);
// Queues a prepared header (WHDR_DONE cleared, WHDR_INQUEUE set) behind the
// others; a stream that is not paused plays at once.
MMRESULT waveOutWrite(HWAVEOUT stream, WAVEHDR* header, uint32_t size);
// Stops playing, marks every queued header done and sets the position to 0.
MMRESULT waveOutReset(HWAVEOUT stream);
MMRESULT waveOutPause(HWAVEOUT stream);
MMRESULT waveOutRestart(HWAVEOUT stream);
// The left volume in the low word, the right one in the high word (0xFFFF full).
MMRESULT waveOutSetVolume(HWAVEOUT stream, uint32_t volume);
// The bytes played since the open or the last reset, in the type asked for
// (milliseconds, samples or bytes; any other type is answered in bytes).
MMRESULT waveOutGetPosition(HWAVEOUT stream, MMTIME* time, uint32_t size);

namespace platform {

// What tests read of a stream.
struct WaveOutState {
  uint32_t voice;  // its voice on the virtual device (AudioVoiceLog)
  uint32_t volume;
  bool paused;
  uint32_t queued;  // headers waiting or playing
  uint32_t bytesPlayed;
};
bool GetWaveOutState(HWAVEOUT stream, WaveOutState* state);
// Test hooks: waveOutOpen answers `result` when it is not MMSYSERR_NOERROR;
// waveOutGetPosition answers in `type` when it is not 0, whatever is asked.
void SetWaveOutOpenResult(MMRESULT result);
void SetWaveOutPositionType(uint32_t type);

}  // namespace platform

KEMRA_PLATFORM_API_END
