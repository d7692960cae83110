// The render port service: CreatePort and its DIB section, ports that own
// their pixels, ports over a texture map's texels and from a picture file,
// and the window-system service's update flag.
#include "core/render/rnPortSvc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/osWinSvc.h"
#include "core/kernel/spInstance.h"
#include "core/picture/Picture.h"
#include "core/render/GdiDrawDevice.h"
#include "core/texture/rnTexMap.h"
#include "platform/win/LastError.h"

namespace {

rnWindowFlagHook g_windowFlagHook = nullptr;
rnDibDescriptionProbe g_dibDescriptionProbe = nullptr;

constexpr uint32_t kDibNotEnoughMemory = 8;  // ERROR_NOT_ENOUGH_MEMORY

// What CreatePort has made so far, undone in reverse when it fails.
struct rnPortMaking {
  rnPort* port = nullptr;
  rnDibHolder* holder = nullptr;
  BITMAPINFO* info = nullptr;
  HBITMAP dib = 0;  // made and not yet selected into the context
};

void rnPortFreeBlock(void* block) {
  Pool* pool = PoolOf(block);
  pool->vtbl->ReleaseBlock(pool, block);
}

void rnPortUndo(rnPortMaking& m) {
  if (m.info) rnPortFreeBlock(m.info);
  if (m.dib) DeleteObject(m.dib);
  if (m.holder) {
    rnPort::ReleaseDeviceContext(m.holder);  // the context and the drawing device
    rnPortFreeBlock(m.holder);
  }
  if (m.port) rnPortFreeBlock(m.port);
  m = rnPortMaking{};
}

// The sizes of a port's DIB section, worked out in 64 bits: picture and
// texture files bring any width, height and depth.
struct rnDibSizes {
  INT32 rowBytes;
  INT32 imageBytes;  // rowBytes x height
  bool describable;  // positive sizes, 2 or 4 bytes per pixel, within kDibMaxImageBytes
};

rnDibSizes rnPortDibSizes(INT32 width, INT32 height, INT32 bytesPerPixel) {
  rnDibSizes s{0, 0, false};
  if (width <= 0 || height <= 0 || (bytesPerPixel != 2 && bytesPerPixel != 4)) return s;
  const int64_t rowBytes = (static_cast<int64_t>(bytesPerPixel) * width + 3) & ~int64_t{3};
  // The DIB has one row more than the port. Row bytes are bounded first, so
  // the product stays far inside 64 bits.
  if (rowBytes > kDibMaxImageBytes || rowBytes * (static_cast<int64_t>(height) + 1) > kDibMaxImageBytes)
    return s;
  s.rowBytes = static_cast<INT32>(rowBytes);
  s.imageBytes = static_cast<INT32>(rowBytes * height);
  s.describable = true;
  return s;
}

HWND rnPortMessageOwner(spInstance* host) {
  osWinSvc* win = host ? host->GetOsWin() : nullptr;
  return win && win->Ops()->GetFrameWindow ? win->Ops()->GetFrameWindow(win) : 0;
}

// Steps 1 to 7 of CreatePort; what is made is recorded in m, so that the
// caller's frame can undo it.
void rnPortMake(rnPortSvc* self, Pool* pool, const INT32* bounds, INT32 bytesPerPixel, INT32 sourceRowBytes,
                const void* sourcePixels, rnPortMaking& m) {
  spInstance* host = spService::GetInst(self);

  rnPort* port = static_cast<rnPort*>(AllocOrRaise(pool, sizeof(rnPort), kPortTag));
  if (!port) return;
  m.port = port;
  std::memset(static_cast<void*>(port), 0, sizeof(rnPort));
  port->vtbl = rnPort::Methods();
  std::memcpy(port->bounds, bounds, sizeof port->bounds);
  port->bytesPerPixel = bytesPerPixel;

  rnDibHolder* holder = static_cast<rnDibHolder*>(AllocOrRaise(pool, sizeof(rnDibHolder), kDibHolderTag));
  if (!holder) return;
  m.holder = holder;
  std::memset(static_cast<void*>(holder), 0, sizeof(rnDibHolder));
  port->holder = holder;
  holder->dc = CreateCompatibleDC(0);
  if (!holder->dc) {
    exTHROW(exErrNoBackport);
    return;
  }

  holder->device = CreateGdiDrawDevice(pool, holder->dc);
  if (!holder->device) return;
  const INT32 width = bounds[2];
  const INT32 height = bounds[3];
  const rnDibSizes sizes = rnPortDibSizes(width, height, bytesPerPixel);
  port->rowBytes = sizes.rowBytes;

  Pool* hostPool = host->pool;
  auto* info = static_cast<BITMAPINFO*>(AllocOrRaise(hostPool, sizeof(BITMAPINFO), kDibDescriptionTag));
  if (!info) return;
  m.info = info;
  std::memset(info, 0, sizeof(BITMAPINFO));
  BITMAPINFOHEADER& h = info->bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  // Top-down, one row taller than the port.
  h.biHeight = static_cast<INT32>(-(static_cast<int64_t>(height) + 1));
  h.biPlanes = 1;
  h.biBitCount = static_cast<UINT16>(8 * bytesPerPixel);
  h.biCompression = bytesPerPixel == 2 ? BI_RGB : BI_BITFIELDS;
  h.biSizeImage = static_cast<UINT32>(sizes.imageBytes);
  h.biXPelsPerMeter = 400;
  h.biYPelsPerMeter = 400;
  if (bytesPerPixel == 4) {
    info->bmiColors[0] = 0xFF0000;
    info->bmiColors[1] = 0xFF00;
    info->bmiColors[2] = 0xFF;
  }

  // A size that cannot be described (not positive, another depth, beyond
  // the memory limit) fails as the DIB section itself fails for it.
  void* bits = nullptr;
  HBITMAP dib = 0;
  if (g_dibDescriptionProbe) g_dibDescriptionProbe(info);
  if (sizes.describable)
    dib = CreateDIBSection(holder->dc, info, DIB_RGB_COLORS, &bits, 0, 0);
  else
    SetLastError(kDibNotEnoughMemory);
  if (!dib || !bits) {
    if (dib) DeleteObject(dib);
    CHAR text[64];
    std::snprintf(text, sizeof text, "CreateDIBSection errored = 0x%lx",
                  static_cast<unsigned long>(GetLastError()));
    MessageBoxA(rnPortMessageOwner(host), text, "Error", MB_OK);
    exTHROW(exErrNoBackport);
    return;
  }
  m.dib = dib;

  m.info = nullptr;
  rnPortFreeBlock(info);
  UINT8* rows = static_cast<UINT8*>(bits);
  if (sourcePixels && sourceRowBytes > 0) {
    // A source row may be wider than the port's: only what fits is copied.
    const size_t copy = static_cast<size_t>(std::min(sourceRowBytes, sizes.rowBytes));
    const UINT8* source = static_cast<const UINT8*>(sourcePixels);
    for (INT32 y = 0; y < height; ++y)
      std::memcpy(rows + static_cast<size_t>(y) * sizes.rowBytes,
                  source + static_cast<size_t>(y) * static_cast<size_t>(sourceRowBytes), copy);
  } else {
    std::memset(rows, 0, static_cast<size_t>(sizes.imageBytes));
  }

  holder->oldBitmap = SelectObject(holder->dc, dib);
  m.dib = 0;
  holder->bits = rows;
  port->pixels = nullptr;  // LockPixels sets it
}

// The device ports made and live, each with the owner that claimed it
// (null: none yet). Ports are made and released on the engine thread of
// any host of the process, so the record is shared and locked.
std::mutex g_portsMutex;
std::unordered_map<const rnPort*, const void*> g_ports;

void rnPortListMade(const rnPort* port) {
  const std::lock_guard<std::mutex> held(g_portsMutex);
  g_ports[port] = nullptr;
}

}  // namespace

