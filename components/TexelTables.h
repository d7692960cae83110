// The alpha and tint tables both hardware devices convert texels through: a
// level of 255 leaves a table the identity; every division truncates toward
// zero, as C's integer division does.
#pragma once

#include "generic/Types.h"

namespace texel_tables {

// A level of 255 leaves its table the identity.
constexpr INT32 kLevelNone = 255;

// Alpha table: entry i = i x level / 255.
inline void AlphaTable(UINT8 table[256], INT32 level) {
  for (INT32 i = 0; i < 256; ++i) table[i] = static_cast<UINT8>(level == kLevelNone ? i : i * level / 255);
}

// Tint table: for a signed (dynamic) map the values are pulled toward 128,
// 128 - level x (128 - i) / 255, which as a byte equals
// -((level x 128 - i x level) / 255) - 128; for other maps toward white,
// 255 - level x (255 - i) / 255.
inline void TintTable(UINT8 table[256], INT32 level, BOOL isSigned) {
  for (INT32 i = 0; i < 256; ++i) {
    INT32 v = i;
    if (level != kLevelNone) v = isSigned ? 128 - level * (128 - i) / 255 : 255 - level * (255 - i) / 255;
    table[i] = static_cast<UINT8>(v);
  }
}

}  // namespace texel_tables
