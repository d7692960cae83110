// The screen of a DirectDraw device: creation, presentation, restoring lost
// surfaces, the window and release.
#include "core/render/DDrawScreen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spCpuFeatures.h"
#include "core/math/fxRoutines.h"
#include "core/render/DisplayProbe.h"
#include "platform/win/WindowPlace.h"

namespace {

constexpr UINT32 kScreenTag = FourCC("rScr");

// The value of a failed creation step: DirectDraw's out-of-video-memory
// error passes through, anything else becomes the step's value.
HRESULT ScreenStepFailure(HRESULT result, HRESULT step) {
  // Running out of video memory stays distinguishable to the caller whichever step hit it; the
  // other codes are reduced to the name of the step.
  return result == DDERR_OUTOFVIDEOMEMORY ? result : step;
}

template <class T>
void ScreenRelease(T*& object) {
  // Clearing the pointer after the release lets Destroy run again over a partly built or already
  // released screen.
  if (object) {
    object->Release();
    object = nullptr;
  }
}

// The corners of a client rectangle in screen coordinates.
void ScreenClientToScreen(HWND window, RECT* r) {
  POINT a{r->left, r->top}, b{r->right, r->bottom};
  ClientToScreen(window, &a);
  ClientToScreen(window, &b);
  *r = RECT{a.x, a.y, b.x, b.y};
}

// The first z-buffer format whose flags are the wanted ones, stopping at
// the first such format of 32 bits.
struct ScreenDepthScan {
  // The pixel format flags must equal this value exactly, so a request for plain depth passes over
  // formats that also carry stencil bits.
  UINT32 wanted;
  DDPIXELFORMAT chosen;
  BOOL found;
};

HRESULT ScreenDepthFormatFound(DDPIXELFORMAT* format, void* context) {
  auto* scan = static_cast<ScreenDepthScan*>(context);
  if (format->dwFlags != scan->wanted) return D3DENUMRET_OK;
  // Each match overwrites the one before, so without a 32-bit format the last match stays. Matches
  // of 16 then 24 bits leave 24; 16, 32, 24 stop at 32 and never reach the last.
  scan->chosen = *format;
  scan->found = TRUE;
  return format->dwRGBBitCount == 32 ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
}

// An off-screen surface of the size in system memory.
HRESULT ScreenSystemSurface(IDirectDraw4* directDraw, INT32 width, INT32 height, IDirectDrawSurface4** out) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = static_cast<UINT32>(width);
  desc.dwHeight = static_cast<UINT32>(height);
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  return directDraw->CreateSurface(&desc, out, nullptr);
}

}  // namespace

DDrawScreen* DDrawScreen::Create(Pool* pool) {
  // Pool blocks are 4-byte aligned: the object goes to the first aligned
  // address inside a block with room for the difference.
  constexpr UINT32 align = alignof(DDrawScreen);
  void* block = AllocOrRaise(pool, static_cast<UINT32>(sizeof(DDrawScreen) + align), kScreenTag);
  if (!block) return nullptr;
  // Rounds up to the next multiple of align: with an alignment of 8, a block at 0x1004 gives
  // 0x1008. The shift is at most align - 1 bytes, which the extra align bytes in the request
  // cover.
  const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + align - 1) & ~uintptr_t{align - 1};
  auto* screen = new (reinterpret_cast<void*>(at)) DDrawScreen();
  // The pool knows only the address it handed out, which may differ from the object's, so the
  // object remembers it for Delete.
  screen->block = block;
  return screen;
}

void DDrawScreen::Delete(DDrawScreen* screen) {
  if (!screen) return;
  // The DirectDraw objects run code inside the module, so they must be released before the library
  // is freed.
  screen->Destroy();
  if (screen->module) FreeLibrary(screen->module);
  // The block address is read out before the destructor ends the object's life, and it, not the
  // screen pointer, goes back to the pool.
  void* block = screen->block;
  screen->~DDrawScreen();
  Pool* pool = PoolOf(block);
  pool->vtbl->ReleaseBlock(pool, block);
}

