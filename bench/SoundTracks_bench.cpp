// The sound, lip-sync and cue tracks' work against what they build on.
//
// Cues: CompileKeys of a cue track of 200 keys (each cue a few statements
// over its arguments and the track's fields), against the same 200 methods
// compiled as one script source, a class over BeCue, by CompileScriptSource
// (parse, checks and code in one go, and the class registered). Each run
// takes a pool of its own; setting up the keys and writing the source are
// not timed. Goal: the cue compile takes at most 1.3 times the source's.
// Reported: both times (the best of five runs each), their ratio, the goal
// and whether it is met.
//
// Lip sync: LipSync of a sound track playing 30 seconds of espeak-ng speech
// (the sentence of tests/data/sound repeated), with a phoneme set taught
// from the vowels, against GSM-encoding the same samples with the codec
// service alone (Begin, Encode, End). Each run makes the compound track
// anew; teaching the set and reading the sound are not timed. Goal: lip
// sync takes at most 1.5 times the encoding.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchBuilderHost.h"
#include "BenchGoal.h"
#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeCue.h"
#include "core/sound/CodecServices.h"
#include "core/sound/Phoneme.h"
#include "core/sound/Sound.h"
#include "core/sound/wave.h"
#include "frame/auBeCue.h"
#include "frame/auBeSound.h"
#include "frame/auBeXform.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "platform/LowThread.h"
#include "script/ScriptCompile.h"
#include "script/scSymbol.h"

namespace sound_tracks_bench {

constexpr double kCueCompileGoal = 1.3;
constexpr INT32 kCues = 200;
constexpr INT32 kRuns = 5;

// Cue i's source: the body of method Cuei.
std::string CueSource(INT32 i) {
  return "INT32 k;\n"
         "k = index + " +
         std::to_string(i) +
         ";\n"
         "if (geom != null && k > 3) {\n"
         "  timeBase = timeBase * 1.5;\n"
         "} else {\n"
         "  while (k > 0) k = k - 2;\n"
         "}\n"
         "if (data == null) index = k;\n";
}

// The same methods as one script source.
std::string ClassSource() {
  std::string text = "class CueBench : BeCue {\n";
  for (INT32 i = 0; i < kCues; ++i)
    text += "void Cue" + std::to_string(i) + "(Geometry *geom, INT32 index, pVOID data) {\n" + CueSource(i) +
            "}\n";
  return text + "}\n";
}

// A cue track of its own pool with the cues as keys.
auBeCue* NewCueTrack(BuilderHost* host, Pool* pool) {
  spClassTable* classes = host->GetSpClassTable();
  auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(auBeCueClass()), nullptr, pool,
                                       classes->Ops()->FindClassByName(classes, "BeCue"));
  auto* track = static_cast<auBeCue*>(unit);
  if (!track || !track->GetMdBeCue()) return nullptr;
  for (INT32 i = 0; i < kCues; ++i) {
    const std::string source = CueSource(i);
    mdCueKey k{};
    k.t = static_cast<REAL>(i) / kCues;
    k.source =
        static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(source.size() + 1), FourCC("cueb")));
    std::memcpy(k.source.get(), source.c_str(), source.size() + 1);
    track->KeyOps()->AppendKey(track, &k);
  }
  return track;
}

struct CueResult {
  const char* failed = nullptr;
  double cueMs = 1e300;
  double sourceMs = 1e300;
  UINT32 entries = 0;
};

// Messages of the compiles are not printed.
void DropOutput(spInstance*, const CHAR*, void*) {}

