// The memory manager's heap: segments from mmLow, each a run of 20-byte
// block headers and their data, with an address-ordered free list per
// segment. The block routines here (allocation, reference drop, free with
// merging, resize, walking) serve mmSys and the pools.
#pragma once

#include <atomic>

#include "core/kernel/piCom.h"

struct Pool;
struct mmSys;
struct mmHeap;

constexpr UINT32 mmBlockMagic = 0xDEAFDEAFu;  // a live or free block
constexpr UINT32 mmFreedWord = 0xBAADBAADu;   // first data word of a freed block
constexpr UINT32 mmMinSegmentSize = 524288;   // bytes, segment header included
constexpr UINT32 mmSegmentOverhead = 40;      // segment header + the first block's header

// The largest block a request may ask for. Sizes come from files, so a size
// near 2^32 would wrap the padding and the segment arithmetic: anything above
// this limit is refused with error 1 before it is padded.
constexpr UINT32 mmMaxBlockSize = 0x7FFF0000u - mmSegmentOverhead;

// Block flags (header byte 11).
enum mmBlockFlags : UINT8 {
  mmfObject = 0x01,       // engine object: data begins with a method table, tag is the class
  mmfMarked = 0x02,       // marked before a save
  mmfClassCode = 0x04,    // script class code object, created first when a pool loads
  mmfLoading = 0x08,      // its pool image is being bound
  mmfTagReplaced = 0x10,  // mmSys::SetBlockTag replaced the tag
  // An object's temporary state (a block only a temporary pointer field
  // names, made anew at load): a save leaves it out, and no image sets it.
  mmfUnsaved = 0x20,
  // Made for a script (the memory module's New, the string buffers, keyword
  // records and the machine's string copies): the one kind of block a
  // script may free or resize. Run-time only: a save writes the header
  // without it and a load clears it.
  mmfScript = 0x40,
};

// The block header, 20 bytes in front of the data; the same layout is stored
// in pool images. The data is only 4-byte aligned.
struct mmBlockHeader {
  UINT32 magic;      // mmBlockMagic
  UINT32 size;       // requested data bytes (free block: usable bytes)
  UINT16 refCount;   // 0 marks a free block
  UINT8 spareWords;  // unused 4-byte words after the padded data
  UINT8 flags;       // mmBlockFlags
  ptr32<Pool> pool;  // owning pool (free block: next free block)
  UINT32 tag;        // allocation tag or class descriptor (free block: previous free block)
};
static_assert(sizeof(mmBlockHeader) == 20);
static_assert(offsetof(mmBlockHeader, size) == 4);
static_assert(offsetof(mmBlockHeader, refCount) == 8);
static_assert(offsetof(mmBlockHeader, spareWords) == 10);
static_assert(offsetof(mmBlockHeader, flags) == 11);
static_assert(offsetof(mmBlockHeader, pool) == 12);
static_assert(offsetof(mmBlockHeader, tag) == 16);
constexpr UINT32 kBlockHeaderBytes = sizeof(mmBlockHeader);

// A segment: this 20-byte header, then blocks back to back up to size.
struct mmSegment {
  ptr32<mmSegment> next;          // older segment
  ptr32<mmSegment> prev;          // newer segment
  UINT32 size;                    // bytes, header included
  ptr32<mmBlockHeader> freeHead;  // lowest free block; the list is circular in address order
  UINT32 obtainedBy;              // 0 mmLow::Alloc, 1 mmLow::AllocBlock
};
static_assert(sizeof(mmSegment) == 20);

struct mmHeapMethods {
  HRESULT (*QueryInterface)(mmHeap* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(mmHeap* self);
  UINT32 (*Release)(mmHeap* self);
};
static_assert(sizeof(mmHeapMethods) == 3 * 8);
SP_SLOT_LIST(mmHeapMethods, spNoSlots, QueryInterface, AddRef, Release);

// The heap (20 bytes from mmLow).
struct mmHeap {
  ptr32<const mmHeapMethods> vtbl;
  UINT32 refCount;
  ptr32<mmSys> manager;
  UINT32 minSegmentSize;      // mmMinSegmentSize
  ptr32<mmSegment> segments;  // newest first

  static HRESULT QueryInterface(mmHeap* self, const GUID* iid, void** out);
  static UINT32 AddRef(mmHeap* self);
  // At zero every segment returns to mmLow, the manager forgets the heap and
  // its pool table, and the heap itself is freed.
  static UINT32 Release(mmHeap* self);

