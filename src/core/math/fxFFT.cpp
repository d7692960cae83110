// The FFT: bit-reversal reordering, then butterflies over spans 1, 2, 4, ...
// with twiddle factors read from the sine table.
#include "core/math/fxFFT.h"

#include <cmath>
#include <utility>

namespace {
constexpr INT32 kTableSize = 1024;

struct SineTable {
  REAL s[kTableSize];  // s[i] = sin(i x 2 pi / 1024)
  SineTable() {
    for (INT32 i = 0; i < kTableSize; ++i) s[i] = std::sin(static_cast<REAL>(i) * 6.2831855f / kTableSize);
  }
};

const REAL* Sines() {
  static const SineTable table;
  return table.s;
}

// The sizes the sine table covers: powers of two from 2 to 1024.
bool SizeValid(INT32 n) { return n >= 2 && n <= fxFftMaxSize && (n & (n - 1)) == 0; }
}  // namespace

BOOL Fft(fxComplex* data, INT32 n) {
  if (!SizeValid(n)) return FALSE;
  const REAL* table = Sines();
  for (INT32 i = 1, j = 0; i < n; ++i) {
    INT32 bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  for (INT32 c = 1; c < n; c <<= 1) {
    INT32 d = (kTableSize / 2) / c;
    for (INT32 i = 0; i < c; ++i) {
      REAL cosv = table[(kTableSize / 4 + i * d) % kTableSize];
      REAL sinv = table[i * d];
      for (INT32 r = i; r < n; r += 2 * c) {
        fxComplex& p = data[r];
        fxComplex& q = data[r + c];
        fxComplex t = {q.re * cosv + q.im * sinv, q.im * cosv - q.re * sinv};
        q = {p.re - t.re, p.im - t.im};
        p = {p.re + t.re, p.im + t.im};
      }
    }
  }
  return TRUE;
}

BOOL FftReal(fxComplex* data, INT32 n, const REAL* input) {
  if (!SizeValid(n)) return FALSE;
  for (INT32 i = 0; i < n; ++i) data[i] = {input[i], 0};
  return Fft(data, n);
}

// With Z the transform of x + iy: A(k) = (Z(k) + conj Z(n-k)) / 2 and
// B(k) = (Z(k) - conj Z(n-k)) / 2i. The imaginary part of B is taken as
// (Re Z(n-k) - Re Z(k)) / 2; the opposite sign would answer the conjugate of
// the second spectrum (the same powers, but the phases reversed).
BOOL FftTwoReal(fxComplex* data, INT32 n, fxComplex* a, fxComplex* b) {
  if (!Fft(data, n)) return FALSE;
  a[0] = {data[0].re, 0};
  b[0] = {data[0].im, 0};
  for (INT32 k = 1; k <= n / 2; ++k) {
    fxComplex X = data[k], Y = data[n - k];
    a[k].re = a[n - k].re = (X.re + Y.re) / 2;
    a[k].im = (X.im - Y.im) / 2;
    a[n - k].im = -a[k].im;
    b[k].re = b[n - k].re = (X.im + Y.im) / 2;
    b[k].im = (Y.re - X.re) / 2;
    b[n - k].im = -b[k].im;
  }
  return TRUE;
}

BOOL PowerSpectrum(const fxComplex* X, INT32 n, REAL* out) {
  if (!SizeValid(n)) return FALSE;
  REAL d = 1.0f / (static_cast<REAL>(n) * static_cast<REAL>(n));
  auto power = [](const fxComplex& x) { return x.re * x.re + x.im * x.im; };
  out[0] = d * power(X[0]);
  for (INT32 k = 1; k < n / 2; ++k) out[k] = d * (power(X[k]) + power(X[n - k]));
  out[n / 2] = d * power(X[n / 2]);
  return TRUE;
}

INT32 BinSpectrum(const REAL* values, INT32 count, REAL* out, INT32 bins) {
  if (bins < 1 || count < 0) return 0;
  INT32 w = count / bins;
  for (INT32 i = 0; i < bins; ++i) {
    REAL sum = 0;
    for (INT32 j = 0; j < w; ++j) sum += values[i * w + j];
    out[i] = sum;
  }
  return w;
}
