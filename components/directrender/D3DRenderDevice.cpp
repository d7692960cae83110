// The Direct3D device: set-up (InitRender, InitScreen with the device
// filter, InitDeviceState), the background colour, clearing and showing
// frames, the overlay strip, release, the operations it leaves empty or
// constant, and its table.
#include "components/directrender/D3DRenderDevice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "components/ComponentEntry.h"
#include "components/EmptyRenderOps.h"
#include "components/JitterPattern.h"
#include "components/directrender/D3DRenderDraw.h"
#include "components/directrender/D3DRenderFrame.h"
#include "components/directrender/DxObjects.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/osWinSvc.h"
#include "core/kernel/osWindow.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"
#include "core/math/fxRoutines.h"
#include "core/render/DisplayProbe.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/cvRender.h"
#include "core/texture/rnLightList.h"
#include "platform/win/Gdi.h"

using namespace empty_render_ops;

namespace {

using Dx = D3DRenderDevice;

// The same value as E_FAIL. It is negative as an HRESULT, so InitScreen's `state < 0` test takes
// it as a failure.
constexpr HRESULT kDxRejected = static_cast<HRESULT>(0x80004005u);
// How often EnterDevice asks for the strip's context while DirectDraw says
// the surface is still drawing.
constexpr INT32 kDxStillDrawingTries = 64;
// The overlay strip's default rows.
constexpr INT32 kDxDefaultStripRows = kDxStripRows;

// One set of flags for the whole library, not one per device: each InitScreen that finds a usable
// device rewrites it, so the last choice holds for all devices.
D3DLibraryFlags g_dxLibraryFlags{};

// Uses the pool InitRender recorded and falls back to looking it up from the object while none is
// recorded.
spInstance* DxHostOf(Dx* self) { return HostOfPool(self->pool ? self->pool.get() : PoolOf(self)); }

// The device filter of the Direct3D device: 32-bit targets, the blends it
// draws with, transformed and lit vertices and a texture coordinate set.
HRESULT DxDeviceFilter(const GUID*, const D3DDEVICEDESC* d) {
  // The GUID is ignored; a device is judged by its description alone, and one without a
  // description is refused.
  if (!d) return kDxRejected;
  const UINT32 src = d->dpcTriCaps.dwSrcBlendCaps, dst = d->dpcTriCaps.dwDestBlendCaps;
  // Every condition must hold. Source and destination blends are separate capability words, so a
  // blend factor found in one says nothing about the other.
  const bool accepted = (d->dwDeviceRenderBitDepth & DDBD_32) && (dst & D3DPBLENDCAPS_ZERO) &&
                        (dst & D3DPBLENDCAPS_SRCCOLOR) && (dst & D3DPBLENDCAPS_INVSRCALPHA) &&
                        (src & D3DPBLENDCAPS_SRCALPHA) && (src & D3DPBLENDCAPS_DESTCOLOR) &&
                        (d->dwDevCaps & D3DDEVCAPS_DRAWPRIMTLVERTEX) &&
                        (d->dwFVFCaps & D3DFVFCAPS_TEXCOORDCOUNTMASK);
  return accepted ? S_OK : kDxRejected;
}

// The library flags from the device chosen.
void DxSetLibraryFlags(const D3DDEVICEDESC& d) {
  // Cleared as a whole first, so that no flag of an earlier device survives into the new choice.
  g_dxLibraryFlags = D3DLibraryFlags{};
  // An equality test, not a limit: a device reporting 2048 sets the flag, one reporting 4096
  // leaves it clear.
  g_dxLibraryFlags.noDiffuse = d.dwMaxTextureWidth == 2048;
  const UINT32 ops = d.dwTextureOpCaps;
  // Two stages are used only when the device has more than one blend stage, can sample more than
  // one texture at once, and knows all three texture operations.
  g_dxLibraryFlags.twoStage = d.wMaxTextureBlendStages > 1 && d.wMaxSimultaneousTextures > 1 &&
                              (ops & D3DTEXOPCAPS_MODULATE) && (ops & D3DTEXOPCAPS_BLENDTEXTUREALPHA) &&
                              (ops & D3DTEXOPCAPS_BLENDCURRENTALPHA);
}

// The texture format filter: the 32-bit format with masks exactly
// A8R8G8B8; the enumeration stops at it.
struct DxFormatScan {
  DDPIXELFORMAT* format;
  BOOL* found;
};

// Called once per format by EnumTextureFormats. When nothing matches, the found flag keeps the
// FALSE that InitDeviceState wrote before the enumeration, and the set-up is refused there.
HRESULT DxTextureFormatFound(DDPIXELFORMAT* f, void* context) {
  auto* scan = static_cast<DxFormatScan*>(context);
  // The alpha mask is compared as well, which keeps out a 32-bit format whose top byte is unused
  // and whose alpha mask is therefore zero.
  if (f->dwRGBBitCount == 32 && f->dwRBitMask == 0xFF0000 && f->dwGBitMask == 0xFF00 &&
      f->dwBBitMask == 0xFF && f->dwRGBAlphaBitMask == 0xFF000000u) {
    *scan->format = *f;
    *scan->found = TRUE;
    return D3DENUMRET_CANCEL;
  }
  return D3DENUMRET_OK;
}

// One table entry's objects go; the entry stays as it is otherwise.
void DxReleaseEntry(D3DTextureEntry& entry) {
  DxRelease<IDirect3DTexture2>(entry.texture);
  DxRelease<IDirectDrawSurface4>(entry.surface);
}

// Everything InitRender took, in the reverse order; what was not made is
// skipped, so a failed set-up and a released device leave nothing.
void DxFreeResources(Dx* self) {
  // UnLoadMaps runs while the table still exists; the loop then releases what any entry still
  // holds, including the two reserved at the front.
  if (self->textures) {
    self->Ops()->UnLoadMaps(self, nullptr);
    for (INT32 i = 0; i < self->textureCapacity; ++i) DxReleaseEntry(self->textures[i]);
  }
  // The textures and this material come from the screen's Direct3D objects, so they are released
  // before the screen is deleted.
  DxRelease<IDirect3DMaterial3>(self->backMaterial);
  // The field is cleared before the deletion, so code reached while the screen goes down finds no
  // screen instead of a dying one.
  if (DDrawScreen* screen = self->screen) {
    self->screen = nullptr;
    DDrawScreen::Delete(screen);
  }
  if (self->lightList) {
    FreeLightList(self->lightList);
    self->lightList = nullptr;
  }
  // objectBase holds the same address as objectBlock after InitScreen, so the block is freed once
  // and both fields are cleared.
  FreeComponentBlock(self->objectBlock.get());
  self->objectBlock = nullptr;
  self->objectBase = nullptr;
  self->objectUsed = 0;
  FreeComponentBlock(self->lightBuffer.get());
  self->lightBuffer = nullptr;
  FreeComponentBlock(self->textures.get());
  self->textures = nullptr;
  self->textureCapacity = 0;
  self->readiness = 0;
}

// The component's release: the component object is told before the device
// goes.
UINT32 DxComponentRelease(spService* self) {
  // This runs at each release, not just the last, and must come first because the release below
  // may end the object.
  ComponentDeviceReleasing(static_cast<rnRender*>(self));
  return D3DRenderDevice::Release(self);
}

// Fills the table's Unused slot, so that a call through it returns at once.
void DxNoOperation(rnRender*) {}

}  // namespace