  static const mmHeapMethods* Methods();
  // A heap with no segments and no references; null when mmLow has no room.
  static mmHeap* Create(mmSys* manager);
};
static_assert(sizeof(mmHeap) == 20);

// Whether p lies in a segment of a memory-manager heap (of any host): one
// look-up in the platform's page table, for code that must tell blocks from
// other memory fast (the script machine's call checks). Page-exact: the
// bytes in front of a segment's header on its first page count as inside.
inline bool InHeapSegments(const void* p) { return platform::InLowSegment(p); }

// Counts the blocks freed, the segments given back and the tags replaced:
// what remembers that a block passed a check of its header checks this
// first (the argument gate).
extern std::atomic<UINT32> mmBlocksFreed;
// Counts a change of a live block's tag or method word in place (an object
// bound to another class, a class name stored for saving).
inline void mmBlockChanged() { mmBlocksFreed.fetch_add(1, std::memory_order_relaxed); }

// The header of a block's data address, and the reverse.
inline mmBlockHeader* BlockHeader(const void* data) {
  return reinterpret_cast<mmBlockHeader*>(const_cast<UINT8*>(static_cast<const UINT8*>(data)) -
                                          sizeof(mmBlockHeader));
}
inline void* BlockData(mmBlockHeader* h) { return reinterpret_cast<UINT8*>(h) + sizeof(mmBlockHeader); }
// The pool that owns a block, from its header.
inline Pool* PoolOf(const void* block) { return BlockHeader(block)->pool; }

// Bytes a block occupies in its segment: header, padded data and spare words.
inline UINT32 BlockFootprint(const mmBlockHeader* h) {
  return static_cast<UINT32>(sizeof(mmBlockHeader)) + ((h->size + 3u) & ~3u) + 4u * h->spareWords;
}

// A block of size bytes (first fit, newest segment first; a new segment
// when none fits; mmSys::FreeMemory when no segment can be added) with
// refCount 1, the tag, the manager's pool 0 as owner and its first data word
// cleared. Raises 1 when there is no memory or size exceeds mmMaxBlockSize.
void* BlockAlloc(mmHeap* heap, UINT32 size, UINT32 tag);
// While one lives, the calling thread's next block of exactly `size` bytes
// (through BlockAlloc, so through any pool's Alloc) that gets a new segment
// it fills alone takes the segment's pages without their clearing (see
// platform::LowUnclearedAlloc): for an owner that writes every data byte
// of the block before any is read. A block carved from free space, or one
// that shares its new segment, is allocated as always.
class mmUnclearedBlock {
 public:
  explicit mmUnclearedBlock(UINT32 size);
  ~mmUnclearedBlock();
  mmUnclearedBlock(const mmUnclearedBlock&) = delete;
  mmUnclearedBlock& operator=(const mmUnclearedBlock&) = delete;
};
// Adds a reference; raises 3 when the 16-bit count would wrap to 0 and 2 for
// a pointer that is no live block.
UINT32 BlockAddRef(mmHeap* heap, void* data);
// Drops a reference and answers the count left; at zero clears the owning
// pool's roots and bind-list entry of the block and frees it. Raises 2 for a
// pointer that is no block, 3 when the count is already 0.
UINT32 BlockRelease(mmHeap* heap, void* data);
// Frees a live block at once, whatever its count; a segment left wholly
// free returns to mmLow. Raises 2 for a pointer that is no live block.
void BlockFree(mmHeap* heap, void* data);
// Resizes a live block to size bytes, in place when it can (shrinking by 20
// bytes or more leaves a free block behind it; growing takes the free block
// after it), else by moving it; answers the block's (possibly new) address.
// Its own size changes nothing. Raises 2 for a pointer that is no live
// block, 1 as BlockAlloc does.
void* BlockResize(mmHeap* heap, void* data, UINT32 size);

// Returns every segment that consists of one free block to mmLow.
void ReturnFreeSegments(mmHeap* heap);
// The header of the live block at data. Raises 2 when data lies in no
// segment, its header lacks the magic or the block is free (then null).
mmBlockHeader* LiveBlockHeader(mmHeap* heap, const void* data);
// Frees a live block without returning its segment and answers the free
// block it merged into, so that a walk can go on after it.
mmBlockHeader* FreeBlockKeepSegment(mmHeap* heap, mmBlockHeader* h);
// The header of the live block at p, or null when p is no block's data
// address (nothing raised): for checking pointers that objects hold.
mmBlockHeader* FindLiveBlock(mmHeap* heap, const void* p);
// The live block whose data (its requested size) contains p, also in its
// middle, or null when p lies in a header, padding, a free block or no
// segment of this heap (nothing raised): for bounding what is written
// through a pointer a script holds.
mmBlockHeader* FindLiveBlockHolding(mmHeap* heap, const void* p);

// Visits every block of every segment in address order, newest segment
// first. A block without the magic, or one that runs past its segment,
// raises 2 (Next then answers null).
struct mmBlockWalker {
  explicit mmBlockWalker(mmHeap* heap);
  mmBlockHeader* Next();
  // Continues after the given block (a free block a walk has just merged into).
  void ResumeAfter(mmBlockHeader* h);

  mmSegment* segment;
  mmBlockHeader* block;  // the block Next answers
};
