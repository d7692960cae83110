// Drawing in the shape the engine calls it: memory device contexts, DIB
// sections over zeroed low-heap pixels (their address fits the 32-bit
// fields engine data keeps), pens, brushes, fonts, the stock objects,
// one-pixel lines, rectangles, ellipses, polygons, text, and copies between
// device contexts and from packed DIB pixels. There is no screen: a screen
// device context (GetDC(0)) draws nowhere and is the model a memory one is
// made compatible with.
//
// Device contexts and GDI objects are words of the platform's handle table
// (Handles.h). A device context holds one selected object of each kind
// (bitmap, pen, brush, font); a new context starts with the stock black
// pen, white brush and system font and a 1 x 1 monochrome placeholder
// bitmap, as memory contexts do. Deleting an object that is selected fails.
//
// Pixel formats: 32 bits per pixel with the masks red 0xFF0000, green
// 0xFF00, blue 0xFF (BI_BITFIELDS, or BI_RGB, which means the same), the top
// byte unused; 16 bits per pixel BI_RGB as 5-5-5 (red bits 10-14, green
// 5-9, blue 0-4, bit 15 unused). A colour (COLORREF) becomes a pixel by
// keeping each 8-bit channel's top 5 bits for 16 bits; 5-bit channels widen
// to 8 bits by repeating their top bits (v << 3 | v >> 2). A colour's top
// byte (the palette-relative flag 0x02000000) is accepted and ignored.
//
// How shapes become pixels. A context's points are moved by its viewport
// origin, and every shape is clipped to the bitmap and the context's clip
// box (ClipBoxes.h) before it is walked, in 64-bit (or wider) arithmetic, so
// any coordinate draws in time bounded by the bitmap's size. Pixel (x, y) covers [x, x + 1) x [y, y + 1);
// its centre is (x + 1/2, y + 1/2).
// - Lines (LineTo, and the outlines of rectangles and polygons): see LineTo.
//   A pen of style PS_DASH draws 18 pixels and leaves 6, PS_DOT draws 3 and
//   leaves 3, counted along the longer axis from the segment's start; PS_NULL
//   draws nothing. Any width draws one pixel wide.
// - Rectangle (l, t, r, b), corners put in order: the brush fills
//   [l, r) x [t, b); the pen then draws that area's border as four segments,
//   each pixel once: (l, t) to (r, t); (r - 1, t + 1) to (r - 1, b); when
//   b - 1 > t, (r - 2, b - 1) to (l - 1, b - 1); when r - 1 > l, (l, b - 2)
//   to (l, t).
// - Ellipse (l, t, r, b), corners in order, W = r - l, H = b - t: pixel
//   (x, y) is inside when (2x + 1 - l - r)^2 H^2 + (2y + 1 - t - b)^2 W^2 <=
//   W^2 H^2. The brush fills the inside; the pen (solid whatever its style)
//   draws the inside pixels that have a horizontal or vertical neighbour
//   outside.
// - Polygon: the brush fills the pixels whose centre lies inside by the
//   alternate (even-odd) rule: on the row's centre line y + 1/2, the edges
//   that cross it (one end above, one below) are sorted by where they cross,
//   and pixel x is filled when x + 1/2 lies in [first, second), [third,
//   fourth) ... of those crossings. The pen then draws each edge (the last
//   point joined to the first) as a line.
// - Raster operations (SetROP2) apply to lines and fills: R2_COPYPEN sets
//   the pixel, R2_NOT inverts its colour bits (the 32-bit top byte and the
//   16-bit top bit are kept).
// - Text: see TextOutA.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstddef>
#include <cstdint>

#include "platform/win/Handles.h"
#include "platform/win/User.h"

