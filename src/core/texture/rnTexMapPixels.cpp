// Pixel access, pixel operations, drawing and display of texture maps: the
// data pointer of plain and device maps, the device map made over a pixel
// port, the alpha plane that pixel operations work on, DoPixelOp's nine
// byte rules, CopyToAlpha, the drawing operations forwarded to the port's
// drawing device, and the stretched copies onto a device context.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxRect.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/rnPortSvc.h"
#include "core/texture/TexPixel.h"
#include "core/texture/rnTexMap.h"
#include "platform/win/Gdi.h"
#include "platform/win/GlobalMemory.h"

namespace {

// The two words a device map keeps after its header (offsets 28 and 32).
struct TexPixDeviceWords {
  ptr32<rnPort> port;
  UINT32 magic;  // kTexDeviceMagic
};
static_assert(sizeof(TexPixDeviceWords) == kTexDeviceBlockSize - kTexMapHeaderSize);

TexPixDeviceWords* TexPixDevice(rnTexMap* map) { return reinterpret_cast<TexPixDeviceWords*>(map->Data()); }

// Whether p is the data of a live block of the pool with that tag and size,
// found on the heap's own run of blocks: a header made up inside some
// block's data is not one.
bool TexPixIsBlock(Pool* pool, const void* p, UINT32 tag, UINT32 size) {
  mmBlockHeader* h = p ? FindLiveBlockHolding(pool->heap, p) : nullptr;
  return h && h == BlockHeader(p) && h->tag == tag && h->size == size && h->pool.get() == pool;
}

// A port the render port service made for this map: one its record lists
// as this map's, a 'Port' block of the map's pool with the port table and a
// DIB holder of that pool. Whatever a map block from a file holds at offset
// 28 is not trusted as one: blocks shaped like a port and its holder can be
// made by an image, the service's record cannot.
bool TexPixTrustedPort(rnTexMap* map, rnPort* port) {
  if (!rnPortListed(port, map)) return false;
  Pool* pool = PoolOf(map);
  if (!pool || !pool->heap || !TexPixIsBlock(pool, port, kPortTag, sizeof(rnPort))) return false;
  return port->vtbl.get() == rnPort::Methods() &&
         TexPixIsBlock(pool, port->holder.get(), kDibHolderTag, sizeof(rnDibHolder));
}

// The map's alpha plane when it holds width x height bytes, else null.
UINT8* TexPixPlane(rnTexMap* map) { return map->FittingAlphaPlane(); }

bool TexPixPlayerHost(spInstance* host) { return host && IsPlayerAppType(host->vtbl->GetAppType(host)); }

// ---- The byte rules ------------------------------------------------------
//
// Each rule works on one byte: d the destination, s the source, v the
// scaler's byte, a the source plane's byte (kPlane: the source has a
// plane). The two alpha rules change the source plane's byte instead of d.

struct TexPixCopy {
  template <bool kPlane>
  static void At(UINT8* d, UINT32 s, UINT32 v, UINT8*) {
    *d = static_cast<UINT8>(s * v);
  }
};
struct TexPixAdd {
  template <bool kPlane>
  static void At(UINT8* d, UINT32 s, UINT32 v, UINT8*) {
    *d = static_cast<UINT8>(std::min<UINT32>(255, *d + ((s * v) >> 8)));
  }
};
struct TexPixMul {
  template <bool kPlane>
  static void At(UINT8* d, UINT32 s, UINT32 v, UINT8*) {
    *d = static_cast<UINT8>((((s * v) >> 8) * *d) >> 8);
  }
};
struct TexPixComp {
  template <bool kPlane>
  static void At(UINT8* d, UINT32 s, UINT32 v, UINT8* a) {
    if constexpr (kPlane)
      *d = static_cast<UINT8>((((s * v) >> 8) * *a + (255u - *a) * *d) >> 8);
    else
      *d = static_cast<UINT8>((s * v + (255u - v) * *d) >> 8);
  }
};
struct TexPixAlpha {
  template <bool kPlane>
  static void At(UINT8* d, UINT32, UINT32 v, UINT8* a) {
    if constexpr (kPlane)
      *d = static_cast<UINT8>(((255u - *a) * *d + v * *a) >> 8);
    else
      *d = static_cast<UINT8>((*d * v) >> 8);
  }
};
struct TexPixClear {
  template <bool kPlane>
  static void At(UINT8* d, UINT32, UINT32 v, UINT8*) {
    *d = static_cast<UINT8>(v);
  }
};
struct TexPixBlend {
  template <bool kPlane>
  static void At(UINT8* d, UINT32 s, UINT32 v, UINT8*) {
    *d = static_cast<UINT8>(((s * v) >> 8) + ((*d * (255u - v)) >> 8));
  }
};
struct TexPixRGBtoAlpha {
  template <bool kPlane>
  static void At(UINT8*, UINT32 s, UINT32 v, UINT8* a) {
    *a = static_cast<UINT8>(*a + (((255u - s) * v) >> 8));
  }
};
struct TexPixClearAlpha {
  template <bool kPlane>
  static void At(UINT8*, UINT32, UINT32, UINT8* a) {
    *a = 255;
  }
};

// One step of a rule over count bytes kStride apart (4: one channel of
// 32-bit pixels; 1: an alpha plane); a advances one byte per pixel.
typedef void (*TexPixStep)(UINT8* d, const UINT8* s, UINT8* a, INT32 count, UINT32 v);

template <class Rule, bool kPlane, INT32 kStride>
void TexPixRun(UINT8* d, const UINT8* s, UINT8* a, INT32 count, UINT32 v) {
  for (INT32 i = 0; i < count; ++i)
    Rule::template At<kPlane>(d + i * kStride, s ? s[i * kStride] : 0u, v, kPlane ? a + i : nullptr);
}

// A rule's steps: the colour channels with and without a source plane, and
// the alpha step with a source plane and (txClear and txAlpha only) without.
struct TexPixRule {
  TexPixStep colourPlane;
  TexPixStep colourBare;  // null: nothing without a source plane
  TexPixStep alphaPlane;
  TexPixStep alphaBare;  // null: no alpha step without a source plane
};

template <class Rule, bool kBareColour, bool kBareAlpha>
constexpr TexPixRule TexPixRuleOf() {
  return TexPixRule{TexPixRun<Rule, true, 4>, kBareColour ? TexPixRun<Rule, false, 4> : nullptr,
                    TexPixRun<Rule, true, 1>, kBareAlpha ? TexPixRun<Rule, false, 1> : nullptr};
}

// Indexed by TexPixelOps.
// clang-format off
constexpr TexPixRule kTexPixRules[] = {
    //           rule              colour without plane  alpha step without plane
    TexPixRuleOf<TexPixCopy,       true,                 false>(),
    TexPixRuleOf<TexPixAdd,        true,                 false>(),
    TexPixRuleOf<TexPixMul,        true,                 false>(),
    TexPixRuleOf<TexPixComp,       true,                 false>(),
    TexPixRuleOf<TexPixAlpha,      true,                 true>(),
    TexPixRuleOf<TexPixClear,      true,                 true>(),
    TexPixRuleOf<TexPixBlend,      true,                 false>(),
    TexPixRuleOf<TexPixRGBtoAlpha, false,                false>(),
    TexPixRuleOf<TexPixClearAlpha, false,                false>(),
};
// clang-format on

// One row of count 32-bit pixels: red, green and blue (bytes 2, 1, 0) with
// the scaler's bytes, then the alpha step on the planes.
void TexPixRow(const TexPixRule& rule, UINT8* d, const UINT8* s, UINT8* dPlane, UINT8* sPlane, INT32 count,
               const ctColor& v) {
  const TexPixStep colour = sPlane ? rule.colourPlane : rule.colourBare;
  if (colour) {
    colour(d + 2, s + 2, sPlane, count, v.red);
    colour(d + 1, s + 1, sPlane, count, v.green);
    colour(d + 0, s + 0, sPlane, count, v.blue);
  }
  if (!dPlane) return;
  if (sPlane)
    rule.alphaPlane(dPlane, sPlane, sPlane, count, v.alpha);
  else if (rule.alphaBare)
    rule.alphaBare(dPlane, nullptr, nullptr, count, v.alpha);
}

int32_t TexPixClamp(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// What DoPixelOp draws, all of it checked first; nothing is drawn when any
// check fails.
void TexPixDraw(rnTexMap* dst, const TexPixRule& rule, rnTexMap* src, const ctColor* scaler,
                const INT32* srcBounds, const INT32* dstPt) {
  if (!src || !scaler || !srcBounds || !dstPt) return;
  const INT32 srcArea[4] = {0, 0, src->txWidth, src->txHeight};
  INT32 s[4];
  if (!RectIntersect(srcBounds, srcArea, s)) return;
  // Clipping at the destination's left or top edge leaves the source
  // corner where it is.
  const INT32 wanted[4] = {dstPt[0], dstPt[1], TexPixClamp(int64_t{dstPt[0]} + (s[2] - s[0])),
                           TexPixClamp(int64_t{dstPt[1]} + (s[3] - s[1]))};
  const INT32 dstArea[4] = {0, 0, dst->txWidth, dst->txHeight};
  INT32 d[4];
  if (!RectIntersect(wanted, dstArea, d)) return;
  const INT32 count = d[2] - d[0], rows = d[3] - d[1];
  if (count <= 0 || rows <= 0) return;
  if (dst->txDepth != src->txDepth || (dst->txDepth != 32 && dst->txDepth != 16)) return;
  if (dst->txType != txRGB || src->txType != txRGB) return;
  const bool wide = dst->txDepth == 32;
  constexpr INT32 kWorkPixels = 1024;
  if (!wide && count >= kWorkPixels) return;
  const INT32 bytesPerPixel = dst->txDepth / 8;
  auto* dData = static_cast<UINT8*>(rnTexMap::GetDataPtr(dst));
  auto* sData = static_cast<UINT8*>(rnTexMap::GetDataPtr(src));
  if (!dData || !sData || !dst->PixelRowsFit(bytesPerPixel) || !src->PixelRowsFit(bytesPerPixel)) return;
  UINT8* dPlane = TexPixPlane(dst);
  UINT8* sPlane = TexPixPlane(src);
  if ((dst->txAlphaRef && !dPlane) || (src->txAlphaRef && !sPlane)) return;

  const size_t dRow = static_cast<size_t>(dst->txRowBytes), sRow = static_cast<size_t>(src->txRowBytes);
  const size_t dWidth = static_cast<size_t>(dst->txWidth), sWidth = static_cast<size_t>(src->txWidth);
  UINT32 dWork[kWorkPixels], sWork[kWorkPixels];
  for (INT32 y = 0; y < rows; ++y) {
    const size_t dy = static_cast<size_t>(d[1] + y), sy = static_cast<size_t>(s[1] + y);
    UINT8* dPixels = dData + dy * dRow + static_cast<size_t>(d[0]) * bytesPerPixel;
    UINT8* sPixels = sData + sy * sRow + static_cast<size_t>(s[0]) * bytesPerPixel;
    UINT8* dp = dPlane ? dPlane + dy * dWidth + static_cast<size_t>(d[0]) : nullptr;
    UINT8* sp = sPlane ? sPlane + sy * sWidth + static_cast<size_t>(s[0]) : nullptr;
    if (wide) {
      TexPixRow(rule, dPixels, sPixels, dp, sp, count, *scaler);
      continue;
    }
    // 16 bits: both rows widened to 32-bit work rows, the destination's
    // stored back as colour keys.
    for (INT32 i = 0; i < count; ++i) {
      UINT16 dc, sc;
      std::memcpy(&dc, dPixels + 2 * i, 2);
      std::memcpy(&sc, sPixels + 2 * i, 2);
      dWork[i] = TexWidenColor(dc);
      sWork[i] = TexWidenColor(sc);
    }
    TexPixRow(rule, reinterpret_cast<UINT8*>(dWork), reinterpret_cast<const UINT8*>(sWork), dp, sp, count,
              *scaler);
    for (INT32 i = 0; i < count; ++i) {
      const UINT16 key = TexColorKey(dWork[i]);
      std::memcpy(dPixels + 2 * i, &key, 2);
    }
  }
}

// ---- Drawing through the device -----------------------------------------

// Calls the drawing device's slot with the arguments and answers its
// result; without a device (or a device without that slot) nothing is done
// and the answer is 0. Operations that draw mark the map's pixels changed.
template <auto Slot, typename... Args>
auto TexPixForward(rnTexMap* self, bool draws, Args... args) {
  osDevice* device = self ? self->GetDevice() : nullptr;
  const auto call = device && device->vtbl ? device->vtbl.get()->*Slot : nullptr;
  using Result = decltype(call(device, args...));
  if constexpr (std::is_void_v<Result>) {
    if (!call) return;
    call(device, args...);
    if (draws) self->SetFlags(self->Flags() | txUpdate);
  } else {
    if (!call) return Result{};
    const Result result = call(device, args...);
    if (draws) self->SetFlags(self->Flags() | txUpdate);
    return result;
  }
}

// Stretches the described pixels' source rectangle onto the destination
// rectangle of the device's context; rectangles are left, top, right,
// bottom.
void TexPixStretch(osDevice* device, const BITMAPINFO* info, const void* bits, const INT32* src,
                   const INT32* dst) {
  SetStretchBltMode(device->dc, COLORONCOLOR);
  StretchDIBits(device->dc, dst[0], dst[1], TexPixClamp(int64_t{dst[2]} - dst[0]),
                TexPixClamp(int64_t{dst[3]} - dst[1]), src[0], src[1], TexPixClamp(int64_t{src[2]} - src[0]),
                TexPixClamp(int64_t{src[3]} - src[1]), bits, info, DIB_RGB_COLORS, SRCCOPY);
}

// The 40-byte description of a top-down DIB of the map's size.
void TexPixDescribe(rnTexMap* map, BITMAPINFOHEADER& h, UINT16 bits, UINT32 compression, UINT32 imageBytes) {
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = map->txWidth;
  h.biHeight = -map->txHeight;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biCompression = compression;
  h.biSizeImage = imageBytes;
  h.biXPelsPerMeter = 400;
  h.biYPelsPerMeter = 400;
}

// Global memory, locked for its address while the object lives.
class TexPixGlobal {
 public:
  explicit TexPixGlobal(size_t bytes) : handle_(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes)) {
    address_ = handle_ ? static_cast<UINT8*>(GlobalLock(handle_)) : nullptr;
  }
  ~TexPixGlobal() {
    if (!handle_) return;
    GlobalUnlock(handle_);
    GlobalFree(handle_);
  }
  TexPixGlobal(const TexPixGlobal&) = delete;
  TexPixGlobal& operator=(const TexPixGlobal&) = delete;
  UINT8* get() const { return address_; }

 private:
  HGLOBAL handle_;
  UINT8* address_ = nullptr;
};

}  // namespace

