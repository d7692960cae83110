// Mesh storage: a seeded mesh web-marked with each set of writer options
// stores exactly the bytes of an independent reference
// (polystore_reference.py) and loads back within each form's precision;
// the triangle forms by vertex count, a flat mesh, unit-range texture
// coordinates and a downward normal; bit-packed triangles read with the
// width the writer used; the reader's refusals of arrays that cannot be
// read; saturated packing of values with no range and normals with no
// direction.
#include "core/scene/meshes/PolyStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "core/spHandleTestKit.h"
#include "scene/SceneRowsKit.h"
#include "support/ByteStream.h"

namespace {

#include "PolyStoreReference.inc"
#include "support/AddTestClasses.h"

PolyAuthoringSettings g_polyStoreSettings;

void PolyStoreTestAddClasses(spInstance* host) {
  AddTestClasses(host, {spHandleClass(), ObjectClass(), GeometryClass(), PolyClass(), uArrayClassDesc(),
                        StrTableClassDesc()});
}

std::vector<UINT8> PolyStoreFromHex(const char* hex) {
  std::vector<UINT8> out;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
    out.push_back(static_cast<UINT8>(std::stoul(std::string(hex + i, 2), nullptr, 16)));
  return out;
}

class PolyStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    LoadProgramLayouts(host_);
    PolyStoreTestAddClasses(host_);
    pool_ = NewPool();
  }
  void TearDown() override {
    SetPolyAuthoringSource(nullptr);
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }

  Pool* NewPool() {
    mmSys* mm = host_->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    if (!pool->root0) StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
    return pool;
  }
  // Every mesh has a unit with these settings.
  static void UseSettings(const PolyAuthoringSettings& settings) {
    g_polyStoreSettings = settings;
    SetPolyAuthoringSource([](Poly*, PolyAuthoringSettings* out) {
      *out = g_polyStoreSettings;
      return TRUE;
    });
  }

  uArray* Array(INT16 elemSize, INT32 count, const void* bytes) {
    uArray* a = NewArray(uArrayClassDesc(), pool_, 1, elemSize, count);
    std::memset(Bytes(a), 0, static_cast<size_t>(elemSize) * static_cast<size_t>(count));
    if (bytes) std::memcpy(Bytes(a), bytes, static_cast<size_t>(elemSize) * static_cast<size_t>(count));
    return a;
  }
  static void Set(ptr32<uArray>& field, uArray* a) {
    if (uArray* old = field) old->vtbl->Release(old);
    field = a;
  }
  // A mesh with these in-memory arrays (none for an empty vector).
  Poly* Mesh(const std::vector<REAL>& verts, const std::vector<INT32>& tris,
             const std::vector<REAL>& interps = {}, const std::vector<REAL>& shades = {}) {
    auto* p = static_cast<Poly*>(NewObject(PolyClass(), pool_));
    auto count = [](size_t n, size_t per) { return static_cast<INT32>(n / per); };
    Set(p->hRelVerts, verts.empty() ? nullptr : Array(12, count(verts.size(), 3), verts.data()));
    Set(p->hPolys, tris.empty() ? nullptr : Array(12, count(tris.size(), 3), tris.data()));
    Set(p->hInterps, interps.empty() ? nullptr : Array(8, count(interps.size(), 2), interps.data()));
    Set(p->hShadeArray, shades.empty() ? nullptr : Array(16, count(shades.size(), 4), shades.data()));
    return p;
  }
  static UINT8* Bytes(uArray* a) { return reinterpret_cast<UINT8*>(a) + sizeof(uArray); }
  static const REAL* Reals(uArray* a) { return reinterpret_cast<const REAL*>(Bytes(a)); }
  static const INT32* Ints(uArray* a) { return reinterpret_cast<const INT32*>(Bytes(a)); }
  static UINT16 Half16(uArray* a, INT32 at) {
    return static_cast<UINT16>(Bytes(a)[at] | Bytes(a)[at + 1] << 8);
  }

  static BOOL Mark(Poly* p, INT32 type = mtMarkWeb) {
    MarkArgs args{type, FALSE};
    p->vtbl->Mark(p, &args);
    return args.restart;
  }
  static INT32 Read(Poly* p, BOOL* noNormals = nullptr) {
    BOOL r = FALSE;
    const INT32 code = RaisedCode([&] { r = PolyStoreRead(p); });
    if (noNormals) *noNormals = r;
    return code;
  }
  // n vertices along x, z = 0, and one triangle over the first, second and last.
  static std::vector<REAL> Line(INT32 n) {
    std::vector<REAL> v(3 * static_cast<size_t>(n), 0.0f);
    for (INT32 i = 0; i < n; ++i) v[3 * static_cast<size_t>(i)] = static_cast<REAL>(i);
    return v;
  }

  spInstance* host_ = nullptr;
  Pool* pool_ = nullptr;
};

