// libFuzzer target for sound objects in pool images: the fuzz bytes are
// loaded as a pool image with their totalSize and checksum made right (the
// seeds are images of every kind of sound, sound_seeds.cpp). A load either
// raises an engine error or gives a pool whose sounds passed their checks of
// loaded data; each sound is then played, timed, turned up and down, copied
// and stopped through its operation table, with play records whose words
// the input chooses, through the real sound service (on a waveOut device
// over the virtual output device; a checking layer in front of its OpenVoice
// and Play) and a double of the MIDI service.
// Each sound track is started, scheduled, driven frame by frame, rescaled,
// fired by the task service under the fake clock, has its chains' completions
// called as the service would, and is copied and stopped; its pending tasks
// and chain records must go with it.
// The doubles read what every record word names: a word that is no live
// stream, wave block or geometry must have been cleared. A crash or a heap
// whose walker objects is a fault. Releasing everything leaves the heap
// with the live blocks it had before.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"
#include "core/net/InetStream.h"
#include "core/scene/behaviors/BeSound.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/geometry/Geometry.h"
#include "core/sound/Sound.h"
#include "core/sound/midiSvc.h"
#include "platform/Clock.h"
#include "platform/win/MultimediaTimer.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/fuzz/PoolImageFuzz.h"
#include "tests/support/ByteStream.h"
#include "tests/support/TestHost.h"

namespace {

// Every word a record names, read as the service would.
void SoundFuzzTouch(WavePlayRec* p) {
  mmSys* mm = PoolFuzzHost()->GetMmSys();
  PoolFuzzCheck(p->sound && FindLiveBlock(mm->heap, p->sound.get()));
  if (p->after) {
    const mmBlockHeader* h = FindLiveBlock(mm->heap, p->after.get());
    PoolFuzzCheck(h && !(h->flags & mmfObject) && h->size >= 40);
  }
  if (p->trackObj) PoolFuzzCheck(p->trackObj->IsA(GeometryClass()));
  if (p->stream) PoolFuzzCheck(p->stream->IsA(InetStreamClass()));
}

// The completions the played records asked for, called later as the
// service calls them once the queued sound has taken over.
struct SoundFuzzCompletion {
  spCallbackHandle callback;
  UINT32 data;
  WaveData* sound;
};
std::vector<SoundFuzzCompletion>& SoundFuzzCompletions() {
  static std::vector<SoundFuzzCompletion> list;
  return list;
}

const waveMethods* g_realWave = nullptr;

const waveMethods* SoundFuzzWave(const waveMethods* real) {
  if (!g_realWave) g_realWave = real;
  static const waveMethods* table = [real] {
    waveMethods t = *real;
    t.OpenVoice = [](wave* w, WavePlayRec* p) -> INT32 {
      SoundFuzzTouch(p);
      return g_realWave->OpenVoice(w, p);
    };
    t.Play = [](wave* w, WavePlayRec* p) -> BOOL {
      SoundFuzzTouch(p);
      if (p->callback) SoundFuzzCompletions().push_back({p->callback, p->callbackData, p->sound});
      return g_realWave->Play(w, p);
    };
    t.GetDuration = [](wave*, WaveData* d) -> REAL { return static_cast<REAL>(d->dataSize & 15); };
    t.GetLoopTimes = [](wave*, WaveData* d, REAL* s, REAL* e) -> INT32 {
      *s = static_cast<REAL>(d->loopStart & 3);
      *e = static_cast<REAL>(d->loopEnd & 7);
      return 0;
    };
    t.GetTime = [](wave*, WaveData* d) -> REAL { return static_cast<REAL>(d->dataSize & 7); };
    return MakeStaticTable(t);
  }();
  return table;
}

const midiSvcMethods* SoundFuzzMidi(const midiSvcMethods* real) {
  static const midiSvcMethods* table = [real] {
    midiSvcMethods t = *real;
    t.Play = [](midiSvc*, void* song) -> BOOL { return BlockHeader(song)->tag == kMidiSongTag; };
    t.PlayAndNotify = [](midiSvc*, void* song, BOOL) -> BOOL {
      return BlockHeader(song)->tag == kMidiSongTag;
    };
    t.Stop = [](midiSvc*, void*) {};
    t.IsDone = [](midiSvc*, void*) -> BOOL { return TRUE; };
    t.GetTime = [](midiSvc*, void*) -> REAL { return 0.0f; };
    t.SetVolume = [](midiSvc*, void*, REAL, REAL) {};
    t.GetVolume = [](midiSvc*, void*, REAL*, REAL*) -> BOOL { return FALSE; };
    return MakeStaticTable(t);
  }();
  return table;
}

std::vector<Sound*> SoundsOf(Pool* pool) {
  std::vector<Sound*> sounds;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (!h->refCount || h->pool.get() != pool || !(h->flags & mmfObject)) continue;
    auto* s = static_cast<Sound*>(BlockData(h));
    if (s->IsClass(SoundClass()) && sounds.size() < 8) sounds.push_back(s);
  }
  return sounds;
}

