// The writer and the reader of a mesh's stored arrays (PolyStore.h), and
// Poly's Mark and Load, which run them.
//
// Stored arrays are content: the reader refuses (error 12) an element size
// that names no form, a triangle offset that is not a multiple of 3 below
// three times the vertex count, a bit-packed triangle count or a 3-byte
// entry that lies beyond its array, and a header that leaves a negative
// count. A shade array whose count fits neither mode is rebuilt.
#include "core/scene/meshes/PolyStore.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/math/fxPacked.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"

namespace {

PolyAuthoringSource g_polyAuthoring = nullptr;

// A pool version word that was never set.
constexpr UINT32 kPolyStoreUnsetVersion = 0x01020304u;
// The extended forms are written into pools of later versions than this.
constexpr UINT32 kPolyStoreExtendedAfter = 223;
// The two smaller components of a unit normal, scaled to 9 bits (511 /
// sqrt(0.5)), and back.
constexpr REAL kPolyStoreNormalScale = 722.6700608117665f;
constexpr REAL kPolyStoreNormalUnscale = 0.0013837572f;
// Bounds of packed values are widened by this factor so that the largest
// value stays below the top of the mantissa range.
constexpr REAL kPolyStoreWiden = 1.0001f;

// Stored form tags (element sizes).
constexpr INT16 kPolyTriBytes = 3;
constexpr INT16 kPolyTriShorts = 6;
constexpr INT16 kPolyTriBits = 4;
constexpr INT16 kPolyVertHalves = 6;
constexpr INT16 kPolyVertPacked = 4;
constexpr INT16 kPolyInterpUnits = 4;
constexpr INT16 kPolyInterpPacked = 3;
constexpr INT16 kPolyShadeUnits = 8;
constexpr INT16 kPolyShadePacked = 3;

// The number of significant bits of v; 32 for 0 or less.
INT32 PolyStoreBits(int64_t v) {
  if (v <= 0) return 32;
  return 32 - std::countl_zero(static_cast<UINT32>(v));
}

// The value packed as a short mantissa: q + 1, kept inside [1, 2) (a
// not-a-number q, or one below 0, as 0; one of 1 or more as the top of
// the range).
REAL PolyStoreMantissaValue(REAL q) {
  const REAL v = q + 1.0f;
  if (!(v >= 1.0f)) return 1.0f;
  if (v >= 2.0f) return std::nextafter(2.0f, 0.0f);
  return v;
}
// (x - low) / scale packed into 10 or 12 bits.
UINT32 PolyStorePack10(REAL x, REAL low, REAL scale) {
  return fxPackMantissa10(PolyStoreMantissaValue((x - low) / scale));
}
UINT32 PolyStorePack12(REAL x, REAL low, REAL scale) {
  return fxPackMantissa12(PolyStoreMantissaValue((x - low) / scale));
}

// A normal component's magnitude scaled to 9 bits, truncated and saturated.
UINT32 PolyStoreNormal9(REAL c) {
  const REAL v = std::fabs(c) * kPolyStoreNormalScale;
  if (!(v > 0.0f)) return 0;
  if (v >= 511.0f) return 511;
  return static_cast<UINT32>(v);
}

void PolyStorePut16(UINT8* p, UINT16 v) {
  p[0] = static_cast<UINT8>(v);
  p[1] = static_cast<UINT8>(v >> 8);
}
UINT16 PolyStoreGet16(const UINT8* p) { return static_cast<UINT16>(p[0] | p[1] << 8); }
void PolyStorePut32(UINT8* p, UINT32 v) {
  for (INT32 i = 0; i < 4; ++i) p[i] = static_cast<UINT8>(v >> (8 * i));
}
UINT32 PolyStoreGet32(const UINT8* p) {
  return static_cast<UINT32>(p[0]) | static_cast<UINT32>(p[1]) << 8 | static_cast<UINT32>(p[2]) << 16 |
         static_cast<UINT32>(p[3]) << 24;
}

UINT8* PolyStoreBytes(uArray* a) { return reinterpret_cast<UINT8*>(a) + sizeof(uArray); }
const REAL* PolyStoreReals(uArray* a) { return reinterpret_cast<const REAL*>(PolyStoreBytes(a)); }
const INT32* PolyStoreInts(uArray* a) { return reinterpret_cast<const INT32*>(PolyStoreBytes(a)); }

// A new plain array in the mesh's pool with its whole element area, the
// spare room included, cleared: a stored array is saved as its block is.
uArray* PolyStoreNewArray(Poly* self, INT32 growth, INT16 elemSize, INT32 count) {
  uArray* a = NewArray(uArrayClassDesc(), PoolOf(self), growth, elemSize, count);
  if (a) std::memset(PolyStoreBytes(a), 0, BlockHeader(a)->size - sizeof(uArray));
  return a;
}

// Replaces the array a field holds by another (or none) and releases the old.
void PolyStoreReplace(ptr32<uArray>& field, uArray* with) {
  uArray* old = field;
  field = with;
  if (old) old->vtbl->Release(old);
}

// Arrays the reader has made and not installed yet: released when the
// reader leaves early (an error raised on the way).
struct PolyStoreMade {
  uArray* arrays[4] = {};
  uArray* Keep(INT32 i, uArray* a) { return arrays[i] = a; }
  uArray* Take(INT32 i) {
    uArray* a = arrays[i];
    arrays[i] = nullptr;
    return a;
  }
  ~PolyStoreMade() {
    for (uArray* a : arrays)
      if (a) a->vtbl->Release(a);
  }
};

// ---- Writer ----

// The triangles an array holds, in memory or in a stored form (a mesh
// keeps its stored forms after a mark until it is loaded again).
INT32 PolyStoreTriangleCount(uArray* tris) {
  if (!tris) return 0;
  if (tris->elemSize != kPolyTriBits) return tris->numElems;
  if (tris->numElems < 1) return 0;
  const auto n = static_cast<INT32>(PolyStoreGet32(PolyStoreBytes(tris)));
  return n > 0 ? n : 0;
}

// The triangles as byte (3) or UINT16 (6) offsets.
uArray* PolyStoreNarrowTriangles(Poly* self, uArray* tris, INT16 form) {
  const INT32 n = tris->numElems;
  uArray* out = PolyStoreNewArray(self, 1, form, n);
  if (!out) return nullptr;
  const INT32* in = PolyStoreInts(tris);
  UINT8* p = PolyStoreBytes(out);
  for (INT32 i = 0; i < 3 * n; ++i) {
    if (form == kPolyTriBytes)
      p[i] = static_cast<UINT8>(in[i]);
    else
      PolyStorePut16(p + 2 * i, static_cast<UINT16>(in[i]));
  }
  return out;
}

// The triangles bit-packed: the count, then 3n vertex indices of `bits` bits.
uArray* PolyStorePackTriangles(Poly* self, uArray* tris, INT32 bits) {
  const INT32 n = tris->numElems;
  const uint64_t streamBits = 3ull * static_cast<uint64_t>(n) * static_cast<uint64_t>(bits);
  const uint64_t words = ((streamBits + 31) >> 5) + 1;
  if (words > static_cast<uint64_t>(INT32_MAX / 4)) return nullptr;
  uArray* out = PolyStoreNewArray(self, 1, kPolyTriBits, static_cast<INT32>(words));
  if (!out) return nullptr;
  UINT8* p = PolyStoreBytes(out);
  PolyStorePut32(p, static_cast<UINT32>(n));
  UINT8* stream = p + 4;
  const INT32* in = PolyStoreInts(tris);
  const uint64_t mask = bits >= 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
  uint64_t at = 0;
  for (INT32 i = 0; i < 3 * n; ++i, at += static_cast<uint64_t>(bits)) {
    const uint64_t value = (static_cast<uint64_t>(static_cast<UINT32>(in[i] / 3)) & mask) << (at & 7);
    for (uint64_t b = at >> 3, shift = 0; shift < 40 && (value >> shift) != 0; ++b, shift += 8)
      stream[b] |= static_cast<UINT8>(value >> shift);
  }
  return out;
}

// The vertices as half floats (6) or packed against their bounds (4).
uArray* PolyStorePackVertices(Poly* self, uArray* verts, BOOL extended) {
  const INT32 v = verts->numElems;
  const REAL* in = PolyStoreReals(verts);
  if (!extended) {
    uArray* out = PolyStoreNewArray(self, 1, kPolyVertHalves, v);
    if (!out) return nullptr;
    UINT8* p = PolyStoreBytes(out);
    for (INT32 i = 0; i < 3 * v; ++i) PolyStorePut16(p + 2 * i, fxFloatToHalf(in[i]));
    return out;
  }
  REAL low[3], high[3];
  for (INT32 k = 0; k < 3; ++k) low[k] = high[k] = in[k];
  for (INT32 i = 1; i < v; ++i)
    for (INT32 k = 0; k < 3; ++k) {
      const REAL c = in[3 * i + k];
      if (c < low[k]) low[k] = c;
      if (c > high[k]) high[k] = c;
    }
  REAL scale[3];
  for (INT32 k = 0; k < 3; ++k) scale[k] = (high[k] - low[k]) * kPolyStoreWiden;
  if (v > INT32_MAX - 3) return nullptr;
  uArray* out = PolyStoreNewArray(self, 1, kPolyVertPacked, v + 3);
  if (!out) return nullptr;
  UINT8* p = PolyStoreBytes(out);
  for (INT32 k = 0; k < 3; ++k) {
    PolyStorePut16(p + 2 * k, fxFloatToHalf(scale[k]));
    PolyStorePut16(p + 6 + 2 * k, fxFloatToHalf(low[k]));
  }
  for (INT32 i = 0; i < v; ++i) {
    const REAL* c = in + 3 * i;
    const UINT32 w = PolyStorePack10(c[0], low[0], scale[0]) | PolyStorePack10(c[1], low[1], scale[1]) << 10 |
                     PolyStorePack12(c[2], low[2], scale[2]) << 20;
    PolyStorePut32(p + 12 + 4 * i, w);
  }
  return out;
}

// The first `pairs` texture pairs as unit values (4) or packed mantissas
// for each corner in order (3).
uArray* PolyStorePackInterps(Poly* self, uArray* interps, INT32 pairs, BOOL extended) {
  const REAL* in = PolyStoreReals(interps);
  if (!extended) {
    REAL range[2] = {0.0f, 0.0f};
    for (INT32 i = 0; i < 2 * pairs; ++i)
      if (std::fabs(in[i]) > range[i & 1]) range[i & 1] = std::fabs(in[i]);
    for (REAL& r : range) {
      if (r == 0.0f) r = 1.0f;
      if (r < 16.0f) r = 16.0f;
    }
    uArray* out = PolyStoreNewArray(self, 1, kPolyInterpUnits, pairs + 1);
    if (!out) return nullptr;
    UINT8* p = PolyStoreBytes(out);
    PolyStorePut16(p, fxFloatToHalf(range[0]));
    PolyStorePut16(p + 2, fxFloatToHalf(range[1]));
    for (INT32 i = 0; i < 2 * pairs; ++i) PolyStorePut16(p + 4 + 2 * i, fxPackUnit16(in[i] / range[i & 1]));
    return out;
  }
  REAL low[2] = {0.0f, 0.0f}, high[2] = {0.0f, 0.0f};
  if (pairs > 0) {
    low[0] = high[0] = in[0];
    low[1] = high[1] = in[1];
  }
  for (INT32 i = 2; i < 2 * pairs; ++i) {
    if (in[i] < low[i & 1]) low[i & 1] = in[i];
    if (in[i] > high[i & 1]) high[i & 1] = in[i];
  }
  const REAL scale[2] = {(high[0] - low[0]) * kPolyStoreWiden, (high[1] - low[1]) * kPolyStoreWiden};
  uArray* out = PolyStoreNewArray(self, 1, kPolyInterpPacked, pairs + 3);
  if (!out) return nullptr;
  UINT8* p = PolyStoreBytes(out);
  p[0] = 1;  // direct: one entry per corner
  PolyStorePut16(p + 1, fxFloatToHalf(scale[0]));
  PolyStorePut16(p + 3, fxFloatToHalf(scale[1]));
  PolyStorePut16(p + 5, fxFloatToHalf(low[0]));
  PolyStorePut16(p + 7, fxFloatToHalf(low[1]));
  for (INT32 i = 0; i < pairs; ++i) {
    const UINT32 s = PolyStorePack10(in[2 * i], low[0], scale[0]);
    const UINT32 t = PolyStorePack10(in[2 * i + 1], low[1], scale[1]);
    UINT8* e = p + 9 + 3 * i;
    e[0] = static_cast<UINT8>(s);
    e[1] = static_cast<UINT8>((s >> 8 & 3) | t << 2);
    e[2] = static_cast<UINT8>(t >> 6 & 0xF);
  }
  return out;
}

// The normals as packed unit vectors; each is normalised in place first.
uArray* PolyStorePackNormals(Poly* self, uArray* shades) {
  const INT32 count = shades->numElems;
  uArray* out = PolyStoreNewArray(self, 1, kPolyShadePacked, count);
  if (!out) return nullptr;
  auto* in = reinterpret_cast<REAL*>(PolyStoreBytes(shades));
  UINT8* p = PolyStoreBytes(out);
  for (INT32 i = 0; i < count; ++i) {
    REAL* n = in + 4 * i;
    const REAL length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0.0f)
      for (INT32 k = 0; k < 3; ++k) n[k] /= length;
    const REAL ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    const UINT32 a = az > (ax > ay ? ax : ay) ? 2 : (ay > ax ? 1 : 0);
    const REAL o = a == 0 ? n[1] : n[0];
    const REAL m = a == 2 ? n[1] : n[2];
    const UINT32 O = PolyStoreNormal9(o), M = PolyStoreNormal9(m);
    UINT8* e = p + 3 * i;
    e[0] = static_cast<UINT8>((O >> 8 & 1) | (M >> 8 & 1) << 1 | a << 2 | (n[0] < 0.0f ? 0x20u : 0u) |
                              (n[1] < 0.0f ? 0x40u : 0u) | (n[2] < 0.0f ? 0x80u : 0u));
    e[1] = static_cast<UINT8>(O);
    e[2] = static_cast<UINT8>(M);
  }
  return out;
}

