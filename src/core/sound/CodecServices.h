// The audio codec services of the host's start-up: IMA ADPCM (service 27),
// GSM 06.10 through libgsm (28) and MPEG audio decoding through the MPEG
// audio decoder kit (30, platform/MpegAudio.h). They share one base,
// codecSvc, that runs whole buffers through fixed blocks and computes sizes;
// each service adds its block coders. Every operation takes a CodecRec,
// zeroed by the caller before Begin.
#pragma once

#include <cstring>

#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spService.h"

struct codecSvc;
struct adpcmCodec;
struct gsmCodec;
struct mp3Codec;
struct gsmFrame;  // Phoneme.h: the 76 coder parameters of one GSM frame

// The conversion record: fifteen words.
struct CodecRec {
  ptr32<UINT8> source;       // the next source byte; advanced by the coders
  ptr32<UINT8> destination;  // the next destination byte; advanced by the coders
  INT32 sourceLength;        // bytes of source for Encode/Decode
  INT32 channels;            // of the PCM side: 1 or 2
  INT32 bits;                // of the PCM side: 8 or 16 (16 when decoding)
  INT32 bitRate;             // out of Begin: bits per second of the encoded form
  INT32 rate;                // samples per second
  INT32 blockSize;           // bytes of one encoded block (the MPEG service reads it)
  INT32 consumed;            // source bytes taken (zeroed by Begin)
  INT32 produced;            // destination bytes written (zeroed by Begin)
  INT32 capacity;            // destination room left; the decoders decrease it
  INT32 limit;               // the MPEG decoder's stream margin, or -1
  spCallbackHandle refill;   // CodecRefill: new source bytes for streamed MPEG audio
  UINT32 refillData;         // handed to refill
  ptr32<void> state;         // the coder's state block between Begin and End
};
static_assert(sizeof(CodecRec) == 15 * 4);

// A refill function: gives the record new source bytes (source and source
// length); FALSE when there are none.
typedef BOOL CodecRefill(UINT32 refillData, CodecRec* rec);

// The state blocks' allocation tag (every codec uses it).
constexpr UINT32 kCodecStateTag = FourCC("adpc");

// The 76 coder parameters of one GSM frame, as gsm_explode gives them:
// LARc[8], then per sub-frame Nc, bc, Mc, xmaxc and xMc[13].
constexpr INT32 kGsmFrameParams = 76;
constexpr INT32 kGsmFrameBytes = 33;
constexpr INT32 kGsmSamplesPerFrame = 160;
constexpr INT32 kAdpcmSamplesPerBlock = 256;
constexpr INT32 kMp3SamplesPerBlock = 1152;

// GetStreamInfo's out record: seven words, zeroed first.
struct MpegStreamInfo {
  INT32 reserved;      // left 0
  INT32 bitRate;       // the highest bit rate, bits per second
  INT32 channels;      // 1 for single-channel mode, else 2
  INT32 rate;          // samples per second
  INT32 maxFrameSize;  // the largest frame, bytes
  INT32 frameCount;
  INT32 sampleCount;  // 384 per layer I frame, 1152 per other: an upper bound
};
static_assert(sizeof(MpegStreamInfo) == 7 * 4);