typedef HANDLE HDC;
typedef HANDLE HGDIOBJ;
typedef HANDLE HBITMAP;
typedef HANDLE HPEN;
typedef HANDLE HBRUSH;
typedef HANDLE HFONT;
typedef uint32_t COLORREF;  // 0x00BBGGRR

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
// A colour marked palette-relative (the flag 0x02000000).
constexpr COLORREF PALETTERGB(uint8_t r, uint8_t g, uint8_t b) { return 0x02000000u | RGB(r, g, b); }
constexpr uint8_t GetRValue(COLORREF c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GetGValue(COLORREF c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t GetBValue(COLORREF c) { return static_cast<uint8_t>(c >> 16); }

// Compression of a DIB.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
// CreateDIBSection's colour usage.
constexpr uint32_t DIB_RGB_COLORS = 0;

// The description of a DIB (40 bytes).
struct BITMAPINFOHEADER {
  uint32_t biSize;  // 40
  int32_t biWidth;
  int32_t biHeight;  // negative: rows from the top down
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// The header and, for BI_BITFIELDS, the red, green and blue masks (52 bytes).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  uint32_t bmiColors[3];
};
static_assert(sizeof(BITMAPINFO) == 52);

// Stock objects.
constexpr int32_t WHITE_BRUSH = 0;
constexpr int32_t LTGRAY_BRUSH = 1;  // RGB (192, 192, 192)
constexpr int32_t NULL_BRUSH = 5;
constexpr int32_t BLACK_PEN = 7;
constexpr int32_t NULL_PEN = 8;
constexpr int32_t SYSTEM_FONT = 13;  // "Arial" bold, pixel height 12
// Pen styles.
constexpr int32_t PS_SOLID = 0;
constexpr int32_t PS_DASH = 1;  // 18 on, 6 off
constexpr int32_t PS_DOT = 2;   // 3 on, 3 off
constexpr int32_t PS_NULL = 5;
// Raster operations of copies: a plain copy, and the destination ANDed with
// the source.
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCAND = 0x008800C6;
// Raster operations of lines and fills.
constexpr int32_t R2_NOT = 6;
constexpr int32_t R2_COPYPEN = 13;
// Background modes of text.
constexpr int32_t TRANSPARENT = 1;
constexpr int32_t OPAQUE = 2;
// Text alignment: the reference point's row, and whether text starts at and
// moves the current position.
constexpr uint32_t TA_TOP = 0;
constexpr uint32_t TA_UPDATECP = 1;
constexpr uint32_t TA_BOTTOM = 8;
constexpr uint32_t TA_BASELINE = 24;
// Object kinds of GetCurrentObject.
constexpr uint32_t OBJ_PEN = 1;
constexpr uint32_t OBJ_BRUSH = 2;
constexpr uint32_t OBJ_FONT = 6;
constexpr uint32_t OBJ_BITMAP = 7;
// GetDeviceCaps.
constexpr int32_t TECHNOLOGY = 2;
constexpr int32_t DT_RASDISPLAY = 1;
constexpr int32_t DT_RASPRINTER = 2;
constexpr int32_t HORZRES = 8;   // a printer's page width in pixels
constexpr int32_t VERTRES = 10;  // and height
constexpr int32_t LOGPIXELSX = 88;
constexpr int32_t LOGPIXELSY = 90;
constexpr int32_t PHYSICALWIDTH = 110;  // the whole sheet, which the page fills
constexpr int32_t PHYSICALHEIGHT = 111;
// An invalid colour (GetTextColor and GetBkColor of an unknown context).
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
// CreateFontA's weights and the values the engine passes for the rest.
constexpr int32_t FW_NORMAL = 400;
constexpr int32_t FW_BOLD = 700;
constexpr uint32_t ANSI_CHARSET = 0;
constexpr uint32_t OUT_TT_PRECIS = 4;
constexpr uint32_t CLIP_DEFAULT_PRECIS = 0;
constexpr uint32_t DEFAULT_QUALITY = 0;
constexpr uint32_t DEFAULT_PITCH = 0;
constexpr uint32_t FIXED_PITCH = 1;
constexpr uint32_t FF_DONTCARE = 0;

// A pen as GetObjectA describes it (16 bytes).
struct LOGPEN {
  uint32_t lopnStyle;
  POINT lopnWidth;  // x is the width
  COLORREF lopnColor;
};
static_assert(sizeof(LOGPEN) == 16);

struct SIZE {
  int32_t cx;
  int32_t cy;
};

// What GetTextMetricsA answers of the selected font, in pixels.
struct TEXTMETRICA {
  int32_t tmHeight;  // ascent + descent
  int32_t tmAscent;
  int32_t tmDescent;
  int32_t tmInternalLeading;  // tmHeight less the pixel height
  int32_t tmExternalLeading;
  int32_t tmAveCharWidth;  // the advance of 'x'
  int32_t tmMaxCharWidth;
  int32_t tmWeight;
  uint8_t tmItalic;
  uint8_t tmFirstChar;       // 32
  uint8_t tmLastChar;        // 255
  uint8_t tmPitchAndFamily;  // 0
};
// Stretch modes. The stand-in always stretches by nearest pixel; a context
// keeps the mode it is given (BLACKONWHITE at first) and answers it back.
constexpr int32_t BLACKONWHITE = 1;
constexpr int32_t COLORONCOLOR = 3;

// A memory device context compatible with dc (0: the screen); 0 when it
// cannot be made.
HDC CreateCompatibleDC(HDC dc);
// Deletes a memory device context; the objects selected in it stay (the
// caller selects its own out and deletes them). Nonzero on success.
int32_t DeleteDC(HDC dc);
// A DIB section of the description: zeroed pixels of |height| rows of
// ((width x bits + 31) / 32) x 4 bytes, their address in *bits. Only 16-bit
// BI_RGB and 32-bit BI_RGB or BI_BITFIELDS (with the masks above), a
// positive width and a non-zero height within the memory limit are made;
// otherwise, or when the memory cannot be had, 0 with last error 8
// (ERROR_NOT_ENOUGH_MEMORY) and *bits null. dc, section and offset are not
// used (no palette, no file mapping).
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, uint32_t usage, void** bits, HANDLE section,
                         uint32_t offset);
// Selects the object into the device context and answers the object of its
// kind it replaces; 0 for an unknown context or object.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Deletes a pen, brush, font or bitmap that no device context holds
// selected, or a palette (Palettes.h); stock objects are never deleted
// (answers nonzero). 0 otherwise.
int32_t DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int32_t which);
// A solid pen (style PS_SOLID; any width draws one pixel wide); 0 for
// another style.
// A pen of the style (PS_SOLID, PS_DASH, PS_DOT or PS_NULL; 0 for another),
// width and colour; GetObjectA reads them back as a LOGPEN.
HPEN CreatePen(int32_t style, int32_t width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
// The object of the kind (OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP) selected
// in the context; 0 otherwise.
HGDIOBJ GetCurrentObject(HDC dc, uint32_t kind);
// Describes a pen as a LOGPEN (size at least 16) and answers 16; 0 for any
// other object (bitmaps: Bitmaps.h) or a smaller size.
int32_t GdiGetPenObject(HGDIOBJ object, int32_t size, void* out);

// Context state; each Set answers the previous value (0 or CLR_INVALID for
// an unknown context or a value out of range). A new context draws with
// R2_COPYPEN, black text on an OPAQUE white background, aligned TA_TOP
// without updating the position.
int32_t SetROP2(HDC dc, int32_t rop);
int32_t GetROP2(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int32_t SetBkMode(HDC dc, int32_t mode);
// Accepts TA_TOP, TA_BOTTOM or TA_BASELINE, with or without TA_UPDATECP;
// answers the previous alignment (CLR_INVALID for an unknown context).
uint32_t SetTextAlign(HDC dc, uint32_t align);
int32_t GetCurrentPositionEx(HDC dc, POINT* out);
// 96 for LOGPIXELSX and LOGPIXELSY of any context but a printer's page
// (its resolution, platform::GdiSetPrinterPage), whose HORZRES, VERTRES,
// PHYSICALWIDTH and PHYSICALHEIGHT give its size (0 for other contexts);
// TECHNOLOGY is DT_RASPRINTER for a printer's context
// (platform::CreatePrinterDC) and DT_RASDISPLAY for any other; 0 for
// anything else.
int32_t GetDeviceCaps(HDC dc, int32_t index);
// A context of the screen (window 0), which draws nowhere, or of a window's
// client pixels (User.h), its bitmap selected; 0 for a window without
// pixels. ReleaseDC ends a context GetDC made (1), 0 for any other.
HDC GetDC(HWND window);
// Painting a window: BeginPaint takes the window's update region
// (WindowTree.h): it sends WM_NCPAINT when the frame is due, fills the record
// with a context of the window (GetDC) and the region's bounds (the whole
// client area when it is empty), sends WM_ERASEBKGND when erasing was asked
// (fErase set when the procedure did not erase) and validates the window;
// EndPaint releases the context.
struct PAINTSTRUCT {
  HDC hdc;
  int32_t fErase;
  RECT rcPaint;
};
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
int32_t EndPaint(HWND window, const PAINTSTRUCT* paint);
int32_t ReleaseDC(HWND window, HDC dc);
// The window a context of GetDC belongs to; 0 for the screen's, a memory
// context or an unknown one.
HWND WindowFromDC(HDC dc);

// The brush fills and the pen outlines, as the rules above say. Nonzero
// for a known context.
int32_t Rectangle(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t Ellipse(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Fewer than two points draw nothing.
int32_t Polygon(HDC dc, const POINT* points, int32_t count);

// A font from the built-in table: faces "Courier" and "Courier New" (DejaVu Sans Mono) and
// "MS Serif" (DejaVu Serif), compared without case; any other face, "Arial"
// and "MS Sans Serif" among them, and a face the table lacks, is DejaVu Sans. A negative height asks for that
// pixel (em) height; a positive one for the height whose ascent + descent is nearest (the smaller on a tie);
// 0 for pixel height 12. Heights outside 6 to 64 take the nearest of them. Weights of 600 and more are bold;
// italic shears the upright glyphs (see TextOutA). Width, escapement, orientation, underline, strike-out and
// the rest are not used.
HFONT CreateFontA(int32_t height, int32_t width, int32_t escapement, int32_t orientation, int32_t weight,
                  uint32_t italic, uint32_t underline, uint32_t strikeOut, uint32_t charSet,
                  uint32_t outPrecision, uint32_t clipPrecision, uint32_t quality, uint32_t pitchAndFamily,
                  const char* face);
// Draws the first length characters (code page 1252) in the selected font
// and text colour. The pen starts at (x, y), or at the current position
// with TA_UPDATECP; the reference row is the top of the text cell (TA_TOP:
// baseline = y + ascent), its bottom (TA_BOTTOM: baseline = y - descent) or
// the baseline. Each glyph's ink lies at its stored offset from the pen,
// which then moves by the glyph's advance; with TA_UPDATECP the current
// position moves to the pen's end. An OPAQUE background first fills the
// cell, [start, end) x [baseline - ascent, baseline + descent), with the
// background colour. Italic moves each ink pixel of row y right by
// floor((baseline - y) / 4). Text ignores the raster operation. A negative
// length draws nothing (0).
int32_t TextOutA(HDC dc, int32_t x, int32_t y, const char* text, int32_t length);
// DrawTextA's format: the line's place in the rectangle. Only single-line
// text is drawn, starting at the rectangle's left (DT_LEFT); the rows put
// the cell at the top, centred or at the bottom.
constexpr uint32_t DT_TOP = 0x0000;
constexpr uint32_t DT_LEFT = 0x0000;
constexpr uint32_t DT_VCENTER = 0x0004;
constexpr uint32_t DT_BOTTOM = 0x0008;
constexpr uint32_t DT_SINGLELINE = 0x0020;
constexpr uint32_t DT_NOCLIP = 0x0100;
// Draws the text (length -1: up to its zero) as TextOutA would with the pen
// at the rectangle's left and the text cell's top at the rectangle's top
// (DT_TOP), centred (DT_VCENTER, rounding down) or its bottom on the
// rectangle's bottom (DT_BOTTOM); the background and ink stay inside the
// rectangle unless DT_NOCLIP. The context's alignment and current position
// are not used. Answers the cell's height; 0 without DT_SINGLELINE (other
// text is not drawn here), for no rectangle or an unknown context.
int32_t DrawTextA(HDC dc, const char* text, int32_t length, RECT* rect, uint32_t format);
// Fills [left, right) x [top, bottom) with the brush (a null brush draws
// nothing), whatever is selected; nonzero for a known context and brush.
int32_t FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// The advances' sum and ascent + descent of the first length characters.
int32_t GetTextExtentPoint32A(HDC dc, const char* text, int32_t length, SIZE* out);
int32_t GetTextMetricsA(HDC dc, TEXTMETRICA* out);
// Sets the current position; the previous one into old when given.
int32_t MoveToEx(HDC dc, int32_t x, int32_t y, POINT* old);
// A one-pixel line in the selected pen's colour from the current position
// to (x, y), the end point not drawn, clipped to the selected bitmap; the
// current position becomes (x, y). Each step along the longer axis takes
// the nearest pixel across it, a tie going toward the start.
int32_t LineTo(HDC dc, int32_t x, int32_t y);
// Copies the source rectangle of src onto the destination rectangle of dst,
// stretched by nearest pixel and converted between the depths; clipped to
// both bitmaps. SRCCOPY copies, SRCAND ANDs the converted source into the
// destination. Nonzero on success.
int32_t StretchBlt(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t sx,
                   int32_t sy, int32_t sourceWidth, int32_t sourceHeight, uint32_t rop);
// StretchBlt at the same size.
int32_t BitBlt(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t sx, int32_t sy,
               uint32_t rop);

// Sets the context's stretch mode (1 to 4) and answers the previous one; 0
// for an unknown context or mode.
int32_t SetStretchBltMode(HDC dc, int32_t mode);
// Copies the source rectangle of packed DIB pixels, described by info, onto
// the destination rectangle of dc's bitmap, stretched by nearest pixel and
// converted to its depth; clipped to both. Source rows are counted from the
// image's top row, whichever way the description runs; bits must hold
// |biHeight| rows of ((biWidth x bits + 31) / 32) x 4 bytes. Described are
// 8 bits per pixel BI_RGB with biClrUsed colour entries (0: 256; each
// 0x00RRGGBB) right after the 40-byte header, 16-bit BI_RGB, 16-bit
// BI_BITFIELDS with the 5-5-5 masks (0x7C00, 0x3E0, 0x1F) or the 5-6-5 ones
// (0xF800, 0x7E0, 0x1F; 5 and 6 bits widen as above), 24-bit BI_RGB (blue,
// green, red bytes) and 32-bit BI_RGB or BI_BITFIELDS with the masks above. Only DIB_RGB_COLORS and
// SRCCOPY, positive sizes. Answers the destination rows, 0 on failure.
int32_t StretchDIBits(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sx, int32_t sy,
                      int32_t sourceWidth, int32_t sourceHeight, const void* bits, const BITMAPINFO* info,
                      uint32_t usage, uint32_t rop);

namespace platform {

// A printer's context: a memory context (as CreateCompatibleDC makes) that
// tells itself a printer (GetDeviceCaps TECHNOLOGY); DeleteDC ends it.
HDC CreatePrinterDC();
// Makes a memory context a printer's page: its resolution (LOGPIXELS) and
// size in pixels, and the page bitmap (selected in it) that DeleteDC
// deletes after the context. False for an unknown context.
bool GdiSetPrinterPage(HDC dc, int32_t dpi, int32_t width, int32_t height, HBITMAP page);

// What a StretchDIBits call was handed, for tests: rectangles as x, y,
// width, height, and the context's stretch mode at the call.
struct GdiStretchDIBitsCall {
  HDC dc;
  int32_t target[4];
  int32_t source[4];
  const void* bits;
  const BITMAPINFO* info;  // valid during the call only
  uint32_t usage;
  uint32_t rop;
  int32_t stretchMode;  // 0 for an unknown context
};
// Called with every StretchDIBits call before it draws (null: none).
typedef void (*GdiStretchDIBitsProbe)(const GdiStretchDIBitsCall& call);
void GdiSetStretchDIBitsProbe(GdiStretchDIBitsProbe probe);

// What tests read of a bitmap: its pixels and their layout.
struct GdiBitmapView {
  uint8_t* bits;
  int32_t width;
  int32_t height;  // rows
  int32_t rowBytes;
  int32_t bitsPerPixel;  // 16 or 32; 1 for a context's placeholder
  bool topDown;
};

// The next CreateCompatibleDC, or the next CreateDIBSection, fails with the
// last error given.
void GdiFailNextDC(uint32_t lastError);
void GdiFailNextDIB(uint32_t lastError);
// A 32-bit top-down bitmap of a packed DIB (a bitmap resource's bytes): a
// BITMAPINFOHEADER of at least 40 bytes, then for 8 bits per pixel its
// colour table (biClrUsed entries, 0 meaning 256, each B, G, R, unused),
// for 32-bit BI_BITFIELDS the three masks (0xFF0000, 0xFF00, 0xFF only),
// then the rows (bottom-up for a positive height). 8-, 24- and 32-bit BI_RGB
// pixels are read, an index past the table as black. 0 when the bytes do
// not hold all of that or the bitmap cannot be made.
HBITMAP GdiBitmapFromDib(const void* data, size_t size);
// Device contexts and GDI objects alive (stock objects not counted).
uint32_t GdiLiveObjects();
// The bitmap selected in a device context (0 for an unknown one).
HBITMAP GdiSelectedBitmap(HDC dc);
// A bitmap's pixels; false for an unknown bitmap.
bool GdiBitmap(HBITMAP bitmap, GdiBitmapView* out);
// The pixels a device context draws on: its selected bitmap, which for a
// context GetDC made of a window is the window's client pixels. False for
// an unknown context. The view stays valid while the context lives.
bool GdiContextPixels(HDC dc, GdiBitmapView* out);
// Pixel conversions: a colour as a pixel of the depth, and a pixel of the
// depth as 32-bit 0x00RRGGBB.
uint32_t GdiPixelOf(COLORREF color, int32_t bitsPerPixel);
uint32_t GdiPixelTo32(uint32_t pixel, int32_t bitsPerPixel);

}  // namespace platform

KEMRA_PLATFORM_API_END
