// The sound object: owns one piece of sound data (a sampled sound's 'Wave'
// block or a MIDI song's 'MidD' block) and plays it through the host's sound
// service (15) or MIDI service (16), which keep every voice and song state.
// In the authoring tool it follows its builder object's volumes and has its
// sampled data compressed, and cut into stream items, when a project is saved.
#pragma once

#include <cstddef>

#include "core/objects/Object.h"
#include "core/sound/wave.h"

struct Sound;
struct Geometry;

// The kinds of data (`soundType`). A CD sound behaves as one without data.
enum sndType : INT32 {
  sndTypeNone = 0,
  sndTypeWave = 1,
  sndTypeMidi = 2,
  sndTypeCD = 3,
};

// Sound's 19 operations after Object's 44.
struct SoundMethods : ObjectMethods {
  BOOL (*Open)(Sound* self);
  void (*Close)(Sound* self);
  BOOL (*Play)(Sound* self, Geometry* trackObj, BOOL loop);
  BOOL (*PlayEx)(Sound* self, WavePlayRec* parms);
  void (*Stop)(Sound* self);
  REAL (*GetTime)(Sound* self);
  BOOL (*SetTime)(Sound* self, REAL time);
  REAL (*GetRelTime)(Sound* self);
  REAL (*GetDuration)(Sound* self);
  void (*GetLoop)(Sound* self, REAL* start, REAL* end);
  REAL (*GetRate)(Sound* self);
  BOOL (*SetRate)(Sound* self, REAL rate);
  void (*SetVolume)(Sound* self, REAL left, REAL right);
  void (*SetVolumeEx)(Sound* self, REAL left, REAL right);
  void (*GetVolume)(Sound* self, REAL* left, REAL* right);
  void (*Fade)(Sound* self, REAL multiplier);
  BOOL (*Done)(Sound* self);
  BOOL (*GetSpectrum)(Sound* self, REAL* left, REAL* right, INT32 nbands, REAL latency);
  BOOL (*GetPhonemeData)(Sound* self, Phoneme* phonemes, PhonemeParms* parms);
};
constexpr INT32 methNumSound = 63;
static_assert(sizeof(SoundMethods) == methNumSound * 8);
SP_SLOT_LIST(SoundMethods, ObjectMethods, Open, Close, Play, PlayEx, Stop, GetTime, SetTime, GetRelTime,
             GetDuration, GetLoop, GetRate, SetRate, SetVolume, SetVolumeEx, GetVolume, Fade, Done,
             GetSpectrum, GetPhonemeData);

// What a sound needs of its authoring side (the authoring unit and the
// builder object of its sound file): the root builder object of its
// authoring object, that object's volumes and its compression of sampled
// data, and the authoring object's `saveSound` (the compressed data that
// travels as stream items). Until those modules install theirs, every
// answer is "none": no builder object, no saved sound.
struct SoundAuthoringAccess {
  spHandle* (*RootBuilder)(spHandle* auObj);  // null: none
  void (*BuilderVolumes)(spHandle* builder, REAL* left,
                         REAL* right);  // the builder's leftVolume, rightVolume
  // The builder's compression of data into a new block (one reference), or null.
  WaveData* (*Compress)(spHandle* builder, WaveData* data, BOOL useMP3);
  WaveData* (*GetSaveSound)(spHandle* auObj);
  // Hands the authoring object data and the reference that comes with it.
  void (*SetSaveSound)(spHandle* auObj, WaveData* data);
};
// Installs the readers (null: the "none" answers); answers the previous ones.
const SoundAuthoringAccess* SetSoundAuthoringAccess(const SoundAuthoringAccess* access);

// The sound object's readers for a stream's pacing sound (its type, data and
// time, and the host's wave service for the voice), which the composition
// root installs into the stream.
struct InetStreamSoundAccess;
const InetStreamSoundAccess* SoundStreamAccess();

// The sound and MIDI services of the pool's host drop what they hold from
// the pool (the voices of its sounds, a song in it) before the pool goes;
// the composition root installs it into the package files.
void SoundDropPool(Pool* pool);

// The sound (60 bytes).
struct Sound : Object {
  INT32 soundType;  // sndType
  REAL leftVolume;  // 0 to 1
  REAL rightVolume;
  // Owned, single: a 'Wave' block or a 'MidD' song, or null. Object's copy
  // copies it with spCOPYOWNED and shares it (one more reference) otherwise.
  ptr32<void> hSound;
  ptr32<spHandle> patchSound;  // reference kept for object patching

  const SoundMethods* Ops() const { return static_cast<const SoundMethods*>(vtbl.get()); }

