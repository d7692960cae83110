// Calls into and out of script methods: DispatchMethod finds the script
// class that implements a slot for an object and runs it; InvokeMethod
// performs a call instruction on any 32-bit target, which it first proves to
// be an object whose method table may be read at that slot, and then either
// dispatches to the script machine or calls the native operation through the
// slot's adapter, once its argument words have passed the slot's plan.
#include <cstring>

#include "core/kernel/Bytecode.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spSlots.h"
#include "platform/LowMemory.h"
#include "script/scMachine.h"
#include "script/scModules.h"
#include "script/scVerify.h"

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
  return f && f->code != exErrNone;
}

// --- The argument gate (spSlots.h) ------------------------------------------

// What a check last found to pass, per thread: a class descriptor or a
// method table, so that the class-name walk and the table look-up run once
// per kind of argument rather than once per call. Direct-mapped by the
// check's address; forgotten when any table is (a script class removed may
// free a table or descriptor that another then takes the place of).
struct scPassMemo {
  const spArgCheck* check;
  UINT32 key;
  UINT32 forgotten;  // spTablesForgotten when remembered
};
thread_local scPassMemo scPassMemos[16];
inline scPassMemo& scMemoOf(const spArgCheck& c) {
  return scPassMemos[(reinterpret_cast<uintptr_t>(&c) >> 4) & 15u];
}
inline bool scRemembered(const spArgCheck& c, UINT32 key) {
  const scPassMemo& m = scMemoOf(c);
  return m.check == &c && m.key == key && m.forgotten == spTablesForgotten.load(std::memory_order_acquire);
}
inline void scRemember(const spArgCheck& c, UINT32 key) {
  scMemoOf(c) = {&c, key, spTablesForgotten.load(std::memory_order_acquire)};
}

// The header of the live block whose data starts at word, or null. Without
// a walk of the segment: the words of a real header are closed to scripts,
// so one a script wrote into a block of its own is none.
inline const mmBlockHeader* scClosedBlockAt(UINT32 word) {
  if ((word & 3u) != 0 || word <= kBlockHeaderBytes) return nullptr;  // a header lies below it
  const auto* h = BlockHeader(reinterpret_cast<const void*>(static_cast<uintptr_t>(word)));
  const UINT32 at = word - static_cast<UINT32>(sizeof(mmBlockHeader));  // any word: no LowWord, which
                                                                        // takes engine addresses only
  // The segment test is page-exact: the header's end needs a look-up of its
  // own only where it lies on the next page.
  const bool onePage = at / platform::kPageSize == word / platform::kPageSize;
  if (!InHeapSegments(h) || (!onePage && !InHeapSegments(h + 1)) || platform::ScriptMayWrite(at, 4) ||
      platform::ScriptMayWrite(at + 16, 4) || h->magic != mmBlockMagic || h->refCount == 0)
    return nullptr;
  return h;
}

// Whether word is a live engine object of class name or a class derived
// from it, its method word closed to scripts.
bool scIsObjectOf(UINT32 word, const spArgCheck& check) {
  const mmBlockHeader* h = scClosedBlockAt(word);
  if (!h || !(h->flags & mmfObject) || h->tag == 0 || platform::ScriptMayWrite(word, 4)) return false;
  if (scRemembered(check, h->tag)) return true;
  for (const spClass* c = FromLowWord<spClass>(h->tag); c; c = c->superClass.get())
    if (std::strcmp(c->className.get(), check.name) == 0) {
      scRemember(check, h->tag);
      return true;
    }
  return false;
}

// Whether the host has an engine class of this name.
bool scIsClassName(spInstance* host, const CHAR* name) {
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  const ptr32<spClass>* elems = table ? table->elems.get() : nullptr;
  if (!elems) return false;
  for (INT32 i = 1; i < table->count; ++i) {
    const spClass* c = elems[i].get();
    if (c && std::strcmp(c->className.get(), name) == 0) return true;
  }
  return false;
}

// Whether word is a record with a method table the engine made: the host, a
// class its class table holds, or a live block whose first word is
// closed to scripts and is a method table the engine recorded (an engine
// object only where the check names the table).
// Where the check names its table (slots, last slot's name), the record's
// table must show them, so that one kind of record does not pass for another.
bool scIsEngineRecord(spInstance* host, UINT32 word, const spArgCheck& c) {
  void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(word));
  if ((word & 3u) != 0) return false;
  const bool typed = c.kind == sakRecord && c.name;
  if (InHeapSegments(p)) {
    // An engine object passes only where its table is checked below.
    const mmBlockHeader* h = scClosedBlockAt(word);
    if (!h || ((h->flags & mmfObject) && !typed) || platform::ScriptMayWrite(word, 4)) return false;
  } else if (p != host && !scClassTableHolds(host, p)) {  // descriptors lie outside the heap
    return false;
  }
  const UINT32 table = *static_cast<const UINT32*>(p);
  if (typed && scRemembered(c, table)) return true;
  UINT32 count = 0;
  const spSlotInfo* infos = MethodTableInfos(FromLowWord<const void>(table), &count);
  if (!infos) return false;
  if (!typed) return true;
  if (count < c.bytes || !infos[c.bytes - 1].name || std::strcmp(infos[c.bytes - 1].name, c.name) != 0)
    return false;
  scRemember(c, table);
  return true;
}

