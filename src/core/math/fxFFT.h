// Radix-2 fast Fourier transform with helpers for real input and power
// spectra (speech analysis). Sizes are powers of two from 2 to fxFftMaxSize;
// the transforms refuse any other size (answer FALSE, data untouched). A sine
// table of 1024 entries, built on the first transform, replaces trigonometry.
#pragma once

#include "generic/Types.h"

struct fxComplex {
  REAL re, im;
};
static_assert(sizeof(fxComplex) == 8);

constexpr INT32 fxFftMaxSize = 1024;

// In place: X(k) = sum over j of x(j) e^(-2 pi i jk/n), unscaled.
BOOL Fft(fxComplex* data, INT32 n);
// n real values into data with zero imaginary parts, then Fft.
BOOL FftReal(fxComplex* data, INT32 n, const REAL* input);
// Two real sequences packed as the real and imaginary parts of data: after
// the transform, their spectra (n values each) are separated into a and b,
// which must not overlap data.
BOOL FftTwoReal(fxComplex* data, INT32 n, fxComplex* a, fxComplex* b);
// n/2 + 1 powers, each divided by n^2, bins k and n-k summed.
BOOL PowerSpectrum(const fxComplex* X, INT32 n, REAL* out);
// Sums of w = count / bins consecutive values into each of `bins` outputs;
// returns w. A bin count below 1 or a negative count is refused: 0, nothing written.
INT32 BinSpectrum(const REAL* values, INT32 count, REAL* out, INT32 bins);
