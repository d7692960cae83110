// Memory device contexts, DIB sections, pens and the stock objects as words
// of the handle table, and the two drawing calls the engine makes on them:
// one-pixel lines and stretched copies. One lock guards every context's
// selection and position and the pixels drawn; a context holds its selected
// objects alive, so an object whose handle is closed while selected ends
// only when the context lets it go.
#include "platform/win/Gdi.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/LowMemory.h"
#include "platform/win/LastError.h"

namespace platform {
namespace {

// The largest image CreateDIBSection makes: the low heap is shared with the
// engine's own memory, and a description asking more is taken as corrupt.
constexpr int64_t kGdiMaxImageBytes = int64_t{256} << 20;

// Device contexts and non-stock objects alive.
std::atomic<uint32_t> gdiLiveCount{0};

// The kinds a device context holds one of; the index of its selection slot.
enum GdiKind : int32_t { kGdiBitmap, kGdiPen, kGdiBrush, kGdiFont, kGdiKinds };

struct GdiObject : KernelObject {
  GdiObject(GdiKind k, bool isStock) : kind(k), stock(isStock) {
    if (!stock) ++gdiLiveCount;
  }
  ~GdiObject() override {
    if (!stock) --gdiLiveCount;
  }
  const GdiKind kind;
  const bool stock;
  HANDLE handle = 0;                   // its word in the handle table; guarded by the lock once entered
  std::atomic<int32_t> selections{0};  // device contexts holding it selected
};

struct GdiBitmapObject : GdiObject {
  explicit GdiBitmapObject(bool isStock) : GdiObject(kGdiBitmap, isStock) {}
  ~GdiBitmapObject() override {
    if (view.bits != placeholder) LowFree(view.bits);
  }
  GdiBitmapView view{};
  uint8_t placeholder[4] = {};  // the pixels of the 1 x 1 monochrome bitmap
};

struct GdiPenObject : GdiObject {
  GdiPenObject(COLORREF c, bool isStock) : GdiObject(kGdiPen, isStock), color(c) {}
  const COLORREF color;
};

struct GdiDeviceContext : KernelObject {
  GdiDeviceContext() { ++gdiLiveCount; }
  // Ending a context deletes none of its objects; a bitmap it held becomes
  // deletable.
  ~GdiDeviceContext() override {
    for (auto& object : selected)
      if (object) --object->selections;
    --gdiLiveCount;
  }
  std::shared_ptr<GdiObject> selected[kGdiKinds];  // guarded by the lock
  POINT position{0, 0};                            // guarded by the lock
  int32_t stretchMode = BLACKONWHITE;              // guarded by the lock
};

struct GdiState {
  std::mutex lock;
  std::optional<uint32_t> failNextDC, failNextDIB;
  GdiStretchDIBitsProbe stretchDIBitsProbe = nullptr;
  // Stock objects never end; a context's placeholder bitmap is one of them.
  std::shared_ptr<GdiObject> whiteBrush, blackPen, systemFont, placeholderBitmap;
};

// Never destroyed: contexts still open at exit release their stock
// objects from their destructors.
GdiState& GdiShared() {
  static GdiState* s = [] {
    auto* state = new GdiState;
    state->whiteBrush = std::make_shared<GdiObject>(kGdiBrush, true);
    state->blackPen = std::make_shared<GdiPenObject>(RGB(0, 0, 0), true);
    state->systemFont = std::make_shared<GdiObject>(kGdiFont, true);
    auto bitmap = std::make_shared<GdiBitmapObject>(true);
    bitmap->view = GdiBitmapView{bitmap->placeholder, 1, 1, 4, 1, false};
    state->placeholderBitmap = bitmap;
    return state;
  }();
  return *s;
}

// The stock object's handle, entered into the table when it names nothing
// (yet, or after a CloseHandle ended its handle). Call with the lock held.
HANDLE GdiStockHandle(const std::shared_ptr<GdiObject>& stock) {
  if (!stock->handle || FindHandle(stock->handle) != stock) stock->handle = AddHandle(stock);
  return stock->handle;
}

// Selects object into slot of its kind. Call with the lock held.
std::shared_ptr<GdiObject> GdiSwapSelection(GdiDeviceContext& dc, std::shared_ptr<GdiObject> object) {
  std::shared_ptr<GdiObject>& slot = dc.selected[object->kind];
  ++object->selections;
  if (slot) --slot->selections;
  slot.swap(object);
  return object;
}

bool GdiDrawable(const GdiBitmapView& v) { return v.bitsPerPixel == 16 || v.bitsPerPixel == 32; }

// The address of pixel (x, y), y counted from the top row.
uint8_t* GdiPixelAddress(const GdiBitmapView& v, int64_t x, int64_t y) {
  int64_t row = v.topDown ? y : v.height - 1 - y;
  return v.bits + row * v.rowBytes + x * (v.bitsPerPixel / 8);
}

uint32_t GdiLoad(const GdiBitmapView& v, int64_t x, int64_t y) {
  const uint8_t* p = GdiPixelAddress(v, x, y);
  if (v.bitsPerPixel == 16) {
    uint16_t pixel;
    std::memcpy(&pixel, p, 2);
    return pixel;
  }
  uint32_t pixel;
  std::memcpy(&pixel, p, 4);
  return pixel;
}

void GdiStore(const GdiBitmapView& v, int64_t x, int64_t y, uint32_t pixel) {
  uint8_t* p = GdiPixelAddress(v, x, y);
  if (v.bitsPerPixel == 16) {
    uint16_t narrow = static_cast<uint16_t>(pixel);
    std::memcpy(p, &narrow, 2);
  } else {
    std::memcpy(p, &pixel, 4);
  }
}

uint32_t GdiConvert(uint32_t pixel, int32_t from, int32_t to) {
  if (from == to) return pixel;
  if (to == 32) return GdiPixelTo32(pixel, from);
  return ((pixel >> 19) & 0x1F) << 10 | ((pixel >> 11) & 0x1F) << 5 | ((pixel >> 3) & 0x1F);
}

// A one-pixel line from (x0, y0) to (x1, y1), the end point left out. Step i
// along the longer axis takes the shorter axis's offset i x d / n rounded to
// the nearest (a tie rounds toward the start). Only the steps inside the
// bitmap along the longer axis are visited, so far-away coordinates cost
// nothing; the products need more than 64 bits for the full int32 range.
void GdiDrawLine(const GdiBitmapView& v, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t pixel) {
  int64_t dx = x1 - x0, dy = y1 - y0;
  bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  int64_t majorStart = xMajor ? x0 : y0, minorStart = xMajor ? y0 : x0;
  int64_t majorDelta = xMajor ? dx : dy, minorDelta = xMajor ? dy : dx;
  int64_t majorLimit = xMajor ? v.width : v.height, minorLimit = xMajor ? v.height : v.width;
  int64_t majorStep = majorDelta < 0 ? -1 : 1, minorStep = minorDelta < 0 ? -1 : 1;
  int64_t n = majorDelta * majorStep, d = minorDelta * minorStep;
  int64_t first = 0, last = n;  // steps [first, last)
  if (majorStep > 0) {
    first = std::max(first, -majorStart);
    last = std::min(last, majorLimit - majorStart);
  } else {
    first = std::max(first, majorStart - majorLimit + 1);
    last = std::min(last, majorStart + 1);
  }
  for (int64_t i = first; i < last; ++i) {
    auto offset = static_cast<int64_t>((2 * static_cast<__int128>(i) * d + n - 1) / (2 * n));
    int64_t minor = minorStart + minorStep * offset;
    if (minor < 0 || minor >= minorLimit) continue;
    int64_t major = majorStart + majorStep * i;
    if (xMajor) {
      GdiStore(v, major, minor, pixel);
    } else {
      GdiStore(v, minor, major, pixel);
    }
  }
}

}  // namespace
}  // namespace platform

