// The memory manager (service 2): owns the heap of segments in which every
// engine block lives, pool 0 (the host's scratch pool) and the pool table.
// The block routines are in mmHeap.h, the pool record in Pool.h.
#pragma once

#include "core/kernel/piCom.h"

struct spInstance;
struct mmSys;
struct mmHeap;
struct Pool;
struct KepFile;
struct fiFile;
struct fiRequest;
struct uArray;
struct EnumArgs;

constexpr INT32 mmPoolTableMinEntries = 256;  // the table never has fewer entries
constexpr INT32 mmPoolTableGrowth = 16;       // entries added when every entry is taken

struct mmSysMethods {
  HRESULT (*QueryInterface)(mmSys* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(mmSys* self);
  UINT32 (*Release)(mmSys* self);
  BOOL (*Init)(mmSys* self, spInstance* host);
  void (*GrowPoolTable)(mmSys* self, INT32 n);
  void (*Unused1)(mmSys* self);
  UINT32 (*GetHeapSize)(mmSys* self);
  UINT32 (*GetFreeBytes)(mmSys* self);
  BOOL (*FreeMemory)(mmSys* self, UINT32 n);
  Pool* (*NewPool)(mmSys* self);
  Pool* (*LoadPool)(mmSys* self, fiFile* stream, const UINT8** source, UINT32 size, uArray** bindList);
  void (*AllocLoadedPool)(mmSys* self, fiRequest* request, void* header);
  INT32 (*QueuePoolLoad)(mmSys* self, fiRequest* request);
  Pool* (*FindPool)(mmSys* self, KepFile* file, UINT32 chunkId);
  void (*UnloadPools)(mmSys* self, KepFile* file);
  void (*Unused2)(mmSys* self);
  BOOL (*EnumObjects)(mmSys* self, EnumArgs* args);
  UINT32 (*Checksum)(mmSys* self, const void* buffer, UINT32 n);
  void (*SetBlockTag)(mmSys* self, void* data, UINT32 tag);
};
static_assert(sizeof(mmSysMethods) == 19 * 8);
SP_SLOT_LIST(mmSysMethods, spNoSlots, QueryInterface, AddRef, Release, Init, GrowPoolTable, Unused1,
             GetHeapSize, GetFreeBytes, FreeMemory, NewPool, LoadPool, AllocLoadedPool, QueuePoolLoad,
             FindPool, UnloadPools, Unused2, EnumObjects, Checksum, SetBlockTag);

// Allocated from the ordinary low heap.
struct mmSys {
  ptr32<const mmSysMethods> vtbl;
  ptr32<spInstance> host;
  UINT32 refCount;
  ptr32<mmHeap> heap;
  ptr32<Pool> pool0;             // the default pool: the host's scratch pool
  ptr32<ptr32<Pool>> poolTable;  // a block of pool pointers; entry 0 is never used
  INT32 poolTableCapacity;       // entries

  // Operations in slot order. Pool image loading is the pool loader's
  // (PoolLoad.cpp, PoolAsync.cpp).
  static HRESULT QueryInterface(mmSys* self, const GUID* iid, void** out);
  static UINT32 AddRef(mmSys* self);
  static UINT32 Release(mmSys* self);
  static BOOL Init(mmSys* self, spInstance* host);
  static void GrowPoolTable(mmSys* self, INT32 n);
  static void Unused1(mmSys* self);
  static UINT32 GetHeapSize(mmSys* self);
  static UINT32 GetFreeBytes(mmSys* self);
  static BOOL FreeMemory(mmSys* self, UINT32 n);
  static Pool* NewPool(mmSys* self);
  // Reads an image from the stream, or from *source (advanced; it must hold
  // the whole image) when there is no stream: header first when size is 0,
  // else size bytes from the version word. Answers the pool with refCount 1
  // and, when bindList is given, the bind list. Errors: 7 short read (and a
  // bad version read whole), 12 a bad version read header first, a size out
  // of range, a checksum or anything of the image that does not bind, 22 a
  // class that is missing, 1 memory. A failing load leaves no block behind.
  static Pool* LoadPool(mmSys* self, fiFile* stream, const UINT8** source, UINT32 size, uArray** bindList);
  static void AllocLoadedPool(mmSys* self, fiRequest* request, void* header);
  static INT32 QueuePoolLoad(mmSys* self, fiRequest* request);
  static Pool* FindPool(mmSys* self, KepFile* file, UINT32 chunkId);
  static void UnloadPools(mmSys* self, KepFile* file);
  static void Unused2(mmSys* self);
  static BOOL EnumObjects(mmSys* self, EnumArgs* args);
  static UINT32 Checksum(mmSys* self, const void* buffer, UINT32 n);
  static void SetBlockTag(mmSys* self, void* data, UINT32 tag);

  // A free pool-table index (from 1; else the entry of a pool that only the
  // table holds, released for it; else the first of 16 new entries). Raises
  // 1 when the table cannot grow.
  static INT32 AllocPoolId(mmSys* self);

  static const mmSysMethods* Methods();
};
static_assert(sizeof(mmSys) == 28);

// The factory of service 2: makes the manager, adds a reference and
// initialises it; -1 (nothing kept) when that fails.
INT32 CreateMmSys(spInstance* host, void** out);
