// The wavelet half of the texture codec glue: the blob around an LWF stream
// (u16 width and height, little-endian, then the stream), the texture
// quality's codec settings, and the LWF codec driven over memory with its
// five work buffers taken from the host's mmLow. Every codec failure, every
// missing buffer and every colour space the maps cannot take raises engine
// error 37 after all buffers taken so far are given back.
#include <cstdio>
#include <cstring>

#include "core/kernel/exSys.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/spInstance.h"
#include "core/picture/TexCodec.h"
#include "core/picture/lwf/LwfCodec.h"

namespace {

constexpr INT32 kWaveletBlobHeader = 4;   // u16 width, u16 height
constexpr INT32 kWaveletMinTarget = 128;  // the smallest size target
constexpr INT32 kWaveletQualityMax = 100;

// The callbacks: the whole stream lives in the one buffer, so handing bytes
// over, going back and asking for more all succeed in place.
INT32 WaveletFlushInPlace(void*, INT32) { return 0; }
INT32 WaveletSeekInPlace(void*, INT32) { return 0; }
INT32 WaveletFetchNothing(void*, INT32) { return 0; }

mmLow* WaveletLow() {
  exSys* ex = exGetSys();
  spInstance* host = ex ? ex->host.get() : nullptr;
  return host ? host->GetMmLow() : nullptr;
}

// The five work buffers from mmLow; Release gives back whatever is held.
struct WaveletBuffers {
  LwfWorkBuffers work{};
  mmLow* low = WaveletLow();

  // Takes and clears buffer i; false when one of nonzero size is missing.
  bool Take(int i) {
    if (work.sizes[i] <= 0) return true;
    if (!low) return false;
    work.buffers[i] = low->vtbl->Alloc(low, static_cast<UINT32>(work.sizes[i]));
    if (!work.buffers[i]) return false;
    std::memset(work.buffers[i], 0, static_cast<size_t>(work.sizes[i]));
    return true;
  }
  void Release() {
    for (void*& b : work.buffers) {
      if (b) low->vtbl->Free(low, b);
      b = nullptr;
    }
  }
};

// Gives the buffers back and raises 37.
void WaveletFail(WaveletBuffers* b) {
  b->Release();
  exTHROW(exErrWavelet);
}

UINT32 WaveletLe16(const UINT8* p) { return static_cast<UINT32>(p[0] | p[1] << 8); }

}  // namespace

WaveletSettings WaveletSettingsOf(INT32 pixelBytes, INT32 quality) {
  // Qualities outside 0..100 would make conversions out of range: clamped.
  if (quality < 0) quality = 0;
  if (quality > kWaveletQualityMax) quality = kWaveletQualityMax;
  const double x = quality * static_cast<double>(0.01f);
  WaveletSettings s;
  s.sizeTarget = static_cast<INT32>(pixelBytes * x);
  if (s.sizeTarget < kWaveletMinTarget) s.sizeTarget = kWaveletMinTarget;
  s.coderQuality = static_cast<INT32>(x * 324 + 700);
  s.levels = static_cast<INT32>(10 - x * 7);
  return s;
}

INT32 WaveletCompress(const void* source, INT32 sourceBytes, INT32 width, INT32 height, INT32 bytesPerPixel,
                      void* destination, INT32 capacity,
                      BOOL /*grayscale: the blob is always four components*/, INT32 quality) {
  WaveletBuffers b;
  // The blob's sides and the pixels the image claims must fit the buffers.
  if (capacity < kWaveletBlobHeader || width <= 0 || height <= 0 ||
      static_cast<int64_t>(width) * height * bytesPerPixel > sourceBytes) {
    WaveletFail(&b);
    return 0;
  }
  UINT8* out = static_cast<UINT8*>(destination);
  out[0] = static_cast<UINT8>(width), out[1] = static_cast<UINT8>(width >> 8);
  out[2] = static_cast<UINT8>(height), out[3] = static_cast<UINT8>(height >> 8);

  LwfImage image{};
  image.height = height;
  image.width = width;
  image.pixels = static_cast<UINT8*>(const_cast<void*>(source));
  image.rowStride = width * bytesPerPixel;
  image.pixelFormat = bytesPerPixel == 4 ? kLwfFour8 : kLwfGrey8;
  image.horizontalResolution = 1;
  image.verticalResolution = 1;

  const WaveletSettings settings = WaveletSettingsOf(sourceBytes, quality);
  LwfEncodeParams params{};
  params.firstRow = 0;
  params.endRow = height;
  params.callFlags = 3;
  params.output = out + kWaveletBlobHeader;
  params.capacity = capacity - kWaveletBlobHeader;
  params.flush = &WaveletFlushInPlace;
  params.seek = &WaveletSeekInPlace;
  params.userData = nullptr;
  params.sizeTarget = settings.sizeTarget;
  params.coderQuality = static_cast<INT16>(settings.coderQuality);
  params.levels = static_cast<INT16>(settings.levels);
  params.codingFlags = 1;
  params.colourSpace = 5;

  if (LwfEncodeWorkSizes(&image, &params, &b.work) != kLwfOk) {
    WaveletFail(&b);
    return 0;
  }
  for (int i = 0; i < kLwfWorkBuffers; ++i)
    if (!b.Take(i)) {
      WaveletFail(&b);
      return 0;
    }
  const INT16 code = LwfEncode(&image, &params, &b.work);
  b.Release();
  if (code != kLwfOk) {
    exTHROW(exErrWavelet);
    return 0;
  }
  return kWaveletBlobHeader + params.bytesWritten;
}

