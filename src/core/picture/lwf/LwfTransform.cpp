// LwfTransform: the integer wavelet transform of L levels, computed strip
// by strip in place and equal to the transform of the whole coded rectangle.
// Level l works on the grid of rows and columns that are multiples of
// 2^(l-1): a lifting step along every grid row, then along every grid column.
//
// Forward: rows reach level l one after another (level 1: the converted
// rows; level l + 1: the low-band rows level l completes). A row is lifted
// horizontally as it arrives; each even row g completes the detail row g - 1
// and the low-band row g - 2, which goes on to the next level. The only
// state between strips is, per level, the last completed detail row (work
// buffer 0): the low-band row after it may lie in the next strip, when the
// strip of that detail row has already been coded.
//
// Inverse: per level, even row 2a has its column update undone as soon as
// its detail rows are decoded and the coarser level has given back its low
// band; a copy of it as the columns left it goes into one of the level's two
// boundary lines (work buffer 0), so that its row steps are undone at once
// and the odd row before it is completed from the two lines. A counter per
// level (in the state) says how far this went. Once strip k + 1 is decoded,
// strip k is complete.
#include "core/picture/lwf/LwfLanes.h"
#include "core/picture/lwf/LwfStrip.h"

namespace {

// The grid of level l: columns 2^(l-1) apart; n of them.
struct LwfLevelGrid {
  int64_t step;  // samples between grid columns
  INT32 n;
};
LwfLevelGrid LwfGridOf(const LwfState* st, INT32 level) {
  return {static_cast<int64_t>(st->components) << (level - 1), st->codedWidth >> (level - 1)};
}

void LwfRowsLift(const LwfState* st, INT16* row, INT32 level, bool inverse) {
  const LwfLevelGrid grid = LwfGridOf(st, level);
  if (inverse) {
    LwfUnliftRow(row, grid.step, grid.n, st->components);
    return;
  }
  for (INT32 i = 0; i < st->components; ++i) LwfLift(row + i, grid.step, grid.n);
}

INT16* LwfGridRow(const LwfState* st, const LwfWorkBuffers* work, INT32 level, INT32 g) {
  return LwfSampleRow(st, work, g << (level - 1));
}

// The last completed detail row of each level: compact lines of n x C
// samples, level 1 first.
INT16* LwfLastDetail(const LwfState* st, const LwfWorkBuffers* work, INT32 level) {
  int64_t at = 0;
  for (INT32 l = 1; l < level; ++l)
    at += 2 * static_cast<int64_t>(st->components) * (st->codedWidth >> (l - 1));
  return static_cast<INT16*>(work->buffers[0]) + at;
}

// Row g of level l has arrived (level 1: converted).
void LwfArrive(LwfState* st, LwfWorkBuffers* work, INT32 level, INT32 g) {
  LwfRowsLift(st, LwfGridRow(st, work, level, g), level, false);
  const INT32 rows = st->codedHeight >> (level - 1);
  const bool tail = (g & 1) && g == rows - 1;
  if ((g & 1) && !tail) return;
  if (!tail && g < 2) return;
  // Complete the detail row `odd` and the low-band row `even` before it.
  const INT32 odd = tail ? g : g - 1;
  const INT32 even = odd - 1;
  INT16* a = LwfGridRow(st, work, level, even);
  INT16* b = LwfGridRow(st, work, level, odd);
  INT16* c = tail ? a : LwfGridRow(st, work, level, g);
  INT16* last = LwfLastDetail(st, work, level);
  const LwfLevelGrid grid = LwfGridOf(st, level);
  const INT32 comps = st->components;
  for (INT32 j = 0; j < grid.n; ++j)
    for (INT32 i = 0; i < comps; ++i) {
      const int64_t at = j * grid.step + i;
      const INT32 d = b[at] - ((a[at] + c[at] + 1) >> 1);
      b[at] = static_cast<INT16>(d);
      const INT32 before = even == 0 ? static_cast<INT16>(d) : last[j * comps + i];
      a[at] = static_cast<INT16>(a[at] + ((before + static_cast<INT16>(d) + 2) >> 2));
      last[j * comps + i] = static_cast<INT16>(d);
    }
  if (level < st->levels) LwfArrive(st, work, level + 1, even / 2);
}

// The inverse's column steps on one grid row of a level: its n grid columns
// lie step samples apart, comps samples each; the lines (now, xl, xr) are
// compact, n x comps. At level 1 the grid row is itself compact (step ==
// comps), and eight samples go at once.

// Undoes the column update of row s from the detail rows dl and dr (the same
// row at the top), and keeps the result in now.
void LwfUndoUpdate(INT16* s, const INT16* dl, const INT16* dr, INT16* now, int64_t step, INT32 n,
                   INT32 comps) {
  if (step == comps) {
    const int64_t count = static_cast<int64_t>(n) * comps;
    int64_t t = 0;
    for (; t + 8 <= count; t += 8) {
      const __m128i v =
          _mm_sub_epi16(LwfLanesLoad(s + t), LwfLanesQuarter(LwfLanesLoad(dl + t), LwfLanesLoad(dr + t)));
      LwfLanesStore(s + t, v);
      LwfLanesStore(now + t, v);
    }
    for (; t < count; ++t) now[t] = s[t] = static_cast<INT16>(s[t] - ((dl[t] + dr[t] + 2) >> 2));
    return;
  }
  if (comps == 4) {  // a pixel's four samples in the low lanes
    for (INT32 j = 0; j < n; ++j, s += step, dl += step, dr += step, now += 4) {
      const __m128i v =
          _mm_sub_epi16(LwfLanesLoad4(s), LwfLanesQuarter(LwfLanesLoad4(dl), LwfLanesLoad4(dr)));
      LwfLanesStore4(s, v);
      LwfLanesStore4(now, v);
    }
    return;
  }
  for (INT32 j = 0; j < n; ++j, s += step, dl += step, dr += step, now += comps)
    for (INT32 i = 0; i < comps; ++i) now[i] = s[i] = static_cast<INT16>(s[i] - ((dl[i] + dr[i] + 2) >> 2));
}

// Undoes the column predict of the odd row d from the even rows around it,
// as the lines xl and xr hold them.
void LwfUndoPredict(INT16* d, const INT16* xl, const INT16* xr, int64_t step, INT32 n, INT32 comps) {
  if (step == comps) {
    const int64_t count = static_cast<int64_t>(n) * comps;
    int64_t t = 0;
    for (; t + 8 <= count; t += 8)
      LwfLanesStore(d + t, _mm_add_epi16(LwfLanesLoad(d + t),
                                         LwfLanesHalf(LwfLanesLoad(xl + t), LwfLanesLoad(xr + t))));
    for (; t < count; ++t) d[t] = static_cast<INT16>(d[t] + ((xl[t] + xr[t] + 1) >> 1));
    return;
  }
  if (comps == 4) {
    for (INT32 j = 0; j < n; ++j, d += step, xl += 4, xr += 4)
      LwfLanesStore4(d, _mm_add_epi16(LwfLanesLoad4(d), LwfLanesHalf(LwfLanesLoad4(xl), LwfLanesLoad4(xr))));
    return;
  }
  for (INT32 j = 0; j < n; ++j, d += step, xl += comps, xr += comps)
    for (INT32 i = 0; i < comps; ++i) d[i] = static_cast<INT16>(d[i] + ((xl[i] + xr[i] + 1) >> 1));
}

}  // namespace

