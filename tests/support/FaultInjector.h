// Fails one request of the engine's memory or file writes on purpose, to
// check what the engine promises when that request fails. Three kinds of
// request are counted, in one sequence:
// - a block of the memory manager asked through a pool's table (Alloc,
//   CopyBlock, a ResizeBlock beyond the block's room) or a new pool (the
//   manager's NewPool): it raises 1 ("Out of memory") as the heap does when
//   no segment is left;
// - a segment or handle of the low-level allocator mmLow (Alloc,
//   AllocBlock, Realloc, AllocHandle): it answers null, as mmLow does;
// - a write of a file stream (Write, and the flush of a compressed stream,
//   which writes the rest of its data): it answers FALSE having written
//   nothing, as a full disk makes it.
// While an injector lives, the method tables of those classes (one per
// process) hold its counting entries; the engine's code is unchanged and
// nothing of this is linked into the programs. One injector at a time.
#pragma once

#include <cstdint>

enum class FaultKind { kNone, kBlock, kLow, kWrite };
const char* FaultKindName(FaultKind kind);

class FaultInjector {
 public:
  FaultInjector();  // installs the counting entries, counting nothing yet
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

 private:
  bool owner_ = false;  // false when another injector had the tables already
};
