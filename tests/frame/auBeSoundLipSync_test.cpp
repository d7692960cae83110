// The sound track's phoneme tools on the espeak-ng fixtures: a phoneme set
// taught by LearnPhoneme from the vowels' voiced parts and from silence
// ("Neutral"), lip sync of the sentence onto the geometry's compound track
// (keys in rising time, the padded silences held by "Neutral", hold keys,
// a sound that ends before the start skipped, one undo removing the run),
// and LearnTrack reading the phonemes of a compound track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/kernel/HostMessages.h"
#include "core/sound/Phoneme.h"
#include "frame/SoundTrackFixture.h"
#include "frame/auBeCompound.h"
#include "frame/auBeXform.h"
#include "frame/auGeometry.h"

namespace {

// The lip-sync parameters of the runs below.
constexpr REAL kMinPhonemeTime = 0.08f;
constexpr REAL kHysteresis = 1.2f;
constexpr REAL kMinEnergy = 0.1f;
constexpr REAL kSampleWeight = 0.6f;
constexpr REAL kPeriod = 1.0f;

std::vector<INT32> g_progress;
void RecordProgress(UINT32 context, INT32 percent) {
  if (context == 7) g_progress.push_back(percent);
}

struct PhonemeKey {
  double t;  // absolute
  std::string name;
};

class LipSyncTest : public SoundTrackFixture {
 protected:
  void SetUp() override {
    SoundTrackFixture::SetUp();
    if (HasFatalFailure()) return;
    // The log opens in the folder current at its first line: a log an
    // earlier test left open would take this run's lines elsewhere.
    CloseLogFile();
    g_progress.clear();
    man_ = NewUnit<auGeometry>("auGroup");
    man_->Ops()->SetName(man_, "Man");
    top_ = NewUnit<auBeXform>("auBeXform");
    top_->BeOps()->SetBehaviorName(top_, "Talk", "Man");
    top_->BeOps()->SetTimeBase(top_, 10.0f);
    set_ = NewPhonemes();
  }
  void TearDown() override {
    CloseLogFile();
    std::filesystem::remove("kemra.log");
    SoundTrackFixture::TearDown();
  }

  Phoneme* NewPhonemes() {
    spClass* cls = PhonemeClass();
    return static_cast<Phoneme*>(cls->vtbl->New(cls, host_->pool));
  }

  // The phoneme taught from [from, to] of the fixture through a sound track
  // playing it from 0.
  void Teach(Phoneme* set, const char* phoneme, const std::string& fixture, double from, double to) {
    auBeSound* track = NewSoundTrack(nullptr, 1.0f);
    AddKey(track, 0.0f, LoadSound(phoneme, fixture));
    CHAR name[PhonemeNameSize];
    std::snprintf(name, sizeof name, "%s", phoneme);
    auBeSndLearnParms p{};
    p.phonemes = set;
    p.fraction = 1.0f;
    p.startTime = static_cast<REAL>(from);
    p.endTime = static_cast<REAL>(to);
    p.name = name;
    track->SoundOps()->LearnPhoneme(track, &p);
  }
  // The four vowels from their voiced parts, and "Neutral" from silence.
  void TeachVowels(Phoneme* set) {
    for (const char* vowel : {"aa", "ee", "oo", "mm"}) {
      const auto silences = Silences(std::string("vowel_") + vowel);
      ASSERT_EQ(silences.size(), 2u);
      Teach(set, vowel, std::string("vowel_") + vowel + ".wav", silences[0].second, silences[1].first);
    }
    Teach(set, "Neutral", "vowel_aa.wav", 0.0, Silences("vowel_aa")[0].second);
  }

  // Lip sync of the track onto the geometry's compound track (rootBehave
  // the top behaviour), from start to end.
  void LipSync(auBeSound* track, REAL start, REAL end) {
    CHAR prefix[] = "Mouth_";
    CHAR suffix[] = "";
    auBeSndLipSyncParms p{};
    p.geom = man_;
    p.rootBehave = top_;
    p.phonemes = set_;
    p.startTime = start;
    p.endTime = end;
    p.minPhonemeTime = kMinPhonemeTime;
    p.hysteresis = kHysteresis;
    p.minEnergy = kMinEnergy;
    p.sampleWeight = kSampleWeight;
    p.period = kPeriod;
    p.prefix = prefix;
    p.suffix = suffix;
    p.progress = spCallbackRegistry::Register(RecordProgress);
    p.context = 7;
    track->SoundOps()->LipSync(track, &p);
  }

