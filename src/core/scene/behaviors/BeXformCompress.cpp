// The compressed key records of transform tracks: the encoder with its
// change accumulators, the decoder, and the track operations that turn the
// whole key array into a 'Cxky' block and a run of records back into keys.
//
// Record layout (little-endian, unaligned):
//   0   1  flags (mdCompressedXformEnum)
//   1   2  time, unit-16
//   3  12  kfRotation: X and Y of rows 0, 1, 2 of the unit rotation, unit-16
//   +   2  kfUniformScale: the scale of all rows, half float
//   +   6  kfScale (without kfUniformScale): three row scales, half floats
//   +  12  kfLongPos: position X, Y, Z as REALs
//   +   6  kfPos (without kfLongPos): position as half floats
#include "core/scene/behaviors/BeXformCompress.h"

#include <cmath>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/math/fxPacked.h"
#include "core/objects/uArray.h"

namespace {

// Thresholds of the encoder.
constexpr REAL kBeXformRotationStep = 0.001f;   // accumulated change of a unit-row entry
constexpr REAL kBeXformScaleStep = 0.001f;      // a scale this far from 1 (or from another) counts
constexpr REAL kBeXformPositionStep = 0.01f;    // accumulated move, absolute and relative
constexpr REAL kBeXformLongPosAbove = 1024.0f;  // positions this large, or this small, go as REALs
constexpr REAL kBeXformLongPosBelow = 0.1f;

void BeXformPut16(UINT8*& p, UINT16 v) {
  p[0] = static_cast<UINT8>(v);
  p[1] = static_cast<UINT8>(v >> 8);
  p += 2;
}
UINT16 BeXformGet16(const UINT8*& p) {
  UINT16 v = static_cast<UINT16>(p[0] | p[1] << 8);
  p += 2;
  return v;
}
void BeXformPutReal(UINT8*& p, REAL v) {
  std::memcpy(p, &v, 4);
  p += 4;
}
REAL BeXformGetReal(const UINT8*& p) {
  REAL v;
  std::memcpy(&v, p, 4);
  p += 4;
  return v;
}

// The three scales agree within the step: one uniform scale serves.
BOOL BeXformUniform(const REAL s[3]) {
  return std::fabs(s[0] - s[1]) < kBeXformScaleStep && std::fabs(s[0] - s[2]) < kBeXformScaleStep;
}

}  // namespace

void BeXformEncoder::Reset() {
  prev = fxIdentityMat4;
  for (REAL& c : change) c = 0;
}

UINT32 BeXformEncoder::Encode(const mdXformKey& key, BOOL first, UINT8* out) {
  // The matrix with unit rows, and the row lengths.
  fxMat4 unit = key.mat;
  REAL s[3];
  for (INT32 i = 0; i < 3; ++i) {
    s[i] = fxVect3Magnitude(key.mat.Row(i));
    fxVect3Normalize(key.mat.Row(i), unit.Row(i));
  }
  const REAL* u = &unit.mXX;
  const REAL* t = unit.Row(3);

  UINT32 flags = 0;
  if (first) {
    for (REAL& c : change) c = 0;
    flags = kfRotation | kfPos | (BeXformUniform(s) ? kfUniformScale : kfScale);
  } else {
    const REAL* p = &prev.mXX;
    for (INT32 i = 0; i < 12; ++i) change[i] += u[i] - p[i];
    BOOL turned = FALSE;
    for (INT32 i = 0; i < 9; ++i) turned |= std::fabs(change[i]) >= kBeXformRotationStep;
    if (turned) {
      flags |= kfRotation;
      for (INT32 i = 0; i < 9; ++i) change[i] = 0;
    }
    BOOL scaled = FALSE;
    for (INT32 i = 0; i < 3; ++i) scaled |= std::fabs(s[i] - 1) >= kBeXformScaleStep;
    if (scaled) flags |= BeXformUniform(s) ? kfUniformScale : kfScale;
    // The position stays out while the accumulated move is small both in
    // absolute terms and relative to the position itself. The relative
    // values are taken aside: the accumulators keep the absolute sums.
    BOOL still = TRUE;
    for (INT32 i = 0; i < 3; ++i) still &= std::fabs(change[9 + i]) < kBeXformPositionStep;
    if (still) {
      for (INT32 i = 0; i < 3; ++i) {
        const REAL relative = t[i] != 0 ? change[9 + i] / t[i] : change[9 + i];
        still &= std::fabs(relative) < kBeXformPositionStep;
      }
    }
    if (!still) {
      flags |= kfPos;
      for (INT32 i = 9; i < 12; ++i) change[i] = 0;
    }
  }
  if (flags & kfPos) {
    for (INT32 i = 0; i < 3; ++i) {
      const REAL a = std::fabs(t[i]);
      if (a >= kBeXformLongPosAbove || a <= kBeXformLongPosBelow) flags |= kfLongPos;
    }
  }
  if (flags & kfRotation) {
    if (unit.mXZ < 0) flags |= kfXNeg;
    if (unit.mYZ < 0) flags |= kfYNeg;
    if (unit.mZZ < 0) flags |= kfZNeg;
  }

  UINT8* p = out;
  *p++ = static_cast<UINT8>(flags);
  BeXformPut16(p, fxPackUnit16(key.t));
  if (flags & kfRotation) {
    for (INT32 i = 0; i < 3; ++i) {
      BeXformPut16(p, fxPackUnit16(unit.Row(i)[0]));
      BeXformPut16(p, fxPackUnit16(unit.Row(i)[1]));
    }
  }
  if (flags & kfUniformScale) {
    BeXformPut16(p, fxFloatToHalf(s[0]));
  } else if (flags & kfScale) {
    for (INT32 i = 0; i < 3; ++i) BeXformPut16(p, fxFloatToHalf(s[i]));
  }
  if (flags & kfLongPos) {
    for (INT32 i = 0; i < 3; ++i) BeXformPutReal(p, key.mat.Row(3)[i]);
  } else if (flags & kfPos) {
    for (INT32 i = 0; i < 3; ++i) BeXformPut16(p, fxFloatToHalf(key.mat.Row(3)[i]));
  }
  prev = unit;
  return static_cast<UINT32>(p - out);
}

