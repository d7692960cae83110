// DirectDraw in the shape the engine's Direct3D devices and its display
// probe call it, built into the platform as the module "ddraw.dll"
// (platform/win/Library.h): its exports DirectDrawEnumerateExA and
// DirectDrawCreate, the DirectDraw object (IDirectDraw, IDirectDraw4),
// surfaces (IDirectDrawSurface4) and clippers (IDirectDrawClipper). The
// Direct3D side (IDirect3D3 and what it makes) is Direct3D.h.
//
// Surfaces, by their capabilities:
// - the primary surface: in a window, the client pixels of the window its
//   clipper names (a blit onto it takes screen coordinates); in full screen
//   (exclusive cooperative level) the client pixels of the cooperative
//   window, its attached back buffer shown there by Flip;
// - a 3-D device surface (render target, back buffer): an OpenGL
//   framebuffer object on the platform's OpenGL contexts (Wgl.h), with the
//   z-buffer surface attached to it as its depth attachment;
// - a texture: a system copy of its texels that Lock hands out, and an
//   OpenGL texture that receives them when the texture is next drawn with
//   after they were written (as a driver's managed texture; a released
//   texture's memory waits, cleared, for the next one of its size); its
//   mip levels are surfaces attached one below the other;
// - any other surface (system memory, off-screen plain): pixels in
//   DIB-section memory, drawn on through GetDC / ReleaseDC (Gdi.h).
// Blt copies between all of these at the same size (no stretching; the
// smaller of the two rectangles, clipped to both surfaces); from a 3-D
// device surface into system memory of the same 32-bit format it reads the
// pixels straight into the destination.
//
// What the stand-in approximates: a 3-D device surface always draws with
// 8 bits per channel whatever its format (a 16-bit display mode only
// changes what GetDisplayMode and the primary's format report); a
// system-memory surface of 16 bits is drawn on by GDI as 5-5-5 whatever its
// masks, and one of 24 bits has no device context; a lost surface keeps its
// pixels when restored; a primary surface is no render target (a device is
// made on a 3-D device surface or a flipping primary's back buffer).
//
// Every call goes into a trace that tests read; a configuration table sets
// the drivers, devices, display modes, desktop mode and pixel formats the
// module reports, and switches make any call fail, surfaces lost, or
// GetDC answer "still drawing" a number of times.
//
// Engine records keep stand-in objects as 32-bit handles (DirectXHandleOf,
// DirectXObjectOf); a handle of a released object names nothing again.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "generic/Types.h"
#include "platform/win/Gdi.h"
#include "platform/win/User.h"

typedef HANDLE HMONITOR;  // 0 for the primary display

// Results.
constexpr HRESULT DD_OK = 0;
constexpr HRESULT DDERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DDERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DDERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DDERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DDERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT DDERR_INVALIDOBJECT = static_cast<HRESULT>(0x88760082u);
constexpr HRESULT DDERR_NOTFOUND = static_cast<HRESULT>(0x887600FFu);
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
constexpr HRESULT DDERR_SURFACEBUSY = static_cast<HRESULT>(0x887601AEu);
constexpr HRESULT DDERR_SURFACELOST = static_cast<HRESULT>(0x887601C2u);
constexpr HRESULT DDERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021Cu);
constexpr HRESULT DDERR_NOTLOCKED = static_cast<HRESULT>(0x88760248u);
constexpr HRESULT DDERR_CANTCREATEDC = static_cast<HRESULT>(0x88760241u);
constexpr HRESULT DDERR_DCALREADYCREATED = static_cast<HRESULT>(0x8876026Cu);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = static_cast<HRESULT>(0x887600E1u);
constexpr HRESULT DDERR_INVALIDMODE = static_cast<HRESULT>(0x88760078u);
constexpr HRESULT DDERR_NOTFLIPPABLE = static_cast<HRESULT>(0x88760246u);
constexpr HRESULT DDERR_CANNOTATTACHSURFACE = static_cast<HRESULT>(0x887600E8u);
constexpr HRESULT DDERR_SURFACEALREADYATTACHED = static_cast<HRESULT>(0x8876019Au);

