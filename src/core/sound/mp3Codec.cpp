// The MPEG audio service (30): decodes MPEG-1/2/2.5 layers I to III through
// the decoder kit (platform/MpegAudio.h), which reads its bytes through
// this service's input module: the record's source, refilled on request
// for streamed sound. Also the scan of a buffer's frame headers
// (GetStreamInfo) and the removal of ID3v2 tags (SkipTags). No encoder.
#include <algorithm>
#include <cstring>

#include "core/sound/CodecServices.h"
#include "platform/LowMemory.h"
#include "platform/MpegAudio.h"

namespace {

// The state block: the kit's decoder, or null.
struct Mp3State {
  CodecNativePointer decoder;
  INT32 written;  // bytes of the last decoded frame's PCM already written
};

MpegDecoder* Decoder(CodecRec* rec) {
  auto* state = static_cast<Mp3State*>(rec->state.get());
  return state ? static_cast<MpegDecoder*>(state->decoder.Get()) : nullptr;
}

// --- The input module -------------------------------------------------------

// An input instance: the two words the kit gave, the bytes still to read,
// the record that can be refilled, the bytes taken since the last refill
// and the end flag.
struct Mp3Input {
  UINT32 given[2];
  ptr32<UINT8> source;
  INT32 left;
  ptr32<CodecRec> request;
  INT32 taken;
  BOOL end;
};
static_assert(sizeof(Mp3Input) == 28);

INT32 InputReturnZero() { return 0; }

INT32 InputQuery(MpegModuleInfo* info, UINT32 flags) {
  if (flags & kMpegQueryId) info->id = 1;
  if (flags & (kMpegQueryName | kMpegQueryDescription)) {
    const CHAR* name = (flags & kMpegQueryName) ? "Kemra" : "";
    std::strcpy(info->name, name);
    std::strcpy(info->description, name);
  }
  return 0;
}

INT32 InputNew(void** instance, UINT32 word0, UINT32 word1) {
  auto* input = static_cast<Mp3Input*>(platform::LowAlloc(sizeof(Mp3Input)));
  if (!input) return kMpegOutOfMemory;
  input->given[0] = word0;
  input->given[1] = word1;
  *instance = input;
  return 0;
}

INT32 InputDelete(void* instance) {
  platform::LowFree(instance);
  return 0;
}

INT32 InputOpen(void*, const char*) { return 0; }

INT32 InputReset(void* instance) {
  auto* input = static_cast<Mp3Input*>(instance);
  input->source = nullptr;
  input->left = 0;
  return 0;
}

// Copies up to n bytes of what is left; at most one refill of the record
// for the rest. -104 when more is wanted and none can be had.
INT32 InputRead(void* instance, void* buffer, INT32 n) {
  auto* input = static_cast<Mp3Input*>(instance);
  auto* out = static_cast<UINT8*>(buffer);
  INT32 copied = std::min(std::max(n, 0), std::max(input->left, 0));
  std::memcpy(out, input->source.get(), static_cast<size_t>(copied));
  input->source = input->source + copied;
  input->left -= copied;
  input->taken += copied;
  if (copied < n) {
    // The bytes copied are taken either way: a reader that runs dry answers
    // them, and the end only when it has none.
    CodecRec* rec = input->request;
    if (!rec || !rec->refill) {
      input->end = 1;
      return copied > 0 ? copied : kMpegEndOfInput;
    }
    rec->source = rec->source + input->taken;
    rec->consumed += input->taken;
    input->taken = 0;
    if (!spCallbackRegistry::Call<CodecRefill>(rec->refill, rec->refillData, rec)) {
      input->end = 1;
      return copied > 0 ? copied : kMpegEndOfInput;
    }
    input->source = rec->source;
    input->left = std::max(rec->sourceLength, 0);
    const INT32 more = std::min(n - copied, input->left);
    std::memcpy(out + copied, input->source.get(), static_cast<size_t>(more));
    input->source = input->source + more;
    input->left -= more;
    input->taken += more;
    copied += more;
  }
  return copied;
}

INT32 InputSeek(void*, INT32) { return kMpegNotSupported; }
INT32 InputCaps(void*) { return 0; }
INT32 InputSize(void*) { return 0; }
INT32 InputMessage(void*, INT32, const void*, INT32) { return -1; }

const MpegInputModule kInputModule = {
    kMpegInputVersion, InputReturnZero, InputQuery, InputNew,  InputDelete, InputOpen,
    InputReset,        InputRead,       InputSeek,  InputCaps, InputSize,   InputMessage,
};

// --- Frame headers ----------------------------------------------------------

const UINT16 kBitRates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG-2/2.5 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG-2/2.5 layers II, III
};