UINT32 BeXformRecordSize(UINT8 flags) {
  UINT32 size = (flags & kfRotation) ? 15 : 3;
  if (flags & kfUniformScale)
    size += 2;
  else if (flags & kfScale)
    size += 6;
  if (flags & kfLongPos)
    size += 12;
  else if (flags & kfPos)
    size += 6;
  return size;
}

UINT32 BeXformDecodeRecord(const UINT8* p, UINT32 avail, const mdXformKey* prev, mdXformKey* out) {
  if (avail == 0) return 0;
  const UINT8 flags = p[0];
  const UINT32 size = BeXformRecordSize(flags);
  if (size > avail) return 0;
  ++p;
  mdXformKey key;
  key.t = fxUnpackUnit16(BeXformGet16(p));
  key.mat = prev ? prev->mat : fxIdentityMat4;
  if (prev && !(flags & kfRotation)) {
    for (INT32 i = 0; i < 3; ++i) fxVect3Normalize(key.mat.Row(i), key.mat.Row(i));
  }
  if (flags & kfRotation) {
    static constexpr UINT8 kNeg[3] = {kfXNeg, kfYNeg, kfZNeg};
    for (INT32 i = 0; i < 3; ++i) {
      REAL* row = key.mat.Row(i);
      row[0] = fxUnpackUnit16(BeXformGet16(p));
      row[1] = fxUnpackUnit16(BeXformGet16(p));
      const REAL zz = 1 - row[0] * row[0] - row[1] * row[1];
      row[2] = zz > 0 ? std::sqrt(zz) : 0;
      if (flags & kNeg[i]) row[2] = -row[2];
    }
  }
  if (flags & kfUniformScale) {
    const REAL scale = fxHalfToFloat(BeXformGet16(p));
    for (INT32 i = 0; i < 3; ++i) fxVectScale(3, key.mat.Row(i), scale);
  } else if (flags & kfScale) {
    for (INT32 i = 0; i < 3; ++i) fxVectScale(3, key.mat.Row(i), fxHalfToFloat(BeXformGet16(p)));
  }
  if (flags & kfLongPos) {
    for (INT32 i = 0; i < 3; ++i) key.mat.Row(3)[i] = BeXformGetReal(p);
  } else if (flags & kfPos) {
    for (INT32 i = 0; i < 3; ++i) key.mat.Row(3)[i] = fxHalfToFloat(BeXformGet16(p));
  }
  *out = key;
  return size;
}

void* BeXform::CompressKeys(BeXform* self) {
  uArray* keys = self->hKeys;
  const INT32 n = keys && keys->elemSize == sizeof(mdXformKey) ? keys->numElems : 0;
  Pool* pool = PoolOf(self);
  auto* block = static_cast<UINT8*>(
      pool->vtbl->Alloc(pool, static_cast<UINT32>(n) * kCompressedKeyMax, kCompressedKeysTag));
  if (!block) return nullptr;
  BeXformEncoder encoder;
  encoder.Reset();
  UINT32 written = 0;
  for (INT32 i = 0; i < n; ++i) {
    const auto* key = static_cast<const mdXformKey*>(keys->Ops()->GetElemPtr(keys, i));
    written += encoder.Encode(*key, FALSE, block + written);
  }
  return pool->vtbl->ResizeBlock(pool, block, written);
}

UINT32 BeXform::ReadCompressedKeys(BeXform* self, const UINT8* ckeys, UINT32 length) {
  if (!ckeys) return 0;
  INT32 count = 0;
  UINT32 used = 0;
  while (used < length) {
    const UINT32 size = BeXformRecordSize(ckeys[used]);
    if (size > length - used) break;
    used += size;
    ++count;
  }
  if (count == 0) return 0;

  uArray* keys = self->hKeys;
  if (!keys) {
    keys = NewArray(uArrayClassDesc(), PoolOf(self), 16, sizeof(mdXformKey), 0);
    if (!keys) return 0;
    self->hKeys = keys;
  } else if (keys->elemSize != static_cast<INT16>(sizeof(mdXformKey))) {
    // Matrix keys go only into an array of matrix keys.
    exTHROW(exErrFileCorrupt);
    return 0;
  }
  const INT32 before = keys->numElems;
  keys = keys->Ops()->AddElems(keys, nullptr, count, nullptr);
  self->hKeys = keys;
  if (keys->numElems != before + count) return 0;

  const mdXformKey* prev =
      before > 0 ? static_cast<const mdXformKey*>(keys->Ops()->GetElemPtr(keys, before - 1)) : nullptr;
  const UINT8* p = ckeys;
  for (INT32 i = 0; i < count; ++i) {
    auto* key = static_cast<mdXformKey*>(keys->Ops()->GetElemPtr(keys, before + i));
    p += BeXformDecodeRecord(p, length - static_cast<UINT32>(p - ckeys), prev, key);
    prev = key;
  }
  return used;
}