// ---- Reader ----

// The bits of the packed triangle stream from bit `at` on: `bits` of them.
UINT32 PolyStoreBitsAt(const UINT8* stream, uint64_t at, INT32 bits) {
  uint64_t window = 0;
  const uint64_t first = at >> 3;
  const uint64_t last = (at + static_cast<uint64_t>(bits) - 1) >> 3;
  for (uint64_t b = first; b <= last; ++b) window |= static_cast<uint64_t>(stream[b]) << (8 * (b - first));
  window >>= at & 7;
  return static_cast<UINT32>(bits >= 32 ? window : window & ((1ull << bits) - 1));
}

// A loaded array field: none, or a plain array of this mesh's pool still
// held (a block another object's load has released is not one).
bool PolyStoreLoadedArray(Poly* self, uArray* a) {
  if (!a) return true;
  mmBlockHeader* h = FindLiveBlock(PoolOf(self)->heap, a);
  if (!h || h->pool.get() != PoolOf(self)) {
    exTHROW(exErrFileCorrupt);
    return false;
  }
  return uArray::CheckLoadedOwnedArray(a) != FALSE;
}

bool PolyStoreRefuse() {
  exTHROW(exErrFileCorrupt);
  return false;
}

// Every offset of the in-memory triangles a multiple of 3 below 3V.
bool PolyStoreCheckOffsets(uArray* tris, INT32 vertexCount) {
  const INT32* offsets = PolyStoreInts(tris);
  const int64_t limit = 3 * static_cast<int64_t>(vertexCount);
  for (int64_t i = 0; i < 3 * static_cast<int64_t>(tris->numElems); ++i)
    if (offsets[i] < 0 || offsets[i] >= limit || offsets[i] % 3 != 0) return PolyStoreRefuse();
  return true;
}