// The operations after the 18 of spService, in slot order.
struct codecSvcMethods : spServiceMethods {
  INT32 (*Begin)(codecSvc* self, CodecRec* rec);
  void (*End)(codecSvc* self, CodecRec* rec);
  void (*Encode)(codecSvc* self, CodecRec* rec);
  void (*Decode)(codecSvc* self, CodecRec* rec);
  INT32 (*GetBlockSize)(codecSvc* self, CodecRec* rec);
  INT32 (*GetEncodedSize)(codecSvc* self, CodecRec* rec, INT32 n);
  INT32 (*GetDecodedSize)(codecSvc* self, CodecRec* rec, INT32 n);
  void (*EncodeBlock8Mono)(codecSvc* self, CodecRec* rec);
  void (*EncodeBlock8Stereo)(codecSvc* self, CodecRec* rec);
  void (*EncodeBlock16Mono)(codecSvc* self, CodecRec* rec);
  void (*EncodeBlock16Stereo)(codecSvc* self, CodecRec* rec);
  void (*DecodeBlock)(codecSvc* self, CodecRec* rec);
  void (*DecodeBlockStereo)(codecSvc* self, CodecRec* rec);
};
SP_SLOT_LIST(codecSvcMethods, spServiceMethods, Begin, End, Encode, Decode, GetBlockSize, GetEncodedSize,
             GetDecodedSize, EncodeBlock8Mono, EncodeBlock8Stereo, EncodeBlock16Mono, EncodeBlock16Stereo,
             DecodeBlock, DecodeBlockStereo);
constexpr INT32 codecSvcNumMethods = spServiceNumMethods + 13;
static_assert(sizeof(codecSvcMethods) == codecSvcNumMethods * 8);

struct gsmCodecMethods : codecSvcMethods {
  INT32 (*EncodeBlockParams)(gsmCodec* self, CodecRec* rec, gsmFrame* params);
  INT32 (*UnpackFrame)(gsmCodec* self, const UINT8* frame, gsmFrame* params);
};
SP_SLOT_LIST(gsmCodecMethods, codecSvcMethods, EncodeBlockParams, UnpackFrame);
constexpr INT32 gsmCodecNumMethods = codecSvcNumMethods + 2;
static_assert(sizeof(gsmCodecMethods) == gsmCodecNumMethods * 8);

struct mp3CodecMethods : codecSvcMethods {
  INT32 (*GetStreamInfo)(mp3Codec* self, const UINT8* data, INT32 length, MpegStreamInfo* info);
  INT32 (*SkipTags)(mp3Codec* self, UINT8* data, INT32 length);
};
SP_SLOT_LIST(mp3CodecMethods, codecSvcMethods, GetStreamInfo, SkipTags);
constexpr INT32 mp3CodecNumMethods = codecSvcNumMethods + 2;
static_assert(sizeof(mp3CodecMethods) == mp3CodecNumMethods * 8);

// The base: the service and its samples per block.
struct codecSvc : spService {
  INT32 samplesPerBlock;  // 256 ADPCM, 160 GSM, 1152 MPEG audio

  const codecSvcMethods* Ops() const { return static_cast<const codecSvcMethods*>(vtbl.get()); }

  // The base table: the shared operations, block coders that do nothing.
  static const codecSvcMethods& BaseMethods();
  static INT32 Begin(codecSvc* self, CodecRec* rec);  // 0; nothing to set up
  static void End(codecSvc* self, CodecRec* rec);
  // Encodes whole blocks of the source; samples after the last are not encoded.
  static void Encode(codecSvc* self, CodecRec* rec);
  // Decodes whole blocks until the capacity falls below 0: a call may write
  // one decoded block beyond the capacity given, so callers pass a capacity
  // one decoded block smaller than their room.
  static void Decode(codecSvc* self, CodecRec* rec);
  static INT32 GetBlockSize(codecSvc* self, CodecRec* rec);
  static INT32 GetEncodedSize(codecSvc* self, CodecRec* rec, INT32 n);
  static INT32 GetDecodedSize(codecSvc* self, CodecRec* rec, INT32 n);
  static void NoBlock(codecSvc* self, CodecRec* rec);
};
static_assert(sizeof(codecSvc) == 16);