// The word a check of an engine object or record last passed, per thread
// and direct-mapped by the check's address, with what it was checked
// against: the block's tag (an object's class) or the record's method table.
// It passes again without the header and class walk while no block has been
// freed nor any table forgotten since and that word still holds the same: a
// script calling one operation on the same objects in a loop pays the look-
// ups once.
struct scWordMemo {
  const spArgCheck* check;
  UINT32 word;
  UINT32 freed;      // mmBlocksFreed when remembered
  UINT32 forgotten;  // spTablesForgotten when remembered
  UINT32 seen;       // the tag or the method table word
};
thread_local scWordMemo scWordMemos[16];
inline scWordMemo& scWordMemoOf(const spArgCheck& c) {
  return scWordMemos[(reinterpret_cast<uintptr_t>(&c) >> 4) & 15u];
}
// What the memo compares: an object's tag, a record's first word (both
// readable while no block has been freed since they passed).
inline UINT32 scSeenWord(const spArgCheck& c, UINT32 word) {
  const void* p = reinterpret_cast<const void*>(static_cast<uintptr_t>(word));
  if (c.kind == sakObject || (c.kind == sakNamed && InHeapSegments(p) && (BlockHeader(p)->flags & mmfObject)))
    return BlockHeader(p)->tag;
  return *static_cast<const UINT32*>(p);
}
inline bool scWordRemembered(const spArgCheck& c, UINT32 word) {
  const scWordMemo& m = scWordMemoOf(c);
  return m.check == &c && m.word == word && m.freed == mmBlocksFreed.load(std::memory_order_relaxed) &&
         m.forgotten == spTablesForgotten.load(std::memory_order_acquire) && m.seen == scSeenWord(c, word);
}
inline void scRememberWord(const spArgCheck& c, UINT32 word, UINT32 freed, UINT32 forgotten) {
  scWordMemoOf(c) = {&c, word, freed, forgotten, scSeenWord(c, word)};
}

// Whether one word passes a check of an engine object or record (what
// argument records' own checks ask of their fields' words); 0 passes unless
// the check refuses it.
bool scWordPasses(spInstance* host, UINT32 word, const spArgCheck& c);
// Whether the argument words pass the slot's plan.
bool scArgsPass(spInstance* host, void* object, const UINT32* args, const spArgPlan& plan) {
  for (UINT32 i = 0; i < plan.count; ++i) {
    const spArgCheck& c = plan.checks[i];
    const UINT32 word = args[c.index];
    if (word == 0) {
      // A record (a pool, a class, a service) is never optional to the
      // operations that take one: they reach through it at once.
      if ((c.flags & safNoNull) || c.kind == sakRecord) return false;
      continue;
    }
    if (((c.flags & safAlign4) && (word & 3u)) || ((c.flags & safAlign8) && (word & 7u))) return false;
    uint64_t bytes = c.bytes;
    if (c.sizeArg != kNoSizeArg) {
      const INT32 units = static_cast<INT32>(args[c.sizeArg]);
      if (units <= 0) return false;  // an operation may write its last byte before the check
      bytes = static_cast<uint64_t>(units) * c.bytes;
    }
    switch (c.kind) {
      case sakText:
        if (!scTextReadable(host, reinterpret_cast<const CHAR*>(static_cast<uintptr_t>(word)))) return false;
        break;
      case sakWrite:
        if (c.flags & safInPlace) {
          const CHAR* text = reinterpret_cast<const CHAR*>(static_cast<uintptr_t>(word));
          if (!scTextReadable(host, text) || !spScriptMayAccess(word, std::strlen(text) + 1, true))
            return false;
        } else if (!spScriptMayAccess(word, bytes, true)) {
          return false;
        }
        break;
      case sakRead:
        if (!spScriptMayAccess(word, bytes, false)) return false;
        break;
      case sakObject:
      case sakRecord:
      case sakNamed:
        if (!scWordPasses(host, word, c)) return false;
        break;
      case sakArgRecord:
        if (!spScriptMayAccess(word, bytes, !(c.flags & safReadOnly)) ||
            !c.record(reinterpret_cast<const void*>(static_cast<uintptr_t>(word)), {host, &scWordPasses}))
          return false;
        break;
      default:
        return false;
    }
  }
  return !plan.gate || plan.gate(object, args);
}

