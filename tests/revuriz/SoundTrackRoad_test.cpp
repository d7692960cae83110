// The sound track's roads in the tool, as a user reaches them.
//
// Lip sync: the geometry Cube of the open model (T:\GeometryMove.mdl), made
// the current object, talks through its behaviour Talk, whose sound track
// plays the espeak-ng sentence (tests/data/sound). The run starts as the
// Perform Lip Sync dialog starts it (its shared settings as the tool starts
// with them: minimum phoneme time 0.05 s, sensitivity 1.5, minimum energy
// 0.02, smoothing 4, period 4, no prefix or suffix, the behaviour's whole
// time, a progress callback) with a phoneme set the Learn Phoneme dialog
// taught from the vowels. Its keys are one undo step, which Edit > Undo
// chosen from the menu bar takes back: the compound track the run made
// goes, or a compound the geometry already played gets back its one key.
//
// A moved sound: a behaviour saved in K:\proj with its sound in
// K:\proj\snd moves to K:\moved, the sound to K:\art, so that no place the
// sound service looks holds it. Reading the behaviour file asks through the
// Locate File prompt (dialog 209, shown for a person as a PNG); Find is
// clicked, and in the open-file dialog the folder K:\art is typed, the
// sound's entry clicked and OK clicked: the key plays that file's samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "builder/blObject.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/scene/behaviors/BeCompound.h"
#include "core/scene/behaviors/BeSound.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/sound/Phoneme.h"
#include "core/sound/Sound.h"
#include "core/sound/wave.h"
#include "core/text/trText.h"
#include "frame/auBeCompound.h"
#include "frame/auBeSound.h"
#include "frame/auBeXform.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "frame/auPhoneme.h"
#include "frame/frObjectClass.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/MultimediaTimer.h"
#include "revuriz/LocateFileDialog.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/DialogPicture.h"
#include "tests/revuriz/MenuBarChoice.h"
#include "tests/support/FileDialogDriver.h"

namespace {

namespace fs = std::filesystem;

// The Perform Lip Sync dialog's settings as the tool starts with them.
constexpr REAL kDialogMinTime = 0.05f;
constexpr REAL kDialogSensitivity = 1.5f;
constexpr REAL kDialogMinEnergy = 0.02f;
constexpr REAL kDialogSmoothing = 4.0f;
constexpr REAL kDialogPeriod = 4.0f;

// The behaviour's time: the sentence (5.9 s) and a little more.
constexpr REAL kTalkSeconds = 6.0f;

// The percentages the run reported.
std::vector<INT32> g_progress;
void RecordProgress(UINT32, INT32 percent) { g_progress.push_back(percent); }

// The sound fixtures, and the silences sox padded into them (sounds.txt).
fs::path SoundFixtures() { return fs::path(KEMRA_TEST_DATA) / "sound"; }
std::vector<std::pair<double, double>> Silences(const std::string& name) {
  std::ifstream in(SoundFixtures() / "sounds.txt");
  std::vector<std::pair<double, double>> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string file;
    double from = 0, to = 0;
    if (line[0] != '#' && fields >> file >> from >> to && file == name) out.emplace_back(from, to);
  }
  return out;
}

// The bytes of a WAV file's data chunk, walked chunk by chunk here.
std::vector<uint8_t> WavData(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, &bytes[at + 4], 4);
    if (std::memcmp(&bytes[at], "data", 4) == 0 && at + 8 + size <= bytes.size())
      return std::vector<uint8_t>(bytes.begin() + at + 8, bytes.begin() + at + 8 + size);
    at += 8 + size + (size & 1);
  }
  return {};
}

class SoundTrackRoadTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    builder = AsBuilderHost(host);
    ASSERT_NE(builder, nullptr);
    builder->undoHistory->Clear();
    builder->Ops()->LoadScriptTypes(builder, builder->pool);
    platform::SetDriveFolder('T', (std::string(KEMRA_TEST_DATA) + "/revuriz").c_str());
    platform::ClearFileDialogs();
    EndLocateBatch();
    previousAccess_ = GetBuilderAppAccess();
    InstallBuilderAppAccess();
    for (const auto& entry : fs::directory_iterator(SoundFixtures()))
      if (entry.path().extension() == ".wav") fs::copy_file(entry.path(), dir_ / entry.path().filename());
    frame = app->GetMainWindow();
    ASSERT_NE(GetMenu(frame), 0u);
    ShowWindow(frame, SW_SHOW);
    DrainMessages();
    g_progress.clear();
  }
  void TearDown() override {
    builder->undoHistory->Clear();
    for (auto o = made_.rbegin(); o != made_.rend(); ++o) (*o)->Ops()->HDispose(*o);
    SetBuilderAppAccess(previousAccess_);
    platform::ClearFileDialogs();
    platform::SetDriveFolder('T', nullptr);
    // The real clock again before the host goes: the sound device's feeder,
    // asleep under the fake clock, wakes up to end.
    platform::ClearFakeClock();
    BuilderAppFixture::TearDown();
  }

  template <typename T>
  T* NewUnit(spClass* cls, frObject* parent) {
    auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(cls), parent, builder->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (unit && !parent) made_.push_back(unit);
    return static_cast<T*>(unit);
  }

  // A sound track under the behaviour, as the behaviour panel adds one,
  // with a key at each absolute time playing the file (a K: path).
  static auBeSound* SoundTrack(auBehavior* top, const std::vector<std::pair<REAL, std::string>>& keys) {
    auBehavior* made = top->BeOps()->UIAddTrack(top, auBeSoundClass(), BeSoundClass());
    EXPECT_NE(made, nullptr);
    auto* track = static_cast<auBeSound*>(made);
    for (const auto& [at, file] : keys) {
      mdSoundKey key{};
      // The file's title: its name after the last separator, without extension.
      std::string name = file.substr(file.find_last_of('\\') + 1);
      name = name.substr(0, name.find_last_of('.'));
      track->SoundOps()->MakeKey(track, nullptr, track->AbsToRelTime(at), name.c_str(), name.c_str(),
                                 file.c_str(), &key);
      EXPECT_NE(auBeSound::KeySound(track, &key), nullptr) << file;
      track->KeyOps()->AddKey(track, &key);
    }
    return track;
  }

  // A behaviour root name of the geometry name, its time base the talk's.
  auBeXform* Behavior(frObject* parent, const CHAR* root, const CHAR* geometry) {
    auto* top = NewUnit<auBeXform>(auBeXformClass(), parent);
    top->BeOps()->SetBehaviorName(top, root, geometry);
    top->BeOps()->SetTimeBase(top, kTalkSeconds);
    return top;
  }

  // The set taught as the Learn Phoneme dialog teaches it (all of the new
  // samples, the selected range a sound's voiced part): the four vowels,
  // and "Neutral" from the silence before the first.
  Phoneme* TaughtPhonemes() {
    auto* unit = NewUnit<auPhoneme>(auPhonemeClass(), nullptr);
    Phoneme* set = unit->GetMdPhoneme();
    EXPECT_NE(set, nullptr);
    auBeXform* teacher = Behavior(nullptr, "Teach", "Voice");
    struct Lesson {
      const char* name;
      const char* fixture;
      double from, to;
    };
    std::vector<Lesson> lessons;
    for (const char* vowel : {"aa", "ee", "oo", "mm"}) {
      const std::string fixture = std::string("vowel_") + vowel;
      const auto silences = Silences(fixture);
      EXPECT_EQ(silences.size(), 2u) << fixture;
      if (silences.size() == 2) lessons.push_back({vowel, vowel, silences[0].second, silences[1].first});
    }
    lessons.push_back({"Neutral", "aa", 0.0, Silences("vowel_aa").at(0).second});
    for (const Lesson& l : lessons) {
      auBeSound* track = SoundTrack(teacher, {{0.0f, std::string("K:\\vowel_") + l.fixture + ".wav"}});
      CHAR name[PhonemeNameSize];
      std::snprintf(name, sizeof name, "%s", l.name);
      auBeSndLearnParms p{};
      p.phonemes = set;
      p.fraction = 1.0f;
      p.startTime = static_cast<REAL>(l.from);
      p.endTime = static_cast<REAL>(l.to);
      p.name = name;
      track->SoundOps()->LearnPhoneme(track, &p);
    }
    EXPECT_EQ(set->phonemes ? set->phonemes->numElems : 0, 5);
    return set;
  }

  // The compound tracks under the behaviour, and one's keys as "time name"
  // lines.
  static std::vector<auBeCompound*> Compounds(auBehavior* top) {
    std::vector<auBeCompound*> out;
    for (frObject* o = top->Ops()->GetDownObj(top); o; o = o->Ops()->GetRightObj(o))
      if (auBeCompound::IsCompoundUnit(o)) out.push_back(static_cast<auBeCompound*>(o));
    return out;
  }
  static std::vector<std::string> Keys(auBeCompound* compound) {
    std::vector<std::string> out;
    for (INT32 i = 0; i < compound->KeyOps()->GetNumKeys(compound); ++i) {
      mdCompoundKey k{};
      compound->KeyOps()->GetKey(compound, i, &k);
      REAL t1 = 0, t2 = 0;
      CHAR name1[auBehaviorNameSize] = "", name2[auBehaviorNameSize] = "";
      compound->CompoundOps()->GetNamePair(compound, k.t, &t1, name1, &t2, name2);
      CHAR line[96];
      std::snprintf(line, sizeof line, "%.3f %s", static_cast<double>(compound->RelToAbsTime(k.t)), name1);
      out.push_back(line);
    }
    return out;
  }

  // A .bvr file's records read as the tool reads a behaviour file: its top
  // unit, or null (and a failure) when the read raises.
  frObject* ReadBehaviorFile(const CHAR* path) {
    frObjectClass* readers = frObjectClassDesc();
    frObject* first = nullptr;
    trText in(host);
    const INT32 code = RaisedCode([&] {
      in.OpenRead(path);
      if (readers->Ops()->ReadFileStart(readers, &in, kBehaviorFileKind, kBehaviorFileLowestVersion,
                                        kBehaviorFileVersion)) {
        ReadArgs args{&in, builder->pool, nullptr, 0};
        first = readers->Ops()->ReadObjectList(readers, &args);
      }
    });
    if (code) ADD_FAILURE() << "reading " << path << " raised " << code;
    if (first) made_.push_back(first);
    return first;
  }

  // Lip sync of the current geometry as the dialog starts it, taken back
  // by Edit > Undo: once making the compound, once keying one it plays.
  void RunAndUndo(Phoneme* phonemes);

  BuilderHost* builder = nullptr;
  HWND frame = 0;
  std::vector<frObject*> made_;
  const blAppAccess* previousAccess_ = nullptr;
};

