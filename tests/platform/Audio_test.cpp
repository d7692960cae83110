// The virtual output device and the stand-ins on it: Sleep and the fake
// clock, events and threads, waveOut streams, and the built-in "dsound.dll".
// Everything is stepped with the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/LowThread.h"
#include "platform/win/DirectSound.h"
#include "platform/win/Library.h"
#include "platform/win/Threads.h"
#include "platform/win/User.h"
#include "platform/win/WaveOut.h"

namespace {

// Tests the simulated output device and the Windows sound calls on top of it, with time moved by
// hand so that byte counts and positions come out exact. A typical test opens a voice, stream or
// buffer, starts it, advances the clock, and compares the voice's log or the mix with what should
// have been consumed. Device state outlives a single test, so the fixture resets it around each
// one. The resampling test measures tones through a spectrum of the mix, and the last test counts
// frames in file-level variables because its sink is a plain function.
WAVEFORMATEX AudioTestPcm(uint32_t rate, uint16_t bits, uint16_t channels) {
  uint16_t align = static_cast<uint16_t>(bits * channels / 8);
  return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

std::vector<uint8_t> AudioTestRamp(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  // Steps of 7 wrap at 256 and, 7 being odd, visit all 256 values before repeating, so a shifted
  // or swapped stretch shows up. Different seeds tell two buffers apart.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

class AudioTest : public testing::Test {
 protected:
  void SetUp() override {
    // The clock is faked before the resets so that the devices start again on fake time, at 1000
    // ms.
    platform::SetFakeClock(1000);
    platform::ResetAudioDevice();
    platform::ResetDirectSound();
  }
  void TearDown() override {
    // A forced open result left in place would make the next test's waveOutOpen fail too; the fake
    // clock goes last, after the devices that use it.
    platform::SetWaveOutOpenResult(MMSYSERR_NOERROR);
    platform::SetWaveOutPositionType(0);
    platform::ResetDirectSound();
    platform::ClearFakeClock();
  }
};

TEST_F(AudioTest, SleepWaitsForTheFakeClock) {
  std::atomic<int> woke{0};
  platform::LowThread t;
  ASSERT_TRUE(t.Start([&] {
    Sleep(250);
    woke = 1;
    Sleep(250);
    woke = 2;
  }));
  // The thread must already be asleep before time moves: if the clock advanced first, Sleep would
  // count its 250 ms from the later time and the checks would be off.
  ASSERT_TRUE(platform::WaitForFakeSleepers(1));
  platform::AdvanceFakeClock(249);
  EXPECT_TRUE(platform::WaitForFakeSleepers(1));  // not yet at its end
  EXPECT_EQ(woke, 0);
  // The 250th millisecond ends the first Sleep. Waiting for the next sleeper lets the thread store
  // 1 before woke is read.
  platform::AdvanceFakeClock(1);
  ASSERT_TRUE(platform::WaitForFakeSleepers(1));  // the second Sleep
  EXPECT_EQ(woke, 1);
  platform::AdvanceFakeClock(300);
  t.Join();
  EXPECT_EQ(woke, 2);
}

void AudioTestThreadBody(void* arg) {
  // Reads the handle through the caller's variable, so that variable must outlive the start of the
  // thread; the wait then keeps the thread running until the test sets the event.
  HANDLE event = *static_cast<HANDLE*>(arg);
  WaitForSingleObject(event, INFINITE);
}

TEST_F(AudioTest, EventsAndThreads) {
  // The second argument selects manual reset and the third the starting state: this one starts
  // unset and stays set once signalled, the next starts set and is cleared by the first wait that
  // succeeds.
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  ASSERT_NE(manual, 0u);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);  // reset by the wait
  uintptr_t thread = _beginthread(AudioTestThreadBody, 0, &manual);
  ASSERT_NE(thread, uintptr_t(-1));
  EXPECT_EQ(platform::RunningBeginThreads(), 1);
  EXPECT_NE(SetThreadPriority(static_cast<HANDLE>(thread), THREAD_PRIORITY_HIGHEST), 0);
  EXPECT_EQ(GetThreadPriority(static_cast<HANDLE>(thread)), THREAD_PRIORITY_HIGHEST);
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(thread), INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_EQ(platform::RunningBeginThreads(), 0);
  CloseHandle(static_cast<HANDLE>(thread));
  CloseHandle(manual);
  CloseHandle(automatic);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
}

// Two voices at different rates and gains land in the mix at the clock
// time they played; the WAV file holds the mix behind a PCM header.
TEST_F(AudioTest, VoicesAreLoggedAndMixed) {
  WAVEFORMATEX mono8 = AudioTestPcm(22050, 8, 1), stereo16 = AudioTestPcm(44100, 16, 2);
  platform::AudioVoiceId a = platform::AudioOpenVoice("test", mono8, nullptr, nullptr);
  platform::AudioVoiceId b = platform::AudioOpenVoice("test", stereo16, nullptr, nullptr);
  platform::AudioSetGains(a, 1.0f, 0.5f);
  platform::AudioStartClock(a);
  platform::AdvanceFakeClock(10);
  ASSERT_EQ(platform::AudioDueBytes(a), 220u);  // 220.5 frames: the half waits
  // Eight-bit PCM is unsigned around 128: (192 - 128) / 128 is half scale, so the left mix value
  // is 16384 and the right, at half gain, 8192.
  std::vector<uint8_t> loud(220, 0xC0);         // +0.5
  platform::AudioPlayed(a, loud.data(), 220);
  platform::AudioStartClock(b);      // starts at 10 ms: mix frame 441
  int16_t frame[2] = {-8192, 8192};  // -0.25, +0.25
  platform::AudioPlayed(b, reinterpret_cast<uint8_t*>(frame), 4);
  platform::AudioCloseVoice(a);
  platform::AudioCloseVoice(b);

  EXPECT_EQ(platform::AudioVoiceLog(a), loud);
  ASSERT_EQ(platform::AudioVoices().size(), 2u);
  EXPECT_FALSE(platform::AudioVoices()[0].open);
  std::vector<int16_t> mix = platform::AudioMix();
  // Voice b starts at mix frame 441 and adds one frame, so the mix ends after 442 frames of two
  // samples.
  ASSERT_EQ(mix.size(), 2u * 442);
  EXPECT_EQ(mix[0], 16384);        // a, left at full gain: its frames on every second mix frame
  EXPECT_EQ(mix[1], 8192);         // a, right at half gain
  // Each 22,050 Hz frame covers two mix frames: a's 220 frames sit at 0, 2, up to 438, and 437
  // falls midway between the last two.
  EXPECT_EQ(mix[2 * 437], 16384);  // between two of a's frames: the line between them
  EXPECT_EQ(mix[2 * 438], 16384);  // a's last frame
  EXPECT_EQ(mix[2 * 439], 0);      // the next frame has not played yet
  EXPECT_EQ(mix[2 * 441], -8192);
  EXPECT_EQ(mix[2 * 441 + 1], 8192);

  std::filesystem::path path = std::filesystem::temp_directory_path() / "kemra-audio-test.wav";
  ASSERT_TRUE(platform::WriteAudioMixWav(path.c_str()));
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  ASSERT_EQ(file.size(), 44u + 4 * 442);
  // The little-endian sizes follow from 442 frames of 4 bytes: the data holds 1768 (0x06E8) bytes,
  // and the RIFF size is 1812 - 8 = 1804 (0x070C). The byte rate is 44100 * 4 = 176400 (0x2B110).
  const uint8_t header[] = {'R',  'I', 'F', 'F', 0x0C, 0x07, 0,   0,   'W', 'A',  'V',  'E',  'f', 'm',  't',
                            ' ',  16,  0,   0,   0,    1,    0,   2,   0,   0x44, 0xAC, 0,    0,   0x10, 0xB1,
                            0x02, 0,   4,   0,   16,   0,    'd', 'a', 't', 'a',  0xE8, 0x06, 0,   0};
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 44), std::vector<uint8_t>(header, header + 44));
  EXPECT_EQ(file[44], 0x00);  // 16384, little-endian
  EXPECT_EQ(file[45], 0x40);
}

