// The GDI drawing device's record, root interface and drawing slots: each
// slot sets up the device context's pen, brush, colours or font as its
// drawing needs and calls the drawing stand-in (platform/win/Gdi.h).
#include "core/render/GdiDrawDevice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "platform/win/Bitmaps.h"

// Font indices count from 1: CreateFontByIndex turns 1 to 3 into entries 0 to 2 and gives the
// first face for any other index.
const CHAR* const kDrawFontFaces[3] = {"Arial", "MS Serif", "Courier"};

namespace {

// The limits of 16-bit GDI coordinates.
INT32 DrawClamp(INT32 v) { return std::clamp(v, -32768, 32767); }
// The test for shapes that are left out rather than altered when a coordinate is too large, as in
// ErasePoly and PaintPoly.
bool DrawFits(INT32 v) { return v >= -32768 && v <= 32767; }

// The high byte 2 is that of PALETTERGB: on a palette device GDI matches the colour against the
// logical palette of the context. DrawPlainColor leaves that byte 0.
COLORREF DrawPaletteColor(const ctColor& c) { return 0x02000000 | RGB(c.red, c.green, c.blue); }
COLORREF DrawPlainColor(const ctColor& c) { return RGB(c.red, c.green, c.blue); }

void DrawColorOut(COLORREF c, ctColor* out) {
  out->red = GetRValue(c);
  out->green = GetGValue(c);
  out->blue = GetBValue(c);
}

// Selects pen and brush for one drawing and puts the previous ones back
// afterwards; a brush made for it is deleted then.
class DrawTools {
 public:
  // brush_ is kept only for an owned brush, so stock brushes are not deleted. A zero pen or brush
  // leaves the context's current one in use, which is how the Frame slots draw with the current
  // pen.
  DrawTools(HDC dc, HGDIOBJ pen, HGDIOBJ brush, bool ownBrush) : dc_(dc), brush_(ownBrush ? brush : 0) {
    if (pen) oldPen_ = SelectObject(dc, pen);
    if (brush) oldBrush_ = SelectObject(dc, brush);
  }
  // The old objects go back first, because GDI does not delete a brush that is still selected.
  ~DrawTools() {
    if (oldPen_) SelectObject(dc_, oldPen_);
    if (oldBrush_) SelectObject(dc_, oldBrush_);
    if (brush_) DeleteObject(brush_);
  }
  // A copy would restore and delete the same objects a second time.
  DrawTools(const DrawTools&) = delete;
  DrawTools& operator=(const DrawTools&) = delete;

