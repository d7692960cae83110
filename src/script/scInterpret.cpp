// The interpreter: runs one method entry of a compiled script class to its
// return. Opcodes dispatch through a table of handler addresses (labels as
// values); the program counter, stack pointer, top of stack, frame base,
// literals and the entry's budget live in locals, and the stack pointer
// reaches the service only around calls. Frames are carved from the
// machine's 16 KB stack.
//
// The image was proved by the verifier before its class existed (jump
// targets, frame slots, literal indices, switch tables and stack depths), so
// the handlers only check what the code cannot fix: the addresses that
// memory instructions take from the stack, the targets of RET and of calls,
// and division by zero. The stack's room is checked once, when a method
// starts, for the deepest stack its code can reach.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spSlots.h"
#include "core/objects/StrTable.h"
#include "platform/win/Threads.h"
#include "script/scBreakMarks.h"
#include "script/scDebugLink.h"
#include "script/scMachine.h"
#include "script/scOpcodes.h"
#include "script/scVerify.h"

#ifdef KEMRA_SCRIPT_BUDGET
thread_local int64_t scInstructionBudget = INT64_MAX;
thread_local bool scNativeCallsAllowed = true;
#endif

namespace {

// Puts stackPtr back to its value at entry when the method leaves, also when
// an error passes through on its way to a handler frame (the stack space of
// the method and of everything it called is given back).
// The method's record also leaves the thread's running methods.
struct scStackRestore {
  ScriptSvc* svc;
  UINT32 entry;      // the stack pointer's word
  ScriptRuns* runs;  // this thread's scRunningMethods
  ScriptRun* outer;  // the innermost record before the method's
  ~scStackRestore() {
    svc->stackPtr = ptr32<UINT8>::FromWord(entry);
    runs->innermost = outer;
  }
};

// This thread's scRunningMethods, taken where a way in starts: in code built
// position-independent the look-up is a call, around which every value then
// live is saved, so it is kept where few are (the barrier holds it there).
inline ScriptRuns* scRunningCounter() {
  ScriptRuns* runs = &scRunningMethods;
  asm volatile("" : "+r"(runs));
  return runs;
}

inline UINT8* scAddress(UINT32 word) { return reinterpret_cast<UINT8*>(static_cast<uintptr_t>(word)); }
inline float scFloat(UINT32 word) { return std::bit_cast<float>(word); }
inline UINT32 scWord(float f) { return std::bit_cast<UINT32>(f); }

// Stack words are written one at a time; a shuffle that the compiler would
// merge into one 64- or 128-bit access of words just stored separately
// stalls on store forwarding, so the words it moves pass through registers.
inline UINT32 scKeep(UINT32 word) {
  asm("" : "+r"(word));
  return word;
}

template <class T>
inline T scLoad(UINT32 address) {
  T v;
  std::memcpy(&v, scAddress(address), sizeof(T));
  return v;
}
template <class T>
inline void scStore(UINT32 address, T v) {
  std::memcpy(scAddress(address), &v, sizeof(T));
}

// Rounded toward zero; NaN and values outside the 32-bit range give
// 0x80000000, as the x86 conversion does (converting them is undefined in C++).
inline UINT32 scFloatToInt(float f) {
  if (!(f >= -2147483648.0f && f < 2147483648.0f)) return 0x80000000u;
  return static_cast<UINT32>(static_cast<INT32>(f));
}

// 1 when x > y or either is NaN, -1 when x < y, 0 when equal.
inline UINT32 scCompareFloats(float x, float y) {
  if (x < y) return 0xFFFFFFFFu;
  if (x == y) return 0;
  return 1;
}

// A switch table: after the opcode, padding to the next multiple of 4 of the
// absolute address, the default offset, the pair count, then ascending pairs
// (match, offset); native little-endian words. Answers the offset to take.
inline INT32 scSwitchOffset(const UINT8* pc, INT32 key) {
  const UINT8* table = scAddress((LowWord(pc) + 4u) & ~3u);
  INT32 words[2];
  std::memcpy(words, table, 8);
  INT32 target = words[0];
  UINT32 count = static_cast<UINT32>(words[1]);
  const UINT8* pair = table + 8;
  for (UINT32 i = 0; i < count; ++i, pair += 8) {
    std::memcpy(words, pair, 8);
    if (words[0] == key) return words[1];
    if (words[0] > key) break;  // ascending: no later pair can match
  }
  return target;
}

// The call mask's temporaries: live text blocks made for the script, as
// STRDUP makes them. Any other word (a null, an object, a stray address,
// a text the engine holds) is left alone.
void scFreeTemporaries(spInstance* host, const UINT32* args, UINT32 argc, UINT32 mask) {
  mmSys* mm = host->GetMmSys();
  mmHeap* heap = mm ? mm->heap.get() : nullptr;
  for (UINT32 bit = 0; bit < 8 && bit < argc; ++bit) {
    if (!(mask & (1u << bit))) continue;
    UINT32 word = args[argc - 1 - bit];
    if (word < kBlockHeaderBytes) continue;
    mmBlockHeader* h = FindLiveBlock(heap, scAddress(word));
    if (!h || h->tag != kStrTag || !mmIsScriptBlock(h)) continue;
    Pool* pool = h->pool;
    pool->vtbl->ReleaseBlock(pool, scAddress(word));
  }
}

// A copy of the text of a string handle in a 'Str ' block of the host's
// pool: the text as the bytecode's pool's string table gives it, or the
// empty text when it has none. Null when the allocation raised.
CHAR* scDuplicateString(spInstance* host, Pool* codePool, strHandle handle) {
  UINT32 length = 0;
  const CHAR* text = nullptr;
  if (StrTable* table = codePool ? codePool->root0.get() : nullptr)
    text = StrTable::Text(table, handle, &length);
  if (!text || length == 0) {
    text = "";
    length = 1;
  }
  Pool* pool = host->vtbl->GetPool(host);
  CHAR* copy = static_cast<CHAR*>(pool->vtbl->Alloc(pool, length, kStrTag));
  if (!copy) return nullptr;
  std::memcpy(copy, text, length - 1);
  copy[length - 1] = 0;
  mmMarkScriptBlock(copy);
  return copy;
}

// SetOpcode changed the code since it was proved: prove it again (with the
// bytes that break marks cover).
bool scReverify(Bytecode* code, scCodeInfo* info) {
  std::string reason;
  return scVerifyMarked(code, info, &reason);
}

// The entry's budget is spent: an authoring host's scripts are its author's
// own and get it back whole (answers false); any other entry stops as a run
// the user breaks off does, with no message and no source position, and the
// machine goes on (answers true). The budget stays spent, so that a calling
// method which a native frame kept the error from stops too.
bool scBudgetSpent(spInstance* host, ScriptRuns* runs) {
  if (Authoring().IsAuthoringHost(host)) {
    runs->budget = INT32_MAX;
    return false;
  }
  runs->budget = -1;
  exSetErrorMessage(nullptr);
  exThrow(exErrCancelled, exNoWhere);
  return true;
}

// What a running method's instructions read besides the program counter,
// the stack and the frame; the entry fills it, the loop reads a field only
// where an instruction needs it, so that the loop keeps few values live.
// Its first part (the object's word, the code) is the method's record among
// the thread's running methods.
struct scRunState : ScriptRun {
  UINT32* result;  // where the return puts the result word
  ScriptSvc* svc;
  spInstance* host;
  Pool* pool;         // the one holding the code: string handles of LITSTR name its table
  spClass* cls;       // the class whose method runs: a script class's record
  spClass* ownClass;  // the object's own class
  UINT32 method;      // the method entry that runs
  ScriptRuns* runs;   // this thread's: the entry's budget