// Details at odd positions (predict, rounding with +1), then the low band at
// even ones (update, rounding with +2); the line's ends mirror. Sums in 32
// bits, stored as 16.
void LwfLift(INT16* x, int64_t step, INT32 n) {
  for (INT32 k = 1; k < n; k += 2) {
    const INT32 right = k + 1 < n ? x[(k + 1) * step] : x[(k - 1) * step];
    x[k * step] = static_cast<INT16>(x[k * step] - ((x[(k - 1) * step] + right + 1) >> 1));
  }
  for (INT32 k = 0; k < n; k += 2) {
    const INT32 left = k > 0 ? x[(k - 1) * step] : x[(k + 1) * step];
    x[k * step] = static_cast<INT16>(x[k * step] + ((left + x[(k + 1) * step] + 2) >> 2));
  }
}

void LwfUnlift(INT16* x, int64_t step, INT32 n) { LwfUnliftRow(x, step, n, 1); }

// Both steps undone in one walk: the low-band sample 2p is restored first,
// then the detail 2p - 1 before it, whose neighbours are both restored by
// then (the update of 2p still read the detail as it was). Four components
// at level 1 (pixels of 8 bytes side by side) go two pairs of pixels at a
// time: 64-bit lanes split the row into its even and odd pixels.
void LwfUnliftRow(INT16* x, int64_t step, INT32 n, INT32 comps) {
  INT32 p = 0;
  if (comps == 4 && step == 4 && n >= 4) {
    // Even pixels first, in place; odd ones are untouched here.
    const INT32 pairs = n / 2;
    __m128i oddBefore = _mm_setzero_si128();
    for (; p + 2 <= pairs; p += 2) {
      INT16* at = x + 8 * p;
      const __m128i a = LwfLanesLoad(at), b = LwfLanesLoad(at + 8);  // E0 O0, E1 O1
      const __m128i even = _mm_unpacklo_epi64(a, b), odd = _mm_unpackhi_epi64(a, b);
      if (p == 0) oddBefore = _mm_unpacklo_epi64(odd, odd);  // the left end mirrors
      const __m128i left =
          _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(oddBefore), _mm_castsi128_pd(odd), 1));
      const __m128i restored = _mm_sub_epi16(even, LwfLanesQuarter(left, odd));
      LwfLanesStore(at, _mm_unpacklo_epi64(restored, odd));
      LwfLanesStore(at + 8, _mm_unpackhi_epi64(restored, odd));
      oddBefore = odd;
    }
    // A last odd pair of pixels (E O) the lanes did not take.
    if (p < pairs) {
      INT16* e = x + 8 * p;
      for (INT32 i = 0; i < 4; ++i) e[i] = static_cast<INT16>(e[i] - ((e[i - 4] + e[i + 4] + 2) >> 2));
    }
    // Then the odd pixels from the restored even ones.
    INT32 q = 0;
    for (; q + 2 < pairs; q += 2) {
      INT16* at = x + 8 * q;
      const __m128i a = LwfLanesLoad(at), b = LwfLanesLoad(at + 8);
      const __m128i even = _mm_unpacklo_epi64(a, b), odd = _mm_unpackhi_epi64(a, b);
      const __m128i right = _mm_unpacklo_epi64(_mm_srli_si128(even, 8),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + 16)));
      const __m128i restored = _mm_add_epi16(odd, LwfLanesHalf(even, right));
      LwfLanesStore(at, _mm_unpacklo_epi64(even, restored));
      LwfLanesStore(at + 8, _mm_unpackhi_epi64(even, restored));
    }
    for (; q < pairs; ++q) {
      INT16* o = x + 8 * q + 4;
      const INT16* right = q + 1 < pairs ? o + 4 : o - 4;
      for (INT32 i = 0; i < 4; ++i) o[i] = static_cast<INT16>(o[i] + ((o[i - 4] + right[i] + 1) >> 1));
    }
    return;
  }
  if (comps == 4) {                             // coarser levels: a pixel at a time in the low lanes
    __m128i oddLeft = LwfLanesLoad4(x + step);  // the left end mirrors
    __m128i evenLeft = _mm_setzero_si128();
    for (INT32 k = 0; k < n; k += 2) {
      INT16* e = x + k * step;
      const __m128i odd = LwfLanesLoad4(e + step);
      const __m128i even = _mm_sub_epi16(LwfLanesLoad4(e), LwfLanesQuarter(oddLeft, odd));
      LwfLanesStore4(e, even);
      if (k > 0) LwfLanesStore4(e - step, _mm_add_epi16(oddLeft, LwfLanesHalf(evenLeft, even)));
      oddLeft = odd;
      evenLeft = even;
    }
    INT16* last = x + (n - 1) * step;  // the right end mirrors
    LwfLanesStore4(last, _mm_add_epi16(oddLeft, LwfLanesHalf(evenLeft, evenLeft)));
    return;
  }
  for (INT32 i = 0; i < comps; ++i) {
    INT16* c = x + i;
    for (INT32 k = 0; k < n; k += 2) {
      const INT32 left = k > 0 ? c[(k - 1) * step] : c[(k + 1) * step];
      c[k * step] = static_cast<INT16>(c[k * step] - ((left + c[(k + 1) * step] + 2) >> 2));
      if (k > 0)
        c[(k - 1) * step] =
            static_cast<INT16>(c[(k - 1) * step] + ((c[(k - 2) * step] + c[k * step] + 1) >> 1));
    }
    if (n > 1) {
      const INT32 k = n - 1;
      if (k & 1) {
        const INT32 right = c[(k - 1) * step];
        c[k * step] = static_cast<INT16>(c[k * step] + ((c[(k - 1) * step] + right + 1) >> 1));
      }
    }
  }
}

