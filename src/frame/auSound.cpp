// The sound unit (its data read through the wave and MIDI services, read
// again when its file changes, never written into tree files), the sound
// object's authoring answers, and the sound service that turns the sound
// name and file of a behaviour file into a reference to a Sound.
#include "frame/auSound.h"

#include <cstdio>
#include <cstring>

#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exCodes.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/sound/Sound.h"
#include "core/sound/midiSvc.h"
#include "core/sound/wave.h"
#include "core/text/trText.h"
#include "frame/auClassOps.h"
#include "frame/frBuilderAccess.h"

namespace sound_unit {

constexpr INT32 kPathSize = 260;
constexpr const CHAR* kCannotRead = "Cannot read sound file %s";
// The kinds of file the locate-file dialog offers for a sound.
constexpr const CHAR* kSoundTypes = ".aif .wav .avi .mp3";
// The folder a project's sounds are collected into.
constexpr const CHAR* kSoundsFolder = "Sounds";
// The locate-file dialog's answers (the builder access's LocateFile): 0
// cancel, 1 and 2 skip, 3 a file chosen; -1 when there is no application.
constexpr INT32 kLocateCancel = 0;
constexpr INT32 kLocateSkip = 1;
constexpr INT32 kLocateSkipAll = 2;
constexpr INT32 kLocateFound = 3;

const auObjectMethods* Base() { return auObject::Methods(); }

void Copy(CHAR* out, const CHAR* text) {
  out[0] = 0;
  if (text) std::snprintf(out, kPathSize, "%s", text);
}

fiSys* FilesOf(spHandle* object) {
  spInstance* host = object ? spHandle::GetSpInstance(object) : nullptr;
  return host ? host->GetFiSys() : nullptr;
}
BOOL Exists(fiSys* files, const CHAR* path) { return files && path[0] && files->Ops()->IsFile(files, path); }
// The folder of path without its file part, into out (empty when none).
void FolderOf(fiSys* files, const CHAR* path, CHAR* out) {
  CHAR name[kPathSize];
  out[0] = 0;
  if (files && path && path[0]) files->Ops()->SplitPath(files, path, out, name);
}

// The folder of the file a stream reads now, and the folder of the name
// its header recorded (where the file was written).
void StreamFolders(fiSys* files, trStruct* stream, CHAR* now, CHAR* then) {
  CHAR current[kPathSize] = "";
  if (stream->vtbl.get() == trText::Methods()) static_cast<trText*>(stream)->GetName(current);
  FolderOf(files, current, now);
  FolderOf(files, stream->fileName, then);
}

BOOL IsSoundUnit(spHandle* object) { return object && object->IsAFast(auSoundClass()); }

// Gives a data block's reference back to its pool.
void ReleaseBlock(void* data) {
  if (!data) return;
  Pool* pool = PoolOf(data);
  pool->vtbl->ReleaseBlock(pool, data);
}

// The sound's present data freed by the service of its kind; data that no
// service takes (the service missing) gives its reference back, so it is
// never lost.
void FreeData(Sound* sound) {
  void* data = sound->hSound;
  if (!data) return;
  sound->hSound = nullptr;
  spInstance* host = spHandle::GetSpInstance(sound);
  wave* waves = host ? host->GetWave() : nullptr;
  midiSvc* midi = host ? host->GetMidi() : nullptr;
  if (sound->soundType == sndTypeWave && waves)
    waves->Ops()->FreeSound(waves, static_cast<WaveData*>(data));
  else if (sound->soundType == sndTypeMidi && midi)
    midi->Ops()->FreeSong(midi, data);
  else
    ReleaseBlock(data);
}

void Init(spHandle* handle) {
  auto* self = static_cast<auSound*>(handle);
  if (Base()->Init) Base()->Init(self);
  self->saveSound = nullptr;
}

void Dispose(spHandle* handle) {
  auto* self = static_cast<auSound*>(handle);
  WaveData* saved = self->saveSound;
  self->saveSound = nullptr;
  Base()->Dispose(self);
  ReleaseBlock(saved);
}

// The saved data belongs to the save that made it: a copy has none.
spHandle* CopyUnit(spHandle* handle, CopyArgs* args) {
  auto* self = static_cast<auSound*>(handle);
  auto* copy = static_cast<auSound*>(Base()->Copy(self, args));
  if (copy && copy != self) copy->saveSound = nullptr;
  return copy;
}

// Sounds are referred to by name and file: a tree file holds no record of them.
INT32 HWrite(frObject*, WriteArgs*) { return 0; }

void Reload(auObject* unit) {
  auto* self = static_cast<auSound*>(unit);
  const UINT32 crc = self->Ops()->GetCRC(self);
  if (crc == self->modTime) return;
  CHAR file[kPathSize];
  self->Ops()->GetFilename(self, file);
  self->SoundOps()->ReadSoundFile(self, file);
  Sound* sound = self->GetMdSound();
  if (!sound || !sound->hSound) ShowMessageF(kCannotRead, file);
  self->modTime = crc;
  if (blObject* item = self->UnitOps()->GetBlObj(self)) reinterpret_cast<frObject*>(item)->modTime = crc;
}

void ReadSoundFile(auSound* self, const CHAR* file) {
  Sound* sound = self->GetMdSound();
  if (!sound) return;
  FreeData(sound);
  self->SoundOps()->ReadWaveFile(self, file);
  if (!sound->hSound) self->SoundOps()->ReadMidiFile(self, file);
  self->Ops()->SetFilename(self, file);
}

void ReadMidiFile(auSound* self, const CHAR* file) {
  Sound* sound = self->GetMdSound();
  spInstance* host = spHandle::GetSpInstance(self);
  midiSvc* midi = host ? host->GetMidi() : nullptr;
  if (!sound || !midi || !file || !file[0]) return;
  if (void* song = midi->Ops()->LoadSong(midi, PoolOf(sound), file)) {
    sound->hSound = song;
    sound->soundType = sndTypeMidi;
  }
}

void ReadWaveFile(auSound* self, const CHAR* file) {
  Sound* sound = self->GetMdSound();
  spInstance* host = spHandle::GetSpInstance(self);
  wave* waves = host ? host->GetWave() : nullptr;
  if (!sound || !waves || !file || !file[0]) return;
  WaveData* data = waves->Ops()->LoadSoundFile(waves, file);
  if (!data) return;
  // The service reads into the host's pool; the sound owns its data, which
  // goes wherever the sound's pool is saved (a package chunk), so the data
  // is moved into that pool.
  Pool* own = PoolOf(sound);
  Pool* read = BlockHeader(data)->pool;
  if (read != own) {
    void* copy = read->vtbl->CopyBlock(read, data, own);
    waves->Ops()->FreeSound(waves, data);
    data = static_cast<WaveData*>(copy);
    if (!data) return;
  }
  sound->hSound = data;
  sound->soundType = sndTypeWave;
}

// What the sound object asks of its authoring side. The root builder item
// is the unit's; the builder item's volumes and compression belong to the
// builder's sound item, which answers none until it comes.
const SoundAuthoringAccess kSoundUnitAccess = {
    .RootBuilder = [](spHandle* unit) -> spHandle* {
      auto* self = static_cast<auObject*>(unit);
      if (!auObject::IsUnit(self)) return nullptr;
      return reinterpret_cast<spHandle*>(self->UnitOps()->GetRootBlObj(self));
    },
    .BuilderVolumes = [](spHandle*, REAL*, REAL*) {},
    .Compress = [](spHandle*, WaveData*, BOOL) -> WaveData* { return nullptr; },
    .GetSaveSound = [](spHandle* unit) -> WaveData* {
      return IsSoundUnit(unit) ? static_cast<auSound*>(unit)->saveSound.get() : nullptr;
    },
    .SetSaveSound =
        [](spHandle* unit, WaveData* data) {
          if (!IsSoundUnit(unit)) {
            ReleaseBlock(data);
            return;
          }
          auto* self = static_cast<auSound*>(unit);
          WaveData* old = self->saveSound;
          self->saveSound = data;
          if (old != data) ReleaseBlock(old);
        },
};

// The reference from the unit's engine object to a new sound unit's
// engine object, the sound read from path and named name, added to the
// project; 0 when the unit has no engine object. An error passes on with
// the new unit released.
spObjRef NewSoundRef(auObject* unit, const CHAR* name, const CHAR* path) {
  spHandle* owner = unit->itsMdObj;
  if (!owner) return 0;
  auObject* made = auClassOps::NewUnit(static_cast<auClass*>(auSoundClass()), nullptr, PoolOf(unit), nullptr);
  if (!made) return 0;
  auto* sound = static_cast<auSound*>(made);
  spObjRef ref = 0;
  exTRY {
    sound->SoundOps()->ReadSoundFile(sound, path);
    if (name && name[0]) sound->Ops()->SetName(sound, name);
    sound->UnitOps()->AddBlObj(sound);
    spObjRefTable* table = ObjRefTableOfPool(PoolOf(owner));
    if (table) ref = table->Ops()->NewHandleRef(table, owner, sound->itsMdObj);
    exPopTry(FALSE);
  }
  exCATCH {
    sound->Ops()->HDispose(sound);
    exRethrow();
    return 0;
  }
  exEND
  return ref;
}

}  // namespace sound_unit

