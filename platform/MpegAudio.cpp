// The MPEG audio decoder kit over libmpg123. The kit reads the stream
// through the host's input module a frame at a time, as a frame decoder
// does: four header bytes, then the rest of the frame that header sizes,
// sliding a byte at a time over bytes that hold no frame header. Whole
// frames go to libmpg123's feed, which decodes each as soon as it has it
// (no read-ahead), so a call never takes bytes beyond the frame it decodes.
#include "platform/MpegAudio.h"

#include <mpg123.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Bytes skipped in one call before it answers kMpegNoFrame.
constexpr int32_t kMaxSkipPerCall = 65536;
// The largest frame any valid header sizes is under 3000 bytes.
constexpr int32_t kFrameBufferBytes = 8192;

const uint16_t kBitRates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG-2/2.5 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG-2/2.5 layers II, III
};
const uint16_t kSampleRates[3] = {44100, 48000, 32000};

// The bytes of the frame whose header is h; 0 when h is no valid header.
int32_t FrameBytes(uint32_t h) {
  if ((h & 0xFFE00000u) != 0xFFE00000u) return 0;
  const uint32_t version = (h >> 19) & 3;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
  const uint32_t layer = (h >> 17) & 3;    // 1 layer III, 2 layer II, 3 layer I
  const uint32_t rateIndex = (h >> 12) & 15;
  const uint32_t freqIndex = (h >> 10) & 3;
  if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || freqIndex == 3) return 0;
  const uint32_t padding = (h >> 9) & 1;
  const int table = version == 3 ? static_cast<int>(3 - layer) : (layer == 3 ? 3 : 4);
  const uint32_t kbits = kBitRates[table][rateIndex];
  uint32_t rate = kSampleRates[freqIndex];
  if (version == 2) rate /= 2;
  if (version == 0) rate /= 4;
  if (layer == 3) return static_cast<int32_t>((12000 * kbits / rate + padding) * 4);
  if (layer == 1 && version != 3) return static_cast<int32_t>(72000 * kbits / rate + padding);
  return static_cast<int32_t>(144000 * kbits / rate + padding);
}

std::atomic<bool> g_failNextNew{false};

}  // namespace

void platform::FailNextMpegDecoderNew() { g_failNextNew = true; }

struct MpegDecoderImpl {
  mpg123_handle* handle = nullptr;
  bool codecRegistered = false;
  const MpegInputModule* input = nullptr;
  bool inputOpen = false;
  uint8_t head[4] = {};
  int32_t headBytes = 0;   // bytes of head read
  int32_t frameBytes = 0;  // bytes of the frame read (its head among them), while it is incomplete
  uint8_t frame[kFrameBufferBytes] = {};
};

int32_t MpegDecoderNew(MpegDecoder** out) {
  *out = nullptr;
  if (g_failNextNew.exchange(false)) return kMpegFailure;
  static std::once_flag once;
  static int initResult = MPG123_OK;
  std::call_once(once, [] { initResult = mpg123_init(); });
  if (initResult != MPG123_OK) return kMpegFailure;
  auto* decoder = new (std::nothrow) MpegDecoder{};
  auto* impl = new (std::nothrow) MpegDecoderImpl;
  if (!decoder || !impl) {
    delete decoder;
    delete impl;
    return kMpegOutOfMemory;
  }
  decoder->impl = impl;
  int error = MPG123_OK;
  impl->handle = mpg123_new(nullptr, &error);
  if (!impl->handle) {
    MpegDecoderDelete(decoder);
    return kMpegFailure;
  }
  // Every frame decodes to its whole sample count (no gapless trimming),
  // frames are decoded as soon as they are fed, and nothing is printed.
  mpg123_param(impl->handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
  mpg123_param(impl->handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_READAHEAD, 0.0);
  *out = decoder;
  return kMpegOk;
}

void MpegDecoderDelete(MpegDecoder* decoder) {
  if (!decoder) return;
  MpegDecoderImpl* impl = decoder->impl;
  if (impl) {
    if (impl->input && decoder->inputInstance) {
      impl->input->Reset(decoder->inputInstance);
      impl->input->Delete(decoder->inputInstance);
    }
    if (impl->handle) mpg123_delete(impl->handle);
    delete impl;
  }
  delete decoder;
}

int32_t MpegDecoderRegisterCodec(MpegDecoder* decoder) {
  if (!decoder) return kMpegFailure;
  decoder->impl->codecRegistered = true;
  return kMpegOk;
}

int32_t MpegDecoderAddInputModule(MpegDecoder* decoder, const MpegInputModule* module) {
  if (!decoder || !module) return kMpegFailure;
  if (((module->version >> 8) & 0xFFFF) != 0x0403) return kMpegBadVersion;
  const int32_t result = module->Register();
  if (result < 0) return result;
  decoder->impl->input = module;
  return kMpegOk;
}

int32_t MpegDecoderInputOpen(MpegDecoder* decoder, const char* name, int32_t module) {
  if (!decoder) return kMpegFailure;
  MpegDecoderImpl* impl = decoder->impl;
  if (!impl->input || (module != -1 && module != 0)) return kMpegNoInput;
  void* instance = nullptr;
  int32_t result = impl->input->New(&instance, 0, 0);
  if (result < 0) return result;
  decoder->inputInstance = instance;
  result = impl->input->Open(instance, name ? name : "");
  if (result < 0) return result;
  // Output: signed 16-bit samples at whatever rate and channels the stream has.
  mpg123_format_none(impl->handle);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i)
    mpg123_format(impl->handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_feed(impl->handle) != MPG123_OK) return kMpegFailure;
  impl->inputOpen = true;
  impl->headBytes = 0;
  impl->frameBytes = 0;
  return kMpegOk;
}

