// The virtual output device under the waveOut and DirectSound stand-ins.
// Each stream the stand-ins play is a voice of this device: the device
// counts the bytes due at the voice's rate against the clock (platform/
// Clock.h), and the stand-in hands it the bytes that play in that time. It
// keeps what every voice played (a byte log per voice) and mixes the voices:
// each resampled from its current rate to 44,100 Hz by linear interpolation,
// its gains applied, summed in float and clamped once to 16-bit stereo. Tests
// read the mix, it can be written as a WAV file for a person to hear, and a
// real-time sink (platform/AudioSink.h) plays it while one is open.
//
// Capture (logs and mix) is off until a test resets the device or the
// variable KEMRA_WAV_DIR names a folder; then each mix that holds sound is
// written there as kemra-mix-<process>-<n>.wav when the device is reset and
// when the process ends. A log keeps at most 16 MB, the mix three minutes
// (while a sink is open, the newest 90 seconds).
//
// The stand-ins and the device share one lock (AudioLock). A voice's owner
// gives a catch-up function, run under that lock, that plays what is due:
// after every change of the fake clock, every 10 ms while the real clock
// runs, and before the logs or the mix are read.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/WaveFormat.h"

namespace platform {

typedef uint32_t AudioVoiceId;  // 0 is none; ids are not reused within a process
constexpr uint32_t kAudioMixRate = 44100;

std::recursive_mutex& AudioLock();

// Opens a voice in the format (rate: frames a second until AudioSetRate);
// its clock stands still until AudioStartClock.
AudioVoiceId AudioOpenVoice(const char* kind, const WAVEFORMATEX& format, void (*catchUp)(void* owner),
                            void* owner);
// The voice plays no more; its log stays readable until the next reset.
void AudioCloseVoice(AudioVoiceId voice);
void AudioSetRate(AudioVoiceId voice, uint32_t framesPerSecond);
// Linear gains (1 is full) applied in the mix.
void AudioSetGains(AudioVoiceId voice, float left, float right);
// Time counts for the voice from now on, or no more.
void AudioStartClock(AudioVoiceId voice);
void AudioStopClock(AudioVoiceId voice);
// Bytes (whole frames) that became due since the clock started or since the
// last call; the owner plays them (AudioPlayed) or drops them.
uint32_t AudioDueBytes(AudioVoiceId voice);
// Bytes the voice plays now: appended to its log and mixed.
void AudioPlayed(AudioVoiceId voice, const uint8_t* bytes, uint32_t count);
// Runs every open voice's catch-up function.
void AudioCatchUp();

struct AudioVoiceInfo {
  AudioVoiceId id;
  std::string kind;  // "waveOut", "DirectSound"
  WAVEFORMATEX format;
  bool open;
};

// Forgets closed voices, empties the logs and the mix (the mix starts now)
// and turns capture on.
void ResetAudioDevice();
void SetAudioCapture(bool on);
// Voices in the order they were opened (closed ones until the next reset).
std::vector<AudioVoiceInfo> AudioVoices();
std::vector<uint8_t> AudioVoiceLog(AudioVoiceId voice);
// The mix: interleaved left and right samples at kAudioMixRate.
std::vector<int16_t> AudioMix();
// Writes the mix as a PCM WAV file (a Linux path); false when it cannot.
bool WriteAudioMixWav(const char* path);

// The real-time sink: while one is set (real clock only), the thread that
// keeps voices current hands it the mixed frames (interleaved left, right)
// up to the present every round; without capture the mix then forgets them,
// so it holds only the frames still being summed, and with capture it keeps
// the newest 90 seconds of them. Null removes it.
typedef void (*AudioSinkWriter)(const int16_t* frames, uint32_t count);
void SetAudioMixSink(AudioSinkWriter writer);
// One round of that thread now: the voices caught up, the sink handed the
// frames up to the present (under the fake clock too, which the thread
// leaves alone).
void FeedAudioSink();
// Mixes bytes of the voice at its rate and gains as AudioPlayed does,
// without a log (the mixer's benchmark).
void MixAudioFrames(AudioVoiceId voice, const uint8_t* bytes, uint32_t count);

}  // namespace platform

KEMRA_PLATFORM_API_END
