// Fill-mode selection: the render-style override, the fallbacks for missing
// maps, the vertex requests, the batch state, and the fill-mode table.
#include "core/render/SelectSpanFiller.h"

#include "core/kernel/mmHeap.h"
#include "core/texture/rnTexMap.h"

namespace {

// A row of the fill-mode table (conditions abbreviated: fS0 map 0 side,
// fA0 alpha, fB0 bump, fH0 shade; fM1 map 1 present, fS1 side, fG1 grey,
// fA1 alpha; fAA anti-aliased): for modes lo .. hi, the first row whose
// required conditions all hold and whose excluded ones all fail.
struct FillRow {
  // Both ends belong to the range, so a row with 17, 18 serves both modes.
  INT8 lo, hi;
  // Bits of the conditions word. They must fit in 16 bits; a larger constant in the table below
  // would be a narrowing error at compile time.
  UINT16 need, exclude;
  FillerId filler;
};

// Short names for the table below, where row order carries meaning: rows with more needs stand
// before the looser ones of the same modes. In modes 1 and 2, a map with fS0, fA0 and fAA all set
// takes MapAlpha, because that row comes before MapSmooth.
constexpr UINT32 fS0 = kFillSide0, fA0 = kFillAlpha0, fB0 = kFillBump0, fH0 = kFillShade0, fM1 = kFillMap1,
                 fS1 = kFillSide1, fG1 = kFillGrey1, fA1 = kFillAlpha1, fAA = kFillAntiAlias;

// clang-format off
constexpr FillRow kFillTable[] = {
  // modes   needs                 excludes  filler
  { 0,  0,  0,                     0,        FillerId::Flat },
  {11, 11,  0,                     0,        FillerId::Flat },
  {14, 15,  0,                     0,        FillerId::Flat },
  { 1,  2,  fS0 | fA0,             0,        FillerId::MapAlpha },
  { 1,  2,  fAA,                   0,        FillerId::MapSmooth },
  { 1,  2,  0,                     0,        FillerId::Map },
  { 3,  4,  fS0 | fA0,             0,        FillerId::MaskMapAlpha },
  { 3,  4,  0,                     0,        FillerId::MaskMap },
  { 5,  5,  0,                     0,        FillerId::None },
  { 6,  6,  0,                     0,        FillerId::TexelInfo },
  { 7, 10,  0,                     0,        FillerId::TexelChannel },
  {12, 12,  0,                     0,        FillerId::Flat },
  {13, 13,  0,                     0,        FillerId::TransShade },
  {16, 16,  0,                     fM1,      FillerId::Flat },
  {16, 16,  fS1 | fG1,             0,        FillerId::EnvFlatGrey },
  {16, 16,  fS1,                   0,        FillerId::EnvFlatAlpha },
  {16, 16,  fAA,                   0,        FillerId::EnvFlatSmooth },
  {16, 16,  0,                     0,        FillerId::EnvFlat },
  {17, 18,  fS0 | fB0 | fS1 | fG1, 0,        FillerId::SphereBumpGrey },
  {17, 18,  fS0 | fB0,             0,        FillerId::SphereBump },
  {17, 18,  fS0 | fA0 | fS1 | fG1, 0,        FillerId::SphereAlphaGrey },
  {17, 18,  fS0 | fA0,             0,        FillerId::SphereAlpha },
  {17, 18,  fS0 | fH0 | fS1 | fA1, 0,        FillerId::SphereShadeAlpha },
  {17, 18,  fS0 | fH0,             0,        FillerId::SphereShade },
  {17, 18,  fS0,                   0,        FillerId::None },
  {17, 18,  fS1 | fG1 | fAA,       0,        FillerId::SphereGreySmooth },
  {17, 18,  fS1 | fG1,             0,        FillerId::SphereGrey },
  {17, 18,  fS1 | fA1,             0,        FillerId::SphereEnvAlpha },
  {17, 18,  fS1,                   0,        FillerId::None },
  {17, 18,  fAA,                   0,        FillerId::SphereMapSmooth },
  {17, 18,  0,                     0,        FillerId::SphereMap },
  {19, 20,  fS0 | fB0 | fS1 | fG1, 0,        FillerId::MaskSphereBumpGrey },
  {19, 20,  fS0 | fB0,             0,        FillerId::MaskSphereBump },
  {19, 20,  fS0 | fA0 | fS1 | fG1, 0,        FillerId::MaskSphereAlphaGrey },
  {19, 20,  fS0 | fA0,             0,        FillerId::MaskSphereAlpha },
  {19, 20,  fS0 | fH0 | fS1 | fA1, 0,        FillerId::MaskSphereShadeAlpha },
  {19, 20,  fS0 | fH0,             0,        FillerId::MaskSphereShade },
  {19, 20,  fS0,                   0,        FillerId::None },
  {19, 20,  fS1 | fG1,             0,        FillerId::MaskSphereGrey },
  {19, 20,  fS1 | fA1,             0,        FillerId::MaskSphereEnvAlpha },
  {19, 20,  fS1,                   0,        FillerId::None },
  {19, 20,  0,                     0,        FillerId::MaskSphereMap },
};
// clang-format on

// Each filler's name, and whether it tests depth itself, by FillerId.
struct FillerFacts {
  // The entries must stay in FillerId order, in step with kFillers below, since both are indexed
  // by the id's number. A list that is too short still compiles and leaves a null name at its end.
  const char* name;
  // True for the mask fillers, which the table gives to modes 3, 4, 19 and 20.
  bool testsDepth;
};
// clang-format off
constexpr FillerFacts kFillerFacts[kFillerCount] = {
  {"none", false},                    {"FillFlat", false},              {"FillTransShade", false},
  {"FillMap", false},                 {"FillMapSmooth", false},         {"FillMapAlpha", false},
  {"FillMaskMap", true},              {"FillMaskMapAlpha", true},       {"FillTexelInfo", false},
  {"FillTexelChannel", false},        {"FillEnvFlat", false},           {"FillEnvFlatSmooth", false},
  {"FillEnvFlatGrey", false},         {"FillEnvFlatAlpha", false},      {"FillSphereMap", false},
  {"FillSphereMapSmooth", false},     {"FillSphereGrey", false},        {"FillSphereGreySmooth", false},
  {"FillSphereBump", false},          {"FillSphereBumpGrey", false},    {"FillSphereAlpha", false},
  {"FillSphereAlphaGrey", false},     {"FillSphereEnvAlpha", false},    {"FillSphereShade", false},
  {"FillSphereShadeAlpha", false},    {"FillMaskSphereMap", true},      {"FillMaskSphereGrey", true},
  {"FillMaskSphereBump", true},       {"FillMaskSphereBumpGrey", true}, {"FillMaskSphereAlpha", true},
  {"FillMaskSphereAlphaGrey", true},  {"FillMaskSphereEnvAlpha", true}, {"FillMaskSphereShade", true},
  {"FillMaskSphereShadeAlpha", true},
};
// clang-format on

template <class Cell>
constexpr SpanFiller<Cell> kFillers[kFillerCount] = {
    nullptr,
    FillFlat<Cell>,
    FillTransShade<Cell>,
    FillMap<Cell>,
    FillMapSmooth<Cell>,
    FillMapAlpha<Cell>,
    FillMaskMap<Cell>,
    FillMaskMapAlpha<Cell>,
    FillTexelInfo<Cell>,
    FillTexelChannel<Cell>,
    FillEnvFlat<Cell>,
    FillEnvFlatSmooth<Cell>,
    FillEnvFlatGrey<Cell>,
    FillEnvFlatAlpha<Cell>,
    FillSphereMap<Cell>,
    FillSphereMapSmooth<Cell>,
    FillSphereGrey<Cell>,
    FillSphereGreySmooth<Cell>,
    FillSphereBump<Cell>,
    FillSphereBumpGrey<Cell>,
    FillSphereAlpha<Cell>,
    FillSphereAlphaGrey<Cell>,
    FillSphereEnvAlpha<Cell>,
    FillSphereShade<Cell>,
    FillSphereShadeAlpha<Cell>,
    FillMaskSphereMap<Cell>,
    FillMaskSphereGrey<Cell>,
    FillMaskSphereBump<Cell>,
    FillMaskSphereBumpGrey<Cell>,
    FillMaskSphereAlpha<Cell>,
    FillMaskSphereAlphaGrey<Cell>,
    FillMaskSphereEnvAlpha<Cell>,
    FillMaskSphereShade<Cell>,
    FillMaskSphereShadeAlpha<Cell>,
};

bool ModeIn(INT32 m, std::initializer_list<INT32> modes) {
  for (INT32 x : modes)
    if (m == x) return true;
  return false;
}

// Collects the facts that the table rows test. A side bit comes from the txAlphaRef pointer and
// the others from the map's flags, so the two can disagree: a map 0 flagged txHasAlpha but without
// txAlphaRef yields fA0 alone, fails fS0 | fA0, and in mode 1 gets Map or MapSmooth instead of
// MapAlpha.
UINT32 MapConditions(rnTexMap* map0, rnTexMap* map1, rnStyle style) {
  UINT32 c = (style & mdMAT_ANTIALIAS) ? UINT32{kFillAntiAlias} : 0u;
  if (map0) {
    const UINT8 f = map0->Flags();
    if (map0->txAlphaRef) c |= kFillSide0;
    if (f & txHasAlpha) c |= kFillAlpha0;
    if (f & txHasBump) c |= kFillBump0;
    if (f & txHasShadeMap) c |= kFillShade0;
  }
  if (map1) {
    const UINT8 f = map1->Flags();
    // Set by presence alone, so a map 1 without special features still differs from no map 1.
    c |= kFillMap1;
    if (map1->txAlphaRef) c |= kFillSide1;
    if (f & txHasGreyScale) c |= kFillGrey1;
    if (f & txHasAlpha) c |= kFillAlpha1;
  }
  return c;
}

}  // namespace

