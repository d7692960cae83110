// The routine table's plain, MMX, SSE and SSE2 sets.
#include "core/math/SimdRoutines.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "core/math/fxRoutines.h"

namespace {

// Blocks from this size on are written with streaming stores: they would
// replace the whole of a cache that the caller's other data lives in.
constexpr size_t kStreamingBytes = size_t{4} << 20;

void FillBytes(UINT8* d, UINT8 value, size_t count) {
  for (size_t i = 0; i < count; ++i) d[i] = value;
}

void CopyBytes(UINT8* d, const UINT8* s, size_t count) {
  for (size_t i = 0; i < count; ++i) d[i] = s[i];
}

// Three floats into the low lanes of a register (the fourth lane 0), read
// as 8 + 4 bytes.
inline __m128 Load3(const REAL* v) {
  const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)));
  return _mm_movelh_ps(xy, _mm_load_ss(v + 2));
}

// The low three lanes out as 8 + 4 bytes; the word behind stays.
inline void Store3(REAL* out, __m128 r) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_castps_si128(r));
  _mm_store_ss(out + 2, _mm_movehl_ps(r, r));
}

// x + y + z of the low three lanes, added in that order.
inline __m128 Sum3(__m128 p) {
  const __m128 y = _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128 z = _mm_movehl_ps(p, p);
  return _mm_add_ss(_mm_add_ss(p, y), z);
}

// x * row X + y * row Y + z * row Z, added in that order. Each row is read
// as 16 bytes: the word behind rows X, Y and Z is the next row's first, so
// every read stays inside the matrix; lane 3 of the result is not stored.
inline __m128 Rows3(const fxMat4& m, const REAL* v) {
  const __m128 x = _mm_load1_ps(v), y = _mm_load1_ps(v + 1), z = _mm_load1_ps(v + 2);
  const __m128 r = _mm_add_ps(_mm_mul_ps(x, _mm_loadu_ps(&m.mXX)), _mm_mul_ps(y, _mm_loadu_ps(&m.mYX)));
  return _mm_add_ps(r, _mm_mul_ps(z, _mm_loadu_ps(&m.mZX)));
}

// The translation row in lanes 0 to 2, read as the matrix's last 16 bytes.
inline __m128 Translation(const fxMat4& m) {
  const __m128 t = _mm_loadu_ps(&m.mZZ);  // mZZ, mX, mY, mZ
  return _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 2, 1));
}

}  // namespace

void PlainFill(void* destination, INT32 value, size_t count) {
  if (count) std::memset(destination, value, count);
}

void PlainCopy(void* destination, const void* source, size_t count) {
  if (count) std::memcpy(destination, source, count);
}

void PlainNormalise(const fxVect3 v, fxVect3 out) {
  const REAL m = fxRoutines.magnitude(v);
  if (m < fxSmall) {
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    return;
  }
  out[0] = v[0] / m;
  out[1] = v[1] / m;
  out[2] = v[2] / m;
}

void MmxFill(void* destination, INT32 value, size_t count) {
  auto* d = static_cast<UINT8*>(destination);
  const __m128i v = _mm_set1_epi8(static_cast<char>(value));
  if (count >= kStreamingBytes) {
    const size_t head = (8 - (reinterpret_cast<uintptr_t>(d) & 7)) & 7;
    FillBytes(d, static_cast<UINT8>(value), head);
    d += head;
    count -= head;
    const long long word = _mm_cvtsi128_si64(v);
    for (; count >= 8; count -= 8, d += 8) _mm_stream_si64(reinterpret_cast<long long*>(d), word);
    _mm_sfence();
  }
  const size_t steps = count / 8;
  for (size_t i = 0; i < steps; ++i, d += 8) _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
  FillBytes(d, static_cast<UINT8>(value), count % 8);
}