void LwfStripTransform(LwfState* st, LwfWorkBuffers* work, INT32 strip, bool) {
  const INT32 first = st->strips > 1 ? strip * st->stripRows : 0;
  const INT32 end = st->strips > 1 ? first + st->stripRows : st->codedHeight;
  for (INT32 r = first; r < end; ++r) LwfArrive(st, work, 1, r);
}

void LwfStripInverse(LwfState* st, LwfWorkBuffers* work, INT32 strip, bool last) {
  const int64_t decoded =
      last || st->strips == 1 ? st->codedHeight : static_cast<int64_t>(strip + 1) * st->stripRows;
  const INT32 comps = st->components;
  for (INT32 m = st->levels; m > st->reduce; --m) {
    INT32& a = st->inverseDone[m - 1];
    const INT32 pairs = (st->codedHeight >> (m - 1)) / 2;
    const LwfLevelGrid grid = LwfGridOf(st, m);
    INT16* lines = LwfLastDetail(st, work, m);  // the two last even rows as the columns left them
    while (a < pairs) {
      const INT32 g = 2 * a;
      if ((static_cast<int64_t>(g + 1) << (m - 1)) >= decoded) break;
      if (m < st->levels) {  // the coarser level must have given back this row's low band
        const INT32 coarser = st->inverseDone[m];
        const INT32 coarserPairs = (st->codedHeight >> m) / 2;
        if (coarser < coarserPairs && coarser <= (a + 1) / 2) break;
      }
      // Undo the column update of row g and keep it as the columns left it.
      INT16* s = LwfGridRow(st, work, m, g);
      const INT16* dr = LwfGridRow(st, work, m, g + 1);
      const INT16* dl = g > 0 ? LwfGridRow(st, work, m, g - 1) : dr;
      INT16* now = lines + static_cast<int64_t>(a % 2) * grid.n * comps;
      const INT16* before = lines + static_cast<int64_t>((a + 1) % 2) * grid.n * comps;
      LwfUndoUpdate(s, dl, dr, now, grid.step, grid.n, comps);
      LwfRowsLift(st, s, m, true);
      // Undo the predict of the odd row before it, and of the last odd row.
      auto predict = [&](INT32 odd, const INT16* xl, const INT16* xr) {
        INT16* d = LwfGridRow(st, work, m, odd);
        LwfUndoPredict(d, xl, xr, grid.step, grid.n, comps);
        LwfRowsLift(st, d, m, true);
      };
      if (a > 0) predict(g - 1, before, now);
      if (a == pairs - 1) predict(g + 1, now, now);
      ++a;
    }
  }
}
