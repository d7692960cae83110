// What the script machine knows of a native method table, slot by slot: the
// slot's name, its override entry (a function of exactly the slot's type
// that carries a native call over into the script machine), its native
// adapter (calls the slot's operation with a counted list of argument
// words), its argument-word count and its result kind. Both are made by
// templates from the member's type `R (*)(Self*, A...)`; every argument and
// the result pass as one 32-bit word (integers and enums up to 32 bits, BOOL,
// REAL by bit pattern, pointers below 2 GiB).
//
// A table struct gets its list with SP_SLOT_LIST next to its declaration:
//   SP_SLOT_LIST(BytecodeMethods, spHandleMethods, CreateClassObj, SetClassInfo, GetOpcode, SetOpcode);
// (the base's list first; spNoSlots for a root table). A slot whose types do
// not pass as words (a structure by value, a native callback, an array of
// slots the kernel does not declare) is marked SP_NATIVE_SLOT before the
// list: it has neither entry nor adapter, so scripts neither call nor
// override it; any other slot that does not pass fails to compile.
// MakeStaticTable records the list of the table's type with the table.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "generic/Types.h"
#include "generic/ptr32.h"
#include "platform/LowMemory.h"

// Every call passes its result through one of these (8 bytes).
struct scCallRecord {
  UINT16 argCount;  // argument words, the object not counted
  UINT16 kind;      // bit 0 integer or pointer result, bit 1 float; upper byte: the call's first operand
  UINT32 value;     // the result word
};
static_assert(sizeof(scCallRecord) == 8);

// Result kinds, as call records and method entries carry them.
enum spResultKind : UINT8 { rkNone = 0, rkInteger = 1, rkReal = 2 };

// A slot's operation is called through this with the object and the
// record's argCount words; the result goes into the record by its kind.
typedef void (*spNativeAdapter)(const void* operation, void* object, const UINT32* args,
                                scCallRecord* record);

// Slots of more words than this get no override entry and cannot be overridden.
constexpr UINT32 kMaxOverrideWords = 15;

struct spArgPlan;

struct spSlotInfo {
  const CHAR* name;                 // the member's name; null for a slot only a script class has
  const void* thunk;                // override entry; null for a slot of over 15 words or a native-only one
  spNativeAdapter adapter;          // null for a native-only slot and a script-only one
  UINT8 argWords;                   // argument words, the object not counted
  UINT8 resultKind;                 // spResultKind
  UINT16 offset;                    // the member's byte offset in its table struct: 8 x its slot
  const spArgPlan* plan = nullptr;  // the checks of a script's words (see below); null: words only
};

// What makes a table type's infos (spSlotList<Table>::Infos), recorded with
// its tables so that the infos are made only when first read.
using spSlotInfosMaker = const spSlotInfo* (*)();

// The slot list of a table struct: specialised by SP_SLOT_LIST.
template <class Table>
struct spSlotList;
// The list of no table (a root table's base).
struct spNoSlots;
template <>
struct spSlotList<spNoSlots> {
  static constexpr UINT32 kCount = 0;
  static const spSlotInfo* Infos() { return nullptr; }
};
template <class Table>
concept spHasSlotList = requires {
  spSlotList<Table>::kCount;
};

// The infos recorded with a method table (MakeStaticTable, CreateClassObj),
// one per slot, and their count; null (count 0) for a table recorded without
// them or not recorded. Lock-free: it is read on every script call.
const spSlotInfo* MethodTableInfos(const void* table, UINT32* count);
// Counts the tables forgotten (a script class removed, its table and
// descriptor freed): what remembers a table or descriptor checks it.
extern std::atomic<UINT32> spTablesForgotten;

// --- Words ----------------------------------------------------------------

// A const CHAR* as a word: a low text as it is; a high one that lies in a
// read-only segment of the program or a library (a literal) as a low copy
// kept for good, one per literal; any other high text aborts as ptr32 does.
UINT32 spLowTextWord(const CHAR* text);

// The types that pass as one word.
template <class T>
concept spWordType = std::is_same_v<T, REAL> ||
                     ((std::is_integral_v<T> || std::is_enum_v<T>)&&sizeof(T) <= 4) ||
                     (std::is_pointer_v<T> && !std::is_function_v<std::remove_pointer_t<T>>);
