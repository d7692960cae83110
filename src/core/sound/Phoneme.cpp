// Phoneme's class: the spectral analysis of a GSM frame (a 16-point FFT of
// the frame's log-area-ratio codes), the nearest-entry search, and the
// operations that learn, reduce and merge sets of analysed samples.
#include "core/sound/Phoneme.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxFFT.h"

namespace {

constexpr INT32 kPhonemeParmsSize = 60;
constexpr INT32 kPhonemeEntrySize = static_cast<INT32>(sizeof(PhonemeData));
constexpr INT32 kPhonemeLearnRoom = 1024;  // entries a new working array has room for
constexpr INT32 kPhonemeFftSize = 16;
constexpr INT32 kPhonemeRefineAbove = 16;  // runs longer than this refine their centre
constexpr INT32 kPhonemeRefineMinTaken = 8;

// Divisors of LARc1..LARc8: the size of each code's range.
constexpr REAL kPhonemeLarRange[8] = {64, 64, 32, 32, 16, 16, 8, 8};

// The name's length inside an entry: up to its terminator, at most 64
// bytes (arrays handed in by scripts need not be terminated).
size_t PhonemeEntryNameLength(const PhonemeData& e) { return strnlen(e.name, PhonemeNameSize); }

bool PhonemeSameName(const PhonemeData& a, const PhonemeData& b) {
  const size_t n = PhonemeEntryNameLength(a);
  return n == PhonemeEntryNameLength(b) && std::memcmp(a.name, b.name, n) == 0;
}

bool PhonemeNameIs(const PhonemeData& e, const CHAR* name) {
  const size_t n = PhonemeEntryNameLength(e);
  return strnlen(name, n + 1) == n && std::memcmp(e.name, name, n) == 0;
}

// Byte by byte as unsigned values; a prefix sorts first.
bool PhonemeNameBefore(const PhonemeData& a, const PhonemeData& b) {
  const size_t na = PhonemeEntryNameLength(a), nb = PhonemeEntryNameLength(b);
  const int c = std::memcmp(a.name, b.name, std::min(na, nb));
  return c != 0 ? c < 0 : na < nb;
}

REAL PhonemeValueDistance(const REAL* a, const REAL* b) {
  REAL sum = 0;
  for (INT32 j = 0; j < PhonemeValueCount; ++j) sum += (a[j] - b[j]) * (a[j] - b[j]);
  return std::sqrt(sum);
}

PhonemeData* PhonemeEntries(uArray* array) {
  return array && array->numElems > 0 ? static_cast<PhonemeData*>(uArray::GetElemPtr(array, 0)) : nullptr;
}

// Whether an argument is a live plain array of 100-byte entries: scripts
// hand these in, so the block is checked before its header is read.
bool PhonemeIsEntryArray(uArray* array) {
  if (!array || !InHeapSegments(BlockHeader(array)) || !InHeapSegments(array)) return false;
  const mmBlockHeader* seen = BlockHeader(array);
  if (seen->magic != mmBlockMagic || seen->refCount == 0) return false;
  Pool* pool = PoolOf(array);
  const mmBlockHeader* h = pool && InHeapSegments(pool) ? FindLiveBlock(pool->heap, array) : nullptr;
  if (!h || !array->IsClass(uArrayClassDesc()) || array->elemSize != kPhonemeEntrySize) return false;
  const int64_t used =
      static_cast<int64_t>(sizeof(uArray)) + static_cast<int64_t>(array->numElems) * kPhonemeEntrySize;
  return array->numElems >= 0 && used <= static_cast<int64_t>(h->size);
}

// The mean of the values of the given entries into centre.
void PhonemeMean(const std::vector<const PhonemeData*>& entries, REAL* centre) {
  for (INT32 j = 0; j < PhonemeValueCount; ++j) centre[j] = 0;
  for (const PhonemeData* e : entries)
    for (INT32 j = 0; j < PhonemeValueCount; ++j) centre[j] += e->s[j];
  const REAL n = static_cast<REAL>(entries.size());
  for (INT32 j = 0; j < PhonemeValueCount; ++j) centre[j] /= n;
}

// The centre of one run of entries of the same name: their mean, refined
// for long runs by repeatedly keeping the entries near the centre.
void PhonemeRunCentre(const PhonemeData* run, INT32 n, REAL* centre) {
  std::vector<const PhonemeData*> taken;
  for (INT32 i = 0; i < n; ++i) taken.push_back(run + i);
  PhonemeMean(taken, centre);
  if (n <= kPhonemeRefineAbove) return;
  REAL radius = 0;
  for (INT32 i = 0; i < n; ++i) radius = std::max(radius, PhonemeValueDistance(run[i].s, centre));
  radius *= 0.5f;
  for (;;) {
    taken.clear();
    REAL farthest = 0;
    for (INT32 i = 0; i < n; ++i) {
      const REAL d = PhonemeValueDistance(run[i].s, centre);
      if (d <= radius) {
        taken.push_back(run + i);
        farthest = std::max(farthest, d);
      }
    }
    if (static_cast<INT32>(taken.size()) < kPhonemeRefineMinTaken) return;
    if (farthest <= 0.00001f) return;
    radius = farthest * 0.5f;
    PhonemeMean(taken, centre);
  }
}

// The first entry of the set with the entry's name, or null.
PhonemeData* PhonemeFindName(uArray* set, const PhonemeData& e) {
  PhonemeData* entries = PhonemeEntries(set);
  for (INT32 i = 0; entries && i < set->numElems; ++i)
    if (PhonemeSameName(entries[i], e)) return entries + i;
  return nullptr;
}

}  // namespace

