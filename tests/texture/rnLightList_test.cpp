// The light list and sphere-map light maps: the list's blocks, shaded maps
// of 8, 16 and 32 bits against maps computed from the shading rules in
// single precision (spheremap_reference.py), the coordinate mappings and
// the documented cases as a table, maps of other sizes and padded rows, the
// count kept per frame while the array moves, and conversions that
// saturate instead of wrapping.
#include "core/texture/rnLightList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/uArray.h"
#include "core/texture/rnTexMap.h"

namespace {

struct SphereRefDepth {
  UINT32 crc;
  UINT32 samples[8];
};
struct SphereRefCase {
  const char* name;
  SphereRefDepth depths[3];  // 8, 16, 32 bits
};
struct SphereRefSize {
  INT32 width, height, rowBytes;
  UINT32 crc;
};
#include "SphereMapReference.inc"

UINT32 LightListCrc32(const UINT8* data, size_t n) {
  UINT32 crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

rnLightRecord Light(UINT32 flags, REAL brightness, REAL falloff, REAL noFalloff, REAL x, REAL y, REAL z,
                    REAL dx = 0, REAL dy = 0, REAL dz = 1) {
  rnLightRecord r{};
  r.flags = flags;
  r.brightness = brightness;
  r.falloff = falloff;
  r.noFalloff = noFalloff;
  r.pos[0] = x;
  r.pos[1] = y;
  r.pos[2] = z;
  r.dir[0] = dx;
  r.dir[1] = dy;
  r.dir[2] = dz;
  return r;
}

// The reference cases' inputs, in the order of SphereMapReference.inc.
struct LightListRefInput {
  REAL ka, kd, ks, roughness;
  bool colourRamp;
  REAL pos[3];
  std::vector<rnLightRecord> lights;
};
std::vector<LightListRefInput> LightListRefInputs() {
  const rnLightRecord far = Light(0, 1.0f, 0, 0, 1.0f, 2.0f, -2.0f, 0.0f, 0.6f, 0.8f);
  return {
      {0.25f, 0.7f, 0.6f, 48.0f, false, {0, 0, 0}, {}},
      {0.1f,
       0.7f,
       0.6f,
       48.0f,
       false,
       {0, 0, 0},
       {Light(0, 1.0f, 0, 0, 0.2f, -0.3f, 0.4f, 0.0f, 0.6f, 0.8f)}},
      {0.1f, 0.7f, 0.6f, 48.0f, false, {0, 0, 0}, {far}},
      {0.1f, 0.7f, 0.6f, 48.0f, false, {0, 0, 0}, {Light(rnlFalloff, 1.2f, 0.25f, 1.0f, 1.0f, 2.0f, -2.0f)}},
      {0.1f,
       0.7f,
       0.6f,
       48.0f,
       false,
       {0, 0, 0},
       {Light(rnlFalloff | rnlFalloffBeyond, 1.2f, 0.25f, 1.0f, 1.0f, 2.0f, -2.0f)}},
      {0.05f,
       0.8f,
       0.5f,
       48.0f,
       false,
       {0.5f, -0.5f, 1.0f},
       {Light(0, 0.7f, 0, 0, -3.0f, -1.0f, -2.5f), Light(rnlFalloff, 2.0f, 0.1f, 0, 2.5f, 2.0f, -1.0f),
        Light(0, 1.0f, 0, 0, 0.6f, -0.2f, 1.3f, 0.6f, 0.0f, 0.8f)}},
      {0.1f, 0.6f, 0.9f, 1.0f, false, {0, 0, 0}, {Light(0, 1.0f, 0, 0, -2.0f, 1.0f, -3.0f)}},
      {0.2f, 0.7f, 0.6f, 48.0f, true, {0, 0, 0}, {Light(0, 0.9f, 0, 0, -1.5f, -2.5f, -2.0f)}},
  };
}

class LightListTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    pool_->vtbl->AddRef(pool_);
    spClassTable* t = host_->GetSpClassTable();
    t->Ops()->InitAuthoringClasses(t);
    list_ = NewLightList(pool_);
    ASSERT_NE(list_, nullptr);
    SetAttrs(0.1f, 0.7f, 0.6f, 48.0f, false);
  }
  void TearDown() override {
    for (rnTexMap* map : maps_) map->Ops()->Release(map);
    if (list_) FreeLightList(list_);
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }

  void SetAttrs(REAL ka, REAL kd, REAL ks, REAL roughness, bool colourRamp) {
    std::memset(&attrs_, 0, sizeof attrs_);
    attrs_.ka = ka;
    attrs_.kd = kd;
    attrs_.ks = ks;
    attrs_.roughness = roughness;
    for (INT32 i = 0; i < 256; ++i) {
      const auto b = static_cast<UINT8>(i);
      attrs_.ramp[i] = colourRamp
                           ? ctIndexColor{b, static_cast<UINT8>(255 - i), static_cast<UINT8>((i * 7) & 255),
                                          static_cast<UINT8>(i >> 4)}
                           : ctIndexColor{b, b, b, static_cast<UINT8>((i >> 4) & 15)};
    }
  }
  void Bind(const rnLightRecord& light) {
    uArray* lights = list_->lights;
    list_->lights = lights->Ops()->AddElems(lights, &light, 1, nullptr);
  }
  rnTexMap* Map(INT32 width, INT32 height, INT32 bits) {
    rnTexMap* map = NewTexMap(pool_, width, height, bits);
    EXPECT_NE(map, nullptr);
    maps_.push_back(map);
    return map;
  }
  void Shade(rnTexMap* map, const REAL pos[3] = nullptr, BOOL convert = TRUE) {
    static const REAL origin[3] = {0, 0, 0};
    ShadeSphereMap(list_, map, &attrs_, pos ? pos : origin, convert);
  }
  // Texel (u, v) as an integer of its bytes.
  static UINT32 Texel(rnTexMap* map, INT32 u, INT32 v) {
    const INT32 bytes = map->txDepth / 8;
    UINT32 t = 0;
    std::memcpy(&t, map->Data() + v * map->txRowBytes + u * bytes, static_cast<size_t>(bytes));
    return t;
  }

  spInstance* host_ = nullptr;
  Pool* pool_ = nullptr;
  rnLightList* list_ = nullptr;
  mdMaterialAttrs attrs_{};
  std::vector<rnTexMap*> maps_;
};

TEST_F(LightListTest, ListBlocksAndTheirRelease) {
  EXPECT_EQ(BlockHeader(list_)->tag, kLightListTag);
  EXPECT_EQ(BlockHeader(list_)->size, 32u);
  uArray* lights = list_->lights;
  ASSERT_NE(lights, nullptr);
  EXPECT_EQ(PoolOf(lights), pool_);
  EXPECT_EQ(lights->GetNumElements(), 0);
  EXPECT_EQ(lights->GetElemSize(), 56);
  EXPECT_EQ(lights->elemAlloc, kLightListRoom);
  EXPECT_EQ(list_->dirs.get(), nullptr);

  // The direction table comes with the first shading, even without a map.
  Shade(nullptr);
  const REAL* dirs = list_->dirs;
  ASSERT_NE(dirs, nullptr);
  EXPECT_EQ(BlockHeader(dirs)->tag, kLightDirTag);
  EXPECT_EQ(BlockHeader(dirs)->size, kSphereMapDirBytes);
  // Entry v × 128 + u holds the direction of (u / 128, v / 128).
  REAL expect[3];
  SphereMapDirection(5.0f / 128, 77.0f / 128, expect, FALSE);
  EXPECT_EQ(std::memcmp(dirs + 3 * (77 * 128 + 5), expect, sizeof expect), 0);

  FreeLightList(list_);
  list_ = nullptr;
  EXPECT_EQ(FindLiveBlockHolding(pool_->heap, dirs), nullptr);
}