// ---- Pixel access and the device map --------------------------------------

UINT8* rnTexMap::FittingAlphaPlane() {
  UINT8* plane = txAlphaRef;
  if (!plane || !InHeapSegments(plane)) return nullptr;
  const int64_t bytes = int64_t{txWidth} * txHeight;
  return BlockHeader(plane)->size >= bytes ? plane : nullptr;
}

BOOL rnTexMap::PixelRowsFit(INT32 bytesPerPixel) {
  const int64_t width = txWidth, height = txHeight, rowBytes = txRowBytes;
  if (width <= 0 || height <= 0 || rowBytes < width * bytesPerPixel) return FALSE;
  if (HasDevice()) {
    const rnPort* port = TexPixDevice(this)->port;
    return port->bytesPerPixel == bytesPerPixel && port->rowBytes == rowBytes && port->bounds[2] >= width &&
           port->bounds[3] >= height;
  }
  return BlockHeader(this)->size >= kTexMapHeaderSize + rowBytes * height;
}

BOOL rnTexMap::HasDevice() {
  if (BlockHeader(this)->size != kTexDeviceBlockSize) return FALSE;
  TexPixDeviceWords* words = TexPixDevice(this);
  return words->magic == kTexDeviceMagic && TexPixTrustedPort(this, words->port) ? TRUE : FALSE;
}