// Each option set stores the reference's bytes; a load in the same host
// gives the mesh back within the precision of each form.
TEST_F(PolyStoreTest, StoredBytesEqualTheReferenceAndLoadBack) {
  constexpr INT32 kV = sizeof(kPolyRefVerts) / sizeof(REAL) / 3;
  constexpr INT32 kCorners = sizeof(kPolyRefTris) / sizeof(INT32);
  const std::vector<REAL> verts(std::begin(kPolyRefVerts), std::end(kPolyRefVerts));
  const std::vector<INT32> tris(std::begin(kPolyRefTris), std::end(kPolyRefTris));
  const std::vector<REAL> interps(std::begin(kPolyRefInterps), std::end(kPolyRefInterps));
  const std::vector<REAL> shades(std::begin(kPolyRefShades), std::end(kPolyRefShades));
  for (const PolyStoreRefCase& c : kPolyRefCases) {
    SCOPED_TRACE(c.name);
    if (c.unit)
      UseSettings({c.extraCompress, {c.compressVerts, c.compressInterps, c.compressShades}});
    else
      SetPolyAuthoringSource(nullptr);
    Pool* pool = NewPool();
    std::swap(pool, pool_);
    Poly* p = Mesh(verts, tris, interps, shades);
    pool_->root4 = p;
    ByteStream out;
    MarkArgs web{mtMarkWeb, FALSE};
    ASSERT_EQ(RaisedCode([&] { pool_->vtbl->WriteToStream(pool_, &out, &web); }), exErrNone);

    const struct {
      const char* field;
      uArray* array;
      const PolyStoreRefArray& want;
    } stored[] = {{"hPolys", p->hPolys, c.tris},
                  {"hRelVerts", p->hRelVerts, c.verts},
                  {"hInterps", p->hInterps, c.interps},
                  {"hShadeArray", p->hShadeArray, c.shades}};
    for (const auto& s : stored) {
      SCOPED_TRACE(s.field);
      if (s.want.elemSize == 0) {
        EXPECT_EQ(s.array, nullptr);
        continue;
      }
      ASSERT_NE(s.array, nullptr);
      EXPECT_EQ(s.array->elemSize, s.want.elemSize);
      EXPECT_EQ(s.array->numElems, s.want.count);
      const std::vector<UINT8> want = PolyStoreFromHex(s.want.hex);
      if (want.empty()) continue;  // left in memory form; compared after the load
      ASSERT_EQ(want.size(), static_cast<size_t>(s.array->elemSize) * static_cast<size_t>(s.array->numElems));
      EXPECT_EQ(std::memcmp(Bytes(s.array), want.data(), want.size()), 0);
    }

    mmSys* mm = host_->GetMmSys();
    ByteStream in(out.bytes);
    Pool* loaded = nullptr;
    ASSERT_EQ(RaisedCode([&] { loaded = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr); }), exErrNone);
    auto* got = static_cast<Poly*>(loaded->root4.get());
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->hPolys->elemSize, 12);
    ASSERT_EQ(got->hPolys->numElems * 3, kCorners);
    EXPECT_EQ(std::memcmp(Ints(got->hPolys), kPolyRefTris, sizeof(kPolyRefTris)), 0);

    ASSERT_EQ(got->hRelVerts->elemSize, 12);
    ASSERT_EQ(got->hRelVerts->numElems, kV);
    REAL low[3], high[3];
    for (INT32 k = 0; k < 3; ++k) low[k] = high[k] = kPolyRefVerts[k];
    for (INT32 i = 0; i < 3 * kV; ++i) {
      low[i % 3] = std::fmin(low[i % 3], kPolyRefVerts[i]);
      high[i % 3] = std::fmax(high[i % 3], kPolyRefVerts[i]);
    }
    for (INT32 i = 0; i < 3 * kV; ++i) {
      // Halves keep 10 mantissa bits of each value; packed values 10 (12
      // for z) bits of the range, over a minimum and range kept as halves.
      const REAL x = kPolyRefVerts[i];
      const REAL tolerance = !c.compressVerts  ? 0.0f
                             : c.extraCompress ? (std::fabs(low[i % 3]) + (high[i % 3] - low[i % 3])) / 512
                                               : std::fabs(x) / 1024;
      EXPECT_NEAR(Reals(got->hRelVerts)[i], x, tolerance) << "vertex value " << i;
    }

    ASSERT_EQ(got->hInterps->elemSize, 8);
    ASSERT_EQ(got->hInterps->numElems, kCorners);
    REAL range[2] = {0, 0}, span[2], start[2] = {kPolyRefInterps[0], kPolyRefInterps[1]},
         end[2] = {start[0], start[1]};
    for (INT32 i = 0; i < 2 * kCorners; ++i) {
      range[i & 1] = std::fmax(range[i & 1], std::fabs(kPolyRefInterps[i]));
      start[i & 1] = std::fmin(start[i & 1], kPolyRefInterps[i]);
      end[i & 1] = std::fmax(end[i & 1], kPolyRefInterps[i]);
    }
    for (INT32 k = 0; k < 2; ++k) span[k] = end[k] - start[k];
    for (INT32 i = 0; i < 2 * kCorners; ++i) {
      const REAL s = kPolyRefInterps[i];
      const REAL tolerance = !c.compressInterps ? 0.0f
                             : c.extraCompress  ? (std::fabs(start[i & 1]) + span[i & 1]) / 512
                                               : std::fabs(s) / 1024 + std::fmax(range[i & 1], 16.0f) / 32768;
      EXPECT_NEAR(Reals(got->hInterps)[i], s, tolerance) << "texture value " << i;
    }

    if (c.extraCompress) {
      // Dropped, and rebuilt by the normal builder: one per vertex.
      ASSERT_NE(got->hShadeArray, nullptr);
      EXPECT_EQ(got->hShadeArray->numElems, kV);
    } else {
      ASSERT_NE(got->hShadeArray, nullptr);
      ASSERT_EQ(got->hShadeArray->elemSize, 16);
      ASSERT_EQ(got->hShadeArray->numElems, kV);
      for (INT32 i = 0; i < kV; ++i) {
        const REAL* want = kPolyRefShades + 4 * i;
        const REAL* n = Reals(got->hShadeArray) + 4 * i;
        if (!c.compressShades) {
          EXPECT_EQ(std::memcmp(n, want, 16), 0) << "normal " << i;
          continue;
        }
        // Unit length times 0.9, within a 9-bit step of each component.
        const REAL length = std::sqrt(want[0] * want[0] + want[1] * want[1] + want[2] * want[2]);
        for (INT32 k = 0; k < 3; ++k) {
          const REAL expected = length > 0 ? 0.9f * want[k] / length : (k == 0 ? 0.9f : 0.0f);
          EXPECT_NEAR(n[k], expected, 0.004f) << "normal " << i << " component " << k;
        }
        EXPECT_EQ(n[3], 0.0f);
      }
    }
    loaded->vtbl->Release(loaded);
    std::swap(pool, pool_);
    pool->vtbl->Release(pool);
  }
}

