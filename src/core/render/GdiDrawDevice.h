// The GDI drawing device (`osDevice`): a 16-byte 'oDev' record that carries a
// device context, reference counted through its memory block. Every pixel
// port with a DIB section has one on its memory device context; the window
// framework and the texture maps' drawing operations draw through its slots:
// colours, the position, text and fonts, lines, rectangles, ovals, polygons
// and resource bitmaps. All coordinates are device pixels.
#pragma once

#include "core/kernel/piCom.h"
#include "core/render/ctColor.h"
#include "platform/win/Gdi.h"

struct Pool;
struct osDevice;

constexpr UINT32 kDrawDeviceTag = FourCC("oDev");

// SetDrawState's input: only the parts whose flag bit is set are applied.
enum osDrawStateFlags : UINT32 {
  dsForeColor = 0x01,
  dsBackColor = 0x02,
  dsFont = 0x04,
  dsDrawMode = 0x08,
  dsPenStyle = 0x10,
};
struct osDrawState {
  UINT32 flags;  // osDrawStateFlags
  ctColor foreColor;
  ctColor backColor;
  INT32 drawMode;
  UINT32 fontIndex;
  UINT32 style;  // bit 0 bold, bit 1 italic
  INT32 points;
  INT32 penStyle;
};
static_assert(sizeof(osDrawState) == 32);

// What LoadPicture answers (8 bytes): a memory device context compatible
// with the device's and the bitmap selected in it before the loaded one.
struct osPictureHolder {
  HDC dc;
  HBITMAP oldBitmap;
};
static_assert(sizeof(osPictureHolder) == 8);

// Slots in binding order; rectangles are INT32[4] left, top, right, bottom.
struct osDeviceMethods {
  HRESULT (*QueryInterface)(osDevice* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(osDevice* self);
  UINT32 (*Release)(osDevice* self);
  void (*SetDrawState)(osDevice* self, const osDrawState* state);
  void (*ForeColor)(osDevice* self, const ctColor* color, ctColor* oldColor);
  void (*BackColor)(osDevice* self, const ctColor* color, ctColor* oldColor);
  void (*GetPos)(osDevice* self, INT32* x, INT32* y);
  void (*MoveTo)(osDevice* self, INT32 x, INT32 y);
  INT32 (*DrawMode)(osDevice* self, INT32 mode);
  void (*TextString)(osDevice* self, const CHAR* text);
  void (*TextOut)(osDevice* self, const CHAR* text, INT32 length);
  INT32 (*TextWidth)(osDevice* self, const CHAR* text, INT32 length);
  void (*TextMetrics)(osDevice* self, INT32* ascent, INT32* descent, INT32* leading);
  void (*TextFont)(osDevice* self, UINT32 fontIndex, UINT32 style, INT32 points);
  void (*TextFontByName)(osDevice* self, const CHAR* face, UINT32 style, INT32 points);
  void (*TextLimit)(osDevice* self, INT32 width, CHAR* text);
  void (*LineTo)(osDevice* self, INT32 x, INT32 y);
  void (*FrameRect)(osDevice* self, const INT32* bounds);
  void (*EraseRect)(osDevice* self, const INT32* bounds);
  void (*PaintRect)(osDevice* self, const INT32* bounds, const ctColor* color);
  void (*FrameOval)(osDevice* self, const INT32* bounds);
  void (*EraseOval)(osDevice* self, const INT32* bounds);
  void (*PaintOval)(osDevice* self, const INT32* bounds, const ctColor* color);
  void (*FramePoly)(osDevice* self, INT32 count, const POINT* points);
  void (*ErasePoly)(osDevice* self, INT32 count, const POINT* points);
  void (*PaintPoly)(osDevice* self, INT32 count, const POINT* points, const ctColor* color);
  void (*DrawPicture)(osDevice* self, UINT32 resourceId, const INT32* bounds, INT32 mode);
  void (*StretchPicture)(osDevice* self, UINT32 resourceId, const INT32* target, const INT32* source,
                         INT32 mode);
  INT32 (*PenStyle)(osDevice* self, INT32 style);
  osPictureHolder* (*LoadPicture)(osDevice* self, UINT32 resourceId);
  void (*FreePicture)(osDevice* self, osPictureHolder* holder);
  void (*DrawLoadedPicture)(osDevice* self, osPictureHolder* holder, const INT32* bounds, INT32 mode);
  void (*StretchLoadedPicture)(osDevice* self, osPictureHolder* holder, const INT32* target,
                               const INT32* source, INT32 mode);
};
static_assert(sizeof(osDeviceMethods) == 33 * 8);
SP_SLOT_LIST(osDeviceMethods, spNoSlots, QueryInterface, AddRef, Release, SetDrawState, ForeColor, BackColor,
             GetPos, MoveTo, DrawMode, TextString, TextOut, TextWidth, TextMetrics, TextFont, TextFontByName,
             TextLimit, LineTo, FrameRect, EraseRect, PaintRect, FrameOval, EraseOval, PaintOval, FramePoly,
             ErasePoly, PaintPoly, DrawPicture, StretchPicture, PenStyle, LoadPicture, FreePicture,
             DrawLoadedPicture, StretchLoadedPicture);

// 16 bytes, tag 'oDev'.
struct osDevice {
  ptr32<const osDeviceMethods> vtbl;
  HDC dc;              // not owned: whoever made the device deletes it
  UINT32 reserved[2];  // stay zero

