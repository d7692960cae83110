// LwfFormats: the pixel formats an LwfImage may have and the pairs of pixel
// format and colour space the converters support, one table each.
#include "core/picture/lwf/LwfStrip.h"

namespace {

struct LwfFormatRow {
  INT16 format;
  LwfFormatInfo info;
};

// format   bytes  components  largest value below
constexpr LwfFormatRow kLwfFormats[] = {
    {0, {1, 1, 256}},     // grey
    {2, {4, 4, 256}},     // four independent components (the texture maps')
    {3, {4, 4, 256}},     // three colour bytes and alpha
    {5, {3, 3, 256}},     // three components as they are
    {16, {3, 3, 256}},    // R, G, B
    {17, {4, 3, 256}},    // ignored byte, R, G, B
    {19, {3, 3, 256}},    // B, G, R
    {32, {2, 1, 65536}},  // 16-bit samples: they pass the checks but have no converter
    {33, {6, 3, 65536}}, {34, {6, 3, 65536}}, {35, {6, 3, 65536}}, {36, {8, 4, 65536}},
    {37, {2, 1, 65536}}, {48, {2, 1, 65536}}, {49, {6, 3, 65536}},
};

struct LwfPair {
  INT16 colourSpace;
  INT16 format;
};

// colour space, pixel format: what the encoder converts from
constexpr LwfPair kLwfEncodePairs[] = {
    {1, 0},                     // grey
    {2, 16}, {2, 17}, {2, 19},  // reversible 10-bit luma
    {4, 16},                    // three components, no transform
    {5, 2},                     // four components, no transform
    {6, 16}, {6, 17}, {6, 19},  // reversible luma and differences
    {7, 3},                     // colour space 6 and alpha
    {8, 5},                     // three components, no transform
};

// colour space, pixel format: what the decoder converts into. Colour spaces
// 7 and 8 decode only into their own formats: their conversions into RGB and
// grey are never used by the engine and are not built.
constexpr LwfPair kLwfDecodePairs[] = {
    {1, 0},  {1, 16}, {1, 17}, {1, 19}, {2, 0},  {2, 16}, {2, 17}, {2, 19},
    {4, 16}, {5, 2},  {6, 0},  {6, 16}, {6, 17}, {6, 19}, {7, 3},  {8, 5},
};

template <size_t N>
INT16 LwfFindPair(const LwfPair (&pairs)[N], INT32 format, INT32 colourSpace) {
  for (const LwfPair& p : pairs)
    if (p.format == format && p.colourSpace == colourSpace) return kLwfOk;
  return kLwfErrSourceFormat;
}

}  // namespace

LwfFormatInfo LwfFormatOf(INT32 pixelFormat) {
  for (const LwfFormatRow& row : kLwfFormats)
    if (row.format == pixelFormat) return row.info;
  return LwfFormatInfo{0, 0, 0};
}

INT16 LwfEncodePair(INT32 pixelFormat, INT32 colourSpace) {
  return LwfFindPair(kLwfEncodePairs, pixelFormat, colourSpace);
}

INT16 LwfDecodePair(INT32 pixelFormat, INT32 colourSpace) {
  return LwfFindPair(kLwfDecodePairs, pixelFormat, colourSpace);
}
