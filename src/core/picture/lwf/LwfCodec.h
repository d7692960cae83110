// The LWF wavelet codec's call interface: the caller describes an image,
// fills a parameter record, asks for the sizes of five work buffers, hands
// them over cleared and calls encode or decode, once or in several calls
// of rows. The codec allocates nothing, raises nothing and keeps no static
// state: everything between calls lives in the work buffers. Every entry
// answers a 16-bit code: 0 or one of the negative codes below.
//
// The records here are native caller records, never saved nor kept in
// engine blocks: they take their natural sizes (pointers of 8 bytes).
#pragma once

#include "generic/Types.h"

// Error codes (LwfErrorText gives their texts).
enum : INT16 {
  kLwfOk = 0,
  kLwfErrInternal = -1,       // the I/O context is missing
  kLwfErrLevel = -2,          // the I/O buffer pointer is null
  kLwfErrImageSize = -3,      // sizes not positive, not representable, or a bad reduced size
  kLwfErrSourceFormat = -4,   // unknown pixel format, no conversion for the pair, bad I/O mode
  kLwfErrColourSpace = -5,    // unknown colour space or wrong component count; I/O capacity < 1
  kLwfErrResultPointer = -6,  // negative initial stream position
  kLwfErrResultSize = -7,     // the header does not fit; negative valid-byte count
  kLwfErrDataPointer = -8,    // a null record
  kLwfErrHeader = -9,         // corrupted header
  kLwfErrScaling = -10,       // not raised
  kLwfErrScanmode = -11,      // not raised
  kLwfErrCoderParams = -12,   // levels or coder quality out of range, a region bonus J cannot hold
  kLwfErrFlush = -13,         // the flush callback failed
  kLwfErrFetch = -14,         // the fetch callback failed
  kLwfErrSeek = -15,          // a seek could not be made
  kLwfErrVersion = -16,       // version byte not 2
  kLwfErrEndOfFile = -17,     // the stream ended inside the header
  kLwfErrCorrupted = -19,     // not raised
  kLwfErrRange = -22,         // not raised
  kLwfErrInterface = -23,     // not raised
};

// Pixel formats of an LwfImage: bytes per pixel and components.
enum : INT16 {
  kLwfGrey8 = 0,     // 1 byte, grey
  kLwfFour8 = 2,     // 4 bytes, four independent components in memory order
  kLwfColourA8 = 3,  // 4 bytes, three colour bytes and an alpha byte
  kLwfThree8 = 5,    // 3 bytes taken as they are
  kLwfRgb8 = 16,     // 3 bytes R, G, B
  kLwfXrgb8 = 17,    // 4 bytes: one ignored, then R, G, B
  kLwfBgr8 = 19,     // 3 bytes B, G, R
};

// The image a call encodes from or decodes into.
struct LwfImage {
  INT32 height;
  INT32 width;
  UINT8* pixels;    // first row
  INT32 rowStride;  // bytes from row to row
  INT16 pixelFormat;
  INT32 horizontalResolution;  // 16.16 fixed point, stored in the DP chunk
  INT32 verticalResolution;
  INT32 largestValue;  // 0: none; else stored in the MV chunk
};

// Callbacks: 0 means accepted. Fetch answers the bytes it placed at the
// record's input pointer (0: no more, negative: failure). Seek distances
// count from the stream position just after the bytes handed over (or
// fetched) so far.
typedef INT32 (*LwfFlushProc)(void* userData, INT32 bytes);
typedef INT32 (*LwfSeekProc)(void* userData, INT32 distance);
typedef INT32 (*LwfFetchProc)(void* userData, INT32 bytesWanted);

struct LwfEncodeParams {
  INT32 firstRow;  // rows of the image this call brings
  INT32 endRow;
  INT16 callFlags;  // bit 0: first call of an image
  UINT8* output;    // read again after every flush
  INT32 capacity;
  INT32 bytesWritten;    // out: the whole stream so far, header included
  INT32 qualityReached;  // out: the lowest strip quality
  LwfFlushProc flush;
  LwfSeekProc seek;
  void* userData;
  INT32 sizeTarget;      // bytes for the whole stream; 0 or less: none
  INT16 coderQuality;    // 0 to 1024
  INT16 levels;          // 2 to 10
  INT16 codingFlags;     // bit 0: strip mode
  const UINT8* regions;  // null, or u8 count, u8 bonus, count x (i32 x, i32 y, i16 w, i16 h)
  INT16 colourSpace;
  // Private data for the PR chunks (null or 0 bytes: none); the total must
  // be below 0x6FFFFFFF.
  const UINT8* privateData;
  INT32 privateBytes;
};

struct LwfDecodeParams {
  INT32 firstRow;  // output rows wanted from this call
  INT32 endRow;
  INT16 callFlags;     // bit 0: first call (read the header, set up)
  const UINT8* input;  // the stream's bytes; read again after every fetch
  INT32 inputLength;   // bytes at input (also the most a fetch may place there)
  LwfFetchProc fetch;
  LwfSeekProc seek;
  void* userData;
  INT32 byteBudget;      // bytes of coded data to use; 0 or less: all
  INT16 qualityLimit;    // 0 to 1024
  INT16 qualityReached;  // out: the lowest strip quality decoded
  INT32 requestedWidth;  // 0 or the stored size divided by 2^k
  INT32 requestedHeight;
  // Where the header's private data goes: stored only when the buffer holds
  // the whole total, else skipped (null: always skipped). privateBytes
  // receives the total stored, 0 when nothing was.
  UINT8* privateData;
  INT32 privateCapacity;
  INT32 privateBytes;
};

// The five work buffers: sizes filled by the codec, pointers by the caller,
// who clears each buffer before the first call that uses it and keeps them
// unchanged until the last call of the image.
//   0: boundary lines of the strip-wise transform
//   1: the entry position tables of a block
//   2: node lists and node words
//   3: header record, strip state and strip sizes
//   4: samples
constexpr int kLwfWorkBuffers = 5;
struct LwfWorkBuffers {
  INT32 sizes[kLwfWorkBuffers];
  void* buffers[kLwfWorkBuffers];
};

// What a stream's header tells.
struct LwfInfo {
  INT32 height;
  INT32 width;
  INT32 codedSize;  // header plus the ST entries; 0 without a strip table
  INT16 quality;
  INT16 version;
  INT32 horizontalResolution;
  INT32 verticalResolution;
  INT16 colourSpace;
  INT16 flags;
  INT16 levels;
  INT32 largestValue;
};

INT16 LwfEncodeWorkSizes(const LwfImage* image, LwfEncodeParams* params, LwfWorkBuffers* work);
INT16 LwfEncode(const LwfImage* image, LwfEncodeParams* params, LwfWorkBuffers* work);
INT16 LwfDecodeStart(LwfWorkBuffers* work);
INT16 LwfReadInfo(LwfInfo* info, LwfDecodeParams* params, LwfWorkBuffers* work);
INT16 LwfDecodeWorkSizes(const LwfImage* output, LwfDecodeParams* params, LwfWorkBuffers* work);
INT16 LwfDecode(const LwfImage* output, LwfDecodeParams* params, LwfWorkBuffers* work);
const char* LwfErrorText(INT32 code);
