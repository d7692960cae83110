// Memory device contexts, DIB sections, pens, brushes, fonts and the stock
// objects as words of the handle table, and the drawing calls the engine
// makes on them: lines, rectangles, ellipses, polygons, text and copies. One
// lock guards every context's selection, position and state and the pixels
// drawn; a context holds its selected objects alive, so an object whose
// handle is closed while selected ends only when the context lets it go.
#include "platform/win/Gdi.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/LowMemory.h"
#include "platform/win/ClipBoxes.h"
#include "platform/win/GdiFonts.h"
#include "platform/win/LastError.h"
#include "platform/win/Palettes.h"
#include "platform/win/User.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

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
    if (!window && view.bits != placeholder) LowFree(view.bits);
  }
  GdiBitmapView view{};
  std::shared_ptr<uint8_t> window;  // a window's client pixels it draws on, which it does not own
  uint8_t placeholder[4] = {};      // the pixels of the 1 x 1 monochrome bitmap
};

struct GdiPenObject : GdiObject {
  GdiPenObject(int32_t s, int32_t w, COLORREF c, bool isStock)
      : GdiObject(kGdiPen, isStock), style(s), width(w), color(c) {}
  const int32_t style;
  const int32_t width;
  const COLORREF color;
};

struct GdiBrushObject : GdiObject {
  GdiBrushObject(COLORREF c, bool isNull, bool isStock)
      : GdiObject(kGdiBrush, isStock), color(c), null(isNull) {}
  const COLORREF color;
  const bool null;
};

struct GdiFontObject : GdiObject {
  GdiFontObject(int32_t f, bool b, bool i, int32_t h, bool isStock)
      : GdiObject(kGdiFont, isStock), family(f), bold(b), italic(i), pixelHeight(h) {}
  const int32_t family;  // GdiFontFamily
  const bool bold;
  const bool italic;
  const int32_t pixelHeight;  // within the table's heights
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
  // All guarded by the lock.
  std::shared_ptr<GdiObject> selected[kGdiKinds];
  POINT position{0, 0};
  int32_t stretchMode = BLACKONWHITE;
  int32_t rop2 = R2_COPYPEN;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF backColor = RGB(255, 255, 255);
  int32_t backMode = OPAQUE;
  uint32_t textAlign = TA_TOP;
  bool screen = false;   // made by GetDC (of the screen or a window)
  HWND window = 0;       // the window GetDC made it for (WindowFromDC)
  bool printer = false;  // made by platform::CreatePrinterDC
  // A printer's page (platform::GdiSetPrinterPage): its resolution and size
  // in pixels, and the page bitmap the context owns and deletes with itself.
  int32_t dpi = 96;
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  HBITMAP ownedPage = 0;
  // Where drawing lands (ClipBoxes.h): the viewport origin, and the clip
  // box in the bitmap's pixels when there is one.
  POINT origin{0, 0};
  bool clipped = false;
  RECT clip{};
};

struct GdiState {
  std::mutex lock;
  std::optional<uint32_t> failNextDC, failNextDIB;
  GdiStretchDIBitsProbe stretchDIBitsProbe = nullptr;
  // Stock objects never end; a context's placeholder bitmap is one of them.
  std::shared_ptr<GdiObject> whiteBrush, ltgrayBrush, nullBrush, blackPen, nullPen, systemFont,
      placeholderBitmap;
};