// An ID3v2 tag at p of the n bytes there: its whole size (10 + the 28-bit
// size), else 0.
int64_t Id3TagBytes(const UINT8* p, int64_t n) {
  if (n < 10 || p[0] != 0x49 || p[1] != 0x44 || p[2] != 0x33 || p[3] == 0xFF || p[4] == 0xFF) return 0;
  if ((p[6] | p[7] | p[8] | p[9]) & 0x80) return 0;
  return 10 + ((int64_t{p[6]} << 21) | (int64_t{p[7]} << 14) | (int64_t{p[8]} << 7) | int64_t{p[9]});
}

// A frame header's fields.
struct FrameHeader {
  UINT32 version;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
  UINT32 layer;    // 1 layer III, 2 layer II, 3 layer I
  UINT32 rateIndex, freqIndex, padding, mode;
};

BOOL ParseHeader(UINT32 h, FrameHeader* f) {
  if ((h & 0xFFE00000u) != 0xFFE00000u) return 0;
  *f = FrameHeader{(h >> 19) & 3, (h >> 17) & 3, (h >> 12) & 15, (h >> 10) & 3, (h >> 9) & 1, (h >> 6) & 3};
  return f->version != 1 && f->layer != 0 && f->rateIndex != 0 && f->rateIndex != 15 && f->freqIndex != 3;
}

}  // namespace

const mp3CodecMethods* mp3Codec::Methods() {
  static const mp3CodecMethods* table = MakeStaticTable([] {
    mp3CodecMethods t{};
    static_cast<codecSvcMethods&>(t) = codecSvc::BaseMethods();
    t.Begin = Begin;
    t.End = End;
    t.Decode = Decode;
    t.GetBlockSize = GetBlockSize;
    t.GetStreamInfo = GetStreamInfo;
    t.SkipTags = SkipTags;
    return t;
  }());
  return table;
}

INT32 mp3Codec::Begin(codecSvc* self, CodecRec* rec) {
  codecSvc::Begin(self, rec);
  auto* state = static_cast<Mp3State*>(CodecAllocState(self, rec, sizeof(Mp3State)));
  if (!state) return kMpegOutOfMemory;
  MpegDecoder* decoder = nullptr;
  INT32 result = MpegDecoderNew(&decoder);
  if (result == kMpegOk) result = MpegDecoderRegisterCodec(decoder);
  if (result == kMpegOk) result = MpegDecoderAddInputModule(decoder, &kInputModule);
  if (result == kMpegOk) result = MpegDecoderInputOpen(decoder, "", -1);
  if (result != kMpegOk) {
    MpegDecoderDelete(decoder);
    return result < 0 ? result : kMpegFailure;
  }
  state->decoder.Set(decoder);
  return 0;
}

void mp3Codec::End(codecSvc*, CodecRec* rec) {
  MpegDecoderDelete(Decoder(rec));
  CodecFreeState(rec);
}

