// auBeSound, the authoring unit of the engine's BeSound: the track whose
// keys start sounds, each key (mdSoundKey) a time and a reference, owned by
// the key, to the Sound it plays, with its loops, priority and flags. The
// unit reads, writes and draws its keys and drives the talking-character
// tools: lip sync finds phonemes in the speech of its sounds and writes
// them as keys of the geometry's compound track, and the phoneme set is
// taught from its sounds, for one named phoneme or from a lip-sync track.
// The phoneme work is in auBeSoundLipSync.cpp.
#pragma once

#include <cstddef>

#include "core/kernel/spCallbackRegistry.h"
#include "frame/auBeKey.h"

struct BeSound;
struct Phoneme;
struct Sound;
struct mdSoundKey;
struct osDevice;
struct trStruct;
struct auBeSound;

// A lip-sync run's progress: (context, percent).
typedef void auBeSndProgress(UINT32 context, INT32 percent);

// What LipSync is given. Times are absolute seconds; the phoneme keys play
// the transform tracks named prefix + phoneme name + suffix.
struct auBeSndLipSyncParms {
  ptr32<auGeometry> geom;        // the geometry that talks
  ptr32<auBehavior> rootBehave;  // where a compound track is made when the geometry has none
  ptr32<Phoneme> phonemes;       // the phoneme set
  REAL startTime;
  REAL endTime;
  REAL minPhonemeTime;  // seconds
  REAL hysteresis;      // factor
  REAL minEnergy;
  REAL sampleWeight;  // 0..1
  REAL period;        // a multiple of minPhonemeTime
  ptr32<const CHAR> prefix;
  ptr32<const CHAR> suffix;
  spCallbackHandle progress;  // auBeSndProgress, or 0
  UINT32 context;
};
static_assert(sizeof(auBeSndLipSyncParms) == 56);

// What LearnPhoneme and LearnTrack are given.
struct auBeSndLearnParms {
  ptr32<Phoneme> phonemes;
  REAL fraction;  // the weight of the new samples when merged
  REAL startTime;
  REAL endTime;
  ptr32<const CHAR> name;  // the phoneme taught (LearnPhoneme)
  ptr32<auGeometry> geom;  // the geometry whose compound track is read (LearnTrack)
  ptr32<const CHAR> prefix;
  ptr32<const CHAR> suffix;
  spCallbackHandle progress;
  UINT32 context;
};
static_assert(sizeof(auBeSndLearnParms) == 40);

// auBeSound's operations after auBeKey's, in slot order. MakeKey's key,
// Draw's device and bounds and the records of the phoneme tools hold
// pointers a script's word cannot vouch for: native only.
struct auBeSoundMethods : auBeKeyMethods {
  void (*MakeKey)(auBeSound* self, trStruct* stream, REAL time, const CHAR* keyName, const CHAR* soundName,
                  const CHAR* soundFile, void* key);
  BOOL (*Is3dSound)(auBeSound* self);
  void (*Set3dSound)(auBeSound* self, BOOL on);
  BOOL (*IsPreroll)(auBeSound* self);
  void (*SetPreroll)(auBeSound* self, BOOL on);
  void (*Play)(auBeSound* self, REAL time);
  void (*Stop)(auBeSound* self);
  void (*SetRate)(auBeSound* self, REAL rate);
  REAL (*GetRate)(auBeSound* self);
  BOOL (*Done)(auBeSound* self);
  void (*Draw)(auBeSound* self, osDevice* device, const INT32* bounds, INT32 left, INT32 offset, REAL scale);
  void (*LipSync)(auBeSound* self, auBeSndLipSyncParms* parms);
  void (*LearnPhoneme)(auBeSound* self, auBeSndLearnParms* parms);
  void (*LearnTrack)(auBeSound* self, auBeSndLearnParms* parms);
};
constexpr INT32 methNumauBeSoundOwn = 14;
static_assert(sizeof(auBeSoundMethods) == sizeof(auBeKeyMethods) + methNumauBeSoundOwn * 8);
SP_NATIVE_SLOT(auBeSoundMethods, MakeKey);
SP_NATIVE_SLOT(auBeSoundMethods, Draw);
SP_NATIVE_SLOT(auBeSoundMethods, LipSync);
SP_NATIVE_SLOT(auBeSoundMethods, LearnPhoneme);
SP_NATIVE_SLOT(auBeSoundMethods, LearnTrack);
SP_SLOT_LIST(auBeSoundMethods, auBeKeyMethods, MakeKey, Is3dSound, Set3dSound, IsPreroll, SetPreroll, Play,
             Stop, SetRate, GetRate, Done, Draw, LipSync, LearnPhoneme, LearnTrack);