// Never destroyed: contexts still open at exit release their stock
// objects from their destructors.
GdiState& GdiShared() {
  static GdiState* s = [] {
    auto* state = new GdiState;
    state->whiteBrush = std::make_shared<GdiBrushObject>(RGB(255, 255, 255), false, true);
    state->ltgrayBrush = std::make_shared<GdiBrushObject>(RGB(192, 192, 192), false, true);
    state->nullBrush = std::make_shared<GdiBrushObject>(0, true, true);
    state->blackPen = std::make_shared<GdiPenObject>(PS_SOLID, 0, RGB(0, 0, 0), true);
    state->nullPen = std::make_shared<GdiPenObject>(PS_NULL, 0, 0, true);
    state->systemFont = std::make_shared<GdiFontObject>(kGdiSans, true, false, 12, true);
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

// How lines and fills set a pixel: the pen's or brush's pixel, or the
// pixel's colour bits inverted (R2_NOT).
struct GdiInk {
  uint32_t pixel;
  bool invert;
};

void GdiPaint(const GdiBitmapView& v, int64_t x, int64_t y, const GdiInk& ink) {
  if (!ink.invert) {
    GdiStore(v, x, y, ink.pixel);
    return;
  }
  const uint32_t bits = v.bitsPerPixel == 16 ? 0x7FFF : 0xFFFFFF;
  GdiStore(v, x, y, GdiLoad(v, x, y) ^ bits);
}

// Pixels a pen style draws and the length of its pattern (0: always).
struct GdiDash {
  int64_t on, period;
};
GdiDash GdiDashOf(int32_t style) {
  if (style == PS_DASH) return {18, 24};
  if (style == PS_DOT) return {3, 6};
  return {0, 0};
}

void GdiFillBox(const GdiBitmapView& v, int64_t x0, int64_t y0, int64_t x1, int64_t y1, const GdiInk& ink);

// A one-pixel line from (x0, y0) to (x1, y1), the end point left out. Step i
// along the longer axis takes the shorter axis's offset i x d / n rounded to
// the nearest (a tie rounds toward the start); a dashed pen draws step i
// when i mod period < on. Only the steps inside the bitmap along the longer
// axis are visited, so far-away coordinates cost nothing; the products need
// more than 64 bits for the full int32 range.
void GdiDrawLine(const GdiBitmapView& v, int64_t x0, int64_t y0, int64_t x1, int64_t y1, const GdiInk& ink,
                 int32_t style) {
  if (style == PS_NULL) return;
  const GdiDash dash = GdiDashOf(style);
  // A solid line along an axis is a box one pixel across: filled a row at a
  // time instead of a pixel at a time (frames, separators, tree lines).
  if (!dash.period && (x0 == x1) != (y0 == y1)) {
    const int64_t l = x0 == x1 ? x0 : std::min(x0, x1 + 1), r = x0 == x1 ? x0 + 1 : std::max(x0, x1 - 1) + 1;
    const int64_t t = y0 == y1 ? y0 : std::min(y0, y1 + 1), b = y0 == y1 ? y0 + 1 : std::max(y0, y1 - 1) + 1;
    GdiFillBox(v, l, t, r, b, ink);
    return;
  }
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
    if (dash.period && i % dash.period >= dash.on) continue;
    auto offset = static_cast<int64_t>((2 * static_cast<__int128>(i) * d + n - 1) / (2 * n));
    int64_t minor = minorStart + minorStep * offset;
    if (minor < 0 || minor >= minorLimit) continue;
    int64_t major = majorStart + majorStep * i;
    if (xMajor) {
      GdiPaint(v, major, minor, ink);
    } else {
      GdiPaint(v, minor, major, ink);
    }
  }
}

// The pixels a context may draw on: its bitmap within its clip box, as a
// view of their own (every shape is already clipped to its view), and the
// shift (dx, dy) from the context's logical coordinates to that view's: the
// viewport origin less the clip box's corner. False when the bitmap cannot
// be drawn on or the clip box leaves nothing of it.
bool GdiDrawArea(const GdiDeviceContext& c, GdiBitmapView* area, int64_t* dx, int64_t* dy) {
  const GdiBitmapView& v = static_cast<const GdiBitmapObject&>(*c.selected[kGdiBitmap]).view;
  if (!GdiDrawable(v)) return false;
  int64_t l = 0, t = 0, r = v.width, b = v.height;
  if (c.clipped) {
    l = std::max<int64_t>(l, c.clip.left), t = std::max<int64_t>(t, c.clip.top);
    r = std::min<int64_t>(r, c.clip.right), b = std::min<int64_t>(b, c.clip.bottom);
  }
  if (l >= r || t >= b) return false;
  *area = v;
  area->width = static_cast<int32_t>(r - l);
  area->height = static_cast<int32_t>(b - t);
  // Rows of a bottom-up bitmap count from its last row.
  const int64_t firstRow = v.topDown ? t : v.height - b;
  area->bits = v.bits + firstRow * v.rowBytes + l * (v.bitsPerPixel / 8);
  *dx = int64_t{c.origin.x} - l;
  *dy = int64_t{c.origin.y} - t;
  return true;
}

// What a drawing call needs of its context, read under the lock.
struct GdiCanvas {
  explicit GdiCanvas(GdiDeviceContext& dc) {
    if (GdiDrawArea(dc, &area, &dx, &dy)) view = &area;
    pen = static_cast<const GdiPenObject*>(dc.selected[kGdiPen].get());
    brush = static_cast<const GdiBrushObject*>(dc.selected[kGdiBrush].get());
    invert = dc.rop2 == R2_NOT;
  }
  GdiCanvas(const GdiCanvas&) = delete;
  GdiCanvas& operator=(const GdiCanvas&) = delete;
  GdiBitmapView area{};
  int64_t dx = 0, dy = 0;               // logical to the area's coordinates
  const GdiBitmapView* view = nullptr;  // the area, or null when nothing can be drawn on
  const GdiPenObject* pen = nullptr;
  const GdiBrushObject* brush = nullptr;
  bool invert = false;
  bool Pen() const { return view && pen->style != PS_NULL; }
  bool Brush() const { return view && !brush->null; }
  GdiInk PenInk() const { return {GdiPixelOf(pen->color, view->bitsPerPixel), invert}; }
  GdiInk BrushInk() const { return {GdiPixelOf(brush->color, view->bitsPerPixel), invert}; }
};

// Fills [x0, x1) x [y0, y1), clipped to the bitmap.
void GdiFillBox(const GdiBitmapView& v, int64_t x0, int64_t y0, int64_t x1, int64_t y1, const GdiInk& ink) {
  x0 = std::max<int64_t>(x0, 0), y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, v.width), y1 = std::min<int64_t>(y1, v.height);
  if (x0 >= x1 || y0 >= y1) return;
  if (ink.invert) {
    for (int64_t y = y0; y < y1; ++y)
      for (int64_t x = x0; x < x1; ++x) GdiPaint(v, x, y, ink);
    return;
  }
  // A 256-byte run of the pixel, copied along each row in whole runs and
  // a last part: fixed-size block copies, which the compiler turns into
  // wide moves.
  constexpr size_t kRun = 256;
  alignas(16) uint8_t run[kRun];
  if (v.bitsPerPixel == 16) {
    const uint16_t pixel = static_cast<uint16_t>(ink.pixel);
    for (size_t i = 0; i < kRun; i += 2) std::memcpy(run + i, &pixel, 2);
  } else {
    const uint32_t pixel = ink.pixel;
    for (size_t i = 0; i < kRun; i += 4) std::memcpy(run + i, &pixel, 4);
  }
  const size_t bytes = static_cast<size_t>(x1 - x0) * static_cast<size_t>(v.bitsPerPixel / 8);
  for (int64_t y = y0; y < y1; ++y) {
    uint8_t* row = GdiPixelAddress(v, x0, y);
    size_t done = 0;
    for (; done + kRun <= bytes; done += kRun) std::memcpy(row + done, run, kRun);
    std::memcpy(row + done, run, bytes - done);
  }
}

