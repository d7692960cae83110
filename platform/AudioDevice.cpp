// The virtual output device: voices with a clock each, byte logs, the float
// mix and its WAV file, and the thread that keeps voices current while the
// real clock runs.
#include "platform/AudioDevice.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "platform/Clock.h"

namespace platform {
namespace {

constexpr size_t kMaxLogBytes = size_t(16) << 20;
constexpr size_t kMaxMixFrames = size_t(kAudioMixRate) * 180;

struct AudioVoice {
  AudioVoiceInfo info;
  void (*catchUp)(void*) = nullptr;
  void* owner = nullptr;
  uint32_t rate = 0;  // frames a second
  bool running = false;
  uint32_t lastMs = 0;                // clock reading of the last count
  uint64_t carry = 0;                 // frame fraction left over, in 1/1000 frames
  double mixCursor = 0;               // mix frame (from the mix's start) where the last frame went
  float lastLeft = 0, lastRight = 0;  // that frame, the start of the next stretch
  float gainLeft = 1, gainRight = 1;
  std::vector<uint8_t> log;
};

struct AudioState {
  std::recursive_mutex lock;
  std::map<AudioVoiceId, AudioVoice> voices;
  AudioVoiceId nextId = 1;
  bool capture = false;
  uint32_t mixStartMs = 0;
  std::vector<float> mix;  // interleaved left, right, from frame mixBase on
  uint64_t mixBase = 0;    // mix frame (from the mix's start) of mix[0]
  // The real-time sink: the mix's frames up to the present go to it.
  AudioSinkWriter sink = nullptr;
  uint64_t sinkFrame = 0;  // the next mix frame the sink gets
  std::string wavDir;
  int wavCount = 0;
  // The pump for the real clock.
  std::thread pump;
  std::mutex pumpLock;
  std::condition_variable pumpWake;
  bool pumpStop = false;

  AudioState() {
    const char* dir = getenv("KEMRA_WAV_DIR");
    if (dir && *dir) {
      wavDir = dir;
      capture = true;
    }
    mixStartMs = timeGetTime();
    AddFakeClockListener(&AudioCatchUp);
  }
  ~AudioState() {
    {
      std::lock_guard<std::mutex> g(pumpLock);
      pumpStop = true;
    }
    pumpWake.notify_all();
    if (pump.joinable()) pump.join();
    std::lock_guard<std::recursive_mutex> g(lock);
    // The stand-ins' own state may be gone by now: nothing is caught up.
    for (auto& [id, v] : voices) v.catchUp = nullptr;
    WriteWavIfWanted();
  }

  void WriteWavIfWanted() {
    if (wavDir.empty() || mix.empty()) return;
    std::string path =
        wavDir + "/kemra-mix-" + std::to_string(getpid()) + "-" + std::to_string(++wavCount) + ".wav";
    WriteAudioMixWav(path.c_str());
  }

  // Hands the sink the frames before the present (every voice has caught
  // up to it) and, without capture, forgets them: the mix then holds only
  // the frames still being summed.
  void FeedSink() {
    std::lock_guard<std::recursive_mutex> g(lock);
    if (!sink) return;
    const uint64_t now =
        static_cast<uint64_t>(static_cast<uint32_t>(timeGetTime() - mixStartMs)) * kAudioMixRate / 1000;
    if (sinkFrame < mixBase) sinkFrame = mixBase;
    if (now <= sinkFrame) return;
    const uint64_t count = now - sinkFrame;
    std::vector<int16_t> frames(2 * count, 0);
    for (uint64_t f = 0; f < count; ++f) {
      const uint64_t at = sinkFrame + f - mixBase;
      if (2 * at + 1 < mix.size()) {
        frames[2 * f] = ToInt16(mix[2 * at]);
        frames[2 * f + 1] = ToInt16(mix[2 * at + 1]);
      }
    }
    sink(frames.data(), static_cast<uint32_t>(count));
    sinkFrame = now;
    // Without capture the frames handed over go at once. With capture the
    // mix keeps the newest half of its three minutes: a mix that only grew
    // would reach its end after three minutes, and from then on nothing
    // more would be mixed for the sink either.
    const uint64_t handed = now - mixBase;
    const uint64_t keep = capture ? kMaxMixFrames / 2 : 0;
    if (handed > keep) {
      const uint64_t drop = std::min<uint64_t>(handed - keep, mix.size() / 2);
      mix.erase(mix.begin(), mix.begin() + static_cast<std::ptrdiff_t>(2 * drop));
      mixBase += drop;
    }
  }