HRESULT DDrawScreen::Open(HMODULE ddrawModule, HWND win, const RECT& bounds,
                          const DisplayDriverRecord* driver, const DisplayDeviceRecord* chosen,
                          const DDSURFACEDESC2* mode, UINT32 flags, INT32 stripRows) {
  // Full screen needs a mode because CreateBuffers reads its size and depth from it. This refusal
  // comes before the module is stored, so the library handle is then still the caller's.
  if (!win || ((flags & dsfFullScreen) && !mode)) return kScreenInvalidArgument;
  window = win;
  overlayHeight = stripRows;
  screenRect = bounds;
  module = ddrawModule;
  fullScreen = (flags & dsfFullScreen) ? TRUE : FALSE;
  const UINT32 features = ProbeCpuFeatures();
  cpuFeatures = features;
  cpuClass = features & 0xFF;
  ChooseBlendRoutines(features);

  HRESULT result = S_OK;
  // The body runs once; break leads a failed step to the shared cleanup below, which releases
  // whatever the earlier steps made.
  do {
    // DirectDraw for the driver (all zero for the primary display).
    auto create =
        module ? reinterpret_cast<DirectDrawCreateProc>(GetProcAddress(module, "DirectDrawCreate")) : nullptr;
    if (!create) {
      if (module) FreeLibrary(module);
      // Cleared so that Delete does not free the library a second time. Returning directly is
      // enough here, as no DirectDraw object exists yet.
      module = 0;
      return kScreenNoDirectDraw;
    }
    GUID identifier{};
    if (driver && driver->hasIdentifier) identifier = driver->identifier;
    IDirectDraw* first = nullptr;
    if (create(&identifier, &first, nullptr) != DD_OK || !first) {
      result = kScreenNoDirectDraw;
      break;
    }
    const HRESULT asked = first->QueryInterface(&IID_IDirectDraw4, reinterpret_cast<void**>(&directDraw));
    // The first interface served only to obtain IDirectDraw4, which holds its own reference, so it
    // is released whether or not the query succeeded.
    first->Release();
    if (asked != DD_OK || !directDraw) {
      directDraw = nullptr;
      result = kScreenNoDirectDraw;
      break;
    }
    if (directDraw->SetCooperativeLevel(window, DDSCL_NORMAL) != DD_OK) {
      result = kScreenCooperativeLevel;
      break;
    }
    if (chosen) {
      if (directDraw->QueryInterface(&IID_IDirect3D3, reinterpret_cast<void**>(&direct3d)) != DD_OK ||
          !direct3d) {
        direct3d = nullptr;
        result = kScreenNoDirect3D;
        break;
      }
      D3DFINDDEVICESEARCH search{};
      search.dwSize = sizeof search;
      search.dwFlags = D3DFDS_GUID;
      search.guid = chosen->identifier;
      D3DFINDDEVICERESULT found{};
      found.dwSize = sizeof found;
      if (direct3d->FindDevice(&search, &found) != D3D_OK) {
        result = kScreenNoDirect3D;
        break;
      }
      // A filled hardware description means an accelerated device, whose back and depth buffers go
      // to video memory; a software device renders to system memory. CreateBuffers and
      // CreateDepthBuffer both use this choice, so it must be made before they run.
      if (found.ddHwDesc.dwFlags != 0) {
        deviceDescription = found.ddHwDesc;
        surfaceMemory = DDSCAPS_VIDEOMEMORY;
      } else {
        deviceDescription = found.ddSwDesc;
        surfaceMemory = DDSCAPS_SYSTEMMEMORY;
      }
      ScreenDepthScan scan{
          (flags & dsfStencil) ? (DDPF_ZBUFFER | DDPF_STENCILBUFFER) : DDPF_ZBUFFER, {}, FALSE};
      direct3d->EnumZBufferFormats(&chosen->identifier, ScreenDepthFormatFound, &scan);
      if (!scan.found) {
        result = kScreenNoDepth;
        break;
      }
      depthFormat = scan.chosen;
    }
    // Comes after the device search, because the windowed back buffer is placed according to
    // surfaceMemory.
    result = CreateBuffers(flags, mode);
    if (result < 0) break;
    // Without a chosen 3D device the screen only presents pictures: it gets its surfaces but no
    // depth buffer, device or viewport, even when the flags ask for depth.
    if (!chosen) return S_OK;
    // The depth buffer must be attached to the render target before the Direct3D device is created
    // on that target.
    if (flags & dsfDepthBuffer) {
      result = CreateDepthBuffer();
      if (result < 0) break;
    }
    result = CreateDevice(chosen->identifier);
  } while (false);
  if (result < 0) {
    // Destroy releases the interfaces but leaves the module loaded; Delete frees it later.
    Destroy();
    return result == kScreenGenericFailure ? kScreenFailed : result;
  }
  return S_OK;
}

