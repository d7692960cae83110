// The FFT against a plain DFT computed here in double precision, power
// spectra, bins, and the sizes that are refused.
#include "core/math/fxFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {
typedef std::vector<std::complex<double>> Spectrum;

// X(k) = sum over j of x(j) e^(-2 pi i jk/n).
Spectrum PlainDft(const std::vector<fxComplex>& x) {
  const double pi = std::acos(-1.0);
  size_t n = x.size();
  Spectrum out(n);
  for (size_t k = 0; k < n; ++k)
    for (size_t j = 0; j < n; ++j)
      out[k] +=
          std::complex<double>(x[j].re, x[j].im) * std::polar(1.0, -2 * pi * double(j * k % n) / double(n));
  return out;
}

// Single-precision butterflies and a single-precision sine table: errors grow
// with the sum of magnitudes, so the tolerance is relative to it (1e-5 of
// the input's total magnitude, plus 1e-5).
testing::AssertionResult MatchesDft(const std::vector<fxComplex>& got, const std::vector<fxComplex>& input,
                                    const Spectrum& expect) {
  double total = 0;
  for (const fxComplex& c : input) total += std::abs(std::complex<double>(c.re, c.im));
  double tol = 1e-5 * total + 1e-5;
  for (size_t k = 0; k < got.size(); ++k) {
    double err = std::abs(std::complex<double>(got[k].re, got[k].im) - expect[k]);
    if (err > tol)
      return testing::AssertionFailure() << "bin " << k << ": (" << got[k].re << ", " << got[k].im << ") vs "
                                         << expect[k] << ", tolerance " << tol;
  }
  return testing::AssertionSuccess();
}

std::vector<fxComplex> Signal(INT32 n, int kind) {
  const double pi = std::acos(-1.0);
  std::vector<fxComplex> x(n);
  for (INT32 j = 0; j < n; ++j) {
    switch (kind) {
      case 0:
        x[j] = {j == 0 ? 1.0f : 0.0f, 0};
        break;  // impulse
      case 1:
        x[j] = {1, 0};
        break;  // constant
      case 2:
        x[j] = {static_cast<REAL>(std::sin(2 * pi * 3 * j / n)), 0};
        break;  // sine at bin 3
      default:
        x[j] = {static_cast<REAL>(std::cos(0.7 * j)), static_cast<REAL>(0.25 * (j % 5))};  // arbitrary
    }
  }
  return x;
}
}  // namespace

TEST(fxFFT, AgreesWithAPlainDft) {
  for (INT32 n : {4, 8, 64, 256, 1024}) {
    for (int kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(testing::Message() << "n " << n << " signal " << kind);
      std::vector<fxComplex> x = Signal(n, kind), data = x;
      ASSERT_TRUE(Fft(data.data(), n));
      EXPECT_TRUE(MatchesDft(data, x, PlainDft(x)));
    }
  }
  // The two-point transform: (a + b, a - b).
  fxComplex two[2] = {{3, 1}, {1, -2}};
  ASSERT_TRUE(Fft(two, 2));
  EXPECT_FLOAT_EQ(two[0].re, 4);
  EXPECT_FLOAT_EQ(two[0].im, -1);
  EXPECT_FLOAT_EQ(two[1].re, 2);
  EXPECT_FLOAT_EQ(two[1].im, 3);
}

TEST(fxFFT, ImpulseAndConstant) {
  const INT32 n = 16;
  std::vector<fxComplex> x = Signal(n, 0);
  Fft(x.data(), n);
  for (const fxComplex& c : x) {
    EXPECT_NEAR(c.re, 1, 1e-6f);
    EXPECT_NEAR(c.im, 0, 1e-6f);
  }
  x = Signal(n, 1);
  Fft(x.data(), n);
  EXPECT_NEAR(x[0].re, n, 1e-5f);
  for (INT32 k = 1; k < n; ++k) EXPECT_NEAR(std::abs(std::complex<float>(x[k].re, x[k].im)), 0, 1e-5f);
}

