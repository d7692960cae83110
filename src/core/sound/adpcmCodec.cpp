// The IMA ADPCM service (27). A mono block is 132 bytes: the coder state
// before its first sample (predictor int16 little-endian, step index, 0),
// then 128 bytes of 4-bit codes, the earlier sample in the high nibble. A
// stereo block is 264 bytes: the left and right states, then 256 bytes that
// each hold the left code (high nibble) and the right code of one frame.
// The encoder keeps each channel's state from block to block; the decoder
// takes it from each block's header.
#include <algorithm>

#include "core/sound/CodecServices.h"

const INT16 kAdpcmStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,     //
    19,    21,    23,    25,    28,    31,    34,    37,    41,    45,     //
    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,    //
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,    //
    337,   371,   408,   449,   494,   544,   598,   658,   724,   796,    //
    876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,   //
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,   //
    5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487, 12635, 13899,  //
    15289, 16818, 18500, 20350, 22358, 24633, 27086, 29794, 32767,         //
};

namespace {

const INT32 kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// One channel's coder state: the encoder's between blocks, the decoder's
// within a block.
struct AdpcmChannel {
  INT32 predictor;
  INT32 index;
};

// The encoder's state block: both channels.
struct AdpcmState {
  AdpcmChannel channel[2];
};
static_assert(sizeof(AdpcmState) == 16);

// Applies a code to the state (the decoder, and the encoder's own update).
inline INT32 AdpcmStep(AdpcmChannel& c, INT32 code) {
  const INT32 step = kAdpcmStepTable[c.index];
  INT32 delta = step / 8;
  if (code & 4) delta += step;
  if (code & 2) delta += step / 2;
  if (code & 1) delta += step / 4;
  c.predictor = std::clamp(code & 8 ? c.predictor - delta : c.predictor + delta, -32768, 32767);
  c.index = std::clamp(c.index + kIndexTable[code & 7], 0, 88);
  return c.predictor;
}

inline INT32 AdpcmEncode(AdpcmChannel& c, INT32 x) {
  const INT32 step = kAdpcmStepTable[c.index];
  INT32 d = x - c.predictor;
  INT32 code = 0;
  if (d < 0) {
    code = 8;
    d = -d;
  }
  if (d >= step) {
    code |= 4;
    d -= step;
  }
  if (d >= step / 2) {
    code |= 2;
    d -= step / 2;
  }
  if (d >= step / 4) code |= 1;
  AdpcmStep(c, code);
  return code;
}

inline void PutHeader(UINT8* p, const AdpcmChannel& c) {
  p[0] = static_cast<UINT8>(c.predictor & 0xFF);
  p[1] = static_cast<UINT8>((c.predictor >> 8) & 0xFF);
  p[2] = static_cast<UINT8>(c.index);
  p[3] = 0;
}

// A block's header; a step index past the table (from a hostile block) is
// held to its last entry.
inline AdpcmChannel GetHeader(const UINT8* p) {
  return AdpcmChannel{static_cast<INT16>(p[0] | (p[1] << 8)), std::min<INT32>(p[2], 88)};
}

// The sample at p as a 16-bit value: 8-bit samples are unsigned.
template <INT32 Bits>
inline INT32 Sample(const UINT8* p) {
  if constexpr (Bits == 8) return (p[0] - 128) * 256;
  return static_cast<INT16>(p[0] | (p[1] << 8));
}

template <INT32 Bits>
void EncodeMono(codecSvc*, CodecRec* rec) {
  auto* state = static_cast<AdpcmState*>(rec->state.get());
  if (!state) return;
  AdpcmChannel& c = state->channel[0];
  const UINT8* in = rec->source;
  UINT8* out = rec->destination;
  PutHeader(out, c);
  UINT8* codes = out + 4;
  for (INT32 i = 0; i < kAdpcmSamplesPerBlock; i += 2) {
    const INT32 hi = AdpcmEncode(c, Sample<Bits>(in + i * (Bits / 8)));
    const INT32 lo = AdpcmEncode(c, Sample<Bits>(in + (i + 1) * (Bits / 8)));
    codes[i / 2] = static_cast<UINT8>((hi << 4) | lo);
  }
  const INT32 taken = kAdpcmSamplesPerBlock * (Bits / 8);
  const INT32 written = kAdpcmSamplesPerBlock / 2 + 4;
  rec->source = rec->source + taken;
  rec->destination = rec->destination + written;
  rec->consumed += taken;
  rec->produced += written;
}

template <INT32 Bits>
void EncodeStereo(codecSvc*, CodecRec* rec) {
  auto* state = static_cast<AdpcmState*>(rec->state.get());
  if (!state) return;
  AdpcmChannel& left = state->channel[0];
  AdpcmChannel& right = state->channel[1];
  const UINT8* in = rec->source;
  UINT8* out = rec->destination;
  PutHeader(out, left);
  PutHeader(out + 4, right);
  constexpr INT32 frameBytes = 2 * (Bits / 8);
  for (INT32 i = 0; i < kAdpcmSamplesPerBlock; ++i) {
    const INT32 l = AdpcmEncode(left, Sample<Bits>(in + i * frameBytes));
    const INT32 r = AdpcmEncode(right, Sample<Bits>(in + i * frameBytes + Bits / 8));
    out[8 + i] = static_cast<UINT8>((l << 4) | r);
  }
  const INT32 taken = kAdpcmSamplesPerBlock * frameBytes;
  const INT32 written = (kAdpcmSamplesPerBlock / 2 + 4) * 2;
  rec->source = rec->source + taken;
  rec->destination = rec->destination + written;
  rec->consumed += taken;
  rec->produced += written;
}

inline void PutSample(UINT8* p, INT32 v) {
  p[0] = static_cast<UINT8>(v & 0xFF);
  p[1] = static_cast<UINT8>((v >> 8) & 0xFF);
}

void AdvanceDecoded(CodecRec* rec, INT32 taken, INT32 written) {
  rec->source = rec->source + taken;
  rec->destination = rec->destination + written;
  rec->consumed += taken;
  rec->produced += written;
  rec->capacity -= written;
}

}  // namespace