 private:
  HDC dc_;
  HGDIOBJ brush_;
  HGDIOBJ oldPen_ = 0, oldBrush_ = 0;
};

bool DrawPolyFits(INT32 count, const POINT* points) {
  for (INT32 i = 0; i < count; ++i)
    if (!DrawFits(points[i].x) || !DrawFits(points[i].y)) return false;
  return true;
}

// The current pen's style, width and colour; a solid black pen of width 0
// when it cannot be read.
LOGPEN DrawCurrentPen(HDC dc) {
  // GetObjectA leaves these values in place when it fails, so callers always get a usable pen.
  LOGPEN pen{PS_SOLID, POINT{0, 0}, 0};
  GetObjectA(GetCurrentObject(dc, OBJ_PEN), sizeof pen, &pen);
  return pen;
}

// Replaces the selected pen by pen, deleting the one it replaces.
void DrawSwapPen(HDC dc, HPEN pen) {
  // SelectObject returns the pen it replaces, which is then free to be deleted; deleting a stock
  // pen does no harm. When the new pen could not be made, the old one stays selected.
  if (pen) DeleteObject(SelectObject(dc, pen));
}

// Copies the memory context's bitmap into the target rectangle, stretched
// from the source rectangle when one is given.
void DrawBitmap(osDevice* self, HDC memory, const INT32* target, const INT32* source, INT32 mode) {
  // With SRCAND white parts of the picture leave the target as it is and black parts turn it
  // black; any mode but 1 copies plainly.
  const UINT32 rop = mode == 1 ? SRCAND : SRCCOPY;
  // Rectangles are left, top, right, bottom: {10, 20, 110, 70} gives 100 x 50. The unsigned
  // subtraction wraps for extreme values, where a signed one would be undefined.
  const INT32 width = static_cast<INT32>(static_cast<UINT32>(target[2]) - static_cast<UINT32>(target[0]));
  const INT32 height = static_cast<INT32>(static_cast<UINT32>(target[3]) - static_cast<UINT32>(target[1]));
  // Without a source rectangle the picture is not scaled: its top left part, as large as the
  // target, is copied.
  if (!source) {
    BitBlt(self->dc, target[0], target[1], width, height, memory, 0, 0, rop);
    return;
  }
  // When shrinking, this mode drops surplus rows and columns instead of combining their colours.
  SetStretchBltMode(self->dc, COLORONCOLOR);
  StretchBlt(self->dc, target[0], target[1], width, height, memory, source[0], source[1],
             static_cast<INT32>(static_cast<UINT32>(source[2]) - static_cast<UINT32>(source[0])),
             static_cast<INT32>(static_cast<UINT32>(source[3]) - static_cast<UINT32>(source[1])), rop);
}

// The placeholder of a picture that cannot be drawn.
void DrawMissing(osDevice* self, const INT32* bounds) {
  // Erasing comes first; the other way round the white fill would cover the top and left edges of
  // the frame.
  osDevice::EraseRect(self, bounds);
  osDevice::FrameRect(self, bounds);
}

// Loads the program's bitmap resource into a memory context and draws it.
void DrawResource(osDevice* self, UINT32 resourceId, const INT32* target, const INT32* source, INT32 mode) {
  if (!target) return;
  HBITMAP bitmap = LoadBitmapA(0, MAKEINTRESOURCEA(static_cast<uint16_t>(resourceId)));
  HDC memory = bitmap ? CreateCompatibleDC(self->dc) : 0;
  // The load above saw only the low 16 bits, so 0x10001 would have found picture 1; such an
  // identifier gets the placeholder, and a bitmap already loaded is deleted.
  if (!bitmap || resourceId > 0xFFFF || !memory) {
    if (bitmap) DeleteObject(bitmap);
    DrawMissing(self, target);
    return;
  }
  HGDIOBJ old = SelectObject(memory, bitmap);
  DrawBitmap(self, memory, target, source, mode);
  // The bitmap must leave the memory context before it can be deleted.
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
}

}  // namespace

HRESULT osDevice::QueryInterface(osDevice* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, AddRef);
}

// The device lives in a pool block, and its references are counted by the pool, not by a field
// here.
UINT32 osDevice::AddRef(osDevice* self) {
  Pool* pool = PoolOf(self);
  return pool->vtbl->AddRefBlock(pool, self);
}

UINT32 osDevice::Release(osDevice* self) {
  Pool* pool = PoolOf(self);
  return pool->vtbl->ReleaseBlock(pool, self);
}

// Applies only the fields whose flags are set. ForeColor keeps the pen's style and width, and
// PenStyle keeps its colour and width, so neither undoes the other.
void osDevice::SetDrawState(osDevice* self, const osDrawState* state) {
  if (!state) return;
  if (state->flags & dsForeColor) ForeColor(self, &state->foreColor, nullptr);
  if (state->flags & dsBackColor) BackColor(self, &state->backColor, nullptr);
  if (state->flags & dsFont) TextFont(self, state->fontIndex, state->style, state->points);
  if (state->flags & dsDrawMode) DrawMode(self, state->drawMode);
  if (state->flags & dsPenStyle) PenStyle(self, state->penStyle);
}

// Sets the brush, the pen and the text colour together, which is why the old text colour can stand
// for the old foreground colour.
void osDevice::ForeColor(osDevice* self, const ctColor* color, ctColor* oldColor) {
  if (!color) return;
  const COLORREF c = DrawPaletteColor(*color);
  // The new brush stays selected, and the one it replaces is deleted; the next call does the same
  // to this one.
  if (HBRUSH brush = CreateSolidBrush(c)) DeleteObject(SelectObject(self->dc, brush));
  const LOGPEN pen = DrawCurrentPen(self->dc);
  DrawSwapPen(self->dc, CreatePen(static_cast<int32_t>(pen.lopnStyle), pen.lopnWidth.x, c));
  // Must be read before SetTextColor below. When the old colour cannot be read, the new one is
  // reported.
  if (oldColor) {
    const COLORREF text = GetTextColor(self->dc);
    DrawColorOut(text == CLR_INVALID ? c : text, oldColor);
  }
  SetTextColor(self->dc, c);
}

