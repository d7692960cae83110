// The pool record: a 72-byte 'Pool' block (a method table, then the 68-byte
// header that a saved pool image begins with) naming the set of blocks whose
// header names it as owner. Here: its layout, reference counting, its blocks'
// operations, its destruction, and its roots and bind-list entries as blocks die.
#pragma once

#include "core/kernel/piCom.h"

struct Pool;
struct mmSys;
struct spInstance;
struct mmHeap;
struct KepFile;
struct fiFile;
struct uArray;
struct spHandle;
struct spHandleSvc;
struct StrTable;
struct spObjRefTable;
struct ModelArray;
struct scSymbol;
struct MarkArgs;

constexpr UINT32 kPoolVersion = 224;         // format version of new pools
constexpr UINT32 kPoolTag = FourCC("Pool");  // allocation tag of pool records and images
constexpr UINT32 kStrTag = FourCC("Str ");   // allocation tag of texts kept in blocks
constexpr UINT32 kPoolRecordSize = 72;       // method table + 68-byte header
constexpr UINT32 kPoolImageHeader = 68;      // an image's header: the record without its method word
constexpr UINT32 kPoolMinVersion = 221;      // the oldest format version a load accepts
constexpr INT32 kPoolBindRoom = 1024;        // bind-list elements made room for at once

// Whether an image of that format version loads (221 to 224).
bool PoolVersionLoads(UINT32 version);
// Whether n can be the length of an image (its totalSize): at least the
// header, a multiple of 4, and small enough for a block of n + 4 bytes.
bool PoolImageSizeFits(UINT32 n);
// Bytes a stored image may carry after its end. Writers of the format store
// totalSize + 4 bytes from the version word, so the last 4 are whatever lay
// behind the image: outside it and its checksum. Ours writes totalSize.
constexpr UINT32 kPoolImageTrail = 4;
// The one rule for a stored or read length against an image's totalSize:
// the length of the image that `stored` bytes hold, which is totalSize when
// they are the image alone or the image and kPoolImageTrail bytes more; 0
// when they are anything else or totalSize cannot be an image's length.
UINT32 PoolImageLength(UINT32 totalSize, UINT32 stored);

// A block of the pool, raising 1 when the pool answers none (a raise that
// returned leaves the answer null).
void* AllocOrRaise(Pool* pool, UINT32 size, UINT32 tag);

// The host a pool's memory manager serves, or null (no pool, no manager).
spInstance* HostOfPool(const Pool* pool);
// The handle service of that host, or null.
spHandleSvc* HandleSvcOf(const Pool* pool);

// Called with a pool whose destruction begins, before any block of it is
// freed (its blocks die whatever their counts): a service that reads blocks
// of pools on another thread lets go of those in this pool. A hook is added
// once (again: nothing changes) and stays for the process; at most 4.
typedef void (*PoolDestroyHook)(Pool* pool);
void AddPoolDestroyHook(PoolDestroyHook hook);

// Pool flags (header word 5).
enum PoolFlags : UINT32 {
  poolfLoading = 0x01,     // an image is being loaded or bound
  poolfChanged = 0x02,     // an object was edited or lost a pointer into a destroyed pool
  poolfStreamMark = 0x04,  // being written for a stream mark
  poolfKept = 0x10,        // the only bit an image keeps
  poolfNoSymbols = 0x20,   // the symbol-table root is void
  poolfUnloading = 0x40,   // its file is unloading it
};

struct PoolMethods {
  HRESULT (*QueryInterface)(Pool* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(Pool* self);
  UINT32 (*Release)(Pool* self);
  UINT32 (*CollectObjects)(Pool* self, uArray** bindList, BOOL onlyMarked);
  void (*OrderBinds)(Pool* self, uArray* bindList);
  void (*SavePool)(Pool* self, uArray* bindList, fiFile* stream);
  UINT32 (*GetImageSize)(Pool* self);
  UINT32 (*GetFootprint)(Pool* self);
  void (*Mark)(Pool* self, MarkArgs* args);
  void (*ClearMarks)(Pool* self);
  void (*Loaded)(Pool* self, INT32 flag);
  void* (*Alloc)(Pool* self, UINT32 size, UINT32 tag);
  UINT32 (*AddRefBlock)(Pool* self, void* data);
  UINT32 (*ReleaseBlock)(Pool* self, void* data);
  void* (*ResizeBlock)(Pool* self, void* data, UINT32 size);
  void* (*CopyBlock)(Pool* self, void* data, Pool* target);
  void (*LoadObject)(Pool* self, spHandle* object, uArray* bindList);
  UINT32 (*WriteToStream)(Pool* self, fiFile* stream, MarkArgs* args);
  void* (*FindBindValue)(Pool* self, void* key, uArray* list, uArray* values);
};
static_assert(sizeof(PoolMethods) == 19 * 8);
SP_SLOT_LIST(PoolMethods, spNoSlots, QueryInterface, AddRef, Release, CollectObjects, OrderBinds, SavePool,
             GetImageSize, GetFootprint, Mark, ClearMarks, Loaded, Alloc, AddRefBlock, ReleaseBlock,
             ResizeBlock, CopyBlock, LoadObject, WriteToStream, FindBindValue);

struct Pool {
  ptr32<const PoolMethods> vtbl;
  UINT32 version;    // 224 for new pools; 221 to 224 accepted on load
  UINT32 totalSize;  // image bytes after this word (set when saving)
  UINT32 checksum;
  UINT32 imageSize;  // end of the image relative to the record while loading or saving, else 0
  ptr32<mmSys> manager;
  UINT32 flags;     // PoolFlags
  INT32 poolId;     // index in the pool table
  UINT32 refCount;  // 1 when only the table holds it
  UINT32 chunkId;   // chunk id in its package file
  ptr32<mmHeap> heap;
  ptr32<KepFile> file;         // the package file context that owns the pool
  ptr32<uArray> bindList;      // while a loaded image is being bound, else 0
  ptr32<StrTable> root0;       // string table
  ptr32<spObjRefTable> root1;  // object reference table
  ptr32<ModelArray> root2;     // model array
  ptr32<scSymbol> root3;       // symbol table
  ptr32<void> root4;