  static int16_t ToInt16(float v) {
    return static_cast<int16_t>(std::lround(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)));
  }

  void StartPumpIfNeeded() {
    if (pump.joinable()) return;
    pump = std::thread([this] {
      std::unique_lock<std::mutex> g(pumpLock);
      while (!pumpStop) {
        pumpWake.wait_for(g, std::chrono::milliseconds(10));
        if (pumpStop) break;
        g.unlock();
        try {
          if (!IsFakeClock()) {
            AudioCatchUp();
            FeedSink();
          }
        } catch (...) {
          // Nothing leaves the thread; the next round tries again.
        }
        g.lock();
      }
    });
  }
};

AudioState& AudioStateOf() {
  static AudioState state;
  return state;
}

AudioVoice* FindAudioVoice(AudioVoiceId id) {
  auto it = AudioStateOf().voices.find(id);
  return it == AudioStateOf().voices.end() || !it->second.info.open ? nullptr : &it->second;
}

// A frame of the voice's bytes as floats in -1..1.
void FrameToFloats(const WAVEFORMATEX& f, const uint8_t* p, float* left, float* right) {
  auto sample = [&](int channel) {
    if (f.wBitsPerSample == 8) return (static_cast<float>(p[channel]) - 128.0f) / 128.0f;
    int16_t s = static_cast<int16_t>(p[2 * channel] | p[2 * channel + 1] << 8);
    return static_cast<float>(s) / 32768.0f;
  };
  *left = sample(0);
  *right = f.nChannels == 2 ? sample(1) : *left;
}

// One frame of the voice's bytes as floats in -1..1.
template <int Bits, int Channels>
inline void ReadFrame(const uint8_t* p, float* left, float* right) {
  if constexpr (Bits == 8) {
    *left = (static_cast<float>(p[0]) - 128.0f) * (1.0f / 128.0f);
    *right = Channels == 2 ? (static_cast<float>(p[1]) - 128.0f) * (1.0f / 128.0f) : *left;
  } else {
    *left = static_cast<float>(static_cast<int16_t>(p[0] | p[1] << 8)) * (1.0f / 32768.0f);
    *right = Channels == 2 ? static_cast<float>(static_cast<int16_t>(p[2] | p[3] << 8)) * (1.0f / 32768.0f)
                           : *left;
  }
}

// The whole part of a cursor (a cursor lies at -step at the least).
inline int64_t FloorOf(double x) {
  const int64_t i = static_cast<int64_t>(x);
  return static_cast<double>(i) > x ? i - 1 : i;
}

// Four voice frames as floats in -1..1, left and right channels apart, read
// as ReadFrame reads them (the conversions are exact, so lanes and single
// frames agree to the bit).
typedef float AudioFloat4 __attribute__((vector_size(16)));
typedef int32_t AudioInt4 __attribute__((vector_size(16)));
template <int Bits, int Channels>
inline void ReadFrames4(const uint8_t* p, AudioFloat4* left, AudioFloat4* right) {
  AudioInt4 l, r;
  if constexpr (Bits == 8) {
    l = AudioInt4{p[0], p[Channels], p[2 * Channels], p[3 * Channels]} - 128;
    r = Channels == 2 ? AudioInt4{p[1], p[3], p[5], p[7]} - 128 : l;
    *left = __builtin_convertvector(l, AudioFloat4) * (1.0f / 128.0f);
    *right = Channels == 2 ? __builtin_convertvector(r, AudioFloat4) * (1.0f / 128.0f) : *left;
  } else if constexpr (Channels == 2) {
    AudioInt4 w;
    std::memcpy(&w, p, sizeof w);  // each word: left in the low half, right in the high half
    *left = __builtin_convertvector((w << 16) >> 16, AudioFloat4) * (1.0f / 32768.0f);
    *right = __builtin_convertvector(w >> 16, AudioFloat4) * (1.0f / 32768.0f);
  } else {
    int16_t s[4];
    std::memcpy(s, p, sizeof s);
    l = AudioInt4{s[0], s[1], s[2], s[3]};
    *left = __builtin_convertvector(l, AudioFloat4) * (1.0f / 32768.0f);
    *right = *left;
  }
}

// The mix-rate loop of MixRun four frames at a time: frames n from `n` on
// (while four remain before hi) add lastFrame x gain + (frame - lastFrame) x
// gain x t to their mix frames, lane for lane the operations of the single
// loop. Answers the first frame left to that loop; *lastLeft and *lastRight
// become the last frame taken.
template <int Bits, int Channels>
int64_t MixRunAtMixRate(const uint8_t* bytes, int64_t n, int64_t hi, float* out, float t, float gainLeft,
                        float gainRight, float* lastLeft, float* lastRight) {
  constexpr int kAlign = Bits / 8 * Channels;
  if (hi - n < 4) return n;
  AudioFloat4 prevLeft = {0, 0, 0, *lastLeft}, prevRight = {0, 0, 0, *lastRight};
  for (; hi - n >= 4; n += 4, out += 8) {
    AudioFloat4 left, right;
    ReadFrames4<Bits, Channels>(bytes + n * kAlign, &left, &right);
    const AudioFloat4 beforeLeft = __builtin_shufflevector(prevLeft, left, 3, 4, 5, 6);
    const AudioFloat4 beforeRight = __builtin_shufflevector(prevRight, right, 3, 4, 5, 6);
    const AudioFloat4 valueLeft = beforeLeft * gainLeft + (left - beforeLeft) * gainLeft * t;
    const AudioFloat4 valueRight = beforeRight * gainRight + (right - beforeRight) * gainRight * t;
    AudioFloat4 low, high;
    std::memcpy(&low, out, sizeof low);
    std::memcpy(&high, out + 4, sizeof high);
    low += __builtin_shufflevector(valueLeft, valueRight, 0, 4, 1, 5);
    high += __builtin_shufflevector(valueLeft, valueRight, 2, 6, 3, 7);
    std::memcpy(out, &low, sizeof low);
    std::memcpy(out + 4, &high, sizeof high);
    prevLeft = left;
    prevRight = right;
  }
  *lastLeft = prevLeft[3];
  *lastRight = prevRight[3];
  return n;
}

// Each frame of the voice lands `step` mix frames after the one before; the
// mix frames between two of them get the straight line from the earlier
// frame to the later one (linear interpolation), with the voice's gains.
template <int Bits, int Channels>
void MixRun(AudioVoice& v, const uint8_t* bytes, uint64_t frames, double step, double limit) {
  AudioState& s = AudioStateOf();
  constexpr int kAlign = Bits / 8 * Channels;
  const int64_t base = static_cast<int64_t>(s.mixBase);
  const int64_t top = FloorOf(limit - 1);
  const int64_t end = std::min(FloorOf(v.mixCursor + static_cast<double>(frames) * step), top);
  if (end >= base && s.mix.size() < 2 * static_cast<size_t>(end - base + 1))
    s.mix.resize(2 * static_cast<size_t>(end - base + 1), 0.0f);
  float* mix = s.mix.data();
  const float gainLeft = v.gainLeft, gainRight = v.gainRight;
  const double inverse = 1.0 / step;
  const float dt = static_cast<float>(inverse);
  double from = v.mixCursor;
  float lastLeft = v.lastLeft, lastRight = v.lastRight;
  if (step == 1.0 && frames > 0) {
    // A voice at the mix rate: frame n lands on mix frame f0 + 1 + n, every
    // one at the same fraction t of the line from the frame before it.
    const int64_t f0 = FloorOf(from);
    const float t = static_cast<float>((static_cast<double>(f0 + 1) - from) * inverse);
    const int64_t lo = std::max<int64_t>(0, base - f0 - 1);
    const int64_t hi = std::min<int64_t>(static_cast<int64_t>(frames), top - f0);
    if (lo > 0 && lo <= static_cast<int64_t>(frames))
      ReadFrame<Bits, Channels>(bytes + (lo - 1) * kAlign, &lastLeft, &lastRight);
    float* out = lo < hi ? mix + 2 * (f0 + 1 + lo - base) : nullptr;
    int64_t n = lo;
    if (lo < hi)
      n = MixRunAtMixRate<Bits, Channels>(bytes, lo, hi, out, t, gainLeft, gainRight, &lastLeft, &lastRight);
    out += 2 * (n - lo);
    for (; n < hi; ++n, out += 2) {
      float left, right;
      ReadFrame<Bits, Channels>(bytes + n * kAlign, &left, &right);
      const float baseLeft = lastLeft * gainLeft, baseRight = lastRight * gainRight;
      const float slopeLeft = (left - lastLeft) * gainLeft, slopeRight = (right - lastRight) * gainRight;
      out[0] += baseLeft + slopeLeft * t;
      out[1] += baseRight + slopeRight * t;
      lastLeft = left;
      lastRight = right;
    }
    ReadFrame<Bits, Channels>(bytes + (frames - 1) * kAlign, &lastLeft, &lastRight);
    v.mixCursor = from + static_cast<double>(frames);
    v.lastLeft = lastLeft;
    v.lastRight = lastRight;
    return;
  }
  // The last mix frame a stretch may reach: within the limit and the mix's
  // floats (a sum of steps may end a little past the product `end` is).
  const int64_t last = std::min(top, base + static_cast<int64_t>(s.mix.size() / 2) - 1);
  int64_t floorFrom = FloorOf(from);
  // Mix frames i with from < i <= to, the stretch of a voice frame, get the
  // line from the frame before to this one at (i - from) / step.
  auto stretch = [&](int64_t first, int64_t stop, float left, float right) {
    if (first > stop) return;
    float* out = mix + 2 * (first - base);
    float t = static_cast<float>((static_cast<double>(first) - from) * inverse);
    const float baseLeft = lastLeft * gainLeft, baseRight = lastRight * gainRight;
    const float slopeLeft = (left - lastLeft) * gainLeft, slopeRight = (right - lastRight) * gainRight;
    for (int64_t i = first; i <= stop; ++i, out += 2, t += dt) {
      out[0] += baseLeft + slopeLeft * t;
      out[1] += baseRight + slopeRight * t;
    }
  };
  uint64_t n = 0;
  // Frames whose stretch may begin before the mix's first frame, or before
  // 0, where the floor is not the truncation.
  for (; n < frames && !(from >= 0 && floorFrom + 1 >= base); ++n) {
    float left, right;
    ReadFrame<Bits, Channels>(bytes + n * kAlign, &left, &right);
    const double to = from + step;
    const int64_t floorTo = FloorOf(to);
    const int64_t first = std::max(floorFrom + 1, base);
    stretch(first, std::min(floorTo, last), left, right);
    floorFrom = floorTo;
    from = to;
    lastLeft = left;
    lastRight = right;
  }
  // From then on while the stretch ends within the mix: to < last + 1.
  const double lastEnd = static_cast<double>(last + 1);
  for (; n < frames; ++n) {
    float left, right;
    ReadFrame<Bits, Channels>(bytes + n * kAlign, &left, &right);
    const double to = from + step;
    if (!(to < lastEnd)) break;
    const int64_t floorTo = static_cast<int64_t>(to);
    stretch(floorFrom + 1, floorTo, left, right);
    floorFrom = floorTo;
    from = to;
    lastLeft = left;
    lastRight = right;
  }
  // The frames at the mix's end.
  for (; n < frames; ++n) {
    float left, right;
    ReadFrame<Bits, Channels>(bytes + n * kAlign, &left, &right);
    const double to = from + step;
    const int64_t floorTo = FloorOf(to);
    const int64_t first = std::max(floorFrom + 1, base);
    stretch(first, std::min(floorTo, last), left, right);
    floorFrom = floorTo;
    from = to;
    lastLeft = left;
    lastRight = right;
  }
  v.mixCursor = from;
  v.lastLeft = lastLeft;
  v.lastRight = lastRight;
}

void MixFrames(AudioVoice& v, const uint8_t* bytes, uint32_t count) {
  AudioState& s = AudioStateOf();
  const WAVEFORMATEX& f = v.info.format;
  if (f.nBlockAlign == 0) return;
  const double step = static_cast<double>(kAudioMixRate) / std::max<uint32_t>(v.rate, 1);
  const double limit = static_cast<double>(s.mixBase + kMaxMixFrames);
  const uint64_t frames = count / f.nBlockAlign;
  // Frames that land past the mix's end only move the cursor: a voice that
  // plays hours at once (a clock that jumped) costs no time.
  const double room = std::max(0.0, limit - v.mixCursor);
  const uint64_t mixed = std::min<uint64_t>(frames, static_cast<uint64_t>(std::min(room / step, 1e15)) + 2);
  const bool wide = f.wBitsPerSample == 16, stereo = f.nChannels == 2;
  if (f.nBlockAlign != (wide ? 2 : 1) * (stereo ? 2 : 1)) return;  // a format the voices never have
  if (wide)
    stereo ? MixRun<16, 2>(v, bytes, mixed, step, limit) : MixRun<16, 1>(v, bytes, mixed, step, limit);
  else
    stereo ? MixRun<8, 2>(v, bytes, mixed, step, limit) : MixRun<8, 1>(v, bytes, mixed, step, limit);
  if (mixed < frames) {
    v.mixCursor += static_cast<double>(frames - mixed) * step;
    FrameToFloats(f, bytes + (frames - 1) * f.nBlockAlign, &v.lastLeft, &v.lastRight);
  }
}

void PutWavLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::recursive_mutex& AudioLock() { return AudioStateOf().lock; }

AudioVoiceId AudioOpenVoice(const char* kind, const WAVEFORMATEX& format, void (*catchUp)(void*),
                            void* owner) {
  AudioState& s = AudioStateOf();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  AudioVoiceId id = s.nextId++;
  AudioVoice& v = s.voices[id];
  v.info = AudioVoiceInfo{id, kind ? kind : "", format, true};
  v.catchUp = catchUp;
  v.owner = owner;
  v.rate = format.nSamplesPerSec;
  s.StartPumpIfNeeded();
  return id;
}

void AudioCloseVoice(AudioVoiceId id) {
  AudioState& s = AudioStateOf();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  AudioVoice* v = FindAudioVoice(id);
  if (!v) return;
  v->info.open = false;
  v->catchUp = nullptr;
  v->owner = nullptr;
  if (!s.capture) s.voices.erase(id);
}

void AudioSetRate(AudioVoiceId id, uint32_t framesPerSecond) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  if (AudioVoice* v = FindAudioVoice(id)) v->rate = framesPerSecond;
}