// Changes only the context's background colour; the Erase slots always fill with the white stock
// brush.
void osDevice::BackColor(osDevice* self, const ctColor* color, ctColor* oldColor) {
  if (!color) return;
  const COLORREF c = DrawPaletteColor(*color);
  if (oldColor) {
    const COLORREF back = GetBkColor(self->dc);
    DrawColorOut(back == CLR_INVALID ? c : back, oldColor);
  }
  SetBkColor(self->dc, c);
}

void osDevice::GetPos(osDevice* self, INT32* x, INT32* y) {
  // Stays at 0, 0 when the position cannot be read.
  POINT p{0, 0};
  GetCurrentPositionEx(self->dc, &p);
  if (x) *x = p.x;
  if (y) *y = p.y;
}

void osDevice::MoveTo(osDevice* self, INT32 x, INT32 y) {
  // A position outside 16 bits is moved to the limit: x = 40000 becomes 32767.
  MoveToEx(self->dc, DrawClamp(x), DrawClamp(y), nullptr);
}

INT32 osDevice::DrawMode(osDevice* self, INT32 mode) {
  // SetROP2 returns the previous mode, so the answer is the mode before this call, with anything
  // but R2_NOT reported as 0. R2_NOT inverts the pixels, so drawing the same shape twice restores
  // them.
  return SetROP2(self->dc, mode == 1 ? R2_NOT : R2_COPYPEN) == R2_NOT ? 1 : 0;
}

void osDevice::TextString(osDevice* self, const CHAR* text) {
  if (!text) return;
  TextOut(self, text, static_cast<INT32>(std::min<size_t>(std::strlen(text), INT32_MAX)));
}

void osDevice::TextOut(osDevice* self, const CHAR* text, INT32 length) {
  if (!text || length <= 0) return;
  SetBkMode(self->dc, TRANSPARENT);
  // With TA_UPDATECP GDI ignores the 0, 0 passed below, starts at the current position and moves
  // it past the text; MoveTo therefore places text, and its y is the baseline.
  SetTextAlign(self->dc, TA_BASELINE | TA_UPDATECP);
  // The length is an upper limit: "abc" with length 10 draws three characters.
  TextOutA(self->dc, 0, 0, text, static_cast<int32_t>(strnlen(text, static_cast<size_t>(length))));
}

INT32 osDevice::TextWidth(osDevice* self, const CHAR* text, INT32 length) {
  if (!text || length <= 0) return 0;
  SIZE size{0, 0};
  // Text that cannot be measured has width 0, which TextLimit takes as fitting any width that is
  // not negative.
  if (!GetTextExtentPoint32A(self->dc, text, static_cast<int32_t>(strnlen(text, static_cast<size_t>(length))),
                             &size))
    return 0;
  return size.cx;
}

void osDevice::TextMetrics(osDevice* self, INT32* ascent, INT32* descent, INT32* leading) {
  TEXTMETRICA m{};
  // Cleared again on failure, so the caller gets zeros whatever the call left behind.
  if (!GetTextMetricsA(self->dc, &m)) m = TEXTMETRICA{};
  if (ascent) *ascent = m.tmAscent;
  if (descent) *descent = m.tmDescent;
  if (leading) *leading = m.tmExternalLeading;
}

void osDevice::TextFont(osDevice* self, UINT32 fontIndex, UINT32 style, INT32 points) {
  // The replaced font is deleted, as with pens and brushes; if no font could be made the current
  // one stays.
  if (HFONT font = CreateFontByIndex(self->dc, fontIndex, style, points))
    DeleteObject(SelectObject(self->dc, font));
}