// Whether pixel (x, y) lies inside the ellipse of the box (W, H > 0). Up to
// 2^28 a side the test is exact in 128 bits; larger boxes test in long
// double.
struct GdiEllipse {
  int64_t l, t, r, b;
  bool Inside(int64_t x, int64_t y) const {
    if (x < l || x >= r || y < t || y >= b) return false;
    const int64_t w = r - l, h = b - t, a = 2 * x + 1 - l - r, c = 2 * y + 1 - t - b;
    if (w <= (int64_t{1} << 28) && h <= (int64_t{1} << 28)) {
      const __int128 W = w, H = h, A = a, C = c;
      return A * A * H * H + C * C * W * W <= W * W * H * H;
    }
    const long double u = static_cast<long double>(a) / w, v = static_cast<long double>(c) / h;
    return u * u + v * v <= 1.0L;
  }
};

// The edges of a polygon crossing row y's centre line, as where they cross.
// An edge crosses when one end lies above y + 1/2 and the other below; it
// crosses at x = x0 + (y + 1/2 - y0)(x1 - x0) / (y1 - y0). Answers, per
// crossing, the first pixel whose centre lies at or right of it:
// ceil(crossing - 1/2), worked out exactly in 128 bits.
void GdiPolygonRow(const POINT* p, int32_t count, int64_t dx, int64_t dy, int64_t y,
                   std::vector<int64_t>& starts) {
  starts.clear();
  for (int32_t i = 0; i < count; ++i) {
    const POINT& a = p[i];
    const POINT& b = p[(i + 1) % count];
    int64_t x0 = a.x + dx, y0 = a.y + dy, x1 = b.x + dx, y1 = b.y + dy;
    if (y0 == y1) continue;
    if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1);
    // y0 <= y + 1/2 < y1, i.e. y0 <= y < y1 (the centre line is never on a point)
    if (!(y0 <= y && y < y1)) continue;
    // crossing - 1/2 = (2 x0 (y1 - y0) + (2y + 1 - 2 y0)(x1 - x0) - (y1 - y0)) / (2 (y1 - y0))
    const __int128 den = 2 * static_cast<__int128>(y1 - y0);
    const __int128 num = 2 * static_cast<__int128>(x0) * (y1 - y0) +
                         static_cast<__int128>(2 * y + 1 - 2 * y0) * (x1 - x0) - (y1 - y0);
    __int128 q = num / den;
    if (num % den != 0 && num > 0) ++q;  // ceil for a positive denominator
    starts.push_back(static_cast<int64_t>(q));
  }
  std::sort(starts.begin(), starts.end());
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
  auto context = platform::FindHandleOf<platform::GdiDeviceContext>(dc);
  if (!context) return 0;
  HBITMAP page = 0;
  {
    std::lock_guard<std::mutex> hold(platform::GdiShared().lock);
    page = context->ownedPage;
  }
  context.reset();
  const int32_t closed = CloseHandle(dc);
  // The page goes once no context holds it selected.
  if (page) DeleteObject(page);
  return closed;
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
  if (!found)
    return platform::IsRegionHandle(object) ? CloseHandle(object) : platform::DeletePaletteObject(object);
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
    case LTGRAY_BRUSH:
      return platform::GdiStockHandle(s.ltgrayBrush);
    case NULL_BRUSH:
      return platform::GdiStockHandle(s.nullBrush);
    case BLACK_PEN:
      return platform::GdiStockHandle(s.blackPen);
    case NULL_PEN:
      return platform::GdiStockHandle(s.nullPen);
    case SYSTEM_FONT:
      return platform::GdiStockHandle(s.systemFont);
    default:
      return 0;
  }
}

namespace platform {
namespace {

// Enters a new object into the handle table; 0 when the table is full.
HGDIOBJ GdiEnter(const std::shared_ptr<GdiObject>& object) {
  GdiState& s = GdiShared();
  std::lock_guard<std::mutex> g(s.lock);
  object->handle = AddHandle(object);
  return object->handle;
}

// Runs body(context) under the lock and answers its result, or fallback for
// an unknown context.
template <typename Result, typename Body>
Result GdiWithContext(HDC dc, Result fallback, Body body) {
  auto context = FindHandleOf<GdiDeviceContext>(dc);
  if (!context) return fallback;
  GdiState& s = GdiShared();
  std::lock_guard<std::mutex> g(s.lock);
  return body(*context);
}

}  // namespace
}  // namespace platform

HPEN CreatePen(int32_t style, int32_t width, COLORREF color) {
  if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL) return 0;
  return platform::GdiEnter(std::make_shared<platform::GdiPenObject>(style, width, color, false));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  return platform::GdiEnter(std::make_shared<platform::GdiBrushObject>(color, false, false));
}

HGDIOBJ GetCurrentObject(HDC dc, uint32_t kind) {
  int32_t slot;
  switch (kind) {
    case OBJ_PEN:
      slot = platform::kGdiPen;
      break;
    case OBJ_BRUSH:
      slot = platform::kGdiBrush;
      break;
    case OBJ_FONT:
      slot = platform::kGdiFont;
      break;
    case OBJ_BITMAP:
      slot = platform::kGdiBitmap;
      break;
    default:
      return 0;
  }
  return platform::GdiWithContext(dc, HGDIOBJ{0},
                                  [slot](platform::GdiDeviceContext& c) { return c.selected[slot]->handle; });
}

int32_t GdiGetPenObject(HGDIOBJ object, int32_t size, void* out) {
  auto pen = platform::FindHandleOf<platform::GdiObject>(object);
  if (!pen || pen->kind != platform::kGdiPen || !out || size < static_cast<int32_t>(sizeof(LOGPEN))) return 0;
  const auto& p = static_cast<const platform::GdiPenObject&>(*pen);
  LOGPEN lp{static_cast<uint32_t>(p.style), POINT{p.width, 0}, p.color};
  std::memcpy(out, &lp, sizeof lp);
  return static_cast<int32_t>(sizeof lp);
}

