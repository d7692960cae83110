// Writes the seed inputs of sound_fuzz into the folder given: pool images
// holding sound objects as our code makes them (a complete wave sound, one
// whose block is shorter than its header announces, one of open length, a
// MIDI song, a sound without data), one image per sound and "sounds.pool"
// with all of them, which kdump's test lists.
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
void MakeSound(Pool* pool, int i) {
  switch (i) {
    case 0:
      NewSound(pool, sndTypeWave, NewWave(pool, 140, 100), 1.0f, 0.5f);
      break;
    case 1:
      NewSound(pool, sndTypeWave, NewWave(pool, 90, 100), 0.25f, 1.0f);
      break;
    case 2:
      NewSound(pool, sndTypeWave, NewWave(pool, 60, kSoundOpenLength), 1.0f, 1.0f);
      break;
    case 3:
      NewSound(pool, sndTypeMidi, NewSong(pool), 0.75f, 0.75f);
      break;
    default:
      NewSound(pool, sndTypeNone, nullptr, 1.0f, 1.0f);
      break;
  }
}
const char* const kSoundNames[] = {"wave", "short", "open", "midi", "none"};

int Run(const std::string& folder) {
  spInstance* host = spInstance::Create();
  if (!host || !host->Init()) return 1;
  spClassTable* classes = host->GetSpClassTable();
  classes->Ops()->InitAuthoringClasses(classes);
  mmSys* mm = host->GetMmSys();
  INT32 code = 0;
  // clang-format off
  exTRY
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
    exPopTry(FALSE);
  exCATCH
    code = exGetErrorCode();
    exPopTry(FALSE);
  exEND
  host->vtbl->Release(host);
  if (code) std::fprintf(stderr, "error %d\n", code);
  return code;
}
// clang-format on

}  // namespace

int main(int argc, char** argv) { return SeedMain(argc, argv, "sound_seeds", Run); }