void rnTexMap::ReleaseDevice() {
  if (!HasDevice()) return;
  TexPixDeviceWords* words = TexPixDevice(this);
  rnPort* port = words->port;
  words->port = nullptr;
  words->magic = 0;
  port->vtbl->Release(port);
}

// Only the address is used: the port's block may be gone already.
void rnTexMap::Unload(spHandle* self) {
  auto* map = static_cast<rnTexMap*>(self);
  if (BlockHeader(map)->size == kTexDeviceBlockSize && TexPixDevice(map)->magic == kTexDeviceMagic)
    rnPortForget(TexPixDevice(map)->port.get(), map);
  spHandle::Unload(self);
}

void* rnTexMap::GetDataPtr(rnTexMap* self) {
  if (!self) return nullptr;
  if (!self->HasDevice()) return self->Data();
  rnPort* port = TexPixDevice(self)->port;
  port->vtbl->LockPixels(port);
  void* pixels = port->pixels.get();
  port->vtbl->UnlockPixels(port);
  return pixels;
}

osDevice* rnTexMap::GetDevice() {
  if (!HasDevice()) return nullptr;
  rnPort* port = TexPixDevice(this)->port;
  return port->vtbl->GetDrawDevice(port);
}

// The authoring tool makes no devices; the players turn a map into a device
// map over a port of the render port service.
BOOL rnTexMap::CreateDevice(rnTexMap* self) {
  if (!self) return FALSE;
  if (self->HasDevice()) return TRUE;
  Pool* pool = PoolOf(self);
  spInstance* host = HostOfPool(pool);
  if (!TexPixPlayerHost(host)) return FALSE;
  // Only plain 16- and 32-bit pixels can become a port's. The block must
  // already hold the 36 bytes of a device map: shrinking it keeps it in
  // place, growing could move the map away from its callers.
  const INT32 bytesPerPixel = self->txDepth / 8;
  if (self->txType != txRGB || (self->txDepth != 16 && self->txDepth != 32) ||
      BlockHeader(self)->size < kTexDeviceBlockSize || !self->PixelRowsFit(bytesPerPixel))
    return FALSE;
  rnPortSvc* svc = host->GetRnPort();
  if (!svc) return FALSE;
  const INT32 bounds[4] = {0, 0, self->txWidth, self->txHeight};
  rnPort* port = svc->Ops()->CreatePort(svc, pool, bounds, bytesPerPixel, self->txRowBytes, self->Data());
  if (!port) return FALSE;  // a raise that returned
  self->txRowBytes = static_cast<INT16>(port->rowBytes);
  TexPixDeviceWords* words = TexPixDevice(self);
  words->port = port;
  words->magic = kTexDeviceMagic;
  pool->vtbl->ResizeBlock(pool, self, kTexDeviceBlockSize);
  rnPortClaim(port, self);
  return self->HasDevice();
}

