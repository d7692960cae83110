// The pixel port's copies, blends and conversions: duplicating a port,
// reading a pixel, copying rectangles plainly, tiled and with a transparent
// value, blending and halving, and mapping a colour to a pixel. Every
// operation locks the ports it touches; rows move as blocks and the blends
// work on whole pixels with masks, four channels at once.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxRoutines.h"
#include "core/render/rnPort.h"
#include "core/render/rnPortSvc.h"

namespace {

// A copy between two ports: the clipped destination rectangle and the
// source pixel read for its top-left pixel. Empty when nothing is drawn.
struct rnPortSpan2D {
  int64_t x, y;           // destination top-left
  int64_t width, height;  // clipped size
  int64_t sx, sy;         // source top-left
  bool Empty() const { return width <= 0 || height <= 0; }
};

// The destination rectangle intersected with the destination's bounds and
// pixel area, then narrowed so that the source rectangle it reads (scale
// source pixels per destination pixel in each direction, from the source
// point) lies inside the source's pixel area.
rnPortSpan2D rnPortClip(const rnPort* source, const rnPort* target, const INT32* sourcePoint,
                        const INT32* rect, int64_t scale) {
  rnPortSpan2D s{};
  const int64_t left = std::max<int64_t>({rect[0], target->bounds[0], 0});
  const int64_t top = std::max<int64_t>({rect[1], target->bounds[1], 0});
  const int64_t right = std::min<int64_t>(rect[2], target->bounds[2]);
  const int64_t bottom = std::min<int64_t>(rect[3], target->bounds[3]);
  s.x = left;
  s.y = top;
  s.width = right - left;
  s.height = bottom - top;
  s.sx = sourcePoint[0];
  s.sy = sourcePoint[1];
  if (s.Empty()) return s;
  // Source points below 0 drop the destination's first columns or rows.
  if (s.sx < 0) {
    s.x -= s.sx;
    s.width += s.sx;
    s.sx = 0;
  }
  if (s.sy < 0) {
    s.y -= s.sy;
    s.height += s.sy;
    s.sy = 0;
  }
  const int64_t sourceWidth = std::max<int64_t>(source->bounds[2], 0);
  const int64_t sourceHeight = std::max<int64_t>(source->bounds[3], 0);
  // Destination column i reads source columns scale x (sx + i) ... + scale - 1.
  s.width = std::min(s.width, sourceWidth / scale - s.sx);
  s.height = std::min(s.height, sourceHeight / scale - s.sy);
  return s;
}

// Locks both ports; false (with both unlocked again) when either has no
// pixels after its lock.
bool rnPortLockBoth(rnPort* source, rnPort* target) {
  rnPort::LockPixels(source);
  if (!source->pixels) {
    rnPort::UnlockPixels(source);
    return false;
  }
  rnPort::LockPixels(target);
  if (!target->pixels) {
    rnPort::UnlockPixels(target);
    rnPort::UnlockPixels(source);
    return false;
  }
  return true;
}

void rnPortUnlockBoth(rnPort* source, rnPort* target) {
  rnPort::UnlockPixels(target);
  rnPort::UnlockPixels(source);
}

bool rnPortDepthOk(const rnPort* port) { return port->bytesPerPixel == 4 || port->bytesPerPixel == 2; }

UINT8* rnPortRow(rnPort* port, int64_t x, int64_t y) {
  return port->pixels.get() + y * port->rowBytes + x * port->bytesPerPixel;
}

// Calls visit(destination row, source row, pixels) for each row of a copy
// between ports of one depth within the clipped span.
template <typename Visit>
void rnPortEachRow(rnPort* source, rnPort* target, const INT32* sourcePoint, const INT32* rect, Visit visit) {
  if (!sourcePoint || !rect || source->bytesPerPixel != target->bytesPerPixel || !rnPortDepthOk(source))
    return;
  const rnPortSpan2D s = rnPortClip(source, target, sourcePoint, rect, 1);
  if (s.Empty()) return;
  if (!rnPortLockBoth(source, target)) return;
  for (int64_t j = 0; j < s.height; ++j)
    visit(rnPortRow(target, s.x, s.y + j), rnPortRow(source, s.sx, s.sy + j), static_cast<size_t>(s.width));
  rnPortUnlockBoth(source, target);
}

template <typename Pixel>
Pixel rnPortLoad(const UINT8* p) {
  Pixel v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename Pixel>
void rnPortStore(UINT8* p, Pixel v) {
  std::memcpy(p, &v, sizeof v);
}

// The blends of whole pixels (all shifts logical).
inline UINT32 rnBlend32(INT32 kind, UINT32 s, UINT32 d) {
  switch (kind) {
    case 1:
      return ((s >> 2) & 0x3F3F3F3F) + ((d >> 2) & 0x3F3F3F3F) + ((d >> 1) & 0x7F7F7F7F);
    case 2:
      return ((s >> 1) & 0x7F7F7F7F) + ((d >> 1) & 0x7F7F7F7F);
    case 3:
      return ((d >> 2) & 0x3F3F3F3F) + ((s >> 1) & 0x7F7F7F7F) + ((s >> 2) & 0x3F3F3F3F);
    default:
      return s;
  }
}

constexpr UINT32 kBlendHigh16 = 0x7BDE;  // the 5-5-5 fields without their lowest bit
constexpr UINT32 kBlendLow16 = 0x8421;   // their lowest bits

inline UINT16 rnBlend16(INT32 kind, UINT32 s, UINT32 d) {
  const UINT32 dm = d & kBlendHigh16, sm = s & kBlendHigh16;
  switch (kind) {
    case 1:
      return static_cast<UINT16>(((dm + (((dm + sm) >> 1) & kBlendHigh16)) >> 1) | (s & kBlendLow16));
    case 2:
      return static_cast<UINT16>(((dm + sm) >> 1) | (s & kBlendLow16));
    case 3:
      return static_cast<UINT16>(((d >> 2) & 0x1CE7) + ((s >> 1) & 0x3DEF) + ((s >> 2) & 0x1CE7));
    default:
      return static_cast<UINT16>(s);
  }
}

// One row of a blend of the given kind; the kind is a template argument so
// the inner loop carries no branch.
template <INT32 Kind>
void rnBlendRow32(UINT8* d, const UINT8* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    rnPortStore<UINT32>(d + 4 * i,
                        rnBlend32(Kind, rnPortLoad<UINT32>(s + 4 * i), rnPortLoad<UINT32>(d + 4 * i)));
}

template <INT32 Kind>
void rnBlendRow16(UINT8* d, const UINT8* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    rnPortStore<UINT16>(d + 2 * i,
                        rnBlend16(Kind, rnPortLoad<UINT16>(s + 2 * i), rnPortLoad<UINT16>(d + 2 * i)));
}

spInstance* rnPortHost(rnPort* port) { return HostOfPool(PoolOf(port)); }

}  // namespace

rnPort* rnPort::Duplicate(rnPort* self, BOOL asMemory) {
  spInstance* host = rnPortHost(self);
  rnPortSvc* svc = host ? host->GetRnPort() : nullptr;
  if (!svc) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  rnPort* result = nullptr;
  bool locked = false;
  exTRY {
    if (asMemory || self->holder) {
      LockPixels(self);
      locked = self->pixels != nullptr;
      if (locked) {
        if (asMemory)
          result = svc->Ops()->CreatePortOnBits(svc, host, self->bounds, self->bytesPerPixel, self->rowBytes,
                                                self->pixels);
        else
          result = svc->Ops()->CreatePort(svc, PoolOf(self), self->bounds, self->bytesPerPixel,
                                          self->rowBytes, self->pixels);
        UnlockPixels(self);
        locked = false;
      }
    } else {
      // A memory port: a second record on the same pixel block (and map).
      Pool* pool = PoolOf(self);
      auto* copy = static_cast<rnPort*>(AllocOrRaise(pool, sizeof(rnPort), kPortTag));
      if (copy) {
        std::memcpy(static_cast<void*>(copy), self, sizeof(rnPort));
        if (void* own = copy->ownPixels) {
          Pool* ownPool = PoolOf(own);
          ownPool->vtbl->AddRefBlock(ownPool, own);
        }
        if (spHandle* map = copy->surfaceMap) map->vtbl->AddRef(map);
        result = copy;
      }
    }
    exPopTry(FALSE);
  }
  exCATCH {
    if (locked) UnlockPixels(self);
    if (result) result->vtbl->Release(result);
    exRethrow();
    return nullptr;
  }
  exEND
  return result;
}

void rnPort::GetPixel(rnPort* self, const INT32* point, ctColor* out) {
  if (!point || !out || self->bytesPerPixel != 4) return;
  const int64_t x = point[0], y = point[1];
  if (x < 0 || y < 0 || x >= self->bounds[2] || y >= self->bounds[3]) return;
  LockPixels(self);
  if (self->pixels) {
    const UINT8* p = rnPortRow(self, x, y);
    out->red = p[2];
    out->green = p[1];
    out->blue = p[0];
    out->alpha = p[3];
  }
  UnlockPixels(self);
}

// The source repeats across the whole destination rectangle: each row
// starts at the source point's column (taken modulo the width) and wraps to
// column 0 as often as it needs, the rows likewise. Wrapping only once would
// read past the source's pixels for a rectangle larger than the source; up
// to the source's size the result is the same.
void rnPort::CopyTiled(rnPort* self, rnPort* target, const INT32* sourcePoint, const INT32* rect) {
  if (!target || !sourcePoint || !rect || self->bytesPerPixel != target->bytesPerPixel ||
      !rnPortDepthOk(self))
    return;
  const int64_t width = self->bounds[2], height = self->bounds[3];
  if (width <= 0 || height <= 0) return;
  const int64_t left = std::max<int64_t>({rect[0], target->bounds[0], 0});
  const int64_t top = std::max<int64_t>({rect[1], target->bounds[1], 0});
  const int64_t right = std::min<int64_t>(rect[2], target->bounds[2]);
  const int64_t bottom = std::min<int64_t>(rect[3], target->bounds[3]);
  if (right <= left || bottom <= top) return;
  const int64_t startX = ((int64_t{sourcePoint[0]} % width) + width) % width;
  const int64_t startY = ((int64_t{sourcePoint[1]} % height) + height) % height;
  if (!rnPortLockBoth(self, target)) return;
  const size_t bpp = static_cast<size_t>(self->bytesPerPixel);
  for (int64_t y = top; y < bottom; ++y) {
    const int64_t sy = (startY + (y - top)) % height;
    UINT8* d = rnPortRow(target, left, y);
    int64_t sx = startX;
    for (int64_t x = left; x < right;) {
      const int64_t n = std::min(right - x, width - sx);
      std::memmove(d, rnPortRow(self, sx, sy), static_cast<size_t>(n) * bpp);
      d += static_cast<size_t>(n) * bpp;
      x += n;
      sx = 0;
    }
  }
  rnPortUnlockBoth(self, target);
}

void rnPort::CopyRect(rnPort* self, rnPort* target, const INT32* sourcePoint, const INT32* rect) {
  if (!target) return;
  const size_t bpp = static_cast<size_t>(self->bytesPerPixel);
  // Rows of two different blocks go through the routine table's copy; a
  // port copied onto itself may overlap its own rows.
  rnPortEachRow(self, target, sourcePoint, rect, [bpp](UINT8* d, const UINT8* s, size_t n) {
    const size_t bytes = n * bpp;
    const uintptr_t to = reinterpret_cast<uintptr_t>(d), from = reinterpret_cast<uintptr_t>(s);
    if (to + bytes <= from || from + bytes <= to)
      fxRoutines.copy(d, s, bytes);
    else
      std::memmove(d, s, bytes);
  });
}

void rnPort::CopyRectTransparent(rnPort* self, rnPort* target, const INT32* sourcePoint, const INT32* rect) {
  if (!target) return;
  if (self->bytesPerPixel == 4) {
    rnPortEachRow(self, target, sourcePoint, rect, [](UINT8* d, const UINT8* s, size_t n) {
      for (size_t i = 0; i < n; ++i) {
        const UINT32 v = rnPortLoad<UINT32>(s + 4 * i);
        if (v != 0xFF000000) rnPortStore<UINT32>(d + 4 * i, v);
      }
    });
  } else {
    rnPortEachRow(self, target, sourcePoint, rect, [](UINT8* d, const UINT8* s, size_t n) {
      for (size_t i = 0; i < n; ++i) {
        const UINT16 v = rnPortLoad<UINT16>(s + 2 * i);
        if (v != 0) rnPortStore<UINT16>(d + 2 * i, v);
      }
    });
  }
}

UINT32 rnPort::MapColor(rnPort* self, const ctColor* color) {
  if (!color) return 0;
  if (self->bytesPerPixel == 4) return UINT32{color->red} << 16 | UINT32{color->green} << 8 | color->blue;
  if (self->bytesPerPixel == 2)
    return (UINT32{color->red} >> 3) << 10 | (UINT32{color->green} >> 3) << 5 | (UINT32{color->blue} >> 3);
  return 0;
}

void rnPort::BlendRect(rnPort* self, rnPort* target, const INT32* sourcePoint, const INT32* rect,
                       INT32 kind) {
  if (!target || kind < 1 || kind > 4) return;
  using Row = void (*)(UINT8*, const UINT8*, size_t);
  static constexpr Row rows32[4] = {rnBlendRow32<1>, rnBlendRow32<2>, rnBlendRow32<3>, rnBlendRow32<4>};
  static constexpr Row rows16[4] = {rnBlendRow16<1>, rnBlendRow16<2>, rnBlendRow16<3>, rnBlendRow16<4>};
  const Row row = self->bytesPerPixel == 4 ? rows32[kind - 1] : rows16[kind - 1];
  rnPortEachRow(self, target, sourcePoint, rect, row);
}

void rnPort::HalveRect(rnPort* self, rnPort* target, const INT32* sourcePoint, const INT32* rect,
                       REAL factor) {
  if (!target || !sourcePoint || !rect) return;
  // The factor taken as an integer; anything far outside INT32 is not 2.
  if (!(factor >= 2.0f && factor < 3.0f)) return;
  if (self->bytesPerPixel != target->bytesPerPixel || !rnPortDepthOk(self)) return;
  if (2 * int64_t{self->rowBytes} < target->rowBytes || 2 * int64_t{self->bounds[3]} < target->bounds[3])
    return;
  const rnPortSpan2D s = rnPortClip(self, target, sourcePoint, rect, 2);
  if (s.Empty()) return;
  if (!rnPortLockBoth(self, target)) return;
  for (int64_t j = 0; j < s.height; ++j) {
    UINT8* d = rnPortRow(target, s.x, s.y + j);
    const UINT8* a = rnPortRow(self, 2 * s.sx, 2 * (s.sy + j));
    const UINT8* b = a + self->rowBytes;
    if (self->bytesPerPixel == 4) {
      for (int64_t i = 0; i < s.width; ++i) {
        const UINT32 p0 = rnPortLoad<UINT32>(a + 8 * i), p1 = rnPortLoad<UINT32>(a + 8 * i + 4);
        const UINT32 p2 = rnPortLoad<UINT32>(b + 8 * i), p3 = rnPortLoad<UINT32>(b + 8 * i + 4);
        const UINT32 rb = (p0 & 0x00FF00FF) + (p1 & 0x00FF00FF) + (p2 & 0x00FF00FF) + (p3 & 0x00FF00FF);
        const UINT32 g = (p0 & 0x0000FF00) + (p1 & 0x0000FF00) + (p2 & 0x0000FF00) + (p3 & 0x0000FF00);
        rnPortStore<UINT32>(d + 4 * i, ((rb & 0x03FC03FC) | (g & 0x0003FC00)) >> 2);
      }
    } else {
      for (int64_t i = 0; i < s.width; ++i) {
        const UINT32 p0 = rnPortLoad<UINT16>(a + 4 * i), p1 = rnPortLoad<UINT16>(a + 4 * i + 2);
        const UINT32 p2 = rnPortLoad<UINT16>(b + 4 * i), p3 = rnPortLoad<UINT16>(b + 4 * i + 2);
        const UINT32 rb = (p0 & 0x7C1F) + (p1 & 0x7C1F) + (p2 & 0x7C1F) + (p3 & 0x7C1F);
        const UINT32 g = (p0 & 0x03E0) + (p1 & 0x03E0) + (p2 & 0x03E0) + (p3 & 0x03E0);
        rnPortStore<UINT16>(d + 2 * i, static_cast<UINT16>(((rb >> 2) & 0x7C1F) | ((g >> 2) & 0x03E0)));
      }
    }
  }
  rnPortUnlockBoth(self, target);
}