// Without a unit only the triangles are stored: bytes while 3V <= 256,
// UINT16 while 3V <= 65536, else as they are (and nothing is marked
// again). A plain mark leaves the mesh alone. The reader gives the offsets
// back.
TEST_F(PolyStoreTest, TriangleFormByVertexCount) {
  const struct {
    INT32 vertices;
    INT16 elemSize;
  } cases[] = {{85, 3}, {86, 6}, {21845, 6}, {21846, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vertices);
    const INT32 last = 3 * (c.vertices - 1);
    Poly* p = Mesh(Line(c.vertices), {0, 3, last, last, 0, 3});
    EXPECT_FALSE(Mark(p, mtMarkAll));
    EXPECT_EQ(p->hPolys->elemSize, 12);
    EXPECT_EQ(Mark(p), c.elemSize != 12);
    EXPECT_EQ(p->hPolys->elemSize, c.elemSize);
    EXPECT_EQ(p->hPolys->numElems, 2);
    EXPECT_EQ(p->hRelVerts->elemSize, 12);
    EXPECT_FALSE(Mark(p, mtMarkStream));  // already stored
    ASSERT_EQ(Read(p), 0);
    ASSERT_EQ(p->hPolys->elemSize, 12);
    const std::vector<INT32> want = {0, 3, last, last, 0, 3};
    EXPECT_EQ(std::vector<INT32>(Ints(p->hPolys), Ints(p->hPolys) + 6), want);
    p->vtbl->Release(p);
  }
}