// The reference stays valid for the life of the program, but the values behind it change whenever
// InitScreen picks a device.
D3DLibraryFlags& DxLibraryFlags() { return g_dxLibraryFlags; }

// Resources go only with the last reference, and before the base release, because freeing them
// still reads the device's fields. With a count of 2 nothing is freed and the base just counts
// down.
UINT32 D3DRenderDevice::Release(spService* service) {
  auto* self = static_cast<Dx*>(service);
  if (self->refCount == 1) DxFreeResources(self);
  return spService::Release(service);
}

// Returns 0 on success and 0xFFFFFFFF on failure. The bounds are left, top, right, bottom. The
// order matters: the pool and the view size must be set before InitScreen and ClearDisplay use
// them.
UINT32 D3DRenderDevice::InitRender(rnRender* render, const INT32* tbounds, rnScreenMode* mode) {
  Dx* self = Of(render);
  // Checked before anything is freed, so a call without bounds leaves an earlier set-up as it was.
  if (!tbounds) return static_cast<UINT32>(-1);
  // Makes a repeated InitRender possible: the old table, screen and buffers go before their fields
  // are overwritten.
  DxFreeResources(self);
  Pool* pool = PoolOf(self);
  self->pool = pool;
  // The texture table: 256 entries, the first two the light textures'.
  const UINT32 tableBytes = kDxTextureCapacity * sizeof(D3DTextureEntry);
  // 256 entries of 20 bytes make 5120 bytes.
  self->textures = static_cast<D3DTextureEntry*>(AllocOrRaise(pool, tableBytes, kDxTextureTableTag));
  if (!self->textures) return static_cast<UINT32>(-1);  // a raise that returned
  // Zeroed entries have null handles, so DxFreeResources can walk the whole table even if the
  // set-up fails further down.
  fxRoutines.fill(self->textures.get(), 0, tableBytes);
  self->textureCapacity = kDxTextureCapacity;
  self->textures[0].inUse = 1;
  self->textures[1].inUse = 1;

  // Subtracted as unsigned, because signed overflow would be undefined for extreme bounds. Bounds
  // from 10 to 650 give a width of 640 and a halfWidth of 320.
  self->width = static_cast<INT32>(static_cast<UINT32>(tbounds[2]) - static_cast<UINT32>(tbounds[0]));
  self->height = static_cast<INT32>(static_cast<UINT32>(tbounds[3]) - static_cast<UINT32>(tbounds[1]));
  self->halfWidth = self->width * 0.5f;
  self->halfHeight = self->height * 0.5f;
  self->Ops()->SetBumpScale(self, 1.0f);
  // The view bounds keep the caller's coordinates, unlike width and height, which are sizes only.
  self->left = static_cast<REAL>(tbounds[0]);
  self->top = static_cast<REAL>(tbounds[1]);
  self->right = static_cast<REAL>(tbounds[2]);
  self->bottom = static_cast<REAL>(tbounds[3]);
  // On failure, whatever was already made stays in the device; the next InitRender or the last
  // Release frees it through DxFreeResources.
  if (!self->DeviceOps()->InitScreen(self, tbounds, mode)) return static_cast<UINT32>(-1);
  ClearDisplay(self);
  // The caller's mode is told what it got only after the set-up has succeeded.
  if (mode) {
    mode->bpp = 4;
    mode->hardware = 1;
  }
  return 0;
}

