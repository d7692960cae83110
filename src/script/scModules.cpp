// What the built-in script modules share: their making and the checks of
// the words scripts hand them.
#include "script/scModules.h"

#include <atomic>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spService.h"
#include "platform/LowMemory.h"
#include "script/scMachine.h"
#include "script/scSystem.h"

namespace {

mmSys* scModulesMemory(spInstance* host) { return host ? host->GetMmSys() : nullptr; }

mmHeap* scModulesHeap(spInstance* host) {
  mmSys* mm = scModulesMemory(host);
  return mm ? mm->heap.get() : nullptr;
}

// While a script runs on this thread, what its rule allows (the side
// table: no closed word written, no native stack read but what was lent);
// native code that calls a module with no script running hands it its own
// memory, its stack included.
bool Readable(UINT32 a, UINT32 n) {
  return scRunningMethods ? platform::ScriptRangeReadable(a, n) : platform::LowRangeReadable(a, n);
}
bool Writable(UINT32 a, UINT32 n) {
  return scRunningMethods ? platform::ScriptRangeWritable(a, n) : platform::LowRangeWritable(a, n);
}

// The method tables of the script modules: a few, found by a scan.
constexpr size_t kModuleTables = 16;
// Slots fill from the front and are not cleared again in this file, so the first null marks the
// end of the registered tables.
std::atomic<const void*> scModuleTables[kModuleTables];

}  // namespace

// Null is refused before the scan, because an unused slot also holds null.
bool scIsModuleTable(const void* table) {
  if (!table) return false;
  for (const std::atomic<const void*>& t : scModuleTables) {
    const void* known = t.load(std::memory_order_acquire);
    if (!known) return false;
    if (known == table) return true;
  }
  return false;
}

// Registers the method table once, however many modules are made from it, then builds the service
// and stores the slot count in its block tag. When no service can be made, *out is left untouched.
INT32 NewScriptModule(spInstance* host, UINT32 size, const void* methods, UINT32 numMethods, void** out) {
  if (!scIsModuleTable(methods)) {
    for (std::atomic<const void*>& t : scModuleTables) {
      const void* expected = nullptr;
      // A failed exchange loads the slot's present value into expected, so the second test ends
      // the search when this table is already there, even if another thread has just put it in.
      if (t.compare_exchange_strong(expected, methods) || expected == methods) break;
    }
  }
  spService* svc = NewService(host, size, methods);  // one reference
  if (!svc) return -1;
  mmSys* mm = host->GetMmSys();
  mm->vtbl->SetBlockTag(mm, svc, numMethods);
  *out = svc;
  return 0;
}

// The constant false lets callers write a check as "test || scArgFault()" and return the result
// directly.
bool scArgFault() {
  exTHROW(exErrBadAddress);
  return false;
}

bool scTextReadable(spInstance* host, const CHAR* text) {
  if (!text) return false;
  if (mmBlockHeader* h = FindLiveBlockHolding(scModulesHeap(host), text)) {
    const CHAR* end = static_cast<const CHAR*>(BlockData(h)) + h->size;
    // The search stops at the block's end: with a 16-byte block and text at offset 10, only 6
    // bytes are examined, and a text without a terminator there is refused.
    return std::memchr(text, 0, static_cast<size_t>(end - text)) != nullptr;
  }
  if (InHeapSegments(text)) return false;
  uintptr_t a = reinterpret_cast<uintptr_t>(text);
  // The address is kept wider than 32 bits, so stepping past the last page gives 0x100000000 and
  // ends the loop instead of wrapping to 0.
  while (a <= 0xFFFFFFFFu) {
    const uintptr_t pageEnd = (a / platform::kPageSize + 1) * platform::kPageSize;
    // Bytes left in this page: with 4096-byte pages, address 0x12345 has its page end at 0x13000
    // and n is 0xCBB.
    const UINT32 n = static_cast<UINT32>(pageEnd - a);
    if (Readable(static_cast<UINT32>(a), n)) {
      if (std::memchr(reinterpret_cast<const void*>(a), 0, n)) return true;
      a = pageEnd;
      continue;
    }
    // The committed part of the static region, or a text lent on a stack,
    // may end inside a page.
    if (!Readable(static_cast<UINT32>(a), 1)) break;
    if (*reinterpret_cast<const CHAR*>(a) == 0) return true;
    ++a;
  }
  return false;
}

