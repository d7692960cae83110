// The content road of sound and cue tracks: the sample's turning track made
// through the transform track unit gets, as the tool adds tracks, a sound
// track whose keys at 0 and 1.5 seconds play a sox tone
// (tests/data/sound/tone8_mono.wav: 0.1 s of 440 Hz and 660 Hz at 11025
// samples a second) and a cue track whose cue at 1 second tells the page
// "CueAtOne". The behaviour is saved as a ".bvr" file, read back into the
// built sample world's package in place of the sample's turning track (the
// sample cube's script attaches the track at its first update) and played
// by kemra-play with the mix captured (--wav). The mix is measured by
// tone_onsets.py, which reads the WAV file with Python's own reader. It is
// kept for a person to listen to as mix.wav where the pictures go
// ($KEMRA_PNG_DIR, else SoundCueContentRoad in the tests' temporary folder).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/picture/PngWriter.h"
#include "core/scene/behaviors/BeCue.h"
#include "core/scene/behaviors/BeSound.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/sound/Sound.h"
#include "frame/ContentRoad.h"
#include "frame/auBeCue.h"
#include "frame/auBeSound.h"
#include "frame/auBeXform.h"
#include "support/PlayFrames.h"

namespace sound_cue_content_road_test {

using namespace content_road;

// The sample's turning track: a time base of 4 seconds, turns about y
// after a tilt of -25 degrees about x.
constexpr REAL kTimeBase = 4.0f;
constexpr REAL kTilt = -25.0f;
constexpr REAL kTurns[][2] = {{0.0f, 0.0f}, {0.25f, 90.0f}, {0.5f, 180.0f}, {0.75f, 270.0f}, {1.0f, 360.0f}};

// The sound keys' times and the cue's, in seconds of the behaviour.
constexpr REAL kToneAt[] = {0.0f, 1.5f};
constexpr REAL kCueAt = 1.0f;
constexpr const char* kCueEvent = "CueAtOne";
constexpr const char* kCueSource = "Sys.FireEventStr(\"CueAtOne\");";

// The tone: its frequencies and length.
constexpr const char* kToneFile = "tone8_mono.wav";
constexpr double kToneHz[] = {440.0, 660.0};
constexpr double kToneSeconds = 0.1;

// kemra-play at 10 frames a second: tick k runs (k - 1) / 10 seconds after
// the first, at whole tenths of its fake clock.
constexpr INT32 kFps = 10;
constexpr double kTickSeconds = 1.0 / kFps;
// The task service's timers, which start the sound keys after the first,
// count ticks of this length.
constexpr double kTimerTickSeconds = 0.016;
// Ticks of the long run: the second tone and half a second after it.
constexpr INT32 kLongRunTicks = 22;

// Loud enough to be the tone, quiet enough that its 2 ms windows all pass:
// an RMS of 300 of 32767.
constexpr const char* kLoudRms = "300";
// The measure's resolution (its 2 ms windows) and the mixer's: the voices
// start on the mixer's blocks.
constexpr double kOnsetTolerance = 0.012;

// The sound fixtures (tests/data/sound), beside the mesh fixtures.
std::filesystem::path SoundFixture(const char* name) {
  return std::filesystem::path(KEMRA_MESH_DATA).parent_path() / "sound" / name;
}

// The stretches tone_onsets.py measures in a WAV file.
struct Stretch {
  double onset = 0, length = 0, toneShare = 0;
};

std::vector<Stretch> MeasureStretches(const std::filesystem::path& wav) {
  const std::filesystem::path script =
      std::filesystem::path(KEMRA_MESH_DATA).parent_path().parent_path() / "frame" / "tone_onsets.py";
  const std::filesystem::path out = wav.parent_path() / "onsets.txt";
  std::string command = "python3 " + script.string() + " " + wav.string() + " " + kLoudRms;
  for (double hz : kToneHz) command += " " + std::to_string(hz);
  command += " > " + out.string();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<Stretch> found;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    Stretch s;
    if (std::sscanf(line.c_str(), "onset %lf length %lf tone %lf", &s.onset, &s.length, &s.toneShare) == 3)
      found.push_back(s);
  }
  return found;
}

