// The transform track: the behaviour that moves a geometry. It holds the
// geometry's relative matrix over normalised time either as matrix keys,
// interpolated pairwise, or as seven curve channels (three rotation
// angles, three position coordinates and a uniform scale) evaluated as
// cubic segments. Web content carries matrix keys compressed ('Cxky'
// records); progressive streams carry both forms in time slices.
#pragma once

#include <cstddef>

#include "core/scene/behaviors/Behavior.h"

struct BeXform;
struct mdAxisAmount;

// The curve description (16 bytes): the rotation order (134: axis-angle)
// and the point count of each of the seven channels.
typedef INT16 CurveTracks[7];
struct mdCurveHdr {
  INT16 curveType;
  CurveTracks trackCounts;
};
static_assert(sizeof(mdCurveHdr) == 16);
constexpr INT32 kCurveChannels = 7;
constexpr INT16 kCurveAxisAngle = 134;

// The flags byte of a compressed key record.
enum mdCompressedXformEnum : UINT8 {
  kfRotation = 0x1,
  kfXNeg = 0x2,  // row 0's Z is negative
  kfYNeg = 0x4,  // row 1's Z is negative
  kfZNeg = 0x8,  // row 2's Z is negative
  kfUniformScale = 0x10,
  kfScale = 0x20,
  kfPos = 0x40,
  kfLongPos = 0x80,
};
// The largest compressed record: flags, time, rotation, three scales, REAL position.
constexpr INT32 kCompressedKeyMax = 33;

// BeXform's eight operations after BeKey's 57.
struct BeXformMethods : BeKeyMethods {
  INT32 (*SetRelMat)(BeXform* self, BeState* state, fxMat4* relMat);
  void (*SetHeadingRelMat)(BeXform* self, BeState* state, fxMat4* relMat);
  void (*InterpKeys)(BeXform* self, mdAxisAmount* interpVars, const mdXformKey* key1, REAL t1,
                     const mdXformKey* key2, REAL t2, REAL t, fxMat4* mat);
  void (*KeyToMat4)(BeXform* self, const mdXformKey* key, fxMat4* matrix);
  void (*GetNthMat)(BeXform* self, INT32 index, fxMat4* mat);
  UINT32 (*ReadCompressedKeys)(BeXform* self, const UINT8* ckeys, UINT32 length);
  void* (*CompressKeys)(BeXform* self);
  INT32 (*InterpCurves)(BeXform* self, REAL time, fxMat4* mat);
};
constexpr INT32 methNumBeXform = 65;
static_assert(sizeof(BeXformMethods) == methNumBeXform * 8);
SP_SLOT_LIST(BeXformMethods, BeKeyMethods, SetRelMat, SetHeadingRelMat, InterpKeys, KeyToMat4, GetNthMat,
             ReadCompressedKeys, CompressKeys, InterpCurves);

// The transform track (84 bytes).
struct BeXform : BeKey {
  mdCurveHdr curve;              // used when BF_CURVE is set
  ptr32<spHandle> patchBeXform;  // reserved, always 0

  const BeXformMethods* Ops() const { return static_cast<const BeXformMethods*>(vtbl.get()); }

  // Inline operations.
  static void Mat4ToKey(const fxMat4& mat, mdXformKey* key) { key->mat = mat; }
  static void fxMat4Copy(const fxMat4& from, fxMat4& to) { to = from; }

  // Replaced operations.
  static void Mark(spHandle* self, MarkArgs* args);
  static INT32 Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses);
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);
  static BOOL WriteStream(Object* self, WriteStreamArgs* args);
  static INT32 ReadStream(Object* self, ReadStreamArgs* args);
  static INT32 GetKeySize(BeKey* self);  // 52

  // Operations in slot order.
  // The pose at state's relTime into relMat: 0 between two keys, -1 held at
  // one key, -2 when no key applies or the track is disabled; for curves
  // InterpCurves' result.
  static INT32 SetRelMat(BeXform* self, BeState* state, fxMat4* relMat);
  static void SetHeadingRelMat(BeXform* self, BeState* state, fxMat4* relMat);
  static void InterpKeys(BeXform* self, mdAxisAmount* interpVars, const mdXformKey* key1, REAL t1,
                         const mdXformKey* key2, REAL t2, REAL t, fxMat4* mat);
  static void KeyToMat4(BeXform* self, const mdXformKey* key, fxMat4* matrix);
  static void GetNthMat(BeXform* self, INT32 index, fxMat4* mat);
  static UINT32 ReadCompressedKeys(BeXform* self, const UINT8* ckeys, UINT32 length);
  static void* CompressKeys(BeXform* self);
  static INT32 InterpCurves(BeXform* self, REAL time, fxMat4* mat);

  // Curve point i of a curve key array: a 16-byte point, or a 12-byte one
  // whose outgoing slope is its incoming one.
  static mdCurvePt CurvePointAt(uArray* keys, INT32 i);

  static const BeXformMethods* Methods();
};
static_assert(sizeof(BeXform) == 84);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(BeXform, curve) == 64 && offsetof(BeXform, patchBeXform) == 80);
#pragma GCC diagnostic pop

// The descriptor of BeXform ({2EF227A4-...}, 84 bytes, super BeKey).
spClass* BeXformClass();
