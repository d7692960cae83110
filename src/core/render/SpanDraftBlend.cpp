// Stand-in for the info buffer's blend-table builder until it lands.
#include "generic/Types.h"

// Fills 64 x 64 x 64 bytes, indexed by c, d and s, with 8-bit fixed-point mixes in which s has
// weight 4 x c x alpha / 256; without tint, c = 0 gives exactly 4 x d + 3.
void BuildBlendTable(UINT8* table, INT32 alpha, BOOL tint) {
  for (INT32 c = 0; c < 64; ++c)
    for (INT32 d = 0; d < 64; ++d)
      for (INT32 s = 0; s < 64; ++s) {
        const INT32 a = (4 * c * alpha) >> 8;
        INT32 v;
        if (!tint) {
          v = c == 0 ? 4 * d + 3 : ((255 - a) * (4 * d + 3) + 4 * s * a) >> 8;
        } else if (c == 0 && s == 63) {
          v = 4 * d + 3;
        } else {
          const INT32 t = ((alpha * 4 * s) >> 8) - alpha + 255;
          v = (4 * s * a + (((t | 3) * (4 * d + 3)) >> 8) * (255 - a)) >> 8;
        }
        table[c * 4096 + d * 64 + s] = static_cast<UINT8>(v);
      }
}
