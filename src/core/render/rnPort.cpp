// The pixel port's own operations: reference counting through its block,
// the lock, filling and clearing its pixels, GDI lines and blits through the
// DIB holder's device context, and letting go of that context.
#include "core/render/rnPort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxRect.h"
#include "core/math/fxRoutines.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/RowFill.h"
#include "core/render/rnPortSvc.h"

namespace {

// hi - lo as a 32-bit word, wrapping as the engine's arithmetic does.
INT32 rnPortSpan(INT32 lo, INT32 hi) {
  return static_cast<INT32>(static_cast<UINT32>(hi) - static_cast<UINT32>(lo));
}

// The system-information record of the host that owns the port's pool, or
// the process's when the pool has none.
const spSysInfo* rnPortSysInfo(const rnPort* port) {
  spInstance* host = HostOfPool(PoolOf(port));
  const spSysInfo* info = host ? host->GetSysInfo() : nullptr;
  return info ? info : GetProcessSysInfo();
}

bool rnPortFitsGdiCoordinate(INT32 v) { return v >= -32768 && v <= 32767; }

}  // namespace

HRESULT rnPort::QueryInterface(rnPort* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, AddRef);
}

UINT32 rnPort::AddRef(rnPort* self) {
  Pool* pool = PoolOf(self);
  return pool->vtbl->AddRefBlock(pool, self);
}

UINT32 rnPort::Release(rnPort* self) {
  Pool* pool = PoolOf(self);
  if (BlockHeader(self)->refCount == 1) {
    rnPortForget(self, nullptr);
    if (rnDibHolder* holder = self->holder) {
      self->holder = nullptr;
      ReleaseDeviceContext(holder);
      Pool* holderPool = PoolOf(holder);
      holderPool->vtbl->ReleaseBlock(holderPool, holder);
    }
    if (void* own = self->ownPixels) {
      self->ownPixels = nullptr;
      Pool* ownPool = PoolOf(own);
      ownPool->vtbl->ReleaseBlock(ownPool, own);
    }
    if (spHandle* map = self->surfaceMap) {
      self->surfaceMap = nullptr;
      map->vtbl->Release(map);
    }
    self->pixels = nullptr;
  }
  return pool->vtbl->ReleaseBlock(pool, self);
}

void rnPort::ReleaseDeviceContext(rnDibHolder* holder) {
  if (HDC dc = holder->dc) {
    // Selecting the previous bitmap back answers the DIB section.
    if (HGDIOBJ dib = SelectObject(dc, holder->oldBitmap)) DeleteObject(dib);
    // Stock objects are never deleted, so whatever they replace may be.
    DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
    DeleteObject(SelectObject(dc, GetStockObject(WHITE_BRUSH)));
    DeleteObject(SelectObject(dc, GetStockObject(SYSTEM_FONT)));
    DeleteDC(dc);
    holder->dc = 0;
  }
  holder->oldBitmap = 0;
  holder->bits = nullptr;
  if (osDevice* device = holder->device) {
    holder->device = nullptr;
    device->vtbl->Release(device);
  }
  holder->lockCount = 0;
}

void rnPort::Blit(rnPort* self, osDevice* device, const INT32* source, const INT32* target) {
  rnDibHolder* holder = self->holder;
  if (!device || !device->dc || !holder || !holder->dc || !source || !target) return;
  StretchBlt(device->dc, target[0], target[1], rnPortSpan(target[0], target[2]),
             rnPortSpan(target[1], target[3]), holder->dc, source[0], source[1],
             rnPortSpan(source[0], source[2]), rnPortSpan(source[1], source[3]), SRCCOPY);
}

void rnPort::FillRect(rnPort* self, UINT32 color, const INT32* rect) {
  LockPixels(self);
  UINT8* pixels = self->pixels;  // null when the lock raised and that raise returned
  INT32 clip[4];
  // Bounds are also kept within the pixel area (0, 0, right, bottom): a port
  // whose left or top lies below 0 must not reach in front of its first row.
  const INT32 area[4] = {0, 0, self->bounds[2], self->bounds[3]};
  if (pixels && rect && RectIntersect(rect, self->bounds, clip) && RectIntersect(clip, area, clip)) {
    const size_t width = static_cast<size_t>(clip[2] - clip[0]);
    for (INT32 y = clip[1]; y < clip[3]; ++y) {
      UINT8* row = pixels + static_cast<int64_t>(y) * self->rowBytes;
      if (self->bytesPerPixel == 4) {
        FillRow(reinterpret_cast<UINT32*>(row) + clip[0], width, color);
      } else if (self->bytesPerPixel == 2) {
        std::fill_n(reinterpret_cast<UINT16*>(row) + clip[0], width, static_cast<UINT16>(color));
      }
    }
  }
  UnlockPixels(self);
}

