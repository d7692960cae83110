// The cross-fade routines: SSE2 code throughout (the "MMX" routines work on
// 8-byte halves, the steps of the 64-bit registers), and the plain reference.
#include "core/math/CrossFade.h"

#include <emmintrin.h>

#include <cstring>

namespace {

// Runs `step` over each row's whole steps of `pixels` pixels of `bytes`
// bytes each; nothing for no rows or a width below one step.
template <INT32 pixels, INT32 bytes, class Step>
inline void EachStep(void* destination, const void* source, INT32 rows, INT32 width, INT32 destinationPitch,
                     INT32 sourcePitch, Step step) {
  const INT32 steps = width / pixels;
  if (rows < 1 || steps < 1) return;
  auto* d = static_cast<UINT8*>(destination);
  auto* s = static_cast<const UINT8*>(source);
  for (INT32 y = 0; y < rows; ++y, d += destinationPitch, s += sourcePitch)
    for (INT32 i = 0; i < steps; ++i) step(d + i * bytes, s + i * bytes);
}

inline __m128i Load8(const UINT8* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(UINT8* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load16(const UINT8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(UINT8* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The weight a and 256 - a formed as the byte 0 - a, in every 16-bit lane.
struct Weights {
  __m128i a, inverse;
  explicit Weights(INT32 weight)
      : a(_mm_set1_epi16(static_cast<short>(weight & 0xFF))),
        inverse(_mm_set1_epi16(static_cast<short>((0 - weight) & 0xFF))) {}
};

// (d * (256 - a) + s * a) >> 8 in unsigned 16-bit lanes of values 0 to 255.
inline __m128i BlendLanes(__m128i d, __m128i s, const Weights& w) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, w.inverse), _mm_mullo_epi16(s, w.a)), 8);
}

// Eight 5-6-5 pixels (or the low four), channels masked in place.
inline __m128i Masked565(__m128i d, __m128i s, __m128i a) {
  const __m128i blue = _mm_set1_epi16(0x1F), green = _mm_set1_epi16(0x7E0);
  const __m128i db = _mm_and_si128(d, blue), sb = _mm_and_si128(s, blue);
  const __m128i b =
      _mm_and_si128(_mm_add_epi16(db, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(sb, db), a), 8)), blue);
  const __m128i dr = _mm_srli_epi16(d, 11), sr = _mm_srli_epi16(s, 11);
  const __m128i r =
      _mm_slli_epi16(_mm_add_epi16(dr, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(sr, dr), a), 8)), 11);
  const __m128i dg = _mm_and_si128(d, green), sg = _mm_and_si128(s, green);
  const __m128i delta = _mm_srai_epi16(_mm_sub_epi16(sg, dg), 5);
  const __m128i g = _mm_and_si128(_mm_add_epi16(dg, _mm_srai_epi16(_mm_mullo_epi16(delta, a), 3)), green);
  return _mm_or_si128(_mm_or_si128(b, g), r);
}

inline UINT32 LoadWord(const UINT8* p) {
  UINT32 w;
  std::memcpy(&w, p, 4);
  return w;
}
inline void StoreWord(UINT8* p, UINT32 w) { std::memcpy(p, &w, 4); }

// 16-bit lanes [mask for lanes 0..n) then zero, starting at lane `from`.
inline __m128i LaneMask(int from, int to, short value) {
  alignas(16) short lanes[8] = {};
  for (int i = from; i < to; ++i) lanes[i] = value;
  return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}

inline UINT16 LoadPixel(const UINT8* p) {
  UINT16 v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void StorePixel(UINT8* p, UINT16 v) { std::memcpy(p, &v, 2); }

// d + floor(a * (s - d) / 256), the shift of the signed product arithmetic.
inline INT32 Toward(INT32 d, INT32 s, INT32 a) { return d + ((a * (s - d)) >> 8); }

// Every byte of each row (width pixels of `bytes` bytes) towards the
// source's, d + floor(a * (s - d) / 256), which is (d * (256 - a) + s * a)
// >> 8 (the sum stays below 65536; a weight of 0 keeps d), then the bytes of
// `keep` kept: 16 bytes a step, the row's last bytes one by one.
inline void EachByteRow(void* destination, const void* source, INT32 rows, INT32 width, INT32 bytes,
                        INT32 destinationPitch, INT32 sourcePitch, INT32 weight, __m128i keep) {
  if (rows < 1 || width < 1) return;
  const INT32 a = weight & 0xFF;
  const __m128i wa = _mm_set1_epi16(static_cast<short>(a)),
                inverse = _mm_set1_epi16(static_cast<short>(256 - a));
  const __m128i zero = _mm_setzero_si128();
  alignas(16) UINT8 keepBytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(keepBytes), keep);
  const INT32 n = width * bytes;
  auto* d = static_cast<UINT8*>(destination);
  auto* s = static_cast<const UINT8*>(source);
  for (INT32 y = 0; y < rows; ++y, d += destinationPitch, s += sourcePitch) {
    INT32 i = 0;
    for (; i + 16 <= n; i += 16) {
      const __m128i dv = Load16(d + i), sv = Load16(s + i);
      const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), inverse),
                                                      _mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), wa)),
                                        8);
      const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), inverse),
                                                      _mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), wa)),
                                        8);
      Store16(d + i, _mm_and_si128(_mm_packus_epi16(lo, hi), keep));
    }
    // Steps of 16 bytes start at multiples of 16, whole pixels for 4-byte
    // ones; the 3-byte kind keeps every byte.
    for (; i < n; ++i) d[i] = static_cast<UINT8>(Toward(d[i], s[i], a) & keepBytes[i % 16]);
  }
}

}  // namespace