TEST(fxFFT, RealInputAndPowerSpectrumOfASine) {
  const INT32 n = 64;
  std::vector<REAL> input(n);
  for (INT32 j = 0; j < n; ++j) input[j] = static_cast<REAL>(std::sin(2 * std::acos(-1.0) * 5 * j / n));
  std::vector<fxComplex> data(n);
  ASSERT_TRUE(FftReal(data.data(), n, input.data()));
  std::vector<REAL> power(n / 2 + 1, -1);
  ASSERT_TRUE(PowerSpectrum(data.data(), n, power.data()));
  // A sine of amplitude 1 at bin 5 puts 0.5 at 5 (bins 5 and n-5 summed).
  for (INT32 k = 0; k <= n / 2; ++k) EXPECT_NEAR(power[k], k == 5 ? 0.5f : 0.0f, 1e-6f) << k;

  // The end bins are not paired: a constant 1 gives 1 at bin 0; an
  // alternating +-1 gives 1 at bin n/2.
  for (INT32 j = 0; j < n; ++j) data[j] = {1, 0};
  Fft(data.data(), n);
  PowerSpectrum(data.data(), n, power.data());
  EXPECT_NEAR(power[0], 1, 1e-6f);
  for (INT32 j = 0; j < n; ++j) data[j] = {j % 2 ? -1.0f : 1.0f, 0};
  Fft(data.data(), n);
  PowerSpectrum(data.data(), n, power.data());
  EXPECT_NEAR(power[n / 2], 1, 1e-6f);
  EXPECT_NEAR(power[0], 0, 1e-6f);
}

TEST(fxFFT, TwoRealSequencesSeparate) {
  const INT32 n = 128;
  const double pi = std::acos(-1.0);
  std::vector<fxComplex> packed(n), xa(n), xb(n);
  for (INT32 j = 0; j < n; ++j) {
    REAL a = static_cast<REAL>(std::cos(2 * pi * 4 * j / n) + 0.3 * std::sin(0.2 * j));
    REAL b = static_cast<REAL>(0.5 * std::cos(2 * pi * 9 * j / n) + 0.1 * (j % 3));
    packed[j] = {a, b};
    xa[j] = {a, 0};
    xb[j] = {b, 0};
  }
  std::vector<fxComplex> A(n), B(n);
  ASSERT_TRUE(FftTwoReal(packed.data(), n, A.data(), B.data()));
  EXPECT_TRUE(MatchesDft(A, xa, PlainDft(xa)));
  EXPECT_TRUE(MatchesDft(B, xb, PlainDft(xb)));
  // Each spectrum has its own peak.
  std::vector<REAL> pa(n / 2 + 1), pb(n / 2 + 1);
  PowerSpectrum(A.data(), n, pa.data());
  PowerSpectrum(B.data(), n, pb.data());
  EXPECT_GT(pa[4], 0.4f);
  EXPECT_LT(pa[9], 0.01f);
  EXPECT_GT(pb[9], 0.1f);
  EXPECT_LT(pb[4], 0.01f);
}

TEST(fxFFT, SizesOutsideTheTableAreRefused) {
  std::vector<fxComplex> data(2048, fxComplex{1, 2}), out(2048);
  std::vector<REAL> real(2048, 1), power(2048, -1);
  for (INT32 n : {-8, 0, 1, 3, 12, 1000, 2048}) {
    EXPECT_FALSE(Fft(data.data(), n)) << n;
    EXPECT_FALSE(FftReal(data.data(), n, real.data())) << n;
    EXPECT_FALSE(FftTwoReal(data.data(), n, out.data(), out.data() + 1024)) << n;
    EXPECT_FALSE(PowerSpectrum(data.data(), n, power.data())) << n;
  }
  for (const fxComplex& c : data) ASSERT_TRUE(c.re == 1 && c.im == 2);  // untouched
  for (REAL p : power) ASSERT_EQ(p, -1);
}

TEST(fxFFT, BinSpectrum) {
  const REAL values[9] = {1, 2, 3, 4, 5, 6, 7, 8, 100};
  REAL out[4] = {-1, -1, -1, -1};
  EXPECT_EQ(BinSpectrum(values, 9, out, 4), 2);  // w = 2; the last value is left out
  const REAL expect[4] = {3, 7, 11, 15};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], expect[i]);
  EXPECT_EQ(BinSpectrum(values, 3, out, 4), 0);  // fewer values than bins: empty bins
  EXPECT_EQ(out[0], 0);

  REAL untouched[1] = {-1};
  EXPECT_EQ(BinSpectrum(values, 9, untouched, 0), 0);  // zero bins: refused
  EXPECT_EQ(BinSpectrum(values, 9, untouched, -3), 0);
  EXPECT_EQ(BinSpectrum(values, -9, untouched, 1), 0);
  EXPECT_EQ(untouched[0], -1);
}
