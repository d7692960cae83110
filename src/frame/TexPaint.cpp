// The span blenders and the texture transfer. The blenders work on raw
// 32-bit rows with integer arithmetic only; the transfer reads the software
// device's frame port and its info cells (object id in the top 12 bits,
// texel index in the low 20) and visits each screen pixel once, recursing in
// texture space only while a triangle spans two or more texels.
#include "frame/TexPaint.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/math/fxRect.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"
#include "core/texture/rnTexMap.h"

namespace tex_paint {

// The weight pair w, 255 - w with the larger raised by 1 (they sum to 256).
struct Weights {
  UINT32 first;
  UINT32 second;
};
inline Weights Pair(UINT32 w) {
  const UINT32 other = 255 - w;
  return w > other ? Weights{w + 1, other} : Weights{w, other + 1};
}
inline UINT32 Mix(UINT32 v1, UINT32 v2, Weights w) { return (v1 * w.first + v2 * w.second) >> 8; }

inline UINT32 Byte(UINT32 pixel, INT32 n) { return (pixel >> (8 * n)) & 0xFF; }

// The alpha rule of all three blenders.
inline UINT32 PaintedAlpha(UINT32 dstAlpha, UINT32 brushAlpha) {
  const INT32 a = static_cast<INT32>(dstAlpha) + static_cast<INT32>(brushAlpha) - 255;
  return static_cast<UINT32>(std::max(0, a));
}

// Blue, green and red mixed from two pixels with w, alpha given.
inline UINT32 MixColour(UINT32 p1, UINT32 p2, Weights w, UINT32 alpha) {
  return Mix(Byte(p1, 0), Byte(p2, 0), w) | Mix(Byte(p1, 1), Byte(p2, 1), w) << 8 |
         Mix(Byte(p1, 2), Byte(p2, 2), w) << 16 | alpha << 24;
}

// The three ports locked, the work rectangle clipped, each pixel handed to
// blend (brush, source, destination pixel, answering the new destination),
// the ports unlocked.
template <class Blend>
void ForEachPixel(rnPort* brush, INT32 width, INT32 height, const INT32 brushOrigin[2], rnPort* src,
                  const INT32 srcOrigin[2], rnPort* dst, const INT32 dstOrigin[2], Blend blend) {
  if (!brush || !src || !dst || !brushOrigin || !srcOrigin || !dstOrigin) return;
  if (brush->bytesPerPixel != 4 || src->bytesPerPixel != 4 || dst->bytesPerPixel != 4) return;
  rnPort* const ports[3] = {brush, src, dst};
  const INT32* const origins[3] = {brushOrigin, srcOrigin, dstOrigin};
  INT32 work[4] = {0, 0, width, height};
  for (INT32 i = 0; i < 3; ++i) {
    // A port's pixels lie inside (0, 0, right, bottom) whatever its bounds say.
    INT32 area[4];
    const INT32 whole[4] = {0, 0, ports[i]->bounds[2], ports[i]->bounds[3]};
    if (!RectIntersect(ports[i]->bounds, whole, area)) return;
    const INT32 back[2] = {-origins[i][0], -origins[i][1]};
    RectOffset(area, back);
    if (!RectIntersect(work, area, work)) return;
  }
  for (rnPort* p : ports) rnPort::LockPixels(p);
  if (brush->pixels && src->pixels && dst->pixels) {
    for (INT32 y = work[1]; y < work[3]; ++y) {
      auto row = [y](rnPort* p, const INT32* o) {
        return reinterpret_cast<UINT32*>(p->pixels.get() + static_cast<size_t>(y + o[1]) * p->rowBytes) +
               o[0];
      };
      const UINT32* b = row(brush, brushOrigin);
      const UINT32* s = row(src, srcOrigin);
      UINT32* d = row(dst, dstOrigin);
      for (INT32 x = work[0]; x < work[2]; ++x) d[x] = blend(b[x], s[x], d[x]);
    }
  }
  for (INT32 i = 2; i >= 0; --i) rnPort::UnlockPixels(ports[i]);
}

}  // namespace tex_paint

using namespace tex_paint;

