// The sound object's class: playback handed to the sound service (wave
// sounds) or the MIDI service (songs) of the sound's host, the volumes of
// its builder object, copying, the checks of loaded data, and the
// compression and stream items of saved sampled data.
#include "core/sound/Sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassIds.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spSlots.h"
#include "core/net/InetStream.h"
#include "core/net/InetStreamState.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/sound/MidiFileReader.h"
#include "core/sound/midiSvc.h"

namespace {

// Until the authoring unit and the builder object install theirs: no builder
// object, no saved sound.
const SoundAuthoringAccess kSoundNoAuthoring = {
    .RootBuilder = [](spHandle*) -> spHandle* { return nullptr; },
    .BuilderVolumes = [](spHandle*, REAL*, REAL*) {},
    .Compress = [](spHandle*, WaveData*, BOOL) -> WaveData* { return nullptr; },
    .GetSaveSound = [](spHandle*) -> WaveData* { return nullptr; },
    .SetSaveSound = [](spHandle*, WaveData*) {},
};
const SoundAuthoringAccess* g_soundAuthoring = &kSoundNoAuthoring;

spInstance* SoundHost(Sound* self) { return spHandle::GetSpInstance(self); }

// The sound service when the sound is a wave sound with data and the host has
// the service; null otherwise (the neutral answers).
wave* SoundWave(Sound* self) {
  if (self->soundType != sndTypeWave || !self->hSound) return nullptr;
  spInstance* host = SoundHost(self);
  return host ? host->GetWave() : nullptr;
}
WaveData* SoundData(Sound* self) { return static_cast<WaveData*>(self->hSound.get()); }

midiSvc* SoundMidi(Sound* self) {
  if (self->soundType != sndTypeMidi || !self->hSound) return nullptr;
  spInstance* host = SoundHost(self);
  return host ? host->GetMidi() : nullptr;
}

REAL SoundClampVolume(REAL v) {
  if (!(v > 0.0f)) return 0.0f;  // below 0 or not a number
  return v > 1.0f ? 1.0f : v;
}

spHandle* SoundRootBuilder(Sound* self) {
  spHandle* au = self->itsAuObj;
  return au ? g_soundAuthoring->RootBuilder(au) : nullptr;
}

// The words of a play record that name other things keep them only when they
// are what the record says: a live stream, sampled data, a geometry.
void SoundCheckPlayRecord(Sound* self, WavePlayRec* parms) {
  spInstance* host = SoundHost(self);
  if (parms->stream && !SoundIsObjectOf(host, parms->stream.get(), InetStreamClass()))
    parms->stream = nullptr;
  if (parms->after && !SoundIsWaveBlock(SoundLiveBlock(host, parms->after.get()))) parms->after = nullptr;
  if (parms->trackObj && !SoundIsObjectOf(host, parms->trackObj.get(), SoundGeometryClass(host)))
    parms->trackObj = nullptr;
  if (parms->callback && !spCallbackRegistry::Find<WavePlayCompletion>(parms->callback)) {
    parms->callback = 0;
    parms->callbackData = 0;
  }
}

// The data has fully arrived: its block holds the header and the data bytes
// the header announces, unless the length is open or the data's pool was
// written for a stream mark (its samples travel as stream items).
bool SoundDataComplete(WaveData* data) {
  Pool* pool = PoolOf(data);
  if (pool && (pool->flags & poolfStreamMark)) return true;
  if (data->dataSize == kSoundOpenLength) return true;
  const int64_t need = static_cast<int64_t>(data->headerSize) + data->dataSize;
  return static_cast<int64_t>(BlockHeader(data)->size) >= need;
}

// The stream's readers of its pacing sound (InetStreamSoundAccess).
wave* SoundWaveOf(spInstance* host) { return host ? host->GetWave() : nullptr; }
const InetStreamSoundAccess kSoundStreamAccess = {
    .IsWave = [](Sound* snd) -> BOOL { return snd->GetType() == sndTypeWave ? TRUE : FALSE; },
    .GetHandle = [](Sound* snd) -> WaveData* { return static_cast<WaveData*>(snd->GetHandle()); },
    .GetTime = [](Sound* snd) -> REAL { return snd->Ops()->GetTime(snd); },
    .IsPaused = [](spInstance* host, WaveData* voice) -> BOOL {
      wave* w = SoundWaveOf(host);
      return w && w->Ops()->IsPaused(w, voice) ? TRUE : FALSE;
    },
    .Pause =
        [](spInstance* host, WaveData* voice) {
          if (wave* w = SoundWaveOf(host)) w->Ops()->Pause(w, voice);
        },
    .Resume =
        [](spInstance* host, WaveData* voice) {
          if (wave* w = SoundWaveOf(host)) w->Ops()->Resume(w, voice);
        },
};

}  // namespace