CueResult RunCueCompile() {
  CueResult result;
  platform::RunOnLowStack([&] {
    BenchBuilderHost bench("soundtracksbench-");
    const auto& folder = bench.folder;
    BuilderHost* host = bench.Open();
    if (!host) {
      result.failed = "no builder host";
      return 0;
    }
    HostOutputHook previous = nullptr;
    void* previousUser = nullptr;
    SetHostOutputHook(&DropOutput, nullptr, &previous, &previousUser);
    host->Ops()->LoadScriptTypes(host, host->pool);
    std::ofstream(folder / "cues.ksc", std::ios::binary) << ClassSource();
    mmSys* mm = host->GetMmSys();
    for (INT32 run = 0; run < kRuns && !result.failed; ++run) {
      Pool* pool = mm->vtbl->NewPool(mm);
      auBeCue* track = NewCueTrack(host, pool);
      if (!track) {
        result.failed = "no cue track";
      } else {
        const auto start = std::chrono::steady_clock::now();
        const BOOL compiled = track->CueOps()->CompileKeys(track);
        result.cueMs =
            std::min(result.cueMs, benchgoal::Milliseconds(std::chrono::steady_clock::now() - start));
        Bytecode* code = track->GetMdBeCue()->code;
        if (!compiled || !code) result.failed = "the cues did not compile";
        if (code) result.entries = code->NumEntries();
        track->Ops()->HDispose(track);
      }
      pool->vtbl->Release(pool);

      pool = mm->vtbl->NewPool(mm);
      const ScriptCompileTarget target{pool, "CueBench", nullptr, nullptr};
      const auto start = std::chrono::steady_clock::now();
      const BOOL compiled = CompileScriptSource(target, "N:\\cues.ksc", scLocLocal, nullptr);
      result.sourceMs =
          std::min(result.sourceMs, benchgoal::Milliseconds(std::chrono::steady_clock::now() - start));
      if (!compiled && !result.failed) result.failed = "the source did not compile";
      pool->vtbl->Release(pool);
    }
    SetHostOutputHook(previous, previousUser, nullptr, nullptr);
    return 0;
  });
  return result;
}

void BM_CueCompileAgainstSource(benchmark::State& state) {
  CueResult r;
  for (auto _ : state) {
    r = RunCueCompile();
    if (r.failed) break;
    state.SetIterationTime((r.cueMs + r.sourceMs) / 1000.0);
  }
  if (r.failed) {
    state.SkipWithError(r.failed);
    return;
  }
  const double ratio =
      benchgoal::CountRatio(state, "cue_ms", r.cueMs, "source_ms", r.sourceMs, kCueCompileGoal);
  std::printf(
      "cue compile (%d cues, %u methods made): CompileKeys %.2f ms, the same methods as one script source "
      "%.2f ms, ratio %.2f, goal at most %.1f: %s\n",
      kCues, r.entries, r.cueMs, r.sourceMs, ratio, kCueCompileGoal,
      benchgoal::Verdict(ratio, kCueCompileGoal));
}
BENCHMARK(BM_CueCompileAgainstSource)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr double kLipSyncGoal = 1.5;
constexpr double kSpeechSeconds = 30.0;

struct LipSyncResult {
  const char* failed = nullptr;
  double lipSyncMs = 1e300;
  double encodeMs = 1e300;
  INT32 keys = 0;
};

auObject* NewUnitNamed(BuilderHost* host, const CHAR* cls, frObject* parent) {
  spClassTable* classes = host->GetSpClassTable();
  return auClassOps::NewUnit(static_cast<auClass*>(classes->Ops()->FindClassByName(classes, cls)), parent,
                             host->pool, nullptr);
}

// A sound unit whose Sound holds the wave data (its own).
Sound* NewSound(BuilderHost* host, WaveData* data) {
  auObject* unit = NewUnitNamed(host, "auSound", nullptr);
  auto* sound = unit ? static_cast<Sound*>(unit->itsMdObj.get()) : nullptr;
  if (!sound) return nullptr;
  sound->hSound = data;
  sound->soundType = sndTypeWave;
  return sound;
}

// A sound track of the time base playing the sound from 0.
auBeSound* NewPlayingTrack(BuilderHost* host, frObject* parent, Sound* sound, REAL timeBase) {
  auto* track = static_cast<auBeSound*>(NewUnitNamed(host, "auBeSound", parent));
  if (!track) return nullptr;
  track->BeOps()->SetBehaviorName(track, "Talk", "Man");
  track->BeOps()->SetTimeBase(track, timeBase);
  spObjRefTable* table = ObjRefTableOfPool(host->pool);
  mdSoundKey key{};
  key.sndRef = table->Ops()->NewHandleRef(table, track->itsMdObj, sound);
  key.priority = 128;
  track->KeyOps()->AppendKey(track, &key);
  return track;
}