HRESULT DDrawScreen::CreateBuffers(UINT32 flags, const DDSURFACEDESC2* mode) {
  HRESULT r;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  if (fullScreen) {
    width = static_cast<INT32>(mode->dwWidth);
    height = static_cast<INT32>(mode->dwHeight);
    const UINT32 bits = mode->ddpfPixelFormat.dwRGBBitCount;
    // 320 x 200 in 8 bits exists both as Mode X and as the standard VGA mode; the flag asks for
    // the standard one.
    const UINT32 modeFlags = (width == 320 && height == 200 && bits == 8) ? DDSDM_STANDARDVGAMODE : 0;
    // dwMipMapCount shares its storage with dwRefreshRate in DDSURFACEDESC2, so for a display mode
    // this argument is the refresh rate.
    r = directDraw->SetDisplayMode(mode->dwWidth, mode->dwHeight, bits, mode->dwMipMapCount, modeFlags);
    if (r != DD_OK) return ScreenStepFailure(r, kScreenNoDisplayMode);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
    if (flags & dsfBackBuffer) {
      desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
      desc.dwBackBufferCount = 1;
      // A primary with a back buffer is created as one flipping chain, which Present later flips;
      // the back buffer is fetched from it below and not created separately.
      desc.ddsCaps.dwCaps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    }
    r = directDraw->CreateSurface(&desc, &primary, nullptr);
    if (r != DD_OK) return ScreenStepFailure(r, kScreenNoPrimary);
    if (flags & dsfBackBuffer) {
      DDSCAPS2 caps{};
      caps.dwCaps = DDSCAPS_BACKBUFFER;
      r = primary->GetAttachedSurface(&caps, &backBuffer);
      if (r != DD_OK) return ScreenStepFailure(r, kScreenNoBuffer);
    }
  } else {
    // In a window the size comes from the bounds given to Open; every surface made later, and
    // SetWindow, uses this width and height.
    width = screenRect.right - screenRect.left;
    height = screenRect.bottom - screenRect.top;
    desc.dwFlags = DDSD_CAPS;
    // With a back buffer the primary only receives blits, so the 3D capability is asked of it only
    // when it is itself the render target.
    desc.ddsCaps.dwCaps =
        (flags & dsfBackBuffer) ? DDSCAPS_PRIMARYSURFACE : (DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE);
    r = directDraw->CreateSurface(&desc, &primary, nullptr);
    if (r != DD_OK) return ScreenStepFailure(r, kScreenNoPrimary);
    // The primary covers the whole desktop. The clipper confines blits to the visible part of the
    // window, so other windows lying over it are not painted.
    r = directDraw->CreateClipper(0, &clipper, nullptr);
    if (r != DD_OK) return ScreenStepFailure(r, kScreenNoClipper);
    if (clipper->SetHWnd(0, window) != DD_OK || primary->SetClipper(clipper) != DD_OK)
      return kScreenNoClipper;
    if (flags & dsfBackBuffer) {
      DDSURFACEDESC2 back{};
      back.dwSize = sizeof back;
      back.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
      back.dwWidth = static_cast<UINT32>(width);
      back.dwHeight = static_cast<UINT32>(height);
      back.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | surfaceMemory;
      r = directDraw->CreateSurface(&back, &backBuffer, nullptr);
      if (r != DD_OK) return ScreenStepFailure(r, kScreenNoBuffer);
      // The strip has the full width but only overlayHeight rows, and stays in system memory
      // whatever the device's surfaceMemory is.
      r = ScreenSystemSurface(directDraw, width, overlayHeight, &overlayStrip);
      if (r != DD_OK) return ScreenStepFailure(r, kScreenNoBuffer);
      if (flags & dsfAccumulation) {
        r = EnsureAccumulation();
        if (r != DD_OK) return ScreenStepFailure(r, kScreenNoBuffer);
      }
    } else {
      ScreenClientToScreen(window, &screenRect);
    }
    sourceRect = RECT{0, 0, width, height};
  }
  renderTarget = backBuffer ? backBuffer : primary;
  // The target takes a reference of its own, so Destroy can release renderTarget and the surface
  // behind it independently.
  renderTarget->AddRef();
  return S_OK;
}

