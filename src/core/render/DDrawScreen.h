// The screen of a DirectDraw device: the DirectDraw object, the visible
// (primary) surface, the render target, its depth buffer, the Direct3D
// device and viewport, the overlay strip for 2-D drawing and the
// accumulation surfaces of refined frames. It shows finished frames in the
// host window (or flips in full screen), restores lost surfaces and
// releases everything. Any DirectDraw device uses it: it knows nothing of
// the render device that draws into it.
//
// A screen lives in a block of a pool (the low heap), so that engine data
// can hold it; the object itself keeps native pointers to the "ddraw"
// objects and is never stored or sent anywhere.
#pragma once

#include "core/math/CrossFade.h"
#include "generic/Types.h"
#include "platform/win/Direct3D.h"
#include "platform/win/Library.h"
#include "platform/win/User.h"

struct Pool;
struct DisplayDriverRecord;
struct DisplayDeviceRecord;

// Screen creation flags.
enum DDrawScreenFlags : UINT32 {
  dsfFullScreen = 0x1,
  dsfBackBuffer = 0x2,
  dsfDepthBuffer = 0x4,
  dsfStencil = 0x8,
  dsfAccumulation = 0x20,
};

// Screen error values.
constexpr HRESULT kScreenFailed = static_cast<HRESULT>(0x82000000u);
constexpr HRESULT kScreenNoDirectDraw = static_cast<HRESULT>(0x82000001u);
constexpr HRESULT kScreenCooperativeLevel = static_cast<HRESULT>(0x82000002u);
constexpr HRESULT kScreenNoDirect3D = static_cast<HRESULT>(0x82000003u);
constexpr HRESULT kScreenNoDevice = static_cast<HRESULT>(0x82000004u);
constexpr HRESULT kScreenNoDepth = static_cast<HRESULT>(0x82000005u);
constexpr HRESULT kScreenNoViewport = static_cast<HRESULT>(0x82000006u);
constexpr HRESULT kScreenNoPrimary = static_cast<HRESULT>(0x82000007u);
constexpr HRESULT kScreenNoClipper = static_cast<HRESULT>(0x82000008u);
constexpr HRESULT kScreenNoDisplayMode = static_cast<HRESULT>(0x82000009u);
constexpr HRESULT kScreenNoBuffer = static_cast<HRESULT>(0x8200000Au);
constexpr HRESULT kScreenStillReferenced = static_cast<HRESULT>(0x8200000Bu);
constexpr HRESULT kScreenPaletted = static_cast<HRESULT>(0x8200000Du);
constexpr HRESULT kScreenPresentWithoutPrimary = static_cast<HRESULT>(0x8200000Eu);
constexpr HRESULT kScreenGenericFailure = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT kScreenInvalidArgument = static_cast<HRESULT>(0x80070057u);

struct DDrawScreen {
  HWND window = 0;
  BOOL fullScreen = FALSE;
  INT32 width = 0, height = 0;
  RECT screenRect{};  // where the picture goes, in screen coordinates
  RECT sourceRect{};  // the part of the render target shown
  IDirectDrawSurface4* primary = nullptr;
  IDirectDrawSurface4* backBuffer = nullptr;
  IDirectDrawSurface4* renderTarget = nullptr;  // one reference held
  IDirectDrawSurface4* depthBuffer = nullptr;
  IDirectDrawClipper* clipper = nullptr;
  IDirect3DDevice3* device = nullptr;
  IDirect3DViewport3* viewport = nullptr;
  IDirectDraw4* directDraw = nullptr;
  IDirect3D3* direct3d = nullptr;
  D3DDEVICEDESC deviceDescription{};
  UINT32 surfaceMemory = 0;  // video memory for a hardware device, else system memory
  DDPIXELFORMAT depthFormat{};
  HMODULE module = 0;
  IDirectDrawSurface4* overlayStrip = nullptr;
  INT32 overlayHeight = 0;
  IDirectDrawSurface4* accumulation = nullptr;
  IDirectDrawSurface4* pass = nullptr;
  BOOL frameAccumulated = FALSE;
  UINT32 cpuClass = 0, cpuFeatures = 0;
  // The blend routines of Accumulate for 32-bit and for 5-6-5 surfaces, and
  // the pixels each blends per step (the last width mod step pixels of a
  // row are left to the plain routine).
  CrossFadeRoutine blend32 = CrossFade32RgbPlain;
  INT32 blend32Step = 1;
  CrossFadeRoutine blend16 = CrossFade565Plain;
  INT32 blend16Step = 1;
  void* block = nullptr;  // the pool block the screen lives in

  // A new screen in a block of the pool (raises when the pool has none).
  static DDrawScreen* Create(Pool* pool);
  // Destroys the screen's objects and gives its block back.
  static void Delete(DDrawScreen* screen);

  // Builds the screen; 0 or an error value (negative). `driver` null is the
  // primary display; `device` null makes a screen without Direct3D.
  HRESULT Open(HMODULE ddrawModule, HWND window, const RECT& bounds, const DisplayDriverRecord* driver,
               const DisplayDeviceRecord* device, const DDSURFACEDESC2* mode, UINT32 flags,
               INT32 overlayHeight);
  // Releases everything; kScreenStillReferenced when DirectDraw or the
  // Direct3D device still had references, else 0.
  HRESULT Destroy();
  // Shows the frame: the dirty rectangle (client coordinates) or, with none,
  // the whole screen rectangle. 1 when the rectangle lies outside the window.
  HRESULT Present(const RECT* dirtyRect, BOOL withOverlay);
  HRESULT RestoreSurfaces();
  void SetWindow(HWND window, INT32 x, INT32 y);
  // The accumulation surface and the pass surface exist (made when needed): 0.
  HRESULT EnsureAccumulation();
  // The blend routines from the CPU feature word: the plain ones, the MMX
  // ones with 0x100, the SSE2 ones with 0x400.
  void ChooseBlendRoutines(UINT32 features);
  // The back buffer, whole, into the accumulation surface, which then holds
  // the frame to show.
  void StartAccumulation();
  // The back buffer, whole, into the pass surface.
  void CopyPass();
  // Blends the pass surface into the accumulation surface with the weight
  // (0 to 1): per channel d + floor(trunc(weight x 255) x (e - d) / 256).
  // A weight below 1/255 blends nothing. TRUE when the surfaces have a
  // depth it blends (16, 24 or 32 bits) and could be locked.
  BOOL Accumulate(REAL weight);

 private:
  HRESULT CreateBuffers(UINT32 flags, const DDSURFACEDESC2* mode);
  HRESULT CreateDepthBuffer();
  HRESULT CreateDevice(const GUID& identifier);
};