// The sentence's samples repeated to kSpeechSeconds, as wave data of the
// same format in the host's pool.
WaveData* RepeatedSpeech(BuilderHost* host, WaveData* sentence) {
  const INT32 once = sentence->dataSize;
  const INT32 total = static_cast<INT32>(kSpeechSeconds * sentence->bytesPerSecond) / sentence->blockAlign *
                      sentence->blockAlign;
  Pool* pool = host->pool;
  auto* data = static_cast<WaveData*>(
      pool->vtbl->Alloc(pool, static_cast<UINT32>(kWaveHeaderBytes + total), kSoundWaveTag));
  if (!data) return nullptr;
  *data = *sentence;
  data->dataSize = total;
  data->loopStart = 0;
  data->loopEnd = total;
  const auto* from = reinterpret_cast<const UINT8*>(sentence) + kWaveHeaderBytes;
  auto* to = reinterpret_cast<UINT8*>(data) + kWaveHeaderBytes;
  for (INT32 at = 0; at < total; at += once)
    std::memcpy(to + at, from, static_cast<size_t>(std::min(once, total - at)));
  return data;
}

LipSyncResult RunLipSync() {
  LipSyncResult result;
  const BOOL hadLog = std::filesystem::exists("kemra.log");
  platform::RunOnLowStack([&] {
    BenchBuilderHost bench("lipsyncbench-");
    const auto& folder = bench.folder;
    for (const char* name : {"sentence.wav", "vowel_aa.wav", "vowel_ee.wav", "vowel_oo.wav", "vowel_mm.wav"})
      std::filesystem::copy_file(
          std::filesystem::path(KEMRA_BENCH_DIR) / ".." / "tests" / "data" / "sound" / name, folder / name);
    BuilderHost* host = bench.Open();
    wave* sounds = host ? host->GetWave() : nullptr;
    gsmCodec* gsm = host ? host->GetGSM() : nullptr;
    if (!sounds || !gsm) {
      result.failed = "no builder host with sound and GSM services";
      return 0;
    }
    host->undoHistory->SetLimit(-1);
    // The set: the vowels' voiced parts (0.1 s of silence lead each) and
    // the lead silence as "Neutral".
    spClass* phonemeClass = PhonemeClass();
    auto* set = static_cast<Phoneme*>(phonemeClass->vtbl->New(phonemeClass, host->pool));
    for (const char* vowel : {"aa", "ee", "oo", "mm", "Neutral"}) {
      const std::string file =
          std::string("N:\\vowel_") + (std::strcmp(vowel, "Neutral") == 0 ? "aa" : vowel) + ".wav";
      Sound* sound = NewSound(host, sounds->Ops()->LoadSoundFile(sounds, file.c_str()));
      auBeSound* teacher = sound ? NewPlayingTrack(host, nullptr, sound, 1.0f) : nullptr;
      if (!teacher) continue;
      CHAR name[PhonemeNameSize];
      std::snprintf(name, sizeof name, "%s", vowel);
      auBeSndLearnParms learn{};
      learn.phonemes = set;
      learn.fraction = 1.0f;
      const BOOL silence = std::strcmp(vowel, "Neutral") == 0;
      learn.startTime = silence ? 0.0f : 0.1f;
      learn.endTime = silence ? 0.1f : 0.55f;
      learn.name = name;
      teacher->SoundOps()->LearnPhoneme(teacher, &learn);
    }
    WaveData* sentence = sounds->Ops()->LoadSoundFile(sounds, "N:\\sentence.wav");
    WaveData* speech = sentence ? RepeatedSpeech(host, sentence) : nullptr;
    Sound* sound = speech ? NewSound(host, speech) : nullptr;
    auto* man = static_cast<auGeometry*>(NewUnitNamed(host, "auGroup", nullptr));
    if (!sound || !man) result.failed = "the speech did not load";
    if (man) man->Ops()->SetName(man, "Man");
    CHAR prefix[] = "";
    CHAR suffix[] = "";
    for (INT32 run = 0; run < kRuns && !result.failed; ++run) {
      auto* top = static_cast<auBeXform*>(NewUnitNamed(host, "auBeXform", nullptr));
      top->BeOps()->SetBehaviorName(top, "Talk", "Man");
      top->BeOps()->SetTimeBase(top, static_cast<REAL>(kSpeechSeconds));
      auBeSound* track = NewPlayingTrack(host, top, sound, static_cast<REAL>(kSpeechSeconds));
      auBeSndLipSyncParms parms{};
      parms.geom = man;
      parms.rootBehave = top;
      parms.phonemes = set;
      parms.startTime = 0.0f;
      parms.endTime = static_cast<REAL>(kSpeechSeconds);
      parms.minPhonemeTime = 0.08f;
      parms.hysteresis = 1.2f;
      parms.minEnergy = 0.1f;
      parms.sampleWeight = 0.6f;
      parms.period = 1.0f;
      parms.prefix = prefix;
      parms.suffix = suffix;
      auto start = std::chrono::steady_clock::now();
      track->SoundOps()->LipSync(track, &parms);
      result.lipSyncMs =
          std::min(result.lipSyncMs, benchgoal::Milliseconds(std::chrono::steady_clock::now() - start));
      result.keys = 0;
      for (frObject* o = top->Ops()->GetDownObj(top); o; o = o->Ops()->GetRightObj(o))
        if (o != track)
          result.keys += static_cast<auBeKey*>(o)->KeyOps()->GetNumKeys(static_cast<auBeKey*>(o));
      if (result.keys == 0) result.failed = "lip sync added no keys";
      host->undoHistory->Clear();
      top->Ops()->HDispose(top);

      // The same samples through the codec alone.
      INT32 length = 0;
      auto* samples = static_cast<UINT8*>(sounds->Ops()->GetSamples(
          sounds, speech, 0.0f, sounds->Ops()->GetDuration(sounds, speech), &length));
      Pool* pool = host->pool;
      const UINT32 room = static_cast<UINT32>(length / 320 + 1) * kGsmFrameBytes;
      auto* out = static_cast<UINT8*>(pool->vtbl->Alloc(pool, room, 0));
      CodecRec rec{};
      rec.channels = speech->channels;
      rec.bits = speech->bits;
      rec.rate = speech->rate;
      start = std::chrono::steady_clock::now();
      if (!out || gsm->Ops()->Begin(gsm, &rec) < 0) {
        result.failed = "the GSM coder did not begin";
        break;
      }
      rec.source = samples;
      rec.sourceLength = length;
      rec.destination = out;
      rec.capacity = static_cast<INT32>(room);
      gsm->Ops()->Encode(gsm, &rec);
      gsm->Ops()->End(gsm, &rec);
      result.encodeMs =
          std::min(result.encodeMs, benchgoal::Milliseconds(std::chrono::steady_clock::now() - start));
      if (rec.produced <= 0) result.failed = "the codec encoded nothing";
      pool->vtbl->ReleaseBlock(pool, out);
    }
    CloseLogFile();
    return 0;
  });
  if (!hadLog) std::filesystem::remove("kemra.log");
  return result;
}

void BM_LipSyncAgainstGsmEncoding(benchmark::State& state) {
  LipSyncResult r;
  for (auto _ : state) {
    r = RunLipSync();
    if (r.failed) break;
    state.SetIterationTime((r.lipSyncMs + r.encodeMs) / 1000.0);
  }
  if (r.failed) {
    state.SkipWithError(r.failed);
    return;
  }
  const double ratio =
      benchgoal::CountRatio(state, "lipsync_ms", r.lipSyncMs, "encode_ms", r.encodeMs, kLipSyncGoal);
  std::printf(
      "lip sync (%.0f s of speech, %d phoneme keys): LipSync %.2f ms, GSM encoding of the same samples %.2f "
      "ms, "
      "ratio %.2f, goal at most %.1f: %s\n",
      kSpeechSeconds, r.keys, r.lipSyncMs, r.encodeMs, ratio, kLipSyncGoal,
      benchgoal::Verdict(ratio, kLipSyncGoal));
}
BENCHMARK(BM_LipSyncAgainstGsmEncoding)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace sound_tracks_bench