// A script's play request: the stream none or a stream, the track none or
// a geometry. PlayEx tests both by the class their block header names, which
// a script could have written into a block of its own in front of a made-up
// object. The sound word is PlayEx's own, the word of the sound it is queued
// behind only compared with the voices' sounds, and the completion a handle
// the registry checks.
bool WavePlayRecGate(const void* record, const spGateContext& gate) {
  static constexpr spArgCheck kStream = spDefaultCheck<InetStream*>(0);
  static constexpr spArgCheck kTrack = {0, sakObject, 0, kNoSizeArg, 0, "Geometry"};
  const auto* parms = static_cast<const WavePlayRec*>(record);
  return gate.Passes(parms->stream.word(), kStream) && gate.Passes(parms->trackObj.word(), kTrack);
}

mmBlockHeader* SoundLiveBlock(spInstance* host, const void* p) {
  mmSys* mm = host ? host->GetMmSys() : nullptr;
  if (!mm || !mm->heap || !p || !InHeapSegments(p)) return nullptr;
  return FindLiveBlock(mm->heap, p);
}

bool SoundIsWaveBlock(const mmBlockHeader* h) {
  return h && !(h->flags & mmfObject) && (h->tag == kSoundWaveTag || h->tag == kWaveDataTag) &&
         h->size >= static_cast<UINT32>(kSoundHeaderSize);
}

// A header whose words a script may write is one it made up in a block of
// its own (a copy of a real one in front of a made-up object): its tag is
// no class of the engine's.
bool SoundIsObjectOf(spInstance* host, const void* p, spClass* cls) {
  const mmBlockHeader* h = SoundLiveBlock(host, p);
  if (!h || spScriptMayAccess(LowWord(h), 4, true) || spScriptMayAccess(LowWord(h) + 16, 4, true))
    return false;
  return (h->flags & mmfObject) && h->tag != 0 && static_cast<const spHandle*>(p)->IsA(cls);
}

spClass* SoundGeometryClass(spInstance* host) {
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  return table ? table->Ops()->FindClassByName(table, "Geometry") : nullptr;
}

const InetStreamSoundAccess* SoundStreamAccess() { return &kSoundStreamAccess; }

void SoundDropPool(Pool* pool) {
  spInstance* host = pool ? HostOfPool(pool) : nullptr;
  if (!host) return;
  if (wave* sound = host->GetWave()) sound->Ops()->CloseVoicesOf(sound, pool);
  if (midiSvc* midi = host->GetMidi()) midi->Ops()->StopSongsOf(midi, pool);
}

const SoundAuthoringAccess* SetSoundAuthoringAccess(const SoundAuthoringAccess* access) {
  const SoundAuthoringAccess* previous = g_soundAuthoring;
  g_soundAuthoring = access ? access : &kSoundNoAuthoring;
  return previous;
}

// --- The builder object's volumes ------------------------------------------------

void Sound::UpdateVolume(Sound* self) {
  spHandle* builder = SoundRootBuilder(self);
  if (!builder) return;
  REAL left = self->leftVolume, right = self->rightVolume;
  g_soundAuthoring->BuilderVolumes(builder, &left, &right);
  self->leftVolume = SoundClampVolume(left);
  self->rightVolume = SoundClampVolume(right);
}

// --- Object operations ---------------------------------------------------------------

void Sound::Init(spHandle* self) {
  auto* s = static_cast<Sound*>(self);
  s->Ops()->SetVolume(s, 1.0f, 1.0f);
}

void Sound::Dispose(spHandle* self) {
  auto* s = static_cast<Sound*>(self);
  if (wave* w = SoundWave(s)) {
    w->Ops()->FreeSound(w, SoundData(s));
    s->hSound = nullptr;
  } else if (midiSvc* m = SoundMidi(s)) {
    m->Ops()->FreeSong(m, s->hSound);
    s->hSound = nullptr;
  }
  // Data that no service took (the service missing, another kind) is an
  // owned field still: the base disposal gives its reference back.
}