const codecSvcMethods* adpcmCodec::Methods() {
  static const codecSvcMethods* table = MakeStaticTable([] {
    codecSvcMethods t = codecSvc::BaseMethods();
    t.Begin = Begin;
    t.End = End;
    t.GetBlockSize = GetBlockSize;
    t.EncodeBlock8Mono = EncodeBlock8Mono;
    t.EncodeBlock8Stereo = EncodeBlock8Stereo;
    t.EncodeBlock16Mono = EncodeBlock16Mono;
    t.EncodeBlock16Stereo = EncodeBlock16Stereo;
    t.DecodeBlock = DecodeBlock;
    t.DecodeBlockStereo = DecodeBlockStereo;
    return t;
  }());
  return table;
}

INT32 adpcmCodec::Begin(codecSvc* self, CodecRec* rec) {
  codecSvc::Begin(self, rec);
  if (!CodecAllocState(self, rec, sizeof(AdpcmState))) return -1;
  rec->bitRate = static_cast<INT32>(static_cast<int64_t>(rec->blockSize) * rec->rate * 8 / 256);
  return 0;
}

void adpcmCodec::End(codecSvc*, CodecRec* rec) { CodecFreeState(rec); }

// 132 bytes a channel; 0 for a channel count the coder does not take.
INT32 adpcmCodec::GetBlockSize(codecSvc*, CodecRec* rec) {
  if (rec->channels != 1 && rec->channels != 2) return 0;
  return (kAdpcmSamplesPerBlock / 2 + 4) * rec->channels;
}

void adpcmCodec::EncodeBlock8Mono(codecSvc* self, CodecRec* rec) { EncodeMono<8>(self, rec); }
void adpcmCodec::EncodeBlock8Stereo(codecSvc* self, CodecRec* rec) { EncodeStereo<8>(self, rec); }
void adpcmCodec::EncodeBlock16Mono(codecSvc* self, CodecRec* rec) { EncodeMono<16>(self, rec); }
void adpcmCodec::EncodeBlock16Stereo(codecSvc* self, CodecRec* rec) { EncodeStereo<16>(self, rec); }

// The decoders keep no state: a record without both buffers decodes nothing.
void adpcmCodec::DecodeBlock(codecSvc*, CodecRec* rec) {
  const UINT8* in = rec->source;
  UINT8* out = rec->destination;
  if (!in || !out) return;
  AdpcmChannel c = GetHeader(in);
  for (INT32 i = 0; i < kAdpcmSamplesPerBlock / 2; ++i) {
    const UINT8 b = in[4 + i];
    PutSample(out + 4 * i, AdpcmStep(c, b >> 4));
    PutSample(out + 4 * i + 2, AdpcmStep(c, b & 15));
  }
  AdvanceDecoded(rec, kAdpcmSamplesPerBlock / 2 + 4, kAdpcmSamplesPerBlock * 2);
}

void adpcmCodec::DecodeBlockStereo(codecSvc*, CodecRec* rec) {
  const UINT8* in = rec->source;
  UINT8* out = rec->destination;
  if (!in || !out) return;
  AdpcmChannel left = GetHeader(in);
  AdpcmChannel right = GetHeader(in + 4);
  for (INT32 i = 0; i < kAdpcmSamplesPerBlock; ++i) {
    const UINT8 b = in[8 + i];
    PutSample(out + 4 * i, AdpcmStep(left, b >> 4));
    PutSample(out + 4 * i + 2, AdpcmStep(right, b & 15));
  }
  AdvanceDecoded(rec, (kAdpcmSamplesPerBlock / 2 + 4) * 2, kAdpcmSamplesPerBlock * 4);
}