HRESULT DDrawScreen::CreateDepthBuffer() {
  // A device that removes hidden surfaces without a z-buffer needs none.
  if (deviceDescription.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_ZBUFFERLESSHSR) return S_OK;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.dwWidth = static_cast<UINT32>(width);
  desc.dwHeight = static_cast<UINT32>(height);
  // The depth buffer must match the render target in size and in kind of memory, or attaching it
  // fails.
  desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | surfaceMemory;
  desc.ddpfPixelFormat = depthFormat;
  HRESULT r = directDraw->CreateSurface(&desc, &depthBuffer, nullptr);
  if (r != DD_OK) return ScreenStepFailure(r, kScreenNoDepth);
  r = renderTarget->AddAttachedSurface(depthBuffer);
  if (r != DD_OK) return ScreenStepFailure(r, kScreenNoDepth);
  return S_OK;
}

HRESULT DDrawScreen::CreateDevice(const GUID& identifier) {
  DDSURFACEDESC2 display{};
  display.dwSize = sizeof display;
  // A failure to read the mode is answered as it is (the generic failure
  // becomes kScreenFailed).
  const HRESULT read = directDraw->GetDisplayMode(&display);
  if (read != DD_OK) return read;
  // Rendering into a palette of 256 colours or fewer is not supported; this looks at the current
  // display mode, which in full screen CreateBuffers has already set.
  if (display.ddpfPixelFormat.dwRGBBitCount <= 8) return kScreenPaletted;
  HRESULT r = direct3d->CreateDevice(&identifier, renderTarget, &device, nullptr);
  if (r != D3D_OK || !device) {
    device = nullptr;
    // A call that reports success yet gives no device also lands here; its result is not the
    // out-of-memory code, so it becomes kScreenNoDevice.
    return ScreenStepFailure(r, kScreenNoDevice);
  }
  if (direct3d->CreateViewport(&viewport, nullptr) != D3D_OK || !viewport) {
    viewport = nullptr;
    return kScreenNoViewport;
  }
  // The viewport has to belong to the device before its area can be set and before it can be made
  // current.
  if (device->AddViewport(viewport) != D3D_OK) return kScreenNoViewport;
  D3DVIEWPORT2 area{};
  area.dwSize = sizeof area;
  area.dwX = 0;
  area.dwY = 0;
  area.dwWidth = static_cast<UINT32>(width);
  area.dwHeight = static_cast<UINT32>(height);
  // The clip volume runs from -1 to 1 across (-1 + 2) and from 1 at the top down to -1 (1 - 2), so
  // that range fills the whole surface.
  area.dvClipX = -1.0f;
  area.dvClipWidth = 2.0f;
  area.dvClipY = 1.0f;
  area.dvClipHeight = 2.0f;
  area.dvMinZ = 0.0f;
  area.dvMaxZ = 1.0f;
  if (viewport->SetViewport2(&area) != D3D_OK || device->SetCurrentViewport(viewport) != D3D_OK)
    return kScreenNoViewport;
  return S_OK;
}

HRESULT DDrawScreen::EnsureAccumulation() {
  // Only what is missing gets created, so a call after a partial failure keeps the accumulation
  // surface and tries again for pass alone.
  if (accumulation && pass) return S_OK;
  if (!directDraw) return kScreenNoBuffer;
  HRESULT r = S_OK;
  if (!accumulation) r = ScreenSystemSurface(directDraw, width, height, &accumulation);
  if (r == DD_OK && !pass) r = ScreenSystemSurface(directDraw, width, height, &pass);
  return r;
}

void DDrawScreen::ChooseBlendRoutines(UINT32 features) {
  // The plain routines are the fallback and later blocks override earlier ones, so SSE2 wins where
  // both are present. A step is the number of pixels a routine handles at once: 8 bytes with MMX
  // (2 of 32 bits, 4 of 16) and 16 bytes with SSE2 (4 or 8). Accumulate depends on routine and
  // step matching.
  blend32 = CrossFade32RgbPlain;
  blend32Step = 1;
  blend16 = CrossFade565Plain;
  blend16Step = 1;
  if (features & fxFeatureMMX) {
    blend32 = CrossFade32Mmx;
    blend32Step = 2;
    blend16 = CrossFade565Mmx;
    blend16Step = 4;
  }
  if (features & fxFeatureSSE2) {
    blend32 = CrossFade32Sse2;
    blend32Step = 4;
    blend16 = CrossFade565Sse2;
    blend16Step = 8;
  }
}

void DDrawScreen::StartAccumulation() {
  // Tells Present to show the accumulated picture. A blended frame begins here with the back
  // buffer's first picture; each further picture is taken by CopyPass and mixed in by Accumulate.
  frameAccumulated = TRUE;
  if (!accumulation || !backBuffer) return;
  RECT whole{0, 0, width, height};
  accumulation->Blt(&whole, backBuffer, &whole, DDBLT_WAIT, nullptr);
}

