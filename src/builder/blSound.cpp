// blSound: a sound file read by a sound unit into the package's pool, its
// kind and voice-or-music type, its collected copy with the MP3 twin, and
// the compression of its sampled data when a project is saved.
#include "builder/blSound.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "builder/blDoc.h"
#include "builder/blFileType.h"
#include "builder/blItemFile.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "core/objects/PoolIterator.h"
#include "core/sound/CodecServices.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundDevice.h"
#include "core/sound/wave.h"
#include "core/text/spString.h"
#include "frame/auClassOps.h"
#include "frame/auSound.h"

namespace {

constexpr const CHAR* kCannotReadSound = "Cannot read sound file %s";
constexpr const CHAR* kCannotReadMp3 = "Cannot read MP3 file %s\n";
constexpr const CHAR* kMp3Extension = ".mp3";
// The rate of a voice; any other rate is music.
constexpr INT32 kVoiceRate = 8000;
// The bytes of the wave-format record before the MP3 file's bytes.
constexpr INT32 kRecordBytes = static_cast<INT32>(sizeof(WaveData));
// The largest MP3 file a block can take behind its record: its length is a
// 32-bit data length, and the block must fit the engine heap.
constexpr int64_t kLargestMp3 = static_cast<int64_t>(mmMaxBlockSize) - kRecordBytes;

// The sound service's choice of codec by audioType: GSM for a voice, ADPCM
// for music, and for an unknown type the service's own choice by the rate
// (its choice 255, the byte -1).
constexpr INT32 kEncodeChoice[] = {
    /* batUnknown */ -1,
    /* batVoice   */ wcGSM,
    /* batMusic   */ wcADPCM,
};

blSound* SoundItemOf(frObject* o) { return static_cast<blSound*>(o); }

// The kind of a sound file type.
INT32 KindOfType(trFileType type) {
  if (type == FourCC(".mp3") || type == FourCC(".aif") || type == FourCC(".avi") || type == FourCC(".wav"))
    return blSoundSampled;
  if (type == FourCC(".mid")) return blSoundMidi;
  return blSoundUnknown;
}

// The lower-case extension of a path (with its dot) equals ext.
BOOL HasExtension(const CHAR* path, const CHAR* ext) {
  const CHAR* dot = std::strrchr(path, '.');
  if (!dot || std::strpbrk(dot, "\\/:")) return FALSE;
  return StrCmpNoCase(dot, ext) == 0;
}

// The path with its extension replaced by ".mp3" into out (blPathSize).
void Mp3Twin(const CHAR* path, CHAR* out) {
  std::snprintf(out, blPathSize, "%s", path);
  CHAR* dot = std::strrchr(out, '.');
  if (dot && !std::strpbrk(dot, "\\/:")) *dot = 0;
  const size_t n = std::strlen(out);
  std::snprintf(out + n, blPathSize - n, "%s", kMp3Extension);
}

// The whole MP3 file behind a 40-byte record in a new 'WavD' block of pool,
// or null: the file is refused before anything is allocated when its
// length is not known or a block cannot hold it.
WaveData* ReadMp3Record(spInstance* host, Pool* pool, const CHAR* path) {
  fiSys* files = host->GetFiSys();
  mp3Codec* mp3 = host->GetMP3();
  if (!files || !mp3) return nullptr;
  fiFile* stream = files->Ops()->OpenFile(files, path, 0, 0);
  if (!stream) return nullptr;
  const INT32 length = stream->vtbl->GetLength(stream);
  if (length <= 0 || length > kLargestMp3) {
    stream->vtbl->Release(stream);
    return nullptr;
  }
  WaveData* block = nullptr;
  exTRY {
    block = static_cast<WaveData*>(
        pool->vtbl->Alloc(pool, static_cast<UINT32>(kRecordBytes + length), kWaveDataTag));
    exPopTry(FALSE);
  }
  exCATCH {
    block = nullptr;
    exPopTry(FALSE);
  }
  exEND
  if (!block) {
    stream->vtbl->Release(stream);
    return nullptr;
  }
  auto* bytes = reinterpret_cast<UINT8*>(block) + kRecordBytes;
  const BOOL read = stream->vtbl->Read(stream, bytes, length, nullptr);
  stream->vtbl->Release(stream);
  MpegStreamInfo info{};
  if (!read || !mp3->Mp3Ops()->GetStreamInfo(mp3, bytes, length, &info)) {
    pool->vtbl->ReleaseBlock(pool, block);
    return nullptr;
  }
  // The record the sound service builds for MPEG audio data.
  *block = WaveData{kRecordBytes,      length,          0, length, wcMPEG, info.channels, 16, info.rate,
                    info.maxFrameSize, info.bitRate / 8};
  return block;
}

}  // namespace

const blSoundMethods* blSound::Methods() {
  static const blSoundMethods* table = [] {
    blSoundMethods t{};
    static_cast<blObjectMethods&>(t) = *blObject::Methods();
    t.Init = Init;
    t.SetFilename = SetFilename;
    t.BuildFile = BuildFile;
    t.SaveSourceFile = SaveSourceFile;
    t.GetFolderName = GetFolderName;
    t.SaveTempFile = SaveTempFile;
    t.LoadTempFile = LoadTempFile;
    t.GetType = GetType;
    t.Compress = Compress;
    return MakeStaticTable(t);
  }();
  return table;
}

void blSound::Init(spHandle* self) {
  blObject::Methods()->Init(self);
  auto* item = static_cast<blSound*>(self);
  item->leftVolume = 1.0f;
  item->rightVolume = 1.0f;
}

void blSound::SetFilename(frObject* self, const CHAR* name) {
  blObject::SetFilename(self, name);
  SoundItemOf(self)->soundKind = blSoundUnknown;
}