template <class R>
concept spWordResult = std::is_void_v<R> || spWordType<R>;

template <class T>
UINT32 spToWord(T v) {
  static_assert(spWordType<T>, "only 32-bit words pass between scripts and native code");
  if constexpr (std::is_same_v<T, REAL>) {
    return std::bit_cast<UINT32>(v);
  } else if constexpr (std::is_enum_v<T>) {
    return spToWord(static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (std::is_signed_v<T>)
      return static_cast<UINT32>(static_cast<INT32>(v));  // sign-extended
    else
      return static_cast<UINT32>(v);  // zero-extended
  } else if constexpr (std::is_same_v<T, const CHAR*>) {
    return spLowTextWord(v);
  } else {
    return LowWord(v);
  }
}

template <class T>
T spFromWord(UINT32 w) {
  static_assert(spWordType<T>, "only 32-bit words pass between scripts and native code");
  if constexpr (std::is_same_v<T, REAL>) {
    return std::bit_cast<REAL>(w);
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(spFromWord<std::underlying_type_t<T>>(w));
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(w);  // cut back to the type's width
  } else {
    return reinterpret_cast<T>(static_cast<uintptr_t>(w));  // zero-extended
  }
}

// A native argument made from a script's word for one call.
template <class A>
struct spArgFromWord {
  A value;
  spArgFromWord(UINT32 w) : value(spFromWord<A>(w)) {}
  A Get() const { return value; }
  void Finish() const {}
};
// A pointer to a pointer (an out parameter) points at a 4-byte word of the
// script, while the operation writes 8 bytes: it gets the address of a
// native pointer that holds the word's value, narrowed back into the word
// after the call.
template <class P>
requires std::is_pointer_v<P>
struct spArgFromWord<P*> {
  UINT32* word;
  P local;
  spArgFromWord(UINT32 w) : word(spFromWord<UINT32*>(w)), local(word ? spFromWord<P>(*word) : P{}) {}
  spArgFromWord(const spArgFromWord&) = delete;
  P* Get() { return word ? &local : nullptr; }
  void Finish() const {
    if (word) *word = spToWord<P>(local);
  }
};

// A script word made from a native argument for one call.
template <class A>
struct spWordFromArg {
  UINT32 word;
  spWordFromArg(A a) : word(spToWord<A>(a)) {}
  void Finish() const {}
};
// Bytes a pointer argument lends the script for the call: its pointee's
// declared size; nothing for void and for a type this code does not see
// whole. A text lends its characters and the NUL.
template <class T>
size_t spLentBytes(const T* p) {
  if constexpr (std::is_same_v<std::remove_cv_t<T>, CHAR>) {
    if (!platform::InLowStack(p)) return 0;  // elsewhere a script reads it anyway
    size_t n = 0;
    while (n + 1 < platform::ScriptLoan::kMaxLoanBytes && platform::InLowStack(p + n) && p[n]) ++n;
    return n + 1;
  } else if constexpr (requires { sizeof(T); } && !std::is_void_v<T> && !std::is_function_v<T>) {
    return sizeof(T);
  } else {
    return 0;
  }
}
// A pointer argument: the script may read and write exactly the pointee's
// bytes while the call runs, also where they lie on this thread's stack (a
// matrix, a render argument), and nothing else of that stack. A pointee
// that is constant is lent only on a stack, where a script could not read
// it otherwise.
template <class T>
requires(!std::is_pointer_v<T> && !std::is_function_v<T>) struct spWordFromArg<T*> {
  UINT32 word;
  platform::ScriptLoan loan;
  spWordFromArg(T* p) : word(spToWord<T*>(p)) {
    if (p && (!std::is_const_v<T> || platform::InLowStack(p))) loan.Lend(p, spLentBytes(p));
  }
  spWordFromArg(const spWordFromArg&) = delete;
  void Finish() const {}
};
// The reverse of the above: the script gets the address of a word on this
// (low) stack that holds the native pointer's value while it fits in 32 bits
// (an out parameter may hold anything), widened back afterwards.
template <class P>
requires std::is_pointer_v<P>
struct spWordFromArg<P*> {
  P* native;
  UINT32 held;
  UINT32 word;
  platform::ScriptLoan loan;  // the held word, for the call
  spWordFromArg(P* p)
      : native(p),
        held(p && reinterpret_cast<uintptr_t>(*p) <= 0xFFFFFFFFu
                 ? static_cast<UINT32>(reinterpret_cast<uintptr_t>(*p))
                 : 0u),
        word(p ? LowWord(&held) : 0u) {
    if (p) loan.Lend(&held, sizeof(held));
  }
  spWordFromArg(const spWordFromArg&) = delete;
  void Finish() const {
    if (native) *native = spFromWord<P>(held);
  }
};

// --- The argument gate ----------------------------------------------------

// A script may hand any word where a native slot takes a pointer, so before
// a script's words reach a native operation (scInvokeMethod) every pointer
// argument is checked against what the slot's type declares, by a plan the
// templates work out once per slot from the member's C++ type (the tables
// mirror the declaration files; the layout tests hold them together):
//   const CHAR*            a text that ends (NUL) inside memory the script may read
//   CHAR*                  a buffer the operation writes a name into: kNameBufferBytes
//                          the script may write
//   P** (an out pointer)   the 4-byte word, which the script may write
//   T* of an engine class  a live engine object of class T or a derived one (by
//                          name), its header and method word closed
//   T* of a table record   (a service, a pool, a class descriptor: the type has a
//                          method table) the host, a class of its class table, or a
//                          live block whose first word is closed to scripts, whose
//                          first word is a method table the engine recorded with at
//                          least T's table's slots, the last of them of the same name
//   T* of a type the header does not define: by name, an engine class if the host
//                          has one of that name, else a table record that is no
//                          engine object (its table unchecked); a type the engine
//                          never defines (kSpOpaqueTypes) passes as a word
//   an argument record     (a structure spArgDecls.h names: its fields hold pointers the
//                          operation follows) never 0, sizeof(T) bytes the script may
//                          write (read where const), and the record's own check of the
//                          words its pointer fields hold
//   other T*, void*        sizeof(T) bytes (void: 4) the script may write, or read
//                          where the pointee is const
// A pointer to a type of 4- or 8-byte alignment must be so aligned.
// 0 passes for every other pointer unless the slot's declaration refuses it. What
// the type cannot say, a slot declares in spArgDecls.h: a buffer's size (bytes,
// or the word of another argument times bytes), a refused 0, or a check of
// its own over the object and the words (bounds only the object knows).
// Refusal stops the calling script with 17, as for its own refused stores.
enum spArgKind : UINT8 {
  sakText,       // a text to read
  sakWrite,      // bytes the script may write
  sakRead,       // bytes the script may read
  sakObject,     // an engine object of class `name`
  sakRecord,     // a record with a method table
  sakNamed,      // an engine object of class `name` if the host has such a class, else a record
  sakArgRecord,  // an argument record `name` of `bytes`, passing its own check (`record`)
};
enum spArgFlags : UINT8 {
  safNoNull = 1,      // 0 is refused
  safNameBuffer = 2,  // a CHAR* the operation writes (what kEveryArg declarations size)
  safInPlace = 4,     // a CHAR* text the operation changes in place: readable to its NUL
                      // and writable that far
  safAlign4 = 8,      // the address is a multiple of 4
  safAlign8 = 16,     // ... of 8
  safReadOnly = 32,   // an argument record the operation only reads
};
constexpr UINT8 kNoSizeArg = 0xFF;
// The bytes a name buffer holds (an IDENT: names up to 63 characters).
constexpr UINT32 kNameBufferBytes = 64;

struct spArgCheck;
struct spInstance;
// What an argument record's own check is given: the words its pointer
// fields hold are checked as the gate checks arguments of the fields' types
// (Passes(word, spDefaultCheck<T*>(0))).
struct spGateContext {
  spInstance* host;
  bool (*pass)(spInstance* host, UINT32 word, const spArgCheck& check);
  bool Passes(UINT32 word, const spArgCheck& check) const { return pass(host, word, check); }
};
// An argument record's own check of its fields: false refuses.
typedef bool (*spRecordGate)(const void* record, const spGateContext& gate);

// One pointer argument's check.
struct spArgCheck {
  UINT8 index;       // the argument (0: the first word after the object)
  UINT8 kind;        // spArgKind
  UINT8 flags;       // spArgFlags
  UINT8 sizeArg;     // kNoSizeArg, or the argument whose word counts the units of `bytes`
  UINT32 bytes;      // sakWrite, sakRead, sakArgRecord: bytes (per unit of sizeArg); sakRecord:
                     // its table's slots
  const CHAR* name;  // sakObject, sakNamed: the class's name; sakRecord: its table's last slot;
                     // sakArgRecord, and sakWrite and sakRead of a structure: the structure's type
  spRecordGate record = nullptr;  // sakArgRecord: the record's own check
};
// A slot's own check of the object and its argument words: false refuses.
typedef bool (*spSlotGate)(void* object, const UINT32* args);
// The plan of a slot: its pointer arguments' checks, then its own check.
struct spArgPlan {
  UINT32 count;
  const spArgCheck* checks;
  spSlotGate gate;        // or null
  bool remember = false;  // up to kRememberedChecks checks of engine objects and records, no own
                          // check: words that passed stay passed until a block is freed or changed
};
constexpr UINT32 kRememberedChecks = 4;

// A slot declaration (spArgDecls.h): for the argument arg (kEveryArg: every
// CHAR* the slot writes) of slot `slot` (null: every slot) of the table
// struct `table` (null: every table).
constexpr UINT8 kEveryArg = 0xFE;
struct spArgDecl {
  const CHAR* table;
  const CHAR* slot;
  UINT8 arg;
  UINT8 flags;      // spArgFlags
  UINT8 sizeArg;    // kNoSizeArg, or the argument that counts the units
  UINT32 bytes;     // 0: as the type says
  spSlotGate gate;  // the slot's own check (arg ignored), or null
};
// An argument record (spArgDecls.h): the structure type's name and its check.
struct spRecordDecl {
  const CHAR* type;
  spRecordGate gate;
};

// The unqualified name of a type (a class name, as the class table holds it).
template <class T>
constexpr std::string_view spRawTypeName() {
  constexpr std::string_view f = __PRETTY_FUNCTION__;
  constexpr size_t b = f.find("T = ") + 4;
  constexpr std::string_view n = f.substr(b, f.find_first_of(";]", b) - b);
  constexpr size_t c = n.rfind("::");
  return c == std::string_view::npos ? n : n.substr(c + 2);
}
template <class T>
constexpr auto spTypeNameChars() {
  constexpr std::string_view n = spRawTypeName<T>();
  std::array<CHAR, n.size() + 1> a{};
  for (size_t i = 0; i < n.size(); ++i) a[i] = n[i];
  return a;
}
template <class T>
inline constexpr auto spTypeName = spTypeNameChars<std::remove_cv_t<T>>();

struct spHandle;
template <class T>
concept spHasMethodTable = requires(T& t) {
  t.vtbl;
};
// The table struct a record's vtbl field points at.
template <class V>
struct spTableOfVtbl {
  using type = void;
};
template <class X>
struct spTableOfVtbl<ptr32<X>> {
  using type = std::remove_cv_t<X>;
};
template <class X>
struct spTableOfVtbl<X*> {
  using type = std::remove_cv_t<X>;
};
// A record's check: its table's slot count and last slot's name, which the
// record's method table must show (else any record the engine made passes).
template <class U>
constexpr spArgCheck spRecordCheck(UINT8 i) {
  using Table = typename spTableOfVtbl<std::remove_cvref_t<decltype(std::declval<U&>().vtbl)>>::type;
  if constexpr (!std::is_void_v<Table> && spHasSlotList<Table>) {
    using List = spSlotList<Table>;
    if constexpr (List::kCount > 0 && List::kOwn > 0)
      return {i, sakRecord, 0, kNoSizeArg, List::kCount, List::kNames[List::kOwn - 1]};
  }
  return {i, sakRecord, 0, kNoSizeArg, 0, nullptr};
}

// The check of one argument of type A at index i, before declarations.
// The declarations of slots; included here, where the plans read them.
#include "core/kernel/spArgDecls.h"

// A word that is no pointer gets kind kNoCheck: the plan leaves it out.
constexpr UINT8 kNoCheck = 0xFF;
// The alignment flag of a pointee type.
template <class U>
constexpr UINT8 spAlignFlag() {
  if constexpr (alignof(U) >= 8)
    return safAlign8;
  else if constexpr (alignof(U) >= 4)
    return safAlign4;
  else
    return 0;
}
template <class A>
constexpr spArgCheck spDefaultCheck(UINT8 i) {
  if constexpr (!std::is_pointer_v<A>) return {i, kNoCheck, 0, kNoSizeArg, 0, nullptr};
  using T = std::remove_pointer_t<A>;
  using U = std::remove_cv_t<T>;
  const UINT8 write = std::is_const_v<T> ? sakRead : sakWrite;
  if constexpr (std::is_same_v<U, CHAR>) {
    if constexpr (std::is_const_v<T>)
      return {i, sakText, 0, kNoSizeArg, 0, nullptr};
    else
      return {i, sakWrite, safNameBuffer, kNoSizeArg, kNameBufferBytes, nullptr};
  } else if constexpr (std::is_pointer_v<U>) {
    return {i, write, safAlign4, kNoSizeArg, 4, nullptr};
  } else if constexpr (std::is_void_v<U>) {
    return {i, write, 0, kNoSizeArg, 4, nullptr};
  } else if constexpr (std::is_arithmetic_v<U> || std::is_enum_v<U>) {
    return {i, write, spAlignFlag<U>(), kNoSizeArg, static_cast<UINT32>(sizeof(U)), nullptr};
  } else if constexpr (!requires { sizeof(U); }) {
    for (const CHAR* opaque : kSpOpaqueTypes)
      if (std::string_view(opaque) == std::string_view(spTypeName<U>.data()))
        return {i, kNoCheck, 0, kNoSizeArg, 0, nullptr};
    return {i, sakNamed, 0, kNoSizeArg, 0, spTypeName<U>.data()};
  } else if constexpr (std::is_base_of_v<spHandle, U>) {
    return {i, sakObject, 0, kNoSizeArg, 0, spTypeName<U>.data()};
  } else if constexpr (spHasMethodTable<U>) {
    return spRecordCheck<U>(i);
  } else {
    constexpr UINT8 align = spAlignFlag<U>();
    for (const spRecordDecl& r : kSpRecordDecls)
      if (std::string_view(r.type) == std::string_view(spTypeName<U>.data()))
        return {i,
                sakArgRecord,
                static_cast<UINT8>(safNoNull | align | (std::is_const_v<T> ? safReadOnly : 0)),
                kNoSizeArg,
                static_cast<UINT32>(sizeof(U)),
                spTypeName<U>.data(),
                r.gate};
    if constexpr (std::is_class_v<U>)  // named, so that a list of the slots can show the structures
      return {i, write, align, kNoSizeArg, static_cast<UINT32>(sizeof(U)), spTypeName<U>.data()};
    else
      return {i, write, align, kNoSizeArg, static_cast<UINT32>(sizeof(U)), nullptr};
  }
}

// Whether a script may read (or, with write, write) every byte of
// [p, p + bytes) by its side table: what the gate asks of a buffer.
bool spScriptMayAccess(UINT32 p, uint64_t bytes, bool write);

// Whether decl speaks of the slot `slot` of table `table`.
constexpr bool spDeclMatches(const spArgDecl& decl, std::string_view table, std::string_view slot) {
  return (!decl.table || std::string_view(decl.table) == table) &&
         (!decl.slot || std::string_view(decl.slot) == slot);
}
// A check with the declarations of its slot applied.
constexpr spArgCheck spDeclaredCheck(spArgCheck c, std::string_view table, std::string_view slot) {
  for (const spArgDecl& d : kSpArgDecls) {
    if (d.gate || !spDeclMatches(d, table, slot)) continue;
    if (d.arg != c.index && !(d.arg == kEveryArg && (c.flags & safNameBuffer))) continue;
    c.flags = static_cast<UINT8>(c.flags | d.flags);
    if (d.sizeArg != kNoSizeArg) {
      c.sizeArg = d.sizeArg;
      c.bytes = d.bytes ? d.bytes : 1;
    } else if (d.bytes) {
      c.bytes = d.bytes;
    }
  }
  return c;
}
constexpr spSlotGate spDeclaredGate(std::string_view table, std::string_view slot) {
  for (const spArgDecl& d : kSpArgDecls)
    if (d.gate && spDeclMatches(d, table, slot)) return d.gate;
  return nullptr;
}

// The plan of member I of List (the list of Table) whose operation takes
// A... (see above).
template <class Table, class List, size_t I, class... A>
struct spSlotPlan {
  static constexpr std::string_view kTable = spRawTypeName<Table>();
  static constexpr std::string_view Name = List::kNames[I];
  template <size_t... J>
  static constexpr std::array<spArgCheck, sizeof...(A)> All(std::index_sequence<J...>) {
    return {spDeclaredCheck(spDefaultCheck<A>(static_cast<UINT8>(J)), kTable, Name)...};
  }
  static constexpr auto kAll = All(std::index_sequence_for<A...>{});
  static constexpr size_t Count() {
    size_t n = 0;
    for (const spArgCheck& c : kAll) n += c.kind != kNoCheck;
    return n;
  }
  static constexpr size_t kCount = Count();
  static constexpr std::array<spArgCheck, kCount + 1> Checks() {
    std::array<spArgCheck, kCount + 1> out{};
    size_t n = 0;
    for (const spArgCheck& c : kAll)
      if (c.kind != kNoCheck) out[n++] = c;
    return out;
  }
  static constexpr auto kChecks = Checks();
  static constexpr spSlotGate kGate = spDeclaredGate(kTable, Name);
  static constexpr bool Remember() {
    if (kGate || kCount > kRememberedChecks) return false;
    for (size_t i = 0; i < kCount; ++i)
      if (kChecks[i].kind != sakObject && kChecks[i].kind != sakRecord && kChecks[i].kind != sakNamed)
        return false;
    return true;
  }
  static constexpr spArgPlan kPlan{static_cast<UINT32>(kCount), kChecks.data(), kGate, Remember()};
  static constexpr const spArgPlan* Get() { return kCount || kGate ? &kPlan : nullptr; }
};

// --- One slot -------------------------------------------------------------

// Runs the script method of slot for the object (DispatchMethod, the search
// from the object's own class) and answers the record's value; the record
// starts cleared, so a slot no script class implements answers 0. The script
// machine's dispatch is installed by the composition root; until then no
// script runs and every slot answers 0. Inline: every native call of an
// overridden slot passes here.
typedef UINT32 (*spSlotDispatchProc)(void* object, UINT32* words, UINT32 slot);
// The installed dispatch; SetSlotDispatch writes it.
extern spSlotDispatchProc spInstalledSlotDispatch;
inline UINT32 spDispatchSlot(void* object, UINT32* words, UINT32 slot) {
  const spSlotDispatchProc dispatch = spInstalledSlotDispatch;
  return dispatch ? dispatch(object, words, slot) : 0u;
}
// Installs the dispatch (null: none); answers the previous one.
spSlotDispatchProc SetSlotDispatch(spSlotDispatchProc dispatch);
// Stores a native result word into a call record as its kind asks (an
// integer or a float result: the word; neither: nothing).
void spStoreResult(scCallRecord* record, UINT32 word);

template <class F>
struct spSlotFn;
template <class R, class Self, class... A>
struct spSlotFn<R (*)(Self*, A...)> {
  static constexpr bool kPasses = spWordResult<R> && (spWordType<A> && ...);
  static constexpr UINT32 kArgWords = sizeof...(A);
  static constexpr UINT8 kResultKind =
      std::is_void_v<R> ? rkNone : (std::is_same_v<R, REAL> ? rkReal : rkInteger);

  template <UINT32 Slot, size_t... I>
  static R Enter(Self* self, std::index_sequence<I...>, A... a) {
    std::tuple<spWordFromArg<A>...> held{a...};
    UINT32 words[sizeof...(A) + 1] = {std::get<I>(held).word..., 0};
    const UINT32 value = spDispatchSlot(self, words, Slot);
    (std::get<I>(held).Finish(), ...);
    if constexpr (!std::is_void_v<R>) return spFromWord<R>(value);
  }
  // The override entry of slot Slot for this signature.
  template <UINT32 Slot>
  static R Thunk(Self* self, A... a) {
    return Enter<Slot>(self, std::index_sequence_for<A...>{}, a...);
  }

  template <size_t... I>
  static void Call(const void* operation, void* object, const UINT32* args, scCallRecord* record,
                   std::index_sequence<I...>) {
    auto fn = reinterpret_cast<R (*)(Self*, A...)>(const_cast<void*>(operation));
    Self* self = static_cast<Self*>(object);
    std::tuple<spArgFromWord<A>...> in{args[I]...};
    if constexpr (std::is_void_v<R>) {
      fn(self, std::get<I>(in).Get()...);
      (std::get<I>(in).Finish(), ...);
      (void)record;
    } else {
      R r = fn(self, std::get<I>(in).Get()...);
      (std::get<I>(in).Finish(), ...);
      spStoreResult(record, spToWord<R>(r));
    }
  }
  static void Adapter(const void* operation, void* object, const UINT32* args, scCallRecord* record) {
    Call(operation, object, args, record, std::index_sequence_for<A...>{});
  }

  template <class Table, class List, size_t I>
  static constexpr const spArgPlan* Plan() {
    if constexpr (kPasses)
      return spSlotPlan<Table, List, I, A...>::Get();
    else
      return nullptr;
  }

  template <UINT32 Slot, bool NativeOnly>
  static spSlotInfo Info(const CHAR* name, UINT16 offset, const spArgPlan* plan) {
    static_assert(
        kPasses || NativeOnly,
        "a slot's arguments and result pass as 32-bit words; mark a slot that cannot SP_NATIVE_SLOT");
    spSlotInfo info{name, nullptr, nullptr, static_cast<UINT8>(kArgWords), kResultKind, offset};
    if constexpr (kPasses && !NativeOnly) {
      if constexpr (sizeof...(A) <= kMaxOverrideWords)
        info.thunk = reinterpret_cast<const void*>(&Thunk<Slot>);
      info.adapter = &Adapter;
      info.plan = plan;
    }
    return info;
  }
};

// --- Lists ----------------------------------------------------------------

// Slots that only native code calls (see the top).
template <auto Member>
struct spNativeOnlySlot : std::false_type {};
#define SP_NATIVE_SLOT(Table, member) \
  template <>                         \
  struct spNativeOnlySlot<&Table::member> : std::true_type {}

// Slots a member takes: an array of slots takes its extent.
template <class M>
constexpr UINT32 spSlotWidth = std::is_array_v<M> ? static_cast<UINT32>(std::extent_v<M>) : 1u;

// The slots of the first i members, from their widths.
constexpr UINT32 spSlotsBefore(const UINT32* widths, UINT32 i) {
  UINT32 p = 0;
  for (UINT32 k = 0; k < i; ++k) p += widths[k];
  return p;
}

// The infos of one member, at slot Slot, into out.
template <class Table, class List, size_t I, auto Member, UINT32 Slot>
void spMemberInfos(const CHAR* name, spSlotInfo* out) {
  using M = std::remove_cvref_t<decltype(std::declval<Table&>().*Member)>;
  const Table probe{};  // measures the member's offset
  const auto offset = static_cast<UINT16>(reinterpret_cast<const char*>(&(probe.*Member)) -
                                          reinterpret_cast<const char*>(&probe));
  if constexpr (std::is_array_v<M>) {
    static_assert(spNativeOnlySlot<Member>::value,
                  "an array of slots is native-only: mark it SP_NATIVE_SLOT");
    for (UINT32 j = 0; j < spSlotWidth<M>; ++j)
      out[j] = spSlotInfo{name, nullptr, nullptr, 0, rkNone, static_cast<UINT16>(offset + 8 * j)};
  } else {
    constexpr bool kNativeOnly = spNativeOnlySlot<Member>::value;
    const spArgPlan* plan = nullptr;
    if constexpr (!kNativeOnly) plan = spSlotFn<M>::template Plan<Table, List, I>();
    out[0] = spSlotFn<M>::template Info<Slot, kNativeOnly>(name, offset, plan);
  }
}

// Copies Base's infos and adds the own ones behind them, in the static region.
const spSlotInfo* spJoinInfos(const spSlotInfo* base, UINT32 baseCount, const spSlotInfo* own,
                              UINT32 ownCount);

template <class List, class Table, class Base, size_t... I>
const spSlotInfo* spMakeInfos(std::index_sequence<I...>) {
  constexpr UINT32 first = spSlotList<Base>::kCount;
  spSlotInfo own[List::kOwnSlots];
  (spMemberInfos<Table, List, I, std::get<I>(List::Members()), first + List::Position(I)>(
       List::kNames[I], own + List::Position(I)),
   ...);
  return spJoinInfos(spSlotList<Base>::Infos(), first, own, List::kOwnSlots);
}

#define SP_SLOT_STR(x) #x,
#define SP_SLOT_MEMBER(x) &SpSlotTable_::x,
#define SP_SLOT_WIDTH(x) spSlotWidth<decltype(SpSlotTable_::x)>,
// FOR_EACH over the members (up to 256).
#define SP_SLOT_EXPAND(...) SP_SLOT_EXPAND4(SP_SLOT_EXPAND4(SP_SLOT_EXPAND4(SP_SLOT_EXPAND4(__VA_ARGS__))))
#define SP_SLOT_EXPAND4(...) SP_SLOT_EXPAND3(SP_SLOT_EXPAND3(SP_SLOT_EXPAND3(SP_SLOT_EXPAND3(__VA_ARGS__))))
#define SP_SLOT_EXPAND3(...) SP_SLOT_EXPAND2(SP_SLOT_EXPAND2(SP_SLOT_EXPAND2(SP_SLOT_EXPAND2(__VA_ARGS__))))
#define SP_SLOT_EXPAND2(...) SP_SLOT_EXPAND1(SP_SLOT_EXPAND1(SP_SLOT_EXPAND1(SP_SLOT_EXPAND1(__VA_ARGS__))))
#define SP_SLOT_EXPAND1(...) __VA_ARGS__
#define SP_SLOT_PARENS ()
#define SP_SLOT_FOR_EACH(macro, ...) __VA_OPT__(SP_SLOT_EXPAND(SP_SLOT_FOR_EACH_HELPER(macro, __VA_ARGS__)))
#define SP_SLOT_FOR_EACH_HELPER(macro, a1, ...) \
  macro(a1) __VA_OPT__(SP_SLOT_FOR_EACH_AGAIN SP_SLOT_PARENS(macro, __VA_ARGS__))
#define SP_SLOT_FOR_EACH_AGAIN() SP_SLOT_FOR_EACH_HELPER

// The list of Table: Base's slots, then the named members in slot order.
// The member tuple and the infos are templates of the list itself, made only
// where a table is built (MakeStaticTable) or a derived list joins them: a
// file that includes a class's header pays for the names and widths alone,
// not for every slot's entry, adapter and checks.
#define SP_SLOT_LIST(Table, Base, ...)                                                                   \
  template <>                                                                                            \
  struct spSlotList<Table> {                                                                             \
    using SpSlotTable_ = Table;                                                                          \
    static constexpr const CHAR* kNames[] = {SP_SLOT_FOR_EACH(SP_SLOT_STR, __VA_ARGS__)};                \
    template <class List = spSlotList<Table>>                                                            \
    static constexpr auto Members() {                                                                    \
      using SpSlotTable_ = typename List::SpSlotTable_;                                                  \
      return std::make_tuple(SP_SLOT_FOR_EACH(SP_SLOT_MEMBER, __VA_ARGS__) 0);                           \
    }                                                                                                    \
    static constexpr UINT32 kWidths[] = {SP_SLOT_FOR_EACH(SP_SLOT_WIDTH, __VA_ARGS__)};                  \
    static constexpr UINT32 kOwn = sizeof(kNames) / sizeof(kNames[0]);                                   \
    static constexpr UINT32 Position(UINT32 i) { return spSlotsBefore(kWidths, i); }                     \
    static constexpr UINT32 kOwnSlots = spSlotsBefore(kWidths, kOwn);                                    \
    static constexpr UINT32 kCount = spSlotList<Base>::kCount + kOwnSlots;                               \
    template <class List = spSlotList<Table>>                                                            \
    static const spSlotInfo* Infos() {                                                                   \
      static const spSlotInfo* infos = spMakeInfos<List, Table, Base>(std::make_index_sequence<kOwn>{}); \
      return infos;                                                                                      \
    }                                                                                                    \
  };                                                                                                     \
  static_assert(spSlotList<Table>::kCount * 8 == sizeof(Table), "slot list of " #Table " does not cover it")
