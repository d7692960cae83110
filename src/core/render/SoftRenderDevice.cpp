// The software render device: its record and table, creation and set-up,
// the screen mode, update modes and dirty rectangles, clearing and copying
// frames into a window, the background, the per-frame object buffer, the
// counters and render state, saving the frame buffer, and release.
#include "core/render/SoftRenderDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"
#include "core/math/fxRect.h"
#include "core/objects/fxRectList.h"
#include "core/objects/uArray.h"
#include "core/render/BitmapExporter.h"
#include "core/render/cvRender.h"
#include "core/render/rnPolyList.h"
#include "core/render/rnPort.h"
#include "core/render/rnPortSvc.h"
#include "core/texture/rnLightList.h"
#include "core/texture/rnTexMap.h"

// A script's poly list: the device reads and writes the list's size bytes
// (the counts it checks against that size), follows its arrays and maps,
// and sets its own words when it draws. So the size bytes lie where a
// script may write, the arrays and maps are none or engine ones, and the
// device's words none, as in every list a device hands out
// (AllocPolylist clears the header).
bool rnPolyListGate(const void* record, const spGateContext& gate) {
  const auto* list = static_cast<const rnPolyList*>(record);
  static constexpr spArgCheck kArray = spDefaultCheck<uArray*>(0);
  static constexpr spArgCheck kMap = spDefaultCheck<rnTexMap*>(0);
  if (list->size < sizeof(rnPolyList) || list->size > mmMaxBlockSize || list->trianglePtr ||
      list->positionPtr || list->shadePtr)
    return false;
  return spScriptMayAccess(LowWord(list), list->size, true) && gate.Passes(list->triangles.word(), kArray) &&
         gate.Passes(list->attrs.word(), kArray) && gate.Passes(list->attrsInUse.word(), kArray) &&
         gate.Passes(list->map0.word(), kMap) && gate.Passes(list->map1.word(), kMap);
}