// The decoded triangles of a stored form: 3n offsets, each a multiple of 3
// below 3V.
uArray* PolyStoreReadTriangles(Poly* self, uArray* tris, INT32 vertexCount, INT32 bits) {
  INT32 n = tris->numElems;
  const UINT8* p = PolyStoreBytes(tris);
  if (tris->elemSize == kPolyTriBits) {
    // The stream must hold 3n values of `bits` bits.
    if (tris->numElems < 1) return PolyStoreRefuse(), nullptr;
    const auto stored = static_cast<INT32>(PolyStoreGet32(p));
    const uint64_t room = static_cast<uint64_t>(tris->numElems - 1) * 32;
    if (stored < 0 || 3ull * static_cast<uint64_t>(stored) * static_cast<uint64_t>(bits) > room)
      return PolyStoreRefuse(), nullptr;
    n = stored;
  }
  uArray* out = PolyStoreNewArray(self, kPolyConnectGrowth, kPolyConnectSize, n);
  if (!out) return nullptr;
  auto* offsets = reinterpret_cast<INT32*>(PolyStoreBytes(out));
  const int64_t limit = 3 * static_cast<int64_t>(vertexCount);
  for (INT32 i = 0; i < 3 * n; ++i) {
    int64_t offset;
    switch (tris->elemSize) {
      case kPolyTriBytes:
        offset = p[i];
        break;
      case kPolyTriShorts:
        offset = PolyStoreGet16(p + 2 * i);
        break;
      default:  // bit-packed vertex indices
        offset = 3 * static_cast<int64_t>(PolyStoreBitsAt(p + 4, static_cast<uint64_t>(i) * bits, bits));
        break;
    }
    if (offset < 0 || offset >= limit || offset % 3 != 0) {
      out->vtbl->Release(out);
      return PolyStoreRefuse(), nullptr;
    }
    offsets[i] = static_cast<INT32>(offset);
  }
  return out;
}

