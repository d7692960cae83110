// Writes the seed inputs of sound_fuzz into the folder given: pool images
// holding sound objects as our code makes them (a complete wave sound, one
// whose block is shorter than its header announces, one of open length, a
// MIDI song, a sound without data), one image per sound and "sounds.pool"
// with all of them, which kdump's test lists; and "soundtrack.pool", a sound
// track whose keys name three of the sounds with each kind of key flag.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeSound.h"
#include "core/sound/MidiFileReader.h"
#include "core/sound/Sound.h"
#include "platform/LowThread.h"
#include "support/ByteStream.h"
#include "tests/fuzz/SeedFiles.h"

namespace {

Sound* NewSound(Pool* pool, INT32 type, void* data, REAL left, REAL right) {
  spClass* cls = SoundClass();
  auto* s = static_cast<Sound*>(cls->vtbl->New(cls, pool));
  s->soundType = type;
  s->hSound = data;
  s->leftVolume = left;
  s->rightVolume = right;
  return s;
}

// 8 kHz 8-bit mono samples: `bytes` in the block, `announced` in the header.
WaveData* NewWave(Pool* pool, UINT32 bytes, INT32 announced) {
  auto* d = static_cast<WaveData*>(pool->vtbl->Alloc(pool, bytes, kSoundWaveTag));
  std::memset(d, 0x80, bytes);
  *d = WaveData{40, announced, 0, announced, wcPCM, 1, 8, 8000, 1, 8000};
  return d;
}

void* NewSong(Pool* pool) {
  static const UINT8 kSong[] = {'M',  'T',  'h',  'd',  0,    0,   0, 6,    0,    0,  0, 1,
                                0,    96,   'M',  'T',  'r',  'k', 0, 0,    0,    12, 0, 0x90,
                                0x3C, 0x40, 0x60, 0x80, 0x3C, 0,   0, 0xFF, 0x2F, 0};
  void* song = pool->vtbl->Alloc(pool, sizeof kSong, kMidiSongTag);
  std::memcpy(song, kSong, sizeof kSong);
  return song;
}

// Sound i of the kinds, made in pool.
Sound* MakeSound(Pool* pool, int i) {
  switch (i) {
    case 0:
      return NewSound(pool, sndTypeWave, NewWave(pool, 140, 100), 1.0f, 0.5f);
    case 1:
      return NewSound(pool, sndTypeWave, NewWave(pool, 90, 100), 0.25f, 1.0f);
    case 2:
      return NewSound(pool, sndTypeWave, NewWave(pool, 60, kSoundOpenLength), 1.0f, 1.0f);
    case 3:
      return NewSound(pool, sndTypeMidi, NewSong(pool), 0.75f, 0.75f);
    default:
      return NewSound(pool, sndTypeNone, nullptr, 1.0f, 1.0f);
  }
}
const char* const kSoundNames[] = {"wave", "short", "open", "midi", "none"};

// A sound track of 2 seconds whose keys name a wave sound (loop-until-next,
// endless), the open-length one (append-next) and the song (no-restart),
// with their names in the pool's string table.
void MakeSoundTrack(Pool* pool) {
  spClass* tables = spObjRefTableClassDesc();
  tables->vtbl->New(tables, pool);
  spClass* cls = BeSoundClass();
  auto* track = static_cast<BeSound*>(cls->vtbl->New(cls, pool));
  track->timeBase = 2.0f;
  struct {
    int sound;
    REAL t;
    UINT32 loops;
    UINT16 priority, flags;
  } const keys[] = {{0, 0.0f, 0x7FFFFFFF, 10, scfLoopUntilNext},
                    {2, 0.25f, 0, 20, scfAppendNext},
                    {3, 0.5f, 1, 30, scfNoRestart}};
  for (const auto& k : keys) {
    Sound* snd = MakeSound(pool, k.sound);
    strHandle name = 0;
    pool->root0 = StrTable::Add(StrTableOfPool(pool), kSoundNames[k.sound], &name);
    spObjRefTable* refs = ObjRefTableOfPool(pool);
    mdSoundKey key{k.t, name, refs->Ops()->NewHandleRef(refs, track, snd), k.loops, k.priority, k.flags};
    track->hKeys = track->hKeys->Ops()->AddElems(track->hKeys, &key, 1, nullptr);
  }
}

int Run(const std::string& folder) {
  return SeedWithHost([&](spInstance* host) {
    mmSys* mm = host->GetMmSys();
    Pool* all = mm->vtbl->NewPool(mm);
    for (int i = 0; i < 5; ++i) {
      Pool* pool = mm->vtbl->NewPool(mm);
      MakeSound(pool, i);
      SeedWriteFile(folder, std::string("sound_") + kSoundNames[i] + ".pool", SeedPoolImage(pool));
      pool->vtbl->Release(pool);
      MakeSound(all, i);
    }
    SeedWriteFile(folder, "sounds.pool", SeedPoolImage(all));
    all->vtbl->Release(all);
    Pool* tracks = mm->vtbl->NewPool(mm);
    MakeSoundTrack(tracks);
    SeedWriteFile(folder, "soundtrack.pool", SeedPoolImage(tracks));
    tracks->vtbl->Release(tracks);
  });
}

}  // namespace

int main(int argc, char** argv) { return SeedMain(argc, argv, "sound_seeds", Run); }
