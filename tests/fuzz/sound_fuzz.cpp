// libFuzzer target for sound objects in pool images: the fuzz bytes are
// loaded as a pool image with their totalSize and checksum made right (the
// seeds are images of every kind of sound, sound_seeds.cpp). A load either
// raises an engine error or gives a pool whose sounds passed their checks of
// loaded data; each sound is then played, timed, turned up and down, copied
// and stopped through its operation table against recording doubles of the
// sound and MIDI services, with play records whose words the input chooses.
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
#include "core/kernel/spInstance.h"
#include "core/net/InetStream.h"
#include "core/scene/Geometry.h"
#include "core/sound/Sound.h"
#include "core/sound/midiSvc.h"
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

const waveMethods* SoundFuzzWave(const waveMethods* real) {
  static const waveMethods* table = [real] {
    waveMethods t = *real;
    t.OpenVoice = [](wave*, WavePlayRec* p) -> INT32 { return SoundFuzzTouch(p), 0; };
    t.Play = [](wave*, WavePlayRec* p) -> BOOL { return SoundFuzzTouch(p), TRUE; };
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

void RunOne(const std::vector<UINT8>& bytes) {
  spInstance* host = PoolFuzzHost();
  wave* w = host->GetWave();
  midiSvc* m = host->GetMidi();
  if (w) w->vtbl = SoundFuzzWave(w->Ops());
  if (m) m->vtbl = SoundFuzzMidi(m->Ops());
  PoolFuzzRunLoaded(bytes, [&](Pool* pool, UINT32 salt) {
    for (Sound* s : SoundsOf(pool)) Exercise(pool, s, bytes, salt++);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] { RunOne(bytes); });
  return 0;
}
