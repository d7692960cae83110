// blSound, the builder item of a sound file (WAV, AIFF, MP3, an AVI's sound
// or a MIDI song): the sound read into the package's pool, whether it is a
// voice or music (from its rate), the volumes the sound object follows, its
// collected copy with its MP3 twin, and the compression of its sampled data
// when a project is saved (its MP3 twin's bytes, else the sound service's
// codec for its kind).
#pragma once

#include "builder/blObject.h"

struct WaveData;
struct blSound;

// The kind of data, cached from the file type (soundKind).
enum blSoundKind : INT32 {
  blSoundUnknown = 0,
  blSoundSampled = 1,
  blSoundMidi = 2,
};

// Whether a sampled sound is a voice or music (audioType).
enum blAudioType : INT32 {
  batUnknown = 0,
  batVoice = 1,
  batMusic = 2,
};

// blSound's operations after blObject's, in slot order.
struct blSoundMethods : blObjectMethods {
  INT32 (*GetType)(blSound* self);
  WaveData* (*Compress)(blSound* self, WaveData* data, BOOL useMP3);
};
constexpr INT32 methNumblSound = methNumblObject + 2;
static_assert(sizeof(blSoundMethods) == methNumblSound * 8);
SP_NATIVE_SLOT(blSoundMethods, Compress);
SP_SLOT_LIST(blSoundMethods, blObjectMethods, GetType, Compress);

struct blSound : blObject {
  INT32 soundKind;  // blSoundKind; 0 until asked
  INT32 audioType;  // blAudioType
  REAL leftVolume;  // 0 to 1; 1.0
  REAL rightVolume;

  const blSoundMethods* SoundOps() const { return static_cast<const blSoundMethods*>(vtbl.get()); }

  static const blSoundMethods* Methods();

  // Overrides. Init: both volumes 1.0. SetFilename: the base operation and
  // the cached kind cleared.
  static void Init(spHandle* self);
  static void SetFilename(frObject* self, const CHAR* name);
  // By the file's type: a sampled sound (".mp3", ".aif", ".avi", ".wav")
  // read by a new sound unit, "Cannot read sound file %s" when that gives
  // no data, an unknown audioType then set from the rate (8000 a voice,
  // else music); a MIDI song (".mid") read by a new sound unit; null for
  // any other file. The unit takes the item's name and the path.
  static spHandle* BuildFile(blObject* self, const CHAR* path, Pool* pool);
  // Only when collecting: the file is copied (kind "sound") and the item
  // takes the copy; a ".mp3" file of the same name beside a file of
  // another kind is copied too.
  static BOOL SaveSourceFile(blObject* self, const CHAR* basePath, UINT32 flags);
  static const CHAR* GetFolderName(blObject* self);  // "Sounds"
  // Nothing to keep over an outside edit: TRUE.
  static BOOL SaveTempFile(blObject* self, const CHAR* folder);
  static BOOL LoadTempFile(blObject* self, const CHAR* folder);

  // Operations in slot order.
  // The cached kind, else from the file's extension: 1 for ".mp3", ".aif",
  // ".avi", ".wav", 2 for ".mid", 0 for others.
  static INT32 GetType(blSound* self);
  // With MP3 asked for (or the file an MP3 file) and a ".mp3" file of the
  // item's file name there: a new 'WavD' block of data's pool, the whole MP3
  // file behind its 40-byte record {40, length, 0, length, 3, channels, 16,
  // rate, largest frame, bit rate / 8} from the MP3 codec; a file that
  // cannot be read, is larger than a block can hold or holds no MPEG audio
  // gives "Cannot read MP3 file %s\n" and null. Otherwise the sound
  // service's encoding for the audioType (ADPCM for music, GSM for a voice,
  // by the rate when unknown). One reference held by the caller; null when
  // nothing was made.
  static WaveData* Compress(blSound* self, WaveData* data, BOOL useMP3);

  static BOOL IsSoundItem(const frObject* object);
};
static_assert(sizeof(blSound) == 72);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(blSound, soundKind) == 56 && offsetof(blSound, rightVolume) == 68);
#pragma GCC diagnostic pop

// The descriptor ("blSound" under "blObject"), built on first use; the class
// registry names it.
spClass* blSoundClass();

// Installs the sound object's authoring answers: the sound unit's (its root
// builder item, its saved data) and the sound item's (volumes, compression),
// in one table.
void InstallSoundItemAccess();