void DDrawScreen::CopyPass() {
  if (!pass || !backBuffer) return;
  RECT whole{0, 0, width, height};
  pass->Blt(&whole, backBuffer, &whole, DDBLT_WAIT, nullptr);
}

BOOL DDrawScreen::Accumulate(REAL weight) {
  if (!accumulation || !pass) return FALSE;
  DDSURFACEDESC2 to{}, from{};
  to.dwSize = from.dwSize = sizeof to;
  if (accumulation->Lock(nullptr, &to, DDLOCK_WAIT, 0) != DD_OK) return FALSE;
  if (pass->Lock(nullptr, &from, DDLOCK_WAIT | DDLOCK_READONLY, 0) != DD_OK) {
    // Whatever was locked must be unlocked on every way out, since a surface left locked cannot be
    // blitted.
    accumulation->Unlock(nullptr);
    return FALSE;
  }
  // The routine for the accumulation surface's depth; whatever a SIMD
  // routine leaves of a row (its last width mod step pixels) the plain one
  // of the same pixels finishes.
  const UINT32 bits = to.ddpfPixelFormat.dwRGBBitCount;
  CrossFadeRoutine routine = nullptr, plain = nullptr;
  INT32 step = 1;
  // The red mask tells the two 16-bit layouts apart: 0xF800 is five red bits at the top, 565; the
  // other case is treated as 555, which has only a plain routine and so keeps step 1.
  if (bits == 16 && to.ddpfPixelFormat.dwRBitMask == 0xF800) {
    routine = blend16;
    step = blend16Step;
    plain = CrossFade565Plain;
  } else if (bits == 16) {
    routine = plain = CrossFade555Plain;
  } else if (bits == 24) {
    routine = plain = CrossFade24Plain;
  } else if (bits == 32) {
    routine = blend32;
    step = blend32Step;
    plain = CrossFade32RgbPlain;
  }
  // The routines read both surfaces with one pixel size, so differing depths blend nothing and the
  // call answers FALSE.
  if (from.ddpfPixelFormat.dwRGBBitCount != bits) routine = nullptr;
  // The SIMD routines turn a weight of 0 into black: nothing is blended.
  const INT32 c = std::clamp(static_cast<INT32>(weight * 255.0f), 0, 255);
  if (routine && c > 0) {
    const INT32 bytes = static_cast<INT32>(bits / 8);
    const INT32 rows = static_cast<INT32>(std::min(to.dwHeight, from.dwHeight));
    const INT32 columns = static_cast<INT32>(std::min(to.dwWidth, from.dwWidth));
    // With 643 columns and a step of 4, the fast routine does 640 and the plain one the last 3,
    // starting 640 * 4 = 2560 bytes into each 32-bit row.
    const INT32 whole = columns - columns % step;
    auto* d = static_cast<UINT8*>(to.lpSurface);
    auto* e = static_cast<const UINT8*>(from.lpSurface);
    if (whole > 0) routine(d, e, rows, whole, to.lPitch, from.lPitch, c);
    if (whole < columns)
      plain(d + whole * bytes, e + whole * bytes, rows, columns - whole, to.lPitch, from.lPitch, c);
  }
  pass->Unlock(nullptr);
  accumulation->Unlock(nullptr);
  if (!routine) return FALSE;
  frameAccumulated = TRUE;
  return TRUE;
}

HRESULT DDrawScreen::Destroy() {
  ScreenRelease(viewport);
  UINT32 deviceLeft = 0;
  if (device) {
    // Release answers the references still held elsewhere; anything left here or on DirectDraw
    // below makes the result kScreenStillReferenced, while this screen drops its pointers
    // regardless.
    deviceLeft = device->Release();
    device = nullptr;
  }
  // In full screen the back buffer belongs to the primary's flipping chain,
  // but fetching it took a reference, which goes back here too.
  ScreenRelease(backBuffer);
  ScreenRelease(renderTarget);
  ScreenRelease(depthBuffer);
  ScreenRelease(primary);
  ScreenRelease(clipper);
  ScreenRelease(direct3d);
  ScreenRelease(overlayStrip);
  ScreenRelease(accumulation);
  ScreenRelease(pass);
  UINT32 directDrawLeft = 0;
  // DirectDraw goes last, after the surfaces and the Direct3D interface obtained from it. A second
  // call finds every pointer null and answers S_OK.
  if (directDraw) {
    directDraw->SetCooperativeLevel(window, DDSCL_NORMAL);
    directDrawLeft = directDraw->Release();
    directDraw = nullptr;
  }
  frameAccumulated = FALSE;
  return (deviceLeft || directDrawLeft) ? kScreenStillReferenced : S_OK;
}