using platform::GdiShared;
using platform::GdiState;

HDC CreateCompatibleDC(HDC dc) {
  GdiState& s = GdiShared();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.failNextDC) {
    SetLastError(*s.failNextDC);
    s.failNextDC.reset();
    return 0;
  }
  if (dc && !platform::FindHandleOf<platform::GdiDeviceContext>(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto context = std::make_shared<platform::GdiDeviceContext>();
  for (auto* stock : {&s.placeholderBitmap, &s.blackPen, &s.whiteBrush, &s.systemFont}) {
    if (!platform::GdiStockHandle(*stock)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    platform::GdiSwapSelection(*context, *stock);
  }
  HDC handle = platform::AddHandle(context);
  if (!handle) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

int32_t DeleteDC(HDC dc) {
  if (!platform::FindHandleOf<platform::GdiDeviceContext>(dc)) return 0;
  return CloseHandle(dc);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, uint32_t, void** bits, HANDLE, uint32_t) {
  if (bits) *bits = nullptr;
  GdiState& s = GdiShared();
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (s.failNextDIB) {
      SetLastError(*s.failNextDIB);
      s.failNextDIB.reset();
      return 0;
    }
  }
  auto refuse = [] {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return HBITMAP{0};
  };
  if (!info) return refuse();
  // The image's size comes from the width and height alone: biSizeImage is
  // what the caller believes and may be short of the rows asked for.
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // The masks follow the header only with BI_BITFIELDS; a BI_RGB
  // description may end with its header.
  auto standardMasks = [info] {
    return info->bmiColors[0] == 0xFF0000 && info->bmiColors[1] == 0xFF00 && info->bmiColors[2] == 0xFF;
  };
  bool rgb16 = h.biBitCount == 16 && h.biCompression == BI_RGB;
  bool rgb32 = h.biBitCount == 32 &&
               (h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && standardMasks()));
  if (!(rgb16 || rgb32) || h.biWidth <= 0 || h.biHeight == 0) return refuse();
  int64_t rows = h.biHeight < 0 ? -int64_t{h.biHeight} : int64_t{h.biHeight};
  int64_t rowBytes = (int64_t{h.biWidth} * h.biBitCount + 31) / 32 * 4;
  if (rowBytes > platform::kGdiMaxImageBytes / rows) return refuse();
  auto* pixels = static_cast<uint8_t*>(platform::LowAlloc(static_cast<size_t>(rowBytes * rows)));
  if (!pixels) return refuse();
  auto bitmap = std::make_shared<platform::GdiBitmapObject>(false);
  platform::GdiBitmapView& view = bitmap->view;
  view.bits = pixels;
  view.width = h.biWidth;
  view.height = static_cast<int32_t>(rows);
  view.rowBytes = static_cast<int32_t>(rowBytes);
  view.bitsPerPixel = h.biBitCount;
  view.topDown = h.biHeight < 0;
  std::lock_guard<std::mutex> g(s.lock);
  bitmap->handle = platform::AddHandle(bitmap);
  if (!bitmap->handle) return refuse();
  if (bits) *bits = pixels;
  return bitmap->handle;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  auto context = platform::FindHandleOf<platform::GdiDeviceContext>(dc);
  auto selected = platform::FindHandleOf<platform::GdiObject>(object);
  if (!context || !selected) return 0;
  GdiState& s = GdiShared();
  std::lock_guard<std::mutex> g(s.lock);
  return platform::GdiSwapSelection(*context, selected)->handle;
}

int32_t DeleteObject(HGDIOBJ object) {
  auto found = platform::FindHandleOf<platform::GdiObject>(object);
  if (!found) return 0;
  if (found->stock) return 1;
  GdiState& s = GdiShared();
  std::lock_guard<std::mutex> g(s.lock);
  if (found->selections > 0) return 0;
  return CloseHandle(object);
}

HGDIOBJ GetStockObject(int32_t which) {
  GdiState& s = GdiShared();
  std::lock_guard<std::mutex> g(s.lock);
  switch (which) {
    case WHITE_BRUSH:
      return platform::GdiStockHandle(s.whiteBrush);
    case BLACK_PEN:
      return platform::GdiStockHandle(s.blackPen);
    case SYSTEM_FONT:
      return platform::GdiStockHandle(s.systemFont);
    default:
      return 0;
  }
}

HPEN CreatePen(int32_t style, int32_t, COLORREF color) {
  if (style != PS_SOLID) return 0;
  auto pen = std::make_shared<platform::GdiPenObject>(color, false);
  GdiState& s = GdiShared();
  std::lock_guard<std::mutex> g(s.lock);
  pen->handle = platform::AddHandle(pen);
  return pen->handle;
}

int32_t MoveToEx(HDC dc, int32_t x, int32_t y, POINT* old) {
  auto context = platform::FindHandleOf<platform::GdiDeviceContext>(dc);
  if (!context) return 0;
  GdiState& s = GdiShared();
  std::lock_guard<std::mutex> g(s.lock);
  if (old) *old = context->position;
  context->position = POINT{x, y};
  return 1;
}

int32_t LineTo(HDC dc, int32_t x, int32_t y) {
  auto context = platform::FindHandleOf<platform::GdiDeviceContext>(dc);
  if (!context) return 0;
  GdiState& s = GdiShared();
  std::lock_guard<std::mutex> g(s.lock);
  POINT from = context->position;
  context->position = POINT{x, y};
  auto& bitmap = static_cast<platform::GdiBitmapObject&>(*context->selected[platform::kGdiBitmap]);
  auto& pen = static_cast<platform::GdiPenObject&>(*context->selected[platform::kGdiPen]);
  if (platform::GdiDrawable(bitmap.view))
    platform::GdiDrawLine(bitmap.view, from.x, from.y, x, y,
                          platform::GdiPixelOf(pen.color, bitmap.view.bitsPerPixel));
  return 1;
}

int32_t StretchBlt(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t sx,
                   int32_t sy, int32_t sourceWidth, int32_t sourceHeight, uint32_t rop) {
  if (rop != SRCCOPY || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return 0;
  auto to = platform::FindHandleOf<platform::GdiDeviceContext>(dst);
  auto from = platform::FindHandleOf<platform::GdiDeviceContext>(src);
  if (!to || !from) return 0;
  GdiState& s = GdiShared();
  std::lock_guard<std::mutex> g(s.lock);
  auto& target = static_cast<platform::GdiBitmapObject&>(*to->selected[platform::kGdiBitmap]);
  auto& source = static_cast<platform::GdiBitmapObject&>(*from->selected[platform::kGdiBitmap]);
  const platform::GdiBitmapView& out = target.view;
  platform::GdiBitmapView in = source.view;
  if (!platform::GdiDrawable(out) || !platform::GdiDrawable(in)) return 0;
  // A copy within one bitmap reads a snapshot, so no pixel is read after it
  // was written over.
  std::vector<uint8_t> snapshot;
  if (&target == &source) {
    snapshot.assign(in.bits, in.bits + int64_t{in.rowBytes} * in.height);
    in.bits = snapshot.data();
  }
  int64_t firstColumn = std::max<int64_t>(0, -int64_t{x});
  int64_t lastColumn = std::min<int64_t>(width, int64_t{out.width} - x);
  int64_t firstRow = std::max<int64_t>(0, -int64_t{y});
  int64_t lastRow = std::min<int64_t>(height, int64_t{out.height} - y);
  // A copy at the same size and depth moves whole row spans.
  if (sourceWidth == width && sourceHeight == height && in.bitsPerPixel == out.bitsPerPixel) {
    const int64_t bytesPerPixel = out.bitsPerPixel / 8;
    const int64_t i0 = std::max<int64_t>(firstColumn, -int64_t{sx});
    const int64_t i1 = std::min<int64_t>(lastColumn, int64_t{in.width} - sx);
    const int64_t j0 = std::max<int64_t>(firstRow, -int64_t{sy});
    const int64_t j1 = std::min<int64_t>(lastRow, int64_t{in.height} - sy);
    for (int64_t j = j0; j < j1 && i0 < i1; ++j)
      std::memmove(platform::GdiPixelAddress(out, x + i0, y + j), platform::GdiPixelAddress(in, sx + i0, sy + j),
                   static_cast<size_t>((i1 - i0) * bytesPerPixel));
    return 1;
  }
  for (int64_t j = firstRow; j < lastRow; ++j) {
    int64_t sourceRow = sy + j * sourceHeight / height;
    if (sourceRow < 0 || sourceRow >= in.height) continue;
    for (int64_t i = firstColumn; i < lastColumn; ++i) {
      int64_t sourceColumn = sx + i * sourceWidth / width;
      if (sourceColumn < 0 || sourceColumn >= in.width) continue;
      uint32_t pixel = platform::GdiLoad(in, sourceColumn, sourceRow);
      platform::GdiStore(out, x + i, y + j, platform::GdiConvert(pixel, in.bitsPerPixel, out.bitsPerPixel));
    }
  }
  return 1;
}

int32_t SetStretchBltMode(HDC dc, int32_t mode) {
  auto context = platform::FindHandleOf<platform::GdiDeviceContext>(dc);
  if (!context || mode < 1 || mode > 4) return 0;
  GdiState& s = GdiShared();
  std::lock_guard<std::mutex> g(s.lock);
  return std::exchange(context->stretchMode, mode);
}

int32_t StretchDIBits(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sx, int32_t sy,
                      int32_t sourceWidth, int32_t sourceHeight, const void* bits, const BITMAPINFO* info,
                      uint32_t usage, uint32_t rop) {
  auto context = platform::FindHandleOf<platform::GdiDeviceContext>(dc);
  GdiState& s = GdiShared();
  platform::GdiStretchDIBitsProbe probe;
  int32_t mode = 0;
  {
    std::lock_guard<std::mutex> g(s.lock);
    probe = s.stretchDIBitsProbe;
    if (context) mode = context->stretchMode;
  }
  if (probe)
    probe(platform::GdiStretchDIBitsCall{
        dc, {x, y, width, height}, {sx, sy, sourceWidth, sourceHeight}, bits, info, usage, rop, mode});
  if (!context || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY || width <= 0 || height <= 0 ||
      sourceWidth <= 0 || sourceHeight <= 0)
    return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const bool standardMasks =
      info->bmiColors[0] == 0xFF0000 && info->bmiColors[1] == 0xFF00 && info->bmiColors[2] == 0xFF;
  const bool grey8 = h.biBitCount == 8 && h.biCompression == BI_RGB && h.biClrUsed <= 256;
  const bool rgb16 = h.biBitCount == 16 && h.biCompression == BI_RGB;
  const bool rgb32 =
      h.biBitCount == 32 && (h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && standardMasks));
  if (!(grey8 || rgb16 || rgb32) || h.biWidth <= 0 || h.biHeight == 0) return 0;
  platform::GdiBitmapView in{};
  in.bits = static_cast<uint8_t*>(const_cast<void*>(bits));
  in.width = h.biWidth;
  in.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  in.rowBytes = static_cast<int32_t>((int64_t{h.biWidth} * h.biBitCount + 31) / 32 * 4);
  in.bitsPerPixel = h.biBitCount;
  in.topDown = true;  // rows counted from the top
  const uint32_t colors = h.biClrUsed ? h.biClrUsed : 256;
  const auto* table = reinterpret_cast<const uint8_t*>(info) + sizeof(BITMAPINFOHEADER);
  std::lock_guard<std::mutex> g(s.lock);
  const platform::GdiBitmapView& out =
      static_cast<platform::GdiBitmapObject&>(*context->selected[platform::kGdiBitmap]).view;
  if (!platform::GdiDrawable(out)) return 0;
  const int64_t firstColumn = std::max<int64_t>(0, -int64_t{x});
  const int64_t lastColumn = std::min<int64_t>(width, int64_t{out.width} - x);
  const int64_t firstRow = std::max<int64_t>(0, -int64_t{y});
  const int64_t lastRow = std::min<int64_t>(height, int64_t{out.height} - y);
  for (int64_t j = firstRow; j < lastRow; ++j) {
    const int64_t sourceRow = sy + j * sourceHeight / height;
    if (sourceRow < 0 || sourceRow >= in.height) continue;
    for (int64_t i = firstColumn; i < lastColumn; ++i) {
      const int64_t sourceColumn = sx + i * sourceWidth / width;
      if (sourceColumn < 0 || sourceColumn >= in.width) continue;
      uint32_t pixel;
      if (grey8) {
        const uint8_t index = in.bits[sourceRow * in.rowBytes + sourceColumn];
        pixel = 0;
        if (index < colors) std::memcpy(&pixel, table + 4 * index, 4);
        pixel = platform::GdiConvert(pixel & 0xFFFFFF, 32, out.bitsPerPixel);
      } else {
        pixel = platform::GdiConvert(platform::GdiLoad(in, sourceColumn, sourceRow), in.bitsPerPixel,
                                     out.bitsPerPixel);
      }
      platform::GdiStore(out, x + i, y + j, pixel);
    }
  }
  return height;
}

namespace platform {

void GdiSetStretchDIBitsProbe(GdiStretchDIBitsProbe probe) {
  GdiState& s = GdiShared();
  std::lock_guard<std::mutex> g(s.lock);
  s.stretchDIBitsProbe = probe;
}

void GdiFailNextDC(uint32_t lastError) {
  GdiState& s = GdiShared();
  std::lock_guard<std::mutex> g(s.lock);
  s.failNextDC = lastError;
}

void GdiFailNextDIB(uint32_t lastError) {
  GdiState& s = GdiShared();
  std::lock_guard<std::mutex> g(s.lock);
  s.failNextDIB = lastError;
}

uint32_t GdiLiveObjects() { return gdiLiveCount.load(); }

HBITMAP GdiSelectedBitmap(HDC dc) {
  auto context = FindHandleOf<GdiDeviceContext>(dc);
  if (!context) return 0;
  GdiState& s = GdiShared();
  std::lock_guard<std::mutex> g(s.lock);
  return context->selected[kGdiBitmap]->handle;
}

bool GdiBitmap(HBITMAP bitmap, GdiBitmapView* out) {
  auto found = FindHandleOf<GdiBitmapObject>(bitmap);
  if (!found || !out) return false;
  *out = found->view;
  return true;
}

uint32_t GdiPixelOf(COLORREF color, int32_t bitsPerPixel) {
  uint32_t r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  if (bitsPerPixel == 16) return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
  return r << 16 | g << 8 | b;
}

uint32_t GdiPixelTo32(uint32_t pixel, int32_t bitsPerPixel) {
  if (bitsPerPixel != 16) return pixel & 0xFFFFFF;
  auto widen = [](uint32_t v) { return v << 3 | v >> 2; };
  return widen((pixel >> 10) & 0x1F) << 16 | widen((pixel >> 5) & 0x1F) << 8 | widen(pixel & 0x1F);
}

}  // namespace platform
