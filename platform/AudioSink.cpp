// The SDL2 audio sink: a single-producer, single-consumer ring of mixed
// frames between the mixing thread and SDL's audio thread.
#include "platform/AudioSink.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/SdlLoader.h"
#include "platform/SdlStart.h"

namespace platform {
namespace {

struct SinkState {
  std::mutex lock;  // opening and closing
  SDL_AudioDeviceID device = 0;
  bool sdlStarted = false;  // SDL's audio part, taken through the shared start-up
  // The ring: frames [readAt, writeAt) of the monotonic counts are held.
  int16_t ring[2 * kAudioSinkRingFrames] = {};
  std::atomic<uint64_t> readAt{0}, writeAt{0};
  std::atomic<uint64_t> played{0}, underruns{0}, overruns{0};
};

SinkState& Sink() {
  static SinkState state;
  return state;
}

// The mixing thread's side: as many frames as fit; the rest are dropped.
void PutFrames(const int16_t* frames, uint32_t count) {
  SinkState& s = Sink();
  const uint64_t write = s.writeAt.load(std::memory_order_relaxed);
  const uint64_t read = s.readAt.load(std::memory_order_acquire);
  const uint64_t room = kAudioSinkRingFrames - (write - read);
  const uint64_t take = std::min<uint64_t>(count, room);
  for (uint64_t f = 0; f < take; ++f) {
    const uint64_t at = (write + f) % kAudioSinkRingFrames;
    s.ring[2 * at] = frames[2 * f];
    s.ring[2 * at + 1] = frames[2 * f + 1];
  }
  s.writeAt.store(write + take, std::memory_order_release);
  if (take < count) s.overruns.fetch_add(count - take, std::memory_order_relaxed);
}

// SDL's audio thread: frames from the ring, silence for the rest.
void SDLCALL TakeFrames(void*, Uint8* stream, int length) {
  SinkState& s = Sink();
  auto* out = reinterpret_cast<int16_t*>(stream);
  const uint64_t wanted = static_cast<uint64_t>(std::max(length, 0)) / 4;
  const uint64_t read = s.readAt.load(std::memory_order_relaxed);
  const uint64_t write = s.writeAt.load(std::memory_order_acquire);
  const uint64_t take = std::min(wanted, write - read);
  for (uint64_t f = 0; f < take; ++f) {
    const uint64_t at = (read + f) % kAudioSinkRingFrames;
    out[2 * f] = s.ring[2 * at];
    out[2 * f + 1] = s.ring[2 * at + 1];
  }
  std::memset(out + 2 * take, 0, static_cast<size_t>((wanted - take) * 4));
  s.readAt.store(read + take, std::memory_order_release);
  s.played.fetch_add(take, std::memory_order_relaxed);
  if (take < wanted) s.underruns.fetch_add(wanted - take, std::memory_order_relaxed);
}

}  // namespace

bool OpenAudioSink() {
  SinkState& s = Sink();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.device) return true;
  if (IsFakeClock()) return false;
  if (!s.sdlStarted) {
    if (!SdlStart(SdlPart::kAudio)) return false;
    s.sdlStarted = true;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = static_cast<int>(kAudioMixRate);
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 1024;  // about 23 ms a callback
  want.callback = TakeFrames;
  s.device = SdlLib().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!s.device) {
    SdlStop(SdlPart::kAudio);
    s.sdlStarted = false;
    return false;
  }
  s.readAt = s.writeAt.load();
  s.played = 0;
  s.underruns = 0;
  s.overruns = 0;
  SetAudioMixSink(PutFrames);
  SdlLib().SDL_PauseAudioDevice(s.device, 0);
  return true;
}

void CloseAudioSink() {
  SinkState& s = Sink();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.device) return;
  SetAudioMixSink(nullptr);
  SdlLib().SDL_CloseAudioDevice(s.device);  // waits for the audio thread
  s.device = 0;
  SdlStop(SdlPart::kAudio);
  s.sdlStarted = false;
}

bool AudioSinkOpen() {
  SinkState& s = Sink();
  std::lock_guard<std::mutex> g(s.lock);
  return s.device != 0;
}

AudioSinkCounts GetAudioSinkCounts() {
  SinkState& s = Sink();
  return AudioSinkCounts{s.played.load(), s.underruns.load(), s.overruns.load()};
}

}  // namespace platform