// Picks a driver and device, opens a DDrawScreen on them, sets the device state and makes the
// object buffer. Failures come back as FALSE; when opening or the device state failed,
// screenResult holds the reason.
BOOL D3DRenderDevice::InitScreen(rnRender* render, const INT32* bounds, rnScreenMode* mode) {
  Dx* self = Of(render);
  if (!bounds || !mode) return FALSE;
  // The early returns before Open must free this module themselves. Once Open has been called,
  // this function no longer frees it.
  HMODULE ddraw = LoadLibraryA("ddraw");
  if (!ddraw) return FALSE;
  // Assigned, not merged, so every other state bit from an earlier set-up, such as the
  // orthographic one, is dropped here.
  self->state = dxsClearBackground | (mode->hardware ? 0u : static_cast<UINT32>(dxsSoftwareAsked));
  // Only the anti-aliasing bits are touched, since renderFlags also carries others such as the
  // progress-only flag. Values other than 0, 1 and 2 change nothing.
  if (mode->globalAA == 0)
    self->renderFlags &= ~static_cast<UINT32>(rlFlags_GLOBAL_AA_MEDIUM | rlFlags_GLOBAL_AA_HIGH);
  else if (mode->globalAA == 1)
    self->renderFlags |= rlFlags_GLOBAL_AA_MEDIUM;
  else if (mode->globalAA == 2)
    self->renderFlags |= rlFlags_GLOBAL_AA_HIGH;
  // The mode's `win` is the view's window object; the handle is that
  // window's (a mode made without a view names the handle itself).
  spInstance* viewHost = DxHostOf(self);
  cvRender* view = viewHost ? viewHost->GetView() : nullptr;
  osWindow* viewWindow = view ? view->GetWindow() : nullptr;
  self->window = viewWindow && viewWindow->window ? viewWindow->window : mode->win;

  // The drivers and their devices, this device's filter deciding; the
  // enumeration replaces the library's one list.
  const HRESULT enumerated = DisplayProbeEnumerate(ddraw, DxDeviceFilter);
  const DisplayProbeState& probe = DisplayProbeRecords();
  // The primary driver's index is used only after a successful enumeration and when it is not
  // negative; otherwise the driver is null, and so is the device below.
  const DisplayDriverRecord* driver =
      enumerated >= 0 && probe.primaryDriver >= 0 ? &probe.drivers[probe.primaryDriver] : nullptr;
  const DisplayDeviceRecord* device = driver ? driver->Chosen() : nullptr;
  // Asking for hardware rules out a software device, but a hardware device is still accepted when
  // none was asked. A windowed mode also needs a device that works on the desktop.
  if (!device || (mode->hardware && !device->hardware) || (!mode->fullscreen && !device->worksOnDesktop)) {
    FreeLibrary(ddraw);
    return FALSE;
  }
  DxSetLibraryFlags(device->description);

  // Back buffer and depth buffer are always requested; any non-zero globalAA adds the accumulation
  // buffer.
  UINT32 flags = dsfBackBuffer | dsfDepthBuffer;
  if (mode->fullscreen) flags |= dsfFullScreen;
  if (mode->globalAA) flags |= dsfAccumulation;
  DDrawScreen* screen = DDrawScreen::Create(self->pool ? self->pool.get() : PoolOf(self));
  if (!screen) {
    FreeLibrary(ddraw);
    return FALSE;
  }
  const RECT rect{bounds[0], bounds[1], bounds[2], bounds[3]};
  // A negative index means the device has no default mode, and Open is then given a null
  // description.
  const DDSURFACEDESC2* displayMode =
      device->defaultMode >= 0 ? &device->modes[device->defaultMode].description : nullptr;
  // Zero or negative heights take the default of 16 rows.
  const INT32 stripRows = mode->overlayHeight > 0 ? mode->overlayHeight : kDxDefaultStripRows;
  // The screen frees the module when DirectDraw cannot be made.
  const HRESULT opened =
      screen->Open(ddraw, self->window, rect, driver, device, displayMode, flags, stripRows);
  // Stored before the test, so the exact HRESULT survives although the caller gets only a BOOL.
  self->screenResult = opened;
  if (opened < 0) {
    DDrawScreen::Delete(screen);
    return FALSE;
  }
  // From here the device owns the screen. It must be set before InitDeviceState, which reads it
  // from the device, and if that call fails the screen is left for DxFreeResources to delete.
  self->screen = screen;
  const HRESULT state = self->DeviceOps()->InitDeviceState(self);
  if (state < 0) {
    self->screenResult = state;
    return FALSE;
  }

  BOOL made = FALSE;
  // The allocation may raise. The raise is caught here and turned into a FALSE result, because
  // `made` is set only after the block has been stored. Both ways out pop the handler.
  exTRY {
    self->objectBlock = static_cast<UINT8*>(AllocOrRaise(self->pool, kDxObjectBlockBytes, kDxObjectTag));
    self->objectBase = self->objectBlock;
    self->objectUsed = 0;
    made = TRUE;
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  if (!made) return FALSE;
  // In parameter order: minimum pixel size 2.5, minimum angle 2.0, minimum deflection 2.5 and at
  // most 3 levels.
  self->Ops()->SetLevelOfDetail(self, 2.5f, 2.0f, 2.5f, 3.0f);
  // InitRender has already freed the old list, so it gets a new one here; a direct second call of
  // InitScreen keeps the list it has.
  if (!self->lightList) self->lightList = NewLightList(self->pool);
  return TRUE;
}

// Chooses the texture formats, sets the starting render states, reads the capabilities and
// installs the background material. InitScreen calls it once the screen is stored in the device.
HRESULT D3DRenderDevice::InitDeviceState(rnRender* render) {
  Dx* self = Of(render);
  DDrawScreen* screen = self->screen;
  // Having no screen counts as success with nothing to do; a screen that lacks its device or
  // viewport is an error.
  if (!screen) return S_OK;
  IDirect3DDevice3* device = screen->device;
  if (!device || !screen->viewport) return kScreenInvalidArgument;

  // Both passes run the same filter, so the opaque slot and the alpha slot receive the same 32-bit
  // layout. Each found flag is reset first, so an earlier success cannot hide a failed search.
  for (INT32 i = 0; i < 2; ++i) {
    self->textureFormatFound[i] = FALSE;
    DxFormatScan scan{&self->textureFormats[i], &self->textureFormatFound[i]};
    device->EnumTextureFormats(DxTextureFormatFound, &scan);
  }
  screen->direct3d->EvictManagedTextures();

  // The device does its projection in its own code and passes transformed vertices, so Direct3D's
  // world matrix is left neutral.
  D3DMATRIX identity{};
  for (INT32 i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  device->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
  // Less-or-equal lets a later pass over the same triangles draw at exactly the depth the first
  // one wrote; a strict comparison would reject it.
  device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
  device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1);
  device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, 1);
  device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0);
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
  device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 0);
  device->SetLightState(D3DLIGHTSTATE_AMBIENT, 0xFFFFFFFFu);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
  // SELECTARG1 passes the texture's colour through alone. The diffuse colour set as second
  // argument has no effect until an operation that reads both is chosen; the alpha settings below
  // follow the same scheme.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);

  D3DDEVICEDESC hardware{}, software{};
  // Direct3D checks dwSize to learn which version of the structure it is given, so both must be
  // set before GetCaps.
  hardware.dwSize = sizeof hardware;
  software.dwSize = sizeof software;
  device->GetCaps(&hardware, &software);
  const D3DPRIMCAPS& tri = hardware.dpcTriCaps;
  self->anisotropy = (tri.dwRasterCaps & D3DPRASTERCAPS_ANISOTROPY) ? TRUE : FALSE;
  self->linearMip = (tri.dwTextureFilterCaps & D3DPTFILTERCAPS_MIPFLINEAR) ? TRUE : FALSE;
  self->subPixel = (tri.dwRasterCaps & D3DPRASTERCAPS_SUBPIXEL) ? TRUE : FALSE;
  // Adding one pass onto another needs these blend factors. Either description may supply them,
  // but both factors must come from the same one.
  auto blends = [](const D3DDEVICEDESC& d) {
    return (d.dpcTriCaps.dwDestBlendCaps & D3DPBLENDCAPS_SRCCOLOR) &&
           (d.dpcTriCaps.dwSrcBlendCaps & D3DPBLENDCAPS_ONE);
  };
  const bool blending = blends(hardware) || blends(software);

  // Reset before the checks, so a refused device reads as not ready even if an earlier set-up had
  // reached 2.
  self->readiness = 0;
  if (!self->textureFormatFound[0] || !self->textureFormatFound[1] || !blending) return kDxRejected;
  self->readiness = 2;

  // The new material is created before the old one is released, so a failed creation leaves the
  // previous background material in place.
  IDirect3DMaterial3* material = nullptr;
  if (screen->direct3d->CreateMaterial(&material, nullptr) != D3D_OK || !material) return kDxRejected;
  DxRelease<IDirect3DMaterial3>(self->backMaterial);
  // The device stores a 32-bit handle instead of a pointer and keeps the reference from
  // CreateMaterial; DxFreeResources gives it back.
  self->backMaterial = DxHandleOf(material);
  // All colours are zero, so the background is black until SetClearColor changes it.
  D3DMATERIAL m{};
  m.dwSize = sizeof m;
  m.dwRampSize = 1;
  material->SetMaterial(&m);
  D3DMATERIALHANDLE handle = 0;
  material->GetHandle(device, &handle);
  // The viewport receives only the handle, so the material object itself must stay alive in
  // backMaterial.
  screen->viewport->SetBackground(handle);
  return S_OK;
}