namespace {

constexpr UINT32 kObjectBufferTag = FourCC("rObj");
constexpr UINT32 kObjectBufferStart = 256;  // bytes of a new object buffer
// The model handed to PerformUpdateRender is a Geometry; its line colour
// (wireColor), which outlines take, lies at this byte of its binding layout.
constexpr size_t kModelWireColorOffset = 232;

// The scene's render arguments begin with the fields PerformUpdateRender
// fills: the device, the record's size, the view bounds and the planes.
struct rnRenderArgsView {
  ptr32<rnRender> renderH;
  INT32 size;
  REAL viewBounds[6];
  rnPlane viewPlanes[4];
};
static_assert(offsetof(rnRenderArgsView, viewBounds) == 8 && offsetof(rnRenderArgsView, viewPlanes) == 32);

Pool* SoftPool(SoftRenderDevice* self) { return PoolOf(self); }

spInstance* SoftHost(SoftRenderDevice* self) { return HostOfPool(SoftPool(self)); }

rnPortSvc* SoftPortSvc(SoftRenderDevice* self) {
  spInstance* host = SoftHost(self);
  return host ? host->GetRnPort() : nullptr;
}

// Long operations let the task service run its due clock timers, so that
// timers keep time during slow frames.
void SoftRunTimers(SoftRenderDevice* self) {
  spInstance* host = SoftHost(self);
  if (taskSvc* tasks = host ? host->GetTask() : nullptr) tasks->Ops()->RunTimers(tasks);
}

// The view rectangle in whole pixels (edges truncated).
void SoftViewRect(const SoftRenderDevice* self, INT32 r[4]) {
  r[0] = fxRectTruncate(self->view.left);
  r[1] = fxRectTruncate(self->view.top);
  r[2] = fxRectTruncate(self->view.right);
  r[3] = fxRectTruncate(self->view.bottom);
}

void SoftClipRect(const SoftRenderDevice* self, INT32 r[4]) {
  r[0] = fxRectTruncate(self->view.clipLeft);
  r[1] = fxRectTruncate(self->view.clipTop);
  r[2] = fxRectTruncate(self->view.clipRight);
  r[3] = fxRectTruncate(self->view.clipBottom);
}

uArray* SoftDirtyList(SoftRenderDevice* self) { return self->view.dirtyList; }

INT32 SoftDirtyCount(SoftRenderDevice* self) {
  uArray* list = SoftDirtyList(self);
  return list ? list->GetNumElements() : 0;
}

// The i-th dirty rectangle, copied: drawing may grow or move the list.
void SoftDirtyRect(SoftRenderDevice* self, INT32 i, INT32 r[4]) {
  uArray* list = SoftDirtyList(self);
  std::memcpy(r, list->Ops()->GetElemPtr(list, i), 4 * sizeof(INT32));
}

// Draws the background into r of the frame port: the back image tiled from
// r's corner moved by backOffset, else the port's background pixel when
// clearing is on; else the pixels stay.
void SoftDrawBackground(SoftRenderDevice* self, const INT32 r[4]) {
  rnPort* port = self->framePort;
  if (!port) return;
  if (rnPort* image = self->backImage) {
    const INT32 from[2] = {
        static_cast<INT32>(static_cast<UINT32>(r[0]) + static_cast<UINT32>(self->backOffset[0])),
        static_cast<INT32>(static_cast<UINT32>(r[1]) + static_cast<UINT32>(self->backOffset[1]))};
    image->vtbl->CopyTiled(image, port, from, r);
  } else if (self->clearBackground) {
    port->vtbl->FillRect(port, static_cast<UINT32>(port->reserved1), r);
  }
}

void SoftFreeBlock(void* block) {
  if (!block) return;
  Pool* pool = PoolOf(block);
  pool->vtbl->ReleaseBlock(pool, block);
}

rnLightList* SoftLightList(SoftRenderDevice* self) {
  return static_cast<rnLightList*>(self->lightList.get());
}

// Lets go of everything InitRender makes (after a failed InitRender or at
// the last release).
void SoftFreeFrame(SoftRenderDevice* self) {
  SoftRenderDevice::DisposeInfoBuffer(self, &self->infoBuffer);
  if (rnPort* port = self->framePort) {
    self->framePort = nullptr;
    port->vtbl->Release(port);
  }
  if (UINT8* buffer = self->objectBuffer) {
    self->objectBuffer = nullptr;
    self->objectBase = nullptr;
    self->objectUsed = 0;
    SoftFreeBlock(buffer);
  }
  if (uArray* list = self->view.dirtyList) {
    self->view.dirtyList = nullptr;
    list->vtbl->Release(list);
  }
  if (rnLightList* lights = SoftLightList(self)) {
    self->lightList = nullptr;
    FreeLightList(lights);
  }
}

rnMovieTextureHook g_movieTextureHook = nullptr;

// With a back image, the image and the time go to the movie textures.
void SoftSetBackImageTime(rnRender* self, REAL time) {
  if (rnPort* image = SoftRenderDevice::Of(self)->backImage; image && g_movieTextureHook)
    g_movieTextureHook(image, time);
}

}  // namespace

rnMovieTextureHook SetMovieTextureHook(rnMovieTextureHook hook) {
  const rnMovieTextureHook previous = g_movieTextureHook;
  g_movieTextureHook = hook;
  return previous;
}

INT32 CreateSoftwareRenderer(spInstance* host, rnRender** out) {
  if (!out) return 0;
  *out = nullptr;
  if (!host) return 0;
  auto* self =
      static_cast<SoftRenderDevice*>(NewService(host, sizeof(SoftRenderDevice), SoftRenderDevice::Methods()));
  if (!self) return 1;
  std::memset(reinterpret_cast<UINT8*>(self) + sizeof(spService), 0,
              sizeof(SoftRenderDevice) - sizeof(spService));
  mmSys* mm = host->GetMmSys();
  mm->vtbl->SetBlockTag(mm, self, kRenderDeviceTag);
  *out = self;
  return 0;
}

UINT32 SoftRenderDevice::Release(spService* service) {
  auto* self = static_cast<SoftRenderDevice*>(service);
  if (self->refCount == 1) {
    if (self->framePort) EndScreenMode(self);
    SoftFreeFrame(self);
    // The back image's reference goes too, so a released device leaves no
    // block of its own behind.
    if (rnPort* image = self->backImage) {
      self->backImage = nullptr;
      image->vtbl->Release(image);
    }
    UnLoadMaps(self, SoftPool(self));
  }
  return spService::Release(service);
}

