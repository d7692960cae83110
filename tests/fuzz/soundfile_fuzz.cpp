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
#include <random>
#include <string>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/sound/CodecServices.h"
#include "core/sound/SoundFiles.h"
#include "platform/Paths.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/TestHost.h"

namespace {

void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "soundfile_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

struct SoundFileFuzzEngine {
  spInstance* host = nullptr;
  fiSys* fi = nullptr;
  std::filesystem::path file;
  std::string enginePath;
};

SoundFileFuzzEngine& TheEngine() {
  static SoundFileFuzzEngine e = [] {
    SoundFileFuzzEngine e;
    e.host = spInstance::Create();
    e.host->Init(MemoryFactoryTable());
    void* svc = nullptr;
    if (CreateFiSys(e.host, &svc) != 0) std::abort();
    e.host->SetService(spSvcFILE, svc);
    e.fi = static_cast<fiSys*>(svc);
    CreateMp3Codec(e.host, &svc);
    e.host->SetService(spSvcMP3, svc);
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm", ec)
                                             ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::temp_directory_path();
    e.file = folder / ("soundfile-fuzz-" + std::to_string(std::random_device{}()));
    e.enginePath = platform::EnginePath(e.file.c_str());
    return e;
  }();
  return e;
}

INT32 LiveBlocks(spInstance* host) {
  INT32 n = 0;
  mmBlockWalker walk(host->GetMmSys()->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount) ++n;
  return n;
}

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
  SoundFileFuzzEngine& e = TheEngine();
  std::ofstream(e.file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const CHAR* path = e.enginePath.c_str();
  const INT32 before = LiveBlocks(e.host);
  INT32 code = 0;
  // clang-format off
  exTRY
    CheckAndFree(ReadAiffFile(e.host, path));
    CheckAndFree(ReadWaveFile(e.host, path));
    CheckAndFree(ReadMp3File(e.host, path));
    CheckAndFree(ReadAviAudio(e.host, path));
    CheckAndFree(LoadSoundFile(e.host, path));
    fiFile* s = e.fi->Ops()->OpenFile(e.fi, path, fiModeRead, 0);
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
  exCATCH
    code = exGetErrorCode();
    exPopTry(FALSE);
  exEND
      // clang-format on
      Check(code == 0);
  Check(LiveBlocks(e.host) == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Runner().Run([&] { RunOne(data, size); });
  return 0;
}