// Built by the info buffer; declared here until its header carries it.
void BuildBlendTable(UINT8* table, INT32 alpha, BOOL tint);

// An id outside the table is answered like None instead of being used as an index.
const char* FillerName(FillerId id) {
  const auto i = static_cast<int>(id);
  return i >= 0 && i < kFillerCount ? kFillerFacts[i].name : "none";
}

bool FillerTestsDepth(FillerId id) {
  const auto i = static_cast<int>(id);
  return i >= 0 && i < kFillerCount && kFillerFacts[i].testsDepth;
}

template <class Cell>
SpanFiller<Cell> SpanFillerOf(FillerId id) {
  // Null comes back both for None, whose entry is null, and for an id out of range, so a caller
  // has to test the result before calling it.
  const auto i = static_cast<int>(id);
  return i >= 0 && i < kFillerCount ? kFillers<Cell>[i] : nullptr;
}
// The template's body is in this source file, so other sources can link only against the cell
// types instantiated here.
template SpanFiller<rnInfoCell> SpanFillerOf<rnInfoCell>(FillerId);
template SpanFiller<rnDepthCell> SpanFillerOf<rnDepthCell>(FillerId);

// Takes the first row that fits. Mode 18 with fS1 | fG1 | fAA passes over the rows that need fS0
// and stops at SphereGreySmooth; without fAA it goes one row further, to SphereGrey. A mode that
// no row covers gives None.
FillerId FillerForMode(INT32 mode, UINT32 conditions) {
  for (const FillRow& row : kFillTable) {
    if (mode < row.lo || mode > row.hi) continue;
    if ((conditions & row.need) == row.need && (conditions & row.exclude) == 0) return row.filler;
  }
  return FillerId::None;
}

