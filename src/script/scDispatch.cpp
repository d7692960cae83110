// Calls into script methods: DispatchMethod finds the script class that
// implements a slot for an object and runs it; InvokeMethod performs a call
// instruction on any 32-bit target, which it first proves to be an object
// whose method table may be read at that slot.
#include <cstring>

#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "script/Bytecode.h"
#include "script/scMachine.h"

namespace {

// Slots of the host instance's and of a class descriptor's method tables.
constexpr UINT32 kHostSlots = 9;
constexpr UINT32 kClassInterfaceSlots = 12;

inline bool scReadable(const void* p, UINT32 bytes) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return a <= 0xFFFFFFFFu - bytes && platform::LowRangeReadable(static_cast<UINT32>(a), bytes);
}

// A target outside the heap blocks: it must answer QueryInterface for the
// class-descriptor interface. Its method table must be one that the engine
// registered (a native table of the static region), else nothing is called.
bool scAnswersClassInterface(void* target) {
  if (!scReadable(target, 4)) return false;
  const void* table = *static_cast<const ptr32<const void>*>(target);
  UINT32 slots = 0;
  if (!platform::StaticContains(table) || !MethodTableSlots(table, &slots) || slots < 3) return false;
  auto query = static_cast<const piComMethods*>(table)->QueryInterface;
  void* answer = nullptr;
  if (query(static_cast<piCom*>(target), &IID_spClass, &answer) != S_OK || !answer) return false;
  piCom* got = static_cast<piCom*>(answer);
  got->vtbl->Release(got);  // only the answer counts
  return true;
}

}  // namespace

scStatus scDispatchMethod(spHandle* object, const UINT32* args, UINT32 argWords, scCallRecord* record,
                          UINT32 slot, spClass* cls, scScriptClass* known) {
  for (spClass* c = cls ? cls : object->GetClass(); c; c = c->superClass) {
    Bytecode* code = static_cast<Bytecode*>(c->byteCode.get());
    if (!code || slot >= code->numMethods) return scDone;
    UINT8 method = code->SlotMap()[slot];
    if (method != kNoMethod)
      return scRunMethod(object, args, argWords, record, code, PoolOf(code), method, c, known);
  }
  return scDone;
}

scStatus scInvokeMethod(spInstance* host, UINT32 targetWord, const UINT32* args, UINT32 argWords,
                        scCallRecord* record, UINT32 slot, spClass* cls, scScriptClass* known) {
  // Blocks, objects and the host all lie on 4-byte boundaries: a target
  // that does not is none of them, and its header is not read.
  if (targetWord == 0 || (targetWord & 3u) != 0) return scFailed;
  void* target = reinterpret_cast<void*>(static_cast<uintptr_t>(targetWord));
  // A block of the memory manager: an engine object within its class's
  // slots, or a service whose tag word holds its method count.
  bool checked = false;
  if (InHeapSegments(target) && InHeapSegments(BlockHeader(target))) {
    const mmBlockHeader* h = BlockHeader(target);
    if (h->magic == mmBlockMagic && h->refCount != 0) {
      if (h->flags & mmfObject) {
        const spClass* own = FromLowWord<spClass>(h->tag);
        if (!scReadable(own, sizeof(spClass)) || slot >= static_cast<UINT32>(own->numMethods))
          return scFailed;
        checked = true;
      } else if (h->flags & mmfTagReplaced) {
        if (slot >= h->tag) return scFailed;
        checked = true;
      }
    }
  }
  if (!checked) {
    if (target == host) {
      if (slot >= kHostSlots) return scFailed;
    } else if (!scAnswersClassInterface(target) || slot >= kClassInterfaceSlots) {
      return scFailed;
    }
  }
  // The method table: the class's own (SUPER, or the running object), else
  // the target's first word, which must not lie in the heap (a table there
  // could be anything a script wrote).
  const void* table;
  if (cls) {
    table = cls->MethodTable();
  } else {
    table = *static_cast<const ptr32<const void>*>(target);
    if (InHeapSegments(table)) return scFailed;
  }
  const auto* entries = static_cast<const void* const*>(table);
  if (!table || !scReadable(entries + slot, sizeof(void*))) return scFailed;
  if (entries[slot] == ScriptMethodThunk(slot))
    return scDispatchMethod(static_cast<spHandle*>(target), args, argWords, record, slot, cls, known);
  return scFailed;  // a native operation: calls into native code come with the typed bridges
}

void DispatchMethod(spHandle* object, UINT32* args, scCallRecord* record, UINT32 slot, spClass* cls) {
  scDispatchMethod(object, args, 0xFFFFFFFFu, record, slot, cls, nullptr);
}

INT32 InvokeMethod(void* target, UINT32* args, scCallRecord* record, UINT32 slot, spClass* cls) {
  exSys* errors = exGetSys();
  spInstance* host = errors ? errors->host.get() : nullptr;
  scStatus status = scInvokeMethod(host, LowWord(target), args, 0xFFFFFFFFu, record, slot, cls, nullptr);
  return status == scFailed ? kInvokeFailed : 0;
}