TEST_F(LightListTest, NewListNeedsTheArrayClass) {
  spInstance* bare = spInstance::Create();
  ASSERT_TRUE(bare->Init());
  mmSys* mm = bare->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  pool->vtbl->AddRef(pool);
  EXPECT_EQ(NewLightList(pool), nullptr);
  EXPECT_EQ(NewLightList(nullptr), nullptr);
  pool->vtbl->Release(pool);
  bare->vtbl->Release(bare);
}

TEST_F(LightListTest, ShadedMapsMatchTheReference) {
  const std::vector<LightListRefInput> inputs = LightListRefInputs();
  ASSERT_EQ(inputs.size(), std::size(kSphereRefCases));
  for (size_t c = 0; c < inputs.size(); ++c) {
    const LightListRefInput& in = inputs[c];
    ClearLightList(list_);
    for (const rnLightRecord& light : in.lights) Bind(light);
    SetAttrs(in.ka, in.kd, in.ks, in.roughness, in.colourRamp);
    const INT32 depths[3] = {8, 16, 32};
    for (INT32 d = 0; d < 3; ++d) {
      SCOPED_TRACE(testing::Message() << kSphereRefCases[c].name << " at " << depths[d] << " bits");
      rnTexMap* map = Map(128, 128, depths[d]);
      Shade(map, in.pos);
      const SphereRefDepth& ref = kSphereRefCases[c].depths[d];
      for (INT32 s = 0; s < 8; ++s)
        EXPECT_EQ(Texel(map, kSphereRefSamples[s][0], kSphereRefSamples[s][1]), ref.samples[s])
            << "texel " << kSphereRefSamples[s][0] << ", " << kSphereRefSamples[s][1];
      EXPECT_EQ(LightListCrc32(map->Data(), 128u * static_cast<UINT32>(map->txRowBytes)), ref.crc);
    }
  }
}

TEST(SphereMapMapping, DocumentedCoordinatesAndDirections) {
  struct CoordsCase {
    REAL dir[3];
    BOOL mode;
    REAL u, v;
  };
  const CoordsCase coords[] = {
      {{0, 0, 1}, FALSE, 0.5f, 0.5f},
      {{0, 0, 1}, TRUE, 0.5f, 0.5f},
      {{1, 0, 0}, FALSE, 0.0556f, 0.5f},
      {{-1, 1, 0}, FALSE, 0.9444f, 0.9444f},
  };
  for (const CoordsCase& c : coords) {
    REAL out[2];
    SphereMapCoords(c.dir, out, c.mode);
    EXPECT_NEAR(out[0], c.u, 1e-4f);
    EXPECT_NEAR(out[1], c.v, 1e-4f);
  }
  struct DirCase {
    REAL u, v;
    BOOL mode;
    REAL dir[3];
  };
  const DirCase dirs[] = {
      {0.5f, 0.5f, FALSE, {0, 0, 1}},
      {0.0f, 0.0f, FALSE, {1.05f, -1.05f, 0}},  // outside the unit disc: z is 0
      {0.5f, 0.5f, TRUE, {0, 0, 1}},
      {0.0f, 1.0f, TRUE, {1.25f, 1.25f, 0}},
  };
  for (const DirCase& c : dirs) {
    REAL out[3];
    SphereMapDirection(c.u, c.v, out, c.mode);
    for (INT32 i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.dir[i], 1e-6f);
  }
}

