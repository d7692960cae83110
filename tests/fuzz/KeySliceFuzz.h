// What keyslice_fuzz and its seed writer share: the readers an input
// chooses, the input's layout, and the two key track classes made for the
// target (BeKey's table with its key size replaced).
//
// Input: byte 0 chooses the reader (bits 0-2, KeySliceReader), whether the
// track holds keys already (bit 3) and the stream's flags of the first
// call (bit 4 seekable, bit 5 seek, bit 6 first); byte 1 splits the data
// into two calls (the second without `first`); bytes 2-5 are the stream
// time in seconds and bytes 6-9 the track's duration (any REAL). The rest
// is the data.
#pragma once

#include <cstring>
#include <vector>

#include "core/kernel/spClass.h"
#include "core/scene/behaviors/Behavior.h"

enum KeySliceReader : UINT8 {
  kKeySlicePlain,         // a plain track of 8-byte keys
  kKeySliceCurve12,       // a curve track read as 12-byte points
  kKeySliceCurve16,       // a curve track read as 16-byte points
  kKeySliceXform,         // a transform track of matrix keys
  kKeySliceXformCurve12,  // a transform curve track read as 12-byte points
  kKeySliceXformCurve16,  // one read as 16-byte points
  kKeySliceCompressed,    // ReadCompressedKeys over the data
};
constexpr UINT8 kKeySliceHasKeys = 0x08;
constexpr UINT8 kKeySliceSeekable = 0x10;
constexpr UINT8 kKeySliceSeek = 0x20;
constexpr UINT8 kKeySliceFirst = 0x40;
constexpr size_t kKeySliceHeader = 10;

// An input: the header, then the data.
inline std::vector<UINT8> KeySliceInput(UINT8 mode, UINT8 split, REAL streamTime, REAL timeBase,
                                        const std::vector<UINT8>& data) {
  std::vector<UINT8> b(kKeySliceHeader);
  b[0] = mode;
  b[1] = split;
  std::memcpy(&b[2], &streamTime, 4);
  std::memcpy(&b[6], &timeBase, 4);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

inline INT32 KeySliceEightBytes(BeKey*) { return 8; }
inline INT32 KeySliceSixteenBytes(BeKey*) { return 16; }

inline spClass* KeySliceTestClass(const char* name, INT32 (*keySize)(BeKey*)) {
  BeKeyMethods t = *BeKey::Methods();
  t.GetKeySize = keySize;
  spClass* cls = spClass::Create(MakeStaticTable(t), name, "BeKey", sizeof(BeKey), nullptr);
  cls->superClass = BeKeyClass();
  return cls;
}

// The plain track class (8-byte keys) and the curve track class (16-byte points).
inline spClass* KeySlicePlainClass() {
  static spClass* cls = KeySliceTestClass("KeySlicePlain", KeySliceEightBytes);
  return cls;
}
inline spClass* KeySliceCurveClass() {
  static spClass* cls = KeySliceTestClass("KeySliceCurve", KeySliceSixteenBytes);
  return cls;
}