uArray* PolyStoreReadVertices(Poly* self, uArray* verts, INT32 vertexCount) {
  uArray* out = PolyStoreNewArray(self, kPolyVertGrowth, kPolyVertSize, vertexCount);
  if (!out) return nullptr;
  auto* xyz = reinterpret_cast<REAL*>(PolyStoreBytes(out));
  const UINT8* p = PolyStoreBytes(verts);
  if (verts->elemSize == kPolyVertHalves) {
    for (INT32 i = 0; i < 3 * vertexCount; ++i) xyz[i] = fxHalfToFloat(PolyStoreGet16(p + 2 * i));
    return out;
  }
  REAL scale[3], low[3];
  for (INT32 k = 0; k < 3; ++k) {
    scale[k] = fxHalfToFloat(PolyStoreGet16(p + 2 * k));
    low[k] = fxHalfToFloat(PolyStoreGet16(p + 6 + 2 * k));
  }
  for (INT32 i = 0; i < vertexCount; ++i) {
    const UINT32 w = PolyStoreGet32(p + 12 + 4 * i);
    REAL* c = xyz + 3 * i;
    c[0] = low[0] + scale[0] * (fxUnpackMantissa10(w & 0x3FF) - 1.0f);
    c[1] = low[1] + scale[1] * (fxUnpackMantissa10((w >> 10) & 0x3FF) - 1.0f);
    c[2] = low[2] + scale[2] * (fxUnpackMantissa12(w >> 20) - 1.0f);
  }
  return out;
}