int32_t SetROP2(HDC dc, int32_t rop) {
  if (rop < 1 || rop > 16) return 0;
  return platform::GdiWithContext(
      dc, 0, [rop](platform::GdiDeviceContext& c) { return std::exchange(c.rop2, rop); });
}

int32_t GetROP2(HDC dc) {
  return platform::GdiWithContext(dc, 0, [](platform::GdiDeviceContext& c) { return c.rop2; });
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  return platform::GdiWithContext(
      dc, CLR_INVALID, [color](platform::GdiDeviceContext& c) { return std::exchange(c.textColor, color); });
}

COLORREF GetTextColor(HDC dc) {
  return platform::GdiWithContext(dc, CLR_INVALID, [](platform::GdiDeviceContext& c) { return c.textColor; });
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  return platform::GdiWithContext(
      dc, CLR_INVALID, [color](platform::GdiDeviceContext& c) { return std::exchange(c.backColor, color); });
}

COLORREF GetBkColor(HDC dc) {
  return platform::GdiWithContext(dc, CLR_INVALID, [](platform::GdiDeviceContext& c) { return c.backColor; });
}

int32_t SetBkMode(HDC dc, int32_t mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return platform::GdiWithContext(
      dc, 0, [mode](platform::GdiDeviceContext& c) { return std::exchange(c.backMode, mode); });
}

uint32_t SetTextAlign(HDC dc, uint32_t align) {
  const uint32_t row = align & ~TA_UPDATECP;
  if (row != TA_TOP && row != TA_BOTTOM && row != TA_BASELINE) return CLR_INVALID;
  return platform::GdiWithContext(
      dc, CLR_INVALID, [align](platform::GdiDeviceContext& c) { return std::exchange(c.textAlign, align); });
}

int32_t GetCurrentPositionEx(HDC dc, POINT* out) {
  return platform::GdiWithContext(dc, 0, [out](platform::GdiDeviceContext& c) {
    if (out) *out = c.position;
    return 1;
  });
}

bool platform::GdiGetContextPlace(HDC dc, GdiContextPlace* out) {
  return platform::GdiWithContext(dc, false, [out](platform::GdiDeviceContext& c) {
    if (out) *out = GdiContextPlace{c.origin, c.clipped, c.clip};
    return true;
  });
}

bool platform::GdiSetContextPlace(HDC dc, const GdiContextPlace& place) {
  return platform::GdiWithContext(dc, false, [&place](platform::GdiDeviceContext& c) {
    c.origin = place.origin;
    c.clipped = place.clipped;
    c.clip = place.clip;
    return true;
  });
}

int32_t GetDeviceCaps(HDC dc, int32_t index) {
  auto context = platform::FindHandleOf<platform::GdiDeviceContext>(dc);
  if (!context) return 0;
  if (index == TECHNOLOGY) {
    std::lock_guard<std::mutex> hold(platform::GdiShared().lock);
    return context->printer ? DT_RASPRINTER : DT_RASDISPLAY;
  }
  std::lock_guard<std::mutex> hold(platform::GdiShared().lock);
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return context->dpi;
    case HORZRES:
    case PHYSICALWIDTH:
      return context->pageWidth;
    case VERTRES:
    case PHYSICALHEIGHT:
      return context->pageHeight;
    default:
      return 0;
  }
}

bool platform::GdiSetPrinterPage(HDC dc, int32_t dpi, int32_t width, int32_t height, HBITMAP page) {
  auto context = platform::FindHandleOf<platform::GdiDeviceContext>(dc);
  if (!context) return false;
  std::lock_guard<std::mutex> hold(platform::GdiShared().lock);
  context->printer = true;
  context->dpi = dpi;
  context->pageWidth = width;
  context->pageHeight = height;
  context->ownedPage = page;
  return true;
}

HDC platform::CreatePrinterDC() {
  HDC dc = CreateCompatibleDC(0);
  if (auto context = platform::FindHandleOf<platform::GdiDeviceContext>(dc)) {
    std::lock_guard<std::mutex> hold(platform::GdiShared().lock);
    context->printer = true;
  }
  return dc;
}

namespace platform {
namespace {

// A context over a window's pixels: its client area's (GetDC) or the whole window's.
HDC WindowContext(HWND window, bool whole) {
  platform::WindowPixelsView pixels{};
  if (window &&
      (!(whole ? platform::WindowFramePixels(window, &pixels) : platform::WindowPixels(window, &pixels)) ||
       !pixels.bits))
    return 0;
  HDC dc = CreateCompatibleDC(0);
  if (!dc) return 0;
  std::shared_ptr<platform::GdiBitmapObject> client;
  if (window) {
    client = std::make_shared<platform::GdiBitmapObject>(false);
    client->window = pixels.keep;
    client->view =
        platform::GdiBitmapView{pixels.bits, pixels.width, pixels.height, pixels.rowBytes, 32, true};
  }
  platform::GdiWithContext(dc, 0, [&client, window](platform::GdiDeviceContext& c) {
    // The client bitmap lives only in this context; it ends with it.
    if (client) platform::GdiSwapSelection(c, client);
    c.window = window;
    return c.screen = true;
  });
  return dc;
}

}  // namespace
}  // namespace platform

HDC GetDC(HWND window) { return platform::WindowContext(window, false); }

HDC GetWindowDC(HWND window) { return window ? platform::WindowContext(window, true) : 0; }

HWND WindowFromDC(HDC dc) {
  HWND window = 0;
  platform::GdiWithContext(dc, false, [&window](platform::GdiDeviceContext& c) {
    window = c.window;
    return true;
  });
  return window;
}