namespace su = sound_unit;

const auSoundMethods* auSound::Methods() {
  static const auSoundMethods* table = [] {
    auSoundMethods t{};
    static_cast<auObjectMethods&>(t) = *auObject::Methods();
    t.Init = su::Init;
    t.Dispose = su::Dispose;
    t.Copy = su::CopyUnit;
    t.HWrite = su::HWrite;
    t.Reload = su::Reload;
    t.ReadSoundFile = su::ReadSoundFile;
    t.ReadMidiFile = su::ReadMidiFile;
    t.ReadWaveFile = su::ReadWaveFile;
    return MakeStaticTable(t);
  }();
  return table;
}

Sound* auSound::GetMdSound() const {
  spHandle* engine = itsMdObj;
  return engine && engine->IsAFast(SoundClass()) ? static_cast<Sound*>(engine) : nullptr;
}

void auSound::Init(spHandle* self) { su::Init(self); }
void auSound::Dispose(spHandle* self) { su::Dispose(self); }
INT32 auSound::HWrite(frObject* self, WriteArgs* args) { return su::HWrite(self, args); }
void auSound::Reload(auObject* self) { su::Reload(self); }
void auSound::ReadSoundFile(auSound* self, const CHAR* file) { su::ReadSoundFile(self, file); }
void auSound::ReadMidiFile(auSound* self, const CHAR* file) { su::ReadMidiFile(self, file); }
void auSound::ReadWaveFile(auSound* self, const CHAR* file) { su::ReadWaveFile(self, file); }

