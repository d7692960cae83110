// Phoneme: a lip-sync set, an array of named reference spectra. The
// analysis turns one GSM 06.10 frame into nine spectral values and an
// energy; Find picks the nearest entry. Learn, Reduce and Merge build a set
// from analysed speech.
#pragma once

#include <cstddef>

#include "core/objects/Object.h"
#include "core/objects/uArray.h"

struct Phoneme;

// The parameters of one GSM 06.10 frame as the codec unpacks them (152
// bytes): LARc1..LARc8 (unsigned codes), then per sub-frame Nc, bc, Mc,
// xmaxc and xMc1..xMc13.
struct gsmFrame {
  INT16 fields[76];
};
static_assert(sizeof(gsmFrame) == 152);

// Indices of the codes the analysis reads.
constexpr INT32 gsmFrameLARc = 0;                     // LARc1..LARc8 at 0..7
constexpr INT32 gsmFrameXmaxc[4] = {11, 28, 45, 62};  // xmaxc of each sub-frame

constexpr INT32 PhonemeNameSize = 64;  // name bytes, terminator included
constexpr INT32 PhonemeValueCount = 9;

typedef REAL PhonemeValues[PhonemeValueCount];

// One entry of a set (100 bytes).
struct PhonemeData {
  CHAR name[PhonemeNameSize];  // zero-terminated, at most 63 characters
  PhonemeValues s;
};
static_assert(sizeof(PhonemeData) == 100);

// The argument record of the analysis and search operations (60 bytes).
// Every operation taking it does nothing (or answers FALSE) below 60.
struct PhonemeParms {
  INT32 size;              // 60
  REAL lookahead;          // seconds ahead of the playing position (sound service)
  REAL range;              // seconds of speech the sound service analyses
  ptr32<const CHAR> name;  // out of Find: the matching entry's name; in to Distance
  REAL distance;           // out of Find and Distance
  REAL energy;             // out of GetPhonemeData
  PhonemeValues s;         // out of GetPhonemeData; in to Find and Distance
};
static_assert(sizeof(PhonemeParms) == 60);
static_assert(offsetof(PhonemeParms, name) == 12 && offsetof(PhonemeParms, distance) == 16 &&
              offsetof(PhonemeParms, energy) == 20 && offsetof(PhonemeParms, s) == 24);

// Phoneme's 8 operations after Object's 44.
struct PhonemeMethods : ObjectMethods {
  BOOL (*Find)(Phoneme* self, PhonemeParms* parms);
  void (*GetPhonemeData)(Phoneme* self, gsmFrame* frame, PhonemeParms* parms);
  void (*Clear)(Phoneme* self);
  void (*Remove)(Phoneme* self, const CHAR* name);
  uArray* (*Learn)(Phoneme* self, uArray* array, gsmFrame* frame, const CHAR* name, REAL time);
  void (*Reduce)(Phoneme* self, uArray* array);
  void (*Merge)(Phoneme* self, uArray* array, REAL weight);
  BOOL (*Distance)(Phoneme* self, PhonemeParms* parms);
};
constexpr INT32 methNumPhoneme = 52;
static_assert(sizeof(PhonemeMethods) == methNumPhoneme * 8);
SP_SLOT_LIST(PhonemeMethods, ObjectMethods, Find, GetPhonemeData, Clear, Remove, Learn, Reduce, Merge,
             Distance);

// The set (52 bytes).
struct Phoneme : Object {
  ptr32<uArray> phonemes;        // hidden, owned: PhonemeData entries, in the object's pool
  BOOL changed;                  // set by Learn and Remove
  ptr32<spHandle> patchPhoneme;  // kept for object patching, unused here

  const PhonemeMethods* Ops() const { return static_cast<const PhonemeMethods*>(vtbl.get()); }

  BOOL IsChanged() const { return changed; }
  void SetChanged(BOOL c) { changed = c; }

  // Replaced operations.
  // Init: an empty set with room for one entry, in the object's pool.
  static void Init(spHandle* self);
  // Save: spHandle's.
  static INT32 Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses);
  // Load: spHandle's; raises 12 unless the set is a plain array of 100-byte
  // entries whose names end within 64 bytes.
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);

  // Operations in slot order.
  static BOOL Find(Phoneme* self, PhonemeParms* parms);
  static void GetPhonemeData(Phoneme* self, gsmFrame* frame, PhonemeParms* parms);
  static void Clear(Phoneme* self);
  static void Remove(Phoneme* self, const CHAR* name);
  // Learn appends one analysed frame to array (made in the host's scratch
  // pool when null) and answers the array, which may have moved; time is
  // not used. Names longer than 63 characters are cut to 63. Learn, Reduce
  // and Merge raise 4 for an argument that is no live plain array of
  // 100-byte entries.
  static uArray* Learn(Phoneme* self, uArray* array, gsmFrame* frame, const CHAR* name, REAL time);
  static void Reduce(Phoneme* self, uArray* array);
  static void Merge(Phoneme* self, uArray* array, REAL weight);
  static BOOL Distance(Phoneme* self, PhonemeParms* parms);

  static const PhonemeMethods* Methods();
};
static_assert(sizeof(Phoneme) == 52);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Phoneme, phonemes) == 40 && offsetof(Phoneme, changed) == 44 &&
              offsetof(Phoneme, patchPhoneme) == 48);
#pragma GCC diagnostic pop

// The descriptor of Phoneme ({2D44EC60-FF4E-11D3-84C7-0050048A678A}, 52
// bytes, super Object), built on first use.
spClass* PhonemeClass();
