// The GDI drawing device (`osDevice`): a 16-byte 'oDev' record that carries a
// device context, reference counted through its memory block. Every pixel
// port with a DIB section has one on its memory device context; the window
// framework and the texture maps' drawing operations draw through its slots.
// The drawing slots after the root interface are declared here in their
// binding order and stay empty until the drawing operations are built.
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

  static const osDeviceMethods* Methods();
};
static_assert(sizeof(osDevice) == 16);
static_assert(offsetof(osDevice, dc) == 4);
static_assert(offsetof(osDevice, reserved) == 8);

// A cleared device on dc in a block of pool (one reference); raises 1 when
// memory runs out (null when that raise returns).
osDevice* CreateGdiDrawDevice(Pool* pool, HDC dc);
