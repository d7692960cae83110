// The sound track unit: its table, keys that own their sound references,
// the key's file forms (versions 5 to 7 and the collected sound file), the
// track's length with its sounds, the flags and play operations forwarded
// to the engine track, and the keys' waveforms. The phoneme tools are in
// auBeSoundLipSync.cpp.
#include "frame/auBeSound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/spInstance.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeSound.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/sound/Sound.h"
#include "core/sound/wave.h"
#include "core/text/spString.h"
#include "core/text/trStruct.h"
#include "frame/auBeXform.h"
#include "frame/auSound.h"

namespace {

// The file versions that added the key's braced group with its flags, and
// loops with priority.
constexpr UINT32 kBsndGroupVersion = 7;
constexpr UINT32 kBsndLoopsVersion = 6;
// The form a stream without a header (a key clip) holds: the present one.
constexpr UINT32 kBsndPresentVersion = 201;

// The key is a borrowed view: its sndRef still belongs to the track's key, so callers must not
// release it, and one that keeps the key needs a reference of its own, as CopyKey makes. Zeroing
// first leaves time 0 and no reference should GetKey write nothing.
mdSoundKey bsndKeyAt(auBeSound* self, INT32 index) {
  mdSoundKey k{};
  self->KeyOps()->GetKey(self, index, &k);
  return k;
}

// Copying the bytes puts no alignment demand on the caller's key buffer. The result is detached
// from that buffer, so a method that changes it has to copy it back, as DisposeKey and ReadKey do.
mdSoundKey bsndLoad(const void* key) {
  mdSoundKey k;
  std::memcpy(&k, key, sizeof k);
  return k;
}

fiSys* bsndFiles(auBeSound* self) {
  spInstance* host = HostOfPool(PoolOf(self));
  return host ? host->GetFiSys() : nullptr;
}

// The sound's file: its authoring unit's file name (empty without one).
void bsndSoundFile(Sound* sound, CHAR* file) {
  file[0] = 0;
  auto* unit = sound ? reinterpret_cast<frObject*>(sound->GetAuObj()) : nullptr;
  // The authoring object arrives untyped, so its class is checked by name before its table is used
  // as an frObject's.
  if (unit && IsKindNamed(unit->GetClass(), "frObject")) unit->Ops()->GetFilename(unit, file);
}

// The path in the colon form (the form a key's file is written in, which
// the read converts back) into file, cut to a key's file size.
void bsndNormalize(fiSys* files, const CHAR* path, CHAR* file) {
  CHAR normal[auSoundFileSize + 4];
  files->Ops()->NormalizePath(files, path, normal);
  // The limit leaves room for the terminator: a normalised path of 258 characters keeps its first
  // 255, and the zero goes to file[255], the last byte of a 256-byte buffer.
  const size_t length = strnlen(normal, auSoundFileSize - 1);
  std::memcpy(file, normal, length);
  file[length] = 0;
}

// The sound file copied beside the written file: into the transform
// track's group folder when the top behaviour has one that is a plain
// folder name (CollectFile's rule), else into "Sounds". The copy's path,
// normalised, replaces file; file stays when nothing could be collected.
void bsndCollect(auBeSound* self, trStruct* stream, CHAR* file) {
  fiSys* files = bsndFiles(self);
  if (!files || !file[0]) return;
  CHAR group[auGroupNameChars + 1] = {};
  auBehavior* top = self->BeOps()->GetTopBehave(self);
  // The kind check has to come before the cast, since GetGroup is a slot of the transform unit's
  // table. For another kind of behaviour group stays empty, which sends the file to the default
  // folder below.
  if (top && auBeXform::IsXformUnit(top)) {
    auto* x = static_cast<auBeXform*>(top);
    x->XformOps()->GetGroup(x, group);
  }
  CHAR collected[auSoundFileSize + 4];
  // The order matters: the default folder is tried when there is no group or when CollectFile
  // refuses it, and collected holds the answer of whichever call succeeded.
  if (!(group[0] && self->Ops()->CollectFile(self, stream, group, file, collected)) &&
      !self->Ops()->CollectFile(self, stream, auSoundCollectFolder, file, collected))
    return;
  // A sound that already lies at the collected path is not copied onto itself, and a source that
  // is not a file is not copied. The key takes the collected path in these cases too.
  if (files->Ops()->ComparePaths(files, file, collected) != 0 && files->Ops()->IsFile(files, file))
    files->Ops()->CopyFile(files, file, collected);
  bsndNormalize(files, collected, file);
}

}  // namespace