int32_t ReleaseDC(HWND, HDC dc) {
  if (!platform::GdiWithContext(dc, false, [](platform::GdiDeviceContext& c) { return c.screen; })) return 0;
  return DeleteDC(dc);
}

int32_t Rectangle(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return platform::GdiWithContext(dc, 0, [&](platform::GdiDeviceContext& c) {
    const platform::GdiCanvas canvas(c);
    const int64_t l = std::min(left, right) + canvas.dx, r = std::max(left, right) + canvas.dx;
    const int64_t t = std::min(top, bottom) + canvas.dy, b = std::max(top, bottom) + canvas.dy;
    if (l == r || t == b) return 1;
    if (canvas.Brush()) platform::GdiFillBox(*canvas.view, l, t, r, b, canvas.BrushInk());
    if (canvas.Pen()) {
      const platform::GdiBitmapView& v = *canvas.view;
      const platform::GdiInk ink = canvas.PenInk();
      const int32_t style = canvas.pen->style;
      platform::GdiDrawLine(v, l, t, r, t, ink, style);
      platform::GdiDrawLine(v, r - 1, t + 1, r - 1, b, ink, style);
      if (b - 1 > t) platform::GdiDrawLine(v, r - 2, b - 1, l - 1, b - 1, ink, style);
      if (r - 1 > l) platform::GdiDrawLine(v, l, b - 2, l, t, ink, style);
    }
    return 1;
  });
}

int32_t Ellipse(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return platform::GdiWithContext(dc, 0, [&](platform::GdiDeviceContext& c) {
    const platform::GdiCanvas canvas(c);
    const platform::GdiEllipse e{std::min(left, right) + canvas.dx, std::min(top, bottom) + canvas.dy,
                                 std::max(left, right) + canvas.dx, std::max(top, bottom) + canvas.dy};
    if (e.l == e.r || e.t == e.b || !canvas.view) return 1;
    const platform::GdiBitmapView& v = *canvas.view;
    const int64_t x0 = std::max<int64_t>(e.l, 0), x1 = std::min<int64_t>(e.r, v.width);
    const int64_t y0 = std::max<int64_t>(e.t, 0), y1 = std::min<int64_t>(e.b, v.height);
    const bool brush = canvas.Brush(), pen = canvas.Pen();
    for (int64_t y = y0; y < y1; ++y)
      for (int64_t x = x0; x < x1; ++x) {
        if (!e.Inside(x, y)) continue;
        const bool edge =
            !e.Inside(x - 1, y) || !e.Inside(x + 1, y) || !e.Inside(x, y - 1) || !e.Inside(x, y + 1);
        if (pen && edge) {
          platform::GdiPaint(v, x, y, canvas.PenInk());
        } else if (brush) {
          platform::GdiPaint(v, x, y, canvas.BrushInk());
        }
      }
    return 1;
  });
}

int32_t Polygon(HDC dc, const POINT* points, int32_t count) {
  if (!points || count < 2) return 0;
  return platform::GdiWithContext(dc, 0, [&](platform::GdiDeviceContext& c) {
    const platform::GdiCanvas canvas(c);
    if (!canvas.view) return 1;
    const platform::GdiBitmapView& v = *canvas.view;
    if (canvas.Brush()) {
      int64_t top = points[0].y, bottom = points[0].y;
      for (int32_t i = 1; i < count; ++i)
        top = std::min<int64_t>(top, points[i].y), bottom = std::max<int64_t>(bottom, points[i].y);
      top += canvas.dy, bottom += canvas.dy;
      std::vector<int64_t> starts;
      const platform::GdiInk ink = canvas.BrushInk();
      for (int64_t y = std::max<int64_t>(top, 0); y < std::min<int64_t>(bottom, v.height); ++y) {
        platform::GdiPolygonRow(points, count, canvas.dx, canvas.dy, y, starts);
        for (size_t k = 0; k + 1 < starts.size(); k += 2) {
          const int64_t x0 = std::max<int64_t>(starts[k], 0), x1 = std::min<int64_t>(starts[k + 1], v.width);
          for (int64_t x = x0; x < x1; ++x) platform::GdiPaint(v, x, y, ink);
        }
      }
    }
    if (canvas.Pen())
      for (int32_t i = 0; i < count; ++i) {
        const POINT& a = points[i];
        const POINT& b = points[(i + 1) % count];
        platform::GdiDrawLine(v, a.x + canvas.dx, a.y + canvas.dy, b.x + canvas.dx, b.y + canvas.dy,
                              canvas.PenInk(), canvas.pen->style);
      }
    return 1;
  });
}