void AudioSetGains(AudioVoiceId id, float left, float right) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  if (AudioVoice* v = FindAudioVoice(id)) {
    v->gainLeft = left;
    v->gainRight = right;
  }
}

void AudioStartClock(AudioVoiceId id) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  AudioVoice* v = FindAudioVoice(id);
  if (!v || v->running) return;
  v->running = true;
  v->lastMs = timeGetTime();
  v->carry = 0;
  // The first frame lands on the present mix frame.
  v->mixCursor = static_cast<double>(v->lastMs - AudioStateOf().mixStartMs) * kAudioMixRate / 1000.0 -
                 static_cast<double>(kAudioMixRate) / std::max<uint32_t>(v->rate, 1);
  v->lastLeft = v->lastRight = 0.0f;
}

void AudioStopClock(AudioVoiceId id) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  if (AudioVoice* v = FindAudioVoice(id)) v->running = false;
}

uint32_t AudioDueBytes(AudioVoiceId id) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  AudioVoice* v = FindAudioVoice(id);
  if (!v || !v->running) return 0;
  uint32_t now = timeGetTime();
  uint64_t units = static_cast<uint64_t>(now - v->lastMs) * v->rate + v->carry;  // 1/1000 frames
  v->lastMs = now;
  v->carry = units % 1000;
  uint64_t bytes = units / 1000 * v->info.format.nBlockAlign;
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, 0x7FFFFFFF));
}

