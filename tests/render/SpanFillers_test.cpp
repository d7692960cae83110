// The span, line and edge fillers against span_fill_reference.py's rows
// (pixels, cell infos and depths after each run), and the fill-mode
// selection: the table row by row, the style override, the fallbacks for
// missing or unusable maps, the vertex requests, the batch state, the
// tinted blend table's rebuilds and the software component's variant.
#include "core/render/SpanFillers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/render/SelectSpanFiller.h"
#include "core/render/rnInfoBuffer.h"
#include "core/texture/rnTexMap.h"
#include "support/LowVector.h"

namespace {

struct ReferenceMap {
  INT32 hshift, vshift;
  UINT32 texels[64];
  UINT8 side[64];
  INT32 hasSide;
  INT32 offsetS[4], offsetT[4];
};

struct ReferenceCase {
  const char* filler;
  INT32 line, len, step, across, rows, width, origin;
  UINT32 info;
  INT32 count;
  REAL values[16], grads[16];
  INT32 channel;
  UINT32 color;
  INT32 map0, map1, player;
  UINT8 pass[16];
  UINT32 frameIn[48];
  REAL depthIn[48];
  UINT32 frameOut[48];
  UINT32 infoOut[48];
  REAL depthOut[48];
};

#include "render/SpanFillReference.inc"

UINT32 Bits(REAL x) {
  UINT32 b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// The tables and maps of the reference, in low memory as the span records
// point at them through 32-bit words.
struct ReferenceTables {
  LowVector<UINT8> light = LowVector<UINT8>(65536);
  LowVector<UINT8> tinted = LowVector<UINT8>(262144);
  LowVector<UINT8> plain = LowVector<UINT8>(262144);
  LowVector<INT16> bump = LowVector<INT16>(512);
  LowVector<UINT8> coverage = LowVector<UINT8>(8192);
  LowVector<UINT8> pass = LowVector<UINT8>(64);
  std::vector<LowVector<UINT32>> texels;
  std::vector<LowVector<UINT8>> sides;

  ReferenceTables() {
    BuildLightTable(light.data());
    BuildBlendTable(tinted.data(), kReferenceTintAlpha, kReferenceTint);
    BuildBlendTable(plain.data(), 255, FALSE);
    std::memcpy(bump.data(), kReferenceBump, sizeof kReferenceBump);
    // The fillers read the middle row (slope 0) only.
    std::memcpy(coverage.data() + 4096, kReferenceCoverage, sizeof kReferenceCoverage);
    for (const ReferenceMap& m : kReferenceMaps) {
      const size_t n = size_t{1} << (m.hshift + m.vshift);
      texels.emplace_back(m.texels, m.texels + n);
      sides.emplace_back(m.side, m.side + n);
    }
  }
  MapLevel Level(INT32 k) const {
    MapLevel l{};
    if (k < 0) return l;
    const ReferenceMap& m = kReferenceMaps[k];
    l.vShift = m.hshift + m.vshift - 6;
    l.hShift = m.hshift;
    l.rowMask = ((1u << m.vshift) - 1) << m.hshift;
    l.columnMask = (1u << m.hshift) - 1;
    l.tileShift = m.hshift - m.vshift + 8;
    l.texels = texels[k].data();
    if (m.hasSide) l.sidePlane = sides[k].data();
    for (int i = 0; i < 4; ++i) {
      l.offsetS[i] = m.offsetS[i];
      l.offsetT[i] = m.offsetT[i];
    }
    return l;
  }
};

template <class Cell>
using AnyLineFiller = LineFiller<Cell>;

template <class Cell>
AnyLineFiller<Cell> LineFillerNamed(const std::string& name) {
  if (name == "FillLine") return FillLine<Cell>;
  if (name == "FillLineSmooth") return FillLineSmooth<Cell>;
  if (name == "FillOutline") return FillOutline<Cell>;
  if (name == "FillOutlineSmooth") return FillOutlineSmooth<Cell>;
  if (name == "FillEdgeSmooth") return FillEdgeSmooth<Cell>;
  return nullptr;
}

FillerId FillerNamed(const std::string& name) {
  for (int i = 1; i < kFillerCount; ++i)
    if (name == FillerName(static_cast<FillerId>(i))) return static_cast<FillerId>(i);
  return FillerId::None;
}

template <class Cell>
void RunCase(const ReferenceTables& tables, const ReferenceCase& c) {
  SCOPED_TRACE(std::string(c.filler) + (c.player ? " (depth cells)" : "") + " step " +
               std::to_string(c.step));
  const INT32 total = c.rows * c.width;
  std::vector<UINT32> frame(c.frameIn, c.frameIn + total);
  std::vector<Cell> cells(total);
  for (INT32 i = 0; i < total; ++i) StoreCell(cells[i], 0, c.depthIn[i]);
  LowVector<MapLevel> levels(3);
  levels[0] = tables.Level(c.map0);
  levels[1] = tables.Level(c.map1);
  LowVector<UINT8>& pass = const_cast<LowVector<UINT8>&>(tables.pass);
  std::memcpy(pass.data(), c.pass, sizeof c.pass);
  LowVector<SpanShared> shared(1);
  shared[0].blendTinted = tables.tinted.data();
  shared[0].lightTable = tables.light.data();
  shared[0].bumpTable = tables.bump.data();
  shared[0].lineTable = tables.coverage.data();
  shared[0].blendSecond = c.line ? tables.plain.data() : nullptr;
  shared[0].passMask = pass.data();
  if (c.line) {
    LineStart start{};
    std::memcpy(start.values, c.values, sizeof start.values);
    start.count = c.count;
    start.color = c.color;
    AnyLineFiller<Cell> filler = LineFillerNamed<Cell>(c.filler);
    ASSERT_NE(filler, nullptr);
    filler(c.len, c.step, c.across, c.info, shared.data(), frame.data() + c.origin, cells.data() + c.origin,
           levels.data(), &start, c.grads);
  } else {
    SpanStart start{};
    std::memcpy(start.values, c.values, sizeof start.values);
    start.styleChannel = c.channel;
    start.color = c.color;
    start.count = c.count;
    const FillerId id = FillerNamed(c.filler);
    ASSERT_NE(id, FillerId::None);
    SpanFiller<Cell> filler = SpanFillerOf<Cell>(id);
    ASSERT_NE(filler, nullptr);
    filler(c.len, c.step, c.info, shared.data(), frame.data() + c.origin, cells.data() + c.origin,
           levels.data(), &start, c.grads);
  }
  for (INT32 i = 0; i < total; ++i) {
    EXPECT_EQ(frame[i], c.frameOut[i]) << "pixel " << i;
    EXPECT_EQ(Bits(cells[i].depth), Bits(c.depthOut[i])) << "depth " << i;
    if constexpr (std::is_same_v<Cell, rnInfoCell>) {
      EXPECT_EQ(cells[i].info, c.infoOut[i]) << "info " << i;
    }
  }
}

TEST(SpanFillers, EveryFillerMatchesTheReferenceRows) {
  const ReferenceTables tables;
  std::vector<bool> reached(kFillerCount);
  for (const ReferenceCase& c : kReferenceCases) {
    if (c.player) {
      RunCase<rnDepthCell>(tables, c);
    } else {
      RunCase<rnInfoCell>(tables, c);
    }
    if (!c.line) reached[static_cast<int>(FillerNamed(c.filler))] = true;
  }
  for (int i = 1; i < kFillerCount; ++i) EXPECT_TRUE(reached[i]) << FillerName(static_cast<FillerId>(i));
}

// The rows the reference picks for the edge cases, checked by eye here too.
TEST(SpanFillers, EdgeCasesOfTheReference) {
  const ReferenceTables tables;
  int seen = 0;
  for (const ReferenceCase& c : kReferenceCases) {
    const std::string name = c.filler;
    if (name == "FillFlat" && c.color == 0x80FFFFFF && c.count == 5) {
      // Intensity 1.0: 255 x 255 >> 8 = 254 in every channel, alpha kept.
      for (INT32 i = 0; i < c.len; ++i) EXPECT_EQ(c.frameOut[i], 0x80FEFEFEu);
      ++seen;
    }
    if (name == "FillFlat" && c.count == 1) {
      for (INT32 i = 0; i < c.len; ++i) EXPECT_EQ(c.frameOut[i], 0x80FEFEFEu);
      ++seen;
    }
    if ((name == "FillMaskMap" || name == "FillMaskMapAlpha" || name == "FillMaskSphereMap") && c.len == 8 &&
        c.values[0] == 1.0f) {
      // Texels 3 and 4 of map 0 are 0x00000000 and 0xFF000000: pixel and
      // depth stay; texels 0 to 2 are drawn nearer than every cell.
      for (INT32 i : {3, 4}) {
        EXPECT_EQ(c.frameOut[i], c.frameIn[i]);
        EXPECT_EQ(Bits(c.depthOut[i]), Bits(c.depthIn[i]));
      }
      for (INT32 i : {0, 1, 2}) EXPECT_EQ(c.depthOut[i], 1.0f);
      ++seen;
    }
    if (name == "FillEnvFlatAlpha" && c.len == 16 && c.count == 8) {
      // Side bytes 5, 0, 255, 128 along the row: the zero leaves the pixel.
      for (INT32 i = 1; i < 16; i += 4) EXPECT_EQ(c.frameOut[i], c.frameIn[i]);
      for (INT32 i = 0; i < 16; i += 4) EXPECT_NE(c.frameOut[i], c.frameIn[i]);
      ++seen;
    }
    if (name == "FillSphereShadeAlpha" && c.len == 16) {
      // Tile side bytes 5, 0, 255, 128: 0 leaves the pixel; 255 writes the
      // unblended MOD (alpha byte 0, each channel a multiple of 4).
      for (INT32 i = 1; i < 16; i += 4) EXPECT_EQ(c.frameOut[i], c.frameIn[i]);
      for (INT32 i = 2; i < 16; i += 4) EXPECT_EQ(c.frameOut[i] & 0xFF030303u, 0u);
      ++seen;
    }
  }
  EXPECT_EQ(seen, 7);
}

// ---- Selection -------------------------------------------------------------

// A device record with the device's table, BindMap replaced by a recorder.
class Selection : public testing::Test {
 protected:
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    spClassTable* t = host_->GetSpClassTable();
    t->Ops()->InitAuthoringClasses(t);
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    deviceMemory_.assign(sizeof(SoftRenderDevice), 0);
    device_ = reinterpret_cast<SoftRenderDevice*>(deviceMemory_.data());
    table_.resize(1);
    std::memcpy(static_cast<void*>(&table_[0]), SoftRenderDevice::Methods(), sizeof(SoftRenderDeviceMethods));
    table_[0].BindMap = [](rnRender*, void* map) { bound_.push_back(static_cast<rnTexMap*>(map)); };
    device_->vtbl = &table_[0];
    device_->renderStyle = kNoStyleOverride;
    device_->lineColor = {10, 20, 30, 255};
    device_->blendAlpha = 255;
    blend_.assign(262144, 0xEE);
    device_->infoBuffer.blendTinted = blend_.data();
    bound_.clear();
  }
  void TearDown() override {
    for (rnTexMap* map : maps_) map->Ops()->Release(map);
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }
  // A 32-bit map of 8 x 4 texels with the flags, and a side plane when
  // asked.
  rnTexMap* Map(UINT8 flags, bool side, INT32 width = 8, INT32 height = 4) {
    rnTexMap* map = NewTexMap(pool_, width, height, 32);
    EXPECT_NE(map, nullptr);
    maps_.push_back(map);
    map->SetFlags(flags | txConverted);
    if (side) {
      auto* plane = static_cast<UINT8*>(pool_->vtbl->Alloc(pool_, width * height, kTexAlphaPlaneTag));
      map->txAlphaRef = plane;
    }
    return map;
  }
  FillerId Select(rnStyle style, rnTexMap* m0, rnTexMap* m1, UINT32* flags = nullptr, INT32 cull = 1,
                  bool player = false) {
    rnTexMap* maps[3] = {m0, m1, nullptr};
    UINT32 own = ALL_CLIP;
    UINT32* f = flags ? flags : &own;
    return player ? SelectFiller<rnDepthCell>(device_, style, maps, f, cull)
                  : SelectFiller<rnInfoCell>(device_, style, maps, f, cull);
  }

  spInstance* host_ = nullptr;
  Pool* pool_ = nullptr;
  LowVector<UINT8> deviceMemory_;
  LowVector<SoftRenderDeviceMethods> table_;
  LowVector<UINT8> blend_;
  SoftRenderDevice* device_ = nullptr;
  std::vector<rnTexMap*> maps_;
  static inline std::vector<rnTexMap*> bound_;
};

// The maps of a table row: by letter, A plain, S side without tested flag,
// then side plus one flag: a alpha, t alpha tint, g grey, b bump, h shade.
struct SelectRow {
  INT32 style;
  const char* map0;  // "" none
  const char* map1;
  FillerId filler;
};

TEST_F(Selection, EveryRowOfTheFillModeTable) {
  using F = FillerId;
  const INT32 AA = mdMAT_ANTIALIAS;
  // clang-format off
  const SelectRow rows[] = {
    { 0, "A", "",  F::Flat },            {11, "A", "",  F::Flat },          {14, "A", "",  F::Flat },
    {15, "A", "",  F::Flat },
    { 1, "a", "",  F::MapAlpha },        { 2, "t", "",  F::MapAlpha },      { 1 | AA, "A", "", F::MapSmooth },
    { 2, "A", "",  F::Map },             { 1, "g", "",  F::Map },
    { 3, "a", "",  F::MaskMapAlpha },    { 4, "A", "",  F::MaskMap },
    { 5, "A", "A", F::None },            { 6, "A", "",  F::TexelInfo },     { 7, "A", "",  F::TexelChannel },
    {10, "A", "",  F::TexelChannel },    {12, "",  "",  F::Flat },          {13, "",  "",  F::TransShade },
    {16, "",  "",  F::Flat },            {16, "",  "g", F::EnvFlatGrey },   {16, "",  "a", F::EnvFlatAlpha },
    {16, "",  "b", F::EnvFlatAlpha },    {16 | AA, "", "A", F::EnvFlatSmooth }, {16, "", "A", F::EnvFlat },
    {17, "b", "g", F::SphereBumpGrey },  {18, "b", "A", F::SphereBump },    {17, "b", "a", F::SphereBump },
    {17, "a", "g", F::SphereAlphaGrey }, {17, "a", "A", F::SphereAlpha },
    {17, "h", "a", F::SphereShadeAlpha },{17, "h", "g", F::SphereShade },   {17, "h", "A", F::SphereShade },
    {17, "S", "A", F::None },            {17, "g", "g", F::None },
    {17 | AA, "A", "g", F::SphereGreySmooth }, {17, "A", "g", F::SphereGrey },
    {17, "A", "a", F::SphereEnvAlpha },  {17, "A", "b", F::None },          {17, "A", "S", F::None },
    {17 | AA, "A", "A", F::SphereMapSmooth }, {18, "A", "A", F::SphereMap },
    {19, "b", "g", F::MaskSphereBumpGrey }, {20, "b", "A", F::MaskSphereBump },
    {19, "a", "g", F::MaskSphereAlphaGrey }, {19, "a", "A", F::MaskSphereAlpha },
    {19, "h", "t", F::MaskSphereShadeAlpha }, {19, "h", "A", F::MaskSphereShade }, {19, "S", "A", F::None },
    {19 | AA, "A", "g", F::MaskSphereGrey }, {19, "A", "a", F::MaskSphereEnvAlpha }, {19, "A", "h", F::None },
    {20 | AA, "A", "A", F::MaskSphereMap },
    // mdMAT_SPHERE_MAP without map 1 draws as mdMAT_MAP, without map 0 as
    // mdMAT_SPHERE_FLATSHADE, with neither flat; modes above 20 act as 20.
    {17, "A", "",  F::Map },             {17, "",  "A", F::EnvFlat },       {17, "",  "",  F::Flat },
    {19, "A", "",  F::MaskMap },         {21, "A", "A", F::MaskSphereMap }, {31, "A", "",  F::MaskMap },
    { 1, "",  "A", F::Flat },            { 9, "",  "",  F::Flat },
  };
  // clang-format on
  auto make = [this](const char* kind) -> rnTexMap* {
    switch (kind[0]) {
      case 'A':
        return Map(0, false);
      case 'S':
        return Map(0, true);
      case 'a':
        return Map(txHasAlphaComp, true);
      case 't':
        return Map(txHasAlphaTint, true);
      case 'g':
        return Map(txHasGreyScale, true);
      case 'b':
        return Map(txHasBump, true);
      case 'h':
        return Map(txHasShadeMap, true);
      default:
        return nullptr;
    }
  };
  for (const SelectRow& r : rows) {
    SCOPED_TRACE("style " + std::to_string(r.style) + " maps '" + r.map0 + "' '" + r.map1 + "'");
    EXPECT_STREQ(FillerName(Select(r.style, make(r.map0), make(r.map1))), FillerName(r.filler));
    if (r.filler != FillerId::None) {
      EXPECT_EQ(device_->maskPass, FillerTestsDepth(r.filler) ? TRUE : FALSE);
    }
  }
}

TEST_F(Selection, RenderStyleOverride) {
  rnTexMap* a = Map(0, false);
  rnTexMap* b = Map(0, false);
  struct {
    INT32 renderStyle, style;
    FillerId filler;
  } const rows[] = {
      // 5: an outline for every style.
      {5, 0, FillerId::None},
      {5, 1, FillerId::None},
      {5, 17, FillerId::None},
      // 6 to 10: textured styles become the texel views; flat and
      // wireframe stay.
      {6, 1, FillerId::TexelInfo},
      {8, 17, FillerId::TexelChannel},
      {7, 0, FillerId::Flat},
      {9, 5, FillerId::None},
      {10, 13, FillerId::TexelChannel},
      // 0 and 13 replace every mode.
      {0, 17, FillerId::Flat},
      {0, 5, FillerId::Flat},
      {13, 1, FillerId::TransShade},
      {13, 5, FillerId::TransShade},
      // Others leave the mode.
      {3, 1, FillerId::Map},
      {12, 17, FillerId::SphereMap},
      {kNoStyleOverride, 2, FillerId::Map},
  };
  for (const auto& r : rows) {
    device_->renderStyle = r.renderStyle;
    EXPECT_EQ(Select(r.style, a, b), r.filler) << r.renderStyle << " over " << r.style;
  }
}

TEST_F(Selection, VertexRequestsAndBatchState) {
  rnTexMap* a = Map(0, false);
  rnTexMap* b = Map(0, false);
  struct {
    INT32 style;
    bool map1;
    UINT32 added;
  } const rows[] = {
      {0, false, LIGHT_POLY},
      {1, false, 0},
      {2, false, PROJECT_STS | PROJECT_W},
      {3, false, 0},
      {4, false, PROJECT_STS | PROJECT_W},
      {6, false, PROJECT_STS | PROJECT_W},
      {10, false, PROJECT_STS | PROJECT_W},
      {11, false, LIGHT_POLY},
      {12, false, ORIENT_COLOR | LIGHT_POLY},
      {13, false, LIGHT_POLY},
      {14, false, LIGHT_POLY},
      {15, false, LIGHT_POLY},
      {17, true, NORMAL_MAP},
      {18, true, NORMAL_MAP | PROJECT_STS | PROJECT_W},
      {19, true, NORMAL_MAP},
      {20, true, NORMAL_MAP | PROJECT_STS | PROJECT_W},
      {18, false, PROJECT_STS | PROJECT_W},  // falls back to mode 2
  };
  for (const auto& r : rows) {
    UINT32 flags = ALL_CLIP;
    Select(r.style, a, r.map1 ? b : nullptr, &flags, -1);
    EXPECT_EQ(flags, ALL_CLIP | r.added) << "style " << r.style;
    EXPECT_EQ(device_->cull, r.style == 12 ? 0 : -1) << "style " << r.style;
  }
  // Mode 16 lights the vertices; map 1 requests its normals.
  UINT32 flags = ALL_CLIP;
  Select(16, nullptr, b, &flags);
  EXPECT_EQ(flags, ALL_CLIP | NORMAL_MAP | LIGHT_POLY);

  // The maps are bound map 1 first, then stored; anti-aliasing marks maps
  // without a level chain for rebuilding.
  bound_.clear();
  a->SetFlags(txConverted);
  Select(17 | mdMAT_ANTIALIAS, a, b);
  ASSERT_EQ(bound_.size(), 2u);
  EXPECT_EQ(bound_[0], b);
  EXPECT_EQ(bound_[1], a);
  EXPECT_EQ(device_->maps[0].get(), a);
  EXPECT_EQ(device_->maps[1].get(), b);
  EXPECT_EQ(device_->antiAlias, TRUE);
  EXPECT_TRUE(a->Flags() & txUpdate);
  Select(1, a, nullptr);
  EXPECT_EQ(device_->antiAlias, FALSE);
}

TEST_F(Selection, SoftwareComponentVariant) {
  rnTexMap* a = Map(0, false);
  rnTexMap* b = Map(0, false);
  UINT32 flags = ALL_CLIP;
  EXPECT_EQ(Select(12, nullptr, nullptr, &flags, 1, true), FillerId::Flat);
  EXPECT_EQ(flags, ALL_CLIP | LIGHT_POLY);
  EXPECT_EQ(device_->cull, 0);
  flags = ALL_CLIP;
  EXPECT_EQ(Select(16, nullptr, b, &flags, 1, true), FillerId::EnvFlat);
  EXPECT_EQ(flags, ALL_CLIP | NORMAL_MAP);
  flags = ALL_CLIP;
  EXPECT_EQ(Select(17, a, b, &flags, 1, true), FillerId::SphereMap);
  EXPECT_EQ(flags, ALL_CLIP | NORMAL_MAP);
  EXPECT_EQ(SelectSpanFiller<rnDepthCell>(device_, 1, std::array<rnTexMap*, 3>{a, nullptr, nullptr}.data(),
                                          &flags, 0),
            FillMap<rnDepthCell>);
}

// The tinted blend table is rebuilt only when the alpha of the colour or the
// tint bit of the first alpha map changes; modes 0, 5, 12 and 13 leave it.
TEST_F(Selection, BlendTableRebuiltOnlyWhenAlphaOrTintChanges) {
  rnTexMap* alpha = Map(txHasAlphaComp, true);
  rnTexMap* tint = Map(txHasAlphaTint, true);
  rnTexMap* plain = Map(0, false);
  int rebuilds = 0;
  auto select = [&](rnStyle style, rnTexMap* m0, rnTexMap* m1) {
    blend_[0] = 0xEE;
    Select(style, m0, m1);
    if (blend_[0] != 0xEE) ++rebuilds;
  };
  select(1, alpha, nullptr);  // 255, no tint: as built
  EXPECT_EQ(rebuilds, 0);
  select(1, tint, nullptr);  // tint
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(device_->blendTint, 1);
  select(17, plain, tint);  // map 1's tint, unchanged
  EXPECT_EQ(rebuilds, 1);
  device_->lineColor.alpha = 128;
  select(0, tint, nullptr);  // flat: no rebuild
  select(13, tint, nullptr);
  select(1, plain, nullptr);  // no alpha map
  EXPECT_EQ(rebuilds, 1);
  select(3, tint, nullptr);  // alpha 128
  EXPECT_EQ(rebuilds, 2);
  EXPECT_EQ(device_->blendAlpha, 128);
  select(2, alpha, tint);  // map 0 first: no tint
  EXPECT_EQ(rebuilds, 3);
  EXPECT_EQ(device_->blendTint, 0);
  select(2, alpha, tint);
  EXPECT_EQ(rebuilds, 3);
}

// Maps the fillers cannot address count as absent.
TEST_F(Selection, UnusableMapsCountAsAbsent) {
  rnTexMap* good = Map(0, false);
  EXPECT_TRUE(MapFillable(good));
  EXPECT_EQ(Select(17, good, good), FillerId::SphereMap);

  rnTexMap* grey = NewTexMap(pool_, 8, 4, 8);
  ASSERT_NE(grey, nullptr);
  maps_.push_back(grey);
  rnTexMap* wide = Map(0, false);
  wide->txHShift = 4;  // 16 columns in an 8-texel row
  rnTexMap* tall = Map(0, false);
  tall->txVShift = 3;
  rnTexMap* rows = Map(0, false);
  rows->txHeight = 64;  // rows beyond the block
  rows->txVShift = 6;
  rnTexMap* side = Map(txHasAlphaComp, false);
  side->txAlphaRef = static_cast<UINT8*>(pool_->vtbl->Alloc(pool_, 31, kTexAlphaPlaneTag));
  rnTexMap* notRgb = Map(0, false);
  notRgb->txType = txPalette;
  for (rnTexMap* bad : {grey, wide, tall, rows, side, notRgb}) {
    EXPECT_FALSE(MapFillable(bad));
    EXPECT_EQ(Select(17, bad, good), FillerId::EnvFlat);  // map 0 absent
    EXPECT_EQ(Select(17, good, bad), FillerId::Map);      // map 1 absent
    EXPECT_EQ(Select(3, bad, nullptr), FillerId::Flat);
    EXPECT_EQ(device_->maps[0].get(), nullptr);
  }
}

}  // namespace