  // The compound tracks under the top behaviour.
  std::vector<auBeCompound*> Compounds() {
    std::vector<auBeCompound*> out;
    for (frObject* o = top_->Ops()->GetDownObj(top_); o; o = o->Ops()->GetRightObj(o))
      if (auBeCompound::IsCompoundUnit(o)) out.push_back(static_cast<auBeCompound*>(o));
    return out;
  }
  // A compound's keys: absolute times and played names without the
  // geometry name.
  static std::vector<PhonemeKey> Keys(auBeCompound* compound) {
    std::vector<PhonemeKey> out;
    const INT32 n = compound->KeyOps()->GetNumKeys(compound);
    for (INT32 i = 0; i < n; ++i) {
      mdCompoundKey k{};
      compound->KeyOps()->GetKey(compound, i, &k);
      REAL t1 = 0, t2 = 0;
      CHAR name1[auBehaviorNameSize], name2[auBehaviorNameSize];
      compound->CompoundOps()->GetNamePair(compound, k.t, &t1, name1, &t2, name2);
      out.push_back({compound->RelToAbsTime(k.t), name1});
    }
    return out;
  }
  static std::string Describe(const std::vector<PhonemeKey>& keys) {
    std::string text;
    for (const PhonemeKey& k : keys) text += std::to_string(k.t) + " " + k.name + "\n";
    return text;
  }
  // The compound under the top behaviour, attached to the geometry so that
  // lip sync finds it, with one key "Old" at 0.05 seconds.
  auBeCompound* AttachedCompound() {
    auto* compound = NewUnit<auBeCompound>("auBeCompound", top_);
    compound->BeOps()->SetBehaviorName(compound, "Talk", "Man");
    compound->BeOps()->SetTimeBase(compound, 10.0f);
    EXPECT_GE(compound->CompoundOps()->UINewKeyName(compound, 0.05f, "Old", FALSE), 0.0f);
    EXPECT_TRUE(man_->GeoOps()->HAttachBehavior(man_, top_, 0.0f, 0.0f, FALSE));
    return compound;
  }