// Tells whether a map's format, size and memory bear out what its fields claim, so that a map
// failing here can be treated as absent.
BOOL MapFillable(rnTexMap* map) {
  if (!map || map->txType != txRGB || map->txDepth != 32) return FALSE;
  const INT32 h = map->txHShift, v = map->txVShift;
  // Must come before the next test: shifting by a negative count or by the width of the type or
  // more is undefined.
  if (h < 0 || v < 0 || h > 15 || v > 15) return FALSE;
  // The power of two given by each shift has to fit within the real size: a txHShift of 8 needs a
  // txWidth of at least 256.
  if ((INT32{1} << h) > map->txWidth || (INT32{1} << v) > map->txHeight) return FALSE;
  if (!rnTexMap::GetDataPtr(map) || !map->PixelRowsFit(4)) return FALSE;
  if (const UINT8* side = map->txAlphaRef) {
    // The side plane is counted as one byte per texel, so a 256 x 256 map needs a block of at
    // least 65536 bytes. The heap test comes first because BlockHeader is read only for a pointer
    // into the heap's segments. A map without a side plane passes.
    const int64_t need = int64_t{map->txWidth} * map->txHeight;
    if (!InHeapSegments(side) || int64_t{BlockHeader(side)->size} < need) return FALSE;
  }
  return TRUE;
}

