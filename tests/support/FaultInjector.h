// Fails one request of the engine's memory or file writes on purpose, to
// check what the engine promises when that request fails. Three kinds of
// request are counted, in one sequence:
// - a block of the memory manager asked through a pool's table (Alloc,
//   CopyBlock, a ResizeBlock beyond the block's room) or a new pool (the
//   manager's NewPool): it raises 1 ("Out of memory") as the heap does when
//   no segment is left;
// - a segment or handle of the low-level allocator mmLow (Alloc,
//   AllocBlock, Realloc, AllocHandle): it answers null, as mmLow does;
// - a block of the ordinary low heap (platform::LowAlloc, LowRealloc), in a
//   test program linked with the wrappers of LowHeapFaults.cpp (link
//   option --wrap; see tests/CMakeLists.txt): it answers null;
// - a write of a file stream (Write, and the flush of a compressed stream,
//   which writes the rest of its data): it answers FALSE having written
//   nothing, as a full disk makes it;
// - the flush of a file stream that has written since its last flush, and
//   the close of such a stream (the C library's close, in a test program
//   linked with the wrapper of LowHeapFaults.cpp): the flush answers FALSE,
//   the close closes and answers failure, as a disk that refuses the
//   buffered bytes makes them. Nothing retries either, so a run that fails
//   one must not finish as a success.
// While an injector lives, the method tables of those classes (one per
// process) hold its counting entries; the engine's code is unchanged and
// nothing of this is linked into the programs. One injector at a time.
#pragma once

#include <cstdint>

enum class FaultKind { kNone, kBlock, kLow, kLowHeap, kWrite, kFlush, kClose };
const char* FaultKindName(FaultKind kind);

// For the link-time wrappers of the low heap: counts one request of that
// kind, true when it is the one to fail; and records the blocks taken since
// Arm and given back, so that the driver sees what a run left.
bool FaultInjectorFailsLowHeap();
void FaultInjectorLowHeapTaken(void* p);
void FaultInjectorLowHeapGiven(void* p);
// For the link-time wrapper of the C library's close: true when the close of
// this stream (a platform stream handle) is the request to fail; only a
// stream with written bytes not yet flushed counts.
bool FaultInjectorFailsClose(uint32_t stream);

class FaultInjector {
 public:
  FaultInjector();   // installs the counting entries, counting nothing yet
  ~FaultInjector();  // puts the engine's entries back
  FaultInjector(const FaultInjector&) = delete;
  FaultInjector& operator=(const FaultInjector&) = delete;

  // Starts counting from 0; the request numbered failAt (1-based) fails,
  // none when failAt is 0.
  void Arm(int64_t failAt);
  // Stops counting; requests pass again.
  void Disarm();
  // Requests counted since Arm.
  int64_t Requests() const;
  // The kind of the request that was failed, kNone when none was.
  FaultKind Failed() const;
  // Blocks of the low heap taken since Arm on the thread that armed and not
  // given back, segments of the memory manager's heap aside (only in a
  // program with the low heap's wrappers).
  int64_t LowHeapHeld() const;

 private:
  bool owner_ = false;  // false when another injector had the tables already
};