namespace {

// A texture filler over records the set-up left empty (vertices too short
// for the map's coordinates) reads one transparent texel: FillMap writes 0,
// the mask fill leaves everything, FillSphereShadeAlpha leaves everything.
TEST(SpanFillers, EmptyLevelRecordsReadOneTransparentTexel) {
  LowVector<MapLevel> levels(3);
  LowVector<UINT8> pass(8, 1);
  LowVector<UINT8> table(262144, 7);
  LowVector<INT16> bump(512, 0);
  LowVector<SpanShared> shared(1);
  shared[0] = SpanShared{table.data(), table.data(), bump.data(), table.data(), nullptr, pass.data()};
  SpanStart start{};
  start.count = 2;
  start.values[0] = 1.0f;
  const REAL grads[2] = {0.0f, 0.0f};
  std::vector<UINT32> frame(8, 0x12345678);
  std::vector<rnInfoCell> cells(8, rnInfoCell{0, 5.0f});
  FillMaskMap<rnInfoCell>(8, 1, 9, shared.data(), frame.data(), cells.data(), levels.data(), &start, grads);
  FillSphereShadeAlpha<rnInfoCell>(8, 1, 9, shared.data(), frame.data(), cells.data(), levels.data(), &start,
                                   grads);
  for (INT32 i = 0; i < 8; ++i) {
    EXPECT_EQ(frame[i], 0x12345678u);
    EXPECT_EQ(cells[i].depth, 5.0f);
  }
  FillMap<rnInfoCell>(8, 1, 9, shared.data(), frame.data(), cells.data(), levels.data(), &start, grads);
  for (UINT32 p : frame) EXPECT_EQ(p, 0u);
}

}  // namespace
