// Compact number encodings of stored and streamed data: 16.16 fixed point,
// 16-bit unit values, short mantissas and 16-bit half floats.
#pragma once

#include "generic/Types.h"

// Each value x 65536 rounded to the nearest integer, ties to even. Values
// beyond the 32-bit range saturate; not-a-number gives 0.
void fxFloatsToFixed(INT32 n, const REAL* floats, INT32* out);

// Unit values: bit 15 the sign, bits 0-14 the magnitude in 1/32768, 0x7FFF
// meaning exactly 1. Not-a-number packs as 0.
UINT16 fxPackUnit16(REAL x);
REAL fxUnpackUnit16(UINT16 h);

// Short mantissas of values in [1, 2): the top 8, 10 or 12 mantissa bits, in
// the low bits of the result (fxPackMantissa8 keeps the float's bits shifted
// right by 15; callers store the low byte). Zero packs as 0.
UINT32 fxPackMantissa8(REAL x);
UINT32 fxPackMantissa10(REAL x);
UINT32 fxPackMantissa12(REAL x);
REAL fxUnpackMantissa8(UINT32 m);   // 1 + (m & 0xFF) / 2^8
REAL fxUnpackMantissa10(UINT32 m);  // 1 + (m & 0x3FF) / 2^10
REAL fxUnpackMantissa12(UINT32 m);  // 1 + (m & 0xFFF) / 2^12

// Half floats: bit 15 sign, bits 10-14 exponent E, bits 0-9 mantissa m, the
// value +-2^(E-15) x (1 + m/1024) for every E; the code 0 is 0. Magnitudes
// below 2^-15 pack as 0, the mantissa is truncated, and magnitudes beyond the
// largest code (131008) saturate to it; not-a-number packs as 0.
UINT16 fxFloatToHalf(REAL x);
REAL fxHalfToFloat(UINT16 h);