// Interface identifiers.
// {6C14DB80-A733-11CE-A521-0020AF0BE560}
constexpr GUID IID_IDirectDraw = {
    0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// {9C59509A-39BD-11D1-8C4A-00C04FD930C5}
constexpr GUID IID_IDirectDraw4 = {
    0x9C59509A, 0x39BD, 0x11D1, {0x8C, 0x4A, 0x00, 0xC0, 0x4F, 0xD9, 0x30, 0xC5}};
// {0B2B8630-AD35-11D0-8EA6-00609797EA5B}
constexpr GUID IID_IDirectDrawSurface4 = {
    0x0B2B8630, 0xAD35, 0x11D0, {0x8E, 0xA6, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};
// {6C14DB85-A733-11CE-A521-0020AF0BE560}
constexpr GUID IID_IDirectDrawClipper = {
    0x6C14DB85, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// DirectDrawEnumerateExA flags: attached and detached secondary displays,
// non-display devices.
constexpr uint32_t DDENUM_ATTACHEDSECONDARYDEVICES = 0x1;
constexpr uint32_t DDENUM_DETACHEDSECONDARYDEVICES = 0x2;
constexpr uint32_t DDENUM_NONDISPLAYDEVICES = 0x4;

// Cooperative levels.
constexpr uint32_t DDSCL_FULLSCREEN = 0x1;
constexpr uint32_t DDSCL_ALLOWREBOOT = 0x2;
constexpr uint32_t DDSCL_NORMAL = 0x8;
constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;

// SetDisplayMode flags.
constexpr uint32_t DDSDM_STANDARDVGAMODE = 0x1;

// Surface description fields present (DDSURFACEDESC2::dwFlags).
constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_BACKBUFFERCOUNT = 0x20;
constexpr uint32_t DDSD_LPSURFACE = 0x800;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
constexpr uint32_t DDSD_CKSRCBLT = 0x10000;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSD_REFRESHRATE = 0x40000;
constexpr uint32_t DDSD_TEXTURESTAGE = 0x100000;

// Surface capabilities (DDSCAPS2::dwCaps).
constexpr uint32_t DDSCAPS_ALPHA = 0x2;
constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_FLIP = 0x10;
constexpr uint32_t DDSCAPS_FRONTBUFFER = 0x20;
constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_3DDEVICE = 0x2000;
constexpr uint32_t DDSCAPS_VIDEOMEMORY = 0x4000;
constexpr uint32_t DDSCAPS_ZBUFFER = 0x20000;
constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;
// DDSCAPS2::dwCaps2.
constexpr uint32_t DDSCAPS2_HINTDYNAMIC = 0x4;
constexpr uint32_t DDSCAPS2_TEXTUREMANAGE = 0x10;

// Pixel format flags.
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_ZBUFFER = 0x400;
constexpr uint32_t DDPF_STENCILBUFFER = 0x4000;

// Bit depths as a bit set (render and z-buffer depths of a device).
constexpr uint32_t DDBD_8 = 0x800;
constexpr uint32_t DDBD_16 = 0x400;
constexpr uint32_t DDBD_24 = 0x200;
constexpr uint32_t DDBD_32 = 0x100;

// Driver capabilities (DDCAPS::dwCaps2): rendering into a window.
constexpr uint32_t DDCAPS2_CANRENDERWINDOWED = 0x80000;
// DDCAPS::dwCaps.
constexpr uint32_t DDCAPS_3D = 0x1;
constexpr uint32_t DDCAPS_BLT = 0x40;
constexpr uint32_t DDCAPS_COLORKEY = 0x400000;
constexpr uint32_t DDCAPS_ZBLTS = 0x10000000;

// Lock flags.
constexpr uint32_t DDLOCK_WAIT = 0x1;
constexpr uint32_t DDLOCK_READONLY = 0x10;
constexpr uint32_t DDLOCK_WRITEONLY = 0x20;

// Blt flags.
constexpr uint32_t DDBLT_COLORFILL = 0x400;
constexpr uint32_t DDBLT_KEYSRC = 0x8000;
constexpr uint32_t DDBLT_WAIT = 0x1000000;
// Flip flags.
constexpr uint32_t DDFLIP_WAIT = 0x1;
// Colour keys.
constexpr uint32_t DDCKEY_COLORSPACE = 0x1;
constexpr uint32_t DDCKEY_SRCBLT = 0x8;

// A pixel format (32 bytes). For a z-buffer format the bit count is the
// depth's plus the stencil's bits, the red mask word holds the stencil's
// bit depth, the green one the depth mask and the blue one the stencil mask.
struct DDPIXELFORMAT {
  uint32_t dwSize;  // 32
  uint32_t dwFlags;
  uint32_t dwFourCC;
  uint32_t dwRGBBitCount;  // also the z-buffer bit depth
  uint32_t dwRBitMask;     // also the stencil bit depth
  uint32_t dwGBitMask;     // also the z-bit mask
  uint32_t dwBBitMask;     // also the stencil bit mask
  uint32_t dwRGBAlphaBitMask;
};
static_assert(sizeof(DDPIXELFORMAT) == 32);

struct DDCOLORKEY {
  uint32_t dwColorSpaceLowValue;
  uint32_t dwColorSpaceHighValue;
};
static_assert(sizeof(DDCOLORKEY) == 8);

struct DDSCAPS2 {
  uint32_t dwCaps;
  uint32_t dwCaps2;
  uint32_t dwCaps3;
  uint32_t dwCaps4;
};
static_assert(sizeof(DDSCAPS2) == 16);

// A surface description. On the machines the engine was made for it is 124
// bytes; here lpSurface takes 8 bytes and the record its natural 136
// (never saved: engine data copies the fields it keeps).
struct DDSURFACEDESC2 {
  uint32_t dwSize;  // sizeof(DDSURFACEDESC2) or 124
  uint32_t dwFlags;
  uint32_t dwHeight;
  uint32_t dwWidth;
  int32_t lPitch;  // bytes from one row to the next
  uint32_t dwBackBufferCount;
  uint32_t dwMipMapCount;  // also the refresh rate of a display mode
  uint32_t dwAlphaBitDepth;
  uint32_t dwReserved;
  void* lpSurface;
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS2 ddsCaps;
  uint32_t dwTextureStage;
};
constexpr uint32_t kDdSurfaceDesc2Size32 = 124;  // the size on the 32-bit machines
static_assert(sizeof(DDSURFACEDESC2) == 136);

// A driver's capabilities (380 bytes): the words the engine reads, then the
// rest of the record, kept zero.
struct DDCAPS {
  uint32_t dwSize;  // 380
  uint32_t dwCaps;
  uint32_t dwCaps2;
  uint32_t dwCKeyCaps;
  uint32_t dwFXCaps;
  uint32_t dwFXAlphaCaps;
  uint32_t dwPalCaps;
  uint32_t dwSVCaps;
  uint32_t dwAlphaBltConstBitDepths;
  uint32_t dwAlphaBltPixelBitDepths;
  uint32_t dwAlphaBltSurfaceBitDepths;
  uint32_t dwAlphaOverlayConstBitDepths;
  uint32_t dwAlphaOverlayPixelBitDepths;
  uint32_t dwAlphaOverlaySurfaceBitDepths;
  uint32_t dwZBufferBitDepths;
  uint32_t dwVidMemTotal;
  uint32_t dwVidMemFree;
  uint32_t dwRest[78];
};
static_assert(sizeof(DDCAPS) == 380);

// Blt effects: only the fill colour is read (DDBLT_COLORFILL).
struct DDBLTFX {
  uint32_t dwSize;  // 100
  uint32_t dwDDFX;
  uint32_t dwROP;
  uint32_t dwDDROP;
  uint32_t dwRotationAngle;
  uint32_t dwZBufferOpCode;
  uint32_t dwZBufferLow;
  uint32_t dwZBufferHigh;
  uint32_t dwZBufferBaseDest;
  uint32_t dwZDestConstBitDepth;
  uint32_t dwZDestConst;
  uint32_t dwZSrcConstBitDepth;
  uint32_t dwZSrcConst;
  uint32_t dwAlphaEdgeBlendBitDepth;
  uint32_t dwAlphaEdgeBlend;
  uint32_t dwReserved;
  uint32_t dwAlphaDestConstBitDepth;
  uint32_t dwAlphaDestConst;
  uint32_t dwAlphaSrcConstBitDepth;
  uint32_t dwAlphaSrcConst;
  uint32_t dwFillColor;
  DDCOLORKEY ddckDestColorkey;
  DDCOLORKEY ddckSrcColorkey;
};
static_assert(sizeof(DDBLTFX) == 100);

struct IDirectDrawSurface4;
struct IDirectDrawClipper;

// What every stand-in object answers first.
struct IDirectXUnknown {
  virtual HRESULT QueryInterface(const GUID* iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IDirectXUnknown() = default;
};

typedef HRESULT (*LPDDENUMMODESCALLBACK2)(DDSURFACEDESC2* mode, void* context);
constexpr HRESULT DDENUMRET_CANCEL = 0;
constexpr HRESULT DDENUMRET_OK = 1;

// The first DirectDraw interface: what DirectDrawCreate answers; the engine
// only asks it for IDirectDraw4 (and IDirect3D3).
struct IDirectDraw : IDirectXUnknown {
 protected:
  ~IDirectDraw() = default;
};

struct IDirectDraw4 : IDirectXUnknown {
  virtual HRESULT CreateClipper(uint32_t flags, IDirectDrawClipper** out, void* outer) = 0;
  // Surfaces by their description (caps, width, height, pixel format,
  // back-buffer count, mip count); a complex flipping primary gets its back
  // buffer attached, a complex mipmapped texture its levels.
  virtual HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface4** out, void* outer) = 0;
  // Calls back with each configured display mode that matches the given
  // width, height, depth and refresh rate (those set in desc's flags; all
  // modes for a null desc) until the callback answers DDENUMRET_CANCEL.
  virtual HRESULT EnumDisplayModes(uint32_t flags, DDSURFACEDESC2* desc, void* context,
                                   LPDDENUMMODESCALLBACK2 callback) = 0;
  // The driver's hardware and emulation capabilities (either may be null).
  virtual HRESULT GetCaps(DDCAPS* hardware, DDCAPS* emulation) = 0;
  // The current display mode: the desktop mode, or the mode SetDisplayMode
  // set while this object holds the exclusive level.
  virtual HRESULT GetDisplayMode(DDSURFACEDESC2* out) = 0;
  virtual HRESULT GetAvailableVidMem(DDSCAPS2* caps, uint32_t* total, uint32_t* free) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, uint32_t flags) = 0;
  // A configured mode only; needs the exclusive level.
  virtual HRESULT SetDisplayMode(uint32_t width, uint32_t height, uint32_t bits, uint32_t refresh,
                                 uint32_t flags) = 0;

 protected:
  ~IDirectDraw4() = default;
};

struct IDirectDrawClipper : IDirectXUnknown {
  virtual HRESULT SetHWnd(uint32_t flags, HWND window) = 0;

 protected:
  ~IDirectDrawClipper() = default;
};

struct IDirectDrawSurface4 : IDirectXUnknown {
  // Attaches a z-buffer to a 3-D device surface (one reference taken).
  virtual HRESULT AddAttachedSurface(IDirectDrawSurface4* surface) = 0;
  // Copies src's rectangle (null: all of it) onto this surface's (null: all
  // of it) at the same size; a primary surface's rectangle is in screen
  // coordinates, clipped to its clipper window's client area. DDBLT_COLORFILL
  // fills with fx->dwFillColor (a pixel of this surface's format).
  virtual HRESULT Blt(RECT* destination, IDirectDrawSurface4* src, RECT* source, uint32_t flags,
                      DDBLTFX* fx) = 0;
  // The back buffer of a primary surface (caps DDSCAPS_BACKBUFFER), the next
  // mip level of a texture (DDSCAPS_MIPMAP), the attached z-buffer
  // (DDSCAPS_ZBUFFER); one reference taken.
  virtual HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** out) = 0;
  virtual HRESULT Flip(IDirectDrawSurface4* target, uint32_t flags) = 0;
  virtual HRESULT GetClipper(IDirectDrawClipper** out) = 0;
  // A device context drawing on the surface's pixels (any surface but a
  // z-buffer); ReleaseDC writes what was drawn back.
  virtual HRESULT GetDC(HDC* out) = 0;
  virtual HRESULT IsLost() = 0;
  // The surface's pixels, top row first, in desc (rect null: all of it).
  virtual HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, uint32_t flags, HANDLE event) = 0;
  virtual HRESULT ReleaseDC(HDC dc) = 0;
  virtual HRESULT Restore() = 0;
  virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
  virtual HRESULT SetColorKey(uint32_t flags, DDCOLORKEY* key) = 0;
  virtual HRESULT Unlock(RECT* rect) = 0;
  // The DirectDraw object that made the surface (its IDirectDraw4, one
  // reference taken).
  virtual HRESULT GetDDInterface(void** out) = 0;

 protected:
  ~IDirectDrawSurface4() = default;
};