TEST_F(AudioTest, WaveOutPlaysHeadersInOrderAtTheFormatsRate) {
  WAVEFORMATEX f = AudioTestPcm(8000, 8, 1);  // 8 bytes a millisecond
  HWAVEOUT h = 0;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<uint8_t> a = AudioTestRamp(800, 1), b = AudioTestRamp(400, 99);
  // 800 bytes last 100 ms and the 400 of the second header 50 ms. Both headers and their data must
  // stay alive until the stream is done with them, as it holds pointers to them.
  WAVEHDR ha{reinterpret_cast<char*>(a.data()), 800, 0, 0, 0, 0, nullptr, 0};
  WAVEHDR hb{reinterpret_cast<char*>(b.data()), 400, 0, 0, 0, 0, nullptr, 0};
  EXPECT_EQ(waveOutWrite(h, &ha, sizeof ha), WAVERR_UNPREPARED);
  ASSERT_EQ(waveOutPrepareHeader(h, &ha, sizeof ha), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutPrepareHeader(h, &hb, sizeof hb), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(h, &ha, sizeof ha), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(h, &hb, sizeof hb), MMSYSERR_NOERROR);
  EXPECT_EQ(ha.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
  EXPECT_EQ(waveOutUnprepareHeader(h, &ha, sizeof ha), WAVERR_STILLPLAYING);

  platform::AdvanceFakeClock(100);  // 800 bytes: the first header is done
  EXPECT_EQ(ha.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_FALSE(hb.dwFlags & WHDR_DONE);
  ASSERT_EQ(waveOutPause(h), MMSYSERR_NOERROR);
  platform::AdvanceFakeClock(1000);
  MMTIME t{TIME_BYTES, {}};
  ASSERT_EQ(waveOutGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
  EXPECT_EQ(t.u.cb, 800u);  // paused: nothing more played
  ASSERT_EQ(waveOutRestart(h), MMSYSERR_NOERROR);
  // 25 ms add 200 bytes, making 1000: at one byte a sample that is also 1000 samples, and 1000 / 8
  // = 125 ms.
  platform::AdvanceFakeClock(25);
  const struct {
    uint32_t asked, answered, value;
  } positions[] = {
      {TIME_MS, TIME_MS, 125},
      {TIME_SAMPLES, TIME_SAMPLES, 1000},
      {TIME_BYTES, TIME_BYTES, 1000},
      {TIME_SMPTE, TIME_BYTES, 1000},  // not offered: answered in bytes
  };
  for (const auto& p : positions) {
    MMTIME m{p.asked, {}};
    ASSERT_EQ(waveOutGetPosition(h, &m, sizeof m), MMSYSERR_NOERROR);
    EXPECT_EQ(m.wType, p.answered) << p.asked;
    // The members of the MMTIME union share their storage, so reading cb gives the milliseconds or
    // samples as well.
    EXPECT_EQ(m.u.cb, p.value) << p.asked;
  }
  // The second header is half played and still queued, which is why closing is refused until the
  // reset.
  EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveOutSetVolume(h, 0x8000FFFF), MMSYSERR_NOERROR);
  platform::WaveOutState state;
  ASSERT_TRUE(platform::GetWaveOutState(h, &state));
  EXPECT_EQ(state.volume, 0x8000FFFFu);
  EXPECT_EQ(state.queued, 1u);
  // Reset gives the unfinished header back as done and sets the position to 0; state.voice,
  // fetched earlier, still finds the log afterwards.
  ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  EXPECT_TRUE(hb.dwFlags & WHDR_DONE);
  ASSERT_EQ(waveOutGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
  EXPECT_EQ(t.u.cb, 0u);

  std::vector<uint8_t> played = a;
  played.insert(played.end(), b.begin(), b.begin() + 200);
  EXPECT_EQ(platform::AudioVoiceLog(state.voice), played);
  EXPECT_EQ(waveOutUnprepareHeader(h, &ha, sizeof ha), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutReset(h), MMSYSERR_INVALHANDLE);
}

TEST_F(AudioTest, WaveOutRefusesWhatItCannotPlay) {
  HWAVEOUT h = 0;
  WAVEFORMATEX bad = AudioTestPcm(8000, 12, 1);
  EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &bad, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  WAVEFORMATEX f = AudioTestPcm(8000, 8, 1);
  EXPECT_EQ(waveOutOpen(&h, 3, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, 0x30000), MMSYSERR_NOTSUPPORTED);
  platform::SetWaveOutOpenResult(MMSYSERR_ERROR);
  EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_ERROR);
  EXPECT_EQ(h, 0u);
}

BOOL AudioTestCollectDevices(GUID* guid, const char* description, const char*, void* context) {
  auto* names = static_cast<std::vector<std::string>*>(context);
  names->push_back(std::string(guid ? "+" : "-") + description);
  // Returns FALSE once two names are stored, which ends the enumeration before the third device.
  return names->size() < 2;
}

LRESULT AudioTestWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

HWND AudioTestWindow() {
  WNDCLASSA c{};
  c.lpfnWndProc = AudioTestWindowProc;
  c.lpszClassName = "audiotestwindow";
  RegisterClassA(&c);  // once per process; later calls fail harmlessly
  return CreateWindowExA(0, "audiotestwindow", "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
}

TEST_F(AudioTest, DirectSoundIsABuiltInModule) {
  HMODULE data = LoadLibraryExA("DSOUND.DLL", 0, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, 0u);
  EXPECT_EQ(GetProcAddress(data, "DirectSoundCreate"), nullptr);  // data only
  FreeLibrary(data);
  HMODULE m = LoadLibraryA("dsound.dll");
  ASSERT_NE(m, 0u);
  auto enumerate = reinterpret_cast<DirectSoundEnumerateAProc>(GetProcAddress(m, "DirectSoundEnumerateA"));
  ASSERT_NE(enumerate, nullptr);
  EXPECT_EQ(GetProcAddress(m, "DirectSoundCaptureCreate"), nullptr);
  std::vector<std::string> names;
  platform::SetDirectSoundDevices(
      {{false, {}, "default", ""}, {true, {1, 2, 3, {}}, "one", "m"}, {true, {}, "two", ""}});
  EXPECT_EQ(enumerate(AudioTestCollectDevices, &names), DS_OK);
  EXPECT_EQ(names, (std::vector<std::string>{"-default", "+one"}));  // the callback ended it
  platform::SetDirectSoundExportMissing("DirectSoundCreate", true);
  EXPECT_EQ(GetProcAddress(m, "DirectSoundCreate"), nullptr);
  FreeLibrary(m);

  platform::SetDirectSoundAbsent(true);
  EXPECT_EQ(LoadLibraryA("dsound.dll"), 0u);
  EXPECT_EQ(LoadLibraryExA("dsound", 0, LOAD_LIBRARY_AS_DATAFILE), 0u);
}

// A secondary buffer's ring plays at its frequency; Lock gives two regions
// where the span wraps; each failure a test sets is answered.
TEST_F(AudioTest, DirectSoundRingPlaysAgainstTheClock) {
  HWND window = AudioTestWindow();
  HMODULE m = LoadLibraryA("dsound.dll");
  auto create = reinterpret_cast<DirectSoundCreateProc>(GetProcAddress(m, "DirectSoundCreate"));
  IDirectSound* ds = nullptr;
  ASSERT_EQ(create(nullptr, &ds, nullptr), DS_OK);
  DSBUFFERDESC primaryDesc{20, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
  IDirectSoundBuffer* primary = nullptr;
  EXPECT_EQ(ds->CreateSoundBuffer(&primaryDesc, &primary, nullptr), DSERR_INVALIDCALL);  // no level yet
  EXPECT_EQ(ds->SetCooperativeLevel(0, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
  ASSERT_EQ(ds->SetCooperativeLevel(window, DSSCL_PRIORITY), DS_OK);
  ASSERT_EQ(ds->CreateSoundBuffer(&primaryDesc, &primary, nullptr), DS_OK);
  WAVEFORMATEX f = AudioTestPcm(8000, 8, 1);
  ASSERT_EQ(primary->SetFormat(&f), DS_OK);
  platform::DirectSoundBufferState ps;
  ASSERT_TRUE(platform::GetDirectSoundPrimaryState(&ps));
  EXPECT_TRUE(ps.formatSet);
  EXPECT_EQ(ps.format.nSamplesPerSec, 8000u);

  DSBUFFERDESC desc{20, DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, 1000, 0, &f};
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
  std::vector<uint8_t> ring = AudioTestRamp(1000, 5);
  void *p1, *p2;
  uint32_t n1, n2;
  // The span of 1000 from offset 600 meets the ring's end after 400 bytes, and the other 600
  // continue at offset 0. The copies use the same offsets, so the buffer ends up equal to ring.
  ASSERT_EQ(b->Lock(600, 1000, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 400u);
  EXPECT_EQ(n2, 600u);
  memcpy(p1, ring.data() + 600, 400);
  memcpy(p2, ring.data(), 600);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  platform::AdvanceFakeClock(150);  // 1200 bytes: once round and 200 more
  uint32_t play = 0, write = 0, status = 0;
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 200u);
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  ASSERT_EQ(b->SetFrequency(16000), DS_OK);  // twice as fast
  // 25 ms at 16,000 bytes a second is 400 more bytes, moving the position from 200 to 600. The log
  // must then hold 1600 bytes: one full round and 600 of the next.
  platform::AdvanceFakeClock(25);
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 600u);
  platform::DirectSoundBufferState bs;
  ASSERT_TRUE(platform::GetDirectSoundBufferState(b, &bs));
  std::vector<uint8_t> played = ring;
  played.insert(played.end(), ring.begin(), ring.begin() + 600);
  EXPECT_EQ(platform::AudioVoiceLog(bs.voice), played);

  // Each entry pairs a step that can be made to fail with a call that reaches it. The lambdas
  // capture nothing, which is what lets them convert to the plain function pointer.
  const struct {
    platform::DirectSoundStep step;
    HRESULT (*call)(IDirectSound*, IDirectSoundBuffer*);
  } failures[] = {
      {platform::DirectSoundStep::Lock,
       [](IDirectSound*, IDirectSoundBuffer* x) {
         void *q1, *q2;
         uint32_t m1, m2;
         return x->Lock(0, 10, &q1, &m1, &q2, &m2, 0);
       }},
      {platform::DirectSoundStep::GetCurrentPosition,
       [](IDirectSound*, IDirectSoundBuffer* x) { return x->GetCurrentPosition(nullptr, nullptr); }},
      {platform::DirectSoundStep::Play,
       [](IDirectSound*, IDirectSoundBuffer* x) { return x->Play(0, 0, 1); }},
      {platform::DirectSoundStep::SetVolume,
       [](IDirectSound*, IDirectSoundBuffer* x) { return x->SetVolume(0); }},
      {platform::DirectSoundStep::SecondaryBuffer,
       [](IDirectSound* d, IDirectSoundBuffer*) {
         WAVEFORMATEX g = AudioTestPcm(8000, 8, 1);
         DSBUFFERDESC e{20, 0, 100, 0, &g};
         IDirectSoundBuffer* out = nullptr;
         HRESULT hr = d->CreateSoundBuffer(&e, &out, nullptr);
         // Released at once so that the buffer of the successful call isn't counted among the live
         // objects later.
         if (out) out->Release();
         return hr;
       }},
  };
  for (const auto& failure : failures) {
    platform::SetDirectSoundFailure(failure.step, true);
    // Failing HRESULTs are negative. The same call must work again once the switch is off, so a
    // failure leaves the buffer usable.
    EXPECT_LT(failure.call(ds, b), 0) << static_cast<int>(failure.step);
    platform::SetDirectSoundFailure(failure.step, false);
    EXPECT_EQ(failure.call(ds, b), DS_OK) << static_cast<int>(failure.step);
  }
  EXPECT_EQ(b->Release(), 0u);
  EXPECT_EQ(platform::DirectSoundObjectsAlive(), 2);  // the object and its primary buffer
  EXPECT_EQ(ds->Release(), 0u);                       // takes its buffers along
  EXPECT_EQ(platform::DirectSoundObjectsAlive(), 0);
  FreeLibrary(m);
  DestroyWindow(window);
}

// --- The mixer --------------------------------------------------------------------

// The power spectrum of n left samples of the mix from `from` on (Hann window):
// power per bin of 44,100 / n Hz.
std::vector<double> MixSpectrum(const std::vector<int16_t>& mix, size_t from, size_t n) {
  std::vector<double> power(n / 2);
  // A plain transform, n / 2 bins by n samples: at 4096 that is about 8.4 million steps a call.
  // The caller must make sure the mix holds from + n frames, since nothing here checks it.
  for (size_t k = 0; k < n / 2; ++k) {
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
      // The window fades both ends to zero; without it a tone between two bins would spread its
      // power far across the spectrum and spoil the comparison with the rest.
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / n);
      const double x = w * mix[2 * (from + i)];
      re += x * std::cos(2 * M_PI * k * i / n);
      im -= x * std::sin(2 * M_PI * k * i / n);
    }
    power[k] = re * re + im * im;
  }
  return power;
}

// The share of the power within 3 bins of the frequency, in dB below the rest.
double ToneAboveRest(const std::vector<double>& power, double hz, size_t n) {
  // For 1000 Hz and n = 4096, 92.88 rounds to bin 93, and bins 90 to 96 count as the tone.
  const long bin = std::lround(hz * n / platform::kAudioMixRate);
  double tone = 0, rest = 0;
  for (size_t k = 1; k < power.size(); ++k)
    (std::labs(static_cast<long>(k) - bin) <= 3 ? tone : rest) += power[k];
  return 10 * std::log10(tone / std::max(rest, 1e-30));
}

// A 1 kHz sine at each rate mixes to 1 kHz with everything else 30 dB down
// (held samples leave their images at the rate ± 1 kHz far louder); a voice
// played at twice its rate (the device's pitch) sounds at 2 kHz.
TEST_F(AudioTest, VoicesAreResampledByLinearInterpolation) {
  struct Case {
    uint32_t rate;
    double pitch, heard;
  };
  const Case cases[] = {
      {8000, 1, 1000}, {11025, 1, 1000}, {22050, 1, 1000}, {8000, 2, 2000}, {11025, 2, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz at pitch " << c.pitch);
    // Each case needs an empty mix, or the tones of earlier cases would be measured too.
    platform::ResetAudioDevice();
    platform::AudioVoiceId v =
        platform::AudioOpenVoice("test", AudioTestPcm(c.rate, 16, 1), nullptr, nullptr);
    platform::AudioSetRate(v, static_cast<uint32_t>(c.rate * c.pitch));
    platform::AudioStartClock(v);
    // Half a second of rate / 2 samples at two bytes each comes to rate bytes. At pitch 2 it lasts
    // a quarter of a second, about 11,025 mix frames, still more than the 4196 needed.
    std::vector<uint8_t> sine(c.rate);  // half a second
    for (uint32_t i = 0; i < c.rate / 2; ++i) {
      const int16_t s = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 1000.0 * i / c.rate)));
      sine[2 * i] = static_cast<uint8_t>(s & 0xFF);
      sine[2 * i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
    }
    platform::AudioPlayed(v, sine.data(), static_cast<uint32_t>(sine.size()));
    platform::AudioCloseVoice(v);
    const std::vector<int16_t> mix = platform::AudioMix();
    const size_t n = 4096;
    ASSERT_GE(mix.size() / 2, 100 + n);
    const std::vector<double> power = MixSpectrum(mix, 100, n);
    const size_t peak = std::max_element(power.begin() + 1, power.end()) - power.begin();
    // The tolerance is just over one bin, 44100 / 4096 = 10.8 Hz; bin 93 lies at 1001.3 Hz.
    EXPECT_NEAR(peak * double(platform::kAudioMixRate) / n, c.heard, 11.0);
    EXPECT_GE(ToneAboveRest(power, c.heard, n), 30.0);
  }
}

// Memory stays bounded: without capture the mix keeps nothing it has not
// been asked to; with capture at most three minutes.
TEST_F(AudioTest, MixKeepsThreeMinutesAtMost) {
  platform::AudioVoiceId v = platform::AudioOpenVoice("test", AudioTestPcm(44100, 16, 2), nullptr, nullptr);
  platform::AudioStartClock(v);
  std::vector<uint8_t> second(44100 * 4, 1);
  // 200 seconds, 20 past the limit of 180, so the excess must not show in the mix.
  for (int i = 0; i < 200; ++i) platform::AudioPlayed(v, second.data(), static_cast<uint32_t>(second.size()));
  platform::AudioCloseVoice(v);
  EXPECT_EQ(platform::AudioMix().size(), 2u * 44100 * 180);
}

// What the sink was handed: frames, and frames that are not silent.
uint64_t g_sinkFrames = 0, g_sinkHeard = 0;
void CountSinkFrames(const int16_t* frames, uint32_t count) {
  g_sinkFrames += count;
  // Looks at the left sample only; the test's data is 257 in both channels, so one is enough.
  for (uint32_t i = 0; i < count; ++i) g_sinkHeard += frames[2 * i] != 0 ? 1 : 0;
}

// With capture on and a sink open the mix goes on past three minutes: the
// sink hears every second of four minutes, and the mix keeps 90 seconds.
TEST_F(AudioTest, SinkHearsPastThreeMinutesWhileCapturing) {
  g_sinkFrames = g_sinkHeard = 0;
  platform::AudioVoiceId v = platform::AudioOpenVoice("test", AudioTestPcm(44100, 16, 2), nullptr, nullptr);
  platform::AudioStartClock(v);
  platform::SetAudioMixSink(&CountSinkFrames);
  std::vector<uint8_t> second(44100 * 4, 1);
  for (int i = 0; i < 240; ++i) {
    // A second of clock time, a second of sound, then the feed: the sink gets each second after
    // the voice has delivered it.
    platform::AdvanceFakeClock(1000);
    platform::AudioPlayed(v, second.data(), static_cast<uint32_t>(second.size()));
    platform::FeedAudioSink();
  }
  platform::SetAudioMixSink(nullptr);
  platform::AudioCloseVoice(v);
  EXPECT_EQ(g_sinkFrames, 240u * 44100);
  EXPECT_GE(g_sinkHeard, 239u * 44100);  // all but the voice's start
  // One second of slack over the 90, in samples of two channels.
  EXPECT_LE(platform::AudioMix().size(), 2u * 44100 * 91);
}

}  // namespace