UINT32 SoftRenderDevice::InitRender(rnRender* render, const INT32* tbounds, rnScreenMode* mode) {
  SoftRenderDevice* self = Of(render);
  if (!tbounds) return static_cast<UINT32>(-1);
  INT32 result = 0;
  // A second set-up starts over rather than leaving the first one's buffers.
  SoftFreeFrame(self);
  exTRY {
    self->bumpScale = 1.0f;
    self->canAlpha = TRUE;
    self->renderStyle = kNoStyleOverride;
    self->polyCount = 0;
    rnPortSvc* ports = SoftPortSvc(self);
    if (!ports) exTHROW(exErrNoBackport);
    Pool* pool = SoftPool(self);
    const INT32 size[4] = {
        0, 0, static_cast<INT32>(static_cast<UINT32>(tbounds[2]) - static_cast<UINT32>(tbounds[0])),
        static_cast<INT32>(static_cast<UINT32>(tbounds[3]) - static_cast<UINT32>(tbounds[1]))};
    self->framePort = ports->Ops()->CreatePort(ports, pool, size, 4, 0, nullptr);
    rnPort* port = self->framePort;
    if (!port) exTHROW(exErrNoBackport);
    const INT32 cells[4] = {0, 0, port->rowBytes / 4, tbounds[3]};
    // Through the table: the player configuration's buffer holds depths alone.
    if (!self->Ops()->InitInfoBuffer(self, pool, &self->infoBuffer, cells)) exTHROW(exErrOutOfMemory);
    SetViewportRect(self, pool, tbounds);
    self->objectBuffer = static_cast<UINT8*>(AllocOrRaise(pool, kObjectBufferStart, kObjectBufferTag));
    self->objectBase = self->objectBuffer;
    self->objectUsed = 0;
    self->lightList = NewLightList(pool);
    self->renderFlags = rlFlags_SHOW_MDLINKS | rlFlags_SHOW_AXIS | rlFlags_SHOW_VERTS;
    self->clipFlags = ALL_CLIP;
    SetLevelOfDetail(self, 3.0f, 2.0f, 2.0f, 5.0f);
    if (mode) {
      SetScreenMode(self, mode);
    } else {
      rnScreenMode own{};
      own.structSize = sizeof own;
      own.size[0] = size[2];
      own.size[1] = size[3];
      SetScreenMode(self, &own);
    }
    BeginScreenMode(self);
    exPopTry(FALSE);
  }
  exCATCH {
    // Nothing made here stays: the caller releases the device.
    SoftFreeFrame(self);
    result = -1;
    exPopTry(FALSE);
  }
  exEND
  return static_cast<UINT32>(result);
}

void SoftRenderDevice::SetScreenMode(rnRender* render, const rnScreenMode* mode) {
  SoftRenderDevice* self = Of(render);
  if (!mode) return;
  // The render port service switches no screen modes, so a mode never counts
  // as changed and the window stays as it is.
  self->screenMode = *mode;
  SetScreenView(self, mode->size[0], mode->size[1]);
  // The caller's record learns what the device draws with.
  auto* written = const_cast<rnScreenMode*>(mode);
  written->hardware = FALSE;
  written->bpp = 4;
}

INT32 SoftRenderDevice::GetScreenDepth(rnRender*) { return 32; }

rnStretchMode SoftRenderDevice::GetStretchMode(rnRender* self) { return Of(self)->screenMode.stretchMode; }

void SoftRenderDevice::GetScreenSize(rnRender* render, INT32* size) {
  if (!size) return;
  size[0] = Of(render)->screenMode.size[0];
  size[1] = Of(render)->screenMode.size[1];
}

void SoftRenderDevice::BeginScreenMode(rnRender* render) {
  if (rnPortSvc* ports = SoftPortSvc(Of(render))) ports->Ops()->ClearWindowFlag(ports, render);
}

void SoftRenderDevice::EndScreenMode(rnRender* render) {
  if (rnPortSvc* ports = SoftPortSvc(Of(render))) ports->Ops()->SetWindowFlag(ports, 0);
}

void SoftRenderDevice::SetUpdateMode(rnRender* render, BOOL useUpdate) {
  SoftRenderDevice* self = Of(render);
  if (self->view.updateMode > 0 && useUpdate < 1) EndUpdate(self);
  if (useUpdate == self->view.updateMode) return;
  self->view.updateMode = useUpdate;
  if (useUpdate > 1 || useUpdate < 0)
    self->renderFlags |= rlFlags_ANTI_ALIAS;
  else
    self->renderFlags &= ~static_cast<UINT32>(rlFlags_ANTI_ALIAS);
}