void BlendImageSpan(rnPort* brush, INT32 width, INT32 height, const INT32 brushOrigin[2], rnPort* src,
                    const INT32 srcOrigin[2], rnPort* dst, const INT32 dstOrigin[2], INT32 opacity) {
  const UINT32 o = static_cast<UINT32>(std::clamp(opacity, 0, 255));
  ForEachPixel(brush, width, height, brushOrigin, src, srcOrigin, dst, dstOrigin,
               [o](UINT32 b, UINT32 s, UINT32 d) {
                 const UINT32 a = Byte(b, 3);
                 if (a == 255 && o == 255) return s;
                 if (a == 0 && o == 0) return b;
                 const Weights w = Pair(((255 - a) * o) >> 8);
                 return MixColour(b, s, w, PaintedAlpha(Byte(d, 3), a));
               });
}

void BlendAlphaSpan(rnPort* brush, INT32 opacity, INT32 width, INT32 height, const INT32 brushOrigin[2],
                    rnPort* src, const INT32 srcOrigin[2], rnPort* dst, const INT32 dstOrigin[2]) {
  const UINT32 o = static_cast<UINT32>(std::clamp(opacity, 0, 255));
  ForEachPixel(brush, width, height, brushOrigin, src, srcOrigin, dst, dstOrigin,
               [o](UINT32 b, UINT32 s, UINT32 d) {
                 const UINT32 a = Byte(b, 3);
                 const Weights w = Pair(((255 - a) * o) >> 8);
                 return MixColour(s, d, w, PaintedAlpha(Byte(d, 3), a));
               });
}

void BlendColorSpan(rnPort* brush, const ctColor* color, INT32 width, INT32 height,
                    const INT32 brushOrigin[2], rnPort* src, const INT32 srcOrigin[2], rnPort* dst,
                    const INT32 dstOrigin[2]) {
  if (!color) return;
  const UINT32 colour = static_cast<UINT32>(color->blue) | static_cast<UINT32>(color->green) << 8 |
                        static_cast<UINT32>(color->red) << 16;
  const Weights byOpacity = Pair(color->alpha);
  ForEachPixel(brush, width, height, brushOrigin, src, srcOrigin, dst, dstOrigin,
               [colour, byOpacity](UINT32 b, UINT32 s, UINT32 d) {
                 const UINT32 a = Byte(b, 3);
                 const UINT32 mixed = MixColour(colour, s, byOpacity, 0);
                 return MixColour(mixed, d, Pair(255 - a), PaintedAlpha(Byte(d, 3), a));
               });
}

// --- The texture transfer

namespace tex_paint {

constexpr UINT8 kPainted = 0x80;     // scratch bit 7: the texel was painted
constexpr UINT8 kSampleMask = 0x7F;  // scratch bits 0-6: samples added so far
constexpr INT32 kSeamSpan = 10;      // a triangle wider than this in s or t spans a seam

// ceil(2^32 / d) for d = 1 ... 128: (x ceil(2^32 / d)) >> 32 is x / d for
// every x below 2^16, since the rounding adds less than 2^-16 to a quotient
// whose fraction is never closer than 1/d to the next integer.
constexpr std::array<uint64_t, 129> kReciprocals = [] {
  std::array<uint64_t, 129> t{};
  for (uint64_t k = 1; k < t.size(); ++k) t[k] = ((uint64_t{1} << 32) + k - 1) / k;
  return t;
}();

// A triangle corner: a colour (a frame pixel) and a texel.
struct Corner {
  UINT32 colour;
  INT32 s, t;
};

struct Transfer {
  UINT8* texels;  // the map's pixel memory
  INT32 rowBytes;
  INT32 width, height;
  INT32 hShift;
  INT32 channel;  // -1: full colour
  std::vector<UINT8> scratch;

  BOOL Valid(UINT32 index) const { return index < static_cast<UINT32>(width) * static_cast<UINT32>(height); }
  Corner At(UINT32 colour, UINT32 index) const {
    return {colour, static_cast<INT32>(index & static_cast<UINT32>(width - 1)),
            static_cast<INT32>(index >> hShift)};
  }
  UINT8* Texel(INT32 s, INT32 t) const { return texels + static_cast<size_t>(t) * rowBytes + s * 4; }
  UINT8& Scratch(INT32 s, INT32 t) { return scratch[static_cast<size_t>(t) * width + s]; }