// Settles the final mode, then derives everything else from it. Besides the returned id it leaves
// antiAlias, maskPass, the blend state, maps and cull on the device, and ORs vertex requests into
// clipFlags. It never clears bits there, so the caller must set the starting value.
template <class Cell>
FillerId SelectFiller(SoftRenderDevice* device, rnStyle style, rnTexMap* const* maps, UINT32* clipFlags,
                      INT32 cull) {
  // The depth-cell build differs from the info-cell build only in the lighting requests for modes
  // 12 and 16 at the end.
  constexpr bool kPlayer = std::is_same_v<Cell, rnDepthCell>;
  // Maps the fillers cannot address are left out, so that the fallbacks
  // for missing maps apply to them.
  rnTexMap* map[3];
  for (int k = 0; k < 3; ++k) map[k] = maps && MapFillable(maps[k]) ? maps[k] : nullptr;

  device->antiAlias = FALSE;
  if (style & mdMAT_ANTIALIAS) {
    device->antiAlias = TRUE;
    // Marks maps 0 and 1, not map 2, and does so before BindMap below, so the request is already
    // on the map when it is bound. The flag is set on the caller's own map.
    for (int k = 0; k < 2; ++k)
      if (map[k] && !map[k]->txRef) map[k]->SetFlags(map[k]->Flags() | txUpdate);
  }

  INT32 m = style & mdMAT_RENDER_MASK;
  const INT32 ds = device->renderStyle;
  // Device styles 0, 5 and 13 replace the material's mode outright. Styles 6 to 10 replace it
  // unless it is 0 or 5: with style 7, mode 18 becomes 7 but mode 5 stays 5. Other device styles
  // leave the material's mode alone.
  if (ds == 0 || ds == 5 || ds == 13) {
    m = ds;
  } else if (ds >= 6 && ds <= 10 && m != 0 && m != 5) {
    m = ds;
  }
  if (m > 20) m = 20;
  // Modes that need map 0 fall back when it is absent: 17 to 20 become 16, the others 0. This runs
  // before the map 1 fallback so that the two chain: mode 19 with neither map becomes 16 here and
  // 0 below. In the other order it would become 3, a mode that again needs map 0.
  if (!map[0] && ((m >= 1 && m <= 4) || (m >= 6 && m <= 11) || m == 14 || m == 15 || (m >= 17 && m <= 20)))
    m = m >= 16 ? 16 : 0;
  if (m >= 16) {
    if (map[1]) {
      *clipFlags |= NORMAL_MAP;
    } else {
      // Without map 1 the mode drops to its counterpart without one: 18 becomes 2, 20 becomes 4
      // and 16 becomes 0.
      m -= 16;
    }
  }
  device->maskPass = ModeIn(m, {3, 4, 19, 20}) ? TRUE : FALSE;

  const auto* ops = device->Ops();
  // Map 0 is bound after map 1, and map 2 is recorded below but not bound here. The flags that
  // choose the blend state and the filler are read after binding.
  if (map[1]) ops->BindMap(device, map[1]);
  if (map[0]) ops->BindMap(device, map[0]);

  if (!ModeIn(m, {0, 5, 12, 13})) {
    // Map 0's alpha wins when both maps have it, since there is one blend table for the batch.
    rnTexMap* alphaMap = map[0] && (map[0]->Flags() & txHasAlpha)   ? map[0]
                         : map[1] && (map[1]->Flags() & txHasAlpha) ? map[1]
                                                                    : nullptr;
    if (alphaMap) {
      const INT32 tint = (alphaMap->Flags() & txHasAlphaTint) ? 1 : 0;
      const INT32 alpha = device->lineColor.alpha;
      // The table depends on these two values alone, so it is rebuilt when either differs from the
      // last batch and reused otherwise.
      if (tint != device->blendTint || alpha != device->blendAlpha) {
        device->blendTint = tint;
        device->blendAlpha = alpha;
        if (UINT8* table = device->infoBuffer.blendTinted) BuildBlendTable(table, alpha, tint);
      }
    }
  }

  // All three slots are overwritten, with null for a rejected map, so no map of an earlier batch
  // stays behind.
  for (int k = 0; k < 3; ++k) device->maps[k] = map[k];
  // This request is what separates the paired modes 1 and 2, 3 and 4, 17 and 18, 19 and 20: each
  // pair shares its table rows, and the even one asks for projection.
  if (ModeIn(m, {2, 4, 6, 7, 8, 9, 10, 18, 20})) *clipFlags |= PROJECT_STS | PROJECT_W;
  device->cull = m == 12 ? 0 : cull;

  // Tests the mode after the fallbacks, so a mode 2 material whose map 0 was rejected arrives here
  // as 0 and asks for lighting.
  if (ModeIn(m, {0, 11, 13, 14, 15})) *clipFlags |= LIGHT_POLY;
  if (m == 12) *clipFlags |= kPlayer ? LIGHT_POLY : (ORIENT_COLOR | LIGHT_POLY);
  if (m == 16 && !kPlayer) *clipFlags |= LIGHT_POLY;
  // Uses the filtered maps, so a rejected map contributes no condition bits.
  return FillerForMode(m, MapConditions(map[0], map[1], style));
}
template FillerId SelectFiller<rnInfoCell>(SoftRenderDevice*, rnStyle, rnTexMap* const*, UINT32*, INT32);
template FillerId SelectFiller<rnDepthCell>(SoftRenderDevice*, rnStyle, rnTexMap* const*, UINT32*, INT32);

// Has all the side effects of SelectFiller on the device, the maps and clipFlags, even when the
// answer is null because the filler is None.
template <class Cell>
SpanFiller<Cell> SelectSpanFiller(SoftRenderDevice* device, rnStyle style, rnTexMap* const* maps,
                                  UINT32* clipFlags, INT32 cull) {
  return SpanFillerOf<Cell>(SelectFiller<Cell>(device, style, maps, clipFlags, cull));
}
template SpanFiller<rnInfoCell> SelectSpanFiller<rnInfoCell>(SoftRenderDevice*, rnStyle, rnTexMap* const*,
                                                             UINT32*, INT32);
template SpanFiller<rnDepthCell> SelectSpanFiller<rnDepthCell>(SoftRenderDevice*, rnStyle, rnTexMap* const*,
                                                               UINT32*, INT32);