BOOL WaveletDecompress(const void* blob, INT32 blobBytes, INT32 /*bytesPerPixel*/, void* destination,
                       INT32 destinationBytes) {
  WaveletBuffers b;
  if (blobBytes < kWaveletBlobHeader) {
    WaveletFail(&b);
    return FALSE;
  }
  const UINT8* bytes = static_cast<const UINT8*>(blob);
  const INT32 width = static_cast<INT32>(WaveletLe16(bytes));
  const INT32 height = static_cast<INT32>(WaveletLe16(bytes + 2));

  if (LwfDecodeStart(&b.work) != kLwfOk || !b.Take(3)) {
    WaveletFail(&b);
    return FALSE;
  }
  LwfDecodeParams params{};
  params.callFlags = 0;
  params.input = bytes + kWaveletBlobHeader;
  params.inputLength = blobBytes - kWaveletBlobHeader;
  params.fetch = &WaveletFetchNothing;
  params.seek = &WaveletSeekInPlace;
  params.qualityLimit = 1024;
  params.requestedWidth = width;
  params.requestedHeight = height;
  LwfInfo info{};
  if (params.inputLength < 1 || LwfReadInfo(&info, &params, &b.work) != kLwfOk) {
    WaveletFail(&b);
    return FALSE;
  }

  // The output layout of the stream's colour space.
  INT32 pixelBytes = 0, largest = 255;
  switch (info.colourSpace) {
    case 1:
      pixelBytes = 1;
      break;
    case 2:
      pixelBytes = 3;
      break;  // no converter makes four components of it: fails in the codec
    case 5:
      pixelBytes = 4;
      break;
    case 17:
      pixelBytes = 1, largest = 65535;
      break;
    default:
      std::fprintf(stderr, "Can not handle this Colorspace (%d).\n", info.colourSpace);
      WaveletFail(&b);
      return FALSE;
  }
  // The blob decides the decoded size: it must be the stream's own, and the
  // destination must hold it.
  if (info.width != width || info.height != height ||
      static_cast<int64_t>(width) * height * pixelBytes > destinationBytes) {
    WaveletFail(&b);
    return FALSE;
  }
  LwfImage image{};
  image.height = info.height;
  image.width = info.width;
  image.pixels = static_cast<UINT8*>(destination);
  image.rowStride = info.width * pixelBytes;
  image.pixelFormat = pixelBytes == 1 ? kLwfGrey8 : kLwfFour8;
  image.horizontalResolution = info.horizontalResolution;
  image.verticalResolution = info.verticalResolution;
  image.largestValue = largest;

  params.callFlags = 3;
  params.byteBudget = blobBytes - kWaveletBlobHeader;
  params.firstRow = 0;
  params.endRow = info.height;
  if (LwfDecodeWorkSizes(&image, &params, &b.work) != kLwfOk) {
    WaveletFail(&b);
    return FALSE;
  }
  for (int i = 0; i < kLwfWorkBuffers; ++i)
    if (i != 3 && !b.Take(i)) {
      WaveletFail(&b);
      return FALSE;
    }
  const INT16 code = LwfDecode(&image, &params, &b.work);
  b.Release();
  if (code != kLwfOk) {
    exTHROW(exErrWavelet);
    return FALSE;
  }
  return TRUE;
}