// The texture pairs of a stored form. `offsets` are the decoded triangles
// (3n corners).
uArray* PolyStoreReadInterps(Poly* self, uArray* interps, const INT32* offsets, INT32 corners) {
  const UINT8* p = PolyStoreBytes(interps);
  if (interps->elemSize == kPolyInterpUnits) {
    const INT32 pairs = interps->numElems - 1;
    if (pairs < 0) return PolyStoreRefuse(), nullptr;
    uArray* out = PolyStoreNewArray(self, kPolyInterpGrowth, kPolyInterpSize, pairs);
    if (!out) return nullptr;
    auto* st = reinterpret_cast<REAL*>(PolyStoreBytes(out));
    const REAL range[2] = {fxHalfToFloat(PolyStoreGet16(p)), fxHalfToFloat(PolyStoreGet16(p + 2))};
    for (INT32 i = 0; i < 2 * pairs; ++i)
      st[i] = range[i & 1] * fxUnpackUnit16(PolyStoreGet16(p + 4 + 2 * i));
    return out;
  }
  // Packed mantissas after a 9-byte header (three elements).
  const INT32 entries = interps->numElems - 3;
  const UINT8 direct = p[0];
  if (entries < 0 || direct > 1) return PolyStoreRefuse(), nullptr;
  // Per corner in order, only as many as the array holds; per vertex, every
  // corner's entry must be there.
  const INT32 pairs = direct ? (corners < entries ? corners : entries) : corners;
  if (!direct)
    for (INT32 i = 0; i < corners; ++i)
      if (offsets[i] / 3 >= entries) return PolyStoreRefuse(), nullptr;
  uArray* out = PolyStoreNewArray(self, kPolyInterpGrowth, kPolyInterpSize, pairs);
  if (!out) return nullptr;
  auto* st = reinterpret_cast<REAL*>(PolyStoreBytes(out));
  const REAL scale[2] = {fxHalfToFloat(PolyStoreGet16(p + 1)), fxHalfToFloat(PolyStoreGet16(p + 3))};
  const REAL low[2] = {fxHalfToFloat(PolyStoreGet16(p + 5)), fxHalfToFloat(PolyStoreGet16(p + 7))};
  for (INT32 i = 0; i < pairs; ++i) {
    const UINT8* e = p + 9 + 3 * (direct ? i : offsets[i] / 3);
    const UINT32 s = e[0] | (e[1] & 3u) << 8;
    const UINT32 t = e[1] >> 2 | (e[2] & 0xFu) << 6;
    st[2 * i] = low[0] + scale[0] * (fxUnpackMantissa10(s) - 1.0f);
    st[2 * i + 1] = low[1] + scale[1] * (fxUnpackMantissa10(t) - 1.0f);
  }
  return out;
}

