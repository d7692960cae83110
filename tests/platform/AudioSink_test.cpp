// The real-time sink through SDL's disk driver: what a person would hear
// reaches the file at the pace of a sound card, on the real clock.
#include "platform/AudioSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/Clock.h"

namespace {

// Half a second of 440 Hz at half scale, played as it falls due.
struct SinkTone {
  platform::AudioVoiceId voice = 0;
  std::vector<uint8_t> bytes;
  size_t at = 0;
};

void PlayToneDue(void* owner) {
  auto* t = static_cast<SinkTone*>(owner);
  uint32_t due = platform::AudioDueBytes(t->voice);
  const size_t take = std::min<size_t>(due, t->bytes.size() - t->at);
  if (take) platform::AudioPlayed(t->voice, t->bytes.data() + t->at, static_cast<uint32_t>(take));
  t->at += take;
}

TEST(AudioSinkTest, ToneReachesTheDiskDriverAtItsFrequencyAndLevel) {
  // The mix's timeline starts again on the real clock: a test before this
  // one may have started it on the fake clock.
  platform::ClearFakeClock();
  platform::ResetAudioDevice();
  // A file of this run's own: test runs of other build folders may play at once.
  const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "kemra-sink-test.raw";
  std::filesystem::remove(file);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  platform::SetAudioCapture(false);
  ASSERT_TRUE(platform::OpenAudioSink());
  EXPECT_TRUE(platform::AudioSinkOpen());

  SinkTone tone;
  tone.bytes.resize(44100 / 2 * 4);
  for (size_t i = 0; i < 44100 / 2; ++i) {
    const int16_t s = static_cast<int16_t>(std::lround(16384 * std::sin(2 * M_PI * 440.0 * i / 44100)));
    for (int c = 0; c < 2; ++c) {
      tone.bytes[4 * i + 2 * c] = static_cast<uint8_t>(s & 0xFF);
      tone.bytes[4 * i + 2 * c + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
    }
  }
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  tone.voice = platform::AudioOpenVoice("test", f, &PlayToneDue, &tone);
  platform::AudioStartClock(tone.voice);
  // A second of sound played takes the whole half-second tone through the
  // sink; a loaded machine may take longer to play it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do std::this_thread::sleep_for(std::chrono::milliseconds(50));
  while (platform::GetAudioSinkCounts().framesPlayed < 44100u && std::chrono::steady_clock::now() < deadline);
  platform::AudioCloseVoice(tone.voice);
  platform::CloseAudioSink();
  EXPECT_FALSE(platform::AudioSinkOpen());
  const platform::AudioSinkCounts counts = platform::GetAudioSinkCounts();
  EXPECT_GT(counts.framesPlayed, 44100u / 2);

  std::ifstream in(file, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  std::vector<int16_t> left(raw.size() / 4);
  for (size_t i = 0; i < left.size(); ++i)
    left[i] =
        static_cast<int16_t>(static_cast<uint8_t>(raw[4 * i]) | (static_cast<uint8_t>(raw[4 * i + 1]) << 8));
  // The tone: the stretch between the first and the last loud sample.
  size_t first = 0, last = 0;
  for (size_t i = 0; i < left.size(); ++i)
    if (std::abs(left[i]) > 8000) {
      if (!first) first = i;
      last = i;
    }
  ASSERT_GT(last, first + 44100 / 4) << "the tone did not arrive";
  // What arrived of it: silence the sink put in while its ring ran dry (a
  // loaded machine) is no part of the tone. Its level is its mean power.
  std::vector<double> heard;
  for (size_t i = first; i <= last; ++i)
    if (left[i] != 0 || (i > 0 && left[i - 1] != 0 && i + 1 < left.size() && left[i + 1] != 0))
      heard.push_back(left[i]);
  ASSERT_GT(heard.size(), 44100u / 4);
  // A ring that overran drops frames, so the wave jumps where they went.
  // Three samples in a row of one sine satisfy x[n] = c x[n-1] - x[n-2]
  // with c = 2 cos(2 pi f / 44100), to within the rounding of the samples
  // (a few steps): a step from that beyond kBreak marks a jump, however
  // small the jump in level, and the frequency is the c that best fits the
  // triples between the jumps (least squares), however short the stretches
  // a loaded machine left. kBreak lets the fit through for any tone within
  // some 200 Hz of 440 and finds a dropped stretch that turns the phase by
  // more than a few hundredths of a period.
  constexpr double kBreak = 64;
  const double expected = 2 * std::cos(2 * M_PI * 440.0 / 44100);
  double across = 0, along = 0;
  size_t fitted = 0;
  for (size_t i = 2; i < heard.size(); ++i) {
    if (std::abs(heard[i] - expected * heard[i - 1] + heard[i - 2]) > kBreak) continue;
    across += heard[i - 1] * (heard[i] + heard[i - 2]);
    along += heard[i - 1] * heard[i - 1];
    ++fitted;
  }
  ASSERT_GT(fitted, 44100u / 4) << "the tone arrived broken throughout";
  const double hz = std::acos(std::clamp(across / along / 2, -1.0, 1.0)) * 44100 / (2 * M_PI);
  EXPECT_NEAR(hz, 440.0, 2.0);
  double power = 0;
  for (double x : heard) power += x * x;
  const double rms = std::sqrt(power / static_cast<double>(heard.size()));
  const double db = 20 * std::log10(rms / (16384 / std::sqrt(2.0)));
  EXPECT_NEAR(db, 0.0, 1.0);
  std::printf("sink: %llu frames played, %llu silent (underrun), %llu dropped (overrun)\n",
              static_cast<unsigned long long>(counts.framesPlayed),
              static_cast<unsigned long long>(counts.underrunFrames),
              static_cast<unsigned long long>(counts.overrunFrames));
}

}  // namespace
