// The texture codec glue: JPEG compression and decompression over memory
// buffers (libjpeg-turbo, the 6b interface), the wavelet codec's entries,
// and TexSizeLog2. libjpeg's errors end inside the glue (setjmp/longjmp)
// and become results there: no C++ exception crosses libjpeg.
#pragma once

#include "generic/Types.h"

struct spInstance;

// One JPEG request (fields in order; a call leaves the fields it does not
// use at 0).
struct JpegImageRecord {
  UINT8* data;          // the compressed stream
  INT32 dataBytes;      // capacity (compressing) or length (decompressing)
  INT32 written;        // out: compressed bytes; 0 after a failure
  INT32 sampleBits;     // 5: 5-bit samples; anything else 8 bits
  BOOL scale;           // with 5 sample bits: shift right by 3 (else mask 0xF8)
  BOOL grayscale;       // one grey component
  INT32 alpha;          // compressing: the content flags (nonzero: R, G, B, A components);
                        // decompressing: 1 when alphaPlane is to be filled (cleared unless the
                        // stream is the four-component one and the destination is 16 or 32 bits)
  UINT8* alphaPlane;    // width x height bytes, width bytes a row, or null
  UINT8* image;         // first pixel row; null asks a decompression for the size only
  INT32 imageBytes;     // bytes of image: a request whose rows do not fit answers FALSE
  INT32 imageBits;      // compressing: 32, or 8 for a grey stream; decompressing: 8, 16 or 32
  INT32 width;          // in: pixels per row; out of a size-only request: the stream's
  INT32 height;         // in: the most rows; out of a size-only request: the stream's
  INT32 imageRowBytes;  // bytes from one image row to the next
  INT32 quality;        // clamped to 0..100
};

// TRUE when a stream was written (written > 0). A stream that does not fit
// the capacity is no result: FALSE, written 0.
BOOL JpegCompress(JpegImageRecord* rec);
// TRUE when the stream decoded without any error or warning; a failure sets
// the library's message as the error service's message text.
BOOL JpegDecompress(JpegImageRecord* rec);
// As JpegDecompress; after a success every byte of the image (imageBytes)
// that no decoded pixel reached is 0 (a row's bytes past the stream's
// width, the rows past its height), so the caller need not clear the image
// before.
BOOL JpegDecompressCleared(JpegImageRecord* rec);

// The wavelet blob: u16 width and height (little-endian), then an LWF
// stream. WaveletCompress writes the blob of 4-byte pixels into destination
// and answers its size; grayscale is the texture maps' argument, which the
// codec never reads (the blob always holds four components). Any failure
// raises engine error 37. WaveletDecompress decodes a blob into
// destinationBytes of pixels and answers TRUE; any failure raises 37
// (rnTexMap::DecompressMap turns it into 12). Their work buffers come from
// the host's mmLow and all go back on every path.
INT32 WaveletCompress(const void* source, INT32 sourceBytes, INT32 width, INT32 height, INT32 bytesPerPixel,
                      void* destination, INT32 capacity, BOOL grayscale, INT32 quality);
BOOL WaveletDecompress(const void* blob, INT32 blobBytes, INT32 bytesPerPixel, void* destination,
                       INT32 destinationBytes);

// The codec settings of a texture quality (0 to 100): x = quality x the
// single-precision 0.01, products in double, truncated toward zero.
struct WaveletSettings {
  INT32 sizeTarget;    // max(trunc(pixel bytes x x), 128)
  INT32 coderQuality;  // trunc(x x 324 + 700)
  INT32 levels;        // trunc(10 - 7 x)
};
WaveletSettings WaveletSettingsOf(INT32 pixelBytes, INT32 quality);

// floor(log2 n) for n > 0, 0 for n <= 0; at most 10 unless the host's tool
// preference hirezMaterials is on (host may be null: capped).
INT32 TexSizeLog2(spInstance* host, INT32 n);