void Sound::Mark(spHandle* self, MarkArgs* args) {
  auto* s = static_cast<Sound*>(self);
  spHandle* builder = s->soundType == sndTypeWave ? SoundRootBuilder(s) : nullptr;
  WaveData* data = SoundData(s);
  if (builder && data && data->codec == wcPCM) {
    BuilderPrefs* prefs = BuilderPrefs::Of(SoundHost(s));
    const BOOL useMP3 = prefs ? prefs->mp3Option : TRUE;
    // Compression that answers nothing leaves the data as it is: it is never lost.
    if (WaveData* packed = g_soundAuthoring->Compress(builder, data, useMP3)) {
      Pool* old = PoolOf(data);
      s->hSound = packed;
      old->vtbl->ReleaseBlock(old, data);
      if (args && args->type == mtMarkStream) {
        // The streamed pool holds only the header; the samples travel as
        // stream items from the authoring object's saved sound.
        Pool* pool = PoolOf(s);
        void* header = AllocOrRaise(pool, kSoundHeaderSize, kSoundWaveTag);
        if (header) {
          std::memcpy(header, packed, kSoundHeaderSize);
          g_soundAuthoring->SetSaveSound(s->itsAuObj, packed);
          s->hSound = header;
        }
      }
    }
  }
  Object::Mark(self, args);
}

INT32 Sound::Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses) {
  UpdateVolume(static_cast<Sound*>(self));
  return spHandle::Save(self, tmpPool, bindList, newAddresses);
}

void Sound::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  if (!spHandle::LoadFields(self, fixup, bindList, nullptr)) return;
  auto* s = static_cast<Sound*>(self);
  if (s->soundType < sndTypeNone || s->soundType > sndTypeCD) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  void* data = s->hSound;
  const mmBlockHeader* h = data ? BlockHeader(data) : nullptr;
  if (s->soundType == sndTypeMidi && h && ((h->flags & mmfObject) || h->tag != kMidiSongTag)) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  if (s->soundType != sndTypeWave) return;
  Pool* pool = PoolOf(self);
  const UINT32 version = pool->version == 0x01020304u ? 217u : pool->version;
  if (!data) {
    if (version >= 223) exTHROW(exErrFileCorrupt);
    return;
  }
  if (!SoundIsWaveBlock(h)) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  static_cast<WaveData*>(data)->headerSize = kSoundHeaderSize;
  if (version < 224) {
    if (s->leftVolume == 0.0f) s->leftVolume = 1.0f;
    if (s->rightVolume == 0.0f) s->rightVolume = 1.0f;
  }
}

// One time slice of the saved sound: {id, n, the n coded bytes}.
BOOL Sound::WriteStream(Object* self, WriteStreamArgs* args) {
  auto* s = static_cast<Sound*>(self);
  spHandle* au = s->itsAuObj;
  WaveData* saved = s->soundType == sndTypeWave && au ? g_soundAuthoring->GetSaveSound(au) : nullptr;
  spInstance* host = SoundHost(s);
  wave* w = host ? host->GetWave() : nullptr;
  fiFile* file = args ? args->file.get() : nullptr;
  if (!saved || !w || !file) return FALSE;
  INT32 n = 0;
  const void* bytes = w->Ops()->GetSamples(w, saved, args->start, args->duration, &n);
  if (!bytes || n < 0) return FALSE;
  const UINT32 head[2] = {s->id, static_cast<UINT32>(n)};
  INT32 done = 0;
  // A failed write of the item head would leave the stream's items out of
  // step as surely as one of the bytes: both raise 6.
  if (!file->vtbl->Write(file, head, sizeof head, &done) || done != static_cast<INT32>(sizeof head) ||
      !file->vtbl->Write(file, bytes, n, &done) || done != n) {
    file->vtbl->RaiseError(file, exErrWriteFailed);
    return FALSE;
  }
  args->soundBits =
      static_cast<INT32>(static_cast<UINT32>(args->soundBits) + 8u * static_cast<UINT32>(n) + 64u);
  return TRUE;
}

