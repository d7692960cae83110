// Drawing in the shape the engine calls it: memory device contexts, DIB
// sections over zeroed low-heap pixels (their address fits the 32-bit
// fields engine data keeps), pens, the stock objects, one-pixel lines and
// stretched copies between device contexts and from packed DIB pixels. There is no screen: a screen
// device context is only ever the model a memory one is made compatible
// with.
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
// to 8 bits by repeating their top bits (v << 3 | v >> 2).
#pragma once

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
constexpr int32_t BLACK_PEN = 7;
constexpr int32_t SYSTEM_FONT = 13;
// Pen styles.
constexpr int32_t PS_SOLID = 0;
// Raster operation of a plain copy.
constexpr uint32_t SRCCOPY = 0x00CC0020;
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
// selected; stock objects are never deleted (answers nonzero). 0 otherwise.
int32_t DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int32_t which);
// A solid pen (style PS_SOLID; any width draws one pixel wide); 0 for
// another style.
HPEN CreatePen(int32_t style, int32_t width, COLORREF color);
// Sets the current position; the previous one into old when given.
int32_t MoveToEx(HDC dc, int32_t x, int32_t y, POINT* old);
// A one-pixel line in the selected pen's colour from the current position
// to (x, y), the end point not drawn, clipped to the selected bitmap; the
// current position becomes (x, y). Each step along the longer axis takes
// the nearest pixel across it, a tie going toward the start.
int32_t LineTo(HDC dc, int32_t x, int32_t y);
// Copies the source rectangle of src onto the destination rectangle of dst,
// stretched by nearest pixel and converted between the depths; clipped to
// both bitmaps. Only SRCCOPY. Nonzero on success.
int32_t StretchBlt(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t sx,
                   int32_t sy, int32_t sourceWidth, int32_t sourceHeight, uint32_t rop);

// Sets the context's stretch mode (1 to 4) and answers the previous one; 0
// for an unknown context or mode.
int32_t SetStretchBltMode(HDC dc, int32_t mode);
// Copies the source rectangle of packed DIB pixels, described by info, onto
// the destination rectangle of dc's bitmap, stretched by nearest pixel and
// converted to its depth; clipped to both. Source rows are counted from the
// image's top row, whichever way the description runs; bits must hold
// |biHeight| rows of ((biWidth x bits + 31) / 32) x 4 bytes. Described are
// 8 bits per pixel BI_RGB with biClrUsed colour entries (0: 256; each
// 0x00RRGGBB) right after the 40-byte header, 16-bit BI_RGB and 32-bit
// BI_RGB or BI_BITFIELDS with the masks above. Only DIB_RGB_COLORS and
// SRCCOPY, positive sizes. Answers the destination rows, 0 on failure.
int32_t StretchDIBits(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sx, int32_t sy,
                      int32_t sourceWidth, int32_t sourceHeight, const void* bits, const BITMAPINFO* info,
                      uint32_t usage, uint32_t rop);

namespace platform {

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
// Device contexts and GDI objects alive (stock objects not counted).
uint32_t GdiLiveObjects();
// The bitmap selected in a device context (0 for an unknown one).
HBITMAP GdiSelectedBitmap(HDC dc);
// A bitmap's pixels; false for an unknown bitmap.
bool GdiBitmap(HBITMAP bitmap, GdiBitmapView* out);
// Pixel conversions: a colour as a pixel of the depth, and a pixel of the
// depth as 32-bit 0x00RRGGBB.
uint32_t GdiPixelOf(COLORREF color, int32_t bitsPerPixel);
uint32_t GdiPixelTo32(uint32_t pixel, int32_t bitsPerPixel);

}  // namespace platform