namespace platform {
namespace {

int32_t GdiFamilyOf(const char* face) {
  auto same = [face](const char* name) {
    size_t i = 0;
    for (; face[i] && name[i]; ++i)
      if (std::tolower(static_cast<unsigned char>(face[i])) !=
          std::tolower(static_cast<unsigned char>(name[i])))
        return false;
    return face[i] == name[i];
  };
  if (!face) return kGdiSans;
  if (same("Courier") || same("Courier New")) return kGdiMono;
  if (same("MS Serif")) return kGdiSerif;
  return kGdiSans;
}

// The selected font's size in the table; false when the table is unreadable.
bool GdiSelectedFont(const GdiDeviceContext& c, GdiFontSize* size, bool* italic) {
  const auto& font = static_cast<const GdiFontObject&>(*c.selected[kGdiFont]);
  if (italic) *italic = font.italic;
  return GdiFontFind(font.family, font.bold, font.pixelHeight, size);
}

// The length of text to measure or draw: no further than its zero.
int32_t GdiTextLength(const char* text, int32_t length) {
  if (!text || length <= 0) return 0;
  return static_cast<int32_t>(strnlen(text, static_cast<size_t>(length)));
}

int64_t GdiFloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace
}  // namespace platform

HFONT CreateFontA(int32_t height, int32_t, int32_t, int32_t, int32_t weight, uint32_t italic, uint32_t,
                  uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const char* face) {
  const int32_t family = platform::GdiFamilyOf(face);
  const bool bold = weight >= 600;
  int32_t pixelHeight = 12;
  if (height < 0) {
    pixelHeight = static_cast<int32_t>(
        std::clamp<int64_t>(-int64_t{height}, platform::kGdiFontFirstHeight, platform::kGdiFontLastHeight));
  } else if (height > 0) {
    // The pixel height whose cell (ascent + descent) is nearest.
    int64_t best = -1;
    for (int32_t h = platform::kGdiFontFirstHeight; h <= platform::kGdiFontLastHeight; ++h) {
      platform::GdiFontSize size;
      if (!platform::GdiFontFind(family, bold, h, &size)) break;
      const int64_t distance = std::abs(int64_t{size.ascent} + size.descent - height);
      if (best < 0 || distance < best) best = distance, pixelHeight = h;
    }
  }
  return platform::GdiEnter(
      std::make_shared<platform::GdiFontObject>(family, bold, italic != 0, pixelHeight, false));
}

namespace platform {
namespace {

// Draws n characters of text with the pen starting at penX on the baseline,
// as TextOutA says, touching only pixels inside [clip) (the bitmap's
// bounds are added here); answers the text's width.
int64_t GdiDrawTextRun(GdiDeviceContext& c, const GdiFontSize& font, bool italic, int64_t penX,
                       int64_t baseline, const char* text, int32_t n, int64_t clipLeft, int64_t clipTop,
                       int64_t clipRight, int64_t clipBottom) {
  int64_t width = 0;
  for (int32_t i = 0; i < n; ++i) width += GdiFontGlyph(font, static_cast<uint8_t>(text[i])).advance;
  GdiBitmapView v;
  int64_t dx, dy;
  if (!GdiDrawArea(c, &v, &dx, &dy)) return width;
  penX += dx, baseline += dy;
  clipLeft += dx, clipRight += dx, clipTop += dy, clipBottom += dy;
  const int64_t x0 = std::max<int64_t>(clipLeft, 0), y0 = std::max<int64_t>(clipTop, 0);
  const int64_t x1 = std::min<int64_t>(clipRight, v.width), y1 = std::min<int64_t>(clipBottom, v.height);
  if (x0 >= x1 || y0 >= y1) return width;
  if (c.backMode == OPAQUE)
    GdiFillBox(v, std::max(penX, x0), std::max(baseline - font.ascent, y0), std::min(penX + width, x1),
               std::min(baseline + font.descent, y1), {GdiPixelOf(c.backColor, v.bitsPerPixel), false});
  const GdiInk ink{GdiPixelOf(c.textColor, v.bitsPerPixel), false};
  int64_t pen = penX;
  for (int32_t i = 0; i < n && pen < x1 + 2 * int64_t{kGdiFontLastHeight}; ++i) {
    const GdiGlyph g = GdiFontGlyph(font, static_cast<uint8_t>(text[i]));
    const int64_t left = pen + g.left, top = baseline - g.top;
    // Rows and columns outside the clip are skipped before the walk (an
    // italic row moves at most a quarter of the glyph's height).
    const int64_t slack = (int64_t{g.height} + font.ascent + font.descent) / 4 + 1;
    if (left + g.width + slack >= x0 && left - slack < x1 && top + g.height > y0 && top < y1)
      for (int32_t gy = 0; gy < g.height; ++gy) {
        const int64_t py = top + gy;
        if (py < y0 || py >= y1) continue;
        const int64_t shear = italic ? GdiFloorDiv(baseline - py, 4) : 0;
        for (int32_t gx = 0; gx < g.width; ++gx) {
          const int64_t px = left + gx + shear;
          if (px >= x0 && px < x1 && g.Ink(gx, gy)) GdiPaint(v, px, py, ink);
        }
      }
    pen += g.advance;
  }
  return width;
}

}  // namespace
}  // namespace platform

int32_t TextOutA(HDC dc, int32_t x, int32_t y, const char* text, int32_t length) {
  if (length < 0) return 0;
  const int32_t n = platform::GdiTextLength(text, length);
  return platform::GdiWithContext(dc, 0, [&](platform::GdiDeviceContext& c) {
    platform::GdiFontSize font;
    bool italic = false;
    if (!platform::GdiSelectedFont(c, &font, &italic)) return 0;
    const bool update = (c.textAlign & TA_UPDATECP) != 0;
    const uint32_t row = c.textAlign & ~TA_UPDATECP;
    const int64_t penX = update ? c.position.x : x;
    const int64_t refY = update ? c.position.y : y;
    const int64_t baseline = row == TA_BASELINE ? refY
                             : row == TA_BOTTOM ? refY - font.descent
                                                : refY + font.ascent;
    const int64_t width = platform::GdiDrawTextRun(c, font, italic, penX, baseline, text, n, INT64_MIN / 4,
                                                   INT64_MIN / 4, INT64_MAX / 4, INT64_MAX / 4);
    if (update) c.position.x = static_cast<int32_t>(std::clamp<int64_t>(penX + width, INT32_MIN, INT32_MAX));
    return 1;
  });
}

int32_t DrawTextA(HDC dc, const char* text, int32_t length, RECT* rect, uint32_t format) {
  if (!rect || !(format & DT_SINGLELINE)) return 0;
  const int32_t n =
      length < 0 ? platform::GdiTextLength(text, INT32_MAX) : platform::GdiTextLength(text, length);
  return platform::GdiWithContext(dc, 0, [&](platform::GdiDeviceContext& c) {
    platform::GdiFontSize font;
    bool italic = false;
    if (!platform::GdiSelectedFont(c, &font, &italic)) return 0;
    const int64_t height = int64_t{font.ascent} + font.descent;
    const int64_t baseline = (format & DT_BOTTOM) ? int64_t{rect->bottom} - font.descent
                             : (format & DT_VCENTER)
                                 ? (int64_t{rect->top} + rect->bottom - height) / 2 + font.ascent
                                 : int64_t{rect->top} + font.ascent;
    const bool clip = !(format & DT_NOCLIP);
    platform::GdiDrawTextRun(c, font, italic, rect->left, baseline, text, n,
                             clip ? rect->left : INT64_MIN / 4, clip ? rect->top : INT64_MIN / 4,
                             clip ? rect->right : INT64_MAX / 4, clip ? rect->bottom : INT64_MAX / 4);
    return static_cast<int32_t>(height);
  });
}

int32_t FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!rect) return 0;
  auto object = platform::FindHandleOf<platform::GdiObject>(brush);
  if (!object || object->kind != platform::kGdiBrush) return 0;
  const auto& b = static_cast<const platform::GdiBrushObject&>(*object);
  return platform::GdiWithContext(dc, 0, [&](platform::GdiDeviceContext& c) {
    platform::GdiBitmapView v;
    int64_t dx, dy;
    if (!b.null && platform::GdiDrawArea(c, &v, &dx, &dy))
      platform::GdiFillBox(v, rect->left + dx, rect->top + dy, rect->right + dx, rect->bottom + dy,
                           {platform::GdiPixelOf(b.color, v.bitsPerPixel), false});
    return 1;
  });
}

