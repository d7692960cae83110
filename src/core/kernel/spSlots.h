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

#include <bit>
#include <cstddef>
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

struct spSlotInfo {
  const CHAR* name;         // the member's name; null for a slot only a script class has
  const void* thunk;        // override entry; null for a slot of over 15 words or a native-only one
  spNativeAdapter adapter;  // null for a native-only slot and a script-only one
  UINT8 argWords;           // argument words, the object not counted
  UINT8 resultKind;         // spResultKind
  UINT16 offset;            // the member's byte offset in its table struct: 8 x its slot
};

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
requires(!std::is_pointer_v<T> && !std::is_function_v<T>)
struct spWordFromArg<T*> {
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

  template <UINT32 Slot, bool NativeOnly>
  static spSlotInfo Info(const CHAR* name, UINT16 offset) {
    static_assert(
        kPasses || NativeOnly,
        "a slot's arguments and result pass as 32-bit words; mark a slot that cannot SP_NATIVE_SLOT");
    spSlotInfo info{name, nullptr, nullptr, static_cast<UINT8>(kArgWords), kResultKind, offset};
    if constexpr (kPasses && !NativeOnly) {
      if constexpr (sizeof...(A) <= kMaxOverrideWords)
        info.thunk = reinterpret_cast<const void*>(&Thunk<Slot>);
      info.adapter = &Adapter;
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
template <class Table, auto Member, UINT32 Slot>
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
    out[0] = spSlotFn<M>::template Info<Slot, spNativeOnlySlot<Member>::value>(name, offset);
  }
}

// Copies Base's infos and adds the own ones behind them, in the static region.
const spSlotInfo* spJoinInfos(const spSlotInfo* base, UINT32 baseCount, const spSlotInfo* own,
                              UINT32 ownCount);

template <class List, class Table, class Base, size_t... I>
const spSlotInfo* spMakeInfos(std::index_sequence<I...>) {
  constexpr UINT32 first = spSlotList<Base>::kCount;
  spSlotInfo own[List::kOwnSlots];
  (spMemberInfos<Table, std::get<I>(List::kMembers), first + List::Position(I)>(List::kNames[I],
                                                                                own + List::Position(I)),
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
#define SP_SLOT_LIST(Table, Base, ...)                                                                 \
  template <>                                                                                          \
  struct spSlotList<Table> {                                                                           \
    using SpSlotTable_ = Table;                                                                        \
    static constexpr const CHAR* kNames[] = {SP_SLOT_FOR_EACH(SP_SLOT_STR, __VA_ARGS__)};              \
    static constexpr auto kMembers = std::make_tuple(SP_SLOT_FOR_EACH(SP_SLOT_MEMBER, __VA_ARGS__) 0); \
    static constexpr UINT32 kWidths[] = {SP_SLOT_FOR_EACH(SP_SLOT_WIDTH, __VA_ARGS__)};                \
    static constexpr UINT32 kOwn = sizeof(kNames) / sizeof(kNames[0]);                                 \
    static constexpr UINT32 Position(UINT32 i) { return spSlotsBefore(kWidths, i); }                   \
    static constexpr UINT32 kOwnSlots = spSlotsBefore(kWidths, kOwn);                                  \
    static constexpr UINT32 kCount = spSlotList<Base>::kCount + kOwnSlots;                             \
    static const spSlotInfo* Infos() {                                                                 \
      static const spSlotInfo* infos =                                                                 \
          spMakeInfos<spSlotList<Table>, Table, Base>(std::make_index_sequence<kOwn>{});               \
      return infos;                                                                                    \
    }                                                                                                  \
  };                                                                                                   \
  static_assert(spSlotList<Table>::kCount * 8 == sizeof(Table), "slot list of " #Table " does not cover it")