void AudioPlayed(AudioVoiceId id, const uint8_t* bytes, uint32_t count) {
  AudioState& s = AudioStateOf();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  AudioVoice* v = FindAudioVoice(id);
  if (!v || (!s.capture && !s.sink) || count == 0) return;
  if (s.capture) {
    size_t keep = std::min<size_t>(count, kMaxLogBytes - std::min(kMaxLogBytes, v->log.size()));
    v->log.insert(v->log.end(), bytes, bytes + keep);
  }
  MixFrames(*v, bytes, count);
}

void AudioCatchUp() {
  AudioState& s = AudioStateOf();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  std::vector<std::pair<void (*)(void*), void*>> due;
  for (auto& [id, v] : s.voices)
    if (v.info.open && v.catchUp) due.emplace_back(v.catchUp, v.owner);
  for (auto& [fn, owner] : due) fn(owner);
}

void ResetAudioDevice() {
  AudioState& s = AudioStateOf();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  AudioCatchUp();
  s.WriteWavIfWanted();
  for (auto it = s.voices.begin(); it != s.voices.end();) {
    if (!it->second.info.open) {
      it = s.voices.erase(it);
      continue;
    }
    it->second.log.clear();
    ++it;
  }
  s.mix.clear();
  s.mixBase = 0;
  s.sinkFrame = 0;
  s.mixStartMs = timeGetTime();
  for (auto& [id, v] : s.voices)
    if (v.running) v.mixCursor = -static_cast<double>(kAudioMixRate) / std::max<uint32_t>(v.rate, 1);
  s.capture = true;
}