void Phoneme::Init(spHandle* self) {
  static_cast<Phoneme*>(self)->phonemes = NewArray(uArrayClassDesc(), PoolOf(self), 1, kPhonemeEntrySize, 0);
}

INT32 Phoneme::Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses) {
  return spHandle::Save(self, tmpPool, bindList, newAddresses);
}

// The set comes from the file: its entries are read as 100-byte records and
// their names as strings, so anything else is refused with 12.
void Phoneme::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  if (!spHandle::LoadFields(self, fixup, bindList, nullptr)) return;
  uArray* set = static_cast<Phoneme*>(self)->phonemes;
  if (!set) return;
  if (!uArray::CheckLoadedOwnedArray(set)) return;
  if (set->elemSize != kPhonemeEntrySize) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  const PhonemeData* entries = PhonemeEntries(set);
  for (INT32 i = 0; entries && i < set->numElems; ++i) {
    if (PhonemeEntryNameLength(entries[i]) >= static_cast<size_t>(PhonemeNameSize)) {
      exTHROW(exErrFileCorrupt);
      return;
    }
  }
}

void Phoneme::GetPhonemeData(Phoneme*, gsmFrame* frame, PhonemeParms* parms) {
  if (!frame || !parms || parms->size < kPhonemeParmsSize) return;
  fxComplex x[kPhonemeFftSize] = {};
  x[0].re = 1;
  for (INT32 k = 0; k < 8; ++k)
    x[k + 1].re = -static_cast<REAL>(frame->fields[gsmFrameLARc + k]) / kPhonemeLarRange[k];
  REAL p[PhonemeValueCount];
  Fft(x, kPhonemeFftSize);
  PowerSpectrum(x, kPhonemeFftSize, p);
  REAL sum = 0;
  for (INT32 j = 0; j < PhonemeValueCount; ++j) sum += p[j] * p[j];
  const REAL scale = sum > 0.0001f ? std::sqrt(1 / sum) : std::sqrt(1000.0f);
  for (INT32 j = 0; j < PhonemeValueCount; ++j) parms->s[j] = scale * p[j];
  INT32 xmax = 0;
  for (INT32 at : gsmFrameXmaxc) xmax += frame->fields[at];
  parms->energy = static_cast<REAL>(xmax) * 0.00390625f;
}

// A script's parameters: Distance compares the name with each entry's, so
// it is none or a text; Find writes an entry's name there, which passes.
bool PhonemeParmsGate(const void* record, const spGateContext& gate) {
  static constexpr spArgCheck kText = spDefaultCheck<const CHAR*>(0);
  return gate.Passes(static_cast<const PhonemeParms*>(record)->name.word(), kText);
}

BOOL Phoneme::Find(Phoneme* self, PhonemeParms* parms) {
  if (!parms) return FALSE;
  if (parms->size < kPhonemeParmsSize) {
    parms->name = nullptr;
    return FALSE;
  }
  REAL best = FLT_MAX;
  const PhonemeData* found = nullptr;
  uArray* set = self->phonemes;
  const PhonemeData* entries = PhonemeEntries(set);
  for (INT32 i = 0; entries && i < set->numElems; ++i) {
    const REAL d = PhonemeValueDistance(parms->s, entries[i].s);
    if (d < best) {
      best = d;
      found = entries + i;
    }
  }
  parms->distance = best;
  parms->name = found ? found->name : nullptr;
  return found ? TRUE : FALSE;
}

BOOL Phoneme::Distance(Phoneme* self, PhonemeParms* parms) {
  if (!parms || parms->size < kPhonemeParmsSize || !parms->name) return FALSE;
  uArray* set = self->phonemes;
  const PhonemeData* entries = PhonemeEntries(set);
  for (INT32 i = 0; entries && i < set->numElems; ++i) {
    if (!PhonemeNameIs(entries[i], parms->name)) continue;
    parms->distance = PhonemeValueDistance(parms->s, entries[i].s);
    return TRUE;
  }
  return FALSE;
}