  // The running mean of the texel's samples with one more; the count stops
  // at 127 so that it never reaches the painted flag.
  void Add(const Corner& at, UINT32 colour) {
    if (at.s < 0 || at.t < 0 || at.s >= width || at.t >= height) return;
    UINT8& mark = Scratch(at.s, at.t);
    const UINT32 n = mark & kSampleMask;
    UINT8* texel = Texel(at.s, at.t);
    // (old n 256 + new 256) / (n 256 + 256) is (old n + new) / (n + 1): the
    // factor 256 divides out exactly. The quotient is taken by the
    // reciprocal of n + 1, exact for every dividend below 2^16.
    const uint64_t recip = kReciprocals[n + 1];
    auto mean = [n, recip](UINT32 old, UINT32 sample) {
      return static_cast<UINT32>((static_cast<uint64_t>(old * n + sample) * recip) >> 32);
    };
    if (channel < 0) {
      for (INT32 b = 0; b < 3; ++b) texel[b] = static_cast<UINT8>(mean(texel[b], Byte(colour, b)));
    } else {
      const UINT32 sample = Byte(colour, channel == 3 ? 2 : channel);
      texel[channel] = static_cast<UINT8>(mean(texel[channel], sample));
    }
    if (n < kSampleMask) mark = static_cast<UINT8>((mark & kPainted) | (n + 1));
  }

  void Fill(const Corner& p0, const Corner& p1, const Corner& p2) {
    // The widest of the six differences, without a loop: this runs once per
    // triangle of every 2 x 2 block of the view.
    const INT32 s01 = std::abs(p0.s - p1.s), t01 = std::abs(p0.t - p1.t);
    const INT32 s12 = std::abs(p1.s - p2.s), t12 = std::abs(p1.t - p2.t);
    const INT32 s20 = std::abs(p2.s - p0.s), t20 = std::abs(p2.t - p0.t);
    const INT32 widest = std::max(std::max(std::max(s01, t01), std::max(s12, t12)), std::max(s20, t20));
    if (widest > kSeamSpan) return;
    if (widest < 2) {
      Add(p0, p0.colour);
      const bool p1Other = p1.s != p0.s || p1.t != p0.t;
      const bool p2Other = (p2.s != p0.s || p2.t != p0.t) && (p2.s != p1.s || p2.t != p1.t);
      if (p1Other) Add(p1, p0.colour);
      if (p2Other) Add(p2, p0.colour);
      return;
    }
    auto mid = [](const Corner& a, const Corner& b) {
      return Corner{((a.colour >> 1) & 0x7F7F7F7F) + ((b.colour >> 1) & 0x7F7F7F7F), (a.s + b.s) >> 1,
                    (a.t + b.t) >> 1};
    };
    const Corner m01 = mid(p0, p1);
    const Corner m12 = mid(p1, p2);
    const Corner m02 = mid(p0, p2);
    Fill(m01, m12, m02);
    Fill(p0, m01, m02);
    Fill(m01, p1, m12);
    Fill(m12, p2, m02);
  }
};

// The software device's cells, when the device is one with info cells.
SoftRenderDevice* PaintDevice(rnRender* device) {
  if (!device || device->Ops() != SoftRenderDevice::Methods()) return nullptr;
  SoftRenderDevice* soft = SoftRenderDevice::Of(device);
  if (!soft->framePort || !InfoCells<rnInfoCell>(&soft->infoBuffer)) return nullptr;
  return soft;
}

}  // namespace tex_paint