const auBeSoundMethods* auBeSound::SoundOps() const { return auTableAtLeast(vtbl.get(), Methods()); }

const auBeSoundMethods* auBeSound::Methods() {
  static const auBeSoundMethods* table = [] {
    auBeSoundMethods t{};
    // The base slots have to be copied before the replacements are set, or this assignment would
    // put auBeKey's functions back over them. The table is built once, at the first call.
    static_cast<auBeKeyMethods&>(t) = *auBeKey::Methods();
    t.HandleMessage = HandleMessage;
    t.Reload = Reload;
    t.GetGeomKey = GetGeomKey;
    t.GetKeySize = GetKeySize;
    t.CopyKey = CopyKey;
    t.DisposeKey = DisposeKey;
    t.ReadKey = ReadKey;
    t.WriteKey = WriteKey;
    t.GetMaxAbsTime = GetMaxAbsTime;
    t.MakeKey = MakeKey;
    t.Is3dSound = Is3dSound;
    t.Set3dSound = Set3dSound;
    t.IsPreroll = IsPreroll;
    t.SetPreroll = SetPreroll;
    t.Play = Play;
    t.Stop = Stop;
    t.SetRate = SetRate;
    t.GetRate = GetRate;
    t.Done = Done;
    t.Draw = Draw;
    t.LipSync = LipSync;
    t.LearnPhoneme = LearnPhoneme;
    t.LearnTrack = LearnTrack;
    return MakeStaticTable(t);
  }();
  return table;
}

BeSound* auBeSound::GetMdBeSound() const {
  spHandle* engine = itsMdObj;
  return engine && engine->IsAFast(BeSoundClass()) ? static_cast<BeSound*>(engine) : nullptr;
}

// A reference is looked up in the table of self's pool, so the key must be one made for that pool;
// a key bound for another pool goes through CopyKey first. The class check guards the cast,
// because a reference may resolve to an object that is no Sound.
Sound* auBeSound::KeySound(auBeSound* self, const mdSoundKey* key) {
  if (!key || !key->sndRef) return nullptr;
  spObjRefTable* table = ObjRefTableOfPool(PoolOf(self));
  spHandle* object = table ? table->Ops()->GetRefObj(table, key->sndRef) : nullptr;
  return object && object->IsAFast(SoundClass()) ? static_cast<Sound*>(object) : nullptr;
}

BOOL auBeSound::IsSoundUnit(const frObject* object) {
  return object ? IsKindNamed(object->GetClass(), "auBeSound") : FALSE;
}

spClass* auBeSoundClass() {
  static spClass* cls =
      auClass::Create(auBeSound::Methods(), "auBeSound", "auBeKey", "BeSound", sizeof(auBeSound));
  return cls;
}

// ---------------------------------------------------------------------------
// Replaced operations

INT32 auBeSound::HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                               void* messageData) {
  if (messageType == auMsgDelFrame || messageType == auMsgSetFrame) return 0;
  return auBeKey::HandleMessage(self, messageType, subType, subPart, messageData);
}

void auBeSound::Reload(auObject* self) {
  auto* s = static_cast<auBeSound*>(self);
  if (s->KeyOps()->GetNumKeys(s) > 0) s->Ops()->SendUpdate(s, frUpdDirtyChanged, 0);
}

void auBeSound::GetGeomKey(auBeKey* self, auGeometry*, void* key) {
  // The size is asked through the table, so a unit that replaces GetKeySize has its whole key
  // cleared. The buffer must have at least that room.
  if (key) std::memset(key, 0, static_cast<size_t>(self->KeyOps()->GetKeySize(self)));
}