  scScriptClass* ScriptClass() const { return reinterpret_cast<scScriptClass*>(cls); }
  scCodeInfo* Info() const { return ScriptClass()->info.get(); }
};

// Whether the link fetches this host's opcodes one by one (a debugger steps).
inline bool scStepping(const scDebugLink* debug, spInstance* host) {
  return debug && debug->Stepping && debug->FetchOpcode && debug->Stepping(host);
}

// A stop before the instruction at pc: the link (when it takes stops) is
// told, and the thread waits on the handle it answers. Answers the opcode
// the verifier proved at pc, or 0x100 when the code changed meanwhile.
[[gnu::noinline]] UINT32 scBreakAt(const scRunState& run, const scDebugLink* debug, const UINT8* pc,
                                   UINT32* frame) {
  const UINT32 offset = static_cast<UINT32>(pc - run.code->Code());
  if (debug && debug->Break) {
    if (const HANDLE wait = debug->Break(run.host, run.code, offset, frame))
      WaitForSingleObject(wait, INFINITE);
    if (run.Info()->stale) return 0x100u;
  }
  return scProvedOpcode(run.code, run.Info(), offset);
}

// A method that a call on the running method's own object started inside
// the same loop: its record among the thread's running methods, and what
// the caller's registers held, put back at its return.
struct scLoopCall {
  scRunState run;   // the callee's
  const UINT8* pc;  // the caller's call instruction
  UINT32* frame;    // the caller's frame
  UINT32* args;     // the call's argument words: the callee's entry stack pointer
  const void* const* handlers;
  const scCodeInfo* callerInfo;  // the caller's class's: code changed under it is not run on
  UINT32 argc;
  UINT32 mask;
  UINT32 result;  // 0 none, 1 integer, 2 float
};
// Calls one loop runs before the next goes through a new activation (whose
// loop starts its own): the loop's native frame stays small.
constexpr UINT32 kLoopCalls = 16;

// The interpreter loop of one method whose frame the entry has laid out:
// runs from pc to its return. Its own function, so that the entry's values
// do not crowd the loop's registers and the loop's do not spill the entry.
// A call on the method's own object that reaches a script method runs in
// the same loop: the callee's frame is pushed and the loop jumps to its
// code; its return pops it.
[[gnu::noinline]] scStatus scInterpret(const scRunState& base, const UINT8* pc, UINT32* frame) {
  const scRunState* run = &base;
  scLoopCall calls[kLoopCalls];
  UINT32 depth = 0;  // of calls
  // The last own-object call's target method, found by scOwnScriptTarget
  // for its slot and class: it stands while no block has been freed or
  // changed and no method table forgotten since, and the object is alive.
  // Only its class is set at the start (null: none yet), so that a method
  // making no call does not pay for the rest.
  struct {
    spClass* cls;           // the class whose table the call read
    spClass* owner;         // the class whose method runs, or null
    scScriptClass* record;  // its script class record, or null: the whole way
    Bytecode* code;
    Pool* pool;
    UINT32 slot;
    UINT32 method;
    UINT32 freed;
    UINT32 forgotten;
  } lastCall;
  lastCall.cls = nullptr;
  const UINT32* lits = run->code->Literals();
  // The stack grows down from the frame; its top word is kept in tos, and
  // sp is where the top's word lies, so that sp[1] is the word under it.
  // The words under the top are in memory; the top's own word there is
  // written only when another word is pushed over it. With the stack empty
  // sp is the frame and tos mirrors frame[0], which a push then writes back.
  UINT32* sp = frame;
  UINT32 tos = frame[0];
  spClass* callClass = run->ownClass;
  UINT32 callResult;  // the kind of the CALL handler that runs; the word a return hands back
  // The entry's budget, which the methods it calls spend too: kept in a
  // local, and put back to the thread's before anything that reads it or
  // leaves the loop (a call, a return, a raise).
  INT32 budget = run->runs->budget;
#define scPUTBUDGET() run->runs->budget = budget

  // The handler table and the handlers are laid out by hand.
  // clang-format off
  // Indexed by the opcode byte; bytes 0 and 142 to 255 are skipped.
  static const void* const kHandlers[256] = {
      &&op_skip,  // 0
      &&op_PUSHNULL, &&op_PUSHM1, &&op_PUSHNULL, &&op_PUSH1, &&op_PUSH2, &&op_PUSH3, &&op_PUSH4, &&op_PUSH5,
      &&op_PUSHNULL, &&op_PUSHF1, &&op_PUSHF2, &&op_PUSHB, &&op_PUSHS, &&op_LIT, &&op_LITW,
      &&op_LOAD, &&op_LOAD, &&op_LOAD, &&op_LOAD0, &&op_LOAD1, &&op_LOAD2, &&op_LOAD3,
      &&op_LOAD0, &&op_LOAD1, &&op_LOAD2, &&op_LOAD3, &&op_LOAD0, &&op_LOAD1, &&op_LOAD2, &&op_LOAD3,
      &&op_ALOAD, &&op_ALOAD, &&op_ALOAD, &&op_ALOADB, &&op_ALOADUS, &&op_ALOADS,
      &&op_STORE, &&op_STORE, &&op_STORE, &&op_STORE0, &&op_STORE1, &&op_STORE2, &&op_STORE3,
      &&op_STORE0, &&op_STORE1, &&op_STORE2, &&op_STORE3, &&op_STORE0, &&op_STORE1, &&op_STORE2, &&op_STORE3,
      &&op_ASTORE, &&op_ASTORE, &&op_ASTORE, &&op_ASTOREB, &&op_ASTOREUS, &&op_ASTOREUS,
      &&op_POP, &&op_DUP, &&op_DUPX1, &&op_DUPX2, &&op_DUP2, &&op_DUP2X1, &&op_DUP2X2, &&op_SWAP,
      &&op_ADD, &&op_ADDF, &&op_SUB, &&op_SUBF, &&op_MUL, &&op_MULF,
      &&op_DIV, &&op_DIVF, &&op_REM, &&op_REMF, &&op_NEG, &&op_NEGF,
      &&op_SHL, &&op_SHR, &&op_USHR, &&op_AND, &&op_OR, &&op_XOR,
      &&op_INC, &&op_ITOF, &&op_FTOI, &&op_ITOB, &&op_ITOUS, &&op_ITOS,
      &&op_CMPF, &&op_CMPF, &&op_IFEQ, &&op_IFNE, &&op_IFLT, &&op_IFGE, &&op_IFGT, &&op_IFLE,
      &&op_IFCMPEQ, &&op_IFCMPNE, &&op_IFCMPLT, &&op_IFCMPGE,
      &&op_IFCMPGT, &&op_IFCMPLE, &&op_IFREFEQ, &&op_IFREFNE,
      &&op_GOTO, &&op_JSR, &&op_RET, &&op_NOP, &&op_SWITCH,
      &&op_RETURNI, &&op_RETURNI, &&op_RETURNI, &&op_RETURN, &&op_ABORT,
      &&op_WIDE, &&op_IFNULL, &&op_IFNONNULL, &&op_GOTOW,
      &&op_JSRW, &&op_BREAK, &&op_SUPER, &&op_BUILTINS, &&op_FRAME,
      &&op_LITSTR, &&op_LITSTRW, &&op_CALL, &&op_CALLI, &&op_CALLF, &&op_ADDK, &&op_INDEX,
      &&op_LDI, &&op_STI, &&op_LDS, &&op_LDUS, &&op_STS,
      &&op_LDB, &&op_LDUB, &&op_STB, &&op_ALOADUB, &&op_STRDUP,
      // 142 to 255
      &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip,
      &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip,
      &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip,
      &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip,
      &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip,
      &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip,
      &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip,
      &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip,
      &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip,
      &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip,
      &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip,
      &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip,
      &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip,
      &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip, &&op_skip,
      &&op_skip, &&op_skip,
  };
  // While a debugger steps this host's scripts, every opcode is fetched
  // through the link first.
#define scDEBUG4 &&op_debug_fetch, &&op_debug_fetch, &&op_debug_fetch, &&op_debug_fetch
#define scDEBUG16 scDEBUG4, scDEBUG4, scDEBUG4, scDEBUG4
#define scDEBUG64 scDEBUG16, scDEBUG16, scDEBUG16, scDEBUG16
  static const void* const kDebugHandlers[256] = {scDEBUG64, scDEBUG64, scDEBUG64, scDEBUG64};
#undef scDEBUG64
#undef scDEBUG16
#undef scDEBUG4
  const scDebugLink* const debug = scGetDebugLink();
  const void* const* handlers = scStepping(debug, run->host) ? kDebugHandlers : kHandlers;

#ifdef KEMRA_SCRIPT_BUDGET
// Fuzz builds only: verified code may loop for ever, so every instruction
// spends one unit and a spent budget stops the machine as ABORT does.
#define scSPEND() \
  if (--scInstructionBudget < 0) goto abort_machine
#else
#define scSPEND() \
  do {            \
  } while (0)
#endif
// The handler of the next opcode. The stack needs no check here: the
// method's start made room for the deepest stack the verifier proved.
#define scNEXT(n)         \
  do {                    \
    pc += (n);            \
    scSPEND();            \
    goto* handlers[*pc];  \
  } while (0)
// A branch by a verified offset from the opcode byte. Only loops and calls
// make a script run without end (code without them runs out), so branches
// that go back (or stay: a loop needs one) and RETs spend the entry's
// budget, as method starts do; a forward branch only shortens the run->
#define scJUMP(off)                                     \
  do {                                                  \
    const INT32 scOff = (off);                          \
    pc += scOff;                                        \
    if (scOff <= 0 && --budget < 0) goto budget_spent;  \
    scNEXT(0);                                          \
  } while (0)
// A push writes the top's word back to its place, then the new word is the
// top; a pop takes the word under the top from memory.
#define scPUSH(value)                 \
  do {                                \
    const UINT32 scValue = (value);   \
    *sp-- = tos;                      \
    tos = scValue;                    \
  } while (0)
#define scPOP() tos = *++sp
// Where an instruction writes a frame word while the stack is empty, the
// top mirrors the frame's first word and follows it.
#define scFOLLOWFRAME() tos = sp == frame ? frame[0] : tos
#define scBINARY(expr) \
  do {                 \
    UINT32 y = tos;    \
    UINT32 x = sp[1];  \
    ++sp;              \
    tos = (expr);      \
    scNEXT(1);         \
  } while (0)
#define scBINARYF(expr)       \
  do {                        \
    float y = scFloat(tos);   \
    float x = scFloat(sp[1]); \
    ++sp;                     \
    tos = scWord(expr);       \
    scNEXT(1);                \
  } while (0)
#define scIF(cond)                       \
  do {                                   \
    INT32 v = static_cast<INT32>(tos);   \
    scPOP();                             \
    if (cond) scJUMP(ReadS16(pc + 1));   \
    scNEXT(3);                           \
  } while (0)
#define scIFCMP(cond)                    \
  do {                                   \
    INT32 y = static_cast<INT32>(tos);   \
    INT32 x = static_cast<INT32>(sp[1]); \
    sp += 2;                             \
    tos = sp[0];                         \
    if (cond) scJUMP(ReadS16(pc + 1));   \
    scNEXT(3);                           \
  } while (0)
// Memory instructions, else the machine aborts as ABORT does instead of
// faulting: a load reads committed engine memory, but on a native stack only
// what native code lent; a store needs the side table's bit of every word it
// touches (the data of live blocks less headers, method words, pointer fields
// and sealed records; the script stack; what was lent). A whole-word store
// into a closed word may still go to a pointer field of an engine object
// when the word names what the field may name (the slow path).
#define scREADABLE(address, bytes) \
  if (!platform::ScriptMayRead((address), (bytes))) goto bad_address
#define scWRITABLE(address, bytes) \
  if (!platform::ScriptMayWrite((address), (bytes))) goto bad_address
#define scWRITABLEWORD(address, value)                                                     \
  if (!platform::ScriptMayWrite((address), 4) && !ScriptPointerStoreAllowed(run->host, (address), (value))) \
  goto bad_address
// A load of a T at the address on top (sign- or zero-extended to a word),
// and a store of the word under it, cut to a T.
// A store may land on the word that becomes the top: the top is read
// after it.
#define scLOADAT(T)                                       \
  do {                                                    \
    UINT32 address = tos;                                 \
    scREADABLE(address, sizeof(T));                       \
    tos = static_cast<UINT32>(scLoad<T>(address));        \
    scNEXT(1);                                            \
  } while (0)
// The same at base + i * sizeof(T), base under the index i.
#define scALOADAT(T)                                      \
  do {                                                    \
    UINT32 address = sp[1] + static_cast<UINT32>(sizeof(T)) * tos; \
    scREADABLE(address, sizeof(T));                       \
    ++sp;                                                 \
    tos = static_cast<UINT32>(scLoad<T>(address));        \
    scNEXT(1);                                            \
  } while (0)
#define scASTOREAT(T)                                     \
  do {                                                    \
    UINT32 address = sp[1] + static_cast<UINT32>(sizeof(T)) * tos; \
    if constexpr (sizeof(T) == 4) {                       \
      scWRITABLEWORD(address, sp[2]);                     \
    } else {                                              \
      scWRITABLE(address, sizeof(T));                     \
    }                                                     \
    scStore<T>(address, static_cast<T>(sp[2]));           \
    sp += 3;                                              \
    tos = sp[0];                                          \
    scNEXT(1);                                            \
  } while (0)
#define scSTOREAT(T)                                      \
  do {                                                    \
    UINT32 address = tos;                                 \
    scWRITABLE(address, sizeof(T));                       \
    scStore<T>(address, static_cast<T>(sp[1]));           \
    sp += 2;                                              \
    tos = sp[0];                                          \
    scNEXT(1);                                            \
  } while (0)

  goto* handlers[*pc];

op_debug_fetch:
  // A break answer (121) stops before the instruction; otherwise the byte
  // is dispatched, and a break mark's stops there. The stepping word is
  // read again after each fetch.
  if (debug->FetchOpcode(run->host, run->code, static_cast<UINT32>(pc - run->code->Code())) == kBreakOpcode)
    goto op_BREAK;
  if (!debug->Stepping(run->host)) handlers = kHandlers;
  goto* kHandlers[*pc];
op_BREAK: {
  // A stop: the link is told and may hold the machine here; then the
  // instruction the verifier proved at pc runs, whatever the byte now reads
  // (a break instruction of the image itself runs as NOP). Code changed
  // under the stop is not run on.
  scPUTBUDGET();
  const UINT32 proved = scBreakAt(*run, debug, pc, frame);
  budget = run->runs->budget;
  if (proved > 0xFFu) goto abort_machine;
  scFOLLOWFRAME();  // the debugger may have changed the frame's words
  handlers = scStepping(debug, run->host) ? kDebugHandlers : kHandlers;
  if (proved == kBreakOpcode) scNEXT(1);
  goto* kHandlers[proved];
}
op_skip:
op_NOP:
  scNEXT(1);
op_PUSHNULL:
  scPUSH(0);
  scNEXT(1);
op_PUSHM1:
  scPUSH(0xFFFFFFFFu);
  scNEXT(1);
op_PUSH1:
  scPUSH(1);
  scNEXT(1);
op_PUSH2:
  scPUSH(2);
  scNEXT(1);
op_PUSH3:
  scPUSH(3);
  scNEXT(1);
op_PUSH4:
  scPUSH(4);
  scNEXT(1);
op_PUSH5:
  scPUSH(5);
  scNEXT(1);
op_PUSHF1:
  scPUSH(0x3F800000u);  // 1.0
  scNEXT(1);
op_PUSHF2:
  scPUSH(0x40000000u);  // 2.0
  scNEXT(1);
op_PUSHB:
  scPUSH(static_cast<UINT32>(static_cast<INT8>(pc[1])));
  scNEXT(2);
op_PUSHS:
  scPUSH(static_cast<UINT32>(ReadS16(pc + 1)));
  scNEXT(3);
op_LIT:
  scPUSH(lits[pc[1]]);
  scNEXT(2);
op_LITW:
  scPUSH(lits[ReadU16(pc + 1)]);
  scNEXT(3);
op_LOAD:
  scPUSH(frame[pc[1]]);
  scNEXT(2);
op_LOAD0:
  scPUSH(frame[0]);
  scNEXT(1);
op_LOAD1:
  scPUSH(frame[1]);
  scNEXT(1);
op_LOAD2:
  scPUSH(frame[2]);
  scNEXT(1);
op_LOAD3:
  scPUSH(frame[3]);
  scNEXT(1);
op_ALOAD:
  scALOADAT(UINT32);
op_ALOADB:
  scALOADAT(INT8);
op_ALOADUS:
  scALOADAT(UINT16);
op_ALOADS:
  scALOADAT(INT16);
op_ALOADUB:
  scALOADAT(UINT8);
op_STORE:
  frame[pc[1]] = tos;
  scPOP();
  scNEXT(2);
op_STORE0:
  frame[0] = tos;
  scPOP();
  scNEXT(1);
op_STORE1:
  frame[1] = tos;
  scPOP();
  scNEXT(1);
op_STORE2:
  frame[2] = tos;
  scPOP();
  scNEXT(1);
op_STORE3:
  frame[3] = tos;
  scPOP();
  scNEXT(1);
op_ASTORE:
  scASTOREAT(UINT32);
op_ASTOREB:
  scASTOREAT(UINT8);
op_ASTOREUS:
  scASTOREAT(UINT16);
op_POP:
  scPOP();
  scNEXT(1);
// y is the top (tos) in each; the words under it are rewritten in place.
op_DUP:
  scPUSH(tos);
  scNEXT(1);
op_DUPX1: {  // x, y -> y, x, y
  UINT32 x = scKeep(sp[1]);
  sp[0] = x;
  sp[1] = tos;
  --sp;
  scNEXT(1);
}
op_DUPX2: {  // w, x, y -> y, w, x, y
  UINT32 x = scKeep(sp[1]), w = scKeep(sp[2]);
  sp[0] = x;
  sp[1] = w;
  sp[2] = tos;
  --sp;
  scNEXT(1);
}
op_DUP2: {  // x, y -> x, y, x, y
  UINT32 x = scKeep(sp[1]);
  sp[-1] = x;
  sp[0] = tos;
  sp -= 2;
  scNEXT(1);
}
op_DUP2X1: {  // w, x, y -> x, y, w, x, y
  UINT32 x = scKeep(sp[1]), w = scKeep(sp[2]);
  sp[-1] = x;
  sp[0] = w;
  sp[1] = tos;
  sp[2] = x;
  sp -= 2;
  scNEXT(1);
}
op_DUP2X2: {  // v, w, x, y -> x, y, v, w, x, y
  UINT32 x = scKeep(sp[1]), w = scKeep(sp[2]), v = scKeep(sp[3]);
  sp[-1] = x;
  sp[0] = w;
  sp[1] = v;
  sp[2] = tos;
  sp[3] = x;
  sp -= 2;
  scNEXT(1);
}
op_SWAP: {
  UINT32 x = sp[1];
  sp[1] = tos;
  tos = x;
  scNEXT(1);
}
op_ADD:
  scBINARY(x + y);
op_ADDF:
  scBINARYF(x + y);
op_SUB:
  scBINARY(x - y);
op_SUBF:
  scBINARYF(x - y);
op_MUL:
  scBINARY(x * y);
op_MULF:
  scBINARYF(x * y);
op_DIV:
  // Division by zero raises 4; INT32_MIN / -1 wraps to INT32_MIN (both trap
  // on this processor).
  if (tos == 0) goto divide_by_zero;
  scBINARY(y == 0xFFFFFFFFu ? 0u - x : static_cast<UINT32>(static_cast<INT32>(x) / static_cast<INT32>(y)));
op_DIVF:
  scBINARYF(x / y);
op_REM:
  // The remainder takes the sign of x; INT32_MIN by -1 leaves 0.
  if (tos == 0) goto divide_by_zero;
  scBINARY(y == 0xFFFFFFFFu ? 0u : static_cast<UINT32>(static_cast<INT32>(x) % static_cast<INT32>(y)));
op_REMF:
  scBINARYF(x - y * std::trunc(x / y));
op_NEG:
  tos = 0u - tos;
  scNEXT(1);
op_NEGF:
  tos = scWord(-scFloat(tos));
  scNEXT(1);
op_SHL:
  scBINARY(x << (y & 31));
op_SHR:
  scBINARY(static_cast<UINT32>(static_cast<INT32>(x) >> (y & 31)));
op_USHR:
  scBINARY(x >> (y & 31));
op_AND:
  scBINARY(x & y);
op_OR:
  scBINARY(x | y);
op_XOR:
  scBINARY(x ^ y);
op_INC:
  frame[pc[1]] += static_cast<UINT32>(static_cast<INT8>(pc[2]));
  scFOLLOWFRAME();
  scNEXT(3);
op_ITOF:
  tos = scWord(static_cast<float>(static_cast<INT32>(tos)));
  scNEXT(1);
op_FTOI:
  tos = scFloatToInt(scFloat(tos));
  scNEXT(1);
op_ITOB:
  tos = static_cast<UINT32>(static_cast<INT8>(tos));
  scNEXT(1);
op_ITOUS:
  tos &= 0xFFFFu;
  scNEXT(1);
op_ITOS:
  tos = static_cast<UINT32>(static_cast<INT16>(tos));
  scNEXT(1);
op_CMPF:
  scBINARY(scCompareFloats(scFloat(x), scFloat(y)));
op_IFEQ:
  scIF(v == 0);
op_IFNE:
  scIF(v != 0);
op_IFLT:
  scIF(v < 0);
op_IFGE:
  scIF(v >= 0);
op_IFGT:
  scIF(v > 0);
op_IFLE:
  scIF(v <= 0);
op_IFCMPEQ:
  scIFCMP(x == y);
op_IFCMPNE:
  scIFCMP(x != y);
op_IFCMPLT:
  scIFCMP(x < y);
op_IFCMPGE:
  scIFCMP(x >= y);
op_IFCMPGT:
  scIFCMP(x > y);
op_IFCMPLE:
  scIFCMP(x <= y);
op_IFREFEQ:
  scIFCMP(x == y);
op_IFREFNE:
  scIFCMP(x != y);
op_IFNULL:
  scIF(v == 0);
op_IFNONNULL:
  scIF(v != 0);
op_GOTO:
  scJUMP(ReadS16(pc + 1));
op_GOTOW:
  scJUMP(ReadS32(pc + 1));
op_JSR:
  scPUSH(LowWord(pc + 3));
  scJUMP(ReadS16(pc + 1));
op_JSRW:
  scPUSH(LowWord(pc + 5));
  scJUMP(ReadS32(pc + 1));
op_RET: {
  // The popped word is data the script may have changed: only a return
  // point of a JSR that the verifier recorded is taken.
  const UINT8* const codeStart = run->code->Code();
  UINT32 offset = tos - LowWord(codeStart);
  scPOP();
  // A return point of another method would continue that method's code
  // under this method's frame, whose slots it was not proved against.
  if (!run->Info()->IsReturnPointOf(offset, run->method)) goto bad_address;
  pc = codeStart + offset;
  scJUMP(0);
}
op_SWITCH: {
  INT32 key = static_cast<INT32>(tos);
  scPOP();
  scJUMP(scSwitchOffset(pc, key));
}
op_RETURNI:
  callResult = tos;
  goto op_return_any;
op_RETURN:
  callResult = 0;
op_return_any:
  if (depth == 0) {
    *run->result = callResult;
    scPUTBUDGET();
    return scDone;
  }
  {
    // A method the loop called returns to its caller: as a method's start
    // undoes on its leaving, the stack pointer goes back to the call's
    // arguments and the record leaves the running methods.
    const UINT32 value = callResult;
    const scLoopCall& c = calls[--depth];
    run->runs->innermost = c.run.outer;
    run->svc->stackPtr = reinterpret_cast<UINT8*>(c.args);
    if (c.run.held) [[unlikely]] {
      // Never the case while the caller runs on the same object (the
      // outermost method on an object holds it); kept with its method all
      // the same.
      scPUTBUDGET();
      spHandle* object = reinterpret_cast<spHandle*>(scAddress(c.run.objectWord));
      object->vtbl->Release(object);
      budget = run->runs->budget;
    }
    run = depth ? &calls[depth - 1].run : &base;
    pc = c.pc;
    frame = c.frame;
    handlers = c.handlers;
    lits = run->code->Literals();
    callClass = run->ownClass;
    if (c.mask) scFreeTemporaries(run->host, c.args, c.argc, c.mask);
    sp = c.args + c.argc - 1;
    scPOP();
    if (c.result) scPUSH(value);
    if (c.callerInfo->stale) goto abort_machine;
    scNEXT(5);
  }
op_ABORT:
  goto abort_machine;
op_WIDE: {
  // The verifier lets WIDE stand only directly before LOAD*, STORE* or INC.
  UINT32 n = ReadU16(pc + 2);
  switch (pc[1]) {
    case opLOAD:
    case opLOADF:
    case opLOADR:
      scPUSH(frame[n]);
      scNEXT(4);
    case opSTORE:
    case opSTOREF:
    case opSTORER:
      frame[n] = tos;
      scPOP();
      scNEXT(4);
    case opINC:
      frame[n] += static_cast<UINT32>(ReadS16(pc + 4));
      scFOLLOWFRAME();
      scNEXT(6);
    default:
      goto bad_address;
  }
}
op_SUPER:
  callClass = run->cls->superClass;
  scNEXT(1);
op_BUILTINS:
  scPUSH(LowWord(&run->svc->builtin));
  scNEXT(1);
op_FRAME:
  scPUSH(LowWord(frame));
  scNEXT(1);
op_LITSTR:
  scPUSH((lits[pc[1]] & strIndexMask) | (static_cast<UINT32>(run->pool->poolId) << strPoolShift));
  scNEXT(2);
op_LITSTRW:
  scPUSH((lits[ReadU16(pc + 1)] & strIndexMask) | (static_cast<UINT32>(run->pool->poolId) << strPoolShift));
  scNEXT(3);
op_CALLF:
  callResult = 2;
  goto op_call_any;
op_CALLI:
  callResult = 1;
  goto op_call_any;
op_CALL:
  callResult = 0;
op_call_any: {
  // CALL, CALLI, CALLF: k, mask, argc, slot; then args..., target on top.
  // The result kind comes from the handler, not from the byte at pc, which
  // a break mark may cover.
  const UINT32 result = callResult;  // 0 none, 1 integer, 2 float
  const UINT32 mask = pc[2], argc = pc[3], slot = pc[4];
  // The target is the top; the arguments lie in memory under it.
  const UINT32 target = tos;
  UINT32* const args = sp + 1;
  run->svc->stackPtr = reinterpret_cast<UINT8*>(args);  // the callee's frame goes below the arguments
  const bool ownObject = target == run->objectWord;
  if (ownObject && depth < kLoopCalls) {
    // A script method of the own object starts in this loop, after the
    // checks of a method's start; where one would fail or raise (a stopped
    // machine, code changed, no room, a spent budget) the call takes the
    // whole way, which raises as it should.
    const UINT32 freed = mmBlocksFreed.load(std::memory_order_relaxed);
    const UINT32 forgotten = spTablesForgotten.load(std::memory_order_acquire);
    if (lastCall.cls && lastCall.slot == slot && lastCall.cls == callClass && lastCall.freed == freed &&
        lastCall.forgotten == forgotten && BlockHeader(scAddress(target))->refCount != 0) {
    } else {
      UINT32 found = 0;
      spClass* owner = scOwnScriptTarget(run->host, target, slot, callClass, &found);
      lastCall.cls = callClass;
      lastCall.owner = owner;
      lastCall.record = owner ? scClassRecordOf(owner) : nullptr;
      lastCall.code = lastCall.record ? static_cast<Bytecode*>(owner->byteCode.get()) : nullptr;
      lastCall.pool = lastCall.code ? PoolOf(lastCall.code) : nullptr;
      lastCall.slot = slot;
      lastCall.method = found;
      lastCall.freed = freed;
      lastCall.forgotten = forgotten;
    }
    const UINT32 method = lastCall.method;
    if (scScriptClass* sc = lastCall.record) {
      scCodeInfo* info = sc->info.get();
      if (info && run->svc->running && method < info->methods.size() && !info->stale && budget > 0) {
        const scMethodFacts& facts = info->methods[method];
        const UINT32 frameWords = facts.frameWords;
        if (reinterpret_cast<UINT8*>(args) - run->svc->stackBase >
            (static_cast<int64_t>(frameWords) + facts.stackWords) * 4 + 32) {
          --budget;
          Bytecode* const code = lastCall.code;
          scLoopCall& c = calls[depth++];
          c.callerInfo = run->Info();
          c.pc = pc;
          c.frame = frame;
          c.args = args;
          c.handlers = handlers;
          c.argc = argc;
          c.mask = mask;
          c.result = result;
          scRunState& callee = c.run;
          callee.outer = run->runs->innermost;
          callee.objectWord = target;
          callee.code = code;
          callee.held = FALSE;
          callee.result = nullptr;  // its return goes to the caller's stack
          callee.svc = run->svc;
          callee.host = run->host;
          callee.pool = lastCall.pool;
          callee.cls = lastCall.owner;
          callee.ownClass = run->ownClass;
          callee.method = method;
          callee.runs = run->runs;
          frame = args - frameWords;
          frame[0] = target;
          const UINT32 numArgs = facts.numArgs;
          const UINT32 given = numArgs < argc ? numArgs : argc;
          for (UINT32 i = 0; i < given; ++i) frame[1 + i] = args[i];
          for (UINT32 i = given; i < numArgs; ++i) frame[1 + i] = 0;
          callee.runs->innermost = &callee;
          run = &callee;
          lits = code->Literals();
          callClass = callee.ownClass;
          sp = frame;
          tos = frame[0];
          pc = code->Bytes() + facts.codeStart;
          handlers = scStepping(debug, callee.host) ? kDebugHandlers : kHandlers;
          goto* handlers[*pc];
        }
      }
    }
  }
  scPUTBUDGET();
  scCallRecord call;
  call.argCount = static_cast<UINT16>(argc);
  call.kind = static_cast<UINT16>((pc[1] << 8) | result);
  call.value = 0;
  const scOwnMachine own{run->svc, run->host};
  scStatus status = scInvokeFrom(run->host, target, args, argc, &call, slot, ownObject ? callClass : nullptr,
                                 run->ScriptClass(), run->runs, ownObject ? &own : nullptr);
  callClass = run->ownClass;
  budget = run->runs->budget;
  if (status == scStopped) return scStopped;
  if (mask) scFreeTemporaries(run->host, args, argc, mask);
  // The word under the arguments (the frame's first when none is) may have
  // been written by the callee through a pointer: it is read afresh.
  sp = args + argc - 1;
  scPOP();
  if (result) scPUSH(call.value);
  if (status == scFailed) goto abort_machine;
  // SetOpcode refuses to change the code of a method running on its thread;
  // code changed from elsewhere under this method is not run on.
  if (run->Info()->stale) goto abort_machine;
  scNEXT(5);
}
op_ADDK:
  tos += ReadU16(pc + 1);
  scNEXT(3);
op_INDEX:
  tos = sp[1] + tos * ReadU16(pc + 1);
  ++sp;
  scNEXT(3);
op_LDI: {
  UINT32 address = tos;
  scREADABLE(address, 4);
  tos = scLoad<UINT32>(address);
  scNEXT(1);
}
op_STI: {
  UINT32 address = tos;
  scWRITABLEWORD(address, sp[1]);
  scStore<UINT32>(address, sp[1]);
  sp += 2;
  tos = sp[0];
  scNEXT(1);
}
op_LDS:
  scLOADAT(INT16);
op_LDUS:
  scLOADAT(UINT16);
op_STS:
  scSTOREAT(UINT16);
op_LDB:
  scLOADAT(INT8);
op_LDUB:
  scLOADAT(UINT8);
op_STB:
  scSTOREAT(UINT8);
op_STRDUP:
  if (tos != 0) {
    scPUTBUDGET();
    CHAR* copy = scDuplicateString(run->host, run->pool, tos);
    if (!copy) return scStopped;
    tos = LowWord(copy);
  }
  scNEXT(1);

divide_by_zero:
  scPUTBUDGET();
  exTHROW(exErrInvalidParam);
  return scStopped;
bad_address:
abort_machine:
  // ABORT, a failed call, a bad address or return point: no script method
  // of this host runs again.
  scPUTBUDGET();
  run->svc->running = FALSE;
  exTHROW(exErrBadAddress);
  return scStopped;
budget_spent:
  scPUTBUDGET();
  if (!scBudgetSpent(run->host, run->runs)) {
    budget = run->runs->budget;
    scNEXT(0);
  }
  return scStopped;

#undef scNEXT
#undef scPUTBUDGET
#undef scPUSH
#undef scPOP
#undef scFOLLOWFRAME
#undef scLOADAT
#undef scALOADAT
#undef scASTOREAT
#undef scSTOREAT
#undef scSPEND
#undef scJUMP
#undef scBINARY
#undef scBINARYF
#undef scIF
#undef scIFCMP
#undef scREADABLE
#undef scWRITABLE
#undef scWRITABLEWORD
  // clang-format on
}

}  // namespace