uArray* PolyStoreReadNormals(Poly* self, uArray* shades) {
  const INT32 count = shades->numElems;
  uArray* out = PolyStoreNewArray(self, kPolyShadeGrowth, kPolyShadeSize, count);
  if (!out) return nullptr;
  auto* n = reinterpret_cast<REAL*>(PolyStoreBytes(out));
  const UINT8* p = PolyStoreBytes(shades);
  if (shades->elemSize == kPolyShadeUnits) {
    for (INT32 i = 0; i < 4 * count; ++i) n[i] = fxUnpackUnit16(PolyStoreGet16(p + 2 * i));
    return out;
  }
  for (INT32 i = 0; i < count; ++i, n += 4) {
    const UINT8* e = p + 3 * i;
    const UINT32 a = (e[0] >> 2) & 3;
    if (a == 3) {  // names no component
      out->vtbl->Release(out);
      return PolyStoreRefuse(), nullptr;
    }
    const REAL o = static_cast<REAL>(e[1] | (e[0] & 1u) << 8) * kPolyStoreNormalUnscale;
    const REAL m = static_cast<REAL>(e[2] | (e[0] >> 1 & 1u) << 8) * kPolyStoreNormalUnscale;
    const REAL rest = 1.0f - o * o - m * m;
    const REAL big = rest > 0.0f ? std::sqrt(rest) : 0.0f;
    n[0] = a == 0 ? big : o;
    n[1] = a == 0 ? o : (a == 1 ? big : m);
    n[2] = a == 2 ? big : m;
    for (INT32 k = 0; k < 3; ++k)
      if (e[0] & (0x20u << k)) n[k] = -n[k];
    const REAL length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (INT32 k = 0; k < 3; ++k) n[k] = n[k] / length * 0.9f;
    n[3] = 0.0f;
  }
  return out;
}

}  // namespace