void D3DRenderDevice::SetClearColor(rnRender* render, const ctColor* rgb) {
  Dx* self = Of(render);
  DDrawScreen* screen = self->screen;
  IDirect3DMaterial3* material = DxObjectOf<IDirect3DMaterial3>(self->backMaterial);
  // Without a screen, colour, material, device or viewport the call is silently ignored.
  if (!screen || !rgb || !material || !screen->device || !screen->viewport) return;
  D3DMATERIAL m{};
  m.dwSize = sizeof m;
  // The current values are read back first, so only the diffuse colour changes and the rest of the
  // material is kept.
  material->GetMaterial(&m);
  // Bytes from 0 to 255 become 0.0 to 1.0: 51 gives 0.2 and 255 gives 1.0.
  m.diffuse.r = rgb->red / 255.0f;
  m.diffuse.g = rgb->green / 255.0f;
  m.diffuse.b = rgb->blue / 255.0f;
  m.diffuse.a = 1.0f;
  material->SetMaterial(&m);
  D3DMATERIALHANDLE handle = 0;
  material->GetHandle(screen->device, &handle);
  screen->viewport->SetBackground(handle);
}

// Goes through the device's table instead of calling the function directly, so a replaced
// SetClearColor slot is honoured.
void D3DRenderDevice::SetBackColor(rnRender* render, const ctColor* color) {
  Of(render)->DeviceOps()->SetClearColor(render, color);
}

