// libFuzzer target for the sound file readers: the fuzz bytes are written
// as a file and read by each reader (AIFF, WAV, MP3, AVI audio), by
// LoadSoundFile and by the five probes. A reader answers null or a WaveData
// whose header agrees with its block (40 + data bytes at least, the loop
// within the data, a format the service plays); the probes leave the
// stream where it was; no block is left behind.
//
// Engine code runs on a low stack (FuzzRunner.h). The file lies in
// /dev/shm where there is one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/sound/CodecServices.h"
#include "core/sound/SoundFiles.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"

namespace {

// A failed check names the condition before the fuzzer records the input.
#define Check(condition) FuzzCheck((condition), #condition)

void CheckAndFree(WaveData* w) {
  if (!w) return;
  const mmBlockHeader* h = BlockHeader(w);
  Check(h->tag == kWaveDataTag);
  Check(w->headerSize == 40 && w->codec == wcPCM);
  Check(w->channels == 1 || w->channels == 2);
  Check(w->bits == 8 || w->bits == 16);
  Check(w->rate >= 1);
  Check(w->blockAlign == w->channels * w->bits / 8);
  Check(w->dataSize >= 0 && static_cast<int64_t>(h->size) >= 40 + int64_t{w->dataSize});
  Check(w->loopStart >= 0 && w->loopStart <= w->loopEnd && w->loopEnd <= w->dataSize);
  Pool* pool = h->pool;
  pool->vtbl->ReleaseBlock(pool, w);
}

void RunOne(const uint8_t* data, size_t size) {
  FuzzEngine& e = TheFuzzEngine("soundfile-fuzz-", "");
  std::ofstream(e.file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const CHAR* path = e.enginePath.c_str();
  const INT32 before = LiveBlocks(e.host->GetMmSys());
  INT32 code = 0;
  exTRY {
    CheckAndFree(ReadAiffFile(e.host, path));
    CheckAndFree(ReadWaveFile(e.host, path));
    CheckAndFree(ReadMp3File(e.host, path));
    CheckAndFree(ReadAviAudio(e.host, path));
    CheckAndFree(LoadSoundFile(e.host, path));
    fiSys* fi = e.host->GetFiSys();
    fiFile* s = fi->Ops()->OpenFile(fi, path, fiModeRead, 0);
    Check(s != nullptr);
    const INT32 at = static_cast<INT32>(size / 2);
    s->vtbl->Seek(s, at);
    IsAviFile(s);
    IsQuickTimeFile(s);
    IsMp3File(s);
    IsWaveFile(s);
    IsAiffFile(s);
    Check(s->vtbl->Tell(s) == at);
    s->vtbl->Release(s);
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  Check(code == exErrNone);
  Check(LiveBlocks(e.host->GetMmSys()) == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Runner().Run([&] { RunOne(data, size); });
  return 0;
}