void osDevice::TextFontByName(osDevice* self, const CHAR* face, UINT32 style, INT32 points) {
  if (HFONT font = CreatePointFont(self->dc, face, style, points)) DeleteObject(SelectObject(self->dc, font));
}

// Prefix widths never shrink as the prefix grows, so the longest prefix that
// fits is found by halving rather than by measuring every length.
void osDevice::TextLimit(osDevice* self, INT32 width, CHAR* text) {
  if (!text || !*text) return;
  const INT32 length = static_cast<INT32>(std::min<size_t>(std::strlen(text), INT32_MAX));
  // This early return also sets up the search: past it the whole length is known to be too wide.
  if (TextWidth(self, text, length) <= width) return;
  INT32 fits = 0, tooWide = length;  // TextWidth(fits) <= width < TextWidth(tooWide); 0 always fits
  // With 10 characters of which 6 fit, the middles are 5 (fits), 7 (too wide) and 6 (fits); the
  // gap is then 1 and the text ends at index 6.
  while (tooWide - fits > 1) {
    const INT32 mid = fits + (tooWide - fits) / 2;
    if (TextWidth(self, text, mid) <= width)
      fits = mid;
    else
      tooWide = mid;
  }
  text[fits] = 0;
}

// The leading :: reaches the GDI function; without it the name would mean this method.
void osDevice::LineTo(osDevice* self, INT32 x, INT32 y) { ::LineTo(self->dc, DrawClamp(x), DrawClamp(y)); }

void osDevice::FrameRect(osDevice* self, const INT32* bounds) {
  if (!bounds) return;
  // The null brush leaves the inside untouched, and the outline takes the current pen, so PenStyle
  // and ForeColor show here.
  DrawTools tools(self->dc, 0, GetStockObject(NULL_BRUSH), false);
  Rectangle(self->dc, DrawClamp(bounds[0]), DrawClamp(bounds[1]), DrawClamp(bounds[2]), DrawClamp(bounds[3]));
}

void osDevice::EraseRect(osDevice* self, const INT32* bounds) {
  if (!bounds) return;
  // The null pen leaves out the outline, so only the white fill is drawn.
  DrawTools tools(self->dc, GetStockObject(NULL_PEN), GetStockObject(WHITE_BRUSH), false);
  Rectangle(self->dc, DrawClamp(bounds[0]), DrawClamp(bounds[1]), DrawClamp(bounds[2]), DrawClamp(bounds[3]));
}

void osDevice::PaintRect(osDevice* self, const INT32* bounds, const ctColor* color) {
  if (!self->dc || !bounds || !color) return;
  DrawTools tools(self->dc, GetStockObject(NULL_PEN), CreateSolidBrush(DrawPlainColor(*color)), true);
  // With a null pen Rectangle comes out one pixel smaller each way, and the added 1 makes up for
  // it: {0, 0, 10, 10} fills 10 x 10 pixels. Adding after the clamp cannot overflow.
  Rectangle(self->dc, DrawClamp(bounds[0]), DrawClamp(bounds[1]), DrawClamp(bounds[2]) + 1,
            DrawClamp(bounds[3]) + 1);
}

void osDevice::FrameOval(osDevice* self, const INT32* bounds) {
  if (!bounds) return;
  DrawTools tools(self->dc, 0, GetStockObject(NULL_BRUSH), false);
  Ellipse(self->dc, bounds[0], bounds[1], bounds[2], bounds[3]);
}

void osDevice::EraseOval(osDevice* self, const INT32* bounds) {
  if (!bounds) return;
  DrawTools tools(self->dc, GetStockObject(NULL_PEN), GetStockObject(WHITE_BRUSH), false);
  Ellipse(self->dc, bounds[0], bounds[1], bounds[2], bounds[3]);
}

void osDevice::PaintOval(osDevice* self, const INT32* bounds, const ctColor* color) {
  if (!bounds || !color) return;
  DrawTools tools(self->dc, GetStockObject(NULL_PEN), CreateSolidBrush(DrawPlainColor(*color)), true);
  Ellipse(self->dc, bounds[0], bounds[1], bounds[2], bounds[3]);
}