void SetAudioCapture(bool on) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  AudioStateOf().capture = on;
}

std::vector<AudioVoiceInfo> AudioVoices() {
  AudioState& s = AudioStateOf();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  std::vector<AudioVoiceInfo> out;
  for (auto& [id, v] : s.voices) out.push_back(v.info);
  return out;
}

std::vector<uint8_t> AudioVoiceLog(AudioVoiceId id) {
  AudioState& s = AudioStateOf();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  AudioCatchUp();
  auto it = s.voices.find(id);
  return it == s.voices.end() ? std::vector<uint8_t>{} : it->second.log;
}

std::vector<int16_t> AudioMix() {
  AudioState& s = AudioStateOf();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  AudioCatchUp();
  std::vector<int16_t> out(s.mix.size());
  for (size_t i = 0; i < s.mix.size(); ++i) out[i] = AudioState::ToInt16(s.mix[i]);
  return out;
}

void SetAudioMixSink(AudioSinkWriter writer) {
  AudioState& s = AudioStateOf();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.sink = writer;
  s.sinkFrame =
      static_cast<uint64_t>(static_cast<uint32_t>(timeGetTime() - s.mixStartMs)) * kAudioMixRate / 1000;
  if (writer) s.StartPumpIfNeeded();
}

void FeedAudioSink() {
  AudioCatchUp();
  AudioStateOf().FeedSink();
}