spClass* auSoundClass() {
  static spClass* cls = auClass::Create(auSound::Methods(), "auSound", "auObject", "Sound", sizeof(auSound));
  return cls;
}

void InstallSoundUnitAccess() { SetSoundAuthoringAccess(&su::kSoundUnitAccess); }
const SoundAuthoringAccess* SoundUnitAccess() { return &su::kSoundUnitAccess; }

// --- The sound service -------------------------------------------------------------

auSoundSvc* auGetSoundSvc() {
  static auSoundSvc* service = [] {
    static auSoundSvc made{
        MakeStaticTable(auSoundSvcMethods{auSoundSvc::QueryInterface, auSoundSvc::AddRef, auSoundSvc::Release,
                                          auSoundSvc::ResolveSoundPath, auSoundSvc::LoadSoundRef})};
    return &made;
  }();
  return service;
}

HRESULT auSoundSvc::QueryInterface(auSoundSvc* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, AddRef);
}

// The service lives as long as the process: no count is kept.
UINT32 auSoundSvc::AddRef(auSoundSvc*) { return 1; }
UINT32 auSoundSvc::Release(auSoundSvc*) { return 1; }

// Each place tried is left in out, so that a search that finds nothing
// leaves the last one there.
BOOL auSoundSvc::ResolveSoundPath(auSoundSvc*, frObject* unit, const CHAR* oldFolder, const CHAR* newFolder,
                                  const CHAR* file, CHAR* out) {
  out[0] = 0;
  fiSys* files = su::FilesOf(unit);
  if (!files || !file || !file[0]) return FALSE;
  if (!oldFolder) oldFolder = "";
  if (!newFolder) newFolder = "";
  CHAR folder[su::kPathSize];
  CHAR part[su::kPathSize];
  folder[0] = part[0] = 0;
  files->Ops()->SplitPath(files, file, folder, part);
  if (!folder[0]) {
    files->Ops()->JoinPath(files, out, newFolder, file);
    return su::Exists(files, out);
  }
  CHAR place[su::kPathSize];
  // 1. The project's "Sounds" folder beside the new folder, then inside it.
  if (newFolder[0]) {
    CHAR parent[su::kPathSize];
    su::FolderOf(files, newFolder, parent);
    for (const CHAR* base : {static_cast<const CHAR*>(parent), newFolder}) {
      files->Ops()->JoinPath(files, place, base, su::kSoundsFolder);
      files->Ops()->JoinPath(files, out, place, part);
      if (su::Exists(files, out)) return TRUE;
    }
  } else {
    su::Copy(out, file);
    if (su::Exists(files, out)) return TRUE;
  }
  // 2. Beside the file that refers to it.
  files->Ops()->JoinPath(files, out, newFolder, part);
  if (su::Exists(files, out)) return TRUE;
  // 3. Where it lay relative to the referring file before both moved.
  CHAR relative[su::kPathSize];
  if (files->Ops()->MakeRelativePath(files, file, oldFolder, relative)) {
    files->Ops()->JoinPath(files, out, newFolder, relative);
    if (su::Exists(files, out)) return TRUE;
  }
  // 4. In a sub-folder of the new folder.
  BOOL found = FALSE;
  CHAR saved[su::kPathSize] = "";
  files->Ops()->GetCurrentFolder(files, saved);
  if (newFolder[0] && files->Ops()->SetCurrentFolder(files, newFolder)) {
    CHAR sub[su::kPathSize];
    fiFindHandle search = files->Ops()->FindFirstFolder(files, sub);
    for (BOOL more = search != 0; more && !found; more = files->Ops()->FindNextFolder(files, search, sub)) {
      files->Ops()->JoinPath(files, place, newFolder, sub);
      files->Ops()->JoinPath(files, out, place, part);
      found = su::Exists(files, out);
    }
    if (search) files->Ops()->FindClose(files, search);
    files->Ops()->SetCurrentFolder(files, saved);
  }
  return found;
}