spHandle* blSound::BuildFile(blObject* self, const CHAR* path, Pool* pool) {
  spInstance* host = blHostOf(self);
  if (!host || !pool || !path || !path[0]) return nullptr;
  const INT32 kind = KindOfType(DetectFileType(host, path));
  if (kind == blSoundUnknown) return nullptr;
  auObject* made = auClassOps::NewUnitPlain(static_cast<auClass*>(auSoundClass()), nullptr, pool, nullptr);
  if (!made) return nullptr;
  auto* unit = static_cast<auSound*>(made);
  Sound* sound = unit->GetMdSound();
  blSound* item = SoundItemOf(self);
  exTRY {
    if (kind == blSoundSampled)
      unit->SoundOps()->ReadWaveFile(unit, path);
    else
      unit->SoundOps()->ReadMidiFile(unit, path);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
    unit->Ops()->HDispose(unit);
    return nullptr;
  }
  exEND
  if (!sound || (kind == blSoundSampled && !sound->hSound)) {
    OutputPrintf(host, kCannotReadSound, path);
    unit->Ops()->HDispose(unit);
    return nullptr;
  }
  if (kind == blSoundSampled && item->audioType == batUnknown) {
    const auto* data = static_cast<const WaveData*>(sound->hSound.get());
    item->audioType = data->rate == kVoiceRate ? batVoice : batMusic;
  }
  CHAR name[blNameSize];
  self->Ops()->GetName(self, name);
  unit->Ops()->SetName(unit, name);
  unit->Ops()->SetFilename(unit, path);
  return sound;
}

BOOL blSound::SaveSourceFile(blObject* self, const CHAR* basePath, UINT32 flags) {
  if (!(flags & blSaveCollect)) return TRUE;
  CHAR source[blPathSize];
  self->Ops()->GetFilename(self, source);
  if (!source[0]) return TRUE;
  self->BlOps()->CopySourceFile(self, source, basePath, "sound", TRUE);
  if (HasExtension(source, kMp3Extension)) return TRUE;
  CHAR twin[blPathSize];
  Mp3Twin(source, twin);
  fiSys* files = blFilesOf(self);
  if (files && files->Ops()->IsFile(files, twin))
    self->BlOps()->CopySourceFile(self, twin, basePath, "sound", FALSE);
  return TRUE;
}

const CHAR* blSound::GetFolderName(blObject*) { return "Sounds"; }

BOOL blSound::SaveTempFile(blObject*, const CHAR*) { return TRUE; }
BOOL blSound::LoadTempFile(blObject*, const CHAR*) { return TRUE; }

INT32 blSound::GetType(blSound* self) {
  if (self->soundKind != blSoundUnknown) return self->soundKind;
  CHAR path[blPathSize];
  self->Ops()->GetFilename(self, path);
  if (self->BlOps()->ResolveFile(self, path)) {
    static const CHAR* const kSampled[] = {".mp3", ".aif", ".avi", ".wav"};
    for (const CHAR* ext : kSampled)
      if (HasExtension(path, ext)) self->soundKind = blSoundSampled;
    if (HasExtension(path, ".mid")) self->soundKind = blSoundMidi;
  }
  return self->soundKind;
}

WaveData* blSound::Compress(blSound* self, WaveData* data, BOOL useMP3) {
  spInstance* host = blHostOf(self);
  if (!host || !data) return nullptr;
  CHAR path[blPathSize];
  self->Ops()->GetFilename(self, path);
  if (path[0] && (useMP3 || HasExtension(path, kMp3Extension))) {
    CHAR twin[blPathSize];
    Mp3Twin(path, twin);
    fiSys* files = host->GetFiSys();
    if (files && files->Ops()->IsFile(files, twin)) {
      Pool* pool = PoolOf(data);
      WaveData* record = ReadMp3Record(host, pool ? pool : host->pool.get(), twin);
      if (!record) OutputPrintf(host, kCannotReadMp3, twin);
      return record;
    }
  }
  wave* waves = host->GetWave();
  if (!waves) return nullptr;
  const INT32 type =
      self->audioType >= batUnknown && self->audioType <= batMusic ? self->audioType : batUnknown;
  return waves->Ops()->EncodeSound(waves, data, kEncodeChoice[type]);
}

BOOL blSound::IsSoundItem(const frObject* object) {
  return object && IsKindNamed(object->GetClass(), "blSound") && BlockHeader(object)->size >= sizeof(blSound);
}

spClass* blSoundClass() {
  static spClass* cls = [] {
    spClass* c = spClass::Create(blSound::Methods(), "blSound", "blObject", sizeof(blSound), nullptr);
    c->superClass = blObjectClass();
    return c;
  }();
  return cls;
}

namespace {

// The sound unit's answers with the sound item's volumes and compression.
const SoundAuthoringAccess& SoundItemAccess() {
  static const SoundAuthoringAccess table = [] {
    SoundAuthoringAccess t = *SoundUnitAccess();
    t.BuilderVolumes = [](spHandle* builder, REAL* left, REAL* right) {
      auto* item = static_cast<frObject*>(builder);
      if (!blSound::IsSoundItem(item)) return;
      *left = SoundItemOf(item)->leftVolume;
      *right = SoundItemOf(item)->rightVolume;
    };
    t.Compress = [](spHandle* builder, WaveData* data, BOOL useMP3) -> WaveData* {
      auto* item = static_cast<frObject*>(builder);
      if (!blSound::IsSoundItem(item)) return nullptr;
      blSound* sound = SoundItemOf(item);
      return sound->SoundOps()->Compress(sound, data, useMP3);
    };
    return t;
  }();
  return table;
}

}  // namespace

void InstallSoundItemAccess() { SetSoundAuthoringAccess(&SoundItemAccess()); }
