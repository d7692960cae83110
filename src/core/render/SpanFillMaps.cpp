// The half-transparent and texture-copy span fillers, the mask
// (transparent-texel) fills and the two debugging views of texels, each a
// shade of SpanTexel.h in one of its two loops.
#include "core/render/SpanFillers.h"
#include "core/render/SpanTexel.h"

namespace span {
namespace {

// FillTransShade: the flat pixel and the destination averaged, each halved
// with an arithmetic shift and masked so that no colour bit runs into the
// next channel.
struct TransShade {
  uint32_t half;
  TransShade(const SpanShared*, const MapLevel*, const SpanStart* start, const REAL*)
      : half(Half(FlatSpanPixel(start))) {}
  static uint32_t Half(uint32_t p) {
    return static_cast<uint32_t>(static_cast<int32_t>(p) >> 1) & 0xFF7F7F7F;
  }
  template <bool kMask>
  bool Pixel(uint32_t dst, uint32_t& out) const {
    out = Half(dst) + half;
    return true;
  }
  void Next() {}
};

// Map 0's texel (or the mean of its four taps) copied, alpha included.
template <bool kSmooth>
struct MapShade {
  Level l0;
  Coord c0;
  MapShade(const SpanShared*, const MapLevel* levels, const SpanStart* start, const REAL* grad)
      : l0(levels[0]) {
    c0.Start(start, grad, 1, l0.hshift, l0.hshift + l0.vshift);
  }
  template <bool kMask>
  bool Pixel(uint32_t, uint32_t& out) const {
    out = kSmooth ? FetchAvg4(l0, c0) : Fetch(l0, c0);
    return !(kMask && Transparent(out));
  }
  void Next() { c0.Next(); }
};

// Map 0's texel blended over the destination by its side-plane alpha.
struct MapAlphaShade {
  Level l0;
  Coord c0;
  const UINT8* blend;
  MapAlphaShade(const SpanShared* shared, const MapLevel* levels, const SpanStart* start, const REAL* grad)
      : l0(levels[0]), blend(shared->blendTinted) {
    c0.Start(start, grad, 1, l0.hshift, l0.hshift + l0.vshift);
  }
  template <bool kMask>
  bool Pixel(uint32_t dst, uint32_t& out) const {
    const uint32_t i = l0.Index(c0.u, c0.v);
    const uint32_t texel = l0.texels[i];
    if (kMask && Transparent(texel)) return false;
    out = Blend(blend, l0.side[i], dst, texel);
    return true;
  }
  void Next() { c0.Next(); }
};

// The texel views: the texel (or one of its bytes as grey) where the pass
// mask is set, and the cell's info word the texel index OR the info word,
// its depth the run's depth. The channel view steps t twice as fast.
template <class Cell, bool kChannel>
void TexelViewSpan(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel, Cell* cell,
                   const MapLevel* levels, const SpanStart* start, const REAL* grad) {
  const Level l0(levels[0]);
  Coord c0;
  c0.Start(start, grad, 1, l0.hshift, l0.hshift + l0.vshift, kChannel ? 2 : 1);
  // A polygon whose own mode asks for a channel view while the device's
  // style is no channel view still reads a byte inside the texel.
  const uint32_t shift = 8 * (static_cast<uint32_t>(start->styleChannel) & 3);
  const UINT8* pass = shared->passMask;
  REAL z = start->values[0];
  const REAL dz = grad[0];
  for (INT32 i = 0; i < len; ++i, pixel += step, cell += step, z += dz) {
    if (pass[i]) {
      const uint32_t index = l0.Index(c0.u, c0.v);
      const uint32_t texel = l0.texels[index];
      if (kChannel) {
        *pixel = (*pixel & 0xFF000000) | ((texel >> shift) & 0xFF) * 0x010101;
      } else {
        *pixel = texel;
      }
      StoreCell(*cell, index | info, z);
    }
    c0.Next();
  }
}

}  // namespace
}  // namespace span

template <class Cell>
void FillTransShade(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel, Cell* cell,
                    const MapLevel* levels, const SpanStart* start, const REAL* grad) {
  span::SetupTestedSpan<Cell, span::TransShade>(len, step, info, shared, pixel, cell, levels, start, grad);
}
template <class Cell>
void FillMap(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel, Cell* cell,
             const MapLevel* levels, const SpanStart* start, const REAL* grad) {
  span::SetupTestedSpan<Cell, span::MapShade<false>>(len, step, info, shared, pixel, cell, levels, start,
                                                     grad);
}
template <class Cell>
void FillMapSmooth(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel, Cell* cell,
                   const MapLevel* levels, const SpanStart* start, const REAL* grad) {
  span::SetupTestedSpan<Cell, span::MapShade<true>>(len, step, info, shared, pixel, cell, levels, start,
                                                    grad);
}
template <class Cell>
void FillMapAlpha(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel, Cell* cell,
                  const MapLevel* levels, const SpanStart* start, const REAL* grad) {
  span::SetupTestedSpan<Cell, span::MapAlphaShade>(len, step, info, shared, pixel, cell, levels, start, grad);
}
template <class Cell>
void FillMaskMap(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel, Cell* cell,
                 const MapLevel* levels, const SpanStart* start, const REAL* grad) {
  span::SelfTestedSpan<Cell, span::MapShade<false>>(len, step, info, shared, pixel, cell, levels, start,
                                                    grad);
}
template <class Cell>
void FillMaskMapAlpha(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel, Cell* cell,
                      const MapLevel* levels, const SpanStart* start, const REAL* grad) {
  span::SelfTestedSpan<Cell, span::MapAlphaShade>(len, step, info, shared, pixel, cell, levels, start, grad);
}
template <class Cell>
void FillTexelInfo(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel, Cell* cell,
                   const MapLevel* levels, const SpanStart* start, const REAL* grad) {
  span::TexelViewSpan<Cell, false>(len, step, info, shared, pixel, cell, levels, start, grad);
}
template <class Cell>
void FillTexelChannel(INT32 len, INT32 step, UINT32 info, const SpanShared* shared, UINT32* pixel, Cell* cell,
                      const MapLevel* levels, const SpanStart* start, const REAL* grad) {
  span::TexelViewSpan<Cell, true>(len, step, info, shared, pixel, cell, levels, start, grad);
}

#define KEMRA_INSTANTIATE(name)                                                                   \
  template void name<rnInfoCell>(INT32, INT32, UINT32, const SpanShared*, UINT32*, rnInfoCell*,   \
                                 const MapLevel*, const SpanStart*, const REAL*);                 \
  template void name<rnDepthCell>(INT32, INT32, UINT32, const SpanShared*, UINT32*, rnDepthCell*, \
                                  const MapLevel*, const SpanStart*, const REAL*);
KEMRA_INSTANTIATE(FillTransShade)
KEMRA_INSTANTIATE(FillMap)
KEMRA_INSTANTIATE(FillMapSmooth)
KEMRA_INSTANTIATE(FillMapAlpha)
KEMRA_INSTANTIATE(FillMaskMap)
KEMRA_INSTANTIATE(FillMaskMapAlpha)
KEMRA_INSTANTIATE(FillTexelInfo)
KEMRA_INSTANTIATE(FillTexelChannel)
#undef KEMRA_INSTANTIATE