void D3DRenderDevice::ClearDisplay(rnRender* render) {
  Dx* self = Of(render);
  // The timers run even when there is no screen to clear.
  DxRunTimers(self);
  DDrawScreen* screen = self->screen;
  if (!screen || !screen->viewport) return;
  // The rectangle starts at 0,0 of the render target, whatever left and top the view has. The
  // clear fills it with the background material and resets the depth buffer to the far value that
  // the less-or-equal test relies on.
  D3DRECT whole{0, 0, self->width, self->height};
  screen->viewport->Clear(1, &whole, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
}

void D3DRenderDevice::DisplayRender(rnRender* render, osDevice*, const INT32* bounds, BOOL,
                                    BOOL updateOverlay) {
  Dx* self = Of(render);
  DxRunTimers(self);
  DDrawScreen* screen = self->screen;
  if (!screen) return;
  // The host view's window and its dirty rectangle; without a view, the
  // device's own window and the whole picture.
  spInstance* host = DxHostOf(self);
  cvRender* view = host ? host->GetView() : nullptr;
  osWindow* win = view ? view->GetWindow() : nullptr;
  RECT dirty{};
  const RECT* dirtyRect = nullptr;
  if (win) {
    // Taken again for each frame, so a window whose handle has changed since InitScreen is
    // followed.
    self->window = win->window;
    // A -1 in any of the four values means there is no usable clip; dirtyRect then stays null and
    // the whole picture is shown.
    if (win->clip[0] != -1 && win->clip[1] != -1 && win->clip[2] != -1 && win->clip[3] != -1) {
      dirty = RECT{win->clip[0], win->clip[1], win->clip[2], win->clip[3]};
      dirtyRect = &dirty;
    }
  }
  screen->SetWindow(self->window, bounds ? bounds[0] : 0, bounds ? bounds[1] : 0);
  // After a loss the surfaces are only restored, not presented again; the picture returns with a
  // later DisplayRender.
  if (screen->Present(dirtyRect, updateOverlay) == DDERR_SURFACELOST) screen->RestoreSurfaces();
}

// Opens the overlay strip for GDI drawing. On success the caller holds the strip's context and a
// draw device, and must hand both to ExitDevice through oldPort and oldDevice. On failure the
// result is null and both outputs, cleared first, stay null.
osDevice* D3DRenderDevice::EnterDevice(rnRender* render, osDevice** oldPort, osDevice** oldDevice) {
  Dx* self = Of(render);
  if (oldPort) *oldPort = nullptr;
  if (oldDevice) *oldDevice = nullptr;
  DDrawScreen* screen = self->screen;
  IDirectDrawSurface4* strip = screen ? screen->overlayStrip : nullptr;
  if (!strip) return nullptr;
  HDC dc = 0;
  HRESULT r = DDERR_WASSTILLDRAWING;
  // Retries without a pause, at most 64 times; success or any other error ends the loop at once.
  for (INT32 tries = 0; tries < kDxStillDrawingTries && r == DDERR_WASSTILLDRAWING; ++tries)
    r = strip->GetDC(&dc);
  if (r != DD_OK) return nullptr;
  spInstance* host = DxHostOf(self);
  if (!host || !host->GetOsWin()) {
    // A context that stayed out would keep the strip locked against later blits, so each failure
    // after GetDC gives it back.
    strip->ReleaseDC(dc);
    return nullptr;
  }
  osDevice* device = CreateGdiDrawDevice(host->pool, dc);
  if (!device) {
    strip->ReleaseDC(dc);
    return nullptr;
  }
  if (oldDevice) *oldDevice = device;
  // This is the context's number in a pointer's type, not an object; it must never be
  // dereferenced, only passed back to ExitDevice.
  if (oldPort) *oldPort = reinterpret_cast<osDevice*>(static_cast<uintptr_t>(dc));
  return device;
}

// Ends what EnterDevice began: frees the drawing objects, returns the context, drops the draw
// device and copies the strip onto the bottom of the back buffer.
void D3DRenderDevice::ExitDevice(rnRender* render, osDevice* oldPort, osDevice* oldDevice) {
  Dx* self = Of(render);
  if (!oldDevice) return;
  const HDC dc = static_cast<HDC>(reinterpret_cast<uintptr_t>(oldPort));
  // GDI does not delete an object that is still selected, so a stock object is selected in its
  // place and the one that comes back is deleted. Brush and font go the same way.
  DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
  DeleteObject(SelectObject(dc, GetStockObject(WHITE_BRUSH)));
  DeleteObject(SelectObject(dc, GetStockObject(SYSTEM_FONT)));
  DDrawScreen* screen = self->screen;
  IDirectDrawSurface4* strip = screen ? screen->overlayStrip : nullptr;
  // The context must be back before the blit below, since DirectDraw refuses to blit a surface
  // whose context is still out.
  if (strip) strip->ReleaseDC(dc);
  oldDevice->vtbl->Release(oldDevice);
  if (!strip || !screen->backBuffer) return;
  const INT32 rows = screen->overlayHeight;
  // With only the progress bar drawn, 106 columns are copied, unless the view is no wider than
  // that.
  const INT32 columns = (self->renderFlags & rlFlags_ONLY_PROGRESS) && self->width > kDxProgressWidth
                            ? kDxProgressWidth
                            : self->width;
  RECT from{0, 0, columns, rows};
  // The strip sits at the bottom edge: a 640 by 480 view with 16 rows is written to rows 464 up to
  // 480.
  RECT to{0, self->height - rows, columns, self->height};
  // A plain blit copies the source as it is.
  screen->backBuffer->Blt(&to, strip, &from, DDBLT_WAIT, nullptr);
}

void D3DRenderDevice::SetScreenMode(rnRender* render, const rnScreenMode* mode) {
  Dx* self = Of(render);
  if (!mode) return;
  // These sizes drive the clear rectangle, the strip's place in ExitDevice and the answers of the
  // size queries.
  self->width = mode->size[0];
  self->height = mode->size[1];
  const_cast<rnScreenMode*>(mode)->hardware = 1;
}

// A constant suffices because the device filter accepts only devices that render to 32-bit
// targets.
INT32 D3DRenderDevice::GetScreenDepth(rnRender*) { return 32; }

void D3DRenderDevice::GetScreenSize(rnRender* render, INT32* size) {
  if (!size) return;
  size[0] = Of(render)->width;
  size[1] = Of(render)->height;
}

// The answer starts at 0,0 even when the view does not: bounds of 10, 20, 650, 500 given to
// InitRender come back as 0, 0, 640, 480.
void D3DRenderDevice::GetDeviceBounds(rnRender* render, INT32* bounds) {
  if (!bounds) return;
  bounds[0] = 0;
  bounds[1] = 0;
  bounds[2] = Of(render)->width;
  bounds[3] = Of(render)->height;
}

void D3DRenderDevice::SetJitterPattern(rnRender* render, BOOL high) {
  Dx* self = Of(render);
  // Offsets and weights are filled together, as each pass uses a matching pair; both arrays have
  // room for nine passes.
  FillJitterPattern(high, self->jitterPattern, self->passWeights);
}

// Built once, on the first call, and shared by every device afterwards. The layers go from general
// to specific: service methods, empty operations, then the device's own.
const D3DRenderDeviceMethods* D3DRenderMethods() {
  static const D3DRenderDeviceMethods* table = [] {
    D3DRenderDeviceMethods m{};
    // The cast limits the assignment to the service part at the front of the table.
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    // Must stay ahead of the assignments below, so that the device's own operations replace the
    // empty ones.
    FillEmptyRenderOps(m);
    // The wrapper is installed, not Dx::Release, so that the component object hears of the
    // release.
    m.Release = DxComponentRelease;
    m.SetViewProject = Dx::SetViewProject;
    m.ClearDisplay = Dx::ClearDisplay;
    m.DisplayRender = Dx::DisplayRender;
    m.ProjectPointNoClip = Dx::ProjectPointNoClip;
    m.ProjectVerts = Dx::ProjectVerts;
    m.ProjectPoint = Dx::ProjectPoint;
    m.ProjectandClipVerts = Dx::ProjectandClipVerts;
    m.RenderPolyList = D3DDraw::RenderPolyList;
    m.RenderPolys = D3DDraw::RenderPolys;
    m.RenderSprite = D3DDraw::RenderSprite;
    m.GetViewPlanes = Dx::GetViewPlanes;
    m.GetViewBounds = Dx::GetViewBounds;
    m.GetViewDistance = Dx::GetViewDistance;
    m.GetViewOffset = Dx::GetViewOffset;
    m.ResetPolyCount = Dx::ResetPolyCount;
    m.GetPolyCount = Dx::GetPolyCount;
    m.GetDeviceBounds = Dx::GetDeviceBounds;
    m.EnterDevice = Dx::EnterDevice;
    m.ExitDevice = Dx::ExitDevice;
    m.UnProjectPoint = Dx::UnProjectPoint;
    m.SetLineColor = Dx::SetLineColor;
    m.SetScreenMode = Dx::SetScreenMode;
    m.GetScreenDepth = Dx::GetScreenDepth;
    m.GetScreenSize = Dx::GetScreenSize;
    m.SetRenderFlag = Dx::SetRenderFlag;
    m.GetRenderFlag = Dx::GetRenderFlag;
    m.SetBackColor = Dx::SetBackColor;
    m.GetViewProject = Dx::GetViewProject;
    m.SetViewHither = Dx::SetViewHither;
    m.GetViewHither = Dx::GetViewHither;
    m.SetViewYon = Dx::SetViewYon;
    m.GetViewYon = Dx::GetViewYon;
    m.SetViewClearBackground = Dx::SetViewClearBackground;
    m.PerformUpdateRender = D3DFrame::PerformUpdateRender;
    m.LightObjBind = Dx::LightObjBind;
    m.LightViewBind = Dx::LightViewBind;
    m.AllocObj = Dx::AllocObj;
    m.GetObjPtr = Dx::GetObjPtr;
    m.AllocPolylist = Dx::AllocPolylist;
    m.BeginSortGroup = Dx::BeginSortGroup;
    m.EndSortGroup = Dx::EndSortGroup;
    m.GetPixelCount = Dx::GetPixelCount;
    m.SetBumpScale = Dx::SetBumpScale;
    m.SetCanAlpha = Dx::SetCanAlpha;
    m.InitRender = Dx::InitRender;
    m.SetLevelOfDetail = Dx::SetLevelOfDetail;
    m.LightUpdateMap = Dx::LightUpdateMap;
    m.GetLevelOfDetail = Dx::GetLevelOfDetail;
    m.BindMap = Dx::BindMap;
    m.UnBindMap = Dx::UnBindMap;
    m.UnLoadMaps = Dx::UnLoadMaps;
    // This slot and the others of D3DRenderDeviceMethods lie behind the common interface and are
    // reached through DeviceOps(), not Ops().
    m.SetClearColor = Dx::SetClearColor;
    m.Unused = DxNoOperation;
    m.SetJitterPattern = Dx::SetJitterPattern;
    m.InitScreen = Dx::InitScreen;
    m.InitDeviceState = Dx::InitDeviceState;
    return MakeStaticTable(m);
  }();
  return table;
}
