// The sound track's phoneme tools: lip sync, which codes the speech of the
// track's wave sounds in GSM blocks, matches each block's features against
// the phoneme set and writes the phonemes found as keys of the geometry's
// compound track, and the teaching of the set, for one named phoneme or
// from the phonemes an existing compound track plays. Every tool walks the
// same blocks: the keys' wave sounds from the start time on, 160 samples at
// a time, until the end time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/sound/CodecServices.h"
#include "core/sound/Phoneme.h"
#include "core/sound/Sound.h"
#include "core/sound/wave.h"
#include "core/text/spString.h"
#include "frame/auBeCompound.h"
#include "frame/auBeSound.h"
#include "frame/auGeometry.h"
#include "frame/frEditRecorder.h"

namespace {

// The update a compound track gets when lip sync added keys to it.
constexpr INT32 kLipUpdKeysAdded = 18;
// The hysteresis factor falls by this much at each analysis.
constexpr REAL kLipHysteresisDecay = 0.95f;
// LearnTrack learns a block as the next key's phoneme from this far into
// the interval between two keys on, and before the first key only within
// kLipLeadTime of it.
constexpr double kLipNextFraction = 0.8;
constexpr REAL kLipLeadTime = 0.1f;
// The match during silence.
constexpr const CHAR* kLipNeutral = "Neutral";

// The wave data of a key whose sound resolves to a wave sound with PCM
// data the coder reads (8 or 16 bits, one or two channels), else null.
WaveData* lipWaveOf(auBeSound* self, const mdSoundKey* key) {
  Sound* sound = auBeSound::KeySound(self, key);
  if (!sound || sound->soundType != sndTypeWave || !sound->hSound) return nullptr;
  auto* data = static_cast<WaveData*>(sound->hSound.get());
  if (data->codec != wcPCM || (data->bits != 8 && data->bits != 16) ||
      (data->channels != 1 && data->channels != 2) || data->bytesPerSecond <= 0)
    return nullptr;
  return data;
}

// The progress callback's percent: 0 to 100, and 100 for an empty span
// (start and end at one time), where the division had no answer.
void lipProgress(spCallbackHandle progress, UINT32 context, REAL now, REAL startTime, REAL endTime) {
  if (!progress) return;
  const double span = static_cast<double>(endTime) - startTime;
  const double percent = span > 0 ? (static_cast<double>(now) - startTime) * 100.0 / span : 100.0;
  spCallbackRegistry::Call<auBeSndProgress>(progress, context,
                                            static_cast<INT32>(std::clamp(percent, -1.0e6, 1.0e6)));
}

// The walk over the GSM blocks of the keys' wave sounds from startTime to
// endTime: for each key before endTime whose sound reaches startTime,
// keyBegin() once, then block(frame, time) for each block at its absolute
// time, the time advancing by the bytes the block consumed. A block goes
// on while more bytes remain than the block before took, but the first is
// always coded: when fewer bytes than a block remain it is coded from them
// followed by silence, so that the coder never reads beyond the data.
template <class KeyBegin, class Block>
void lipEachBlock(auBeSound* self, REAL startTime, REAL endTime, spCallbackHandle progress, UINT32 context,
                  KeyBegin&& keyBegin, Block&& block) {
  spInstance* host = HostOfPool(PoolOf(self));
  wave* sounds = host ? host->GetWave() : nullptr;
  gsmCodec* gsm = host ? host->GetGSM() : nullptr;
  if (!sounds || !gsm) return;
  const INT32 n = self->KeyOps()->GetNumKeys(self);
  for (INT32 i = 0; i < n; ++i) {
    mdSoundKey key{};
    self->KeyOps()->GetKey(self, i, &key);
    const REAL s = self->RelToAbsTime(key.t);
    if (s >= endTime) break;
    WaveData* data = lipWaveOf(self, &key);
    if (!data) continue;
    const REAL duration = sounds->Ops()->GetDuration(sounds, data);
    if (s + duration < startTime) continue;
    const REAL o = s >= startTime ? 0.0f : startTime - s;
    keyBegin();
    INT32 remaining = 0;
    auto* bytes = static_cast<UINT8*>(sounds->Ops()->GetSamples(sounds, data, o, duration - o, &remaining));
    if (!bytes || remaining <= 0) continue;
    CodecRec rec{};
    rec.channels = data->channels;
    rec.bits = data->bits;
    rec.rate = data->rate;
    rec.source = bytes;
    rec.sourceLength = remaining;
    if (gsm->Ops()->Begin(gsm, &rec) < 0) continue;
    const INT32 blockBytes = kGsmSamplesPerFrame * data->channels * data->bits / 8;
    UINT8 tail[kGsmSamplesPerFrame * 4];
    REAL now = s + o;
    INT32 previous = 0;
    for (BOOL first = TRUE; now < endTime && (first || remaining > previous); first = FALSE) {
      UINT8* next = rec.source;
      if (remaining < blockBytes) {
        std::memset(tail, data->bits == 8 ? 0x80 : 0, sizeof tail);
        if (remaining > 0 && next) std::memcpy(tail, next, static_cast<size_t>(remaining));
        rec.source = tail;
      }
      const INT32 before = rec.consumed;
      gsmFrame frame{};
      gsm->GsmOps()->EncodeBlockParams(gsm, &rec, &frame);
      previous = rec.consumed - before;
      remaining -= previous;
      if (rec.source.get() != next + previous) rec.source = next + previous;
      block(&frame, now);
      now += static_cast<REAL>(previous) / static_cast<REAL>(data->bytesPerSecond);
      lipProgress(progress, context, now, startTime, endTime);
    }
    gsm->Ops()->End(gsm, &rec);
  }
}

// The geometry's compound track, or null.
auBeCompound* lipCompoundOf(auBeSound* self, auGeometry* geom) {
  spInstance* host = HostOfPool(PoolOf(self));
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  spClass* compoundClass = classes ? classes->Ops()->FindClassByName(classes, "auBeCompound") : nullptr;
  if (!geom || !compoundClass) return nullptr;
  auBehavior* found = geom->GeoOps()->GetBehavior(geom, compoundClass);
  return found && auBeCompound::IsCompoundUnit(found) ? static_cast<auBeCompound*>(found) : nullptr;
}

void lipAffixed(CHAR* out, INT32 size, const CHAR* prefix, const CHAR* name, const CHAR* suffix) {
  std::snprintf(out, static_cast<size_t>(size), "%s%s%s", prefix ? prefix : "", name ? name : "",
                suffix ? suffix : "");
}

// The samples collected by Learn merged into the set and released.
void lipMerge(Phoneme* phonemes, uArray* samples, REAL fraction) {
  if (!samples) return;
  phonemes->Ops()->Merge(phonemes, samples, fraction);
  samples->Ops()->Release(samples);
}

}  // namespace