// Only 32-bit pixels carry alpha bytes to take a plane from: other maps keep
// the plane they have.
void rnTexMap::PrepareAlphaPlane() {
  if (Flags() & txConverted) return;
  if (txType == txRGB && txDepth == 32) {
    Pool* pool = PoolOf(this);
    if (UINT8* old = txAlphaRef) {
      txAlphaRef = nullptr;
      Pool* owner = PoolOf(old);
      owner->vtbl->ReleaseBlock(owner, old);
    }
    const auto* pixels = static_cast<const UINT8*>(GetDataPtr(this));
    if ((Flags() & kTexContentFlags) && pixels && PixelRowsFit(4)) {
      const UINT32 width = static_cast<UINT32>(txWidth), height = static_cast<UINT32>(txHeight);
      UINT8* plane = nullptr;
      exTRY {
        plane = static_cast<UINT8*>(pool->vtbl->Alloc(pool, width * height, 0));
        exPopTry(FALSE);
      }
      exCATCH {
        plane = nullptr;  // no memory: the map goes on without a plane
        exPopTry(FALSE);
      }
      exEND
      if (plane) {
        for (UINT32 y = 0; y < height; ++y) {
          const UINT8* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(txRowBytes);
          UINT8* out = plane + static_cast<size_t>(y) * width;
          for (UINT32 x = 0; x < width; ++x) out[x] = row[4 * x + 3];
        }
        txAlphaRef = plane;
      }
    }
  }
  SetFlags(Flags() | txConverted);
}