void CrossFade32Mmx(void* destination, const void* source, INT32 rows, INT32 width, INT32 destinationPitch,
                    INT32 sourcePitch, INT32 weight) {
  const Weights w(weight);
  const __m128i zero = _mm_setzero_si128();
  EachStep<2, 8>(
      destination, source, rows, width, destinationPitch, sourcePitch, [&](UINT8* d, const UINT8* s) {
        const __m128i r = BlendLanes(_mm_unpacklo_epi8(Load8(d), zero), _mm_unpacklo_epi8(Load8(s), zero), w);
        Store8(d, _mm_packus_epi16(r, zero));
      });
}

void CrossFade32Sse2(void* destination, const void* source, INT32 rows, INT32 width, INT32 destinationPitch,
                     INT32 sourcePitch, INT32 weight) {
  const Weights w(weight);
  const __m128i zero = _mm_setzero_si128();
  EachStep<4, 16>(
      destination, source, rows, width, destinationPitch, sourcePitch, [&](UINT8* d, const UINT8* s) {
        const __m128i dv = Load16(d), sv = Load16(s);
        const __m128i lo = BlendLanes(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero), w);
        const __m128i hi = BlendLanes(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero), w);
        Store16(d, _mm_packus_epi16(lo, hi));
      });
}

// Two pixels in four 16-bit lanes [blue 0, blue 1, green 0, green 1] and red
// in two more: the shape of two 64-bit registers.
void CrossFade565UnpackedMmx(void* destination, const void* source, INT32 rows, INT32 width,
                             INT32 destinationPitch, INT32 sourcePitch, INT32 weight) {
  const Weights w(weight);
  const __m128i blue = LaneMask(0, 2, 0x1F), green = LaneMask(2, 4, 0x3F), red = LaneMask(0, 2, 0x1F);
  auto blueGreen = [&](__m128i v) {
    return _mm_or_si128(_mm_and_si128(v, blue), _mm_and_si128(_mm_srli_epi16(v, 5), green));
  };
  auto redOf = [&](__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, 11), red); };
  EachStep<2, 4>(
      destination, source, rows, width, destinationPitch, sourcePitch, [&](UINT8* d, const UINT8* s) {
        const __m128i dv = _mm_set1_epi32(static_cast<int>(LoadWord(d)));
        const __m128i sv = _mm_set1_epi32(static_cast<int>(LoadWord(s)));
        const __m128i bg = BlendLanes(blueGreen(dv), blueGreen(sv), w);
        const __m128i r = BlendLanes(redOf(dv), redOf(sv), w);
        const __m128i packed =
            _mm_or_si128(_mm_or_si128(bg, _mm_slli_epi16(_mm_srli_si128(bg, 4), 5)), _mm_slli_epi16(r, 11));
        StoreWord(d, static_cast<UINT32>(_mm_cvtsi128_si32(packed)));
      });
}

// Two pixels in six 16-bit lanes of one register: blue, green, red.
void CrossFade565UnpackedSse2(void* destination, const void* source, INT32 rows, INT32 width,
                              INT32 destinationPitch, INT32 sourcePitch, INT32 weight) {
  const Weights w(weight);
  const __m128i blue = LaneMask(0, 2, 0x1F), green = LaneMask(2, 4, 0x3F), red = LaneMask(4, 6, 0x1F);
  auto unpack = [&](__m128i v) {
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(v, blue), _mm_and_si128(_mm_srli_epi16(v, 5), green)),
                        _mm_and_si128(_mm_srli_epi16(v, 11), red));
  };
  EachStep<2, 4>(
      destination, source, rows, width, destinationPitch, sourcePitch, [&](UINT8* d, const UINT8* s) {
        const __m128i lanes = BlendLanes(unpack(_mm_set1_epi32(static_cast<int>(LoadWord(d)))),
                                         unpack(_mm_set1_epi32(static_cast<int>(LoadWord(s)))), w);
        const __m128i packed = _mm_or_si128(_mm_or_si128(lanes, _mm_slli_epi16(_mm_srli_si128(lanes, 4), 5)),
                                            _mm_slli_epi16(_mm_srli_si128(lanes, 8), 11));
        StoreWord(d, static_cast<UINT32>(_mm_cvtsi128_si32(packed)));
      });
}