void auBeSound::LipSync(auBeSound* self, auBeSndLipSyncParms* p) {
  if (!p || self->KeyOps()->GetNumKeys(self) <= 0) return;
  Phoneme* phonemes = p->phonemes;
  auBeCompound* compound = lipCompoundOf(self, p->geom);
  BOOL made = FALSE;   // the run made the compound track
  BOOL added = FALSE;  // a phoneme key was added
  REAL f = -1.0f;      // the last analysis time
  // Names the records point to lie in the engine's low memory: these
  // locals, and the set's entries that Find answers.
  CHAR neutral[8];
  std::snprintf(neutral, sizeof neutral, "%s", kLipNeutral);
  CHAR current[PhonemeNameSize];  // C
  CHAR currentFull[3 * PhonemeNameSize];
  REAL best = 0.0f;                 // N
  REAL lastKey = -1.0f;             // K
  REAL hysteresis = p->hysteresis;  // H
  PhonemeParms a{};
  {
    frEditGroup group(frObject::EditHistoryOf(self));
    lipEachBlock(
        self, p->startTime, p->endTime, p->progress, p->context,
        [&] {
          a = PhonemeParms{};
          a.size = sizeof(PhonemeParms);
          current[0] = 0;
          currentFull[0] = 0;
          best = 0.0f;
          lastKey = -1.0f;
          hysteresis = p->hysteresis;
        },
        [&](gsmFrame* frame, REAL now) {
          if (!phonemes) return;
          PhonemeParms b{};
          b.size = sizeof(PhonemeParms);
          phonemes->Ops()->GetPhonemeData(phonemes, frame, &b);
          for (INT32 k = 0; k < PhonemeValueCount; ++k)
            a.s[k] = b.s[k] * p->sampleWeight + a.s[k] * (1 - p->sampleWeight);
          a.energy = b.energy;
          const REAL v = now - lastKey;
          if (v < p->minPhonemeTime || now - f < p->period * p->minPhonemeTime) return;
          f = now;
          if (a.energy >= p->minEnergy && !phonemes->Ops()->Find(phonemes, &a)) return;
          PhonemeParms r = a;
          r.name = current;
          LogF("Find: %-10s: d %7.4f e %7.4f\n", a.name ? a.name.get() : "", a.distance, a.energy);
          if (a.energy < p->minEnergy) {
            a.name = neutral;
            phonemes->Ops()->Distance(phonemes, &a);
          }
          LogF("    : %-10s: d %7.4f e %7.4f\n", a.name ? a.name.get() : "", a.distance, a.energy);
          hysteresis *= kLipHysteresisDecay;
          const CHAR* name = a.name ? a.name.get() : "";
          if (std::strcmp(name, current) == 0) {
            best = std::min(best, a.distance);
            return;
          }
          if (current[0] && phonemes->Ops()->Distance(phonemes, &r) && hysteresis * best > r.distance) {
            best = std::min(best, r.distance);
            return;
          }
          if (!(v > p->minPhonemeTime)) return;
          LogF(" Add: %-10s: d %7.4f e %7.4f\n", name, a.distance, a.energy);
          if (!compound) {
            auBehavior* root = p->rootBehave;
            spInstance* host = HostOfPool(PoolOf(self));
            spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
            spClass* compoundClass =
                classes ? classes->Ops()->FindClassByName(classes, "auBeCompound") : nullptr;
            auBehavior* track =
                root && compoundClass ? root->BeOps()->UIAddTrack(root, compoundClass, nullptr) : nullptr;
            if (!track || !auBeCompound::IsCompoundUnit(track)) return;
            compound = static_cast<auBeCompound*>(track);
            made = TRUE;
          } else if (!made && !added) {
            if (auto snapshot = FrameEditRecorder().KeyTrackSnapshot) snapshot(compound);
          }
          const auBeCompoundMethods* ops = compound->CompoundOps();
          if (current[0] && v > 2 * p->minPhonemeTime &&
              ops->UINewKeyName(compound, now - p->minPhonemeTime, currentFull, FALSE) < 0)
            ShowMessageF("%s", auSoundSelfMessage);
          best = a.distance;
          lastKey = now;
          std::snprintf(current, sizeof current, "%s", name);
          lipAffixed(currentFull, sizeof currentFull, p->prefix, current, p->suffix);
          if (ops->UINewKeyName(compound, now, currentFull, FALSE) < 0)
            ShowMessageF("%s", auSoundSelfMessage);
          added = TRUE;
          hysteresis = p->hysteresis;
        });
  }
  if (added && compound) compound->Ops()->SendUpdate(compound, kLipUpdKeysAdded, 0);
}