// The method's start, for every way in: the checks (a running machine, code
// that the class of its own proved, room on the stack), the frame laid below
// the stack pointer, then the loop. Inline into each way in, so that a native
// call through an override entry makes two calls only, its dispatch and the
// loop. The result word goes to *result; a record, where given, also gets
// the entry's argument count and result kind (an override entry wants the
// word alone).
[[gnu::always_inline]] inline scStatus scEnterMethod(spHandle* object, const UINT32* args, UINT32 argWords,
                                                     scCallRecord* record, UINT32* result, Bytecode* code,
                                                     Pool* pool, UINT32 method, spClass* cls,
                                                     scScriptClass* known, ScriptRuns* runs,
                                                     const scOwnMachine* own) {
  spInstance* host;
  ScriptSvc* svc;
  if (own) {
    host = own->host;
    svc = own->svc;
  } else {
    mmSys* manager = PoolOf(object)->manager;
    host = manager ? manager->host.get() : nullptr;
    svc = host ? host->GetScriptSvc() : nullptr;
  }
  if (!svc || !svc->running) {
    exTHROW(exErrInvalidParam);
    return scStopped;
  }
  spClass* ownClass = object->GetClass();
  if (!cls) cls = ownClass;
  scScriptClass* scriptClass = known && cls == &known->cls ? known : cls ? scClassRecordOf(cls) : nullptr;
  scCodeInfo* info = scriptClass ? scriptClass->info.get() : nullptr;
  // Only code that a class of its own has proved runs (the facts are the
  // proved image's entries, one per entry).
  if (!info || cls->byteCode.get() != code || method >= info->methods.size()) {
    exTHROW(exErrInvalidParam);
    return scStopped;
  }
  if (info->stale && !scReverify(code, info)) {
    svc->running = FALSE;
    exTHROW(exErrBadAddress);
    return scStopped;
  }
  if (!pool) pool = PoolOf(code);

  const scMethodFacts& facts = info->methods[method];
  if (record) {
    record->argCount = facts.numArgs;
    record->kind = facts.kind;
  }

  // The frame: the object, a argument words, l local words, below S; under
  // it the deepest stack the method's code can reach, and 32 bytes more
  // that neither may take.
  const UINT32 entryWord = svc->stackPtr.word();  // read once: the restore puts back the same word
  UINT8* entrySp = scAddress(entryWord);
  UINT8* stackBase = svc->stackBase;
  const UINT32 frameWords = facts.frameWords;  // read once: the budget's store below may alias it
  if (entrySp - stackBase <= (static_cast<int64_t>(frameWords) + facts.stackWords) * 4 + 32) {
    exTHROW(exErrStackOverflow);
    return scStopped;
  }
  // A method started with none running on the thread starts an entry and
  // its budget; any other spends one unit of it.
  ScriptRun* const outer = runs->innermost;
  if (!outer)
    runs->budget = kScriptEntryBudget;
  else if (--runs->budget < 0 && scBudgetSpent(host, runs))
    return scStopped;
  const UINT32 objectWord = LowWord(object);
  // Filled field by field: an aggregate initialiser zeroes the padding of
  // the whole record first, a block store on every call.
  scRunState run;
  run.outer = outer;
  run.objectWord = objectWord;
  run.code = code;
  run.held = FALSE;
  run.result = result;
  run.svc = svc;
  run.host = host;
  run.pool = pool;
  run.cls = cls;
  run.ownClass = ownClass;
  run.method = method;
  run.runs = runs;
  scStatus status;
  {
    runs->innermost = &run;
    scStackRestore restore{svc, entryWord, runs, outer};
    UINT32* frame = reinterpret_cast<UINT32*>(entrySp) - frameWords;
    frame[0] = objectWord;
    UINT32 given = facts.numArgs < argWords ? facts.numArgs : argWords;
    for (UINT32 i = 0; i < given; ++i) frame[1 + i] = args[i];
    for (UINT32 i = given; i < facts.numArgs; ++i) frame[1 + i] = 0;
    status = scInterpret(run, code->Bytes() + facts.codeStart, frame);
  }
  // The object was released while the method ran on it (HDispose): the
  // reference the method held is given back now that it has left. An error
  // passing through leaves it held (the object stays, out of its tree).
  if (run.held) object->vtbl->Release(object);
  return status;
}

