// Package: one chunk of a package file. It holds the chunk's pool while
// loaded, lists the pool's models with reference and attach counts, attaches
// them to a world and detaches them, and loads its chunk on demand through
// the package file's preload machinery, telling every object that waits for
// the load when it completes (PendingPreload requests).
#pragma once

#include "core/files/KepFile.h"
#include "core/kernel/Pool.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"

struct Package;
struct PendingPreload;
struct Document;

// A chunk id in the package file (12-bit values 1 to 4095 in a 32-bit word).
typedef UINT32 ChunkID;

// The package's flags (pkgFlags).
enum PkgFlagEnum : UINT32 {
  depfObsolete = 1,
  pkgfStream = 2,
  pkgfRealAudio = 4,
  pkgfCache = 8,
  pkgfMain = 16,
  pkgfComponent = 64,
};

// A raw-data pool (a file read whole, not a pool image) keeps its bytes in
// root 3, where others keep their symbol table; the flag says that root is
// no symbol table.
constexpr UINT32 kPoolRawData = poolfNoSymbols;

// A pending preload request (tag 'ASYN', a block of the host instance's
// pool): a copy of the 156-byte request, then the waiter, and the URL text
// and its second copy, each zero-terminated, inside the same block (168 bytes
// plus the texts). The request is the block's first field, so the request
// that the file code hands back is the PendingPreload.
struct PendingPreload {
  oftPreloadRec request;
  ptr32<spHandle> notifyObj;   // receives OnPreload when the load ends, or null
  ptr32<void> notifyData;      // the 32-bit value handed back to it
  ptr32<PendingPreload> next;  // the next pending request of the package
  CHAR* Texts() { return reinterpret_cast<CHAR*>(this + 1); }
};
static_assert(sizeof(PendingPreload) == 168);

constexpr UINT32 kPendingPreloadTag = FourCC("ASYN");

// Package's operations after the 44 of Object, in slot order (68 in all).
struct PackageMethods : ObjectMethods {
  Pool* (*LoadChunk)(Package* self);
  void (*UnloadChunk)(Package* self);
  BOOL(*PreloadChunk)
  (Package* self, spHandle* notifyObj, void* data, UINT32 preloadFlags, PendingPreload** prequest);
  BOOL(*PreloadURL)
  (Package* self, const CHAR* url, spHandle* notifyObj, void* data, UINT32 preloadFlags,
   PendingPreload** prequest);
  void (*AddModel)(Package* self, spHandle* hModel);
  void (*AddRefModel)(Package* self, spHandle* hModel);
  spHandle* (*CopyModel)(Package* self, spHandle* hModel);
  void (*ReleaseModel)(Package* self, spHandle* hModel);
  void (*AttachModel)(Package* self, spHandle* hModel, Object* hWorld);
  void (*DetachModel)(Package* self, spHandle* hModel);
  spHandle* (*FindModel)(Package* self, spClass* itsClass, const CHAR* name);
  BOOL (*FindDependency)(Package* self, Package* hDependency);
  uArray* (*MakeDependencies)(Package* self);
  UINT32 (*NumDependencies)(Package* self);
  void (*AddDependency)(Package* self, Package* other);
  void (*RemoveDependency)(Package* self, Package* other);
  UINT32 (*GetPoolSize)(Package* self);
  void (*DisposeData)(Package* self);
  PkgModel* (*GetModelElemPtr)(Package* self, spHandle* hModel);
  CHAR* (*GetURL)(Package* self);
  void (*AbortPreload)(Package* self, spHandle* notifyObj, void* data);
  spHandle* (*GetBlPackage)(Package* self);
  void* (*GetRawData)(Package* self);
  PendingPreload* (*PreloadEx)(Package* self, oftPreloadRec* parms, spHandle* notifyObj,
                               spCallbackHandle notifyProc, void* notifyData);
};
constexpr INT32 methNumPackage = 68;
static_assert(sizeof(PackageMethods) == methNumPackage * 8);
SP_SLOT_LIST(PackageMethods, ObjectMethods, LoadChunk, UnloadChunk, PreloadChunk, PreloadURL, AddModel,
             AddRefModel, CopyModel, ReleaseModel, AttachModel, DetachModel, FindModel, FindDependency,
             MakeDependencies, NumDependencies, AddDependency, RemoveDependency, GetPoolSize, DisposeData,
             GetModelElemPtr, GetURL, AbortPreload, GetBlPackage, GetRawData, PreloadEx);

// The package (60 bytes).
struct Package : Object {
  ChunkID chunk;                         // the chunk id in the package file
  ptr32<Pool> pool;                      // the loaded pool, null while not loaded
  ptr32<CHAR> url;                       // 'Str ' block of the package's pool: the last preload URL
  UINT32 pkgFlags;                       // PkgFlagEnum
  ptr32<PendingPreload> pendingRequest;  // the first pending request (the one in flight)