// A streamed sound's bytes, handed over by its stream: the first delivery
// (no voice plays the sound yet) makes its data header and opens its voice
// (PrepareWaveData); later ones fill the voice's double buffer
// (FeedStream). A seek closes the voice, so the next delivery opens it
// afresh. Answers the bytes taken (0: offer them again later), or -1 when
// no voice can play them. Without a sound service the bytes are dropped.
INT32 Sound::ReadStream(Object* self, ReadStreamArgs* args) {
  if (!args) return 0;
  auto* s = static_cast<Sound*>(self);
  spInstance* host = SoundHost(s);
  wave* w = host ? host->GetWave() : nullptr;
  if (!w || (s->soundType != sndTypeWave && s->soundType != sndTypeNone)) return std::max(args->count, 0);
  if (args->seek) {
    if (s->hSound) w->Ops()->CloseVoice(w, SoundData(s));
    return 0;
  }
  WaveStreamData delivery{const_cast<UINT8*>(args->data.get()), std::max(args->count, 0), args->stream};
  if (!args->data && args->count == 0) {
    // The stream's end: the playing voice ends with the bytes it has; a
    // sound without one opens none for it.
    if (s->hSound) w->Ops()->FeedStream(w, &delivery, SoundData(s));
    return 0;
  }
  INT32 taken = -1;
  if (s->hSound) taken = w->Ops()->FeedStream(w, &delivery, SoundData(s));
  if (taken < 0) {
    WaveData* data = SoundData(s);
    taken = w->Ops()->PrepareWaveData(w, &delivery, &data);
    if (data && !s->hSound) {
      s->hSound = data;
      s->soundType = sndTypeWave;
    }
    // MPEG audio whose first bytes tell no stream format yet: the host may
    // hand them over a byte at a time, so the stream's window gathers more
    // (up to all it holds) before the sound gives up.
    InetStream* stream = args->stream;
    if (taken < 0 && !s->hSound && stream && stream->mp3 && args->count < kInetWindowSize) taken = 0;
  }
  return taken;
}

// --- Playback ------------------------------------------------------------------------

BOOL Sound::Open(Sound* self) {
  if (wave* w = SoundWave(self)) {
    WavePlayRec rec{};
    rec.sound = SoundData(self);
    return w->Ops()->OpenVoice(w, &rec) >= 0;
  }
  if (midiSvc* m = SoundMidi(self)) return m->Ops()->Play(m, self->hSound);
  return FALSE;
}

void Sound::Close(Sound* self) {
  if (wave* w = SoundWave(self))
    w->Ops()->CloseVoice(w, SoundData(self));
  else if (midiSvc* m = SoundMidi(self))
    m->Ops()->Stop(m, self->hSound);
}

BOOL Sound::Play(Sound* self, Geometry* trackObj, BOOL loop) {
  if (SoundWave(self)) {
    WavePlayRec rec{};
    rec.trackObj = reinterpret_cast<spHandle*>(trackObj);  // a Geometry is an spHandle at its start
    rec.loops = loop ? kSoundLoopForever : 0;
    return self->Ops()->PlayEx(self, &rec);
  }
  if (midiSvc* m = SoundMidi(self)) return m->Ops()->PlayAndNotify(m, self->hSound, loop);
  return FALSE;
}

BOOL Sound::PlayEx(Sound* self, WavePlayRec* parms) {
  if (!parms) return FALSE;
  if (wave* w = SoundWave(self)) {
    WaveData* data = SoundData(self);
    if (!SoundDataComplete(data)) return FALSE;
    UpdateVolume(self);
    SoundCheckPlayRecord(self, parms);
    parms->sound = data;
    parms->left = self->leftVolume;
    parms->right = self->rightVolume;
    return w->Ops()->Play(w, parms);
  }
  if (midiSvc* m = SoundMidi(self)) return m->Ops()->PlayAndNotify(m, self->hSound, parms->loops != 0);
  return FALSE;
}

REAL Sound::GetTime(Sound* self) {
  if (wave* w = SoundWave(self)) return w->Ops()->GetTime(w, SoundData(self));
  if (midiSvc* m = SoundMidi(self)) return m->Ops()->GetTime(m, self->hSound);
  return 0.0f;
}

BOOL Sound::SetTime(Sound* self, REAL time) {
  if (wave* w = SoundWave(self)) return w->Ops()->SetTime(w, SoundData(self), time);
  return FALSE;
}

REAL Sound::GetRelTime(Sound* self) {
  const REAL duration = self->Ops()->GetDuration(self);
  if (duration == 0.0f) return 0.0f;
  return self->Ops()->GetTime(self) / duration;
}

REAL Sound::GetDuration(Sound* self) {
  if (self->soundType == sndTypeWave) {
    spInstance* host = SoundHost(self);
    wave* w = host ? host->GetWave() : nullptr;
    spHandle* au = self->itsAuObj;
    WaveData* data = self->hSound ? SoundData(self) : au ? g_soundAuthoring->GetSaveSound(au) : nullptr;
    return w && data ? w->Ops()->GetDuration(w, data) : 0.0f;
  }
  if (midiSvc* m = SoundMidi(self)) return m->Ops()->GetDuration(m, self->hSound);
  return 0.0f;
}