void osDevice::FramePoly(osDevice* self, INT32 count, const POINT* points) {
  if (!points || count <= 0) return;
  DrawTools tools(self->dc, 0, GetStockObject(NULL_BRUSH), false);
  Polygon(self->dc, points, count);
}

void osDevice::ErasePoly(osDevice* self, INT32 count, const POINT* points) {
  // A polygon with a point out of range is not drawn at all; clamping the point would change the
  // direction of its edges.
  if (!points || count <= 0 || !DrawPolyFits(count, points)) return;
  DrawTools tools(self->dc, GetStockObject(NULL_PEN), GetStockObject(WHITE_BRUSH), false);
  Polygon(self->dc, points, count);
}

void osDevice::PaintPoly(osDevice* self, INT32 count, const POINT* points, const ctColor* color) {
  // Checked before the brush is made, so that a refused polygon creates nothing.
  if (!points || !color || count <= 0 || !DrawPolyFits(count, points)) return;
  DrawTools tools(self->dc, GetStockObject(NULL_PEN), CreateSolidBrush(DrawPlainColor(*color)), true);
  Polygon(self->dc, points, count);
}

void osDevice::DrawPicture(osDevice* self, UINT32 resourceId, const INT32* bounds, INT32 mode) {
  DrawResource(self, resourceId, bounds, nullptr, mode);
}

void osDevice::StretchPicture(osDevice* self, UINT32 resourceId, const INT32* target, const INT32* source,
                              INT32 mode) {
  // DrawResource reads a null source as a request for an unscaled copy, so it has to be refused
  // here.
  if (!source) return;
  DrawResource(self, resourceId, target, source, mode);
}

// Replaces the pen by one of the new style with the same width and colour, and answers the
// previous style: 1 dash, 2 dot, 0 anything else. Windows draws dashes and dots only with pens up
// to one pixel wide.
INT32 osDevice::PenStyle(osDevice* self, INT32 style) {
  const LOGPEN pen = DrawCurrentPen(self->dc);
  const int32_t next = style == 1 ? PS_DASH : style == 2 ? PS_DOT : PS_SOLID;
  DrawSwapPen(self->dc, CreatePen(next, pen.lopnWidth.x, pen.lopnColor));
  return pen.lopnStyle == PS_DASH ? 1 : pen.lopnStyle == PS_DOT ? 2 : 0;
}

// The picture stays selected in its own memory context, ready for DrawLoadedPicture and
// StretchLoadedPicture to copy from; the caller ends it with FreePicture. Null means nothing was
// kept.
osPictureHolder* osDevice::LoadPicture(osDevice* self, UINT32 resourceId) {
  if (resourceId > 0xFFFF) return nullptr;
  HBITMAP bitmap = LoadBitmapA(0, MAKEINTRESOURCEA(static_cast<uint16_t>(resourceId)));
  if (!bitmap) return nullptr;
  HDC memory = CreateCompatibleDC(self->dc);
  auto* holder = memory
                     ? static_cast<osPictureHolder*>(AllocOrRaise(PoolOf(self), sizeof(osPictureHolder), 0))
                     : nullptr;
  // Either the context or the block is lacking; what was made so far is undone.
  if (!holder) {
    if (memory) DeleteDC(memory);
    DeleteObject(bitmap);
    return nullptr;
  }
  holder->dc = memory;
  // The holder does not store the bitmap itself, only the one it displaced, which FreePicture
  // needs to get the picture back out.
  holder->oldBitmap = SelectObject(memory, bitmap);
  return holder;
}

void osDevice::FreePicture(osDevice*, osPictureHolder* holder) {
  if (!holder) return;
  if (holder->dc) {
    // Selecting the old bitmap returns the picture's, now deselected and so deletable; the context
    // must still exist for this.
    DeleteObject(SelectObject(holder->dc, holder->oldBitmap));
    DeleteDC(holder->dc);
  }
  // The pool is found from the holder, so the device argument is not needed.
  Pool* pool = PoolOf(holder);
  pool->vtbl->ReleaseBlock(pool, holder);
}