BOOL SoftRenderDevice::GetUpdateMode(rnRender* self) { return Of(self)->view.updateMode; }

void SoftRenderDevice::InvalRect(rnRender* render, const INT32* bounds) {
  SoftRenderDevice* self = Of(render);
  if (self->view.updateMode <= 0 || !bounds || !self->view.dirtyList) return;
  INT32 whole[4], r[4];
  SoftViewRect(self, whole);
  if (!RectIntersect(bounds, whole, r)) return;
  self->view.dirtyList = RectListAdd(self->view.dirtyList, r);
}

BOOL SoftRenderDevice::BeginUpdate(rnRender* render) {
  SoftRenderDevice* self = Of(render);
  BOOL result = TRUE;
  if (self->view.updateMode > 0) {
    result = SoftDirtyCount(self) > 0;
    INT32 all[4], whole[4];
    RectListBounds(self->view.dirtyList, all);
    SoftViewRect(self, whole);
    // Clamped to the view; an empty list leaves an empty clip box.
    all[0] = std::max(all[0], whole[0]);
    all[1] = std::max(all[1], whole[1]);
    all[2] = std::min(all[2], whole[2]);
    all[3] = std::min(all[3], whole[3]);
    SetClipRect(self, all);
  }
  ClearDisplay(self);
  return result;
}

void SoftRenderDevice::EndUpdate(rnRender* render) {
  SoftRenderDevice* self = Of(render);
  if (self->view.updateMode <= 0) return;
  if (uArray* list = self->view.dirtyList) list->Ops()->Clear(list);
  INT32 whole[4];
  SoftViewRect(self, whole);
  SetClipRect(self, whole);
}

void SoftRenderDevice::ClearDisplay(rnRender* render) {
  SoftRenderDevice* self = Of(render);
  if (self->view.updateMode <= 0) {
    self->Ops()->ClearInfoBuffer(self, &self->infoBuffer);
    INT32 clip[4];
    SoftClipRect(self, clip);
    SoftDrawBackground(self, clip);
    return;
  }
  for (INT32 i = 0; i < SoftDirtyCount(self); ++i) {
    SoftRunTimers(self);
    if (i >= SoftDirtyCount(self)) break;  // a timer may have emptied the list
    INT32 r[4];
    SoftDirtyRect(self, i, r);
    self->Ops()->SetInfoBuffer(self, &self->infoBuffer, r);
    SoftDrawBackground(self, r);
  }
}

void SoftRenderDevice::DisplayRender(rnRender* render, osDevice* device, const INT32* bounds, BOOL displayAll,
                                     BOOL) {
  SoftRenderDevice* self = Of(render);
  rnPort* port = self->framePort;
  if (!port || !bounds) return;
  if (self->view.updateMode < 1 || displayAll) {
    port->vtbl->Blit(port, device, port->bounds, bounds);
    return;
  }
  const INT32 shown[4] = {
      0, 0, static_cast<INT32>(static_cast<UINT32>(bounds[2]) - static_cast<UINT32>(bounds[0])),
      static_cast<INT32>(static_cast<UINT32>(bounds[3]) - static_cast<UINT32>(bounds[1]))};
  for (INT32 i = 0; i < SoftDirtyCount(self); ++i) {
    SoftRunTimers(self);
    if (i >= SoftDirtyCount(self)) break;
    INT32 r[4];
    SoftDirtyRect(self, i, r);
    if (!RectIntersect(r, shown, r)) continue;
    INT32 target[4] = {r[0], r[1], r[2], r[3]};
    const INT32 offset[2] = {bounds[0], bounds[1]};
    RectOffset(target, offset);
    port->vtbl->Blit(port, device, r, target);
  }
}

void SoftRenderDevice::PerformUpdateRender(rnRender* render, void* model, void* parms) {
  SoftRenderDevice* self = Of(render);
  spInstance* host = SoftHost(self);
  cvRender* view = host ? host->GetView() : nullptr;
  if (!view) return;
  auto* args = static_cast<rnRenderArgsView*>(parms);
  auto draw = [&] {
    if (args) {
      GetViewPlanes(self, args->viewPlanes);
      GetViewBounds(self, args->viewBounds);
    }
    view->Ops()->HRenderGeom(view, static_cast<Geometry*>(model), static_cast<RenderArgs*>(parms));
    PerformRender(self);
  };
  if (self->view.updateMode <= 0) {
    if (model) std::memcpy(&self->outlineColor, static_cast<const UINT8*>(model) + kModelWireColorOffset, 4);
    draw();
    return;
  }
  for (INT32 i = 0; i < SoftDirtyCount(self); ++i) {
    INT32 r[4];
    SoftDirtyRect(self, i, r);
    SetClipRect(self, r);
    draw();
  }
}