int32_t GetTextExtentPoint32A(HDC dc, const char* text, int32_t length, SIZE* out) {
  if (length < 0 || !out) return 0;
  const int32_t n = platform::GdiTextLength(text, length);
  return platform::GdiWithContext(dc, 0, [&](platform::GdiDeviceContext& c) {
    platform::GdiFontSize font;
    if (!platform::GdiSelectedFont(c, &font, nullptr)) return 0;
    int64_t width = 0;
    for (int32_t i = 0; i < n; ++i)
      width += platform::GdiFontGlyph(font, static_cast<uint8_t>(text[i])).advance;
    out->cx = static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
    out->cy = font.ascent + font.descent;
    return 1;
  });
}

int32_t GetTextMetricsA(HDC dc, TEXTMETRICA* out) {
  if (!out) return 0;
  return platform::GdiWithContext(dc, 0, [&](platform::GdiDeviceContext& c) {
    platform::GdiFontSize font;
    bool italic = false;
    if (!platform::GdiSelectedFont(c, &font, &italic)) return 0;
    const auto& object = static_cast<const platform::GdiFontObject&>(*c.selected[platform::kGdiFont]);
    TEXTMETRICA m{};
    m.tmAscent = font.ascent;
    m.tmDescent = font.descent;
    m.tmHeight = font.ascent + font.descent;
    m.tmInternalLeading = std::max(0, m.tmHeight - font.pixelHeight);
    m.tmExternalLeading = font.externalLeading;
    m.tmAveCharWidth = platform::GdiFontGlyph(font, 'x').advance;
    for (int ch = 32; ch < 256; ++ch)
      m.tmMaxCharWidth =
          std::max(m.tmMaxCharWidth, platform::GdiFontGlyph(font, static_cast<uint8_t>(ch)).advance);
    m.tmWeight = object.bold ? FW_BOLD : FW_NORMAL;
    m.tmItalic = italic ? 1 : 0;
    m.tmFirstChar = 32;
    m.tmLastChar = 255;
    *out = m;
    return 1;
  });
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
  const platform::GdiCanvas canvas(*context);
  if (canvas.Pen())
    platform::GdiDrawLine(*canvas.view, from.x + canvas.dx, from.y + canvas.dy, x + canvas.dx, y + canvas.dy,
                          canvas.PenInk(), canvas.pen->style);
  return 1;
}