// The packed triangles' bit width is the significant bits of the vertex
// count; the reader takes it from the count less the header only when the
// vertices are stored packed. 64 vertices stored unpacked need 7 bits,
// where 64 - 3 would give 6.
TEST_F(PolyStoreTest, BitPackedTrianglesReadWithTheWritersWidth) {
  const struct {
    INT32 vertices;
    BOOL packVerts;
    INT32 words;  // 1 + the stream of 6 indices
  } cases[] = {{64, FALSE, 3}, {66, FALSE, 3}, {64, TRUE, 3}, {63, FALSE, 3}, {3, TRUE, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vertices << (c.packVerts ? " packed" : " unpacked"));
    UseSettings({TRUE, {c.packVerts, FALSE, FALSE}});
    const INT32 last = 3 * (c.vertices - 1);
    const std::vector<INT32> tris = {0, 3, last, last, 6, 3};
    Poly* p = Mesh(Line(c.vertices), tris);
    EXPECT_TRUE(Mark(p));
    ASSERT_EQ(p->hPolys->elemSize, 4);
    EXPECT_EQ(p->hPolys->numElems, c.words);
    EXPECT_EQ(p->hRelVerts->elemSize, c.packVerts ? 4 : 12);
    ASSERT_EQ(Read(p), 0);
    EXPECT_EQ(std::vector<INT32>(Ints(p->hPolys), Ints(p->hPolys) + 6), tris);
    EXPECT_NEAR(Reals(p->hRelVerts)[last], static_cast<REAL>(c.vertices - 1), 0.01f * c.vertices);
    p->vtbl->Release(p);
  }
}

// A flat mesh (z = c) stores a z range of 0 and every z comes back as c;
// texture coordinates within [-1, 1] are scaled by 16; the normal
// (0, 0, -1) packs as a = 2 with the z sign bit and comes back as
// (0, 0, -0.9) with 0 after it.
TEST_F(PolyStoreTest, FlatMeshUnitTexturesAndADownwardNormal) {
  UseSettings({TRUE, {TRUE, FALSE, FALSE}});
  Poly* flat = Mesh({0, 0, 2.5f, 1, 0, 2.5f, 0, 3, 2.5f}, {0, 3, 6});
  EXPECT_TRUE(Mark(flat));
  ASSERT_EQ(flat->hRelVerts->elemSize, 4);
  EXPECT_EQ(Half16(flat->hRelVerts, 4), 0);        // sz
  EXPECT_EQ(Half16(flat->hRelVerts, 10), 0x4100);  // mz = 2.5
  ASSERT_EQ(Read(flat), 0);
  for (INT32 i = 0; i < 3; ++i) EXPECT_EQ(Reals(flat->hRelVerts)[3 * i + 2], 2.5f);
  EXPECT_NEAR(Reals(flat->hRelVerts)[7], 3.0f, 3.0f / 512);

  UseSettings({FALSE, {FALSE, TRUE, TRUE}});
  Poly* p = Mesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 3, 6}, {-1, 1, 0.5f, -0.25f, 0, 0},
                 {0, 0, -1, 1, 0, 0, -1, 1, 0, 0, -1, 1});
  EXPECT_TRUE(Mark(p));
  ASSERT_EQ(p->hInterps->elemSize, 4);
  EXPECT_EQ(p->hInterps->numElems, 4);
  EXPECT_EQ(Half16(p->hInterps, 0), 0x4C00);  // 16
  EXPECT_EQ(Half16(p->hInterps, 2), 0x4C00);
  ASSERT_EQ(p->hShadeArray->elemSize, 3);
  EXPECT_EQ(Bytes(p->hShadeArray)[0], 0x88);
  EXPECT_EQ(Bytes(p->hShadeArray)[1], 0);
  EXPECT_EQ(Bytes(p->hShadeArray)[2], 0);
  ASSERT_EQ(Read(p), 0);
  const REAL want[6] = {-1, 1, 0.5f, -0.25f, 0, 0};
  for (INT32 i = 0; i < 6; ++i) EXPECT_EQ(Reals(p->hInterps)[i], want[i]) << i;
  const REAL* n = Reals(p->hShadeArray);
  EXPECT_EQ(n[0], 0.0f);
  EXPECT_EQ(n[1], 0.0f);
  EXPECT_FLOAT_EQ(n[2], -0.9f);
  EXPECT_EQ(n[3], 0.0f);
  flat->vtbl->Release(flat);
  p->vtbl->Release(p);
}

