// The sound track unit on real units of a builder host, its sounds the
// espeak-ng fixtures of tests/data/sound (made by make_sounds.sh, their
// padded silences listed in sounds.txt): the key's file forms of versions
// 5 to 7 and 201, a collected sound file's folder, the flags, the track's
// length with its sounds and the waveforms drawn on a GDI drawing device
// (written as a PNG).
#include "frame/auBeSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/render/GdiDrawDevice.h"
#include "core/scene/behaviors/BeSound.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/sound/Sound.h"
#include "core/sound/wave.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/SoundTrackFixture.h"
#include "frame/UnitFileText.h"
#include "frame/auBeXform.h"
#include "frame/frSelect.h"
#include "support/DibContext.h"
#include "support/TestPictures.h"

namespace {

using SoundTrackTest = SoundTrackFixture;

// Keys of each file version read back: a version-5 key has no loops,
// priority or flags (0, 128, 0), a version-6 key no flags; from 7 on the
// key is a braced group. Each track reads two keys.
TEST_F(SoundTrackTest, KeysOfEachFileVersionRead) {
  struct Case {
    UINT32 version;
    const char* keys;
    mdSoundKey expected[2];  // t, loops, priority, flags (name and reference checked apart)
  };
  const Case cases[] = {
      {5,
       "keys { 2, { 0.25, \"Hello\", \"\", \"\", 0.5, \"\", \"\", \"\" } };",
       {{0.25f, 0, 0, 0, 128, 0}, {0.5f, 0, 0, 0, 128, 0}}},
      {6,
       "keys { 2, { 0.25, \"Hello\", \"\", \"\", 3, 90, 0.5, \"\", \"\", \"\", 0, 7 } };",
       {{0.25f, 0, 0, 3, 90, 0}, {0.5f, 0, 0, 0, 7, 0}}},
      {7,
       "keys { 2, { { 0.25, \"Hello\", \"\", \"\", 3, 90, 5 }, { 0.5, \"\", \"\", \"\", 1, 200, 2 } } };",
       {{0.25f, 0, 0, 3, 90, 5}, {0.5f, 0, 0, 1, 200, 2}}},
      {201,
       "keys { 2, { { 0.25, \"Hello\", \"\", \"\", 3, 90, 5 }, { 0.5, \"\", \"\", \"\", 1, 200, 2 } } };",
       {{0.25f, 0, 0, 3, 90, 5}, {0.5f, 0, 0, 1, 200, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    auBeSound* track = NewSoundTrack();
    ASSERT_EQ(ReadKeysText(track, c.keys, c.version), 0);
    ASSERT_EQ(track->KeyOps()->GetNumKeys(track), 2);
    for (INT32 i = 0; i < 2; ++i) {
      const mdSoundKey k = KeyOf(track, i);
      EXPECT_FLOAT_EQ(k.t, c.expected[i].t);
      EXPECT_EQ(k.loops, c.expected[i].loops);
      EXPECT_EQ(k.priority, c.expected[i].priority);
      EXPECT_EQ(k.flags, c.expected[i].flags);
      EXPECT_EQ(k.sndRef, 0);  // no sound named
    }
    EXPECT_EQ(KeyName(track, 0), "Hello");
    EXPECT_EQ(KeyName(track, 1), "");
  }
}

// Keys written (always the braced group of the present form) read back
// with their values; the sound's object name and file are written.
TEST_F(SoundTrackTest, KeysWrittenReadBack) {
  auBeSound* track = NewSoundTrack();
  Sound* speech = LoadSound("Speech", "sentence.wav");
  AddKey(track, 1.0f, speech, 2, 64, scfAppendNext | scfLoopUntilNext, "Greeting");
  AddKey(track, 4.0f, nullptr, 0, 128, scfNoRestart, "");
  const std::string text = WrittenKeys(track);
  EXPECT_NE(text.find("\"Greeting\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"Speech\""), std::string::npos) << text;
  EXPECT_NE(text.find("sentence.wav"), std::string::npos) << text;
  // The file in the colon form the read converts back, not a Windows path
  // whose drive separator the read would double.
  EXPECT_EQ(text.find('\\'), std::string::npos) << text;

  auBeSound* back = NewSoundTrack();
  ASSERT_EQ(ReadKeysText(back, text, 201), 0) << text;
  ASSERT_EQ(back->KeyOps()->GetNumKeys(back), 2);
  const mdSoundKey a = KeyOf(back, 0), b = KeyOf(back, 1);
  EXPECT_FLOAT_EQ(a.t, 0.1f);
  EXPECT_EQ(a.loops, 2u);
  EXPECT_EQ(a.priority, 64);
  EXPECT_EQ(a.flags, scfAppendNext | scfLoopUntilNext);
  EXPECT_EQ(KeyName(back, 0), "Greeting");
  EXPECT_FLOAT_EQ(b.t, 0.4f);
  EXPECT_EQ(b.loops, 0u);
  EXPECT_EQ(b.priority, 128);
  EXPECT_EQ(b.flags, scfNoRestart);
  EXPECT_EQ(b.sndRef, 0);
  EXPECT_EQ(WrittenKeys(back), text);
}

// Collected into the top transform track's group folder only when the
// group name is one plain folder name; any other name (one that climbs out
// or names a drive) collects into "Sounds" beside the written file: a
// group name once put the copy wherever it pointed.
TEST_F(SoundTrackTest, CollectedSoundGoesToAPlainGroupFolderOrSounds) {
  struct Case {
    const char* group;
    const char* folder;  // where the copy lands, below the written file's parent folder
  };
  const Case cases[] = {
      {"", "Sounds"},     {"Voices", "Voices"}, {"..\\..\\evil", "Sounds"},
      {"a\\b", "Sounds"}, {"C:up", "Sounds"},   {"..", "Sounds"},
  };
  std::filesystem::create_directories(dir_ / "proj" / "behaviors");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    std::filesystem::remove_all(dir_ / "proj" / c.folder);
    auto* top = NewUnit<auBeXform>("auBeXform");
    top->BeOps()->SetBehaviorName(top, "Talk", "Man");
    top->XformOps()->SetGroup(top, c.group);
    auBeSound* track = NewSoundTrack(top);
    AddKey(track, 0.0f, LoadSound("Speech", "sentence.wav"));
    std::string text;
    ASSERT_EQ(WriteTextFile(host_, "K:\\proj\\behaviors\\talk.bvr",
                            [&](trText* out) {
                              WriteArgs wr{out, wfCollectFiles, 0};
                              track->KeyOps()->WriteKeys(track, &wr);
                            }),
              0);
    std::ifstream in(dir_ / "proj" / "behaviors" / "talk.bvr", std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_TRUE(std::filesystem::exists(dir_ / "proj" / c.folder / "sentence.wav"));
    // The path written is the platform's normal (colon) form.
    EXPECT_NE(text.find(std::string("\"K:proj:") + c.folder + ":sentence.wav\""), std::string::npos) << text;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "evil"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "proj" / "a"));
}

// A key owns its reference: a copy made for a track of another pool has
// its own reference there to the same sound, and disposing of a key
// releases its reference (the entry is free again).
TEST_F(SoundTrackTest, KeysOwnTheirReferences) {
  auBeSound* track = NewSoundTrack();
  Sound* speech = LoadSound("Speech", "sentence.wav");
  AddKey(track, 1.0f, speech);
  mdSoundKey same{};
  track->KeyOps()->CopyKey(track, 0, &same, track);
  const mdSoundKey original = KeyOf(track, 0);
  EXPECT_NE(same.sndRef, 0);
  EXPECT_NE(same.sndRef, original.sndRef);
  EXPECT_EQ(auBeSound::KeySound(track, &same), speech);

  mmSys* mm = host_->GetMmSys();
  Pool* other = mm->vtbl->NewPool(mm);
  spClass* tables = spObjRefTableClassDesc();
  tables->vtbl->New(tables, other);  // the pool's reference table (root 1)
  auto* elsewhere = static_cast<auBeSound*>(
      auClassOps::NewUnit(static_cast<auClass*>(Find("auBeSound")), nullptr, other, nullptr));
  ASSERT_NE(elsewhere, nullptr);
  mdSoundKey copy{};
  track->KeyOps()->CopyKey(track, 0, &copy, elsewhere);
  ASSERT_NE(copy.sndRef, 0);
  CHAR name[64] = "";
  spObjRefTable* otherTable = ObjRefTableOfPool(other);
  ASSERT_NE(otherTable, nullptr);
  otherTable->Ops()->GetRefName(otherTable, copy.sndRef, name, sizeof name);
  EXPECT_STREQ(name, "Speech");
  elsewhere->KeyOps()->DisposeKey(elsewhere, &copy);
  EXPECT_EQ(copy.sndRef, 0);

  const spObjRef ref = same.sndRef;
  track->KeyOps()->DisposeKey(track, &same);
  EXPECT_EQ(same.sndRef, 0);
  spObjRefTable* table = ObjRefTableOfPool(host_->pool);
  EXPECT_EQ(table->Ops()->GetRefPtr(table, ref)->itsName, 0u);
  EXPECT_EQ(auBeSound::KeySound(track, &original), speech);
  elsewhere->Ops()->HDispose(elsewhere);
  other->vtbl->Release(other);
}

// The flags, the messages a sound track ignores, and its length: the last
// key's time, or with its sound the latest end of a sound.
TEST_F(SoundTrackTest, FlagsAndLength) {
  auBeSound* track = NewSoundTrack();
  const auBeSoundMethods* ops = track->SoundOps();
  BeSound* engine = track->GetMdBeSound();
  ASSERT_NE(engine, nullptr);
  EXPECT_FALSE(ops->Is3dSound(track));
  EXPECT_TRUE(ops->IsPreroll(track));
  ops->Set3dSound(track, TRUE);
  ops->SetPreroll(track, FALSE);
  EXPECT_EQ(engine->beFlags & (BF_3DSOUND | BF_NOPREROLL), UINT32(BF_3DSOUND | BF_NOPREROLL));
  EXPECT_TRUE(ops->Is3dSound(track));
  EXPECT_FALSE(ops->IsPreroll(track));
  ops->Set3dSound(track, FALSE);
  ops->SetPreroll(track, TRUE);
  EXPECT_EQ(engine->beFlags & (BF_3DSOUND | BF_NOPREROLL), 0u);

  EXPECT_EQ(track->KeyOps()->GetMaxAbsTime(track, TRUE), 0.0f);
  AddKey(track, 1.0f, LoadSound("Speech", "sentence.wav"));
  AddKey(track, 2.0f, LoadSound("Aa", "vowel_aa.wav"));
  EXPECT_FLOAT_EQ(track->KeyOps()->GetMaxAbsTime(track, FALSE), 2.0f);
  EXPECT_NEAR(track->KeyOps()->GetMaxAbsTime(track, TRUE), 1.0f + Silences("sentence").back().second, 0.001);

  // Set frame and delete frame leave a sound track alone.
  KeyframeParms parms{nullptr, 3.0f, 0.1f};
  track->Ops()->HandleMessage(track, auMsgSetFrame, kPartObject, 0, &parms);
  track->Ops()->HandleMessage(track, auMsgDelFrame, kPartObject, 0, &parms);
  EXPECT_EQ(track->KeyOps()->GetNumKeys(track), 2);
}

// The waveforms drawn on a GDI drawing device over a 32-bit DIB: grey
// columns where the speech is, only the centre line in the padded
// silences and before the first key; each key's waveform starts at its
// key's x (time x scale + bounds' left).
TEST_F(SoundTrackTest, DrawShowsEachKeysWaveform) {
  constexpr INT32 kWidth = 800, kHeight = 120;
  constexpr REAL kScale = 100.0f;  // pixels a second
  constexpr INT32 kLeft = 20;
  auBeSound* track = NewSoundTrack();
  AddKey(track, 0.5f, LoadSound("Aa", "vowel_aa.wav"));
  AddKey(track, 1.5f, LoadSound("Speech", "sentence.wav"));
  DibContext dib(kWidth, kHeight);
  auto* pixels = static_cast<UINT32*>(dib.bits());
  std::fill(pixels, pixels + kWidth * kHeight, 0x00FFFFFFu);
  osDevice* device = CreateGdiDrawDevice(host_->pool, dib.dc());
  ASSERT_NE(device, nullptr);
  const INT32 bounds[4] = {kLeft, 10, kWidth - 10, kHeight - 10};
  track->SoundOps()->Draw(track, device, bounds, 0, 0, kScale);
  device->vtbl->Release(device);
  std::vector<uint32_t> picture(pixels, pixels + kWidth * kHeight);
  EXPECT_TRUE(SaveTestPicture("aubesound", "waveform", kWidth, kHeight, picture));

  const INT32 mid = (bounds[1] + bounds[3]) / 2;
  // The height drawn in a column: the farthest grey pixel from the middle.
  auto reach = [&](INT32 x) {
    INT32 far = -1;
    for (INT32 y = 0; y < kHeight; ++y)
      if ((pixels[y * kWidth + x] & 0xFFFFFF) == 0x404040) far = std::max(far, std::abs(y - mid));
    return far;
  };
  auto columnOf = [&](double seconds) { return kLeft + static_cast<INT32>(seconds * kScale); };
  // Before the first key: nothing but the sounds' lines (none: the first
  // rectangle starts at the key).
  for (INT32 x = 0; x < columnOf(0.5) - 1; ++x) EXPECT_EQ(reach(x), -1) << x;
  // The vowel's voiced part and the sentence's phrases reach far; their
  // padded silences are the centre line alone.
  const auto vowel = Silences("vowel_aa");
  INT32 loudest = 0;
  for (double t = vowel[0].second + 0.05; t < vowel[1].first - 0.05; t += 0.01)
    loudest = std::max(loudest, reach(columnOf(0.5 + t)));
  EXPECT_GT(loudest, 20);
  for (const auto& [from, to] : Silences("sentence"))
    for (double t = from + 0.02; t < to - 0.02; t += 0.01) EXPECT_EQ(reach(columnOf(1.5 + t)), 0) << t;
  INT32 speech = 0;
  for (double t = 0.5; t < 1.2; t += 0.01) speech = std::max(speech, reach(columnOf(1.5 + t)));
  EXPECT_GT(speech, 20);
}

}  // namespace