void Exercise(Pool* pool, Sound* s, const std::vector<UINT8>& bytes, UINT32 salt) {
  const SoundMethods* ops = s->Ops();
  ops->Open(s);
  ops->Play(s, nullptr, salt & 1);
  // A record as a script hands it: its words taken from the input, or the
  // addresses of the pool's own blocks.
  WavePlayRec rec{};
  UINT32 words[12] = {};
  for (size_t i = 0; i < 12 && bytes.size() >= 4 * (i + 1) + 68; ++i)
    std::memcpy(&words[i], &bytes[68 + 4 * i], 4);
  std::memcpy(&rec, words, sizeof rec);
  if (salt & 2) rec.after = static_cast<WaveData*>(s->hSound.get());
  if (salt & 4) rec.trackObj = s;
  if (salt & 8) rec.stream = reinterpret_cast<InetStream*>(s);
  ops->PlayEx(s, &rec);
  REAL a = 0, b = 0;
  ops->GetLoop(s, &a, &b);
  ops->GetVolume(s, &a, &b);
  ops->SetVolume(s, 0.5f, 0.25f);
  ops->GetRelTime(s);
  ops->GetDuration(s);
  ops->Done(s);
  ops->Fade(s, 0.5f);
  for (const UINT32 options : {0u, static_cast<UINT32>(spCOPYOWNED)}) {
    spHandle* copy = nullptr;
    RaisedCode([&] { copy = s->vtbl->CopyObject(s, pool, options); });
    if (copy) copy->vtbl->Release(copy);
  }
  ops->Stop(s);
}

std::vector<BeSound*> TracksOf(Pool* pool) {
  std::vector<BeSound*> tracks;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next()) {
    if (!h->refCount || h->pool.get() != pool || !(h->flags & mmfObject)) continue;
    auto* b = static_cast<BeSound*>(BlockData(h));
    if (b->IsClass(BeSoundClass()) && tracks.size() < 4) tracks.push_back(b);
  }
  return tracks;
}

// Runs the task service's timers after n ticks of the fake clock.
void SoundFuzzTicks(INT32 n) {
  taskSvc* tasks = PoolFuzzHost()->GetTask();
  platform::AdvanceFakeClock(static_cast<uint32_t>(n) * taskTickMs);
  platform::RunDueTimers();
  tasks->Ops()->RunTimers(tasks);
}

void ExerciseTrack(Pool* pool, BeSound* b, UINT32 salt) {
  const BeSoundMethods* ops = b->Ops();
  auto* g = static_cast<Geometry*>(GeometryClass()->vtbl->New(GeometryClass(), pool));
  auto* state = static_cast<BeState*>(BeStateClass()->vtbl->New(BeStateClass(), pool));
  if (!g || !state) return;
  state->hGeom = g;
  state->flags = mdBEHAVE_PLAY;
  SoundFuzzCompletions().clear();
  RaisedCode([&] {
    ops->Play(b, state, static_cast<REAL>(salt & 7) * 0.25f - 0.5f, g);
    ops->SetRate(b, (salt & 16) ? 2.0f : 0.0f);
    SoundFuzzTicks(static_cast<INT32>(salt % 300));
    for (const SoundFuzzCompletion& c : std::vector<SoundFuzzCompletion>(SoundFuzzCompletions()))
      if (auto* fn = spCallbackRegistry::Find<WavePlayCompletion>(c.callback)) fn(c.data, c.sound);
    ops->GetRate(b);
    ops->Done(b);
    b->BeToggleFlag(BF_NOPREROLL);
    for (REAL rel : {0.0f, 0.5f, 0.25f, 1.0f}) {
      state->relTime = rel;
      ops->SetRelTime(b, state);
    }
    b->BeToggleFlag(BF_NOPREROLL);
    ops->Preroll(b, state, 0.5f, g);
    for (const UINT32 options : {0u, static_cast<UINT32>(spCOPYOWNED)}) {
      spHandle* copy = b->vtbl->CopyObject(b, pool, options);
      if (copy) copy->vtbl->Release(copy);
    }
  });
  // Chains queued now would be taken up after the voices closed: never.
  const std::vector<SoundFuzzCompletion> late = SoundFuzzCompletions();
  ops->Stop(b);
  PoolFuzzCheck(BeSound::FindSoundTask(b) == 0);
  for (const SoundFuzzCompletion& c : late)
    if (auto* fn = spCallbackRegistry::Find<WavePlayCompletion>(c.callback)) fn(c.data, c.sound);
  ops->Stop(b);
  state->vtbl->Release(state);
  g->vtbl->Release(g);
}

void RunOne(const std::vector<UINT8>& bytes) {
  spInstance* host = PoolFuzzHost();
  wave* w = host->GetWave();
  midiSvc* m = host->GetMidi();
  if (w && !g_realWave) {
    w->vtbl = SoundFuzzWave(w->Ops());
    // A device without a window: one waveOut voice.
    waveLockHold hold(w);
    if (!w->device) w->device = CreateWaveOutDevice();
    wave::Control(w, wcEnsureDevice, 0);
  }
  if (m) m->vtbl = SoundFuzzMidi(m->Ops());
  platform::SetFakeClock(100000);
  // The task service makes its clock list on first use: made before the
  // heap is counted, it is no leak of the run.
  if (taskSvc* tasks = host->GetTask())
    tasks->Ops()->RemoveTask(
        tasks, tasks->Ops()->AddTimer(tasks, spCallbackRegistry::Register(&BeSound::SoundTaskFire), 1000, 0));
  PoolFuzzRunLoaded(bytes, [&](Pool* pool, UINT32 salt) {
    for (Sound* s : SoundsOf(pool)) Exercise(pool, s, bytes, salt++);
    for (BeSound* b : TracksOf(pool)) ExerciseTrack(pool, b, salt++);
    if (w) {  // what still plays goes: the voices hold no block of the run
      w->Ops()->Update(w);
      waveLockHold hold(w);
      wave::Control(w, wcCloseAll, 0);
    }
  });
  platform::ClearFakeClock();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] { RunOne(bytes); });
  return 0;
}