INT32 auBeSound::GetKeySize(auBeKey*) { return static_cast<INT32>(sizeof(mdSoundKey)); }

void auBeSound::CopyKey(auBeKey* self, INT32 index, void* key, auBeKey* dst) {
  if (!key) return;
  mdSoundKey k = bsndKeyAt(static_cast<auBeSound*>(self), index);
  Pool* from = PoolOf(self);
  Pool* to = dst ? PoolOf(dst) : from;
  // The new reference is made for the engine object of the track that receives the key; without
  // dst that is self's own.
  spHandle* owner = dst ? dst->itsMdObj.get() : self->itsMdObj.get();
  // A name is an entry of its pool's strings, so within one pool the same value serves both keys,
  // and a copy is needed just when the pools differ.
  if (k.name && to != from) k.name = CopyStringToPool(k.name, from, to);
  // Unlike the name, the reference is copied even within one pool. Each key releases its own in
  // DisposeKey, so with a shared one, disposing the first key would release what the second still
  // uses.
  if (k.sndRef) k.sndRef = static_cast<spObjRef>(CopyObjRef(static_cast<UINT32>(k.sndRef), from, to, owner));
  std::memcpy(key, &k, sizeof k);
}

void auBeSound::DisposeKey(auBeKey* self, void* key) {
  if (!key) return;
  mdSoundKey k = bsndLoad(key);
  if (k.sndRef) ReleaseObjRef(PoolOf(self), static_cast<UINT32>(k.sndRef));
  // Storing the zero back makes a second DisposeKey on the same key do nothing, and KeySound then
  // answers null for it.
  k.sndRef = 0;
  std::memcpy(key, &k, sizeof k);
}

void auBeSound::ReadKey(auBeKey* self, ReadArgs* args, void* key) {
  auto* s = static_cast<auBeSound*>(self);
  trStruct* in = args->theFile;
  const UINT32 version = in->fileVersion ? in->fileVersion : kBsndPresentVersion;
  const BOOL group = version >= kBsndGroupVersion;
  if (group) in->vtbl->ExpectListBegin(in);
  REAL t = 0.0f;
  CHAR keyName[auSoundKeyNameSize] = {};
  CHAR soundName[auSoundKeyNameSize] = {};
  CHAR soundFile[auSoundFileSize] = {};
  in->vtbl->ReadReal(in, &t);
  in->vtbl->ReadString(in, keyName, sizeof keyName);
  in->vtbl->ReadString(in, soundName, sizeof soundName);
  in->vtbl->ReadString(in, soundFile, sizeof soundFile);
  // These values stand for what an older file lacks: a version 5 key gets loops 0, priority 128
  // and flags 0, while a version 6 key reads the first two and keeps flags 0.
  INT32 loops = 0, priority = auSoundDefaultPriority, flags = 0;
  if (version >= kBsndLoopsVersion) {
    in->vtbl->ReadInt(in, &loops, TRUE);
    in->vtbl->ReadInt(in, &priority, TRUE);
  }
  if (version >= kBsndGroupVersion) in->vtbl->ReadInt(in, &flags, TRUE);
  if (group) in->vtbl->ExpectListEnd(in);
  CHAR file[auSoundFileSize] = {};
  // Without a file system, or with an empty name, the text is taken as it was read.
  if (fiSys* files = bsndFiles(s); files && soundFile[0])
    files->Ops()->ConvertColonPath(files, soundFile, file);
  else
    std::snprintf(file, sizeof file, "%s", soundFile);
  // MakeKey has to run before the three fields below are set, since it builds the key from zero
  // and would wipe them. It is called through the table, so a unit that replaces it also makes the
  // keys read from files.
  s->SoundOps()->MakeKey(s, in, t, keyName, soundName, file, key);
  mdSoundKey k = bsndLoad(key);
  k.loops = static_cast<UINT32>(loops);
  k.priority = static_cast<UINT16>(priority);
  k.flags = static_cast<UINT16>(flags);
  std::memcpy(key, &k, sizeof k);
}

