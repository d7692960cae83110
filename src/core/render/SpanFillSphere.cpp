// The environment ("sphere") span fillers: a base texel of map 0 lit
// through the light table by map 1 (its texel, its grey side byte, a
// bump-offset or shade-tile texel), optionally blended by a side-plane
// alpha; and the sphere-flat fillers that light the colour pixel by map 1
// alone. One shade per combination, in SpanTexel.h's two loops.
#include "core/render/SpanFillers.h"
#include "core/render/SpanTexel.h"

namespace span {
namespace {

// What lights the base texel.
enum class Lit {
  Texel1,      // MOD(T1, base)
  Side1,       // MOD(S1, base)
  BumpTexel1,  // MOD(T1 at BUMP, base)
  BumpSide1,   // MOD(S1 at BUMP, base)
  Tile,        // MOD(TILE, base)
};
// What blends the lit pixel over the destination.
enum class Alpha {
  None,
  Side0,     // S0
  Side1,     // S1 at T1's texel
  TileSide,  // map 1's side byte at the tile texel: 0 leaves, 255 writes unblended
};

template <bool kSmooth, Lit kLit, Alpha kAlpha>
struct SphereShade {
  Level l0, l1;
  Coord c0, c1;
  const UINT8* light;
  const UINT8* blend;
  const int16_t* bump;

  // Inlined into the loop (SpanTexel.h's Coord::Start says why).
  [[gnu::always_inline]] SphereShade(const SpanShared* shared, const MapLevel* levels, const SpanStart* start,
                                     const REAL* grad)
      : l0(levels[0]),
        l1(levels[1]),
        light(shared->lightTable),
        blend(shared->blendTinted),
        bump(reinterpret_cast<const int16_t*>(static_cast<const INT16*>(shared->bumpTable))) {
    c0.Start(start, grad, 1, l0.hshift, l0.hshift + l0.vshift);
    c1.Start(start, grad, 3, l1.hshift, kLit == Lit::Tile ? 2 * l1.hshift : l1.hshift + l1.vshift);
  }

  template <bool kMask>
  bool Pixel(uint32_t dst, uint32_t& out) const {
    const uint32_t i0 = l0.Index(c0.u, c0.v);
    const uint32_t base = kSmooth ? FetchAvg4(l0, c0) : l0.texels[i0];
    if (kMask && Transparent(base)) return false;
    uint32_t i1;
    uint32_t lit;
    if constexpr (kLit == Lit::Texel1 || kLit == Lit::Side1) {
      i1 = l1.Index(c1.u, c1.v);
    } else if constexpr (kLit == Lit::Tile) {
      i1 = TileIndex(l1, c1, l0.side[i0]);
    } else {
      i1 = BumpIndex(l1, c1, bump, l0.side[i0]);
    }
    if constexpr (kLit == Lit::Side1 || kLit == Lit::BumpSide1) {
      lit = ModGrey(light, l1.side[i1], base);
    } else {
      lit = Mod(light, l1.texels[i1], base);
    }
    if constexpr (kAlpha == Alpha::None) {
      out = lit;
    } else if constexpr (kAlpha == Alpha::Side0) {
      out = Blend(blend, l0.side[i0], dst, lit);
    } else if constexpr (kAlpha == Alpha::Side1) {
      out = Blend(blend, l1.side[i1], dst, lit);
    } else {
      const uint32_t a = l1.side[i1];
      if (a == 0) return false;
      out = a == 255 ? lit : Blend(blend, a, dst, lit);
    }
    return true;
  }
  void Next() {
    c0.Next();
    c1.Next();
  }
};

// What the sphere-flat fillers light the colour pixel with.
enum class Env {
  Texel,   // MOD(E, C)
  Smooth,  // MOD(AVG4 of map 1 at E's coordinates, C)
  Grey,    // MOD(S1 at E's texel, C)
  Alpha,   // S1 0 leaves, else BLEND(S1, MOD(E, C))
};

// E's coordinates are attributes n - 4 and n - 3 (the player's n - 3 and
// n - 2: its vertices carry no intensity in this mode); with fewer
// attributes they would fall before the run's start and read as 0.
template <bool kPlayer, Env kEnv>
struct EnvShade {
  Level l1;
  Coord c1;
  uint32_t color;
  const UINT8* light;
  const UINT8* blend;

  [[gnu::always_inline]] EnvShade(const SpanShared* shared, const MapLevel* levels, const SpanStart* start,
                                  const REAL* grad)
      : l1(levels[1]), color(start->color), light(shared->lightTable), blend(shared->blendTinted) {
    const int32_t first = start->count - (kPlayer ? 3 : 4);
    if (first >= 0) c1.Start(start, grad, first, l1.hshift, l1.hshift + l1.vshift);
  }
  template <bool kMask>
  bool Pixel(uint32_t dst, uint32_t& out) const {
    if constexpr (kEnv == Env::Smooth) {
      out = Mod(light, FetchAvg4(l1, c1), color);
      return true;
    } else {
      const uint32_t i1 = l1.Index(c1.u, c1.v);
      if constexpr (kEnv == Env::Texel) {
        out = Mod(light, l1.texels[i1], color);
      } else if constexpr (kEnv == Env::Grey) {
        out = ModGrey(light, l1.side[i1], color);
      } else {
        const uint32_t a = l1.side[i1];
        if (a == 0) return false;
        out = Blend(blend, a, dst, Mod(light, l1.texels[i1], color));
      }
      return true;
    }
  }
  void Next() { c1.Next(); }
};

template <class Cell, Env kEnv>
using EnvOf = EnvShade<kPlayerCell<Cell>, kEnv>;

}  // namespace
}  // namespace span

