// auSound, the authoring unit of the engine's Sound: wave or MIDI data read
// from a sound file through the sound services, read again when the file
// changes. Sounds are never written into tree files: projects and sound keys
// refer to them by name and file. Its table is auObject's with HWrite
// (writes nothing) and Reload replaced, followed by its own operations
// (auSoundMethods).
//
// auSoundSvc, the one process-wide sound service through which sound keys
// get their sounds: it turns a sound name and file, as a behaviour file
// stores them, into an object reference to a Sound of the project, finding
// a file that moved with the file that refers to it and making a new sound
// unit when the project has none of that name.
#pragma once

#include "core/kernel/piCom.h"
#include "core/objects/spObjRefTable.h"
#include "frame/auObject.h"

struct Sound;
struct SoundAuthoringAccess;
struct WaveData;
struct auSound;
struct auSoundSvc;
struct trStruct;

// The sound's own operations after auObject's, in slot order.
struct auSoundMethods : auObjectMethods {
  // Frees the present data, then reads the file as wave data, else as a
  // MIDI song; the unit's file name becomes file.
  void (*ReadSoundFile)(auSound* self, const CHAR* file);
  void (*ReadMidiFile)(auSound* self, const CHAR* file);
  void (*ReadWaveFile)(auSound* self, const CHAR* file);
};
constexpr INT32 methNumauSoundOwn = 3;
static_assert(sizeof(auSoundMethods) == sizeof(auObjectMethods) + methNumauSoundOwn * 8);
SP_SLOT_LIST(auSoundMethods, auObjectMethods, ReadSoundFile, ReadMidiFile, ReadWaveFile);

struct auSound : auObject {
  // The compressed data that travels as stream items when a project is
  // saved (one reference held), or null.
  ptr32<WaveData> saveSound;

  const auSoundMethods* SoundOps() const { return static_cast<const auSoundMethods*>(vtbl.get()); }

  // auObject's table with Init, Dispose, Copy (a copy has no saved data),
  // HWrite and Reload replaced, then the sound's own operations.
  static const auSoundMethods* Methods();

  // The edited engine Sound, or null.
  Sound* GetMdSound() const;

  // Replaced operations.
  static void Init(spHandle* self);
  static void Dispose(spHandle* self);
  static INT32 HWrite(frObject* self, WriteArgs* args);
  // Reads the file again when its check value changed; "Cannot read sound
  // file %s" when the read gave no data.
  static void Reload(auObject* self);

  // Operations in slot order.
  static void ReadSoundFile(auSound* self, const CHAR* file);
  static void ReadMidiFile(auSound* self, const CHAR* file);
  static void ReadWaveFile(auSound* self, const CHAR* file);
};
static_assert(sizeof(auSound) == 24);

// The descriptor of auSound (base auObject, engine class Sound).
spClass* auSoundClass();

// Installs the sound object's authoring answers (Sound.h): the root builder
// item of its unit and the unit's saved data. The builder item's volumes
// and compression answer none until the builder's sound item gives them.
void InstallSoundUnitAccess();
// The unit's answers that InstallSoundUnitAccess installs, for a table that
// adds the builder item's to them.
const SoundAuthoringAccess* SoundUnitAccess();

// The service's operations in slot order: the three interface operations
// (no count is kept: the service lives as long as the process), then its own.
struct auSoundSvcMethods {
  HRESULT (*QueryInterface)(auSoundSvc* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(auSoundSvc* self);
  UINT32 (*Release)(auSoundSvc* self);
  // Looks for a sound file that moved with the file that refers to it (the
  // unit's): true with the path found in out (260 bytes).
  BOOL(*ResolveSoundPath)
  (auSoundSvc* self, frObject* unit, const CHAR* oldFolder, const CHAR* newFolder, const CHAR* file,
   CHAR* out);
  // The reference from the unit's engine object to the project's Sound of
  // that name, or to a new sound read from file (found again when it moved,
  // the user asked with prompt when not found); 0 when there is no sound.
  // The stream is the behaviour file being read, or null.
  spObjRef (*LoadSoundRef)(auSoundSvc* self, frObject* unit, trStruct* stream, const CHAR* name,
                           const CHAR* file, const CHAR* prompt);
};
static_assert(sizeof(auSoundSvcMethods) == 5 * 8);
SP_SLOT_LIST(auSoundSvcMethods, spNoSlots, QueryInterface, AddRef, Release, ResolveSoundPath, LoadSoundRef);

struct auSoundSvc {
  ptr32<const auSoundSvcMethods> vtbl;

  static HRESULT QueryInterface(auSoundSvc* self, const GUID* iid, void** out);
  static UINT32 AddRef(auSoundSvc* self);
  static UINT32 Release(auSoundSvc* self);
  static BOOL ResolveSoundPath(auSoundSvc* self, frObject* unit, const CHAR* oldFolder, const CHAR* newFolder,
                               const CHAR* file, CHAR* out);
  static spObjRef LoadSoundRef(auSoundSvc* self, frObject* unit, trStruct* stream, const CHAR* name,
                               const CHAR* file, const CHAR* prompt);
};

// The one sound service (static, never released).
auSoundSvc* auGetSoundSvc();