void CrossFade565Mmx(void* destination, const void* source, INT32 rows, INT32 width, INT32 destinationPitch,
                     INT32 sourcePitch, INT32 weight) {
  const __m128i a = _mm_set1_epi16(static_cast<short>(weight & 0xFF));
  EachStep<4, 8>(destination, source, rows, width, destinationPitch, sourcePitch,
                 [&](UINT8* d, const UINT8* s) { Store8(d, Masked565(Load8(d), Load8(s), a)); });
}

void CrossFade565Sse2(void* destination, const void* source, INT32 rows, INT32 width, INT32 destinationPitch,
                      INT32 sourcePitch, INT32 weight) {
  const __m128i a = _mm_set1_epi16(static_cast<short>(weight & 0xFF));
  EachStep<8, 16>(destination, source, rows, width, destinationPitch, sourcePitch,
                  [&](UINT8* d, const UINT8* s) { Store16(d, Masked565(Load16(d), Load16(s), a)); });
}

void CrossFade32Plain(void* destination, const void* source, INT32 rows, INT32 width, INT32 destinationPitch,
                      INT32 sourcePitch, INT32 weight) {
  const INT32 a = weight & 0xFF;
  EachStep<1, 4>(destination, source, rows, width, destinationPitch, sourcePitch,
                 [&](UINT8* d, const UINT8* s) {
                   for (int c = 0; c < 4; ++c) d[c] = static_cast<UINT8>(Toward(d[c], s[c], a));
                 });
}

void CrossFade565Plain(void* destination, const void* source, INT32 rows, INT32 width, INT32 destinationPitch,
                       INT32 sourcePitch, INT32 weight) {
  const INT32 a = weight & 0xFF;
  EachStep<1, 2>(destination, source, rows, width, destinationPitch, sourcePitch,
                 [&](UINT8* d, const UINT8* s) {
                   const INT32 dp = LoadPixel(d), sp = LoadPixel(s);
                   const INT32 b = Toward(dp & 0x1F, sp & 0x1F, a);
                   const INT32 g = Toward((dp >> 5) & 0x3F, (sp >> 5) & 0x3F, a);
                   const INT32 r = Toward(dp >> 11, sp >> 11, a);
                   StorePixel(d, static_cast<UINT16>(b | g << 5 | r << 11));
                 });
}

void CrossFade32RgbPlain(void* destination, const void* source, INT32 rows, INT32 width,
                         INT32 destinationPitch, INT32 sourcePitch, INT32 weight) {
  // Whole rows at 16 bytes a step; the fourth byte of every pixel is 0.
  EachByteRow(destination, source, rows, width, 4, destinationPitch, sourcePitch, weight,
              _mm_set1_epi32(0x00FFFFFF));
}

void CrossFade24Plain(void* destination, const void* source, INT32 rows, INT32 width, INT32 destinationPitch,
                      INT32 sourcePitch, INT32 weight) {
  // A row's three bytes per pixel are all channels: 16 bytes a step.
  EachByteRow(destination, source, rows, width, 3, destinationPitch, sourcePitch, weight, _mm_set1_epi32(-1));
}

void CrossFade555Plain(void* destination, const void* source, INT32 rows, INT32 width, INT32 destinationPitch,
                       INT32 sourcePitch, INT32 weight) {
  const INT32 a = weight & 0xFF;
  EachStep<1, 2>(destination, source, rows, width, destinationPitch, sourcePitch,
                 [&](UINT8* d, const UINT8* s) {
                   const INT32 dp = LoadPixel(d), sp = LoadPixel(s);
                   const INT32 b = Toward(dp & 0x1F, sp & 0x1F, a);
                   const INT32 g = Toward((dp >> 5) & 0x1F, (sp >> 5) & 0x1F, a);
                   const INT32 r = Toward((dp >> 10) & 0x1F, (sp >> 10) & 0x1F, a);
                   StorePixel(d, static_cast<UINT16>(b | g << 5 | r << 10));
                 });
}