void MmxCopy(void* destination, const void* source, size_t count) {
  auto* d = static_cast<UINT8*>(destination);
  auto* s = static_cast<const UINT8*>(source);
  if (count >= kStreamingBytes) {
    const size_t head = (8 - (reinterpret_cast<uintptr_t>(d) & 7)) & 7;
    CopyBytes(d, s, head);
    d += head;
    s += head;
    count -= head;
    for (; count >= 8; count -= 8, d += 8, s += 8) {
      long long word;
      std::memcpy(&word, s, 8);
      _mm_stream_si64(reinterpret_cast<long long*>(d), word);
    }
    _mm_sfence();
  }
  const size_t steps = count / 8;
  for (size_t i = 0; i < steps; ++i, d += 8, s += 8)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)));
  CopyBytes(d, s, count % 8);
}

void Sse2Fill(void* destination, INT32 value, size_t count) {
  auto* d = static_cast<UINT8*>(destination);
  const __m128i v = _mm_set1_epi8(static_cast<char>(value));
  if (count >= kStreamingBytes) {
    const size_t head = (16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15;
    FillBytes(d, static_cast<UINT8>(value), head);
    d += head;
    count -= head;
    for (; count >= 64; count -= 64, d += 64) {
      auto* q = reinterpret_cast<__m128i*>(d);
      _mm_stream_si128(q, v);
      _mm_stream_si128(q + 1, v);
      _mm_stream_si128(q + 2, v);
      _mm_stream_si128(q + 3, v);
    }
    _mm_sfence();
  }
  const size_t steps = count / 16;
  for (size_t i = 0; i < steps; ++i, d += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
  FillBytes(d, static_cast<UINT8>(value), count % 16);
}

void Sse2Copy(void* destination, const void* source, size_t count) {
  auto* d = static_cast<UINT8*>(destination);
  auto* s = static_cast<const UINT8*>(source);
  if (count >= kStreamingBytes) {
    const size_t head = (16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15;
    CopyBytes(d, s, head);
    d += head;
    s += head;
    count -= head;
    for (; count >= 64; count -= 64, d += 64, s += 64) {
      auto* q = reinterpret_cast<__m128i*>(d);
      auto* p = reinterpret_cast<const __m128i*>(s);
      const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
      const __m128i c = _mm_loadu_si128(p + 2), e = _mm_loadu_si128(p + 3);
      _mm_stream_si128(q, a);
      _mm_stream_si128(q + 1, b);
      _mm_stream_si128(q + 2, c);
      _mm_stream_si128(q + 3, e);
    }
    _mm_sfence();
  }
  const size_t steps = count / 16;
  for (size_t i = 0; i < steps; ++i, d += 16, s += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
  CopyBytes(d, s, count % 16);
}

REAL SseDot(const fxVect3 a, const fxVect3 b) { return _mm_cvtss_f32(Sum3(_mm_mul_ps(Load3(a), Load3(b)))); }

void SseTransform(const fxMat4& m, const fxVect3 point, fxVect3 out) {
  Store3(out, _mm_add_ps(Rows3(m, point), Translation(m)));
}

void SseOrient(const fxMat4& m, const fxVect3 v, fxVect3 out) { Store3(out, Rows3(m, v)); }

REAL SseMagnitude(const fxVect3 v) {
  const __m128 p = Load3(v);
  return _mm_cvtss_f32(_mm_sqrt_ss(Sum3(_mm_mul_ps(p, p))));
}

void SseNormalise(const fxVect3 v, fxVect3 out) {
  const __m128 p = Load3(v);
  const __m128 len = _mm_sqrt_ss(Sum3(_mm_mul_ps(p, p)));
  if (!(_mm_cvtss_f32(len) > fxSmall)) {
    Store3(out, _mm_setr_ps(0, 0, 1, 0));
    return;
  }
  Store3(out, _mm_div_ps(p, _mm_shuffle_ps(len, len, _MM_SHUFFLE(0, 0, 0, 0))));
}