// Text sizes of a key in a file: the key name and the sound name (64
// bytes each), the sound file (256).
constexpr INT32 auSoundKeyNameSize = 64;
constexpr INT32 auSoundFileSize = 256;
// The priority of a key that names none.
constexpr UINT16 auSoundDefaultPriority = 128;
// The folder sound files are collected into beside the written file.
constexpr const CHAR* auSoundCollectFolder = "Sounds";
// MakeKey's prompt: (file, key name, track name).
constexpr const CHAR* auSoundReadMessage = "Cannot read sound file\r\n%s\r\nfor key %s of sound track %s";
// The message a phoneme key naming the compound's own root shows.
constexpr const CHAR* auSoundSelfMessage = "Cannot add a behavior to itself";

struct auBeSound : auBeKey {
  INT32 trackHeight;  // the row height the timeline uses

  // The unit's table as auBeSound's: its own when it holds auBeSound's
  // slots, else auBeSound's.
  const auBeSoundMethods* SoundOps() const;
  // auBeSound's table: auBeKey's with the replacements below, then the
  // sound track's own operations.
  static const auBeSoundMethods* Methods();

  // The edited engine track, or null when the engine object is no BeSound.
  BeSound* GetMdBeSound() const;

  // Replaced operations.
  // Messages 32 and 33 are ignored; the others go to auBeKey.
  static INT32 HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData);
  // Update 7 when the track has keys.
  static void Reload(auObject* self);
  // A zeroed key.
  static void GetGeomKey(auBeKey* self, auGeometry* geom, void* key);
  static INT32 GetKeySize(auBeKey* self);
  // The copy gets its own reference, made for dst's track; disposing
  // releases the key's reference.
  static void CopyKey(auBeKey* self, INT32 index, void* key, auBeKey* dst);
  static void DisposeKey(auBeKey* self, void* key);
  // The file form of the stream's fileVersion: from 7 on a braced group of
  // the time, key name, sound name, sound file, loops, priority and flags;
  // 6 has no flags, 5 neither loops nor priority.
  static void ReadKey(auBeKey* self, ReadArgs* args, void* key);
  // Always the braced group; with wfCollectFiles the sound file is first
  // copied beside the written file and the copy's path is written.
  static void WriteKey(auBeKey* self, WriteArgs* args, const void* key);
  // The last key's time, or with withSound the latest end of a key's sound.
  static REAL GetMaxAbsTime(auBeKey* self, BOOL withSound);

  // Operations in slot order.
  // A zeroed key at time (relative) with the name and the reference the
  // sound service answers for the sound name and file (0 without a sound).
  static void MakeKey(auBeSound* self, trStruct* stream, REAL time, const CHAR* keyName,
                      const CHAR* soundName, const CHAR* soundFile, void* key);
  static BOOL Is3dSound(auBeSound* self);
  static void Set3dSound(auBeSound* self, BOOL on);
  // Preroll is on while BF_NOPREROLL is clear.
  static BOOL IsPreroll(auBeSound* self);
  static void SetPreroll(auBeSound* self, BOOL on);
  // Forwarded to the engine track (Play from an absolute time, with no
  // behaviour state and no position object).
  static void Play(auBeSound* self, REAL time);
  static void Stop(auBeSound* self);
  static void SetRate(auBeSound* self, REAL rate);
  static REAL GetRate(auBeSound* self);
  static BOOL Done(auBeSound* self);
  // The waveforms of the keys' wave sounds, each from its key's x to the
  // next key's (the last to the bounds' right): x = int(absolute time x
  // scale) + bounds' left. Bounds are left, top, right, bottom.
  static void Draw(auBeSound* self, osDevice* device, const INT32* bounds, INT32 left, INT32 offset,
                   REAL scale);
  // Phoneme keys on the geometry's compound track from the speech of the
  // keys' wave sounds, in one undo group (auBeSoundLipSync.cpp).
  static void LipSync(auBeSound* self, auBeSndLipSyncParms* parms);
  // The blocks of the keys' wave sounds in [startTime, endTime] learnt as
  // the named phoneme and merged into the set.
  static void LearnPhoneme(auBeSound* self, auBeSndLearnParms* parms);
  // The blocks learnt as the phonemes the geometry's compound track plays
  // at their times, then merged into the set.
  static void LearnTrack(auBeSound* self, auBeSndLearnParms* parms);

  // The Sound a key's reference resolves to, or null.
  static Sound* KeySound(auBeSound* self, const mdSoundKey* key);

  // TRUE for a unit whose class is auBeSound or derives from it.
  static BOOL IsSoundUnit(const frObject* object);
};
static_assert(sizeof(auBeSound) == 44);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auBeSound, trackHeight) == 40);
#pragma GCC diagnostic pop

// The descriptor ("auBeSound" under "auBeKey", editing "BeSound", 44
// bytes), built on first use; the class registry names it.
spClass* auBeSoundClass();
