// The low-level allocator (service 0): fixed blocks for the memory manager's
// segments and the error frames, moveable (optionally shareable) handles for
// its other callers. It never raises; callers test for null.
#pragma once

#include "core/kernel/piCom.h"

struct spInstance;
struct mmLow;

typedef UINT32 mmLowHandle;  // a moveable global memory handle

struct mmLowMethods {
  HRESULT (*QueryInterface)(mmLow* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(mmLow* self);
  UINT32 (*Release)(mmLow* self);
  BOOL (*Init)(mmLow* self, spInstance* host);
  void* (*Alloc)(mmLow* self, UINT32 n);
  BOOL (*Free)(mmLow* self, void* block);
  void* (*AllocBlock)(mmLow* self, UINT32 n);
  BOOL (*FreeBlock)(mmLow* self, void* block);
  mmLowHandle (*AllocHandle)(mmLow* self, UINT32 n, BOOL shared);
  BOOL (*FreeHandle)(mmLow* self, mmLowHandle h);
  void* (*Realloc)(mmLow* self, void* block, UINT32 n);
  void* (*LockHandle)(mmLow* self, mmLowHandle h);
  void (*UnlockHandle)(mmLow* self, mmLowHandle h);
  UINT32 (*HandleSize)(mmLow* self, mmLowHandle h);
  UINT32 (*AvailableMemory)(mmLow* self);
};
static_assert(sizeof(mmLowMethods) == 15 * 8);
SP_SLOT_LIST(mmLowMethods, spNoSlots, QueryInterface, AddRef, Release, Init, Alloc, Free, AllocBlock,
             FreeBlock, AllocHandle, FreeHandle, Realloc, LockHandle, UnlockHandle, HandleSize,
             AvailableMemory);

struct mmLow {
  ptr32<const mmLowMethods> vtbl;
  ptr32<spInstance> host;
  UINT32 refCount;
  INT32 liveBlocks;  // fixed blocks handed out and not yet freed

  static HRESULT QueryInterface(mmLow* self, const GUID* iid, void** out);
  static UINT32 AddRef(mmLow* self);
  static UINT32 Release(mmLow* self);
  static BOOL Init(mmLow* self, spInstance* host);
  static void* Alloc(mmLow* self, UINT32 n);
  static BOOL Free(mmLow* self, void* block);
  static void* AllocBlock(mmLow* self, UINT32 n);
  static BOOL FreeBlock(mmLow* self, void* block);
  static mmLowHandle AllocHandle(mmLow* self, UINT32 n, BOOL shared);
  static BOOL FreeHandle(mmLow* self, mmLowHandle h);
  static void* Realloc(mmLow* self, void* block, UINT32 n);
  static void* LockHandle(mmLow* self, mmLowHandle h);
  static void UnlockHandle(mmLow* self, mmLowHandle h);
  static UINT32 HandleSize(mmLow* self, mmLowHandle h);
  static UINT32 AvailableMemory(mmLow* self);

  static const mmLowMethods* Methods();
};

// The factory of service 0.
INT32 CreateMmLow(spInstance* host, void** out);
