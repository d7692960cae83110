// The strip work the driver (LwfCodec.cpp) runs: converting rows into
// samples, the strip-wise wavelet transform and its inverse, coding and
// decoding one strip's coefficients, and the output conversion.
#pragma once

#include "core/picture/lwf/LwfState.h"

// Pixel format facts: bytes per pixel and components (0: unknown format),
// and the largest sample value the format allows.
struct LwfFormatInfo {
  INT32 bytesPerPixel;
  INT32 components;
  INT32 valueLimit;  // largest values must be below this
};
LwfFormatInfo LwfFormatOf(INT32 pixelFormat);
// 0 when the converters support the pair, else -4.
INT16 LwfEncodePair(INT32 pixelFormat, INT32 colourSpace);
INT16 LwfDecodePair(INT32 pixelFormat, INT32 colourSpace);

// Encoder: one image row into its strip's samples (columns up to the coded
// width); the rows of the last strip below the image; the transform of a
// strip, which completes the strip before it (and this one when last).
void LwfStripConvertRow(LwfState* st, LwfWorkBuffers* work, const LwfImage* image, INT32 row);
void LwfStripFillRows(LwfState* st, LwfWorkBuffers* work, INT32 strip);
void LwfStripTransform(LwfState* st, LwfWorkBuffers* work, INT32 strip, bool last);
// Codes a complete strip through st->stream (its limits already set, the
// end word left to the caller); answers its quality (1 to 1024).
INT32 LwfStripEncode(LwfState* st, LwfWorkBuffers* work, INT32 strip, const LwfEncodeParams* params);

// Decoder: the coefficients of a strip from st->stream into its cleared
// slot up to the quality limit; answers its quality (0 when nothing could be
// read). The inverse completes the strip before it (and this one when last).
INT32 LwfStripDecode(LwfState* st, LwfWorkBuffers* work, INT32 strip);
void LwfStripInverse(LwfState* st, LwfWorkBuffers* work, INT32 strip, bool last);
// The driver's decoding step (LwfCodec.cpp): the next strip decoded (its J,
// passes and quality left in the state's last* fields) and the strip before
// it completed; kdump walks a stream's strips with it.
INT16 LwfDecodeNextStrip(LwfState* st, LwfWorkBuffers* work, const LwfDecodeParams* params);
// Writes one output row (of the reduced size) from completed strips.
void LwfStripOutputRow(LwfState* st, LwfWorkBuffers* work, const LwfImage* output, INT32 row);

// The coder's rules, shared with its tests: passes allowed at quality q for
// J planes, the quality d passes reach, the decoder's magnitude for a
// coefficient found significant at bit i and after a refinement bit at v.
INT32 LwfPasses(INT32 q, INT32 planes);
INT32 LwfQuality(INT32 d, INT32 planes);
uint64_t LwfSignificantMagnitude(INT32 i);
uint64_t LwfRefinedMagnitude(uint64_t m, INT32 v, UINT32 bit);
// One lifting step on n samples (n even) step apart, and its inverse; the
// inverse also of a grid row's comps components at once (each component's
// samples step apart, its first at x + component).
void LwfLift(INT16* x, int64_t step, INT32 n);
void LwfUnlift(INT16* x, int64_t step, INT32 n);
void LwfUnliftRow(INT16* x, int64_t step, INT32 n, INT32 comps);