void CompositeTexMap(rnRender* device, rnTexMap* map, const INT32 bounds[4], INT32 id) {
  SoftRenderDevice* soft = PaintDevice(device);
  if (!soft || !map || !bounds || map->txDepth != 32) return;
  const INT32 style = soft->renderStyle;
  INT32 channel;
  if (style == mdMAT_UNUSED1) {
    channel = -1;
  } else if (style >= mdMAT_UNUSED2 && style <= mdMAT_UNUSED5) {
    channel = style - mdMAT_UNUSED2;
  } else {
    return;  // mdMAT_UNUSED6 would name a fifth byte: nothing, as every other style
  }
  auto* texels = static_cast<UINT8*>(map->Ops()->GetDataPtr(map));
  const INT32 width = map->txWidth;
  const INT32 height = map->txHeight;
  if (!texels || width <= 0 || height <= 0 || (width & (width - 1)) != 0 || map->txRowBytes < width * 4)
    return;
  Transfer transfer{texels,
                    map->txRowBytes,
                    width,
                    height,
                    map->txHShift,
                    channel,
                    std::vector<UINT8>(static_cast<size_t>(width) * height, 0)};

  // R: the bounds inside the device, its frame port and its cells.
  rnPort* port = soft->framePort;
  const rnInfoBuffer& info = soft->infoBuffer;
  INT32 r[4];
  INT32 deviceBounds[4];
  device->Ops()->GetDeviceBounds(device, deviceBounds);
  const INT32 portArea[4] = {0, 0, port->bounds[2], port->bounds[3]};
  const INT32 cellArea[4] = {0, 0, info.pitch, info.bounds[3]};
  if (!RectIntersect(bounds, deviceBounds, r) || !RectIntersect(r, portArea, r) ||
      !RectIntersect(r, cellArea, r))
    return;
  const rnInfoCell* cells = InfoCells<rnInfoCell>(&info);
  const UINT32 want = static_cast<UINT32>(id);
  rnPort::LockPixels(port);
  if (UINT8* pixels = port->pixels) {
    auto pixel = [&](INT32 x, INT32 y) {
      return reinterpret_cast<const UINT32*>(pixels + static_cast<size_t>(y) * port->rowBytes)[x];
    };
    auto entry = [&](INT32 x, INT32 y) { return cells[static_cast<size_t>(y) * info.pitch + x].info; };
    auto ours = [&](UINT32 e) { return (e >> 20) == want; };
    // Mark: every painted pixel's texel is flagged and cleared.
    for (INT32 y = r[1]; y < r[3]; ++y) {
      for (INT32 x = r[0]; x < r[2]; ++x) {
        const UINT32 e = entry(x, y);
        const UINT32 texel = e & 0xFFFFF;
        if (!ours(e) || Byte(pixel(x, y), 3) == 255 || !transfer.Valid(texel)) continue;
        const Corner at = transfer.At(0, texel);
        transfer.Scratch(at.s, at.t) = kPainted;
        UINT8* t = transfer.Texel(at.s, at.t);
        if (channel < 0) {
          t[0] = t[1] = t[2] = 0;
        } else {
          t[channel] = 0;
        }
      }
    }
    // Fill: two texture-space triangles per 2 x 2 block of the object
    // whose first texel was marked.
    for (INT32 y = r[1]; y + 1 < r[3]; ++y) {
      for (INT32 x = r[0]; x + 1 < r[2]; ++x) {
        const UINT32 e00 = entry(x, y), e10 = entry(x + 1, y), e01 = entry(x, y + 1),
                     e11 = entry(x + 1, y + 1);
        if (!ours(e00) || !ours(e10) || !ours(e01) || !ours(e11)) continue;
        const UINT32 i00 = e00 & 0xFFFFF, i10 = e10 & 0xFFFFF, i01 = e01 & 0xFFFFF, i11 = e11 & 0xFFFFF;
        if (!transfer.Valid(i00) || !transfer.Valid(i10) || !transfer.Valid(i01) || !transfer.Valid(i11))
          continue;
        const Corner p00 = transfer.At(pixel(x, y), i00);
        if (!(transfer.Scratch(p00.s, p00.t) & kPainted)) continue;
        const Corner p10 = transfer.At(pixel(x + 1, y), i10);
        transfer.Fill(p00, p10, transfer.At(pixel(x, y + 1), i01));
        transfer.Fill(p00, p10, transfer.At(pixel(x + 1, y + 1), i11));
      }
    }
  }
  rnPort::UnlockPixels(port);
  if (channel == 3) map->SetFlags(map->Flags() & 0xBD);
}
