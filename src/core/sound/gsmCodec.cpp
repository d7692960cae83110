// The GSM 06.10 service (28): 160 samples of 8000-Hz speech to a 33-byte
// libgsm frame and back. Stereo input is coded as the sum of its channels
// (not their mean), held to 16 bits. The lip-sync analysis reads the coder
// parameters of frames (EncodeBlockParams, UnpackFrame).
#include <gsm.h>

#include <algorithm>

#include "core/sound/CodecServices.h"
#include "core/sound/Phoneme.h"

namespace {

// The state block: the libgsm coder of the record.
struct GsmState {
  CodecNativePointer coder;
};

gsm Coder(CodecRec* rec) {
  auto* state = static_cast<GsmState*>(rec->state.get());
  return state ? static_cast<gsm>(state->coder.Get()) : nullptr;
}

inline INT16 Clamp16(INT32 v) { return static_cast<INT16>(std::clamp(v, -32768, 32767)); }

// The 160 samples of the next block of the record as 16-bit samples.
void BlockSamples(const CodecRec* rec, gsm_signal* samples) {
  const UINT8* in = rec->source;
  const BOOL stereo = rec->channels == 2;
  for (INT32 i = 0; i < kGsmSamplesPerFrame; ++i) {
    if (rec->bits == 8) {
      samples[i] = stereo ? Clamp16(((in[2 * i] - 128) + (in[2 * i + 1] - 128)) * 256)
                          : static_cast<INT16>((in[i] - 128) * 256);
    } else {
      const UINT8* p = stereo ? in + 4 * i : in + 2 * i;
      const INT32 left = static_cast<INT16>(p[0] | (p[1] << 8));
      samples[i] = stereo ? Clamp16(left + static_cast<INT16>(p[2] | (p[3] << 8))) : static_cast<INT16>(left);
    }
  }
}

INT32 BlockSourceBytes(const CodecRec* rec) {
  return kGsmSamplesPerFrame * (rec->bits == 8 ? 1 : 2) * (rec->channels == 2 ? 2 : 1);
}

// Encodes the record's next block into frame and advances the source.
BOOL EncodeNext(CodecRec* rec, gsm_byte* frame) {
  gsm coder = Coder(rec);
  if (!coder) return 0;
  gsm_signal samples[kGsmSamplesPerFrame];
  BlockSamples(rec, samples);
  gsm_encode(coder, samples, frame);
  const INT32 taken = BlockSourceBytes(rec);
  rec->source = rec->source + taken;
  rec->consumed += taken;
  return 1;
}

void EncodeBlock(codecSvc*, CodecRec* rec) {
  if (!EncodeNext(rec, rec->destination.get())) return;
  rec->destination = rec->destination + kGsmFrameBytes;
  rec->produced += kGsmFrameBytes;
}

// The coder UnpackFrame explodes with (which reads no state of it).
gsm UnpackCoder() {
  static gsm coder = gsm_create();
  return coder;
}

}  // namespace

const gsmCodecMethods* gsmCodec::Methods() {
  static const gsmCodecMethods* table = MakeStaticTable([] {
    gsmCodecMethods t{};
    static_cast<codecSvcMethods&>(t) = codecSvc::BaseMethods();
    t.Begin = Begin;
    t.End = End;
    t.GetBlockSize = GetBlockSize;
    t.EncodeBlock8Mono = EncodeBlock8Mono;
    t.EncodeBlock8Stereo = EncodeBlock8Stereo;
    t.EncodeBlock16Mono = EncodeBlock16Mono;
    t.EncodeBlock16Stereo = EncodeBlock16Stereo;
    t.DecodeBlock = DecodeBlock;
    t.EncodeBlockParams = EncodeBlockParams;
    t.UnpackFrame = UnpackFrame;
    return t;
  }());
  return table;
}

INT32 gsmCodec::Begin(codecSvc* self, CodecRec* rec) {
  codecSvc::Begin(self, rec);
  auto* state = static_cast<GsmState*>(CodecAllocState(self, rec, sizeof(GsmState)));
  if (!state) return -1;
  gsm coder = gsm_create();
  if (!coder) {
    CodecFreeState(rec);
    return -1;
  }
  state->coder.Set(coder);
  rec->bitRate = static_cast<INT32>(static_cast<int64_t>(rec->rate) * 264 / 160);
  return 0;
}

void gsmCodec::End(codecSvc*, CodecRec* rec) {
  if (gsm coder = Coder(rec)) gsm_destroy(coder);
  CodecFreeState(rec);
}

INT32 gsmCodec::GetBlockSize(codecSvc*, CodecRec*) { return kGsmFrameBytes; }

void gsmCodec::EncodeBlock8Mono(codecSvc* self, CodecRec* rec) { EncodeBlock(self, rec); }
void gsmCodec::EncodeBlock8Stereo(codecSvc* self, CodecRec* rec) { EncodeBlock(self, rec); }
void gsmCodec::EncodeBlock16Mono(codecSvc* self, CodecRec* rec) { EncodeBlock(self, rec); }
void gsmCodec::EncodeBlock16Stereo(codecSvc* self, CodecRec* rec) { EncodeBlock(self, rec); }

// A frame libgsm refuses (no 0xD signature) decodes as silence.
void gsmCodec::DecodeBlock(codecSvc*, CodecRec* rec) {
  gsm coder = Coder(rec);
  if (!coder) return;
  gsm_signal samples[kGsmSamplesPerFrame];
  if (gsm_decode(coder, rec->source.get(), samples) != 0)
    std::fill(samples, samples + kGsmSamplesPerFrame, 0);
  UINT8* out = rec->destination;
  for (INT32 i = 0; i < kGsmSamplesPerFrame; ++i) {
    out[2 * i] = static_cast<UINT8>(samples[i] & 0xFF);
    out[2 * i + 1] = static_cast<UINT8>((samples[i] >> 8) & 0xFF);
  }
  constexpr INT32 written = kGsmSamplesPerFrame * 2;
  rec->source = rec->source + kGsmFrameBytes;
  rec->destination = rec->destination + written;
  rec->consumed += kGsmFrameBytes;
  rec->produced += written;
  rec->capacity -= written;
}

INT32 gsmCodec::EncodeBlockParams(gsmCodec*, CodecRec* rec, gsmFrame* params) {
  gsm_byte frame[kGsmFrameBytes];
  if (!EncodeNext(rec, frame)) return -1;
  return gsm_explode(UnpackCoder(), frame, params->fields);
}

INT32 gsmCodec::UnpackFrame(gsmCodec*, const UINT8* frame, gsmFrame* params) {
  gsm_byte copy[kGsmFrameBytes];
  std::copy(frame, frame + kGsmFrameBytes, copy);
  return gsm_explode(UnpackCoder(), copy, params->fields);
}