int32_t StretchBlt(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t sx,
                   int32_t sy, int32_t sourceWidth, int32_t sourceHeight, uint32_t rop) {
  if ((rop != SRCCOPY && rop != SRCAND) || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
    return 0;
  auto to = platform::FindHandleOf<platform::GdiDeviceContext>(dst);
  auto from = platform::FindHandleOf<platform::GdiDeviceContext>(src);
  if (!to || !from) return 0;
  GdiState& s = GdiShared();
  std::lock_guard<std::mutex> g(s.lock);
  auto& target = static_cast<platform::GdiBitmapObject&>(*to->selected[platform::kGdiBitmap]);
  auto& source = static_cast<platform::GdiBitmapObject&>(*from->selected[platform::kGdiBitmap]);
  platform::GdiBitmapView in = source.view;
  if (!platform::GdiDrawable(target.view) || !platform::GdiDrawable(in)) return 0;
  // The destination is the target's drawing area (its clip box), the source
  // the whole source bitmap; both rectangles move by their viewport origins.
  platform::GdiBitmapView out;
  int64_t dx, dy;
  if (!platform::GdiDrawArea(*to, &out, &dx, &dy)) return 1;
  const int64_t X = x + dx, Y = y + dy;
  const int64_t SX = int64_t{sx} + from->origin.x, SY = int64_t{sy} + from->origin.y;
  // A copy within one bitmap reads a snapshot, so no pixel is read after it
  // was written over.
  std::vector<uint8_t> snapshot;
  if (&target == &source) {
    snapshot.assign(in.bits, in.bits + int64_t{in.rowBytes} * in.height);
    in.bits = snapshot.data();
  }
  int64_t firstColumn = std::max<int64_t>(0, -X);
  int64_t lastColumn = std::min<int64_t>(width, out.width - X);
  int64_t firstRow = std::max<int64_t>(0, -Y);
  int64_t lastRow = std::min<int64_t>(height, out.height - Y);
  // A copy at the same size and depth moves whole row spans.
  if (rop == SRCCOPY && sourceWidth == width && sourceHeight == height &&
      in.bitsPerPixel == out.bitsPerPixel) {
    const int64_t bytesPerPixel = out.bitsPerPixel / 8;
    const int64_t i0 = std::max<int64_t>(firstColumn, -SX);
    const int64_t i1 = std::min<int64_t>(lastColumn, in.width - SX);
    const int64_t j0 = std::max<int64_t>(firstRow, -SY);
    const int64_t j1 = std::min<int64_t>(lastRow, in.height - SY);
    for (int64_t j = j0; j < j1 && i0 < i1; ++j)
      std::memmove(platform::GdiPixelAddress(out, X + i0, Y + j),
                   platform::GdiPixelAddress(in, SX + i0, SY + j),
                   static_cast<size_t>((i1 - i0) * bytesPerPixel));
    return 1;
  }
  for (int64_t j = firstRow; j < lastRow; ++j) {
    int64_t sourceRow = SY + j * sourceHeight / height;
    if (sourceRow < 0 || sourceRow >= in.height) continue;
    for (int64_t i = firstColumn; i < lastColumn; ++i) {
      int64_t sourceColumn = SX + i * sourceWidth / width;
      if (sourceColumn < 0 || sourceColumn >= in.width) continue;
      uint32_t pixel = platform::GdiConvert(platform::GdiLoad(in, sourceColumn, sourceRow), in.bitsPerPixel,
                                            out.bitsPerPixel);
      if (rop == SRCAND) pixel &= platform::GdiLoad(out, X + i, Y + j);
      platform::GdiStore(out, X + i, Y + j, pixel);
    }
  }
  return 1;
}

int32_t BitBlt(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t sx, int32_t sy,
               uint32_t rop) {
  return StretchBlt(dst, x, y, width, height, src, sx, sy, width, height, rop);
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
  const bool masks555 =
      info->bmiColors[0] == 0x7C00 && info->bmiColors[1] == 0x3E0 && info->bmiColors[2] == 0x1F;
  const bool masks565 =
      info->bmiColors[0] == 0xF800 && info->bmiColors[1] == 0x7E0 && info->bmiColors[2] == 0x1F;
  const bool rgb16 =
      h.biBitCount == 16 && (h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && masks555));
  const bool rgb565 = h.biBitCount == 16 && h.biCompression == BI_BITFIELDS && masks565;
  const bool rgb24 = h.biBitCount == 24 && h.biCompression == BI_RGB;
  const bool rgb32 =
      h.biBitCount == 32 && (h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && standardMasks));
  if (!(grey8 || rgb16 || rgb565 || rgb24 || rgb32) || h.biWidth <= 0 || h.biHeight == 0) return 0;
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
  if (!platform::GdiDrawable(
          static_cast<platform::GdiBitmapObject&>(*context->selected[platform::kGdiBitmap]).view))
    return 0;
  // The destination is the context's drawing area (its clip box), the
  // rectangle moved by the viewport origin.
  platform::GdiBitmapView out;
  int64_t dx, dy;
  if (!platform::GdiDrawArea(*context, &out, &dx, &dy)) return height;
  const int64_t X = x + dx, Y = y + dy;
  const int64_t firstColumn = std::max<int64_t>(0, -X);
  const int64_t lastColumn = std::min<int64_t>(width, out.width - X);
  const int64_t firstRow = std::max<int64_t>(0, -Y);
  const int64_t lastRow = std::min<int64_t>(height, out.height - Y);
  if (rgb32 && out.bitsPerPixel == 32 && width == sourceWidth && height == sourceHeight) {
    // Unstretched 32-bit pixels: each row's visible run is copied whole.
    const int64_t first = std::max<int64_t>(firstColumn, -int64_t{sx});
    const int64_t last = std::min<int64_t>(lastColumn, int64_t{in.width} - sx);
    for (int64_t j = firstRow; j < lastRow && first < last; ++j) {
      const int64_t sourceRow = sy + j;
      if (sourceRow < 0 || sourceRow >= in.height) continue;
      std::memmove(platform::GdiPixelAddress(out, X + first, Y + j),
                   platform::GdiPixelAddress(in, sx + first, sourceRow),
                   static_cast<size_t>(last - first) * 4);
    }
    return height;
  }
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
      } else if (rgb24) {
        const uint8_t* p = in.bits + sourceRow * in.rowBytes + sourceColumn * 3;
        pixel = platform::GdiConvert(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16, 32,
                                     out.bitsPerPixel);
      } else if (rgb565) {
        uint16_t p;
        std::memcpy(&p, in.bits + sourceRow * in.rowBytes + sourceColumn * 2, 2);
        const uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
        pixel = platform::GdiConvert((r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2), 32,
                                     out.bitsPerPixel);
      } else {
        pixel = platform::GdiConvert(platform::GdiLoad(in, sourceColumn, sourceRow), in.bitsPerPixel,
                                     out.bitsPerPixel);
      }
      platform::GdiStore(out, X + i, Y + j, pixel);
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

bool GdiContextPixels(HDC dc, GdiBitmapView* out) {
  auto context = FindHandleOf<GdiDeviceContext>(dc);
  if (!context || !out) return false;
  GdiState& s = GdiShared();
  std::lock_guard<std::mutex> g(s.lock);
  auto* bitmap = static_cast<GdiBitmapObject*>(context->selected[kGdiBitmap].get());
  if (!bitmap) return false;
  *out = bitmap->view;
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