using span::Alpha;
using span::Env;
using span::Lit;

#define KEMRA_SPHERE_FILLER(name, loop, ...)                                                         \
  template <class Cell>                                                                              \
  void name(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel, Cell* cell, \
            const MapLevel* levels, const SpanStart* start, const REAL* grad) {                      \
    span::loop<Cell, __VA_ARGS__>(len, step, info, shared, pixel, cell, levels, start, grad);        \
  }                                                                                                  \
  template void name<rnInfoCell>(INT32, INT32, UINT32, const SpanShared*, UINT32*, rnInfoCell*,      \
                                 const MapLevel*, const SpanStart*, const REAL*);                    \
  template void name<rnDepthCell>(INT32, INT32, UINT32, const SpanShared*, UINT32*, rnDepthCell*,    \
                                  const MapLevel*, const SpanStart*, const REAL*);

// clang-format off
//                  filler                    depth            shade
KEMRA_SPHERE_FILLER(FillEnvFlat,              SetupTestedSpan, span::EnvOf<Cell, Env::Texel>)
KEMRA_SPHERE_FILLER(FillEnvFlatSmooth,        SetupTestedSpan, span::EnvOf<Cell, Env::Smooth>)
KEMRA_SPHERE_FILLER(FillEnvFlatGrey,          SetupTestedSpan, span::EnvOf<Cell, Env::Grey>)
KEMRA_SPHERE_FILLER(FillEnvFlatAlpha,         SetupTestedSpan, span::EnvOf<Cell, Env::Alpha>)
KEMRA_SPHERE_FILLER(FillSphereMap,            SetupTestedSpan, span::SphereShade<false, Lit::Texel1, Alpha::None>)
KEMRA_SPHERE_FILLER(FillSphereMapSmooth,      SetupTestedSpan, span::SphereShade<true, Lit::Texel1, Alpha::None>)
KEMRA_SPHERE_FILLER(FillSphereGrey,           SetupTestedSpan, span::SphereShade<false, Lit::Side1, Alpha::None>)
KEMRA_SPHERE_FILLER(FillSphereGreySmooth,     SetupTestedSpan, span::SphereShade<true, Lit::Side1, Alpha::None>)
KEMRA_SPHERE_FILLER(FillSphereBump,           SetupTestedSpan, span::SphereShade<false, Lit::BumpTexel1, Alpha::None>)
KEMRA_SPHERE_FILLER(FillSphereBumpGrey,       SetupTestedSpan, span::SphereShade<false, Lit::BumpSide1, Alpha::None>)
KEMRA_SPHERE_FILLER(FillSphereAlpha,          SetupTestedSpan, span::SphereShade<false, Lit::Texel1, Alpha::Side0>)
KEMRA_SPHERE_FILLER(FillSphereAlphaGrey,      SetupTestedSpan, span::SphereShade<false, Lit::Side1, Alpha::Side0>)
KEMRA_SPHERE_FILLER(FillSphereEnvAlpha,       SetupTestedSpan, span::SphereShade<false, Lit::Texel1, Alpha::Side1>)
KEMRA_SPHERE_FILLER(FillSphereShade,          SetupTestedSpan, span::SphereShade<false, Lit::Tile, Alpha::None>)
KEMRA_SPHERE_FILLER(FillSphereShadeAlpha,     SetupTestedSpan, span::SphereShade<false, Lit::Tile, Alpha::TileSide>)
KEMRA_SPHERE_FILLER(FillMaskSphereMap,        SelfTestedSpan,  span::SphereShade<false, Lit::Texel1, Alpha::None>)
KEMRA_SPHERE_FILLER(FillMaskSphereGrey,       SelfTestedSpan,  span::SphereShade<false, Lit::Side1, Alpha::None>)
KEMRA_SPHERE_FILLER(FillMaskSphereBump,       SelfTestedSpan,  span::SphereShade<false, Lit::BumpTexel1, Alpha::None>)
KEMRA_SPHERE_FILLER(FillMaskSphereBumpGrey,   SelfTestedSpan,  span::SphereShade<false, Lit::BumpSide1, Alpha::None>)
KEMRA_SPHERE_FILLER(FillMaskSphereAlpha,      SelfTestedSpan,  span::SphereShade<false, Lit::Texel1, Alpha::Side0>)
KEMRA_SPHERE_FILLER(FillMaskSphereAlphaGrey,  SelfTestedSpan,  span::SphereShade<false, Lit::Side1, Alpha::Side0>)
KEMRA_SPHERE_FILLER(FillMaskSphereEnvAlpha,   SelfTestedSpan,  span::SphereShade<false, Lit::Texel1, Alpha::Side1>)
KEMRA_SPHERE_FILLER(FillMaskSphereShade,      SelfTestedSpan,  span::SphereShade<false, Lit::Tile, Alpha::None>)
KEMRA_SPHERE_FILLER(FillMaskSphereShadeAlpha, SelfTestedSpan,  span::SphereShade<false, Lit::Tile, Alpha::TileSide>)
// clang-format on
#undef KEMRA_SPHERE_FILLER