// ---- Pixel operations -------------------------------------------------------

void rnTexMap::DoPixelOp(rnTexMap* self, INT32 op, rnTexMap* src, const ctColor* scaler,
                         const INT32* srcBounds, const INT32* dstPt) {
  if (!self) return;
  self->PrepareAlphaPlane();
  if (src) src->PrepareAlphaPlane();
  const TexPixRule& rule = kTexPixRules[op >= txCopy && op <= txClearAlpha ? op : txCopy];
  TexPixDraw(self, rule, src, scaler, srcBounds, dstPt);
  self->SetFlags(self->Flags() | txUpdate);
}

// Every plane byte inside bounds becomes 255 less what the pixel's colour
// takes away: (255 + Σ ((255 − c) × 255) >> 8) modulo 256.
void rnTexMap::CopyToAlpha(rnTexMap* self, const INT32* bounds) {
  if (!self || !bounds) return;
  const ctColor scaler{255, 255, 255, 0};
  const INT32 at[2] = {bounds[0], bounds[1]};
  DoPixelOp(self, txClearAlpha, self, &scaler, bounds, at);
  DoPixelOp(self, txRGBtoAlpha, self, &scaler, bounds, at);
}

// ---- Drawing operations -----------------------------------------------------

void rnTexMap::ForeColor(rnTexMap* self, const ctColor* color, ctColor* oldColor) {
  TexPixForward<&osDeviceMethods::ForeColor>(self, false, color, oldColor);
}
void rnTexMap::BackColor(rnTexMap* self, const ctColor* color, ctColor* oldColor) {
  TexPixForward<&osDeviceMethods::BackColor>(self, false, color, oldColor);
}
void rnTexMap::GetPos(rnTexMap* self, INT32* x, INT32* y) {
  TexPixForward<&osDeviceMethods::GetPos>(self, false, x, y);
}
void rnTexMap::MoveTo(rnTexMap* self, INT32 x, INT32 y) {
  TexPixForward<&osDeviceMethods::MoveTo>(self, false, x, y);
}
INT32 rnTexMap::DrawMode(rnTexMap* self, INT32 mode) {
  return TexPixForward<&osDeviceMethods::DrawMode>(self, false, mode);
}
void rnTexMap::TextString(rnTexMap* self, const CHAR* text) {
  TexPixForward<&osDeviceMethods::TextString>(self, true, text);
}
void rnTexMap::TextOut(rnTexMap* self, const CHAR* text, UINT32 length) {
  TexPixForward<&osDeviceMethods::TextOut>(self, false, text, static_cast<INT32>(length));
}
UINT32 rnTexMap::TextWidth(rnTexMap* self, const CHAR* text, UINT32 length) {
  return static_cast<UINT32>(
      TexPixForward<&osDeviceMethods::TextWidth>(self, false, text, static_cast<INT32>(length)));
}
void rnTexMap::TextMetrics(rnTexMap* self, INT32* ascent, INT32* descent, INT32* leading) {
  TexPixForward<&osDeviceMethods::TextMetrics>(self, false, ascent, descent, leading);
}
void rnTexMap::TextFont(rnTexMap* self, UINT32 font, UINT32 face, INT32 points) {
  TexPixForward<&osDeviceMethods::TextFont>(self, false, font, face, points);
}
void rnTexMap::TextFontByName(rnTexMap* self, const CHAR* fontName, UINT32 face, INT32 points) {
  TexPixForward<&osDeviceMethods::TextFontByName>(self, false, fontName, face, points);
}
void rnTexMap::TextLimit(rnTexMap* self, INT32 width, CHAR* text) {
  TexPixForward<&osDeviceMethods::TextLimit>(self, true, width, text);
}
void rnTexMap::LineTo(rnTexMap* self, INT32 x, INT32 y) {
  TexPixForward<&osDeviceMethods::LineTo>(self, true, x, y);
}
void rnTexMap::FrameRect(rnTexMap* self, const INT32* bounds) {
  TexPixForward<&osDeviceMethods::FrameRect>(self, true, bounds);
}
void rnTexMap::EraseRect(rnTexMap* self, const INT32* bounds) {
  TexPixForward<&osDeviceMethods::EraseRect>(self, true, bounds);
}
void rnTexMap::PaintRect(rnTexMap* self, const INT32* bounds, const ctColor* color) {
  TexPixForward<&osDeviceMethods::PaintRect>(self, true, bounds, color);
}