// Decodes frames into the destination while room is left. A frame larger
// than the room left is written up to it, and its rest first at the next
// call: nothing is written past the capacity, and nothing decoded is lost.
// A streamed record (one with a refill function and a limit of 0 or more)
// stops while fewer than two blocks' worth of bytes are buffered.
void mp3Codec::Decode(codecSvc*, CodecRec* rec) {
  auto* state = static_cast<Mp3State*>(rec->state.get());
  MpegDecoder* decoder = Decoder(rec);
  if (!decoder || !decoder->inputInstance) return;
  // Writes what fits of the last decoded frame; true when all of it went.
  auto put = [&] {
    const INT32 total = decoder->output.Bytes();
    const INT32 bytes = std::max(std::min(total - state->written, rec->capacity), 0);
    std::memcpy(rec->destination.get(), decoder->output.pcm + state->written, static_cast<size_t>(bytes));
    rec->destination = rec->destination + bytes;
    rec->produced += bytes;
    rec->capacity -= bytes;
    state->written += bytes;
    return state->written >= total;
  };
  if (state->written < decoder->output.Bytes() && !put()) return;
  auto* input = static_cast<Mp3Input*>(decoder->inputInstance);
  input->request = rec;
  input->source = rec->source;
  input->left = std::max(rec->sourceLength, 0);
  input->taken = 0;
  input->end = 0;
  INT32 result = kMpegOk;
  while (rec->capacity > 0 && !input->end && (result == kMpegOk || result == kMpegNoFrame)) {
    if (rec->refill && rec->limit >= 0 && int64_t{input->left} + rec->limit < 2 * int64_t{rec->blockSize})
      break;
    result = MpegDecoderDecodeFrame(decoder);
    state->written = 0;
    if (result != kMpegOk) continue;
    if (!put()) break;
  }
  rec->source = rec->source + input->taken;
  rec->consumed += input->taken;
  input->taken = 0;
  input->request = nullptr;
}

INT32 mp3Codec::GetBlockSize(codecSvc*, CodecRec* rec) { return rec->blockSize; }

INT32 mp3Codec::GetStreamInfo(mp3Codec*, const UINT8* data, INT32 length, MpegStreamInfo* info) {
  std::memset(info, 0, sizeof *info);
  if (!data || length <= 0) return 0;
  FrameHeader first{};
  int64_t samples = 0;
  int64_t p = 0;
  while (p < length) {
    if (const int64_t tag = Id3TagBytes(data + p, length - p)) {
      if (p + tag >= length) break;
      p += tag;
      continue;
    }
    if (p + 4 > length) break;
    const int64_t start = p;
    const UINT32 h =
        (UINT32{data[p]} << 24) | (UINT32{data[p + 1]} << 16) | (UINT32{data[p + 2]} << 8) | data[p + 3];
    p += 4;
    FrameHeader f;
    if (!ParseHeader(h, &f)) continue;
    if (info->frameCount > 0 && (f.version != first.version || f.layer != first.layer ||
                                 f.freqIndex != first.freqIndex || f.mode != first.mode))
      return 0;
    if (info->frameCount == 0) first = f;
    ++info->frameCount;
    info->channels = f.mode == 3 ? 1 : 2;
    const INT32 table = f.version == 3 ? static_cast<INT32>(3 - f.layer) : (f.layer == 3 ? 3 : 4);
    const INT32 kbits = kBitRates[table][f.rateIndex];
    info->bitRate = std::max(info->bitRate, kbits * 1000);
    INT32 rate = f.freqIndex == 0 ? 44100 : f.freqIndex == 1 ? 48000 : 32000;
    if (f.version == 2) rate /= 2;
    if (f.version == 0) rate /= 4;
    info->rate = rate;
    INT32 size;
    if (f.layer == 3)
      size = static_cast<INT32>((12000 * kbits / rate + f.padding) * 4);
    else if (f.layer == 1 && f.version != 3)
      size = static_cast<INT32>(72000 * kbits / rate + f.padding);
    else
      size = static_cast<INT32>(144000 * kbits / rate + f.padding);
    info->maxFrameSize = std::max(info->maxFrameSize, size);
    samples += f.layer == 3 ? 384 : 1152;
    info->sampleCount = static_cast<INT32>(std::min<int64_t>(samples, 0x7FFFFFFF));
    p = start + size;
  }
  return info->frameCount > 0 ? 1 : 0;
}

// One pass: the bytes after each removed tag move down once. A tag that
// reaches or passes the end ends the walk.
INT32 mp3Codec::SkipTags(mp3Codec*, UINT8* data, INT32 length) {
  if (!data || length <= 0) return 0;
  int64_t read = 0, write = 0;
  while (read < length) {
    if (const int64_t tag = Id3TagBytes(data + read, length - read)) {
      if (read + tag >= length) break;
      read += tag;
      continue;
    }
    data[write++] = data[read++];
  }
  return static_cast<INT32>(write);
}
