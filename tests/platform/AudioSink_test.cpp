// The real-time sink through SDL's disk driver: what a person would hear
// reaches the file at the pace of a sound card, on the real clock.
#include "platform/AudioSink.h"

#include <gtest/gtest.h>

#include <cmath>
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
  platform::ClearFakeClock();
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "kemra-sink-test.raw";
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
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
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
    left[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[4 * i]) | (static_cast<uint8_t>(raw[4 * i + 1]) << 8));
  // The tone: the stretch between the first and the last loud sample.
  size_t first = 0, last = 0;
  for (size_t i = 0; i < left.size(); ++i)
    if (std::abs(left[i]) > 8000) {
      if (!first) first = i;
      last = i;
    }
  ASSERT_GT(last, first + 44100 / 4) << "the tone did not arrive";
  // Whole periods inside it: the frequency from the rising zero crossings,
  // the level from the mean power.
  size_t crossings = 0, firstCrossing = 0, lastCrossing = 0;
  for (size_t i = first + 1; i <= last; ++i)
    if (left[i - 1] < 0 && left[i] >= 0) {
      if (!crossings) firstCrossing = i;
      lastCrossing = i;
      ++crossings;
    }
  ASSERT_GT(crossings, 100u);
  const double hz = (crossings - 1) * 44100.0 / static_cast<double>(lastCrossing - firstCrossing);
  EXPECT_NEAR(hz, 440.0, 1.0);
  double power = 0;
  for (size_t i = firstCrossing; i < lastCrossing; ++i) power += double(left[i]) * left[i];
  const double rms = std::sqrt(power / static_cast<double>(lastCrossing - firstCrossing));
  const double db = 20 * std::log10(rms / (16384 / std::sqrt(2.0)));
  EXPECT_NEAR(db, 0.0, 1.0);
}

}  // namespace
