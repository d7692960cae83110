// The codec services' shared base: whole buffers run through fixed blocks,
// the size computations, the state block of a record, and the factories of
// services 27, 28 and 30.
#include <algorithm>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spSlots.h"
#include "core/sound/CodecServices.h"

namespace {

// A size in bytes out of 64-bit arithmetic: sizes past INT32's range (from
// a hostile header) answer the largest value instead of wrapping.
INT32 ClampSize(int64_t n) { return n < 0 ? 0 : static_cast<INT32>(std::min<int64_t>(n, 0x7FFFFFFF)); }

}  // namespace

const codecSvcMethods& codecSvc::BaseMethods() {
  static const codecSvcMethods table = [] {
    codecSvcMethods t{};
    static_cast<spServiceMethods&>(t) = spService::BaseMethods();
    t.Begin = Begin;
    t.End = End;
    t.Encode = Encode;
    t.Decode = Decode;
    t.GetBlockSize = GetBlockSize;
    t.GetEncodedSize = GetEncodedSize;
    t.GetDecodedSize = GetDecodedSize;
    t.EncodeBlock8Mono = NoBlock;
    t.EncodeBlock8Stereo = NoBlock;
    t.EncodeBlock16Mono = NoBlock;
    t.EncodeBlock16Stereo = NoBlock;
    t.DecodeBlock = NoBlock;
    t.DecodeBlockStereo = NoBlock;
    return t;
  }();
  return table;
}

INT32 codecSvc::Begin(codecSvc*, CodecRec* rec) {
  rec->consumed = 0;
  rec->produced = 0;
  return 0;
}

void codecSvc::End(codecSvc*, CodecRec* rec) { CodecFreeState(rec); }

void codecSvc::Encode(codecSvc* self, CodecRec* rec) {
  const codecSvcMethods* ops = self->Ops();
  INT32 frames = rec->sourceLength;
  if (rec->bits == 16) frames /= 2;
  if (rec->channels == 2) frames /= 2;
  void (*block)(codecSvc*, CodecRec*) =
      rec->bits == 8 ? (rec->channels == 2 ? ops->EncodeBlock8Stereo : ops->EncodeBlock8Mono)
                     : (rec->channels == 2 ? ops->EncodeBlock16Stereo : ops->EncodeBlock16Mono);
  const INT32 S = self->samplesPerBlock;
  if (S <= 0) return;
  while (frames >= S) {
    block(self, rec);
    frames -= S;
  }
}

void codecSvc::Decode(codecSvc* self, CodecRec* rec) {
  const codecSvcMethods* ops = self->Ops();
  INT32 k = ops->GetDecodedSize(self, rec, rec->sourceLength) / 2;
  if (rec->channels == 2) k /= 2;
  const INT32 S = self->samplesPerBlock;
  if (S <= 0) return;
  while (k >= S) {
    if (rec->channels == 2)
      ops->DecodeBlockStereo(self, rec);
    else
      ops->DecodeBlock(self, rec);
    if (rec->capacity < 0) break;
    k -= S;
  }
}

INT32 codecSvc::GetBlockSize(codecSvc*, CodecRec* rec) { return rec->blockSize; }

// Only the PCM forms the coders take (1 or 2 channels of 8 or 16 bits) have
// sizes: a record from a hostile header answers 0.
namespace {
BOOL CodedPcm(const CodecRec* rec) {
  return (rec->channels == 1 || rec->channels == 2) && (rec->bits == 8 || rec->bits == 16);
}
}  // namespace

INT32 codecSvc::GetEncodedSize(codecSvc* self, CodecRec* rec, INT32 n) {
  if (!CodedPcm(rec)) return 0;
  INT32 frames = n;
  if (rec->bits == 16) frames /= 2;
  if (rec->channels == 2) frames /= 2;
  const INT32 S = self->samplesPerBlock;
  if (S <= 0) return 0;
  return ClampSize(static_cast<int64_t>(frames / S) * self->Ops()->GetBlockSize(self, rec));
}

// A block size of 0 or below has no decoded size.
INT32 codecSvc::GetDecodedSize(codecSvc* self, CodecRec* rec, INT32 n) {
  const INT32 block = self->Ops()->GetBlockSize(self, rec);
  if (block <= 0 || n <= 0 || !CodedPcm(rec)) return 0;
  return ClampSize(static_cast<int64_t>(n / block) * rec->bits * rec->channels * self->samplesPerBlock / 8);
}

void codecSvc::NoBlock(codecSvc*, CodecRec*) {}

// The state holds the coder's native objects (libgsm's, the MPEG decoder's):
// closed to scripts.
void* CodecAllocState(codecSvc* self, CodecRec* rec, UINT32 bytes) {
  Pool* pool = spService::GetInst(self)->pool;
  void* state = pool->vtbl->Alloc(pool, bytes, kCodecStateTag);
  if (!state) return nullptr;  // the raise returned
  mmSealBlock(state);
  std::memset(state, 0, bytes);
  rec->state = state;
  return state;
}

void CodecFreeState(CodecRec* rec) {
  void* state = rec->state;
  if (!state) return;
  rec->state = nullptr;
  Pool* pool = BlockHeader(state)->pool;
  pool->vtbl->ReleaseBlock(pool, state);
}

// A script's conversion record. The coder's state is a block only the
// engine makes, of a layout only the codec that made it knows, which a
// record's check cannot tell: a script's record holds none. The counts are
// not negative; the source, where given, is readable for what one operation
// may read of it (its length, or one block of the largest coder), the
// destination writable for what one may write (its room and the block a
// decoder may write beyond it, or the source's length for the encoders).
// The refill function is a handle the registry checks.
bool CodecRecGate(const void* record, const spGateContext&) {
  constexpr uint64_t kLargestBlock = 1024;  // 256 stereo 16-bit frames: the ADPCM coder's
  const auto* rec = static_cast<const CodecRec*>(record);
  if (rec->state || rec->sourceLength < 0 || rec->capacity < 0) return false;
  const uint64_t length = static_cast<UINT32>(rec->sourceLength);
  const uint64_t room = static_cast<UINT32>(rec->capacity) + kLargestBlock;
  return (!rec->source || spScriptMayAccess(rec->source.word(), std::max(length, kLargestBlock), false)) &&
         (!rec->destination || spScriptMayAccess(rec->destination.word(), std::max(length, room), true));
}

// --- Factories ---------------------------------------------------------------
// Each makes its service block from the host's pool with one reference; an
// exhausted memory manager raises 1 inside the host's frame.

namespace {

INT32 NewCodec(spInstance* host, const void* methods, INT32 samplesPerBlock, void** out) {
  auto* codec = static_cast<codecSvc*>(NewService(host, sizeof(codecSvc), methods));
  if (codec) codec->samplesPerBlock = samplesPerBlock;
  *out = codec;
  return 0;
}

}  // namespace

INT32 CreateAdpcmCodec(spInstance* host, void** out) {
  return NewCodec(host, adpcmCodec::Methods(), kAdpcmSamplesPerBlock, out);
}

INT32 CreateGsmCodec(spInstance* host, void** out) {
  return NewCodec(host, gsmCodec::Methods(), kGsmSamplesPerFrame, out);
}

INT32 CreateMp3Codec(spInstance* host, void** out) {
  return NewCodec(host, mp3Codec::Methods(), kMp3SamplesPerBlock, out);
}