// The exports of "ddraw.dll". The enumeration calls back with each
// driver's identifier (null for the primary display driver), description,
// name and monitor, until the callback answers 0.
typedef BOOL (*LPDDENUMCALLBACKEXA)(GUID* guid, char* description, char* name, void* context,
                                    HMONITOR monitor);
typedef HRESULT (*DirectDrawEnumerateExAProc)(LPDDENUMCALLBACKEXA callback, void* context, uint32_t flags);
typedef HRESULT (*DirectDrawCreateProc)(GUID* driver, IDirectDraw** out, void* outer);

namespace platform {

// The module's exports by name, or null; what Library.cpp hands out for the
// built-in "ddraw.dll".
void (*DirectDrawExport(const char* name))();
// Whether "ddraw.dll" can be loaded.
bool DirectDrawPresent();

// Stand-in objects as 32-bit handles (never 0), for engine records.
enum class DirectXKind : uint32_t {
  kDirectDraw = 1,
  kSurface,
  kClipper,
  kDirect3D,
  kDevice,
  kViewport,
  kMaterial,
  kTexture,
};
uint32_t DirectXHandleOf(IDirectXUnknown* object);
// The object a handle names when it is alive and of that kind, else null.
IDirectXUnknown* DirectXObjectOf(uint32_t handle, DirectXKind kind);
template <class T>
T* DirectXObjectAs(uint32_t handle, DirectXKind kind) {
  return static_cast<T*>(DirectXObjectOf(handle, kind));
}
// Stand-in objects alive, by kind, and in all.
int DirectXObjectsAlive(DirectXKind kind);
int DirectXObjectsAlive();

}  // namespace platform

KEMRA_PLATFORM_API_END