  static HRESULT QueryInterface(osDevice* self, const GUID* iid, void** out);
  // Raise and lower the reference count of the device's block; the last
  // Release frees it.
  static UINT32 AddRef(osDevice* self);
  static UINT32 Release(osDevice* self);
  // Applies, in this order and only where its flag is set, ForeColor,
  // BackColor, TextFont, DrawMode and PenStyle.
  static void SetDrawState(osDevice* self, const osDrawState* state);
  // A solid brush and a pen of the pen's style and width in the colour; the
  // text colour before (or the new colour when it cannot be read) into
  // oldColor when given; the colour becomes the text colour.
  static void ForeColor(osDevice* self, const ctColor* color, ctColor* oldColor);
  // The background colour, the old one into oldColor when given.
  static void BackColor(osDevice* self, const ctColor* color, ctColor* oldColor);
  static void GetPos(osDevice* self, INT32* x, INT32* y);
  // Coordinates are held to -32768 ... 32767.
  static void MoveTo(osDevice* self, INT32 x, INT32 y);
  // 1 inverts, anything else draws plainly; answers 1 when it inverted.
  static INT32 DrawMode(osDevice* self, INT32 mode);
  static void TextString(osDevice* self, const CHAR* text);
  // At the current position on the baseline, transparent, moving the
  // position on; no further than the text's zero, nothing for a negative
  // length.
  static void TextOut(osDevice* self, const CHAR* text, INT32 length);
  static INT32 TextWidth(osDevice* self, const CHAR* text, INT32 length);
  static void TextMetrics(osDevice* self, INT32* ascent, INT32* descent, INT32* leading);
  static void TextFont(osDevice* self, UINT32 fontIndex, UINT32 style, INT32 points);
  static void TextFontByName(osDevice* self, const CHAR* face, UINT32 style, INT32 points);
  // Cuts the text to its longest prefix not wider than width.
  static void TextLimit(osDevice* self, INT32 width, CHAR* text);
  static void LineTo(osDevice* self, INT32 x, INT32 y);
  static void FrameRect(osDevice* self, const INT32* bounds);
  static void EraseRect(osDevice* self, const INT32* bounds);
  // Fills the rectangle with right and bottom one further.
  static void PaintRect(osDevice* self, const INT32* bounds, const ctColor* color);
  static void FrameOval(osDevice* self, const INT32* bounds);
  static void EraseOval(osDevice* self, const INT32* bounds);
  static void PaintOval(osDevice* self, const INT32* bounds, const ctColor* color);
  static void FramePoly(osDevice* self, INT32 count, const POINT* points);
  // Drawn only when every coordinate lies within -32768 ... 32767.
  static void ErasePoly(osDevice* self, INT32 count, const POINT* points);
  static void PaintPoly(osDevice* self, INT32 count, const POINT* points, const ctColor* color);
  // The program's bitmap resource copied (mode 1: ANDed) into the
  // rectangle; a missing one leaves the rectangle erased and framed.
  static void DrawPicture(osDevice* self, UINT32 resourceId, const INT32* bounds, INT32 mode);
  static void StretchPicture(osDevice* self, UINT32 resourceId, const INT32* target, const INT32* source,
                             INT32 mode);
  // 1 dashed, 2 dotted, else solid; answers the previous pen's the same way.
  static INT32 PenStyle(osDevice* self, INT32 style);
  static osPictureHolder* LoadPicture(osDevice* self, UINT32 resourceId);
  static void FreePicture(osDevice* self, osPictureHolder* holder);
  static void DrawLoadedPicture(osDevice* self, osPictureHolder* holder, const INT32* bounds, INT32 mode);
  static void StretchLoadedPicture(osDevice* self, osPictureHolder* holder, const INT32* target,
                                   const INT32* source, INT32 mode);

  static const osDeviceMethods* Methods();
};
static_assert(sizeof(osDevice) == 16);
static_assert(offsetof(osDevice, dc) == 4);
static_assert(offsetof(osDevice, reserved) == 8);

// A cleared device on dc in a block of pool (one reference); raises 1 when
// memory runs out (null when that raise returns).
osDevice* CreateGdiDrawDevice(Pool* pool, HDC dc);

// Font faces of the font indices 1 to 3; any other index takes the first.
extern const CHAR* const kDrawFontFaces[3];  // "Arial", "MS Serif", "Courier"
// A font of the face at the points (height -(points x the context's
// vertical pixels per inch) / 72, worked out in 64 bits and held to the
// font table's heights), bold with style bit 0, italic with bit 1. Without
// a context the screen's is borrowed.
HFONT CreatePointFont(HDC dc, const CHAR* face, UINT32 style, INT32 points);
HFONT CreateFontByIndex(HDC dc, UINT32 fontIndex, UINT32 style, INT32 points);