  auGeometry* man_ = nullptr;
  auBeXform* top_ = nullptr;
  Phoneme* set_ = nullptr;
};

// The sentence (from 1 second on, after a vowel that ends before the start
// and is skipped) lip-synced onto a compound the run makes: keys in rising
// time from the start on, each padded silence longer than minPhonemeTime
// held by "Neutral" at its end, a phoneme held over twice minPhonemeTime
// keyed again minPhonemeTime before the next; the log names each key.
TEST_F(LipSyncTest, SentenceKeysFollowTheSpeech) {
  TeachVowels(set_);
  ASSERT_EQ(set_->phonemes->numElems, 5);
  auBeSound* track = NewSoundTrack(top_);
  AddKey(track, 0.0f, LoadSound("Aa", "vowel_aa.wav"));  // ends at 0.83, before the start
  AddKey(track, 1.0f, LoadSound("Speech", "sentence.wav"));
  constexpr REAL kStart = 1.5f;
  LipSync(track, kStart, 9.0f);

  const std::vector<auBeCompound*> made = Compounds();
  ASSERT_EQ(made.size(), 1u);
  const std::vector<PhonemeKey> keys = Keys(made[0]);
  const std::string all = Describe(keys);
  ASSERT_GT(keys.size(), 5u) << all;
  // From the start on (the vowel is skipped), in rising time.
  EXPECT_NEAR(keys.front().t, kStart, 0.001) << all;
  for (size_t i = 1; i < keys.size(); ++i) EXPECT_GT(keys[i].t, keys[i - 1].t) << all;
  for (const PhonemeKey& k : keys) EXPECT_EQ(k.name.rfind("Mouth_", 0), 0u) << all;
  // Each silence after the start holds "Neutral" at its end.
  auto nameAt = [&](double t) {
    std::string name;
    for (const PhonemeKey& k : keys)
      if (k.t <= t) name = k.name;
    return name;
  };
  for (const auto& [from, to] : Silences("sentence")) {
    if (1.0 + from < kStart || to - from <= kMinPhonemeTime) continue;
    EXPECT_EQ(nameAt(1.0 + to - 0.001), "Mouth_Neutral") << from << "\n" << all;
  }
  // Hold keys: a key that repeats its predecessor's phoneme lies
  // minPhonemeTime before the next key, its predecessor more than that
  // before it; at least one phoneme was held so long.
  INT32 holds = 0;
  for (size_t i = 1; i + 1 < keys.size(); ++i) {
    if (keys[i].name != keys[i - 1].name) continue;
    ++holds;
    EXPECT_NEAR(keys[i + 1].t - keys[i].t, kMinPhonemeTime, 1e-4) << all;
    EXPECT_GT(keys[i].t - keys[i - 1].t, kMinPhonemeTime) << all;
  }
  EXPECT_GT(holds, 0) << all;
  // The phonemes of the set were found in the speech.
  INT32 vowels = 0;
  for (const PhonemeKey& k : keys) vowels += k.name != "Mouth_Neutral";
  EXPECT_GT(vowels, 3) << all;

  // Progress from 0 towards 100 in rising steps.
  ASSERT_FALSE(g_progress.empty());
  EXPECT_TRUE(std::is_sorted(g_progress.begin(), g_progress.end()));
  EXPECT_GE(g_progress.front(), 0);
  EXPECT_LE(g_progress.back(), 100);

  // The log holds a line for each key added.
  CloseLogFile();
  std::ifstream in("kemra.log", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  size_t adds = 0;
  for (size_t at = log.find(" Add: "); at != std::string::npos; at = log.find(" Add: ", at + 1)) ++adds;
  EXPECT_EQ(adds + static_cast<size_t>(holds), keys.size()) << log;
  EXPECT_NE(log.find("Find: "), std::string::npos);
}

// One undo takes back a run: the compound it made goes, or an existing
// compound gets back the keys it had.
TEST_F(LipSyncTest, OneUndoTakesBackTheRun) {
  TeachVowels(set_);
  auBeSound* track = NewSoundTrack(top_);
  AddKey(track, 0.0f, LoadSound("Speech", "sentence.wav"));
  history_->Clear();
  LipSync(track, 0.0f, 3.0f);
  ASSERT_EQ(Compounds().size(), 1u);
  EXPECT_GT(Keys(Compounds()[0]).size(), 3u);
  history_->Undo();
  EXPECT_TRUE(Compounds().empty());
  history_->Redo();
  ASSERT_EQ(Compounds().size(), 1u);
  history_->Undo();

  auBeCompound* compound = AttachedCompound();
  history_->Clear();
  LipSync(track, 0.0f, 3.0f);
  EXPECT_EQ(Compounds().size(), 1u);
  const size_t added = Keys(compound).size();
  EXPECT_GT(added, 4u);
  history_->Undo();
  const std::vector<PhonemeKey> back = Keys(compound);
  ASSERT_EQ(back.size(), 1u) << Describe(back);
  EXPECT_EQ(back[0].name, "Old");
  EXPECT_NEAR(back[0].t, 0.05, 1e-5);
  history_->Redo();
  EXPECT_EQ(Keys(compound).size(), added);
}

// A run whose start and end are one time: the progress is never a
// division by zero (a percent outside 0 to 100).
TEST_F(LipSyncTest, EmptySpanProgressStaysInRange) {
  TeachVowels(set_);
  auBeSound* track = NewSoundTrack(top_);
  // A key time and a start that the key's time and its offset to the
  // start do not add up to exactly (in REAL), so that the first block's
  // time lies before the end.
  REAL keyAt = 0.0f, start = 0.0f;
  for (INT32 k = 1; k < 20 && start == 0.0f; ++k) {
    const REAL s = track->RelToAbsTime(track->AbsToRelTime(0.01f * static_cast<REAL>(k)));
    for (INT32 i = 1; i < 3000; ++i) {
      const volatile REAL candidate = 0.013f * static_cast<REAL>(i) / 7.0f;
      const volatile REAL offset = candidate - s;
      const volatile REAL sum = s + offset;
      if (candidate > s && sum < candidate) {
        keyAt = 0.01f * static_cast<REAL>(k);
        start = candidate;
        break;
      }
    }
  }
  ASSERT_GT(start, 0.0f);
  AddKey(track, keyAt, LoadSound("Speech", "sentence.wav"));
  LipSync(track, start, start);
  ASSERT_FALSE(g_progress.empty());
  for (INT32 percent : g_progress) {
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
  }
}

// LearnTrack reads the phonemes the compound plays: blocks more than 0.1
// seconds before its first key teach nothing; the blocks after a key teach
// its phoneme, and from 0.8 of the way to the next key on the next one's.
TEST_F(LipSyncTest, LearnTrackReadsTheCompoundsPhonemes) {
  auBeCompound* compound = AttachedCompound();
  auBeSound* track = NewSoundTrack(top_);
  AddKey(track, 0.0f, LoadSound("Aa", "vowel_aa.wav"));  // 0.83 seconds
  compound->KeyOps()->ClearBehavior(compound);
  auto learn = [&](Phoneme* set) {
    CHAR prefix[] = "Mouth_";
    CHAR suffix[] = "";
    auBeSndLearnParms p{};
    p.phonemes = set;
    p.fraction = 1.0f;
    p.startTime = 0.0f;
    p.endTime = 2.0f;
    p.geom = man_;
    p.prefix = prefix;
    p.suffix = suffix;
    track->SoundOps()->LearnTrack(track, &p);
  };
  auto names = [](Phoneme* set) {
    std::vector<std::string> out;
    for (INT32 i = 0; set->phonemes && i < set->phonemes->numElems; ++i)
      out.push_back(static_cast<PhonemeData*>(uArray::GetElemPtr(set->phonemes, i))->name);
    std::sort(out.begin(), out.end());
    return out;
  };
  // The first key at 1 second: every block lies more than 0.1 before it.
  compound->CompoundOps()->UINewKeyName(compound, 1.0f, "Mouth_aa", FALSE);
  Phoneme* early = NewPhonemes();
  learn(early);
  EXPECT_TRUE(names(early).empty());
  // At 0.85 seconds: the blocks after 0.75 teach it (the vowel's last
  // whole block starts at 0.8).
  compound->KeyOps()->ClearBehavior(compound);
  compound->CompoundOps()->UINewKeyName(compound, 0.85f, "Mouth_aa", FALSE);
  Phoneme* late = NewPhonemes();
  learn(late);
  EXPECT_EQ(names(late), std::vector<std::string>{"aa"});
  // Keys "ee" at 0, "oo" at 0.5 and a key without the prefix at 0.7 (its
  // blocks teach nothing).
  compound->KeyOps()->ClearBehavior(compound);
  compound->CompoundOps()->UINewKeyName(compound, 0.0f, "Mouth_ee", FALSE);
  compound->CompoundOps()->UINewKeyName(compound, 0.5f, "Mouth_oo", FALSE);
  compound->CompoundOps()->UINewKeyName(compound, 0.7f, "Other", FALSE);
  Phoneme* both = NewPhonemes();
  learn(both);
  EXPECT_EQ(names(both), (std::vector<std::string>{"ee", "oo"}));

  // Two keys whose absolute times are one (the second a relative time
  // apart that the compound's time base of 0.01 loses): the first block,
  // at that time, lies at the next key's time and teaches its phoneme;
  // the position between the keys was a division by zero (not a number,
  // which taught the first key's phoneme).
  compound->KeyOps()->ClearBehavior(compound);
  compound->BeOps()->SetTimeBase(compound, 0.01f);
  const REAL second = std::nextafter(0.0f, 1.0f);
  ASSERT_EQ(compound->RelToAbsTime(second), compound->RelToAbsTime(0.0f));
  for (const auto& [t, name] : {std::pair{0.0f, "Mouth_aaMan"}, std::pair{second, "Mouth_eeMan"}}) {
    const mdCompoundKey key{t, compound->CompoundOps()->CreateRef(compound, name)};
    compound->KeyOps()->AppendKey(compound, &key);
  }
  Phoneme* same = NewPhonemes();
  learn(same);
  EXPECT_EQ(names(same), std::vector<std::string>{"ee"});
}

}  // namespace