// ---- Display ----------------------------------------------------------------

// 16- and 32-bit maps of plain pixels; other maps draw nothing.
void rnTexMap::StretchBlt(rnTexMap* self, osDevice* device, const INT32* src, const INT32* dstRect) {
  if (!self || !device || !src || !dstRect) return;
  if (self->txType != txRGB || (self->txDepth != 16 && self->txDepth != 32)) return;
  const void* pixels = GetDataPtr(self);
  if (!pixels || !self->PixelRowsFit(self->txDepth / 8)) return;
  TexPixGlobal memory(sizeof(BITMAPINFO));
  auto* info = reinterpret_cast<BITMAPINFO*>(memory.get());
  if (!info) return;
  const bool wide = self->txDepth == 32;
  TexPixDescribe(self, info->bmiHeader, static_cast<UINT16>(self->txDepth), wide ? BI_BITFIELDS : BI_RGB,
                 static_cast<UINT32>(self->txRowBytes) * static_cast<UINT32>(self->txHeight));
  if (wide) {
    info->bmiColors[0] = 0xFF0000;
    info->bmiColors[1] = 0xFF00;
    info->bmiColors[2] = 0xFF;
  }
  TexPixStretch(device, info, pixels, src, dstRect);
}

// The alpha bytes of a 32-bit map as an 8-bit grey picture: the header,
// 256 grey colour entries, then rows of width bytes rounded up to 4.
void rnTexMap::StretchAlpha(rnTexMap* self, osDevice* device, const INT32* src, const INT32* dst) {
  if (!self || !device || !src || !dst) return;
  if (self->txType != txRGB || self->txDepth != 32) return;
  const auto* pixels = static_cast<const UINT8*>(GetDataPtr(self));
  if (!pixels || !self->PixelRowsFit(4)) return;
  const size_t width = static_cast<size_t>(self->txWidth), height = static_cast<size_t>(self->txHeight);
  const size_t row = (width + 3) & ~size_t{3};
  constexpr size_t kColors = 256;
  const size_t tableBytes = sizeof(BITMAPINFOHEADER) + 4 * kColors;
  TexPixGlobal memory(tableBytes + row * height);
  UINT8* bytes = memory.get();
  if (!bytes) return;
  auto* info = reinterpret_cast<BITMAPINFO*>(bytes);
  TexPixDescribe(self, info->bmiHeader, 8, BI_RGB, static_cast<UINT32>(height * row));
  info->bmiHeader.biClrUsed = kColors;
  info->bmiHeader.biClrImportant = kColors;
  for (UINT32 i = 0; i < kColors; ++i) {
    const UINT8 entry[4] = {static_cast<UINT8>(i), static_cast<UINT8>(i), static_cast<UINT8>(i), 0};
    std::memcpy(bytes + sizeof(BITMAPINFOHEADER) + 4 * i, entry, 4);
  }
  UINT8* grey = bytes + tableBytes;
  for (size_t y = 0; y < height; ++y) {
    const UINT8* in = pixels + y * static_cast<size_t>(self->txRowBytes);
    for (size_t x = 0; x < width; ++x) grey[y * row + x] = in[4 * x + 3];
  }
  TexPixStretch(device, info, grey, src, dst);
}