TEST_F(LightListTest, DocumentedShadingCases) {
  const rnLightRecord light = Light(0, 1.0f, 0, 0, 0.0f, 0.0f, -3.0f);
  struct Case {
    const char* what;
    REAL ka, ks;
    std::vector<rnLightRecord> lights;
    UINT32 lit;  // every index byte, or kUnlit: ka × 255
  };
  constexpr UINT32 kUnlit = 0x100;
  const Case cases[] = {
      {"empty list, ka 0.5", 0.5f, 0.6f, {}, 127},
      {"ka 1 with lights", 1.0f, 0.6f, {light, light}, 255},
      {"ks 0 adds nothing", 0.2f, 0.0f, {light}, kUnlit},
      {"beyond the fade-out", 0.2f, 0.6f, {Light(rnlFalloff, 1.0f, 1.0f / 3, 0, 0.0f, 0.0f, -3.0f)}, kUnlit},
      {"beyond the fade-out, no-falloff distance",
       0.2f,
       0.6f,
       {Light(rnlFalloff | rnlFalloffBeyond, 1.0f, 0.5f, 1.0f, 0.0f, 0.0f, -3.0f)},
       kUnlit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLightList(list_);
    for (const rnLightRecord& l : c.lights) Bind(l);
    SetAttrs(c.ka, 0.7f, c.ks, 48.0f, false);
    rnTexMap* map = Map(128, 128, 8);
    Shade(map, nullptr, FALSE);
    const UINT32 level = c.lit == kUnlit ? static_cast<UINT32>(c.ka * 255) : c.lit;
    INT32 others = 0;
    for (INT32 i = 0; i < 128 * 128; ++i) others += map->Data()[i] != level;
    EXPECT_EQ(others, 0);
  }
  // A lit map with the same light does change: the cases above are not void.
  ClearLightList(list_);
  Bind(light);
  SetAttrs(0.2f, 0.7f, 0.6f, 48.0f, false);
  rnTexMap* lit = Map(128, 128, 8);
  Shade(lit, nullptr, FALSE);
  EXPECT_NE(Texel(lit, 64, 64), 51u);
}

TEST_F(LightListTest, RampColoursByDepth) {
  SetAttrs(0.5f, 0.7f, 0.6f, 48.0f, false);
  for (ctIndexColor& e : attrs_.ramp) e = {0, 0, 0, 0};
  attrs_.ramp[127] = {255, 0, 0, 9};
  rnTexMap* m16 = Map(128, 128, 16);
  rnTexMap* m32 = Map(128, 128, 32);
  rnTexMap* m8 = Map(128, 128, 8);
  Shade(m16);
  Shade(m32);
  Shade(m8);
  EXPECT_EQ(Texel(m16, 3, 90), 0x7C00u);
  // Bytes B, G, R from the ramp; the fourth keeps the ambient fill.
  EXPECT_EQ(Texel(m32, 3, 90), 0x7FFF0000u);
  // An 8-bit map keeps its indices.
  EXPECT_EQ(Texel(m8, 3, 90), 127u);
  // Without convert, a 16-bit map keeps the index in its low byte.
  Shade(m16, nullptr, FALSE);
  EXPECT_EQ(Texel(m16, 3, 90), 0x7F7Fu);
}

TEST_F(LightListTest, LightsBoundAfterAShadingWaitForTheNextClear) {
  const rnLightRecord light = Light(0, 1.0f, 0, 0, 0.0f, 0.0f, -3.0f);
  rnTexMap* unlit = Map(128, 128, 8);
  rnTexMap* first = Map(128, 128, 8);
  rnTexMap* later = Map(128, 128, 8);
  Shade(unlit, nullptr, FALSE);
  // Enough lights that the array grows and moves.
  uArray* before = list_->lights;
  for (INT32 i = 0; i < 40; ++i) Bind(light);
  EXPECT_NE(list_->lights.get(), before);
  Shade(first, nullptr, FALSE);
  EXPECT_EQ(std::memcmp(first->Data(), unlit->Data(), 128 * 128), 0);

  ClearLightList(list_);
  Bind(light);
  Shade(later, nullptr, FALSE);
  EXPECT_NE(std::memcmp(later->Data(), unlit->Data(), 128 * 128), 0);
}

// A map of any size: texel (u, v) takes the direction of its own sphere
// coordinate (u / width, v / height), as the script's maps; a size that
// divides 128 reads the 128 x 128 map's texel at the same coordinate.
TEST_F(LightListTest, OtherSizesTakeTheirOwnCoordinatesDirections) {
  Bind(Light(0, 1.0f, 0, 0, -1.5f, -2.5f, -2.0f));
  rnTexMap* full = Map(128, 128, 8);
  Shade(full, nullptr, FALSE);
  for (const SphereRefSize& ref : kSphereRefSizes) {
    SCOPED_TRACE(testing::Message() << ref.width << " x " << ref.height);
    rnTexMap* map = Map(ref.width, ref.height, 8);
    Shade(map, nullptr, FALSE);
    ASSERT_EQ(map->txRowBytes, ref.rowBytes);
    EXPECT_EQ(LightListCrc32(map->Data(), static_cast<size_t>(ref.height) * ref.rowBytes), ref.crc);
    // Where a texel's coordinate is one of the 128 x 128 map's, both agree.
    for (INT32 v = 0; v < ref.height; ++v)
      for (INT32 u = 0; u < ref.width; ++u)
        if (u * 128 % ref.width == 0 && v * 128 % ref.height == 0)
          ASSERT_EQ(Texel(map, u, v), Texel(full, u * 128 / ref.width, v * 128 / ref.height))
              << u << ", " << v;
  }
}

TEST_F(LightListTest, OtherDepthsAndMissingMapsAreLeftAlone) {
  Bind(Light(0, 1.0f, 0, 0, 0.0f, 0.0f, -3.0f));
  SetAttrs(0.5f, 0.7f, 0.6f, 48.0f, false);
  rnTexMap* odd = Map(16, 16, 24);
  std::memset(odd->Data(), 0xA5, static_cast<size_t>(odd->txRowBytes) * 16);
  Shade(odd);
  for (INT32 i = 0; i < odd->txRowBytes * 16; ++i) ASSERT_EQ(odd->Data()[i], 0xA5);
  Shade(nullptr);
  ShadeSphereMap(list_, nullptr, nullptr, nullptr, TRUE);
  ShadeSphereMap(nullptr, odd, &attrs_, nullptr, TRUE);
  // A header whose rows do not fit its block is not written.
  rnTexMap* lying = Map(8, 8, 8);
  std::memset(lying->Data(), 0, 64);
  lying->txHeight = 200;
  Shade(lying);
  lying->txHeight = 8;
  EXPECT_NE(lying->Data()[0], 127);
}

TEST_F(LightListTest, ConversionsSaturate) {
  struct Case {
    REAL ka;
    UINT8 level;
  };
  const Case cases[] = {{1.5f, 255}, {-0.5f, 0}, {std::numeric_limits<REAL>::quiet_NaN(), 0}, {1e30f, 255}};
  for (const Case& c : cases) {
    SetAttrs(c.ka, 0.7f, 0.6f, 48.0f, false);
    rnTexMap* map = Map(4, 4, 8);
    Shade(map, nullptr, FALSE);
    EXPECT_EQ(map->Data()[5], c.level) << c.ka;
  }
  // Highlight entries of 255 × 258 = 65790 stay that, not 254 in 16 bits:
  // every texel the highlight reaches is 255, the others keep the ambient.
  ClearLightList(list_);
  Bind(Light(0, 258.0f, 0, 0, 0.0f, 0.0f, -3.0f));
  SetAttrs(0.0f, 1e-7f, 1.0f, 0.0f, false);
  rnTexMap* map = Map(128, 128, 8);
  Shade(map, nullptr, FALSE);
  const REAL* dirs = list_->dirs;
  INT32 wrong = 0;
  for (INT32 i = 0; i < 128 * 128; ++i) {
    // A light on the axis behind pos: D and H are (0, 0, 1).
    const UINT8 expect = dirs[3 * i + 2] > 0 ? 255 : 0;
    wrong += map->Data()[i] != expect;
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
