// LwfSamples: pixels into signed 16-bit samples (the level shift and the
// colour transform of the image's colour space, the columns up to the coded
// width, the rows below the image) and samples back into pixels with the
// exact inverse transforms and clamping. Samples of a pixel lie side by side,
// rows of the coded width; strips alternate between two slots.
#include <cstring>

#include "core/picture/lwf/LwfLanes.h"
#include "core/picture/lwf/LwfStrip.h"

namespace {

inline INT32 LwfClamp255(INT32 v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// R, G, B of a pixel of the formats colour spaces 2 and 6 read.
void LwfRgbOf(INT16 format, const UINT8* p, INT32* r, INT32* g, INT32* b) {
  switch (format) {
    case kLwfXrgb8:
      *r = p[1], *g = p[2], *b = p[3];
      break;
    case kLwfBgr8:
      *r = p[2], *g = p[1], *b = p[0];
      break;
    default:
      *r = p[0], *g = p[1], *b = p[2];
      break;
  }
}

// Writes R, G, B (clamped already) in a format's byte order.
void LwfPutRgb(INT16 format, UINT8* p, INT32 r, INT32 g, INT32 b) {
  switch (format) {
    case kLwfGrey8:
      p[0] = static_cast<UINT8>((r + 2 * g + b) >> 2);
      break;
    case kLwfXrgb8:
      p[0] = 0, p[1] = static_cast<UINT8>(r), p[2] = static_cast<UINT8>(g), p[3] = static_cast<UINT8>(b);
      break;
    case kLwfBgr8:
      p[0] = static_cast<UINT8>(b), p[1] = static_cast<UINT8>(g), p[2] = static_cast<UINT8>(r);
      break;
    default:
      p[0] = static_cast<UINT8>(r), p[1] = static_cast<UINT8>(g), p[2] = static_cast<UINT8>(b);
      break;
  }
}

// Whether the colour space fills rows below the image by smoothing (else by
// repeating the last row).
bool LwfSmoothsMissingRows(INT32 colourSpace) {
  return colourSpace == 1 || colourSpace == 4 || colourSpace == 6 || colourSpace == 8;
}

}  // namespace

void LwfStripConvertRow(LwfState* st, LwfWorkBuffers* work, const LwfImage* image, INT32 row) {
  const LwfFormatInfo f = LwfFormatOf(image->pixelFormat);
  const INT32 c = st->components;
  const INT32 width = image->width;
  const UINT8* src = image->pixels + static_cast<int64_t>(row) * image->rowStride;
  INT16* out = LwfSampleRow(st, work, row);
  for (INT32 x = 0; x < width; ++x) {
    const UINT8* p = src + static_cast<int64_t>(x) * f.bytesPerPixel;
    INT16* o = out + static_cast<int64_t>(x) * c;
    INT32 r, g, b;
    switch (st->header.colourSpace) {
      case 2:  // reversible, 10-bit luma
        LwfRgbOf(image->pixelFormat, p, &r, &g, &b);
        o[0] = static_cast<INT16>(r + 2 * g + b - 512);
        o[1] = static_cast<INT16>((o[0] >> 2) - (b - 128));
        o[2] = static_cast<INT16>((o[0] >> 2) - (r - 128));
        break;
      case 6:  // reversible luma and colour differences
        LwfRgbOf(image->pixelFormat, p, &r, &g, &b);
        o[0] = static_cast<INT16>(((r + 2 * g + b) >> 2) - 128);
        o[1] = static_cast<INT16>(r - g);
        o[2] = static_cast<INT16>(b - g);
        break;
      case 7:  // colour space 6 on the first three bytes, the fourth shifted
        o[0] = static_cast<INT16>(((p[0] + 2 * p[1] + p[2]) >> 2) - 128);
        o[1] = static_cast<INT16>(p[0] - p[1]);
        o[2] = static_cast<INT16>(p[2] - p[1]);
        o[3] = static_cast<INT16>(p[3] - 128);
        break;
      default:  // 1, 4, 5, 8: each component shifted
        for (INT32 i = 0; i < c; ++i) o[i] = static_cast<INT16>(p[i] - 128);
        break;
    }
  }
  for (INT32 x = width; x < st->codedWidth; ++x)
    std::memcpy(out + static_cast<int64_t>(x) * c, out + static_cast<int64_t>(width - 1) * c,
                2 * static_cast<size_t>(c));
}

void LwfStripFillRows(LwfState* st, LwfWorkBuffers* work, INT32 strip) {
  const INT32 height = static_cast<INT32>(st->header.height);
  const INT32 width = static_cast<INT32>(st->header.width);
  const INT32 end = st->strips > 1 ? (strip + 1) * st->stripRows : st->codedHeight;
  const INT32 c = st->components;
  const bool smooth = LwfSmoothsMissingRows(st->header.colourSpace);
  for (INT32 r = height; r < end; ++r) {
    const INT16* p = LwfSampleRow(st, work, r - 1);
    INT16* out = LwfSampleRow(st, work, r);
    if (!smooth) {
      std::memcpy(out, p, 2 * static_cast<size_t>(c) * st->codedWidth);
      continue;
    }
    for (INT32 i = 0; i < c; ++i) {
      auto at = [&](INT32 x) { return static_cast<INT32>(p[static_cast<int64_t>(x) * c + i]); };
      if (width == 1) {
        out[i] = p[i];
      } else {
        out[i] = static_cast<INT16>((5 * at(1) + 11 * at(0)) >> 4);
        for (INT32 x = 1; x < width - 1; ++x)
          out[static_cast<int64_t>(x) * c + i] =
              static_cast<INT16>((5 * at(x + 1) + 5 * at(x) + 6 * at(x - 1)) >> 4);
        out[static_cast<int64_t>(width - 1) * c + i] =
            static_cast<INT16>((at(width - 2) + at(width - 1)) >> 1);
      }
      for (INT32 x = width; x < st->codedWidth; ++x)
        out[static_cast<int64_t>(x) * c + i] = out[static_cast<int64_t>(width - 1) * c + i];
    }
  }
}

void LwfStripOutputRow(LwfState* st, LwfWorkBuffers* work, const LwfImage* output, INT32 row) {
  const LwfFormatInfo f = LwfFormatOf(output->pixelFormat);
  const INT32 c = st->components;
  const INT32 k = st->reduce;
  const INT16* in = LwfSampleRow(st, work, row << k);
  UINT8* dst = output->pixels + static_cast<int64_t>(row) * output->rowStride;
  const INT16 format = output->pixelFormat;
  // Components shifted back one for one (colour spaces 4, 5 and 8 into their
  // own formats, grey into grey) at full size: a run of samples into a run of
  // bytes, eight at a time (the saturating add and pack clamp as the
  // conversion does).
  const INT32 cs = st->header.colourSpace;
  if (k == 0 && cs != 2 && cs != 6 && cs != 7 && (cs != 1 || format == kLwfGrey8) && f.bytesPerPixel == c) {
    const int64_t count = static_cast<int64_t>(output->width) * c;
    const __m128i bias = _mm_set1_epi16(128);
    int64_t t = 0;
    for (; t + 8 <= count; t += 8) {
      const __m128i v = _mm_adds_epi16(LwfLanesLoad(in + t), bias);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + t), _mm_packus_epi16(v, v));
    }
    for (; t < count; ++t) dst[t] = static_cast<UINT8>(LwfClamp255(in[t] + 128));
    return;
  }
  for (INT32 x = 0; x < output->width; ++x) {
    const INT16* s = in + (static_cast<int64_t>(x) << k) * c;
    UINT8* p = dst + static_cast<int64_t>(x) * f.bytesPerPixel;
    INT32 r, g, b;
    switch (st->header.colourSpace) {
      case 1:
        r = g = b = LwfClamp255(s[0] + 128);
        if (format == kLwfGrey8)
          p[0] = static_cast<UINT8>(r);
        else
          LwfPutRgb(format, p, r, g, b);
        break;
      case 2: {
        const INT32 y4 = s[0] >> 2;
        const INT32 bb = (y4 - s[1]) + 128;
        const INT32 rr = (y4 - s[2]) + 128;
        const INT32 gg = ((s[0] - (rr - 128) - (bb - 128)) >> 1) + 128;
        LwfPutRgb(format, p, LwfClamp255(rr), LwfClamp255(gg), LwfClamp255(bb));
        break;
      }
      case 6:
      case 7: {
        const INT32 gg = s[0] + 128 - ((s[1] + s[2]) >> 2);
        r = LwfClamp255(s[1] + gg), g = LwfClamp255(gg), b = LwfClamp255(s[2] + gg);
        if (st->header.colourSpace == 7) {  // into format 3 only
          p[0] = static_cast<UINT8>(r), p[1] = static_cast<UINT8>(g), p[2] = static_cast<UINT8>(b);
          p[3] = static_cast<UINT8>(LwfClamp255(s[3] + 128));
        } else {
          LwfPutRgb(format, p, r, g, b);
        }
        break;
      }
      default:  // 4, 5, 8 into their own formats: each component shifted back
        for (INT32 i = 0; i < c; ++i) p[i] = static_cast<UINT8>(LwfClamp255(s[i] + 128));
        break;
    }
  }
}