void rnPortClaim(const rnPort* port, const void* owner) {
  const std::lock_guard<std::mutex> held(g_portsMutex);
  const auto it = g_ports.find(port);
  if (it != g_ports.end()) it->second = owner;
}

bool rnPortListed(const rnPort* port, const void* owner) {
  if (!port) return false;
  const std::lock_guard<std::mutex> held(g_portsMutex);
  const auto it = g_ports.find(port);
  return it != g_ports.end() && it->second == owner;
}

void rnPortForget(const rnPort* port, const void* owner) {
  const std::lock_guard<std::mutex> held(g_portsMutex);
  const auto it = g_ports.find(port);
  if (it != g_ports.end() && (!owner || it->second == owner)) g_ports.erase(it);
}

void SetWindowFlagHook(rnWindowFlagHook hook) { g_windowFlagHook = hook; }

void SetDibDescriptionProbe(rnDibDescriptionProbe probe) { g_dibDescriptionProbe = probe; }

rnPort* rnPortSvc::CreatePort(rnPortSvc* self, Pool* pool, const INT32* bounds, INT32 bytesPerPixel,
                              INT32 sourceRowBytes, const void* sourcePixels) {
  if (!bounds) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  rnPortMaking m;
  exTRY {
    rnPortMake(self, pool, bounds, bytesPerPixel, sourceRowBytes, sourcePixels, m);
    exPopTry(FALSE);
  }
  exCATCH {
    rnPortUndo(m);  // no block and no GDI object is left of a port that failed
    exRethrow();
    return nullptr;
  }
  exEND
  if (!m.port || !m.port->holder || !m.port->holder->bits) {  // a raise that returned
    rnPortUndo(m);
    return nullptr;
  }
  rnPortListMade(m.port);
  return m.port;
}

