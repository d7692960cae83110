// The render port service (service 14): makes pixel ports with a DIB section
// selected into a memory device context, and ports that own their pixel
// memory; it also clears and sets the window-system service's update flag.
// The window-system service keeps that flag in the application's window
// framework, so the application installs a hook that reaches it.
#pragma once

#include "core/kernel/spService.h"
#include "core/render/rnPort.h"

struct rnPortSvc;
struct rnTexMap;

// Receives the update flag of a host's window-system service: set TRUE or
// cleared (FALSE). Installed by the application (null: none).
typedef void (*rnWindowFlagHook)(spInstance* host, BOOL set);
void SetWindowFlagHook(rnWindowFlagHook hook);

// Tests see the description each CreatePort hands CreateDIBSection (null:
// none).
typedef void (*rnDibDescriptionProbe)(const BITMAPINFO* info);
void SetDibDescriptionProbe(rnDibDescriptionProbe probe);

// The service's record of the device ports it made (CreatePort) and still
// live: a port word read from a block (a texture map's device words, which
// a pool image can fill) is trusted only when the record lists it, for the
// owner it was given to. A port made is listed without an owner until its
// owner claims it; its last release (or its owner's going) takes it off.
void rnPortClaim(const rnPort* port, const void* owner);
bool rnPortListed(const rnPort* port, const void* owner);
// owner null: whoever holds it.
void rnPortForget(const rnPort* port, const void* owner);

// The operations after the 18 of spService, in slot order. Bounds are
// INT32[4] left, top, right, bottom.
struct rnPortSvcMethods : spServiceMethods {
  rnPort* (*CreatePort)(rnPortSvc* self, Pool* pool, const INT32* bounds, INT32 bytesPerPixel,
                        INT32 sourceRowBytes, const void* sourcePixels);
  rnPort* (*CreatePortOnBits)(rnPortSvc* self, spInstance* host, const INT32* bounds, INT32 bytesPerPixel,
                              INT32 rowBytes, const void* sourcePixels);
  void (*ClearWindowFlag)(rnPortSvc* self, void* block);
  void (*SetWindowFlag)(rnPortSvc* self, INT32 screenMode);
  void (*Unused1)(rnPortSvc* self);
  INT32 (*Unused2)(rnPortSvc* self);
  rnPort* (*CreatePortForSurface)(rnPortSvc* self, spInstance* host, rnTexMap* map);
  rnPort* (*ReadPicturePort)(rnPortSvc* self, spInstance* host, const CHAR* fileName);
};
static_assert(sizeof(rnPortSvcMethods) == (spServiceNumMethods + 8) * 8);
SP_SLOT_LIST(rnPortSvcMethods, spServiceMethods, CreatePort, CreatePortOnBits, ClearWindowFlag, SetWindowFlag,
             Unused1, Unused2, CreatePortForSurface, ReadPicturePort);

// The largest pixel memory (rows x row bytes, the DIB's extra row counted)
// a port asks a DIB section for.
constexpr int64_t kDibMaxImageBytes = 0x40000000;

// 12 bytes in the host's pool.
struct rnPortSvc : spService {
  const rnPortSvcMethods* Ops() const { return static_cast<const rnPortSvcMethods*>(vtbl.get()); }

  // A port of pool over a new DIB section: right x bottom pixels of
  // bytesPerPixel bytes, filled from sourcePixels (rows sourceRowBytes
  // apart) or cleared. Raises 14 when the device context or the DIB section
  // cannot be made (the latter after a message box), leaving nothing made.
  static rnPort* CreatePort(rnPortSvc* self, Pool* pool, const INT32* bounds, INT32 bytesPerPixel,
                            INT32 sourceRowBytes, const void* sourcePixels);
  // A port of the host's pool that owns an 'IMAG' block of rowBytes x bottom
  // bytes, copied from sourcePixels when given. Raises 4 for a size that is
  // not positive or exceeds a block.
  static rnPort* CreatePortOnBits(rnPortSvc* self, spInstance* host, const INT32* bounds, INT32 bytesPerPixel,
                                  INT32 rowBytes, const void* sourcePixels);
  // Clears the update flag of the host that owns the block's pool.
  static void ClearWindowFlag(rnPortSvc* self, void* block);
  // Sets this host's update flag. Callers of the window framework pass a
  // screen mode, which the flag does not depend on.
  static void SetWindowFlag(rnPortSvc* self, INT32 screenMode);
  static void Unused1(rnPortSvc* self);
  static INT32 Unused2(rnPortSvc* self);
  // A port of the host's pool over the map's own texels (bounds 0, 0,
  // width, height; the map's row bytes and depth), holding a reference on
  // the map. Raises 4 for a compressed or indexed map, a depth other than 16
  // or 32, or rows beyond what the map holds.
  static rnPort* CreatePortForSurface(rnPortSvc* self, spInstance* host, rnTexMap* map);
  // A 32-bit DIB port of the picture file's pixels; null when the file's
  // size cannot be read. Raises 13 with the file name as the message when
  // its pixels cannot be read (the port made for them is released).
  static rnPort* ReadPicturePort(rnPortSvc* self, spInstance* host, const CHAR* fileName);

  static const rnPortSvcMethods* Methods();
};
static_assert(sizeof(rnPortSvc) == 12);

// The factory of service 14; always succeeds.
INT32 CreateRnPortSvc(spInstance* host, void** out);