bool scRangeAccessible(const void* p, uint64_t bytes, bool write) {
  // An empty range passes whatever p is, null included.
  if (bytes == 0) return true;
  const uintptr_t first = reinterpret_cast<uintptr_t>(p);
  // The room is found by subtraction, which cannot wrap once first is known to fit 32 bits: at
  // 0xFFFFFFFC exactly 4 bytes remain.
  if (first > 0xFFFFFFFFu || bytes > 0x100000000ull - first || first % 4 != 0) return false;
  if (write && InHeapSegments(p)) {
    exSys* errors = exGetSys();
    const mmBlockHeader* h = FindLiveBlockHolding(scModulesHeap(errors ? errors->host.get() : nullptr), p);
    const uintptr_t end =
        h ? reinterpret_cast<uintptr_t>(BlockData(const_cast<mmBlockHeader*>(h))) + h->size : 0;
    if (!h || bytes > end - first) return false;
  }
  for (uint64_t done = 0; done < bytes;) {
    const uint64_t address = first + done;
    // With 4096-byte pages, 16 bytes at 0x1FF8 are checked as 8 bytes up to 0x2000 and 8 bytes
    // from there.
    uint64_t chunk = platform::kPageSize - address % platform::kPageSize;
    if (chunk > bytes - done) chunk = bytes - done;
    const UINT32 a = static_cast<UINT32>(address), n = static_cast<UINT32>(chunk);
    if (!(write ? Writable(a, n) : Readable(a, n))) return false;
    done += chunk;
  }
  return true;
}

bool scIsEngineObject(spInstance* host, const void* p) {
  mmHeap* heap = scModulesHeap(host);
  if (!heap || !p || !InHeapSegments(p)) return false;
  const mmBlockHeader* h = FindLiveBlock(heap, p);
  return h && (h->flags & mmfObject) && h->tag != 0;
}

bool scIsHostPool(spInstance* host, const Pool* p) {
  mmSys* mm = scModulesMemory(host);
  mmHeap* heap = mm ? mm->heap.get() : nullptr;
  if (!heap || !p || !InHeapSegments(p)) return false;
  const mmBlockHeader* h = FindLiveBlock(heap, p);
  // The order matters: tag and size are proved before poolId is read from the record, and the id
  // is bounded before it indexes the table. Id 0 is refused.
  return h && h->tag == kPoolTag && h->size >= kPoolRecordSize && mm->poolTable && p->poolId > 0 &&
         p->poolId < mm->poolTableCapacity && mm->poolTable.get()[p->poolId].get() == p;
}

// Zeroes the record after its size word and returns the size the script stored, even when that
// exceeds the record. A bad address raises 17 and returns 0.
UINT32 scClearPostPermissions(scsPostPermissions* parms) {
  if (!parms || !scRangeAccessible(parms, sizeof(parms->size), true)) {
    scArgFault();
    return 0;
  }
  const UINT32 size = parms->size;
  if (size <= sizeof(parms->size)) return size;
  // Only the part both sides know is cleared, so a larger stored size cannot carry the write past
  // scsPostPermissions.
  const UINT32 bytes = size < sizeof(scsPostPermissions) ? size : sizeof(scsPostPermissions);
  if (!scRangeAccessible(parms, bytes, true)) {
    scArgFault();
    return 0;
  }
  std::memset(reinterpret_cast<UINT8*>(parms) + sizeof(parms->size), 0, bytes - sizeof(parms->size));
  return size;
}