class SoundCueContentRoadTest : public ContentRoadTest {
 protected:
  // The behaviour as the tool makes it: the turning track "Spin" of the
  // geometry "Cube" (rows of Euler XYZ values), and under it a sound track
  // and a cue track added as the behaviour panel adds them (UIAddTrack: the
  // names and time base of the behaviour), their keys set through the
  // units.
  auBeXform* MakeBehavior(const std::string& toneFile) {
    auto* track = NewUnit<auBeXform>("auBeXform", nullptr, "SpinCube", "BeXform");
    track->BeOps()->SetBehaviorName(track, "Spin", "Cube");
    track->BeOps()->SetTimeBase(track, kTimeBase);
    uArray* rows = NewArray(uArrayClassDesc(), pool_, 8, 8 * sizeof(REAL), 0);
    for (const auto& k : kTurns) {
      const REAL row[8] = {k[0], kTilt, k[1], 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
      rows = uArray::AddOne(rows, row, nullptr);
    }
    track->XformOps()->SetTracks(track, rows, auTrackEulerXYZ);
    rows->vtbl->Release(rows);

    auBehavior* sound = track->BeOps()->UIAddTrack(track, auBeSoundClass(), BeSoundClass());
    EXPECT_NE(sound, nullptr);
    if (!sound) return track;
    auto* tones = static_cast<auBeSound*>(sound);
    for (REAL at : kToneAt) {
      mdSoundKey key{};
      tones->SoundOps()->MakeKey(tones, nullptr, tones->AbsToRelTime(at), "Tone", "Beep", toneFile.c_str(),
                                 &key);
      EXPECT_NE(auBeSound::KeySound(tones, &key), nullptr) << at;
      tones->KeyOps()->AddKey(tones, &key);
    }

    auBehavior* cue = track->BeOps()->UIAddTrack(track, auBeCueClass(), BeCueClass());
    EXPECT_NE(cue, nullptr);
    if (!cue) return track;
    auto* cues = static_cast<auBeCue*>(cue);
    mdCueKey key{};
    key.t = cues->AbsToRelTime(kCueAt);
    key.methodIndex = -1;
    cues->KeyOps()->AddKey(cues, &key);
    EXPECT_TRUE(cues->CueOps()->UISetCue(cues, 0, "One", kCueSource, 0));
    return track;
  }

  // The track's children of the unit class.
  template <typename T>
  static T* Child(frObject* track, BOOL (*is)(const frObject*)) {
    for (frObject* c = track->Ops()->GetDownObj(track); c; c = c->Ops()->GetRightObj(c))
      if (is(c)) return static_cast<T*>(c);
    return nullptr;
  }

  // kemra-play on the content for the ticks, its mix written where asked;
  // what it printed.
  std::string PlayRun(const fs::path& content, INT32 ticks, const char* run, const fs::path& wav = {}) {
    std::vector<std::string> extra = {"--fps", std::to_string(kFps)};
    if (!wav.empty()) extra.insert(extra.end(), {"--wav", wav.string()});
    const int status = playframes::RunPlay(PlayProgram().string(), content.string(), ticks,
                                           dir_ / run / "frames", dir_ / run, extra);
    EXPECT_EQ(status, 0) << run << ": " << testspawn::ReadText(dir_ / run / "play.err");
    return testspawn::ReadText(dir_ / run / "play.out");
  }

  // The behaviour made, saved as K:\talk.bvr and read back: both tracks
  // with their keys, each sound with the tone's data, the cue compiled;
  // then built into the sample's content in folder.
  void MakeContent(const fs::path& folder) {
    ASSERT_FALSE(SampleWorldFile().empty());
    // The tone is taken from a folder of the test's own, so that the file
    // read back finds it where it was written.
    fs::create_directories(dir_ / "snd");
    fs::copy_file(SoundFixture(kToneFile), dir_ / "snd" / kToneFile, fs::copy_options::overwrite_existing);
    auBeXform* made = MakeBehavior(std::string("K:\\snd\\") + kToneFile);
    ASSERT_NE(made, nullptr);
    made->BeOps()->SaveTo(made, "K:\\talk.bvr", FALSE, TRUE);

    auBeXform* read = ReadTrack("K:\\talk.bvr", pool_);
    ASSERT_NE(read, nullptr);
    auto* sound = Child<auBeSound>(read, auBeSound::IsSoundUnit);
    auto* cue = Child<auBeCue>(read, auBeCue::IsCueUnit);
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(cue, nullptr);
    ASSERT_EQ(sound->KeyOps()->GetNumKeys(sound), 2);
    for (INT32 i = 0; i < 2; ++i) {
      mdSoundKey key{};
      sound->KeyOps()->GetKey(sound, i, &key);
      EXPECT_NEAR(sound->RelToAbsTime(key.t), kToneAt[i], 1e-5) << i;
      Sound* s = auBeSound::KeySound(sound, &key);
      ASSERT_NE(s, nullptr) << i;
      EXPECT_EQ(s->GetType(), sndTypeWave) << i;
      EXPECT_NEAR(s->Ops()->GetDuration(s), kToneSeconds, 0.001) << i;
    }
    ASSERT_EQ(cue->KeyOps()->GetNumKeys(cue), 1);
    mdCueKey cueKey{};
    cue->KeyOps()->GetKey(cue, 0, &cueKey);
    EXPECT_NEAR(cue->RelToAbsTime(cueKey.t), kCueAt, 1e-5);
    EXPECT_EQ(cueKey.methodIndex, 0);
    ASSERT_NE(cueKey.source.get(), nullptr);
    EXPECT_STREQ(cueKey.source.get(), kCueSource);
    EXPECT_NE(cue->GetMdBeCue()->code.get(), nullptr);

    BuildRoadContent("K:\\talk.bvr", folder);
  }

  // The long run's mix, kept where the pictures go, and what the measure
  // hears in it; printed is what the run printed.
  std::vector<Stretch> PlayAndHear(const fs::path& content, std::string* printed) {
    const fs::path wav = dir_ / "long" / "mix.wav";
    fs::create_directories(wav.parent_path());
    *printed = PlayRun(content, kLongRunTicks, "long", wav);
    EXPECT_TRUE(fs::exists(wav));
    const fs::path keep = PngFolder((fs::path(testing::TempDir()) / "SoundCueContentRoad").string());
    std::error_code ignored;
    fs::create_directories(keep, ignored);
    fs::copy_file(wav, keep / "mix.wav", fs::copy_options::overwrite_existing, ignored);
    std::printf("the mix: %s\n", (keep / "mix.wav").c_str());
    const std::vector<Stretch> heard = MeasureStretches(wav);
    for (const Stretch& s : heard)
      std::printf("heard: onset %.4f s, %.4f s long, %.3f of it at the tone's frequencies\n", s.onset,
                  s.length, s.toneShare);
    return heard;
  }
};

// The sound keys play in the player: the mix holds the tone twice and
// nothing else, each 0.1 s long and almost all of it at 440 and 660 Hz.
// The first starts on the tick that attached the behaviour (the first
// tick, at 0 s of the mix); a later key is a timer of the task service,
// which counts ticks of 0.016 s, so it sounds on the first frame at or
// after its time rounded to those ticks: 1.5 s is 94 ticks, 1.504 s, and
// the tone starts on the frame of 1.6 s (at 20 frames a second on the one
// of 1.55 s; a key at 1.45 s, 91 ticks, starts on the frame of 1.5 s).
TEST_F(SoundCueContentRoadTest, TheToneSoundsAtBothKeyTimesInTheMix) {
  MakeContent(dir_ / "road");
  std::string printed;
  const std::vector<Stretch> heard = PlayAndHear(dir_ / "road" / "sample.kwc", &printed);
  EXPECT_EQ(printed.rfind("Load Main\n", 0), 0u) << printed;
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_NEAR(heard[0].onset, 0.0, kOnsetTolerance);
  for (size_t i = 0; i < heard.size(); ++i) {
    const double due = std::round((kToneAt[i] - kToneAt[0]) / kTimerTickSeconds) * kTimerTickSeconds;
    const double frame = std::ceil(due / kTickSeconds - 1e-9) * kTickSeconds;
    EXPECT_NEAR(heard[i].onset - heard[0].onset, frame, kOnsetTolerance) << i;
    EXPECT_NEAR(heard[i].length, kToneSeconds, kOnsetTolerance) << i;
    EXPECT_GT(heard[i].toneShare, 0.9) << i;
  }
}

// The cue travels in the package: loaded as the player loads it, the
// track "SpinCube" holds a cue track whose key names method 0 and whose
// compiled code came with it (the key's source text stays behind).
TEST_F(SoundCueContentRoadTest, TheCompiledCueTravelsInThePackage) {
  MakeContent(dir_ / "road");
  Pool* package = LoadSampleWorld((dir_ / "road" / "world.kwc").string());
  ASSERT_NE(package, nullptr);
  auto* track =
      static_cast<Behavior*>(package->root2->Ops()->FindObject(package->root2, BeXformClass(), "SpinCube"));
  ASSERT_NE(track, nullptr);
  BeCue* cue = nullptr;
  for (Object* c = track->hChild; c && !cue; c = c->hNext)
    if (c->IsA(BeCueClass())) cue = static_cast<BeCue*>(c);
  ASSERT_NE(cue, nullptr);
  EXPECT_NE(cue->code.get(), nullptr);
  ASSERT_EQ(Count(cue->hKeys), 1);
  const auto* key = static_cast<const mdCueKey*>(cue->hKeys->Ops()->GetElemPtr(cue->hKeys, 0));
  EXPECT_EQ(key->methodIndex, 0);
  EXPECT_EQ(key->source.get(), nullptr);
  package->vtbl->Release(package);
}

// The cue: its compiled method, kept by the track in the package, tells
// the page "CueAtOne" when the behaviour reaches 1 second: the run that
// ends on the tick 1 second after the behaviour's start prints it, the one
// that ends a tick earlier does not. The player runs it as the behaviour's
// advance passes the key.
TEST_F(SoundCueContentRoadTest, TheCueTellsThePageAtTheTickOfOneSecond) {
  MakeContent(dir_ / "road");
  const fs::path content = dir_ / "road" / "sample.kwc";
  std::string printed;
  const std::vector<Stretch> heard = PlayAndHear(content, &printed);
  EXPECT_EQ(printed, std::string("Load Main\n") + kCueEvent + "\n");
  ASSERT_FALSE(heard.empty());
  // The behaviour starts on the tick of the first tone.
  const INT32 startTick = static_cast<INT32>(std::lround(heard[0].onset / kTickSeconds)) + 1;
  const INT32 cueTick = startTick + static_cast<INT32>(std::lround(kCueAt * kFps));
  EXPECT_EQ(PlayRun(content, cueTick, "at"), std::string("Load Main\n") + kCueEvent + "\n") << cueTick;
  EXPECT_EQ(PlayRun(content, cueTick - 1, "before"), "Load Main\n") << cueTick - 1;
}

}  // namespace sound_cue_content_road_test