bool scWordPasses(spInstance* host, UINT32 word, const spArgCheck& c) {
  if (word == 0) return !(c.flags & safNoNull);  // a field's 0: the record's own check decides
  if (scWordRemembered(c, word)) return true;
  // Read before the checks: a block freed meanwhile (an operation the
  // checks call) leaves the memo stale.
  const UINT32 freed = mmBlocksFreed.load(std::memory_order_relaxed);
  const UINT32 forgotten = spTablesForgotten.load(std::memory_order_acquire);
  switch (c.kind) {
    case sakObject:
      if (!scIsObjectOf(word, c)) return false;
      break;
    case sakRecord:
      if (!scIsEngineRecord(host, word, c)) return false;
      break;
    case sakNamed:
      if (scIsObjectOf(word, c)) break;
      if (scIsClassName(host, c.name) || !scIsEngineRecord(host, word, c)) return false;
      break;
    default: {
      // A buffer, a text or an argument record: the check as for an
      // argument, not remembered (what a script may write changes often).
      if (c.sizeArg != kNoSizeArg) return false;  // no other word to size it
      spArgCheck alone = c;
      alone.index = 0;
      const spArgPlan plan{1, &alone, nullptr};
      return scArgsPass(host, nullptr, &word, plan);
    }
  }
  scRememberWord(c, word, freed, forgotten);
  return true;
}

// The argument words a plan of engine objects and records (spArgPlan::
// remember) last passed with, per thread (ScriptRuns::gate), direct-mapped
// by the plan's address: the same words pass again while no block has been
// freed or changed since (a table forgotten counts as a change:
// ForgetMethodTable moves mmBlocksFreed too). A script calling one
// operation on the same objects in a loop then pays for its checks once.
// The entry keeps the positions of the words it compares, so that a call
// that passes again reads of the plan its address and count alone.
static_assert(sizeof(ScriptGateMemo::at) == kRememberedChecks &&
              sizeof(ScriptGateMemo::words) == 4 * kRememberedChecks);
inline ScriptGateMemo& scPlanMemoOf(ScriptRuns* runs, const spArgPlan& plan) {
  return runs->gate[(reinterpret_cast<uintptr_t>(&plan) >> 5) & (kScriptGateMemos - 1)];
}
// Whether the words passed the plan last time and nothing changed since.
// Inline on every gated call: an entry holds only plans that may remember.
inline bool scPlanRemembered(ScriptRuns* runs, const spArgPlan& plan, const UINT32* args) {
  const ScriptGateMemo& m = scPlanMemoOf(runs, plan);
  // The first word apart: most plans check one (an entry's plan checks at
  // least one).
  const bool same = m.plan == &plan && m.freed == mmBlocksFreed.load(std::memory_order_relaxed) &&
                    args[m.at[0]] == m.words[0];
  if (__builtin_expect(!same, 0)) return false;  // laid out for the call that passes again
  for (UINT32 i = 1; i < plan.count; ++i)
    if (args[m.at[i]] != m.words[i]) return false;
  return true;
}
// Runs the plan over a script's words, remembering words that passed where
// the plan may. Out of line: the call that passes again never comes here.
[[gnu::noinline]] bool scArgsPassRemembering(ScriptRuns* runs, spInstance* host, void* object,
                                             const UINT32* args, const spArgPlan& plan) {
  if (!plan.remember) return scArgsPass(host, object, args, plan);
  // Read before the checks: a block freed meanwhile (an operation the
  // checks call) leaves the entry stale.
  const UINT32 freed = mmBlocksFreed.load(std::memory_order_relaxed);
  if (!scArgsPass(host, object, args, plan)) return false;
  // Field by field into the entry: a record built apart and copied whole
  // would be read back as one block right after its byte stores.
  ScriptGateMemo& m = scPlanMemoOf(runs, plan);
  m.plan = &plan;
  m.freed = freed;
  for (UINT32 i = 0; i < plan.count; ++i) {
    m.at[i] = plan.checks[i].index;
    m.words[i] = args[m.at[i]];
  }
  return true;
}

// The length and slot infos of a method table: those of the table of a
// script class (classOf, the class whose table it should be; null or any
// other class goes to the registry) from the class's record, without the
// registry's look-up; any other table's from the registry.
inline const spSlotInfo* scTableInfos(const void* table, spClass* classOf, UINT32* count) {
  if (const scScriptClass* sc = scClassRecordOf(classOf))
    if (const scCodeInfo* info = sc->info.get(); info && info->table == table) {
      *count = info->tableSlots;
      return info->slotInfos;
    }
  return MethodTableInfos(table, count);
}

}  // namespace