void SoftRenderDevice::PerformRender(rnRender* render) {
  SoftRenderDevice* self = Of(render);
  SoftRunTimers(self);
  // The frame's lights go at every frame's end, also when no camera turned
  // lights or fog on (else they would pile up frame after frame).
  if (rnLightList* lights = SoftLightList(self)) ClearLightList(lights);
}

void SoftRenderDevice::SetBackImageOffset(rnRender* render, const INT32* offset) {
  if (!offset) return;
  Of(render)->backOffset[0] = offset[0];
  Of(render)->backOffset[1] = offset[1];
}

void SoftRenderDevice::SetBackImage(rnRender* render, void* imageH) {
  SoftRenderDevice* self = Of(render);
  auto* image = static_cast<rnPort*>(imageH);
  if (image) image->vtbl->AddRef(image);
  rnPort* old = self->backImage;
  self->backImage = image;
  if (old) old->vtbl->Release(old);
}

void* SoftRenderDevice::GetBackImage(rnRender* self) { return Of(self)->backImage.get(); }

void SoftRenderDevice::SetBackgroundView(rnRender* render, const fxMat4* headMat, const REAL* scale,
                                         const REAL* center) {
  SoftRenderDevice* self = Of(render);
  rnPort* image = self->backImage;
  if (!image || !headMat || !scale || !center) return;
  const REAL pi = 3.14159265358979f;
  const REAL w = static_cast<REAL>(image->bounds[2]);
  const REAL h = static_cast<REAL>(image->bounds[3]);
  if (!(w > 0) || !(h > 0)) return;
  const REAL vw = self->view.right - self->view.left;
  const REAL vh = self->view.bottom - self->view.top;
  const REAL* m = &headMat->mXX;
  const REAL a = std::clamp(-m[7], -1.0f, 1.0f);
  const REAL p = std::asin(a) * scale[1] + pi;
  const REAL pitch = (m[4] >= 0 ? p : pi - p) * 180.0f / pi + center[1] - 180.0f;
  const REAL b = std::clamp(m[2], -1.0f, 1.0f);
  const REAL y = std::asin(b) * scale[0] + pi;
  const REAL yaw = m[0] >= 0 ? y : pi - y;
  // Integers through the saturating conversion, so that content's NaN and
  // huge angles stay defined; the remainders keep their operand's sign.
  INT32 u = fxRectTruncate(-(yaw * 180.0f / pi) + center[0] - 180.0f - vw * 180.0f / w) % 360;
  if (u < 0) u += 360;
  self->backOffset[0] = fxRectTruncate(static_cast<REAL>(u) * w / 360.0f);
  INT32 v = fxRectTruncate(pitch - vh * 180.0f / h) % 360;
  if (v < 0) v += 360;
  self->backOffset[1] = fxRectTruncate(h * static_cast<REAL>(v) / 360.0f);
}

void SoftRenderDevice::SetBackColor(rnRender* render, const ctColor* theColor) {
  rnPort* port = Of(render)->framePort;
  if (!port || !theColor) return;
  // The port keeps its background pixel in its first reserved word.
  port->reserved1 = static_cast<INT32>(port->vtbl->MapColor(port, theColor));
}

void SoftRenderDevice::SetViewClearBackground(rnRender* self, BOOL on) { Of(self)->clearBackground = on; }

rnBackPort* SoftRenderDevice::EnterBackPort(rnRender* self) {
  return reinterpret_cast<rnBackPort*>(Of(self)->framePort.get());
}

void SoftRenderDevice::ExitBackPort(rnRender*) {}

void SoftRenderDevice::GetDeviceBounds(rnRender* render, INT32* bounds) {
  if (!bounds) return;
  if (rnPort* port = Of(render)->framePort)
    std::memcpy(bounds, port->bounds, sizeof port->bounds);
  else
    std::memset(bounds, 0, 4 * sizeof(INT32));
}

