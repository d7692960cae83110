// The pixel port (`rnPort`): a rectangle of 16- or 32-bit pixels that the
// renderer and the texture code draw into. A port made by the render port
// service keeps a DIB section selected into a memory device context (its DIB
// holder), so GDI draws lines on it and blits it; a port made over memory
// owns an 'IMAG' pixel block instead, and a port over a texture map draws on
// the map's texels. Here: the records, the operation table in its binding
// order, the operations that work through the device context, the lock and
// the reference count (rnPort.cpp), and the copies, blends and conversions
// between ports (rnPortOps.cpp).
#pragma once

#include "core/kernel/piCom.h"
#include "core/render/ctColor.h"
#include "platform/win/Gdi.h"

struct Pool;
struct osDevice;
struct rnPort;
struct spHandle;

constexpr UINT32 kPortTag = FourCC("Port");
constexpr UINT32 kDibHolderTag = FourCC("PBWr");
constexpr UINT32 kDibDescriptionTag = FourCC("Dibh");
constexpr UINT32 kPortPixelsTag = FourCC("IMAG");

// The DIB holder of a port (20 bytes, 'PBWr', from the port's pool).
struct rnDibHolder {
  HDC dc;                  // the memory device context
  HBITMAP oldBitmap;       // selected in it before the DIB section
  INT32 lockCount;         // raised by every LockPixels; 0 again only when the context goes
  ptr32<UINT8> bits;       // the DIB section's pixels
  ptr32<osDevice> device;  // the GDI drawing device on dc
};
static_assert(sizeof(rnDibHolder) == 20);
static_assert(offsetof(rnDibHolder, lockCount) == 8);
static_assert(offsetof(rnDibHolder, device) == 16);

// Slots in binding order. Rectangles are INT32[4] left, top, right, bottom;
// points INT32[2] x, y. Where the texture and picture operations name a slot
// otherwise, their name follows in the comment.
struct rnPortMethods {
  HRESULT (*QueryInterface)(rnPort* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(rnPort* self);
  UINT32 (*Release)(rnPort* self);
  void (*Blit)(rnPort* self, osDevice* device, const INT32* source, const INT32* target);  // StretchToDC
  void (*FillRect)(rnPort* self, UINT32 color, const INT32* rect);
  void (*Clear)(rnPort* self);
  osDevice* (*GetDrawDevice)(rnPort* self);  // GetDevice
  void (*DrawLine)(rnPort* self, const INT32* from, const INT32* to, const ctColor* color);
  rnPort* (*Duplicate)(rnPort* self, BOOL asMemory);
  void (*GetPixel)(rnPort* self, const INT32* point, ctColor* out);
  void (*LockPixels)(rnPort* self);                                  // Lock
  void (*UnlockPixels)(rnPort* self);                                // Unlock
  osDevice* (*AcquireDrawDevice)(rnPort* self, INT32* x, INT32* y);  // GetSurface
  void (*ReleaseDrawDevice)(rnPort* self);                           // ReleaseSurface
  void (*CopyTiled)(rnPort* self, rnPort* target, const INT32* sourcePoint, const INT32* rect);
  void (*CopyRect)(rnPort* self, rnPort* target, const INT32* sourcePoint, const INT32* rect);
  void (*CopyRectTransparent)(rnPort* self, rnPort* target, const INT32* sourcePoint, const INT32* rect);
  UINT32 (*MapColor)(rnPort* self, const ctColor* color);
  void (*BlendRect)(rnPort* self, rnPort* target, const INT32* sourcePoint, const INT32* rect, INT32 kind);
  void (*HalveRect)(rnPort* self, rnPort* target, const INT32* sourcePoint, const INT32* rect, REAL factor);
};
static_assert(sizeof(rnPortMethods) == 20 * 8);
SP_SLOT_LIST(rnPortMethods, spNoSlots, QueryInterface, AddRef, Release, Blit, FillRect, Clear, GetDrawDevice,
             DrawLine, Duplicate, GetPixel, LockPixels, UnlockPixels, AcquireDrawDevice, ReleaseDrawDevice,
             CopyTiled, CopyRect, CopyRectTransparent, MapColor, BlendRect, HalveRect);

// 52 bytes, tag 'Port'. The pixel area is right pixels wide and bottom rows
// high; pixel (x, y) lies at pixels + y x rowBytes + x x bytesPerPixel.
struct rnPort {
  ptr32<const rnPortMethods> vtbl;
  INT32 bounds[4];      // left, top, right, bottom
  INT32 rowBytes;       // bytesPerPixel x width rounded up to a multiple of 4
  INT32 bytesPerPixel;  // 2 or 4
  INT32 reserved1;      // cleared
  INT32 movie;          // a movie texture's movie (a video service handle), 0 = none; cleared
  ptr32<rnDibHolder> holder;
  ptr32<spHandle> surfaceMap;  // the texture map whose texels the port draws on (one reference), or null
  ptr32<void> ownPixels;       // an 'IMAG' block the port owns, or null
  ptr32<UINT8> pixels;         // valid between LockPixels and UnlockPixels