void SetPolyAuthoringSource(PolyAuthoringSource source) { g_polyAuthoring = source; }

namespace {
// The settings of the mesh's unit; FALSE (and the plain settings) without one.
BOOL PolyAuthoring(Poly* self, PolyAuthoringSettings* settings) {
  *settings = PolyAuthoringSettings{};
  return g_polyAuthoring ? g_polyAuthoring(self, settings) : FALSE;
}
}  // namespace

BOOL PolyExtraCompress(Poly* self) {
  PolyAuthoringSettings s;
  return PolyAuthoring(self, &s) && s.extraCompress;
}

PolyCompressOptions PolyGetCompressOptions(Poly* self) {
  PolyAuthoringSettings s;
  return PolyAuthoring(self, &s) ? s.compressOptions : PolyCompressOptions{};
}

BOOL PolyStoreWrite(Poly* self) {
  const UINT32 version = PoolOf(self)->version;
  const BOOL extended =
      PolyExtraCompress(self) && version != kPolyStoreUnsetVersion && version > kPolyStoreExtendedAfter;
  const PolyCompressOptions options = PolyGetCompressOptions(self);
  BOOL replaced = FALSE;
  auto replace = [&](ptr32<uArray>& field, uArray* with) {
    PolyStoreReplace(field, with);
    replaced = TRUE;
  };

  uArray* tris = self->hPolys;
  uArray* verts = self->hRelVerts;
  const int64_t vertexCount = verts ? verts->numElems : 0;
  const bool trisInMemory = tris && tris->elemSize == kPolyConnectSize;
  const INT32 n = PolyStoreTriangleCount(tris);

  // 1. Triangles; the bit-packed form is installed after the texture pairs.
  uArray* packedTris = nullptr;
  if (trisInMemory && n > 0) {
    if (extended) {
      packedTris = PolyStorePackTriangles(self, tris, PolyStoreBits(vertexCount));
    } else if (3 * vertexCount <= 256) {
      if (uArray* out = PolyStoreNarrowTriangles(self, tris, kPolyTriBytes)) replace(self->hPolys, out);
    } else if (3 * vertexCount <= 65536) {
      if (uArray* out = PolyStoreNarrowTriangles(self, tris, kPolyTriShorts)) replace(self->hPolys, out);
    }
  }
  // 2. Vertices.
  if (vertexCount > 0 && options.compressVerts && verts->elemSize == kPolyVertSize)
    if (uArray* out = PolyStorePackVertices(self, verts, extended)) replace(self->hRelVerts, out);
  // 3. Texture pairs, at most one per corner.
  uArray* interps = self->hInterps;
  if (vertexCount > 0 && options.compressInterps && interps && interps->elemSize == kPolyInterpSize) {
    const int64_t corners = 3 * static_cast<int64_t>(n);
    const auto pairs = static_cast<INT32>(interps->numElems < corners ? interps->numElems : corners);
    if (uArray* out = PolyStorePackInterps(self, interps, pairs, extended)) replace(self->hInterps, out);
  }
  // 4.
  if (packedTris) replace(self->hPolys, packedTris);
  // 5. Normals: the extended forms rebuild them at load.
  uArray* shades = self->hShadeArray;
  if (extended) {
    if (shades) replace(self->hShadeArray, nullptr);
  } else if (shades && options.compressShades && shades->elemSize == kPolyShadeSize) {
    if (uArray* out = PolyStorePackNormals(self, shades)) replace(self->hShadeArray, out);
  }
  return replaced;
}