rnPort* rnPortSvc::CreatePortOnBits(rnPortSvc*, spInstance* host, const INT32* bounds, INT32 bytesPerPixel,
                                    INT32 rowBytes, const void* sourcePixels) {
  if (!bounds) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  const int64_t size = static_cast<int64_t>(rowBytes) * bounds[3];
  if (rowBytes <= 0 || bounds[3] <= 0 || size > mmMaxBlockSize) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  Pool* pool = host->pool;
  rnPort* port = nullptr;
  void* pixels = nullptr;
  exTRY {
    port = static_cast<rnPort*>(AllocOrRaise(pool, sizeof(rnPort), kPortTag));
    if (port) pixels = AllocOrRaise(pool, static_cast<UINT32>(size), kPortPixelsTag);
    exPopTry(FALSE);
  }
  exCATCH {
    if (port) rnPortFreeBlock(port);
    exRethrow();
    return nullptr;
  }
  exEND
  if (!port || !pixels) {  // a raise that returned
    if (port) rnPortFreeBlock(port);
    return nullptr;
  }
  std::memset(static_cast<void*>(port), 0, sizeof(rnPort));
  port->vtbl = rnPort::Methods();
  std::memcpy(port->bounds, bounds, sizeof port->bounds);
  port->rowBytes = rowBytes;
  port->bytesPerPixel = bytesPerPixel;
  port->ownPixels = pixels;
  if (sourcePixels) std::memcpy(pixels, sourcePixels, static_cast<size_t>(size));
  return port;
}

rnPort* rnPortSvc::CreatePortForSurface(rnPortSvc*, spInstance* host, rnTexMap* map) {
  // Only plain 16- or 32-bit texels whose rows the map holds can be drawn
  // on; the port keeps the map (and so its texels) alive.
  const INT32 bytesPerPixel = map ? map->txDepth / 8 : 0;
  if (!host || !map || map->txType != txRGB || (map->txDepth != 16 && map->txDepth != 32) ||
      !map->PixelRowsFit(bytesPerPixel)) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  void* texels = rnTexMap::GetDataPtr(map);
  if (!texels) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  auto* port = static_cast<rnPort*>(AllocOrRaise(host->pool, sizeof(rnPort), kPortTag));
  if (!port) return nullptr;
  std::memset(static_cast<void*>(port), 0, sizeof(rnPort));
  port->vtbl = rnPort::Methods();
  port->bounds[2] = map->txWidth;
  port->bounds[3] = map->txHeight;
  port->rowBytes = map->txRowBytes;
  port->bytesPerPixel = bytesPerPixel;
  port->pixels = static_cast<UINT8*>(texels);
  map->vtbl->AddRef(map);
  port->surfaceMap = map;
  return port;
}

rnPort* rnPortSvc::ReadPicturePort(rnPortSvc* self, spInstance* host, const CHAR* fileName) {
  INT32 depth = 0, width = 0, height = 0;
  if (!host || !fileName || !GetPictureFileInfo(host, fileName, &depth, &width, &height)) return nullptr;
  // A top-down BMP reports its height negative; the rows are the same.
  const int64_t rows = height < 0 ? -int64_t{height} : height;
  if (width <= 0 || rows <= 0 || rows > INT32_MAX) return nullptr;
  const INT32 bounds[4] = {0, 0, width, static_cast<INT32>(rows)};
  rnPort* port = self->Ops()->CreatePort(self, host->pool, bounds, 4, 0, nullptr);
  if (!port) return nullptr;
  rnPort::LockPixels(port);
  CHAR work[512] = {};
  const BOOL read =
      port->pixels && ReadPictureFile(host, fileName, port->pixels, width, bounds[3], port->rowBytes, work);
  rnPort::UnlockPixels(port);
  if (!read) {
    port->vtbl->Release(port);
    exSetErrorMessage(fileName);
    exTHROW(exErrFileMissing);
    return nullptr;
  }
  return port;
}

void rnPortSvc::ClearWindowFlag(rnPortSvc*, void* block) {
  spInstance* host = block ? HostOfPool(PoolOf(block)) : nullptr;
  if (host && host->GetOsWin() && g_windowFlagHook) g_windowFlagHook(host, FALSE);
}

void rnPortSvc::SetWindowFlag(rnPortSvc* self, INT32 /*screenMode: the flag does not depend on it*/) {
  spInstance* host = GetInst(self);
  if (host && host->GetOsWin() && g_windowFlagHook) g_windowFlagHook(host, TRUE);
}

void rnPortSvc::Unused1(rnPortSvc*) {}

INT32 rnPortSvc::Unused2(rnPortSvc*) { return 0; }

const rnPortSvcMethods* rnPortSvc::Methods() {
  static const rnPortSvcMethods* table = [] {
    rnPortSvcMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.CreatePort = CreatePort;
    m.CreatePortOnBits = CreatePortOnBits;
    m.ClearWindowFlag = ClearWindowFlag;
    m.SetWindowFlag = SetWindowFlag;
    m.Unused1 = Unused1;
    m.Unused2 = Unused2;
    m.CreatePortForSurface = CreatePortForSurface;
    m.ReadPicturePort = ReadPicturePort;
    return MakeStaticTable(m);
  }();
  return table;
}

INT32 CreateRnPortSvc(spInstance* host, void** out) {
  spService* svc = NewService(host, sizeof(rnPortSvc), rnPortSvc::Methods());  // one reference
  if (!svc) return -1;
  *out = svc;
  return 0;
}