void auBeSound::WriteKey(auBeKey* self, WriteArgs* args, const void* key) {
  auto* s = static_cast<auBeSound*>(self);
  trStruct* out = args->theFile;
  const mdSoundKey k = bsndLoad(key);
  CHAR keyName[auSoundKeyNameSize] = {};
  if (k.name) PoolStringText(PoolOf(s), k.name, keyName, sizeof keyName);
  CHAR soundName[auSoundFileSize] = {};
  // The name comes from the reference table and not from the Sound, so writing it does not depend
  // on KeySound finding an object.
  if (k.sndRef)
    if (spObjRefTable* table = ObjRefTableOfPool(PoolOf(s)))
      table->Ops()->GetRefName(table, k.sndRef, soundName, sizeof soundName);
  CHAR file[auSoundFileSize] = {};
  bsndSoundFile(KeySound(s, &k), file);
  if (args->flags & wfCollectFiles) {
    bsndCollect(s, out, file);
  } else if (fiSys* files = file[0] ? bsndFiles(s) : nullptr) {
    // A Windows path written as it is would read back with its drive's
    // separator doubled.
    CHAR path[auSoundFileSize];
    std::memcpy(path, file, sizeof path);
    bsndNormalize(files, path, file);
  }
  // The seven values must keep the order in which ReadKey takes them. A new field needs a higher
  // version and a test for it in ReadKey, so that files written before still read.
  out->vtbl->BeginList(out);
  out->vtbl->WriteReal(out, k.t);
  out->vtbl->WriteString(out, keyName);
  out->vtbl->WriteString(out, soundName);
  out->vtbl->WriteString(out, file);
  out->vtbl->WriteInt(out, static_cast<INT32>(k.loops));
  out->vtbl->WriteInt(out, k.priority);
  out->vtbl->WriteInt(out, k.flags);
  out->vtbl->EndList(out);
}

REAL auBeSound::GetMaxAbsTime(auBeKey* self, BOOL withSound) {
  auto* s = static_cast<auBeSound*>(self);
  const INT32 n = s->KeyOps()->GetNumKeys(s);
  // Starting from 0 gives an empty track the length 0 and keeps the result from being negative.
  REAL latest = 0.0f;
  for (INT32 i = 0; i < n; ++i) {
    const mdSoundKey k = bsndKeyAt(s, i);
    REAL end = s->RelToAbsTime(k.t);
    // A later key may end sooner, so the last key alone is not enough: a 5 second sound at 2 ends
    // at 7, past a 1 second sound at 4 that ends at 5, and the result is 7.
    if (withSound)
      if (Sound* sound = KeySound(s, &k)) end += sound->Ops()->GetDuration(sound);
    latest = std::max(latest, end);
  }
  return latest;
}

// ---------------------------------------------------------------------------
// Operations

void auBeSound::MakeKey(auBeSound* self, trStruct* stream, REAL time, const CHAR* keyName,
                        const CHAR* soundName, const CHAR* soundFile, void* key) {
  // The finished key owns the reference stored in it, so whoever receives the key must pass it to
  // DisposeKey or hand it to a track.
  if (!key) return;
  mdSoundKey k{};
  k.t = time;
  if (keyName && keyName[0])
    if (StrTable* strings = StrTableOfPool(PoolOf(self))) strings->Ops()->Add(strings, keyName, &k.name);
  CHAR trackName[auBehaviorNameSize] = {};
  self->Ops()->GetName(self, trackName);
  // The message's fixed text is 50 characters, so the 64 cover it and the terminator beside the
  // names; snprintf cuts anything longer.
  CHAR prompt[auSoundFileSize * 2 + 2 * auBehaviorNameSize + 64];
  std::snprintf(prompt, sizeof prompt, auSoundReadMessage, soundFile ? soundFile : "", keyName ? keyName : "",
                trackName);
  auSoundSvc* service = auGetSoundSvc();
  // The service gets empty strings in place of null names, and the prompt is composed beforehand,
  // whether or not the load will need it.
  k.sndRef = service ? service->vtbl->LoadSoundRef(service, self, stream, soundName ? soundName : "",
                                                   soundFile ? soundFile : "", prompt)
                     : 0;
  std::memcpy(key, &k, sizeof k);
}

