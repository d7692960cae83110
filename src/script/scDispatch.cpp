// Calls into and out of script methods: DispatchMethod finds the script
// class that implements a slot for an object and runs it; InvokeMethod
// performs a call instruction on any 32-bit target, which it first proves to
// be an object whose method table may be read at that slot, and then either
// dispatches to the script machine or calls the native operation through the
// slot's adapter.
#include <cstring>

#include "core/kernel/Bytecode.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spSlots.h"
#include "script/scMachine.h"

namespace {

// Slots of the host instance's and of a class descriptor's method tables.
constexpr UINT32 kHostSlots = 9;
constexpr UINT32 kClassInterfaceSlots = 12;

inline bool scReadable(const void* p, UINT32 bytes) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return a <= 0xFFFFFFFFu - bytes && platform::LowRangeReadable(static_cast<UINT32>(a), bytes);
}

// Whether the host's class table holds this descriptor. A look-up, not a
// QueryInterface call: a script may name any address, and calling through
// whatever its first word holds would run anything.
bool scClassTableHolds(spInstance* host, const void* target) {
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  const ptr32<spClass>* elems = table ? table->elems.get() : nullptr;
  if (!elems) return false;
  for (INT32 i = 1; i < table->count; ++i)
    if (elems[i].get() == target) return true;
  return false;
}

// Whether the innermost error frame holds an error.
inline bool scErrorHeld(const exSys* errors) {
  const exFrame* f = errors ? errors->innermost.get() : nullptr;
  return f && f->code != 0;
}

}  // namespace

scStatus scInvokeMethod(spInstance* host, UINT32 targetWord, const UINT32* args, UINT32 argWords,
                        scCallRecord* record, UINT32 slot, spClass* cls, scScriptClass* known) {
  // Blocks, objects and the host all lie on 4-byte boundaries: a target
  // that does not is none of them, and its header is not read.
  if (targetWord == 0 || (targetWord & 3u) != 0) return scFailed;
  void* target = reinterpret_cast<void*>(static_cast<uintptr_t>(targetWord));
  // The slots the target offers: a live engine object's class's, the count
  // a script-visible service keeps in its tag word, the host's 9, or the 12
  // of a descriptor the class table holds. Any other block or address fails.
  UINT32 limit;
  if (InHeapSegments(target)) {
    const mmBlockHeader* h = BlockHeader(target);
    if (!InHeapSegments(h) || h->magic != mmBlockMagic || h->refCount == 0) return scFailed;
    if (h->flags & mmfObject) {
      const spClass* own = FromLowWord<spClass>(h->tag);
      if (!scReadable(&own->numMethods, 4)) return scFailed;
      limit = static_cast<UINT32>(own->numMethods);
    } else if (h->flags & mmfTagReplaced) {
      limit = h->tag;
    } else {
      return scFailed;  // a plain data block
    }
  } else if (target == host) {
    limit = kHostSlots;
  } else if (scClassTableHolds(host, target)) {
    limit = kClassInterfaceSlots;
  } else {
    return scFailed;
  }
  if (slot >= limit) return scFailed;

  // The method table: the class's own (SUPER, or the running object), else
  // the target's first word. Only a table the engine recorded is read (a
  // native one, or one CreateClassObj made), and only below its length.
  const void* table = cls ? cls->MethodTable() : FromLowWord<const void>(*static_cast<const UINT32*>(target));
  UINT32 count = 0;
  const spSlotInfo* infos = table ? MethodTableInfos(table, &count) : nullptr;
  if (!infos || slot >= count) return scFailed;
  const void* entry = static_cast<const void* const*>(table)[slot];
  if (!entry) return scFailed;  // a slot neither the superclass nor the script fills
  const spSlotInfo& info = infos[slot];
  if (entry == info.thunk || entry == ScriptMethodThunk(slot))
    return scDispatchMethod(static_cast<spHandle*>(target), args, argWords, record, slot, cls, known);

  // A native operation: its adapter takes exactly the slot's argument words
  // (other counts would hand it words that are not its arguments).
  if (argWords != info.argWords || !info.adapter) return scFailed;
#ifdef KEMRA_SCRIPT_BUDGET
  if (!scNativeCallsAllowed) return scFailed;
#endif
  exSys* errors = exGetSys();
  const bool held = scErrorHeld(errors);
  info.adapter(entry, target, args, record);
  // An operation that raised while the innermost frame already held an
  // error came back: the calling method stops too.
  return !held && scErrorHeld(errors) ? scStopped : scDone;
}

void DispatchMethod(spHandle* object, UINT32* args, scCallRecord* record, UINT32 slot, spClass* cls) {
  scDispatchMethod(object, args, 0xFFFFFFFFu, record, slot, cls, nullptr);
}

INT32 InvokeMethod(void* target, UINT32* args, scCallRecord* record, UINT32 slot, spClass* cls) {
  exSys* errors = exGetSys();
  spInstance* host = errors ? errors->host.get() : nullptr;
  scStatus status = scInvokeMethod(host, LowWord(target), args, record->argCount, record, slot, cls, nullptr);
  return status == scFailed ? kInvokeFailed : 0;
}