TEST_F(SoundTrackRoadTest, ALipSyncRunOfTheCurrentGeometryIsTakenBackByEditUndo) {
  Phoneme* phonemes = TaughtPhonemes();
  ASSERT_NE(phonemes, nullptr);
  frObject* top = ReadGeometryFile("T:\\GeometryMove.mdl");
  ASSERT_NE(top, nullptr);
  made_.push_back(top);
  frObject* cube = top->Ops()->GetDownObj(top);
  ASSERT_NE(cube, nullptr);
  // The geometry becomes the current object while the application's loop
  // runs, and the run and its undo happen there.
  bool ran = false;
  RunToFirstIdle([&] {
    ran = true;
    app->SetCurrentObject(cube);
    ASSERT_EQ(app->currentObject, cube);
    RunAndUndo(phonemes);
  });
  EXPECT_TRUE(ran);
}

void SoundTrackRoadTest::RunAndUndo(Phoneme* phonemes) {
  struct Case {
    const char* what;
    bool compoundBefore;  // the geometry already plays a compound with one key
  };
  const Case kCases[] = {
      {"the run makes the compound", false},
      {"the run keys the geometry's compound", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto* geometry = static_cast<auGeometry*>(app->currentObject);
    auBeXform* talk = Behavior(geometry, "Talk", "Cube");
    SoundTrack(talk, {{0.0f, "K:\\sentence.wav"}});
    auBeCompound* compound = nullptr;
    std::vector<std::string> before;
    if (c.compoundBefore) {
      compound =
          static_cast<auBeCompound*>(talk->BeOps()->UIAddTrack(talk, auBeCompoundClass(), BeCompoundClass()));
      ASSERT_NE(compound, nullptr);
      EXPECT_GE(compound->CompoundOps()->UINewKeyName(compound, 0.05f, "Old", FALSE), 0.0f);
      ASSERT_TRUE(geometry->GeoOps()->HAttachBehavior(geometry, talk, 0.0f, 0.0f, FALSE));
      before = Keys(compound);
      ASSERT_EQ(before.size(), 1u);
    }
    auBeSound* sound = nullptr;
    for (frObject* o = talk->Ops()->GetDownObj(talk); o && !sound; o = o->Ops()->GetRightObj(o))
      if (auBeSound::IsSoundUnit(o)) sound = static_cast<auBeSound*>(o);
    ASSERT_NE(sound, nullptr);
    builder->undoHistory->Clear();

    // The run as the dialog starts it.
    CHAR prefix[] = "", suffix[] = "";
    auBeSndLipSyncParms p{};
    p.geom = geometry;
    p.rootBehave = talk;
    p.phonemes = phonemes;
    p.startTime = 0.0f;
    p.endTime = talk->GetTimeBase();
    p.minPhonemeTime = kDialogMinTime;
    p.hysteresis = kDialogSensitivity;
    p.minEnergy = kDialogMinEnergy;
    p.sampleWeight = 1.0f / kDialogSmoothing;
    p.period = 1.0f / kDialogPeriod;
    p.prefix = prefix;
    p.suffix = suffix;
    p.progress = spCallbackRegistry::Register(RecordProgress);
    p.context = 0;
    g_progress.clear();
    sound->SoundOps()->LipSync(sound, &p);
    DrainMessages();

    ASSERT_EQ(Compounds(talk).size(), 1u);
    const std::vector<std::string> keyed = Keys(Compounds(talk)[0]);
    EXPECT_GT(keyed.size(), before.size() + 3) << ::testing::PrintToString(keyed);
    std::printf("%s: %zu keys\n", c.what, keyed.size());
    EXPECT_FALSE(g_progress.empty());
    EXPECT_EQ(UndoSteps(), 1);

    ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&Edit", 40010));
    EXPECT_EQ(UndoSteps(), 0);
    if (c.compoundBefore) {
      ASSERT_EQ(Compounds(talk), std::vector<auBeCompound*>{compound});
      EXPECT_EQ(Keys(compound), before);
    } else {
      EXPECT_TRUE(Compounds(talk).empty());
    }
    builder->undoHistory->Clear();
  }
}

TEST_F(SoundTrackRoadTest, AMovedSoundIsFoundThroughLocateFileAndTheKeyPlaysIt) {
  // The behaviour and its sound, saved beside each other.
  fs::create_directories(dir_ / "proj" / "snd");
  fs::copy_file(SoundFixtures() / "tone8_mono.wav", dir_ / "proj" / "snd" / "tone.wav");
  {
    auBeXform* walk = Behavior(nullptr, "Walk", "Box");
    SoundTrack(walk, {{0.5f, "K:\\proj\\snd\\tone.wav"}});
    walk->BeOps()->SaveTo(walk, "K:\\proj\\walk.bvr", FALSE, TRUE);
  }
  // The file and its sound move apart.
  fs::create_directories(dir_ / "moved");
  fs::create_directories(dir_ / "art");
  fs::rename(dir_ / "proj" / "walk.bvr", dir_ / "moved" / "walk.bvr");
  fs::rename(dir_ / "proj" / "snd" / "tone.wav", dir_ / "art" / "tone.wav");

  // Find clicked on the prompt (its picture saved while it is open); in the
  // open-file dialog the folder typed, the sound's entry clicked and OK.
  std::string message;
  frDialogAnswer locate{kLocateFileDialogId, kLocateFindItem};
  locate.whileOpen = [&](frDialog* dialog) {
    CHAR text[512] = "";
    if (frWindow* item = dialog->FindChild(kLocateMessageItem)) item->GetText(text, sizeof text);
    message = text;
    EXPECT_TRUE(SaveDialogPicture(dialog->platformWindow->window, "sound_locate", "locate_file"));
  };
  QueueFrameworkDialogAnswer(locate);
  std::vector<std::string> entries;
  platform::QueueFileDialogAnswer({false, "", [&](HWND d) {
                                     FileDialogType(d, "K:\\art");
                                     FileDialogClick(d, IDOK);
                                     entries = FileDialogEntries(d);
                                     EXPECT_TRUE(FileDialogClickEntry(d, "tone.wav"));
                                     FileDialogClick(d, IDOK);
                                   }});
  frObject* read = ReadBehaviorFile("K:\\moved\\walk.bvr");
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(FrameworkDialogsAnswered().size(), 1u);
  EXPECT_EQ(FrameworkDialogsAnswered()[0].result, kLocateFound);
  // The key's prompt: the file as the key read it, the key and the track.
  EXPECT_EQ(message.rfind("Cannot read sound file\r\nK:\\", 0), 0u) << message;
  EXPECT_NE(message.find("proj\\snd\\tone.wav\r\nfor key tone of sound track WalkBox"), std::string::npos)
      << message;
  ASSERT_EQ(platform::FileDialogsShown().size(), 1u);
  EXPECT_NE(std::find(entries.begin(), entries.end(), "tone.wav"), entries.end());

  auBeSound* track = nullptr;
  for (frObject* o = read->Ops()->GetDownObj(read); o && !track; o = o->Ops()->GetRightObj(o))
    if (auBeSound::IsSoundUnit(o)) track = static_cast<auBeSound*>(o);
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->KeyOps()->GetNumKeys(track), 1);
  mdSoundKey key{};
  track->KeyOps()->GetKey(track, 0, &key);
  Sound* sound = auBeSound::KeySound(track, &key);
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(sound->GetType(), sndTypeWave);
  // The key's sound is a new sound unit of the file chosen.
  auto* unit = static_cast<frObject*>(sound->GetAuObj());
  ASSERT_NE(unit, nullptr);
  CHAR file[260] = "";
  unit->Ops()->GetFilename(unit, file);
  EXPECT_STREQ(file, "K:\\art\\tone.wav");

  // The track played from its start: the key's voice plays the found
  // file's samples, byte for byte.
  platform::ResetAudioDevice();
  track->SoundOps()->Play(track, 0.0f);
  for (INT32 ms = 0; ms < 1000; ms += 20) {
    platform::AdvanceFakeClock(20);
    platform::RunDueTimers();
    app->PumpOnce();
  }
  platform::AudioCatchUp();
  const std::vector<uint8_t> samples = WavData(dir_ / "art" / "tone.wav");
  ASSERT_FALSE(samples.empty());
  bool heard = false;
  for (const platform::AudioVoiceInfo& v : platform::AudioVoices()) {
    std::vector<uint8_t> log = platform::AudioVoiceLog(v.id);
    if (log.size() >= samples.size()) log.resize(samples.size());
    heard = heard || log == samples;
  }
  EXPECT_TRUE(heard) << platform::AudioVoices().size() << " voices";
  track->SoundOps()->Stop(track);
}

}  // namespace
