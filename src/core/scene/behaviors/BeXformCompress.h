// The compressed key record of transform tracks: the form in which matrix
// keys travel in web content ('Cxky' blocks) and in stream slices. A record
// carries only what changed noticeably since the previous key: a flags
// byte, the time, then optionally the unit rotation rows (X and Y of each,
// Z rebuilt from the unit length), one or three row scales and the position.
#pragma once

#include "core/scene/behaviors/BeXform.h"

// The allocation tag of a block of compressed records.
constexpr UINT32 kCompressedKeysTag = FourCC("Cxky");

// The encoder's state between keys: the previous key's matrix with unit
// rows and the changes accumulated since each part was last written.
struct BeXformEncoder {
  fxMat4 prev;
  REAL change[12];  // 9 rotation entries (rows X, Y, Z), then the translation

  // Identity matrix, no accumulated change.
  void Reset();
  // Writes the record of key into out (kCompressedKeyMax bytes of room) and
  // answers its size. A first key carries its complete rotation, scale and
  // position; every other carries what changed beyond the thresholds.
  UINT32 Encode(const mdXformKey& key, BOOL first, UINT8* out);
};

// The size of a record from its flags byte: 15 with a rotation, else 3;
// plus 2 for a uniform scale or else 6 for row scales; plus 12 for a REAL
// position or else 6 for a half-float one.
UINT32 BeXformRecordSize(UINT8 flags);

// Decodes the record at p against the previous decoded key (null: the
// identity key) into out and answers its size; 0 when fewer than `avail`
// bytes hold it whole (out is then untouched).
UINT32 BeXformDecodeRecord(const UINT8* p, UINT32 avail, const mdXformKey* prev, mdXformKey* out);