BOOL auBeSound::Is3dSound(auBeSound* self) {
  BeSound* track = self->GetMdBeSound();
  return track && track->BeGetFlag(BF_3DSOUND) ? TRUE : FALSE;
}

void auBeSound::Set3dSound(auBeSound* self, BOOL on) {
  if (BeSound* track = self->GetMdBeSound())
    track->beFlags = on ? (track->beFlags | BF_3DSOUND) : (track->beFlags & ~static_cast<UINT32>(BF_3DSOUND));
}

BOOL auBeSound::IsPreroll(auBeSound* self) {
  BeSound* track = self->GetMdBeSound();
  // The engine's flag is the negative one, so a clear bit means on. Without an engine track the
  // answer is still FALSE.
  return track && !track->BeGetFlag(BF_NOPREROLL) ? TRUE : FALSE;
}

void auBeSound::SetPreroll(auBeSound* self, BOOL on) {
  if (BeSound* track = self->GetMdBeSound())
    track->beFlags =
        on ? (track->beFlags & ~static_cast<UINT32>(BF_NOPREROLL)) : (track->beFlags | BF_NOPREROLL);
}

void auBeSound::Play(auBeSound* self, REAL time) {
  if (BeSound* track = self->GetMdBeSound()) track->Ops()->Play(track, nullptr, time, nullptr);
}

void auBeSound::Stop(auBeSound* self) {
  if (BeSound* track = self->GetMdBeSound()) track->Ops()->Stop(track);
}

void auBeSound::SetRate(auBeSound* self, REAL rate) {
  if (BeSound* track = self->GetMdBeSound()) track->Ops()->SetRate(track, rate);
}

REAL auBeSound::GetRate(auBeSound* self) {
  BeSound* track = self->GetMdBeSound();
  return track ? track->Ops()->GetRate(track) : 1.0f;
}

BOOL auBeSound::Done(auBeSound* self) {
  BeSound* track = self->GetMdBeSound();
  // A unit without an engine track has nothing playing and counts as done, so a caller that waits
  // for the end does not wait forever.
  return track ? track->Ops()->Done(track) : TRUE;
}

void auBeSound::Draw(auBeSound* self, osDevice* device, const INT32* bounds, INT32 left, INT32 offset,
                     REAL scale) {
  if (!device || !bounds) return;
  spInstance* host = HostOfPool(PoolOf(self));
  wave* sounds = host ? host->GetWave() : nullptr;
  const INT32 n = self->KeyOps()->GetNumKeys(self);
  auto xOf = [&](INT32 i) {
    // The product is clamped while still a double, because converting one outside the INT32 range
    // is undefined. At 2.5 seconds, scale 100 and a left bound of 20, x is 250 + 20 = 270.
    const double x = static_cast<double>(self->RelToAbsTime(bsndKeyAt(self, i).t)) * scale;
    return static_cast<INT32>(std::clamp(x, -1.0e9, 1.0e9)) + bounds[0];
  };
  for (INT32 i = 0; sounds && i < n; ++i) {
    const mdSoundKey k = bsndKeyAt(self, i);
    Sound* sound = KeySound(self, &k);
    // Past this test hSound may be cast to WaveData. A skipped key still ends the stretch of the
    // key before it: with keys at x 20, 120 and 270 and no wave on the second, the first fills 20
    // to 120 and the space up to 270 stays empty.
    if (!sound || sound->soundType != sndTypeWave || !sound->hSound) continue;
    // The right edge is taken from the next index, so the rectangle has a sensible width as long
    // as the keys are in time order.
    const INT32 rect[4] = {xOf(i), bounds[1], i + 1 < n ? xOf(i + 1) : bounds[2], bounds[3]};
    sounds->Ops()->DrawWaveform(sounds, static_cast<WaveData*>(sound->hSound.get()), device, rect, left,
                                offset, scale, static_cast<INT32>(k.loops));
  }
}
