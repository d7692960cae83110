// waveOut streams on the virtual output device: each handle names a stream
// with its queue of headers; what is due is played from the queue's front
// under the device's lock, whenever the stream is called and whenever the
// device catches its voices up.
#include "platform/win/WaveOut.h"

#include <algorithm>
#include <atomic>
#include <deque>

#include "platform/AudioDevice.h"
#include "platform/win/Handles.h"

namespace platform {
namespace {

// A result other than MMSYSERR_NOERROR makes waveOutOpen fail with it, but after the argument
// checks, so a bad format still gets its own error. Atomic, as the setters below and waveOutOpen
// touch it without AudioLock.
std::atomic<MMRESULT> g_waveOutOpenResult{MMSYSERR_NOERROR};
std::atomic<uint32_t> g_waveOutPositionType{0};

// The queue holds the caller's own headers, not copies: a header and its data must stay allocated
// until WHDR_INQUEUE is cleared. Apart from the set-up in waveOutOpen, the fields change under
// AudioLock.
struct WaveOutStream : KernelObject {
  WAVEFORMATEX format{};
  AudioVoiceId voice = 0;
  std::deque<WAVEHDR*> queue;
  uint32_t offset = 0;  // bytes of the front header played
  // Counts modulo 2^32: at 176,400 bytes a second (44,100 Hz, stereo, 16 bits) it starts again
  // from 0 after about 6.7 hours.
  uint32_t bytesPlayed = 0;
  uint32_t volume = 0xFFFFFFFFu;
  bool paused = false;
};

// Plays what is due from the queue; the clock stops when the queue runs dry
// (a starved stream's position does not move). Call under AudioLock.
void CatchUpWaveOut(void* owner) {
  auto* s = static_cast<WaveOutStream*>(owner);
  uint32_t due = AudioDueBytes(s->voice);
  while (!s->queue.empty()) {
    WAVEHDR* h = s->queue.front();
    // With 1000 bytes due and headers of 600 and 800 bytes, the first pass plays 600 and finishes
    // its header, the second plays 400 and leaves offset at 400.
    uint32_t n = std::min(due, h->dwBufferLength - s->offset);
    if (n > 0) AudioPlayed(s->voice, reinterpret_cast<const uint8_t*>(h->lpData) + s->offset, n);
    s->offset += n;
    s->bytesPlayed += n;
    due -= n;
    // Ends the loop once the due bytes are used up inside a header. A header of length 0 passes
    // this test and is done at once, even with nothing due.
    if (s->offset < h->dwBufferLength) break;
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    s->queue.pop_front();
    s->offset = 0;
  }
  if (s->queue.empty()) AudioStopClock(s->voice);
}

// The stream a handle names, caught up; null for any other handle.
std::shared_ptr<WaveOutStream> WaveOutStreamOf(HWAVEOUT h) {
  auto s = FindHandleOf<WaveOutStream>(h);
  // Playing the due bytes first lets every caller act on flags, queue and position as they are
  // now. The caller must hold AudioLock.
  if (s) CatchUpWaveOut(s.get());
  return s;
}

}  // namespace

bool GetWaveOutState(HWAVEOUT stream, WaveOutState* state) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  auto s = WaveOutStreamOf(stream);
  if (!s || !state) return false;
  *state =
      WaveOutState{s->voice, s->volume, s->paused, static_cast<uint32_t>(s->queue.size()), s->bytesPlayed};
  return true;
}

void SetWaveOutOpenResult(MMRESULT result) { g_waveOutOpenResult = result; }
void SetWaveOutPositionType(uint32_t type) { g_waveOutPositionType = type; }

}  // namespace platform

using platform::WaveOutStream;