void MixAudioFrames(AudioVoiceId voice, const uint8_t* bytes, uint32_t count) {
  std::lock_guard<std::recursive_mutex> g(AudioLock());
  if (AudioVoice* v = FindAudioVoice(voice)) MixFrames(*v, bytes, count);
}

bool WriteAudioMixWav(const char* path) {
  std::vector<int16_t> mix = AudioMix();
  uint32_t dataBytes = static_cast<uint32_t>(mix.size() * 2);
  std::vector<uint8_t> file;
  file.reserve(44 + dataBytes);
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(t[i]));
  };
  tag("RIFF");
  PutWavLE(file, 36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  PutWavLE(file, 16, 4);
  PutWavLE(file, WAVE_FORMAT_PCM, 2);
  PutWavLE(file, 2, 2);  // channels
  PutWavLE(file, kAudioMixRate, 4);
  PutWavLE(file, kAudioMixRate * 4, 4);  // bytes a second
  PutWavLE(file, 4, 2);                  // block align
  PutWavLE(file, 16, 2);                 // bits
  tag("data");
  PutWavLE(file, dataBytes, 4);
  for (int16_t sample : mix) PutWavLE(file, static_cast<uint16_t>(sample), 2);
  FILE* out = path ? fopen(path, "wb") : nullptr;
  if (!out) return false;
  bool ok = fwrite(file.data(), 1, file.size(), out) == file.size();
  return fclose(out) == 0 && ok;
}

}  // namespace platform
