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
  for (INT32 i = 0; i < st->components; ++i) {
    if (inverse)
      LwfUnlift(row + i, grid.step, grid.n);
    else
      LwfLift(row + i, grid.step, grid.n);
  }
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

void LwfUnlift(INT16* x, int64_t step, INT32 n) {
  for (INT32 k = 0; k < n; k += 2) {
    const INT32 left = k > 0 ? x[(k - 1) * step] : x[(k + 1) * step];
    x[k * step] = static_cast<INT16>(x[k * step] - ((left + x[(k + 1) * step] + 2) >> 2));
  }
  for (INT32 k = 1; k < n; k += 2) {
    const INT32 right = k + 1 < n ? x[(k + 1) * step] : x[(k - 1) * step];
    x[k * step] = static_cast<INT16>(x[k * step] + ((x[(k - 1) * step] + right + 1) >> 1));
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
      for (INT32 j = 0; j < grid.n; ++j)
        for (INT32 i = 0; i < comps; ++i) {
          const int64_t at = j * grid.step + i;
          s[at] = static_cast<INT16>(s[at] - ((dl[at] + dr[at] + 2) >> 2));
          now[j * comps + i] = s[at];
        }
      LwfRowsLift(st, s, m, true);
      // Undo the predict of the odd row before it, and of the last odd row.
      auto predict = [&](INT32 odd, const INT16* xl, const INT16* xr) {
        INT16* d = LwfGridRow(st, work, m, odd);
        for (INT32 j = 0; j < grid.n; ++j)
          for (INT32 i = 0; i < comps; ++i) {
            const int64_t at = j * grid.step + i;
            d[at] = static_cast<INT16>(d[at] + ((xl[j * comps + i] + xr[j * comps + i] + 1) >> 1));
          }
        LwfRowsLift(st, d, m, true);
      };
      if (a > 0) predict(g - 1, before, now);
      if (a == pairs - 1) predict(g + 1, now, now);
      ++a;
    }
  }
}
