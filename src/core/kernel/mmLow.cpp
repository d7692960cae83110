// mmLow over the platform's global memory, which lies below 2 GiB.
#include "core/kernel/mmLow.h"

#include "platform/win/GlobalMemory.h"

namespace {
// A fixed block's handle is its address, and the platform keeps these blocks below 2 GiB, so the
// 32-bit conversions here and in HandleOf lose nothing.
void* AddressOf(HGLOBAL h) { return reinterpret_cast<void*>(static_cast<uintptr_t>(h)); }
HGLOBAL HandleOf(void* p) { return static_cast<HGLOBAL>(reinterpret_cast<uintptr_t>(p)); }
}  // namespace

HRESULT mmLow::QueryInterface(mmLow* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, AddRef);
}

UINT32 mmLow::AddRef(mmLow* self) { return ++self->refCount; }

// The last reference frees only the mmLow itself, with the counterpart of the LowAlloc in
// CreateMmLow; blocks still handed out are not touched.
UINT32 mmLow::Release(mmLow* self) {
  UINT32 n = --self->refCount;
  if (n == 0) platform::LowFree(self);
  return n;
}

BOOL mmLow::Init(mmLow* self, spInstance* host) {
  self->host = host;
  return TRUE;
}

void* mmLow::Alloc(mmLow* self, UINT32 n) {
  void* p = AddressOf(GlobalAlloc(GMEM_FIXED, n));
  if (p) ++self->liveBlocks;
  return p;
}

BOOL mmLow::Free(mmLow* self, void* block) {
  if (!block) return FALSE;
  // GlobalFree answers 0 on success and the handle on failure, so a failed free leaves liveBlocks
  // unchanged.
  if (GlobalFree(HandleOf(block)) != 0) return FALSE;
  --self->liveBlocks;
  return TRUE;
}

void* mmLow::AllocBlock(mmLow* self, UINT32 n) { return Alloc(self, n); }
BOOL mmLow::FreeBlock(mmLow* self, void* block) { return Free(self, block); }

mmLowHandle mmLow::AllocHandle(mmLow*, UINT32 n, BOOL shared) {
  // A moveable handle is no address: callers get one from LockHandle. These handles are not
  // counted in liveBlocks.
  return GlobalAlloc(GMEM_MOVEABLE | (shared ? GMEM_SHARE : 0), n);
}

BOOL mmLow::FreeHandle(mmLow*, mmLowHandle h) { return GlobalFree(h) == 0; }

// On null the old block is still valid and the caller's; liveBlocks stays put either way.
void* mmLow::Realloc(mmLow*, void* block, UINT32 n) {
  return AddressOf(GlobalReAlloc(HandleOf(block), n, GMEM_FIXED));
}

void* mmLow::LockHandle(mmLow*, mmLowHandle h) { return GlobalLock(h); }
void mmLow::UnlockHandle(mmLow*, mmLowHandle h) { GlobalUnlock(h); }
UINT32 mmLow::HandleSize(mmLow*, mmLowHandle h) { return static_cast<UINT32>(GlobalSize(h)); }

UINT32 mmLow::AvailableMemory(mmLow*) {
  MEMORYSTATUS st;
  GlobalMemoryStatus(&st);
  uint64_t n = st.dwAvailPhys + st.dwAvailPageFile;
  return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UINT32>(n);  // a 32-bit answer saturates
}

const mmLowMethods* mmLow::Methods() {
  // Built once, on first call. Entries are positional and several share a signature, so a swapped
  // Alloc and AllocBlock would still compile.
  static const mmLowMethods* table = MakeStaticTable(
      mmLowMethods{QueryInterface, AddRef, Release, Init, Alloc, Free, AllocBlock, FreeBlock, AllocHandle,
                   FreeHandle, Realloc, LockHandle, UnlockHandle, HandleSize, AvailableMemory});
  return table;
}

INT32 CreateMmLow(spInstance* host, void** out) {
  mmLow* low = static_cast<mmLow*>(platform::LowAlloc(sizeof(mmLow)));
  if (!low) return -1;
  low->vtbl = mmLow::Methods();
  // This reference belongs to the caller; on the failure path above, *out is left unwritten.
  low->refCount = 1;
  mmLow::Init(low, host);
  *out = low;
  return 0;
}