void Sound::GetLoop(Sound* self, REAL* start, REAL* end) {
  if (self->soundType != sndTypeWave || !self->hSound) return;
  if (wave* w = SoundWave(self)) {
    w->Ops()->GetLoopTimes(w, SoundData(self), start, end);
    return;
  }
  if (start) *start = 0.0f;
  if (end) *end = 0.0f;
}

REAL Sound::GetRate(Sound* self) {
  if (wave* w = SoundWave(self)) return w->Ops()->GetPitch(w, SoundData(self));
  return 1.0f;
}

BOOL Sound::SetRate(Sound* self, REAL rate) {
  if (wave* w = SoundWave(self)) return w->Ops()->SetPitch(w, SoundData(self), rate);
  return FALSE;
}

void Sound::SetVolume(Sound* self, REAL left, REAL right) {
  self->leftVolume = left;
  self->rightVolume = right;
  SetVolumeEx(self, left, right);
}

void Sound::SetVolumeEx(Sound* self, REAL left, REAL right) {
  if (wave* w = SoundWave(self))
    w->Ops()->SetVolume(w, SoundData(self), left, right);
  else if (midiSvc* m = SoundMidi(self))
    m->Ops()->SetVolume(m, self->hSound, left, right);
}

void Sound::GetVolume(Sound* self, REAL* left, REAL* right) {
  if (left) *left = 0.0f;
  if (right) *right = 0.0f;
  if (wave* w = SoundWave(self)) {
    if (w->Ops()->GetVolume(w, SoundData(self), left, right)) return;
    UpdateVolume(self);
    if (left) *left = self->leftVolume;
    if (right) *right = self->rightVolume;
  } else if (midiSvc* m = SoundMidi(self)) {
    m->Ops()->GetVolume(m, self->hSound, left, right);
  }
}

void Sound::Fade(Sound* self, REAL multiplier) {
  if (wave* w = SoundWave(self)) w->Ops()->SetFade(w, SoundData(self), multiplier);
}

BOOL Sound::Done(Sound* self) {
  if (wave* w = SoundWave(self)) return w->Ops()->IsDone(w, SoundData(self));
  if (midiSvc* m = SoundMidi(self)) return m->Ops()->IsDone(m, self->hSound);
  return FALSE;
}

BOOL Sound::GetSpectrum(Sound* self, REAL* left, REAL* right, INT32 nbands, REAL latency) {
  wave* w = SoundWave(self);
  if (!w) return FALSE;
  SpectrumRequest request{};
  request.left = left;
  request.right = right;
  request.nbands = nbands;
  request.latency = latency;
  return w->Ops()->GetSpectrum(w, SoundData(self), &request);
}

BOOL Sound::GetPhonemeData(Sound* self, Phoneme* phonemes, PhonemeParms* parms) {
  wave* w = SoundWave(self);
  return w ? w->Ops()->GetPhonemeData(w, SoundData(self), phonemes, parms) : FALSE;
}

// --- Class -------------------------------------------------------------------------------

const SoundMethods* Sound::Methods() {
  static const SoundMethods* table = [] {
    SoundMethods t{};
    static_cast<ObjectMethods&>(t) = *Object::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.Mark = Mark;
    t.Save = Save;
    t.Load = Load;
    t.WriteStream = WriteStream;
    t.ReadStream = ReadStream;
    t.Open = Open;
    t.Close = Close;
    t.Play = Play;
    t.PlayEx = PlayEx;
    t.Stop = Close;
    t.GetTime = GetTime;
    t.SetTime = SetTime;
    t.GetRelTime = GetRelTime;
    t.GetDuration = GetDuration;
    t.GetLoop = GetLoop;
    t.GetRate = GetRate;
    t.SetRate = SetRate;
    t.SetVolume = SetVolume;
    t.SetVolumeEx = SetVolumeEx;
    t.GetVolume = GetVolume;
    t.Fade = Fade;
    t.Done = Done;
    t.GetSpectrum = GetSpectrum;
    t.GetPhonemeData = GetPhonemeData;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* SoundClass() {
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Sound::Methods()), "Sound", "Object", sizeof(Sound),
                               &CLSID_Sound);
    return self;
  }();
  return cls;
}
