// The virtual output device's mixer: eight voices of one second each, at
// rates from 8000 to 44,100 Hz and with different gains, resampled by linear
// interpolation and summed into the 44,100-Hz stereo mix, against a plain
// loop that sums eight 44,100-Hz 16-bit stereo streams with clamping. Each
// iteration times both back to back in processor time (the machine may be
// busy with other work); the counters give ns per output frame and the
// ratio (mixer / plain sum).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "platform/AudioDevice.h"

namespace {

void BM_MixerVsPlainSum(benchmark::State& state) {
  const uint32_t rates[8] = {8000, 11025, 16000, 22050, 32000, 44100, 44100, 11025};
  std::vector<platform::AudioVoiceId> voices;
  std::vector<std::vector<uint8_t>> data;
  for (int v = 0; v < 8; ++v) {
    const uint32_t rate = rates[v];
    const uint16_t channels = v % 2 ? 2 : 1;
    WAVEFORMATEX f{
        WAVE_FORMAT_PCM, channels, rate, rate * 2u * channels, static_cast<uint16_t>(2 * channels), 16, 0};
    voices.push_back(platform::AudioOpenVoice("bench", f, nullptr, nullptr));
    platform::AudioSetGains(voices.back(), 0.1f * (v + 1), 0.05f * (8 - v));
    std::vector<uint8_t> bytes(size_t(rate) * 2 * channels);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + v);
    data.push_back(std::move(bytes));
  }
  // The plain sum's streams: eight seconds' worth of 44,100-Hz stereo frames.
  std::vector<std::vector<int16_t>> streams(8, std::vector<int16_t>(2 * 44100));
  for (int v = 0; v < 8; ++v)
    for (size_t i = 0; i < streams[v].size(); ++i) streams[v][i] = static_cast<int16_t>(i * 37 + v * 1000);
  std::vector<int16_t> out(2 * 44100);
  double mixSeconds = 0, sumSeconds = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    platform::ResetAudioDevice();
    platform::SetAudioCapture(false);
    for (platform::AudioVoiceId v : voices) platform::AudioStartClock(v);
    state.ResumeTiming();
    const std::clock_t t0 = std::clock();
    for (int v = 0; v < 8; ++v)
      platform::MixAudioFrames(voices[v], data[v].data(), static_cast<uint32_t>(data[v].size()));
    const std::clock_t t1 = std::clock();
    for (size_t i = 0; i < out.size(); ++i) {
      int32_t sum = 0;
      for (int v = 0; v < 8; ++v) sum += streams[v][i];
      out[i] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    const std::clock_t t2 = std::clock();
    mixSeconds += static_cast<double>(t1 - t0) / CLOCKS_PER_SEC;
    sumSeconds += static_cast<double>(t2 - t1) / CLOCKS_PER_SEC;
    frames += 44100;
  }
  for (platform::AudioVoiceId v : voices) platform::AudioCloseVoice(v);
  state.counters["mix_ns_per_frame"] = mixSeconds * 1e9 / std::max<int64_t>(frames, 1);
  state.counters["sum_ns_per_frame"] = sumSeconds * 1e9 / std::max<int64_t>(frames, 1);
  state.counters["ratio"] = sumSeconds > 0 ? mixSeconds / sumSeconds : 0;
}
BENCHMARK(BM_MixerVsPlainSum)->Unit(benchmark::kMillisecond);

}  // namespace