  const PackageMethods* Ops() const { return static_cast<const PackageMethods*>(vtbl.get()); }

  // Flag and field accessors.
  UINT32 GetPkgFlag(UINT32 flag) const { return pkgFlags & flag; }
  void SetPkgFlag(UINT32 flag) { pkgFlags |= flag; }
  void ResetPkgFlag(UINT32 flag) { pkgFlags &= ~flag; }
  BOOL IsStream() const { return GetPkgFlag(pkgfStream) != 0; }
  void SetStream() { SetPkgFlag(pkgfStream); }
  void ResetStream() { ResetPkgFlag(pkgfStream); }
  BOOL IsRealAudio() const { return GetPkgFlag(pkgfRealAudio) != 0; }
  void SetRealAudio() { SetPkgFlag(pkgfRealAudio); }
  void ResetRealAudio() { ResetPkgFlag(pkgfRealAudio); }
  BOOL IsCache() const { return GetPkgFlag(pkgfCache) != 0; }
  void SetCache() { SetPkgFlag(pkgfCache); }
  void ResetCache() { ResetPkgFlag(pkgfCache); }
  BOOL IsMain() const { return GetPkgFlag(pkgfMain) != 0; }
  void SetMain() { SetPkgFlag(pkgfMain); }
  void ResetMain() { ResetPkgFlag(pkgfMain); }
  BOOL IsComponent() const { return GetPkgFlag(pkgfComponent) != 0; }
  void SetComponent() { SetPkgFlag(pkgfComponent); }
  void ResetComponent() { ResetPkgFlag(pkgfComponent); }
  ChunkID GetChunk() const { return chunk; }
  void SetChunk(ChunkID id) { chunk = id; }
  Pool* GetPool() const { return pool; }
  void SetPool(Pool* p) { pool = p; }
  PendingPreload* GetPendingRequest() const { return pendingRequest; }

  // The pool's ModelArray (root 2), null without a pool.
  static ModelArray* GetModelArray(Package* self);
  // Adds a reference to the loaded pool that the package holds as its own
  // (what a satisfied preload adds); nothing without a pool.
  static void AddRefPool(Package* self);
  // Frees every pending request; pendingRequest becomes null.
  static void DeletePendingRequests(Package* self);
  // The completion routine that PreloadEx puts into its requests (an
  // oftPreloadCallback): OnPreload with no package, the succeeded bit of the
  // request's status, the request and its stream object.
  static INT32 PreloadDone(oftPreloadRec* request);
  static spCallbackHandle PreloadDoneHandle();

  // Replaced operations of Object.
  static void Dispose(spHandle* self);
  static void Mark(spHandle* self, MarkArgs* args);
  static void OnPreload(spHandle* self, Package* package, BOOL success, void* args, fiFile* stream);

  // Operations in slot order.
  static Pool* LoadChunk(Package* self);
  static void UnloadChunk(Package* self);
  static BOOL PreloadChunk(Package* self, spHandle* notifyObj, void* data, UINT32 preloadFlags,
                           PendingPreload** prequest);
  static BOOL PreloadURL(Package* self, const CHAR* url, spHandle* notifyObj, void* data, UINT32 preloadFlags,
                         PendingPreload** prequest);
  static void AddModel(Package* self, spHandle* hModel);
  static void AddRefModel(Package* self, spHandle* hModel);
  static spHandle* CopyModel(Package* self, spHandle* hModel);
  static void ReleaseModel(Package* self, spHandle* hModel);
  static void AttachModel(Package* self, spHandle* hModel, Object* hWorld);
  static void DetachModel(Package* self, spHandle* hModel);
  static spHandle* FindModel(Package* self, spClass* itsClass, const CHAR* name);
  static BOOL FindDependency(Package* self, Package* hDependency);
  static uArray* MakeDependencies(Package* self);
  static UINT32 NumDependencies(Package* self);
  static void AddDependency(Package* self, Package* other);
  static void RemoveDependency(Package* self, Package* other);
  static UINT32 GetPoolSize(Package* self);
  static void DisposeData(Package* self);
  static PkgModel* GetModelElemPtr(Package* self, spHandle* hModel);
  static CHAR* GetURL(Package* self);
  static void AbortPreload(Package* self, spHandle* notifyObj, void* data);
  static spHandle* GetBlPackage(Package* self);
  static void* GetRawData(Package* self);
  static PendingPreload* PreloadEx(Package* self, oftPreloadRec* parms, spHandle* notifyObj,
                                   spCallbackHandle notifyProc, void* notifyData);

  static const PackageMethods* Methods();
};
static_assert(sizeof(Package) == 60);

// The descriptor of Package ({2EF227B5-11AA-11D2-BA3A-0060081AEDA8}, 60
// bytes, super Object), built on first use.
spClass* PackageClass();