// Values without a range and normals without a direction pack as the
// bottom of their ranges: texture pairs all alike come back as they were,
// a normal without a direction (not-a-number, infinite or zero) as the x
// axis.
TEST_F(PolyStoreTest, PackingSaturates) {
  UseSettings({TRUE, {FALSE, TRUE, FALSE}});
  Poly* p = Mesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 3, 6}, {0.75f, -3, 0.75f, -3, 0.75f, -3});
  EXPECT_TRUE(Mark(p));
  ASSERT_EQ(p->hInterps->elemSize, 3);
  for (INT32 i = 9; i < 18; ++i) EXPECT_EQ(Bytes(p->hInterps)[i], 0) << i;
  ASSERT_EQ(Read(p), 0);
  for (INT32 i = 0; i < 6; ++i) EXPECT_EQ(Reals(p->hInterps)[i], i % 2 ? -3.0f : 0.75f) << i;

  UseSettings({FALSE, {FALSE, FALSE, TRUE}});
  const REAL nan = std::nanf("");
  const REAL inf = INFINITY;
  Poly* q = Mesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 3, 6}, {}, {nan, nan, nan, 1, 0, 0, 0, 1, inf, -2, 0, 1});
  EXPECT_TRUE(Mark(q));
  ASSERT_EQ(q->hShadeArray->elemSize, 3);
  const UINT8 want[9] = {};
  EXPECT_EQ(std::memcmp(Bytes(q->hShadeArray), want, 9), 0);
  p->vtbl->Release(p);
  q->vtbl->Release(q);
}