BOOL PolyStoreRead(Poly* self) {
  uArray* tris = self->hPolys;
  uArray* verts = self->hRelVerts;
  uArray* interps = self->hInterps;
  uArray* shades = self->hShadeArray;
  // Each field its own array: the reader releases what it has read.
  uArray* const fields[4] = {tris, verts, interps, shades};
  for (INT32 i = 0; i < 4; ++i) {
    if (!PolyStoreLoadedArray(self, fields[i])) return FALSE;
    for (INT32 j = 0; j < i; ++j)
      if (fields[i] && fields[i] == fields[j]) return PolyStoreRefuse();
  }
  auto sizeIs = [](uArray* a, std::initializer_list<INT16> sizes) {
    if (!a) return true;
    for (INT16 s : sizes)
      if (a->elemSize == s) return true;
    return false;
  };
  if (!sizeIs(tris, {kPolyConnectSize, kPolyTriBytes, kPolyTriShorts, kPolyTriBits}) ||
      !sizeIs(verts, {kPolyVertSize, kPolyVertHalves, kPolyVertPacked}) ||
      !sizeIs(interps, {kPolyInterpSize, kPolyInterpUnits, kPolyInterpPacked}) ||
      !sizeIs(shades, {kPolyShadeSize, kPolyShadeUnits, kPolyShadePacked}))
    return PolyStoreRefuse();

  // The vertex count, and the bit width of packed triangles: from the
  // stored count less the 3 header elements only when the vertices are
  // stored packed, else from the count itself (as the writer takes it).
  INT32 vertexCount = verts ? verts->numElems : 0;
  if (verts && verts->elemSize == kPolyVertPacked) vertexCount -= 3;
  if (vertexCount < 0) return PolyStoreRefuse();
  const INT32 bits = PolyStoreBits(verts ? vertexCount : 0);

  PolyStoreMade made;
  // 1. Triangles, checked against the vertex count; installed after step 3.
  uArray* newTris = nullptr;
  if (tris && tris->elemSize == kPolyConnectSize) {
    if (!PolyStoreCheckOffsets(tris, vertexCount)) return FALSE;
    newTris = tris;
  } else if (tris) {
    newTris = made.Keep(0, PolyStoreReadTriangles(self, tris, vertexCount, bits));
    if (!newTris) return FALSE;
  }
  const INT32 corners = newTris ? 3 * newTris->numElems : 0;
  // 2. Vertices.
  if (verts && verts->elemSize != kPolyVertSize) {
    if (!made.Keep(1, PolyStoreReadVertices(self, verts, vertexCount))) return FALSE;
  }
  // 3. Texture pairs.
  if (interps && interps->elemSize != kPolyInterpSize) {
    const INT32* offsets = newTris ? reinterpret_cast<const INT32*>(PolyStoreBytes(newTris)) : nullptr;
    if (!made.Keep(2, PolyStoreReadInterps(self, interps, offsets, corners))) return FALSE;
  }
  // 4. Normals in a stored form.
  if (shades && shades->elemSize != kPolyShadeSize) {
    if (!made.Keep(3, PolyStoreReadNormals(self, shades))) return FALSE;
  }

  if (made.arrays[1]) PolyStoreReplace(self->hRelVerts, made.Take(1));
  if (made.arrays[2]) PolyStoreReplace(self->hInterps, made.Take(2));
  if (made.arrays[0]) PolyStoreReplace(self->hPolys, made.Take(0));
  if (made.arrays[3]) PolyStoreReplace(self->hShadeArray, made.Take(3));
  // A shade array holds one normal per vertex, or per corner with
  // normsOnPoly; any other count is rebuilt.
  if (uArray* normals = self->hShadeArray) {
    const INT32 wanted = self->normsOnPoly ? corners : vertexCount;
    if (normals->numElems != wanted) PolyStoreReplace(self->hShadeArray, nullptr);
  }
  return self->hShadeArray.get() == nullptr;
}

// Poly's operations

void Poly::Mark(spHandle* self, MarkArgs* args) {
  if (args && (args->type == mtMarkWeb || args->type == mtMarkStream))
    if (PolyStoreWrite(static_cast<Poly*>(self))) args->restart = TRUE;
  Object::Mark(self, args);
}

void Poly::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  if (!spHandle::LoadFields(self, fixup, bindList, nullptr)) return;
  auto* poly = static_cast<Poly*>(self);
  if (PolyStoreRead(poly)) UpdateVertShadeArray(poly);
}
