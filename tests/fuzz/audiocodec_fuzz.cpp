// libFuzzer target for the audio codec services' decoders: the first byte
// chooses the channels and the piece sizes, the rest is encoded data. It is
// decoded as IMA ADPCM and as GSM frames into exactly the room the callers
// give (capacity one decoded block less), scanned by GetStreamInfo and
// SkipTags (which must stay inside the bytes given), and decoded as MPEG
// audio, whole and refilled in fuzzed pieces, into the room GetStreamInfo's
// sample count asks for: nothing may be written past the capacity.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spInstance.h"
#include "core/sound/CodecServices.h"
#include "core/sound/Phoneme.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/LowVector.h"
#include "tests/support/TestHost.h"

namespace {

void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "audiocodec_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

constexpr INT32 kGuard = 64;

struct CodecFuzzEngine {
  spInstance* host;
  codecSvc* adpcm;
  codecSvc* gsm;
  mp3Codec* mp3;
};

CodecFuzzEngine& TheEngine() {
  static CodecFuzzEngine e = [] {
    CodecFuzzEngine e{};
    e.host = spInstance::Create();
    e.host->Init(MemoryFactoryTable());
    void* svc = nullptr;
    CreateAdpcmCodec(e.host, &svc);
    e.adpcm = static_cast<codecSvc*>(svc);
    CreateGsmCodec(e.host, &svc);
    e.gsm = static_cast<codecSvc*>(svc);
    CreateMp3Codec(e.host, &svc);
    e.mp3 = static_cast<mp3Codec*>(svc);
    return e;
  }();
  return e;
}

// Decodes data with a block codec into the room a caller gives: the
// decoded size, with the capacity one decoded block less.
void DecodeBlocks(codecSvc* codec, const LowVector<UINT8>& data, INT32 channels) {
  CodecRec rec{};
  rec.channels = channels;
  rec.bits = 16;
  rec.rate = 8000;
  Check(codec->Ops()->Begin(codec, &rec) == 0);
  const INT32 room = codec->Ops()->GetDecodedSize(codec, &rec, static_cast<INT32>(data.size()));
  const INT32 block = codec->Ops()->GetDecodedSize(codec, &rec, codec->Ops()->GetBlockSize(codec, &rec));
  // The low heap has no redzones: a guard after the room shows a write past it.
  LowVector<UINT8> out(static_cast<size_t>(room) + kGuard, 0xA5);
  rec.source = const_cast<UINT8*>(data.data());
  rec.sourceLength = static_cast<INT32>(data.size());
  rec.destination = out.data();
  rec.capacity = room - block;
  codec->Ops()->Decode(codec, &rec);
  Check(rec.produced <= room && rec.consumed <= static_cast<INT32>(data.size()));
  for (INT32 i = 0; i < kGuard; ++i) Check(out[static_cast<size_t>(room + i)] == 0xA5);
  codec->Ops()->End(codec, &rec);
}

struct Pieces {
  const UINT8* data;
  INT32 size, given, piece;
};

BOOL RefillPieces(UINT32 refillData, CodecRec* rec) {
  auto* p = reinterpret_cast<Pieces*>(static_cast<uintptr_t>(refillData));
  if (p->given >= p->size) return 0;
  const INT32 n = std::min(p->piece, p->size - p->given);
  rec->source = const_cast<UINT8*>(p->data) + p->given;
  rec->sourceLength = n;
  p->given += n;
  return 1;
}

void DecodeMpeg(mp3Codec* mp3, const LowVector<UINT8>& data, const MpegStreamInfo& info, INT32 piece,
                INT32 limit) {
  const int64_t room64 = int64_t{2} * info.channels * info.sampleCount;
  if (room64 > (1 << 24)) return;
  const INT32 room = static_cast<INT32>(room64);
  LowVector<UINT8> out(static_cast<size_t>(room) + kGuard, 0xA5);
  CodecRec rec{};
  rec.channels = info.channels;
  rec.bits = 16;
  rec.rate = info.rate;
  rec.bitRate = info.bitRate;
  rec.blockSize = info.maxFrameSize;
  rec.limit = limit;
  static Pieces& pieces = *platform::LowNew<Pieces>();  // the record holds its low address
  pieces = Pieces{data.data(), static_cast<INT32>(data.size()), 0, piece};
  if (piece > 0) {
    rec.refill = spCallbackRegistry::Register(&RefillPieces);
    rec.refillData = static_cast<UINT32>(reinterpret_cast<uintptr_t>(&pieces));
    RefillPieces(rec.refillData, &rec);
  } else {
    rec.source = const_cast<UINT8*>(data.data());
    rec.sourceLength = static_cast<INT32>(data.size());
  }
  rec.destination = out.data();
  rec.capacity = room;
  if (mp3->Ops()->Begin(mp3, &rec) == 0) mp3->Ops()->Decode(mp3, &rec);
  Check(rec.produced <= room && rec.capacity >= 0);
  for (INT32 i = 0; i < kGuard; ++i) Check(out[static_cast<size_t>(room + i)] == 0xA5);
  Check(rec.consumed <= static_cast<INT32>(data.size()));
  mp3->Ops()->End(mp3, &rec);
  Check(rec.state.get() == nullptr);
}

void RunOne(const uint8_t* bytes, size_t size) {
  if (size < 1) return;
  CodecFuzzEngine& e = TheEngine();
  const UINT8 control = bytes[0];
  const LowVector<UINT8> data(bytes + 1, bytes + size);
  DecodeBlocks(e.adpcm, data, (control & 1) ? 2 : 1);
  DecodeBlocks(e.gsm, data, 1);
  if (data.size() >= 33) {
    gsmFrame params;
    reinterpret_cast<gsmCodec*>(e.gsm)->GsmOps()->UnpackFrame(reinterpret_cast<gsmCodec*>(e.gsm), data.data(),
                                                              &params);
  }
  MpegStreamInfo info;
  const INT32 found =
      e.mp3->Mp3Ops()->GetStreamInfo(e.mp3, data.data(), static_cast<INT32>(data.size()), &info);
  LowVector<UINT8> stripped = data;
  const INT32 left = e.mp3->Mp3Ops()->SkipTags(e.mp3, stripped.data(), static_cast<INT32>(stripped.size()));
  Check(left >= 0 && left <= static_cast<INT32>(data.size()));
  stripped.resize(static_cast<size_t>(left));
  if (!found) return;
  Check(info.channels == 1 || info.channels == 2);
  Check(info.sampleCount > 0 && info.maxFrameSize > 0 && info.rate > 0);
  static const INT32 kPieces[8] = {0, 1, 3, 17, 417, 418, 1000, 4096};
  DecodeMpeg(e.mp3, stripped, info, kPieces[(control >> 1) & 7],
             (control & 0x10) ? static_cast<INT32>(control) * 8 : -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  Runner().Run([&] { RunOne(data, size); });
  return 0;
}