void DDrawScreen::SetWindow(HWND win, INT32 x, INT32 y) {
  if (fullScreen) return;
  if (win != window) {
    window = win;
    // The clipper must follow the window, otherwise blits would still be cut to the visible area
    // of the old one.
    if (clipper) clipper->SetHWnd(0, window);
  }
  // x and y are client coordinates and the size stays as created. For 640 x 480 at (10, 20) in a
  // window whose client area starts at (100, 50), the result is {110, 70, 750, 550}.
  screenRect = RECT{x, y, x + width, y + height};
  ScreenClientToScreen(window, &screenRect);
  if (!backBuffer) sourceRect = screenRect;
}

HRESULT DDrawScreen::Present(const RECT* dirtyRect, BOOL withOverlay) {
  if (!primary) return kScreenPresentWithoutPrimary;
  // With a single buffer the drawing is already on the primary, so there is nothing to copy; the
  // answer only tells whether the surface was lost.
  if (!backBuffer) return primary->IsLost();
  // A flip exchanges whole buffers, so the dirty rectangle and the overlay flag have no effect in
  // full screen.
  if (fullScreen) return primary->Flip(nullptr, DDFLIP_WAIT);
  RECT source = sourceRect;
  RECT target = screenRect;
  if (dirtyRect) {
    RECT dirty = *dirtyRect;
    ScreenClientToScreen(window, &dirty);
    const RECT clipped{std::max(dirty.left, screenRect.left), std::max(dirty.top, screenRect.top),
                       std::min(dirty.right, screenRect.right), std::min(dirty.bottom, screenRect.bottom)};
    // Nothing of the dirty area is on the screen rectangle. The positive 1 is not a failure under
    // a test for negative results.
    if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) return 1;
    // The source loses what the screen rectangle lost on each side.
    source.left += clipped.left - screenRect.left;
    source.top += clipped.top - screenRect.top;
    source.right -= screenRect.right - clipped.right;
    source.bottom -= screenRect.bottom - clipped.bottom;
    target = clipped;
  }
  if (frameAccumulated && accumulation) {
    // The mark holds for one presentation; the next shows the back buffer again unless
    // StartAccumulation or Accumulate has run in between.
    frameAccumulated = FALSE;
    if (withOverlay && overlayHeight > 0) {
      // The accumulated picture above the strip, the strip's rows from the
      // back buffer, which holds the strip.
      const INT32 split = height - overlayHeight;
      RECT upperSource = source, upperTarget = target;
      upperSource.bottom = std::min(source.bottom, split);
      upperTarget.bottom = target.top + (upperSource.bottom - source.top);
      HRESULT r = S_OK;
      // A dirty area wholly on one side of the split leaves the other part with no rows or a
      // negative height; that part is skipped.
      if (upperSource.bottom > upperSource.top)
        r = primary->Blt(&upperTarget, accumulation, &upperSource, DDBLT_WAIT, nullptr);
      RECT lowerSource = source, lowerTarget = target;
      lowerSource.top = std::max(source.top, split);
      lowerTarget.top = target.top + (lowerSource.top - source.top);
      if (r == DD_OK && lowerSource.bottom > lowerSource.top)
        r = primary->Blt(&lowerTarget, backBuffer, &lowerSource, DDBLT_WAIT, nullptr);
      return r;
    }
    return primary->Blt(&target, accumulation, &source, DDBLT_WAIT, nullptr);
  }
  return primary->Blt(&target, backBuffer, &source, DDBLT_WAIT, nullptr);
}

HRESULT DDrawScreen::RestoreSurfaces() {
  // The primary comes first because restoring it also restores the chain it heads. renderTarget is
  // one of these surfaces under another name, and the strip, accumulation and pass surfaces lie in
  // system memory, which is not lost. Restoring brings back the memory but not the picture, so the
  // frame must be drawn again.
  for (IDirectDrawSurface4* surface : {primary, backBuffer, depthBuffer})
    if (surface && surface->IsLost() != DD_OK) surface->Restore();
  return S_OK;
}