  void* GetHandle() const { return hSound; }
  INT32 GetType() const { return soundType; }
  // The builder object's volumes, clamped to 0..1 (not a number gives 0);
  // nothing without an authoring object with a root builder object.
  static void UpdateVolume(Sound* self);

  // Replaced operations.
  static void Init(spHandle* self);
  // The service of the data's kind frees the data; without it the block
  // loses its reference here, so it is never lost.
  static void Dispose(spHandle* self);
  static void Mark(spHandle* self, MarkArgs* args);
  static INT32 Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses);
  // Loaded data is content: a kind above 3, a wave sound's data that is no
  // plain 'Wave' (or the sound service's 'WavD') block of at least 40
  // bytes, and a MIDI sound's data that is no 'MidD' block raise 12, and so
  // does a wave sound without data in a pool of version 223 or later.
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);
  static BOOL WriteStream(Object* self, WriteStreamArgs* args);
  static INT32 ReadStream(Object* self, ReadStreamArgs* args);

  // Operations in slot order.
  static BOOL Open(Sound* self);
  static void Close(Sound* self);  // also Stop
  static BOOL Play(Sound* self, Geometry* trackObj, BOOL loop);
  // The record comes from the caller, scripts among them: its stream, queued
  // data and geometry are kept only when they are a live stream, wave data
  // block and geometry, else null; the completion handle is checked when
  // the service calls it.
  static BOOL PlayEx(Sound* self, WavePlayRec* parms);
  static REAL GetTime(Sound* self);
  static BOOL SetTime(Sound* self, REAL time);
  static REAL GetRelTime(Sound* self);
  static REAL GetDuration(Sound* self);
  static void GetLoop(Sound* self, REAL* start, REAL* end);
  static REAL GetRate(Sound* self);
  static BOOL SetRate(Sound* self, REAL rate);
  static void SetVolume(Sound* self, REAL left, REAL right);
  static void SetVolumeEx(Sound* self, REAL left, REAL right);
  static void GetVolume(Sound* self, REAL* left, REAL* right);
  static void Fade(Sound* self, REAL multiplier);
  static BOOL Done(Sound* self);
  static BOOL GetSpectrum(Sound* self, REAL* left, REAL* right, INT32 nbands, REAL latency);
  static BOOL GetPhonemeData(Sound* self, Phoneme* phonemes, PhonemeParms* parms);

  static const SoundMethods* Methods();
};
static_assert(sizeof(Sound) == 60);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Sound, soundType) == 40 && offsetof(Sound, leftVolume) == 44 &&
              offsetof(Sound, rightVolume) == 48 && offsetof(Sound, hSound) == 52 &&
              offsetof(Sound, patchSound) == 56);
static_assert(offsetof(WavePlayRec, sound) == 0 && offsetof(WavePlayRec, priority) == 4 &&
              offsetof(WavePlayRec, stream) == 8 && offsetof(WavePlayRec, after) == 12 &&
              offsetof(WavePlayRec, trackObj) == 16 && offsetof(WavePlayRec, loops) == 20 &&
              offsetof(WavePlayRec, rate) == 24 && offsetof(WavePlayRec, startTime) == 28 &&
              offsetof(WavePlayRec, left) == 32 && offsetof(WavePlayRec, right) == 36 &&
              offsetof(WavePlayRec, callback) == 40 && offsetof(WavePlayRec, callbackData) == 44);
#pragma GCC diagnostic pop

// The allocation tag of a sound's sampled data.
constexpr UINT32 kSoundWaveTag = FourCC("Wave");
// The header words a sound reads: word 0 header size, 1 data bytes, 4 coding.
constexpr INT32 kSoundHeaderSize = 40;
constexpr INT32 kSoundOpenLength = 0x7FFFFFFF;
// Play's loop count for "loop until stopped".
constexpr INT32 kSoundLoopForever = 0x7FFFFFFF;

// Checks of words that come from callers (a script's play record): the
// header of a live block of the host's heap at p, or null; whether a block
// holds sampled data (a plain block of the sound's tag or the sound
// service's, at least a header long); whether p is a live engine object of
// the class; and the scene's Geometry class, found by name in the host's
// class table (the scene lies above the sound module), or null.
mmBlockHeader* SoundLiveBlock(spInstance* host, const void* p);
bool SoundIsWaveBlock(const mmBlockHeader* h);
bool SoundIsObjectOf(spInstance* host, const void* p, spClass* cls);
spClass* SoundGeometryClass(spInstance* host);

// The descriptor of Sound ({2EF227B8-11AA-11D2-BA3A-0060081AEDA8}, 60 bytes,
// super Object), built on first use.
spClass* SoundClass();