  // Operations in slot order. Marking, collecting, ordering and saving are
  // the pool image code's (PoolImage.cpp), loading objects the loader's
  // (PoolLoad.cpp).
  static HRESULT QueryInterface(Pool* self, const GUID* iid, void** out);
  static UINT32 AddRef(Pool* self);
  static UINT32 Release(Pool* self);
  // Builds the bind list (4-byte block addresses; it may move) and answers
  // the saved size, which also becomes totalSize: 68 + Σ (20 + padded size).
  static UINT32 CollectObjects(Pool* self, uArray** bindList, BOOL onlyMarked);
  static void OrderBinds(Pool* self, uArray* bindList);
  // Writes the image of the ordered bind list's blocks; raises 6 through
  // the stream when the write fails. Nothing is written when a Save raises.
  static void SavePool(Pool* self, uArray* bindList, fiFile* stream);
  static UINT32 GetImageSize(Pool* self);
  static UINT32 GetFootprint(Pool* self);
  static void Mark(Pool* self, MarkArgs* args);
  static void ClearMarks(Pool* self);
  static void Loaded(Pool* self, INT32 flag);
  static void* Alloc(Pool* self, UINT32 size, UINT32 tag);
  static UINT32 AddRefBlock(Pool* self, void* data);
  static UINT32 ReleaseBlock(Pool* self, void* data);
  static void* ResizeBlock(Pool* self, void* data, UINT32 size);
  static void* CopyBlock(Pool* self, void* data, Pool* target);
  static void LoadObject(Pool* self, spHandle* object, uArray* bindList);
  static UINT32 WriteToStream(Pool* self, fiFile* stream, MarkArgs* args);
  static void* FindBindValue(Pool* self, void* key, uArray* list, uArray* values);

  // Binds a loaded image of n bytes (from the version word) that sits in
  // the pool's block behind the record (bytes read after it, a stored
  // image's trailing 4, become the block's spare room first): splits it
  // into blocks of the heap, binds classes, roots and pointers, and answers
  // the bind list (8-byte PoolBindEntry elements in the host's pool). Every
  // size, position and index of the image is checked before it is used,
  // and the bound pool as a whole (CheckBound) before it is answered
  // (error 12). On an error every live block owned by the pool is freed and
  // the list released; the caller frees the pool's block and clears its
  // table entry.
  static uArray* BindImage(Pool* self, UINT32 n);
  // The check of a bound pool before anything uses it (BindImage runs it
  // last, with the bind list): model words, reference owners and authoring
  // units name engine objects of the image, a package's url names a text,
  // and the object tree is consistent (every walk over it ends). Raises 12
  // otherwise.
  static void CheckBound(Pool* self, uArray* bindList);

  // What the block routines ask of a block's owning pool: roots that name a
  // block that dies (cleared) or moves (pointed at its new address), and the
  // block's bind-list entry while an image is being bound (cleared).
  static void ClearRoots(Pool* self, const void* data);
  static void ReplaceRoots(Pool* self, const void* from, void* to);
  static void ClearBindEntry(Pool* self, const void* data);

  static const PoolMethods* Methods();
};
static_assert(sizeof(Pool) == kPoolRecordSize);
static_assert(offsetof(Pool, version) == 4);
static_assert(offsetof(Pool, imageSize) == 16);
static_assert(offsetof(Pool, flags) == 24);
static_assert(offsetof(Pool, poolId) == 28);
static_assert(offsetof(Pool, refCount) == 32);
static_assert(offsetof(Pool, bindList) == 48);
static_assert(offsetof(Pool, root0) == 52);
static_assert(offsetof(Pool, root4) == 68);

// Holds one reference on a pool for a scope, without running its
// destruction on the way out. An allocation may make mmSys::FreeMemory
// release every pool that only the table holds; a routine that still reads
// a block of such a pool after allocating (a move, a copy) keeps the pool
// alive this way.
class PoolHold {
 public:
  explicit PoolHold(Pool* pool) : pool_(pool) {
    if (pool_) ++pool_->refCount;
  }
  ~PoolHold() {
    if (pool_) --pool_->refCount;
  }
  PoolHold(const PoolHold&) = delete;
  PoolHold& operator=(const PoolHold&) = delete;

 private:
  Pool* pool_;
};

// An entry of the bind list of a loaded image (8 bytes): the value the
// object's Save returned, and the block's data address.
struct PoolBindEntry {
  INT32 fixup;
  ptr32<void> block;
};
static_assert(sizeof(PoolBindEntry) == 8);

// A block of the pool, or none when the pool cannot give it: the pool's
// raise ("Out of memory") is answered here and reaches no caller. Sizes
// come in 64 bits so a product of counts from a file is checked whole.
void* PoolAllocOrNone(Pool* pool, uint64_t size, UINT32 tag);
