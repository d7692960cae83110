// STAND-IN for the strip work until the wavelet transform and the bit-plane
// coder are built: rows become level-shifted samples without a colour
// transform, no transform is applied, and a strip's samples go through the
// bit writer as raw 16-bit values up to its byte limit and are read back the
// same way. It lets every path of the driver run end to end.
#include <cstring>

#include "core/picture/lwf/LwfStrip.h"

namespace {

INT16* LwfStandInRow(const LwfState* st, const LwfWorkBuffers* work, INT32 row) {
  const INT32 strip = row / st->stripRows;
  return LwfStripSamples(st, work, strip) +
         static_cast<int64_t>(row % st->stripRows) * st->components * st->codedWidth;
}

INT32 LwfStandInQuality(int64_t done, int64_t total) {
  if (done >= total) return 1024;
  const INT32 q = static_cast<INT32>(done * 1024 / total);
  return q > 0 ? q : 1;
}

}  // namespace

void LwfStripConvertRow(LwfState* st, LwfWorkBuffers* work, const LwfImage* image, INT32 row) {
  const LwfFormatInfo f = LwfFormatOf(image->pixelFormat);
  const INT32 c = st->components;
  const INT32 skip = f.bytesPerPixel - f.components;
  const UINT8* src = image->pixels + static_cast<int64_t>(row) * image->rowStride;
  INT16* out = LwfStandInRow(st, work, row);
  for (INT32 x = 0; x < st->codedWidth; ++x) {
    const UINT8* p =
        src + static_cast<int64_t>(x < image->width ? x : image->width - 1) * f.bytesPerPixel + skip;
    for (INT32 i = 0; i < c; ++i) out[x * c + i] = static_cast<INT16>(p[i] - 128);
  }
}

void LwfStripFillRows(LwfState* st, LwfWorkBuffers* work, INT32 strip) {
  const INT32 height = static_cast<INT32>(st->header.height);
  const INT32 end = st->strips > 1 ? (strip + 1) * st->stripRows : st->codedHeight;
  const size_t bytes = 2 * static_cast<size_t>(st->components) * st->codedWidth;
  for (INT32 r = height; r < end; ++r)
    std::memcpy(LwfStandInRow(st, work, r), LwfStandInRow(st, work, height - 1), bytes);
}

void LwfStripTransform(LwfState*, LwfWorkBuffers*, INT32, bool) {}

INT32 LwfStripEncode(LwfState* st, LwfWorkBuffers* work, INT32 strip, const LwfEncodeParams*) {
  const INT16* samples = LwfStripSamples(st, work, strip);
  INT32 done = 0;
  for (; done < st->slotSamples && !st->stream.stop; ++done)
    LwfStreamPutBits(&st->stream, static_cast<UINT16>(samples[done]), 16);
  return LwfStandInQuality(done, st->slotSamples);
}

INT32 LwfStripDecode(LwfState* st, LwfWorkBuffers* work, INT32 strip) {
  INT16* samples = LwfStripSamples(st, work, strip);
  INT32 done = 0;
  for (; done < st->slotSamples; ++done) {
    const UINT32 v = LwfStreamGetBits(&st->stream, 16);
    if (st->stream.stop) break;
    samples[done] = static_cast<INT16>(v);
  }
  return done == 0 ? 0 : LwfStandInQuality(done, st->slotSamples);
}

void LwfStripInverse(LwfState*, LwfWorkBuffers*, INT32, bool) {}

void LwfStripOutputRow(LwfState* st, LwfWorkBuffers* work, const LwfImage* output, INT32 row) {
  const LwfFormatInfo f = LwfFormatOf(output->pixelFormat);
  const INT32 c = st->components;
  const INT32 skip = f.bytesPerPixel - f.components;
  const INT32 n = f.components < c ? f.components : c;
  const INT16* in = LwfStandInRow(st, work, row << st->reduce);
  UINT8* dst = output->pixels + static_cast<int64_t>(row) * output->rowStride;
  for (INT32 x = 0; x < output->width; ++x) {
    UINT8* p = dst + static_cast<int64_t>(x) * f.bytesPerPixel;
    for (INT32 i = 0; i < skip; ++i) p[i] = 0;
    for (INT32 i = 0; i < n; ++i) {
      const INT32 v = in[(static_cast<int64_t>(x) << st->reduce) * c + i] + 128;
      p[skip + i] = static_cast<UINT8>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
}