  static HRESULT QueryInterface(rnPort* self, const GUID* iid, void** out);
  // Reference counting through the port's block and its pool.
  static UINT32 AddRef(rnPort* self);
  static UINT32 Release(rnPort* self);
  static void Blit(rnPort* self, osDevice* device, const INT32* source, const INT32* target);
  static void FillRect(rnPort* self, UINT32 color, const INT32* rect);
  static void Clear(rnPort* self);
  static osDevice* GetDrawDevice(rnPort* self);
  static void DrawLine(rnPort* self, const INT32* from, const INT32* to, const ctColor* color);
  static void LockPixels(rnPort* self);
  static void UnlockPixels(rnPort* self);
  static osDevice* AcquireDrawDevice(rnPort* self, INT32* x, INT32* y);
  static void ReleaseDrawDevice(rnPort* self);

  // rnPortOps.cpp. Destination rectangles are clipped to the destination's
  // pixel area, and further so that every source pixel read lies inside the
  // source port; the source point is where the clipped rectangle's top-left
  // pixel is read. Ports of different depths are left alone.
  // A port of the same size, depth and pixels: a memory port from the locked
  // pixels when asMemory is set, else a new DIB port for a DIB port, and for
  // a memory port a second record sharing its pixel block (and its map).
  static rnPort* Duplicate(rnPort* self, BOOL asMemory);
  // The colour of a 4-byte port's pixel; other depths, and points outside
  // the port, leave *out as it is.
  static void GetPixel(rnPort* self, const INT32* point, ctColor* out);
  // The source repeats across the whole (clipped) destination rectangle,
  // starting at the source point taken modulo the source's size.
  static void CopyTiled(rnPort* self, rnPort* target, const INT32* sourcePoint, const INT32* rect);
  static void CopyRect(rnPort* self, rnPort* target, const INT32* sourcePoint, const INT32* rect);
  // As CopyRect, leaving the destination where the source pixel is
  // 0xFF000000 (4 bytes) or 0 (2 bytes).
  static void CopyRectTransparent(rnPort* self, rnPort* target, const INT32* sourcePoint, const INT32* rect);
  static UINT32 MapColor(rnPort* self, const ctColor* color);
  // Kinds 1 to 4: about a quarter, a half, three quarters of the source,
  // a copy; other kinds change nothing.
  static void BlendRect(rnPort* self, rnPort* target, const INT32* sourcePoint, const INT32* rect,
                        INT32 kind);
  // Each destination pixel the mean of a 2 x 2 source block; only factor 2.
  static void HalveRect(rnPort* self, rnPort* target, const INT32* sourcePoint, const INT32* rect,
                        REAL factor);

  // Lets go of the holder's GDI side: the previous bitmap goes back in and
  // the DIB section is deleted, the stock pen, brush and font go in and what
  // they replace is deleted, the device context is deleted and the drawing
  // device released; the lock count becomes 0.
  static void ReleaseDeviceContext(rnDibHolder* holder);

  static const rnPortMethods* Methods();
};
static_assert(sizeof(rnPort) == 52);
static_assert(offsetof(rnPort, bounds) == 4);
static_assert(offsetof(rnPort, rowBytes) == 20);
static_assert(offsetof(rnPort, bytesPerPixel) == 24);
static_assert(offsetof(rnPort, movie) == 32);
static_assert(offsetof(rnPort, holder) == 36);
static_assert(offsetof(rnPort, surfaceMap) == 40);
static_assert(offsetof(rnPort, ownPixels) == 44);
static_assert(offsetof(rnPort, pixels) == 48);
