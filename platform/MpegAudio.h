// The MPEG audio decoder kit in the shape the engine's MPEG audio service
// calls it: a decoder object, the kit's MPEG audio codec module registered
// with it, an input module table supplied by the host (the decoder reads
// its bytes only through that table's Read), and one frame decoded per call
// into 16-bit PCM at the stream's own rate and channels. Decoding is done
// by libmpg123 in feed mode; the kit hands it whole frames as it reads them.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

// Results of the kit's calls.
constexpr int32_t kMpegOk = 0;
constexpr int32_t kMpegFailure = -1;
constexpr int32_t kMpegOutOfMemory = -100;   // an input instance could not be allocated
constexpr int32_t kMpegNotSupported = -102;  // the input cannot seek
constexpr int32_t kMpegEndOfInput = -104;    // no more bytes can be had
constexpr int32_t kMpegNoCodec = -105;       // decoding before the codec module was registered
constexpr int32_t kMpegBadVersion = -106;    // an input module table of an interface the kit does not know
constexpr int32_t kMpegNoInput = -107;       // no input module registered, or the input is not open
constexpr int32_t kMpegNoFrame = -700;       // no frame this time (bytes skipped): call again

// The input module interface version the host fills in; the kit accepts a
// table whose bits 8 to 23 read 0x0403.
constexpr uint32_t kMpegInputVersion = 0x40300;

// The module information record of the input module's Query.
struct MpegModuleInfo {
  int32_t id;  // Query with kMpegQueryId sets it to 1
  int32_t reserved;
  char name[255];         // 8 bytes in
  char description[255];  // 263 bytes in
};
constexpr uint32_t kMpegQueryName = 1;
constexpr uint32_t kMpegQueryId = 2;
constexpr uint32_t kMpegQueryDescription = 4;

// The host's input module: the table the kit reads bytes through, its
// operations in this order. `instance` is what New made.
struct MpegInputModule {
  uint32_t version;  // kMpegInputVersion
  int32_t (*Register)();
  int32_t (*Query)(MpegModuleInfo* info, uint32_t flags);
  int32_t (*New)(void** instance, uint32_t word0, uint32_t word1);
  int32_t (*Delete)(void* instance);
  int32_t (*Open)(void* instance, const char* name);
  int32_t (*Reset)(void* instance);
  // Copies up to n bytes into buffer: the count copied, or a negative code.
  int32_t (*Read)(void* instance, void* buffer, int32_t n);
  int32_t (*Seek)(void* instance, int32_t position);
  int32_t (*GetCaps)(void* instance);
  int32_t (*GetSize)(void* instance);
  int32_t (*SendMessage)(void* instance, int32_t message, const void* data, int32_t size);
};

// The PCM of the frame last decoded: samples per channel, channels, bytes
// per sample (2), and the bytes themselves (valid until the next call).
struct MpegFrameOutput {
  const uint8_t* pcm;
  int32_t samples;
  int32_t channels;
  int32_t bytesPerSample;
  int32_t rate;
  int32_t Bytes() const { return samples * channels * bytesPerSample; }
};

struct MpegDecoderImpl;

// A decoder. The input instance its input module's New made (null until
// the input is open) and the last frame's output are public.
struct MpegDecoder {
  void* inputInstance;
  MpegFrameOutput output;
  MpegDecoderImpl* impl;
};

// Makes a decoder into *out; kMpegOutOfMemory or kMpegFailure when none can be made.
int32_t MpegDecoderNew(MpegDecoder** out);
// Closes the input (its Delete) and frees the decoder; nothing for null.
void MpegDecoderDelete(MpegDecoder* decoder);
// Registers the kit's MPEG audio codec module with the decoder.
int32_t MpegDecoderRegisterCodec(MpegDecoder* decoder);
// Registers the host's input module (the table must outlive the decoder);
// kMpegBadVersion for a table of another interface.
int32_t MpegDecoderAddInputModule(MpegDecoder* decoder, const MpegInputModule* module);
// Opens the input by name through the registered module (module -1: any):
// New, then Open. Prepares decoding (16-bit output at the stream's rate
// and channels).
int32_t MpegDecoderInputOpen(MpegDecoder* decoder, const char* name, int32_t module);
// Decodes one frame: kMpegOk with the frame in `output`, kMpegNoFrame when
// bytes were skipped without a frame, or a stop code (the input's negative
// answer, kMpegEndOfInput when the input had no more bytes).
int32_t MpegDecoderDecodeFrame(MpegDecoder* decoder);

namespace platform {

// Test hook: the next MpegDecoderNew fails with kMpegFailure.
void FailNextMpegDecoderNew();

}  // namespace platform

KEMRA_PLATFORM_API_END