// IMA ADPCM: 132-byte mono and 264-byte stereo blocks of 256 samples.
struct adpcmCodec : codecSvc {
  static const codecSvcMethods* Methods();
  static INT32 Begin(codecSvc* self, CodecRec* rec);
  static void End(codecSvc* self, CodecRec* rec);
  static INT32 GetBlockSize(codecSvc* self, CodecRec* rec);
  static void EncodeBlock8Mono(codecSvc* self, CodecRec* rec);
  static void EncodeBlock8Stereo(codecSvc* self, CodecRec* rec);
  static void EncodeBlock16Mono(codecSvc* self, CodecRec* rec);
  static void EncodeBlock16Stereo(codecSvc* self, CodecRec* rec);
  static void DecodeBlock(codecSvc* self, CodecRec* rec);
  static void DecodeBlockStereo(codecSvc* self, CodecRec* rec);
};

// The step sizes of the ADPCM coder; entries 84 and 85 are this system's
// own (22358 and 24633), with which stored sounds were encoded.
extern const INT16 kAdpcmStepTable[89];

// GSM 06.10 full-rate: 33-byte frames of 160 samples.
struct gsmCodec : codecSvc {
  const gsmCodecMethods* GsmOps() const { return static_cast<const gsmCodecMethods*>(vtbl.get()); }
  static const gsmCodecMethods* Methods();
  static INT32 Begin(codecSvc* self, CodecRec* rec);
  static void End(codecSvc* self, CodecRec* rec);
  static INT32 GetBlockSize(codecSvc* self, CodecRec* rec);
  static void EncodeBlock8Mono(codecSvc* self, CodecRec* rec);
  static void EncodeBlock8Stereo(codecSvc* self, CodecRec* rec);
  static void EncodeBlock16Mono(codecSvc* self, CodecRec* rec);
  static void EncodeBlock16Stereo(codecSvc* self, CodecRec* rec);
  static void DecodeBlock(codecSvc* self, CodecRec* rec);
  // Encodes the next 160 sample frames as the matching block encoder does
  // and unpacks the frame into gsmFrame; -1 for a frame libgsm refuses.
  static INT32 EncodeBlockParams(gsmCodec* self, CodecRec* rec, gsmFrame* params);
  // gsm_explode of a 33-byte frame; -1 without the 0xD signature.
  static INT32 UnpackFrame(gsmCodec* self, const UINT8* frame, gsmFrame* params);
};

// MPEG audio, decoding only.
struct mp3Codec : codecSvc {
  const mp3CodecMethods* Mp3Ops() const { return static_cast<const mp3CodecMethods*>(vtbl.get()); }
  static const mp3CodecMethods* Methods();
  // Makes the decoder and opens its input; the kit's negative result (and
  // no decoder kept) when a step fails.
  static INT32 Begin(codecSvc* self, CodecRec* rec);
  static void End(codecSvc* self, CodecRec* rec);
  static void Decode(codecSvc* self, CodecRec* rec);
  static INT32 GetBlockSize(codecSvc* self, CodecRec* rec);
  // 1 when at least one valid frame was found (info filled), else 0.
  static INT32 GetStreamInfo(mp3Codec* self, const UINT8* data, INT32 length, MpegStreamInfo* info);
  // Removes every ID3v2 tag; the bytes left before the end of the walk.
  static INT32 SkipTags(mp3Codec* self, UINT8* data, INT32 length);
};

INT32 CreateAdpcmCodec(spInstance* host, void** out);
INT32 CreateGsmCodec(spInstance* host, void** out);
INT32 CreateMp3Codec(spInstance* host, void** out);

// A native pointer kept in a state block (the block lies in engine memory
// and is only 4-byte aligned).
struct CodecNativePointer {
  UINT32 words[2];
  void Set(void* p) { std::memcpy(words, &p, sizeof p); }
  void* Get() const {
    void* p;
    std::memcpy(&p, words, sizeof p);
    return p;
  }
};
static_assert(sizeof(CodecNativePointer) == 8);

// The state block of the caller's record: allocated from the service's
// host pool, zeroed; freed by CodecFreeState.
void* CodecAllocState(codecSvc* self, CodecRec* rec, UINT32 bytes);
void CodecFreeState(CodecRec* rec);