namespace {

// Reads through the input until *have of the wanted bytes are in buffer:
// the count, or a stop code when fewer came. What did come stays counted in
// *have, so the next call goes on from there: the input's bytes are taken
// once (a streamed input runs dry in the middle of a frame and is refilled).
int32_t ReadUpTo(MpegDecoder* decoder, uint8_t* buffer, int32_t* have, int32_t want) {
  MpegDecoderImpl* impl = decoder->impl;
  while (*have < want) {
    const int32_t r = impl->input->Read(decoder->inputInstance, buffer + *have, want - *have);
    if (r < 0) return r;
    if (r == 0) return kMpegEndOfInput;
    *have += r;
  }
  return want;
}

// Reads the next whole frame and feeds it to the decoder: kMpegOk,
// kMpegNoFrame after skipping kMaxSkipPerCall bytes, or a stop code (the
// part of a head or frame read so far is kept for the next call).
int32_t FeedNextFrame(MpegDecoder* decoder) {
  MpegDecoderImpl* impl = decoder->impl;
  int32_t skipped = 0;
  for (;;) {
    if (impl->headBytes < 4) {
      const int32_t r = ReadUpTo(decoder, impl->head, &impl->headBytes, 4);
      if (r < 0) return r;
    }
    const uint32_t h = (uint32_t{impl->head[0]} << 24) | (uint32_t{impl->head[1]} << 16) |
                       (uint32_t{impl->head[2]} << 8) | impl->head[3];
    const int32_t size = FrameBytes(h);
    if (size >= 4) {
      if (impl->frameBytes < 4) {
        std::memcpy(impl->frame, impl->head, 4);
        impl->frameBytes = 4;
      }
      const int32_t r = ReadUpTo(decoder, impl->frame, &impl->frameBytes, size);
      if (r < 0) return r;
      impl->headBytes = 0;
      impl->frameBytes = 0;
      if (mpg123_feed(impl->handle, impl->frame, static_cast<size_t>(size)) != MPG123_OK) return kMpegFailure;
      return kMpegOk;
    }
    std::memmove(impl->head, impl->head + 1, 3);
    impl->headBytes = 3;
    if (++skipped >= kMaxSkipPerCall) return kMpegNoFrame;
  }
}

}  // namespace

int32_t MpegDecoderDecodeFrame(MpegDecoder* decoder) {
  if (!decoder) return kMpegFailure;
  MpegDecoderImpl* impl = decoder->impl;
  if (!impl->codecRegistered) return kMpegNoCodec;
  if (!impl->inputOpen) return kMpegNoInput;
  decoder->output = MpegFrameOutput{};
  for (;;) {
    off_t number = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int r = mpg123_decode_frame(impl->handle, &number, &audio, &bytes);
    if (r == MPG123_NEW_FORMAT) continue;
    if (r == MPG123_OK) {
      long rate = 0;
      int channels = 0, encoding = 0;
      if (mpg123_getformat(impl->handle, &rate, &channels, &encoding) != MPG123_OK || channels < 1)
        return kMpegFailure;
      decoder->output.pcm = audio;
      decoder->output.channels = channels;
      decoder->output.bytesPerSample = 2;
      decoder->output.samples = static_cast<int32_t>(bytes / (2 * static_cast<size_t>(channels)));
      decoder->output.rate = static_cast<int32_t>(rate);
      return kMpegOk;
    }
    if (r == MPG123_NEED_MORE) {
      const int32_t fed = FeedNextFrame(decoder);
      if (fed != kMpegOk) return fed;
      continue;
    }
    if (r == MPG123_DONE) return kMpegEndOfInput;
    return kMpegFailure;
  }
}