void osDevice::DrawLoadedPicture(osDevice* self, osPictureHolder* holder, const INT32* bounds, INT32 mode) {
  if (!bounds) return;
  // A picture that failed to load may be passed on as null: its place is then shown as a framed
  // white rectangle.
  if (!holder || !holder->dc) {
    DrawMissing(self, bounds);
    return;
  }
  DrawBitmap(self, holder->dc, bounds, nullptr, mode);
}

void osDevice::StretchLoadedPicture(osDevice* self, osPictureHolder* holder, const INT32* target,
                                    const INT32* source, INT32 mode) {
  if (!target || !source) return;
  if (!holder || !holder->dc) {
    DrawMissing(self, target);
    return;
  }
  DrawBitmap(self, holder->dc, target, source, mode);
}

// The table is built on the first call and shared by all devices. Slots start out null, so a new
// slot must also be assigned here.
const osDeviceMethods* osDevice::Methods() {
  static const osDeviceMethods* table = [] {
    osDeviceMethods m{};
    m.QueryInterface = QueryInterface;
    m.AddRef = AddRef;
    m.Release = Release;
    m.SetDrawState = SetDrawState;
    m.ForeColor = ForeColor;
    m.BackColor = BackColor;
    m.GetPos = GetPos;
    m.MoveTo = MoveTo;
    m.DrawMode = DrawMode;
    m.TextString = TextString;
    m.TextOut = TextOut;
    m.TextWidth = TextWidth;
    m.TextMetrics = TextMetrics;
    m.TextFont = TextFont;
    m.TextFontByName = TextFontByName;
    m.TextLimit = TextLimit;
    m.LineTo = LineTo;
    m.FrameRect = FrameRect;
    m.EraseRect = EraseRect;
    m.PaintRect = PaintRect;
    m.FrameOval = FrameOval;
    m.EraseOval = EraseOval;
    m.PaintOval = PaintOval;
    m.FramePoly = FramePoly;
    m.ErasePoly = ErasePoly;
    m.PaintPoly = PaintPoly;
    m.DrawPicture = DrawPicture;
    m.StretchPicture = StretchPicture;
    m.PenStyle = PenStyle;
    m.LoadPicture = LoadPicture;
    m.FreePicture = FreePicture;
    m.DrawLoadedPicture = DrawLoadedPicture;
    m.StretchLoadedPicture = StretchLoadedPicture;
    return MakeStaticTable(m);
  }();
  return table;
}

osDevice* CreateGdiDrawDevice(Pool* pool, HDC dc) {
  auto* device = static_cast<osDevice*>(AllocOrRaise(pool, sizeof(osDevice), kDrawDeviceTag));
  if (!device) return nullptr;
  // The clearing must come before the method table and the context are stored. The context is only
  // borrowed: the code here neither creates nor deletes it.
  std::memset(static_cast<void*>(device), 0, sizeof(osDevice));
  device->vtbl = osDevice::Methods();
  device->dc = dc;
  return device;
}

HFONT CreatePointFont(HDC dc, const CHAR* face, UINT32 style, INT32 points) {
  // Without a context the screen's is used, just long enough to read its resolution.
  HDC used = dc ? dc : GetDC(0);
  const int64_t perInch = GetDeviceCaps(used, LOGPIXELSY);
  if (!dc && used) ReleaseDC(0, used);
  // A negative height asks GDI for the character height without internal leading. 12 points at 96
  // dots per inch give -(12 x 96) / 72 = -16; 72 points would give -96 and are held at -64. The
  // product is formed in 64 bits so it cannot overflow.
  const int64_t height = std::clamp<int64_t>(-(int64_t{points} * perInch) / 72, -64, 64);
  // Style bit 1 is bold and bit 2 italic, so 3 is both. The font belongs to the caller; TextFont
  // and TextFontByName select it into the context.
  return CreateFontA(static_cast<int32_t>(height), 0, 0, 0, (style & 1) ? FW_BOLD : FW_NORMAL,
                     (style & 2) ? 1 : 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

HFONT CreateFontByIndex(HDC dc, UINT32 fontIndex, UINT32 style, INT32 points) {
  const CHAR* face = fontIndex >= 1 && fontIndex <= 3 ? kDrawFontFaces[fontIndex - 1] : kDrawFontFaces[0];
  return CreatePointFont(dc, face, style, points);
}