scStatus scRunMethod(spHandle* object, const UINT32* args, UINT32 argWords, scCallRecord* record,
                     Bytecode* code, Pool* pool, UINT32 method, spClass* cls, scScriptClass* known,
                     ScriptRuns* runs, const scOwnMachine* own) {
  ScriptRuns* const running = runs ? runs : scRunningCounter();
  return scEnterMethod(object, args, argWords, record, &record->value, code, pool, method, cls, known,
                       running, own);
}

// The override entries' way in: DispatchMethod from the object's own class,
// with the method's start compiled into it.
UINT32 ScriptDispatchSlot(void* object, UINT32* words, UINT32 slot) {
  ScriptRuns* const running = scRunningCounter();
  UINT32 value = 0;
  spHandle* self = static_cast<spHandle*>(object);
  UINT32 method = 0;
  if (spClass* owner = scFindSlotMethod(self->GetClass(), slot, &method)) {
    Bytecode* code = static_cast<Bytecode*>(owner->byteCode.get());
    scEnterMethod(self, words, 0xFFFFFFFFu, nullptr, &value, code, PoolOf(code), method, owner, nullptr,
                  running, nullptr);
  }
  return value;
}

void InterpretBytecode(spHandle* object, UINT32* args, scCallRecord* record, Bytecode* code, Pool* pool,
                       UINT32 method, spClass* cls) {
  scRunMethod(object, args, 0xFFFFFFFFu, record, code, pool, method, cls, nullptr);
}
