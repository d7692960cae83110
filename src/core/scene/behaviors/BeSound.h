// The sound track: starts sounds at its keys' times, scheduled ahead as
// timer tasks of the task service or triggered frame by frame from the
// behaviour state, queues chained keys behind each other on one voice, and
// carries its sounds' data into progressive content streams.
#pragma once

#include <cstddef>

#include "core/scene/behaviors/Behavior.h"

struct BeSound;
struct Sound;
struct WaveData;
struct taskRecord;

// BeSound's nine operations after BeKey's 57.
struct BeSoundMethods : BeKeyMethods {
  void (*Stop)(BeSound* self);
  void (*Play)(BeSound* self, BeState* state, REAL time, Geometry* trackObj);
  void (*SetRate)(BeSound* self, REAL newRate);
  REAL (*GetRate)(BeSound* self);
  BOOL (*Done)(BeSound* self);
  void (*Preroll)(BeSound* self, BeState* state, REAL startTime, Geometry* trackObj);
  void (*AbortPreroll)(BeSound* self);
  void (*SetRelTime)(BeSound* self, BeState* state);
  void (*AddTask)(BeSound* self, BeState* state, mdSoundKey* key, Geometry* trackObj, REAL time);
};
constexpr INT32 methNumBeSound = 66;
static_assert(sizeof(BeSoundMethods) == methNumBeSound * 8);
SP_SLOT_LIST(BeSoundMethods, BeKeyMethods, Stop, Play, SetRate, GetRate, Done, Preroll, AbortPreroll,
             SetRelTime, AddTask);

// The sound task record (tag 'Stsk', in the track's pool): what a scheduled
// start needs when its timer fires. It holds a reference on the state and
// on the position object while it lives.
struct BeSoundTask {
  ptr32<BeState> state;
  ptr32<BeSound> track;
  ptr32<Geometry> trackObj;  // the target geometry with BF_3DSOUND, else null
  REAL t;                    // the time of the key due next
};
static_assert(sizeof(BeSoundTask) == 16);
constexpr UINT32 kBeSoundTaskTag = FourCC("Stsk");

// The chain record (tag 'bsap', in the track's pool): the completion
// argument of a queued sound whose next key also chains on. It holds a
// reference on the state and on the position object while it lives.
struct BeSoundChain {
  ptr32<BeSound> track;
  INT32 index;  // the key whose sound was queued last
  ptr32<Geometry> trackObj;
  ptr32<BeState> state;
};
static_assert(sizeof(BeSoundChain) == 16);
constexpr UINT32 kBeSoundChainTag = FourCC("bsap");

// A rate at or below this counts as none: times are not divided by it.
constexpr REAL kBeSoundMinRate = 0.00001f;

// The sound track (72 bytes).
struct BeSound : BeKey {
  REAL rate;                     // playback rate factor; 1.0 after Init and in saved objects
  ptr32<spHandle> patchBeSound;  // reserved, always 0

  const BeSoundMethods* Ops() const { return static_cast<const BeSoundMethods*>(vtbl.get()); }

  // Replaced operations.
  static void Init(spHandle* self);
  // Releases the keys' references, aborts the track's sound tasks and frees
  // its chain records: nothing pending may reach the track once it goes.
  static void Dispose(spHandle* self);
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  // The keys are marked with the object for every kind of marking.
  static void Mark(spHandle* self, MarkArgs* args);
  static INT32 Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses);
  static BOOL WriteStream(Object* self, WriteStreamArgs* args);
  static INT32 ReadStream(Object* self, ReadStreamArgs* args);
  static void OnBehaveAttach(Behavior* self, Geometry* geom);
  static INT32 GetKeySize(BeKey* self);  // 20
  // The keys' name handles get the pool's id; a range outside the keys raises 12.
  static void LoadKeys(BeKey* self, INT32 index, INT32 count);

  // Operations in slot order.
  static void Stop(BeSound* self);
  static void Play(BeSound* self, BeState* state, REAL time, Geometry* trackObj);
  static void SetRate(BeSound* self, REAL newRate);
  static REAL GetRate(BeSound* self);
  static BOOL Done(BeSound* self);
  static void Preroll(BeSound* self, BeState* state, REAL startTime, Geometry* trackObj);
  static void AbortPreroll(BeSound* self);
  static void SetRelTime(BeSound* self, BeState* state);
  static void AddTask(BeSound* self, BeState* state, mdSoundKey* key, Geometry* trackObj, REAL time);

  // Further operations.
  // The id of the task service's pending sound task of the track, or 0.
  static UINT32 FindSoundTask(BeSound* self);
  // The timer callback of a sound task: receives the task's record, whose
  // parameter is the 'Stsk' record; answers 1 while keys follow, else 0.
  static BOOL SoundTaskFire(void* task);
  // Multiplies the remaining ticks of a sound task of the track by
  // (old rate / new rate); other tasks are passed over.
  static void RescaleSoundTask(taskRecord* task, BeSound* self, REAL newRate);
  // The completion function of chains: callbackData is a 'bsap' record.
  static void AppendNextCallback(UINT32 callbackData, WaveData* sound);
  // Non-virtual: keys are kept as stored.
  static void SwapKeys(uArray* array, void* keys, INT32 count);

  static const BeSoundMethods* Methods();
};
static_assert(sizeof(BeSound) == 72);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(BeSound, rate) == 64 && offsetof(BeSound, patchBeSound) == 68);
#pragma GCC diagnostic pop

// The descriptor of BeSound ({2EF227A6-...}, 72 bytes, super BeKey).
spClass* BeSoundClass();