// A mesh keeps its stored forms after a mark: a later mark that also
// compresses the texture pairs still counts the triangles stored before.
TEST_F(PolyStoreTest, AStoredMeshMarkedAgainKeepsItsTexturePairs) {
  for (BOOL extended : {FALSE, TRUE}) {
    SCOPED_TRACE(extended);
    UseSettings({extended, {FALSE, FALSE, FALSE}});
    Poly* p = Mesh(Line(4), {0, 3, 6, 6, 3, 9}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    EXPECT_TRUE(Mark(p));
    EXPECT_NE(p->hPolys->elemSize, 12);
    // Until it is loaded again the stored mesh has no triangles to draw or
    // cast rays against (its arrays are not read as the memory form).
    EXPECT_EQ(p->NumPolys(), 0);
    UseSettings({extended, {FALSE, TRUE, FALSE}});
    EXPECT_TRUE(Mark(p));
    EXPECT_EQ(p->hInterps->numElems, extended ? 9 : 7);
    ASSERT_EQ(Read(p), 0);
    ASSERT_EQ(p->hInterps->numElems, 6);
    for (INT32 i = 0; i < 12; ++i) EXPECT_NEAR(Reals(p->hInterps)[i], static_cast<REAL>(i), 0.02f) << i;
    p->vtbl->Release(p);
  }
}

// Arrays the reader cannot read are refused with 12 and leave the mesh as
// it was; a shade array of the wrong count is dropped for the builder, and
// per-corner 3-byte texture entries are read as far as the array holds them.
TEST_F(PolyStoreTest, StoredArraysAreChecked) {
  enum Field { kTris, kVerts, kInterps, kShades };
  auto le32 = [](UINT32 v) {
    return std::vector<UINT8>{UINT8(v), UINT8(v >> 8), UINT8(v >> 16), UINT8(v >> 24)};
  };
  std::vector<UINT8> bitsTooMany = le32(7);  // 21 indices of 3 bits: 63 bits, the array has 32
  bitsTooMany.resize(8, 0);
  const struct Row {
    const char* name;
    Field field;
    INT16 elemSize;
    INT32 count;
    std::vector<UINT8> bytes;
    INT32 code;
  } rows[] = {
      {"triangles of 5 bytes", kTris, 5, 3, {}, 12},
      {"vertices of 8 bytes", kVerts, 8, 4, {}, 12},
      {"texture pairs of 12 bytes", kInterps, 12, 3, {}, 12},
      {"normals of 4 bytes", kShades, 4, 4, {}, 12},
      {"offset not a multiple of 3", kTris, 12, 1, {0, 0, 0, 0, 4, 0, 0, 0, 6, 0, 0, 0}, 12},
      {"byte offset of the fifth vertex", kTris, 3, 1, {0, 3, 12}, 12},
      {"negative offset", kTris, 12, 1, {0, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 6, 0, 0, 0}, 12},
      {"UINT16 offsets", kTris, 6, 1, {0, 0, 3, 0, 9, 0}, 0},
      {"bit-packed count beyond its words", kTris, 4, 2, bitsTooMany, 12},
      {"bit-packed negative count", kTris, 4, 2, le32(0x80000000u), 12},
      {"bit-packed without its count", kTris, 4, 0, {}, 12},
      {"packed vertices without their header", kVerts, 4, 2, {}, 12},
      {"unit texture pairs without their header", kInterps, 4, 0, {}, 12},
      {"3-byte texture pairs without their header", kInterps, 3, 2, {}, 12},
      {"per-vertex texture entry missing", kInterps, 3, 5, {0}, 12},
      {"texture entries mode 2", kInterps, 3, 7, {2}, 12},
      {"normal naming component 3", kShades, 3, 4, {0x0C}, 12},
      {"per-corner texture entries cut short", kInterps, 3, 4, {1}, 0},
      {"normals of another count", kShades, 16, 3, {}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Four vertices, two triangles over them.
    Poly* p = Mesh(Line(4), {0, 3, 6, 6, 3, 9});
    std::vector<UINT8> bytes(static_cast<size_t>(r.elemSize) * static_cast<size_t>(r.count), 0);
    if (!r.bytes.empty() && !bytes.empty())
      std::memcpy(bytes.data(), r.bytes.data(), std::min(bytes.size(), r.bytes.size()));
    uArray* a = Array(r.elemSize, r.count, bytes.data());
    ptr32<uArray>* fields[] = {&p->hPolys, &p->hRelVerts, &p->hInterps, &p->hShadeArray};
    Set(*fields[r.field], a);
    const INT32 blocks = BlocksOf(pool_);
    const uArray* before[4] = {p->hPolys, p->hRelVerts, p->hInterps, p->hShadeArray};
    BOOL noNormals = FALSE;
    EXPECT_EQ(Read(p, &noNormals), r.code);
    if (r.code) {
      EXPECT_EQ(BlocksOf(pool_), blocks);
      for (INT32 i = 0; i < 4; ++i) EXPECT_EQ(fields[i]->get(), before[i]) << i;
    }
    if (r.field == kShades && r.code == exErrNone) {
      EXPECT_TRUE(noNormals);
      EXPECT_EQ(p->hShadeArray, nullptr);
    }
    if (r.field == kInterps && r.code == exErrNone) {
      EXPECT_EQ(p->hInterps->numElems, 1);
    }
    p->vtbl->Release(p);
  }

  // One array in two fields.
  Poly* p = Mesh(Line(4), {0, 3, 6});
  uArray* shared = p->hRelVerts;
  shared->vtbl->AddRef(shared);
  Set(p->hShadeArray, shared);
  EXPECT_EQ(Read(p), 12);
  p->vtbl->Release(p);
}

}  // namespace