spObjRef auSoundSvc::LoadSoundRef(auSoundSvc* self, frObject* unit, trStruct* stream, const CHAR* name,
                                  const CHAR* file, const CHAR* prompt) {
  if (!unit) return 0;
  auto* referrer = static_cast<auObject*>(unit);
  spHandle* owner = referrer->itsMdObj;
  if (!owner) return 0;
  if (!name) name = "";
  if (!prompt) prompt = "";
  spInstance* host = spHandle::GetSpInstance(unit);

  // 1. A sound of the project of that name: a reference by name.
  const frBuilderAccess& builder = FrameBuilderAccess();
  blDoc* doc = referrer->UnitOps()->GetBlDoc(referrer);
  if (doc && name[0] && builder.FindObjectName && builder.FindObjectName(doc, SoundClass(), name)) {
    spObjRefTable* table = ObjRefTableOfPool(PoolOf(owner));
    return table ? table->Ops()->NewRef(table, owner, name, SoundClass()) : 0;
  }

  // 2. The sound file, looked for where it may have moved with the file
  // being read, else asked for.
  CHAR path[su::kPathSize];
  su::Copy(path, file);
  if (stream) {
    fiSys* files = su::FilesOf(unit);
    CHAR now[su::kPathSize] = "";
    CHAR then[su::kPathSize] = "";
    if (files) su::StreamFolders(files, stream, now, then);
    if (!self->vtbl->ResolveSoundPath(self, unit, then, now, file, path)) {
      CHAR chosen[su::kPathSize];
      su::Copy(chosen, path);
      const INT32 answer = builder.LocateFile(prompt, su::kSoundTypes, chosen);
      if (answer == su::kLocateCancel) {
        exSetErrorMessage("");
        exTHROW(exErrCancelled);
        return 0;
      }
      if (answer == su::kLocateFound) {
        su::Copy(path, chosen);
      } else {
        OutputPrintf(host, "%s\n", prompt);
        if (answer == su::kLocateSkip || answer == su::kLocateSkipAll) return 0;
      }
    }
  }

  // 3. A new sound of the project read from the path (without data when
  // the file is not there).
  if (!path[0]) return 0;
  return su::NewSoundRef(referrer, name, path);
}