osDevice* SoftRenderDevice::EnterDevice(rnRender* render, osDevice** oldPort, osDevice** oldDevice) {
  // Drawing devices keep no current port here: there is nothing to restore.
  if (oldPort) *oldPort = nullptr;
  if (oldDevice) *oldDevice = nullptr;
  rnPort* port = Of(render)->framePort;
  return port ? port->vtbl->AcquireDrawDevice(port, nullptr, nullptr) : nullptr;
}

void SoftRenderDevice::ExitDevice(rnRender* render, osDevice*, osDevice*) {
  if (rnPort* port = Of(render)->framePort) port->vtbl->ReleaseDrawDevice(port);
}

void SoftRenderDevice::SaveBackPort(rnRender* render, BitmapExporter* exporter) {
  rnPort* port = Of(render)->framePort;
  if (!port || !exporter) return;
  port->vtbl->LockPixels(port);
  if (!port->pixels) return;  // a raise that returned
  exTRY {
    exporter->Ops()->SetPicture(exporter, 32, port->bounds[2], port->bounds[3], port->rowBytes, port->pixels);
    exporter->Ops()->Write(exporter);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  port->vtbl->UnlockPixels(port);
  exPopTry(FALSE);
}

UINT32 SoftRenderDevice::AllocObj(rnRender* render, UINT32 size) {
  SoftRenderDevice* self = Of(render);
  UINT8* buffer = self->objectBuffer;
  if (!buffer) {
    exTHROW(exErrInvalidParam);
    return 0;
  }
  // Sizes come from mesh counts in files: the sum is taken in 64 bits and a
  // buffer beyond the largest block is refused before anything changes.
  const uint64_t rounded = (uint64_t{size} + 3u) & ~uint64_t{3};
  const uint64_t used = static_cast<uint64_t>(self->objectUsed) + rounded;
  if (used > mmMaxBlockSize) {
    exTHROW(exErrInvalidParam);
    return 0;
  }
  const uint64_t have = BlockHeader(buffer)->size;
  if (used > have) {
    self->objectBase = nullptr;
    // Grown by at least half again, so that many small records move the
    // buffer only now and then.
    const uint64_t grown = std::min<uint64_t>(std::max(used, have + have / 2), mmMaxBlockSize);
    Pool* pool = PoolOf(buffer);
    UINT8* moved = static_cast<UINT8*>(pool->vtbl->ResizeBlock(pool, buffer, static_cast<UINT32>(grown)));
    if (!moved) return 0;  // a raise that returned
    self->objectBuffer = moved;
  }
  if (!self->objectBase) self->objectBase = self->objectBuffer;
  const UINT32 offset = static_cast<UINT32>(self->objectUsed);
  self->objectUsed = static_cast<INT32>(used);
  return offset;
}

rnObj* SoftRenderDevice::GetObjPtr(rnRender* render, UINT32 offset) {
  SoftRenderDevice* self = Of(render);
  UINT8* base = self->objectBase;
  if (!base || offset >= static_cast<UINT32>(self->objectUsed)) return nullptr;
  return reinterpret_cast<rnObj*>(base + offset);
}

UINT32 SoftRenderDevice::AllocPolylist(rnRender* render, UINT32 numPolys, UINT32 numVerts,
                                       UINT32 numShadeInfo) {
  SoftRenderDevice* self = Of(render);
  // The header (33 words) and 32 bytes to spare, the positions, shade
  // entries and 25 bytes per triangle; counts come from files, so in 64 bits.
  const uint64_t size =
      (((uint64_t{numVerts} + 7u) & ~uint64_t{7}) + numShadeInfo) * 16u + uint64_t{numPolys} * 25u + 164u;
  if (size > mmMaxBlockSize) {
    exTHROW(exErrInvalidParam);
    return 0;
  }
  const UINT32 offset = AllocObj(self, static_cast<UINT32>(size));
  auto* list = reinterpret_cast<rnPolyList*>(GetObjPtr(self, offset));
  if (!list) return offset;  // a raise that returned
  std::memset(static_cast<void*>(list), 0, sizeof(rnPolyList));
  list->size = static_cast<UINT32>(size);
  list->numPolys = numPolys;
  list->numVerts = numVerts;
  list->numShadeInfo = numShadeInfo;
  return offset;
}

void SoftRenderDevice::BeginSortGroup(rnRender* self) { Of(self)->objectUsed = 0; }

void SoftRenderDevice::EndSortGroup(rnRender* self) { Of(self)->objectUsed = 0; }

void SoftRenderDevice::ResetPolyCount(rnRender* self) { Of(self)->polyCount = 0; }

INT32 SoftRenderDevice::GetPolyCount(rnRender* self) { return Of(self)->polyCount; }

INT32 SoftRenderDevice::GetPixelCount(rnRender*) { return 0; }

void SoftRenderDevice::GetTextureCount(rnRender*, INT32* pNumTextures, INT32* pNumTexturesDumped) {
  if (pNumTextures) *pNumTextures = 0;
  if (pNumTexturesDumped) *pNumTexturesDumped = 0;
}

void SoftRenderDevice::SetRenderFlag(rnRender* render, INT32 flag, BOOL setIt) {
  SoftRenderDevice* self = Of(render);
  if (setIt)
    self->renderFlags |= static_cast<UINT32>(flag);
  else
    self->renderFlags &= ~static_cast<UINT32>(flag);
}

BOOL SoftRenderDevice::GetRenderFlag(rnRender* self, INT32 flag) {
  return (Of(self)->renderFlags & static_cast<UINT32>(flag)) != 0;
}

void SoftRenderDevice::SetRenderStyle(rnRender* self, INT32 style) {
  Of(self)->renderStyle = std::clamp(style, 0, static_cast<INT32>(mdMAT_MAX));
}

void SoftRenderDevice::SetLineColor(rnRender* render, const ctColor* theColor, ctColor* oldColor) {
  SoftRenderDevice* self = Of(render);
  if (oldColor) *oldColor = self->lineColor;
  if (!theColor) return;
  self->lineColor = *theColor;
  if (theColor->alpha == 0 || !self->canAlpha) self->lineColor.alpha = 255;
}

void SoftRenderDevice::SetCanAlpha(rnRender* self, BOOL canAlpha) { Of(self)->canAlpha = canAlpha; }

void SoftRenderDevice::SetBumpScale(rnRender* render, REAL scale) {
  SoftRenderDevice* self = Of(render);
  if (scale == self->bumpScale) return;
  self->bumpScale = scale;
  if (self->infoBuffer.bumpTable)
    BuildBumpTable(reinterpret_cast<INT16*>(self->infoBuffer.bumpTable.get()), scale);
}

void SoftRenderDevice::SetLevelOfDetail(rnRender* render, REAL minPixel, REAL minAngle, REAL minDeflect,
                                        REAL maxLevels) {
  SoftRenderDevice* self = Of(render);
  self->lodMinPixel = minPixel;
  self->lodCosMinAngle = std::cos(minAngle * 3.14159265358979f / 180.0f);
  self->lodMinDeflect = minDeflect;
  self->lodMaxLevels = maxLevels;
}

void SoftRenderDevice::GetLevelOfDetail(rnRender* render, REAL* minPixel, REAL* minAngle, REAL* minDeflect,
                                        REAL* maxLevels) {
  SoftRenderDevice* self = Of(render);
  if (minPixel) *minPixel = self->lodMinPixel;
  if (minAngle) *minAngle = std::acos(self->lodCosMinAngle) * 180.0f / 3.14159265358979f;
  if (minDeflect) *minDeflect = self->lodMinDeflect;
  if (maxLevels) *maxLevels = self->lodMaxLevels;
}

void SoftRenderDevice::SetDeviceOptions(rnRender*, INT32) {}

const SoftRenderDeviceMethods* SoftRenderDevice::Methods() {
  static const SoftRenderDeviceMethods* table = [] {
    SoftRenderDeviceMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.Release = Release;
    m.SetViewProject = SetViewProject;
    m.InvalRect = InvalRect;
    m.SetUpdateMode = SetUpdateMode;
    m.GetUpdateMode = GetUpdateMode;
    m.BeginUpdate = BeginUpdate;
    m.EndUpdate = EndUpdate;
    m.ClearDisplay = ClearDisplay;
    m.DisplayRender = DisplayRender;
    m.SetObjectInfo = SetObjectInfo;
    m.GetObjectInfo = GetObjectInfo;
    m.GetZDepth = GetZDepth;
    m.GetRenderInfo = GetRenderInfo;
    m.ProjectPointNoClip = ProjectPointNoClip;
    m.ProjectVerts = ProjectVerts;
    m.ProjectPoint = ProjectPoint;
    m.ProjectandClipVerts = ProjectandClipVerts;
    m.RenderLine = RenderLine;
    m.RenderCircle = RenderCircle;
    m.RenderPolyList = RenderPolyList;
    m.RenderPolys = RenderPolys;
    m.RenderSprite = RenderSprite;
    m.RenderParticle = RenderParticle;
    m.BeginParticleSystem = BeginParticleSystem;
    m.EndParticleSystem = EndParticleSystem;
    m.GetViewPlanes = GetViewPlanes;
    m.GetViewBounds = GetViewBounds;
    m.GetViewDistance = GetViewDistance;
    m.GetViewOffset = GetViewOffset;
    m.ResetPolyCount = ResetPolyCount;
    m.GetPolyCount = GetPolyCount;
    m.EnterBackPort = EnterBackPort;
    m.ExitBackPort = ExitBackPort;
    m.GetDeviceBounds = GetDeviceBounds;
    m.EnterDevice = EnterDevice;
    m.ExitDevice = ExitDevice;
    m.PerformRender = PerformRender;
    m.UnProjectPoint = UnProjectPoint;
    m.SetBackImageOffset = SetBackImageOffset;
    m.SetBackImage = SetBackImage;
    m.GetBackImage = GetBackImage;
    m.SetBackgroundView = SetBackgroundView;
    m.SetRenderStyle = SetRenderStyle;
    m.SetLineColor = SetLineColor;
    m.SetScreenMode = SetScreenMode;
    m.GetScreenDepth = GetScreenDepth;
    m.GetStretchMode = GetStretchMode;
    m.GetScreenSize = GetScreenSize;
    m.BeginScreenMode = BeginScreenMode;
    m.EndScreenMode = EndScreenMode;
    m.SetRenderFlag = SetRenderFlag;
    m.GetRenderFlag = GetRenderFlag;
    m.SetBackColor = SetBackColor;
    m.GetViewProject = GetViewProject;
    m.Render3Line = Render3Line;
    m.SetViewHither = SetViewHither;
    m.GetViewHither = GetViewHither;
    m.SetViewYon = SetViewYon;
    m.GetViewYon = GetViewYon;
    m.SetViewClearBackground = SetViewClearBackground;
    m.PerformUpdateRender = PerformUpdateRender;
    m.LightObjBind = LightObjBind;
    m.LightViewBind = LightViewBind;
    m.AllocObj = AllocObj;
    m.GetObjPtr = GetObjPtr;
    m.AllocPolylist = AllocPolylist;
    m.BeginSortGroup = BeginSortGroup;
    m.EndSortGroup = EndSortGroup;
    m.GetPixelCount = GetPixelCount;
    m.SetBumpScale = SetBumpScale;
    m.SetCanAlpha = SetCanAlpha;
    m.RenderEdges = RenderEdges;
    m.InitRender = InitRender;
    m.RenderVert = RenderVert;
    m.Render3Bounds = Render3Bounds;
    m.SaveBackPort = SaveBackPort;
    m.RenderBounds = RenderBounds;
    m.RenderAxis = RenderAxis;
    m.SetBackImageTime = SoftSetBackImageTime;
    m.RenderCenter = RenderCenter;
    m.RenderVerts = RenderVerts;
    m.RenderSelectPoly = RenderSelectPoly;
    m.RenderSelectVert = RenderSelectVert;
    m.Render3Axis = Render3Axis;
    m.InitInfoBuffer = InitInfoBuffer;
    m.DisposeInfoBuffer = DisposeInfoBuffer;
    m.SetInfoBuffer = SetInfoBuffer;
    m.ClearInfoBuffer = ClearInfoBuffer;
    m.GetTextureCount = GetTextureCount;
    m.SetLevelOfDetail = SetLevelOfDetail;
    m.LightUpdateMap = LightUpdateMap;
    m.GetLevelOfDetail = GetLevelOfDetail;
    m.BindMap = BindMap;
    m.UnBindMap = UnBindMap;
    m.UnLoadMaps = UnLoadMaps;
    m.ClipProjectLine = ClipProjectLine;
    m.ClipPolygonToView = ClipPolygonToView;
    m.ProjectToScreen = ProjectToScreen;
    m.SetDeviceOptions = SetDeviceOptions;
    return MakeStaticTable(m);
  }();
  return table;
}