void auBeSound::LearnPhoneme(auBeSound* self, auBeSndLearnParms* p) {
  if (!p || !p->phonemes) return;
  Phoneme* phonemes = p->phonemes;
  CHAR name[PhonemeNameSize] = {};
  if (p->name) std::snprintf(name, sizeof name, "%s", p->name.get());
  uArray* samples = nullptr;
  {
    frEditGroup group(frObject::EditHistoryOf(self));
    lipEachBlock(
        self, p->startTime, p->endTime, 0, 0, [] {},
        [&](gsmFrame* frame, REAL now) {
          if (now < p->endTime) samples = phonemes->Ops()->Learn(phonemes, samples, frame, name, now);
        });
  }
  lipMerge(phonemes, samples, p->fraction);
}

void auBeSound::LearnTrack(auBeSound* self, auBeSndLearnParms* p) {
  if (!p || !p->phonemes || !(p->fraction > 0) || self->KeyOps()->GetNumKeys(self) <= 0) return;
  auBeCompound* compound = lipCompoundOf(self, p->geom);
  if (!compound) return;
  Phoneme* phonemes = p->phonemes;
  const auBeCompoundMethods* ops = compound->CompoundOps();
  uArray* samples = nullptr;
  REAL lastLogged = -1.0f;
  lipEachBlock(
      self, p->startTime, p->endTime, p->progress, p->context, [] {},
      [&](gsmFrame* frame, REAL now) {
        REAL t1 = 0.0f, t2 = 0.0f;
        CHAR name1[auBehaviorNameSize] = {};
        CHAR name2[auBehaviorNameSize] = {};
        ops->GetNamePair(compound, compound->AbsToRelTime(now), &t1, name1, &t2, name2);
        if (name1[0] && !StrStripAffixes(name1, p->prefix, p->suffix)) return;
        if (name2[0] && !StrStripAffixes(name2, p->prefix, p->suffix)) return;
        const CHAR* learnt = nullptr;
        if (name1[0]) {
          if (t1 > lastLogged) {
            LogF("%-10s: KEY\n", name1);
            lastLogged = t1;
          }
          // Two keys at one time leave no interval: the block
          // lies at the next key's time.
          const double span = static_cast<double>(t2) - t1;
          const double position = span > 0 ? (static_cast<double>(now) - t1) / span : 1.0;
          learnt = name2[0] && std::strcmp(name1, name2) != 0 && position >= kLipNextFraction ? name2 : name1;
        } else if (name2[0] && t2 - now < kLipLeadTime) {
          learnt = name2;
        }
        if (learnt) samples = phonemes->Ops()->Learn(phonemes, samples, frame, learnt, now);
      });
  lipMerge(phonemes, samples, p->fraction);
}
