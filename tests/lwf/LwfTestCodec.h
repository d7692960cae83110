// Helpers of the LWF codec tests: work buffers held in vectors, and one-call
// encoding and decoding of pixels held in memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/picture/lwf/LwfCodec.h"

typedef std::vector<UINT8> LwfBytes;

// The five work buffers, cleared, as a caller supplies them (8-byte words,
// so every buffer is aligned as the codec's records need).
struct LwfTestWork {
  LwfWorkBuffers wb{};
  std::vector<uint64_t> mem[kLwfWorkBuffers];
  void Give(int i) {
    mem[i].assign((static_cast<size_t>(wb.sizes[i]) + 7) / 8, 0);
    wb.buffers[i] = wb.sizes[i] > 0 ? mem[i].data() : nullptr;
  }
  void GiveAll() {
    for (int i = 0; i < kLwfWorkBuffers; ++i) Give(i);
  }
};

// An encoding: the image, the parameters and what came out.
struct LwfTestEncoding {
  LwfImage image{};
  LwfEncodeParams params{};
  LwfTestWork work;
  LwfBytes out;
  INT16 code = 0;
};

// Sets an encoding up over pixels with the glue's choices (strip mode, no
// callbacks, the whole stream in one buffer of capacity bytes).
inline void LwfTestSetUp(LwfTestEncoding* e, const UINT8* pixels, INT32 width, INT32 height, INT16 format,
                         INT32 bytesPerPixel, INT16 colourSpace, INT16 levels, INT32 sizeTarget,
                         INT32 capacity = 1 << 22) {
  e->image.width = width;
  e->image.height = height;
  e->image.pixels = const_cast<UINT8*>(pixels);
  e->image.rowStride = width * bytesPerPixel;
  e->image.pixelFormat = format;
  e->image.horizontalResolution = 1;
  e->image.verticalResolution = 1;
  e->out.assign(static_cast<size_t>(capacity), 0);
  e->params.firstRow = 0;
  e->params.endRow = height;
  e->params.callFlags = 3;
  e->params.output = e->out.data();
  e->params.capacity = capacity;
  e->params.sizeTarget = sizeTarget;
  e->params.coderQuality = 1024;
  e->params.levels = levels;
  e->params.codingFlags = 1;
  e->params.colourSpace = colourSpace;
}

// Sizes, buffers and one encode call; out is cut to the bytes written.
inline INT16 LwfTestRun(LwfTestEncoding* e) {
  e->code = LwfEncodeWorkSizes(&e->image, &e->params, &e->work.wb);
  if (e->code) return e->code;
  e->work.GiveAll();
  e->code = LwfEncode(&e->image, &e->params, &e->work.wb);
  if (e->code == 0) e->out.resize(static_cast<size_t>(e->params.bytesWritten));
  return e->code;
}

// A decoding of a stream held in memory.
struct LwfTestDecoding {
  LwfInfo info{};
  LwfDecodeParams params{};
  LwfImage image{};
  LwfTestWork work;
  LwfBytes pixels;
  INT16 code = 0;
};

inline INT16 LwfTestDecode(LwfTestDecoding* d, const LwfBytes& stream, INT16 format, INT32 bytesPerPixel,
                           INT32 budget = 0, INT16 qualityLimit = 1024, INT32 reduce = 0) {
  d->params.input = stream.data();
  d->params.inputLength = static_cast<INT32>(stream.size());
  d->params.byteBudget = budget;
  d->params.qualityLimit = qualityLimit;
  if ((d->code = LwfDecodeStart(&d->work.wb))) return d->code;
  d->work.Give(3);
  if ((d->code = LwfReadInfo(&d->info, &d->params, &d->work.wb))) return d->code;
  d->params.requestedWidth = d->info.width >> reduce;
  d->params.requestedHeight = d->info.height >> reduce;
  d->image.width = d->info.width >> reduce;
  d->image.height = d->info.height >> reduce;
  d->image.rowStride = d->image.width * bytesPerPixel;
  d->image.pixelFormat = format;
  d->pixels.assign(static_cast<size_t>(d->image.rowStride) * d->image.height, 0);
  d->image.pixels = d->pixels.data();
  if ((d->code = LwfDecodeWorkSizes(&d->image, &d->params, &d->work.wb))) return d->code;
  for (int i = 0; i < kLwfWorkBuffers; ++i)
    if (i != 3) d->work.Give(i);
  d->params.callFlags = 3;
  d->params.firstRow = 0;
  d->params.endRow = d->image.height;
  return d->code = LwfDecode(&d->image, &d->params, &d->work.wb);
}

// Big-endian numbers of a stream.
inline UINT32 LwfTestU16(const LwfBytes& b, size_t at) { return static_cast<UINT32>(b[at]) << 8 | b[at + 1]; }
inline UINT32 LwfTestU32(const LwfBytes& b, size_t at) {
  return LwfTestU16(b, at) << 16 | LwfTestU16(b, at + 2);
}

// A test picture: smooth ramps with an edge and a little noise per component.
inline LwfBytes LwfTestPicture(INT32 width, INT32 height, INT32 components, uint32_t seed = 1) {
  LwfBytes p(static_cast<size_t>(width) * height * components);
  for (INT32 y = 0; y < height; ++y)
    for (INT32 x = 0; x < width; ++x)
      for (INT32 c = 0; c < components; ++c) {
        seed = seed * 1103515245u + 12345u;
        const INT32 edge = (x > width / 2) ? 60 : 0;
        const INT32 v = (x * 3 + y * (c + 1) * 2 + edge + static_cast<INT32>((seed >> 16) % 9)) & 255;
        p[(static_cast<size_t>(y) * width + x) * components + c] = static_cast<UINT8>(v);
      }
  return p;
}

// Noise: every byte random (hardly compressible).
inline LwfBytes LwfTestNoise(size_t bytes, uint32_t seed = 1) {
  LwfBytes p(bytes);
  for (UINT8& b : p) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<UINT8>(seed >> 16);
  }
  return p;
}