scStatus scInvokeFrom(spInstance* host, UINT32 targetWord, const UINT32* args, UINT32 argWords,
                      scCallRecord* record, UINT32 slot, spClass* cls, scScriptClass* known, ScriptRuns* runs,
                      const scOwnMachine* own) {
  // Blocks, objects and the host all lie on 4-byte boundaries: a target
  // that does not is none of them, and its header is not read.
  if (targetWord == 0 || (targetWord & 3u) != 0) return scFailed;
  void* target = reinterpret_cast<void*>(static_cast<uintptr_t>(targetWord));
  // The slots the target offers: a live engine object's class's, the count
  // a script-visible service keeps in its tag word, the host's 9, or the 12
  // of a descriptor the class table holds. Any other block or address fails.
  UINT32 limit;
  bool module = false;          // a script module proves each word it is given itself
  spClass* ownClass = nullptr;  // an engine object's class
  if (InHeapSegments(target)) {
    const mmBlockHeader* h = BlockHeader(target);
    if (!InHeapSegments(h) || h->magic != mmBlockMagic || h->refCount == 0) return scFailed;
    if (h->flags & mmfObject) {
      ownClass = FromLowWord<spClass>(h->tag);
      if (!scReadable(&ownClass->numMethods, 4)) return scFailed;
      limit = static_cast<UINT32>(ownClass->numMethods);
    } else if (h->flags & mmfTagReplaced) {
      limit = h->tag;
      module = scIsModuleTable(FromLowWord<const void>(*static_cast<const UINT32*>(target)));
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
  const spSlotInfo* infos = table ? scTableInfos(table, cls ? cls : ownClass, &count) : nullptr;
  if (!infos || slot >= count) return scFailed;
  const void* entry = static_cast<const void* const*>(table)[slot];
  if (!entry) return scFailed;  // a slot neither the superclass nor the script fills
  const spSlotInfo& info = infos[slot];
  if (entry == info.thunk || entry == ScriptMethodThunk(slot))
    return scDispatchMethod(static_cast<spHandle*>(target), args, argWords, record, slot, cls, known, runs,
                            own);

  // A native operation: its adapter takes exactly the slot's argument words
  // (other counts would hand it words that are not its arguments).
  if (argWords != info.argWords || !info.adapter) return scFailed;
#ifdef KEMRA_SCRIPT_BUDGET
  if (!scNativeCallsAllowed) return scFailed;
#endif
  // A script's words pass the slot's plan first (native callers hand their
  // own memory and are not checked; a module checks its words itself).
  // Words that passed the plan last time pass again without a look at the
  // target: a module's would pass unchecked anyway.
  if (const spArgPlan* plan = info.plan; plan && runs) {
    if (!scPlanRemembered(runs, *plan, args)) [[unlikely]] {
      if (!module && !scArgsPassRemembering(runs, host, target, args, *plan)) return scFailed;
    }
  }
  exSys* errors = exGetSys();
  const bool held = scErrorHeld(errors);
  info.adapter(entry, target, args, record);
  // An operation that raised while the innermost frame already held an
  // error came back: the calling method stops too.
  return !held && scErrorHeld(errors) ? scStopped : scDone;
}

spClass* scOwnScriptTarget(spInstance* host, UINT32 targetWord, UINT32 slot, spClass* cls, UINT32* method) {
  // scInvokeFrom's checks for a live engine object and a class's table.
  if (targetWord == 0 || (targetWord & 3u) != 0 || !cls) return nullptr;
  void* target = reinterpret_cast<void*>(static_cast<uintptr_t>(targetWord));
  if (!InHeapSegments(target)) return nullptr;
  const mmBlockHeader* h = BlockHeader(target);
  if (!InHeapSegments(h) || h->magic != mmBlockMagic || h->refCount == 0 || !(h->flags & mmfObject))
    return nullptr;
  spClass* ownClass = FromLowWord<spClass>(h->tag);
  if (!scReadable(&ownClass->numMethods, 4) || slot >= static_cast<UINT32>(ownClass->numMethods))
    return nullptr;
  const void* table = cls->MethodTable();
  UINT32 count = 0;
  const spSlotInfo* infos = table ? scTableInfos(table, cls, &count) : nullptr;
  if (!infos || slot >= count) return nullptr;
  const void* entry = static_cast<const void* const*>(table)[slot];
  if (!entry || (entry != infos[slot].thunk && entry != ScriptMethodThunk(slot))) return nullptr;
  return scFindSlotMethod(cls, slot, method);
}

scStatus scInvokeMethod(spInstance* host, UINT32 targetWord, const UINT32* args, UINT32 argWords,
                        scCallRecord* record, UINT32 slot, spClass* cls, scScriptClass* known) {
  ScriptRuns* runs = scRunningMethods ? &scRunningMethods : nullptr;
  return scInvokeFrom(host, targetWord, args, argWords, record, slot, cls, known, runs);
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
