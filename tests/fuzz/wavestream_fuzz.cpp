// libFuzzer target for streamed sounds: the input is a stream's bytes (a
// 40-byte sound header and its data, or MPEG audio when the first byte asks
// for the stream's MPEG flag) delivered to the sound service's
// PrepareWaveData and FeedStream in pieces whose sizes the input chooses.
// Between pieces the voice is played, updated under the fake clock, seeked,
// analysed, stolen by another sound or closed, as the input says. The voice
// plays on a waveOut device over the virtual output device. A crash, a
// sanitizer report or a block left behind is a fault.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/net/InetStream.h"
#include "core/sound/Phoneme.h"
#include "core/sound/wave.h"
#include "platform/Clock.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/fuzz/PoolImageFuzz.h"
#include "tests/support/TestInetStream.h"

namespace {

// The host's sound service on a waveOut device (no window needed), and a
// phoneme set for the analysis; made once, before any heap is counted.
struct StreamFuzzEngine {
  wave* sound;
  Phoneme* phonemes;
};

StreamFuzzEngine& Engine() {
  static StreamFuzzEngine e = [] {
    StreamFuzzEngine e{};
    spInstance* host = PoolFuzzHost();
    e.sound = host->GetWave();
    {
      waveLockHold hold(e.sound);
      if (!e.sound->device) e.sound->device = CreateWaveOutDevice();
      wave::Control(e.sound, wcEnsureDevice, 0);
    }
    e.phonemes = static_cast<Phoneme*>(PhonemeClass()->vtbl->New(PhonemeClass(), host->pool));
    // The GSM coder of the phoneme analysis and the stream class: made once.
    InetStream* s = NewTestInetStream(host->pool, FALSE);
    s->vtbl->Release(s);
    return e;
  }();
  return e;
}

// The input's choices, read one byte at a time from the front of the input
// (0 once they run out); the stream's bytes are the rest.
struct Choices {
  const UINT8* p;
  size_t n;
  UINT32 Next() {
    if (!n) return 0;
    --n;
    return *p++;
  }
};

void RunOne(const std::vector<UINT8>& bytes) {
  if (bytes.size() < 16) return;
  StreamFuzzEngine& e = Engine();
  wave* svc = e.sound;
  const waveMethods* ops = svc->Ops();
  spInstance* host = PoolFuzzHost();
  Pool* pool = host->pool;
  mmSys* mm = host->GetMmSys();
  platform::SetFakeClock(1000);
  const INT32 liveBefore = PoolFuzzLiveBlocks(mm);

  Choices choose{bytes.data(), 12};
  const size_t streamBytes = bytes.size() - 12;
  auto* data = static_cast<UINT8*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(streamBytes), 0));
  std::memcpy(data, bytes.data() + 12, streamBytes);
  InetStream* stream = NewTestInetStream(pool, FALSE);
  const UINT32 flags = choose.Next();
  stream->mp3 = flags & 1;
  stream->prebufferTime = static_cast<INT32>(choose.Next()) * 8 - 40;  // down to "none"
  auto* other = static_cast<WaveData*>(pool->vtbl->Alloc(pool, 40 + 800, kWaveDataTag));
  *other = WaveData{40, 800, 0, 800, wcPCM, 1, 8, 8000, 1, 8000};
  std::memset(other + 1, 0x90, 800);

  WaveData* sound = nullptr;
  size_t at = 0, offered = 0;
  UINT32 seed = choose.Next() | choose.Next() << 8;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  bool played = false;
  for (int round = 0; round < 400 && at < streamBytes; ++round) {
    offered = std::min<size_t>(offered + 1 + next() % (flags & 2 ? 64 : 4096), streamBytes - at);
    WaveStreamData delivery{data + at, static_cast<INT32>(offered), stream};
    const INT32 taken =
        sound ? ops->FeedStream(svc, &delivery, sound) : ops->PrepareWaveData(svc, &delivery, &sound);
    if (taken < 0) break;  // no voice (stolen, closed or never had)
    PoolFuzzCheck(static_cast<size_t>(taken) <= offered);
    at += static_cast<size_t>(taken);
    offered -= static_cast<size_t>(taken);
    if (sound && !played) {
      WavePlayRec rec{};
      rec.sound = sound;
      rec.stream = stream;
      rec.loops = static_cast<INT32>(next() % 3);
      rec.startTime = static_cast<REAL>(next() % 4) * 0.25f;
      rec.rate = (next() & 1) ? 2.0f : 0.0f;
      rec.left = rec.right = 1.0f;
      ops->Play(svc, &rec);
      played = true;
    }
    switch (next() % 16) {
      case 0:
      case 1:
      case 2:
      case 3:
        platform::AdvanceFakeClock(next() % 200);
        ops->Update(svc);
        break;
      case 4:
        ops->SetTime(svc, sound, static_cast<REAL>(next() % 1000) * 0.01f);
        break;
      case 5: {
        REAL left[16], right[16];
        SpectrumRequest request{left, (next() & 1) ? right : nullptr, static_cast<INT32>(1 + next() % 16),
                                0.1f};
        ops->GetSpectrum(svc, sound, &request);
        break;
      }
      case 6: {
        PhonemeParms parms{};
        parms.size = sizeof parms;
        parms.range = static_cast<REAL>(next() % 100) * 0.01f;
        ops->GetPhonemeData(svc, sound, e.phonemes, &parms);
        break;
      }
      case 7:
        if (next() % 8 == 0) {  // another sound of higher priority takes the voice
          WavePlayRec rec{};
          rec.sound = other;
          rec.priority = 255;
          ops->Play(svc, &rec);
        }
        break;
      case 8:
        if (next() % 8 == 0) ops->CloseVoice(svc, sound);  // a seek closes the voice
        break;
      case 9:
        ops->IsDone(svc, sound);
        ops->GetTime(svc, sound);
        ops->SetFade(svc, sound, 0.9f);
        break;
      default:
        break;
    }
  }
  for (int i = 0; i < 8; ++i) {
    platform::AdvanceFakeClock(100);
    ops->Update(svc);
  }
  ops->CloseVoice(svc, sound);
  ops->CloseVoice(svc, other);
  if (sound) pool->vtbl->ReleaseBlock(pool, sound);
  pool->vtbl->ReleaseBlock(pool, other);
  pool->vtbl->ReleaseBlock(pool, data);
  stream->vtbl->Release(stream);
  platform::ClearFakeClock();
  PoolFuzzCheck(PoolFuzzLiveBlocks(mm) == liveBefore);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] { RunOne(bytes); });
  return 0;
}