MMRESULT waveOutOpen(HWAVEOUT* out, uint32_t device, const WAVEFORMATEX* format, uintptr_t callback,
                     uintptr_t instance, uint32_t flags) {
  (void)callback;  // only CALLBACK_NULL, checked through the flags
  (void)instance;
  if (!out) return MMSYSERR_INVALPARAM;
  *out = 0;
  // From here on a failure leaves the caller's handle 0.
  if (device != WAVE_MAPPER && device != 0) return MMSYSERR_BADDEVICEID;
  if (flags != CALLBACK_NULL) return MMSYSERR_NOTSUPPORTED;
  if (!format || !IsPlayablePcm(*format)) return WAVERR_BADFORMAT;
  if (MMRESULT forced = platform::g_waveOutOpenResult; forced != MMSYSERR_NOERROR) return forced;
  // Held until the voice is stored, so that no other call under the lock meets the new stream
  // while its voice is still 0.
  std::lock_guard<std::recursive_mutex> g(platform::AudioLock());
  auto s = std::make_shared<WaveOutStream>();
  s->format = *format;
  // The handle comes before the voice, so a failure here leaves no voice to close.
  HWAVEOUT h = platform::AddHandle(s);
  if (h == 0) return MMSYSERR_ERROR;
  // The voice gets a bare pointer to the stream as its owner, so it must be closed before the
  // stream goes; waveOutClose keeps that order.
  s->voice = platform::AudioOpenVoice("waveOut", *format, &platform::CatchUpWaveOut, s.get());
  *out = h;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT stream) {
  std::lock_guard<std::recursive_mutex> g(platform::AudioLock());
  auto s = platform::WaveOutStreamOf(stream);
  if (!s) return MMSYSERR_INVALHANDLE;
  // The lookup has just played what was due, so a stream whose last bytes have come due closes
  // without a further call.
  if (!s->queue.empty()) return WAVERR_STILLPLAYING;
  // The voice goes first because it points at the stream; s keeps the stream alive until the
  // return.
  platform::AudioCloseVoice(s->voice);
  CloseHandle(stream);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT stream, WAVEHDR* header, uint32_t size) {
  std::lock_guard<std::recursive_mutex> g(platform::AudioLock());
  if (!platform::WaveOutStreamOf(stream)) return MMSYSERR_INVALHANDLE;
  if (!header || size != sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT stream, WAVEHDR* header, uint32_t size) {
  std::lock_guard<std::recursive_mutex> g(platform::AudioLock());
  if (!platform::WaveOutStreamOf(stream)) return MMSYSERR_INVALHANDLE;
  if (!header || size != sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  // A queued header is still read by CatchUpWaveOut, so the caller may not take it back yet.
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT stream, WAVEHDR* header, uint32_t size) {
  std::lock_guard<std::recursive_mutex> g(platform::AudioLock());
  auto s = platform::WaveOutStreamOf(stream);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!header || size != sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  // WHDR_DONE from an earlier round is cleared, or a caller polling a reused header would take it
  // for finished at once.
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  s->queue.push_back(header);
  // On a paused stream the header just waits; waveOutRestart starts the clock.
  if (!s->paused) platform::AudioStartClock(s->voice);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT stream) {
  std::lock_guard<std::recursive_mutex> g(platform::AudioLock());
  auto s = platform::WaveOutStreamOf(stream);
  if (!s) return MMSYSERR_INVALHANDLE;
  // Headers not played, or played in part, are marked done too, which hands them all back to the
  // caller.
  for (WAVEHDR* h : s->queue) h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  s->queue.clear();
  s->offset = 0;
  s->bytesPlayed = 0;
  platform::AudioStopClock(s->voice);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPause(HWAVEOUT stream) {
  std::lock_guard<std::recursive_mutex> g(platform::AudioLock());
  auto s = platform::WaveOutStreamOf(stream);
  if (!s) return MMSYSERR_INVALHANDLE;
  // What was due up to this moment has been played by the lookup; the front header keeps its
  // offset and goes on from there after waveOutRestart.
  s->paused = true;
  platform::AudioStopClock(s->voice);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT stream) {
  std::lock_guard<std::recursive_mutex> g(platform::AudioLock());
  auto s = platform::WaveOutStreamOf(stream);
  if (!s) return MMSYSERR_INVALHANDLE;
  s->paused = false;
  // With an empty queue the clock stays stopped, so that waiting time does not count as played;
  // the next waveOutWrite starts it.
  if (!s->queue.empty()) platform::AudioStartClock(s->voice);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT stream, uint32_t volume) {
  std::lock_guard<std::recursive_mutex> g(platform::AudioLock());
  auto s = platform::WaveOutStreamOf(stream);
  if (!s) return MMSYSERR_INVALHANDLE;
  s->volume = volume;
  // Each 16-bit half becomes a gain from 0 to 1: 0x8000FFFF gives left 1.0 and right 32768 /
  // 65535, about 0.5.
  platform::AudioSetGains(s->voice, static_cast<float>(volume & 0xFFFF) / 65535.0f,
                          static_cast<float>(volume >> 16) / 65535.0f);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT stream, MMTIME* time, uint32_t size) {
  std::lock_guard<std::recursive_mutex> g(platform::AudioLock());
  auto s = platform::WaveOutStreamOf(stream);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!time || size != sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  uint32_t type = platform::g_waveOutPositionType ? platform::g_waveOutPositionType.load() : time->wType;
  // Widened to 64 bits for the product below: 4,410,000 bytes × 1000 does not fit 32 bits, yet at
  // 176,400 bytes a second it is just 25,000 ms. The divisors are not 0, as IsPlayablePcm checked
  // them at the open.
  uint64_t bytes = s->bytesPlayed;
  time->u = {};
  switch (type) {
    case TIME_MS:
      time->u.ms = static_cast<uint32_t>(bytes * 1000 / s->format.nAvgBytesPerSec);
      break;
    case TIME_SAMPLES:
      time->u.sample = static_cast<uint32_t>(bytes / s->format.nBlockAlign);
      break;
    case TIME_SMPTE:
    case TIME_MIDI:
    case TIME_TICKS:
      if (platform::g_waveOutPositionType) break;  // forced by a test: the member stays 0
      [[fallthrough]];
    default:
      type = TIME_BYTES;
      time->u.cb = static_cast<uint32_t>(bytes);
  }
  // Tells the caller which member was filled, which may differ from the type it asked for.
  time->wType = type;
  return MMSYSERR_NOERROR;
}