void rnPort::Clear(rnPort* self) {
  LockPixels(self);
  if (UINT8* pixels = self->pixels; pixels && self->rowBytes > 0 && self->bounds[3] > 0)
    fxRoutines.fill(pixels, 0, static_cast<size_t>(self->rowBytes) * static_cast<size_t>(self->bounds[3]));
  UnlockPixels(self);
}

osDevice* rnPort::GetDrawDevice(rnPort* self) {
  rnDibHolder* holder = self->holder;
  return holder ? holder->device.get() : nullptr;
}

void rnPort::DrawLine(rnPort* self, const INT32* from, const INT32* to, const ctColor* color) {
  rnDibHolder* holder = self->holder;
  if (!holder || !holder->dc || !from || !to || !color) return;
  // GDI of the Windows 95 family takes 16-bit coordinates: a line beyond
  // them is not drawn there.
  const INT32 os = rnPortSysInfo(self)->os;
  if ((os == spOSWin95 || os == spOSWin98) &&
      !(rnPortFitsGdiCoordinate(from[0]) && rnPortFitsGdiCoordinate(from[1]) &&
        rnPortFitsGdiCoordinate(to[0]) && rnPortFitsGdiCoordinate(to[1])))
    return;
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(color->red, color->green, color->blue));
  if (!pen) return;
  // The pen is selected for this line only and deleted after it, so lines
  // leave no GDI objects behind.
  HGDIOBJ previous = SelectObject(holder->dc, pen);
  MoveToEx(holder->dc, from[0], from[1], nullptr);
  LineTo(holder->dc, to[0], to[1]);
  SelectObject(holder->dc, previous);
  DeleteObject(pen);
}

void rnPort::LockPixels(rnPort* self) {
  if (self->ownPixels) {
    self->pixels = static_cast<UINT8*>(self->ownPixels.get());
    return;
  }
  rnDibHolder* holder = self->holder;
  if (holder && holder->dc) {
    ++holder->lockCount;
    self->pixels = holder->bits;
    return;
  }
  if (!self->pixels) exTHROW(exErrInvalidParam);
}

// The lock count is never lowered here: only releasing the device context
// sets it to 0 again, so a port with a DIB section keeps its pixel pointer
// from its first lock on. Callers rely on that.
void rnPort::UnlockPixels(rnPort* self) {
  if (self->ownPixels) return;
  rnDibHolder* holder = self->holder;
  if (holder && holder->dc) {
    if (holder->lockCount <= 0) self->pixels = nullptr;
    return;
  }
  if (!self->pixels) exTHROW(exErrInvalidParam);
}

osDevice* rnPort::AcquireDrawDevice(rnPort* self, INT32* x, INT32* y) {
  if (x) *x = 0;
  if (y) *y = 0;
  osDevice* device = GetDrawDevice(self);
  if (device) device->vtbl->AddRef(device);
  return device;
}

void rnPort::ReleaseDrawDevice(rnPort* self) {
  if (osDevice* device = GetDrawDevice(self)) device->vtbl->Release(device);
}

const rnPortMethods* rnPort::Methods() {
  static const rnPortMethods* table = [] {
    rnPortMethods m{};
    m.QueryInterface = QueryInterface;
    m.AddRef = AddRef;
    m.Release = Release;
    m.Blit = Blit;
    m.FillRect = FillRect;
    m.Clear = Clear;
    m.GetDrawDevice = GetDrawDevice;
    m.DrawLine = DrawLine;
    m.LockPixels = LockPixels;
    m.UnlockPixels = UnlockPixels;
    m.AcquireDrawDevice = AcquireDrawDevice;
    m.ReleaseDrawDevice = ReleaseDrawDevice;
    m.Duplicate = Duplicate;
    m.GetPixel = GetPixel;
    m.CopyTiled = CopyTiled;
    m.CopyRect = CopyRect;
    m.CopyRectTransparent = CopyRectTransparent;
    m.MapColor = MapColor;
    m.BlendRect = BlendRect;
    m.HalveRect = HalveRect;
    return MakeStaticTable(m);
  }();
  return table;
}