void Phoneme::Clear(Phoneme* self) {
  if (uArray* set = self->phonemes) set->Ops()->Clear(set);
}

void Phoneme::Remove(Phoneme* self, const CHAR* name) {
  self->changed = TRUE;
  uArray* set = self->phonemes;
  const PhonemeData* entries = PhonemeEntries(set);
  for (INT32 i = 0; name && entries && i < set->numElems; ++i) {
    if (PhonemeNameIs(entries[i], name)) {
      set->Ops()->RemoveElem(set, i, nullptr);
      return;
    }
  }
}

uArray* Phoneme::Learn(Phoneme* self, uArray* array, gsmFrame* frame, const CHAR* name, REAL) {
  if (array && !PhonemeIsEntryArray(array)) {
    exTHROW(exErrInvalidParam);
    return array;
  }
  if (!array) {
    spInstance* host = HostOfPool(PoolOf(self));
    Pool* scratch = host ? spInstance::GetPool(host) : PoolOf(self);
    array = NewArray(uArrayClassDesc(), scratch, kPhonemeLearnRoom, kPhonemeEntrySize, 0);
    if (!array) return nullptr;
  }
  self->changed = TRUE;
  PhonemeParms parms{};
  parms.size = kPhonemeParmsSize;
  self->Ops()->GetPhonemeData(self, frame, &parms);
  PhonemeData entry{};
  if (name) std::memcpy(entry.name, name, strnlen(name, PhonemeNameSize - 1));
  std::memcpy(entry.s, parms.s, sizeof entry.s);
  return array->Ops()->AddElems(array, &entry, 1, nullptr);
}

void Phoneme::Reduce(Phoneme*, uArray* array) {
  if (!PhonemeIsEntryArray(array)) {
    exTHROW(exErrInvalidParam);
    return;
  }
  const INT32 n = array->numElems;
  if (n == 0) return;
  PhonemeData* entries = PhonemeEntries(array);
  std::vector<PhonemeData> sorted(entries, entries + n);
  std::stable_sort(sorted.begin(), sorted.end(), PhonemeNameBefore);
  INT32 kept = 0;
  for (INT32 first = 0; first < n;) {
    INT32 end = first + 1;
    while (end < n && PhonemeSameName(sorted[first], sorted[end])) ++end;
    PhonemeData out = sorted[first];
    PhonemeRunCentre(&sorted[first], end - first, out.s);
    std::memcpy(entries + kept++, &out, sizeof out);
    first = end;
  }
  array->Ops()->Truncate(array, kept);
}

void Phoneme::Merge(Phoneme* self, uArray* array, REAL weight) {
  if (!(weight > 0)) return;
  if (!PhonemeIsEntryArray(array)) {
    exTHROW(exErrInvalidParam);
    return;
  }
  if (weight > 1) weight = 1;
  self->Ops()->Reduce(self, array);
  for (INT32 i = 0; i < array->numElems; ++i) {
    // Copied out: appending to the set may move it, and array may be the set.
    PhonemeData entry;
    std::memcpy(&entry, uArray::GetElemPtr(array, i), sizeof entry);
    if (PhonemeData* have = PhonemeFindName(self->phonemes, entry)) {
      for (INT32 j = 0; j < PhonemeValueCount; ++j)
        have->s[j] = (1 - weight) * have->s[j] + weight * entry.s[j];
      continue;
    }
    if (!self->phonemes) {
      self->phonemes = NewArray(uArrayClassDesc(), PoolOf(self), 1, kPhonemeEntrySize, 0);
      if (!self->phonemes) return;
    }
    uArray* grown = self->phonemes->Ops()->AddElems(self->phonemes, &entry, 1, nullptr);
    if (!grown) return;
    self->phonemes = grown;
  }
}

const PhonemeMethods* Phoneme::Methods() {
  static const PhonemeMethods* table = [] {
    PhonemeMethods t{};
    static_cast<ObjectMethods&>(t) = *Object::Methods();
    t.Init = Init;
    t.Save = Save;
    t.Load = Load;
    t.Find = Find;
    t.GetPhonemeData = GetPhonemeData;
    t.Clear = Clear;
    t.Remove = Remove;
    t.Learn = Learn;
    t.Reduce = Reduce;
    t.Merge = Merge;
    t.Distance = Distance;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* PhonemeClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2D44EC60, 0xFF4E, 0x11D3, {0x84, 0xC7, 0x00, 0x50, 0x04, 0x8A, 0x67, 0x8A}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Phoneme::Methods()), "Phoneme", "Object",
                               sizeof(Phoneme), &kGuid);
    return self;
  }();
  return cls;
}
