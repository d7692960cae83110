// What the script machine knows of a native method table, slot by slot: the
// slot's name, its override entry (a function of exactly the slot's type
// that carries a native call over into the script machine), its native
// adapter (calls the slot's operation with a counted list of argument
// words), its argument-word count and its result kind. Both are made by
// templates from the member's type `R (*)(Self*, A...)`; every argument and
// the result pass as one 32-bit word (integers, enums, BOOL, REAL by bit
// pattern, pointers below 2 GiB).
//
// A table struct gets its list with SP_SLOT_LIST next to its declaration:
//   SP_SLOT_LIST(BytecodeMethods, spHandleMethods, CreateClassObj, SetClassInfo, GetOpcode, SetOpcode)
// (the base's list first; spNoSlots for a root table). MakeStaticTable
// records the list of the table's type with the table.
#pragma once

#include <bit>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "generic/Types.h"
#include "generic/ptr32.h"

struct scCallRecord;
struct spHandle;
struct spClass;

// Result kinds, as call records and method entries carry them.
enum spResultKind : UINT8 { rkNone = 0, rkInteger = 1, rkReal = 2 };

// A slot's operation is called through this with the object and the
// record's argCount words; the result goes into the record by its kind.
typedef void (*spNativeAdapter)(const void* operation, void* object, const UINT32* args, scCallRecord* record);

// Slots of more words than this get no override entry and cannot be overridden.
constexpr UINT32 kMaxOverrideWords = 15;

struct spSlotInfo {
  const CHAR* name;        // the member's name
  const void* thunk;       // override entry; null for a slot of over 15 words
  spNativeAdapter adapter;
  UINT8 argWords;          // argument words, the object not counted
  UINT8 resultKind;        // spResultKind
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
concept spHasSlotList = requires { spSlotList<Table>::kCount; };

// --- Words ----------------------------------------------------------------

// A high const CHAR* of the program image (a literal) as a low copy kept for
// good, one per literal; any other high pointer aborts as ptr32 does.
UINT32 spLowTextWord(const CHAR* text);

template <class T>
UINT32 spToWord(T v) {
  if constexpr (std::is_same_v<T, REAL>) {
    return std::bit_cast<UINT32>(v);
  } else if constexpr (std::is_enum_v<T>) {
    return spToWord(static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (std::is_integral_v<T>) {
    static_assert(sizeof(T) <= 4, "only 32-bit words pass between scripts and native code");
    if constexpr (std::is_signed_v<T>)
      return static_cast<UINT32>(static_cast<INT32>(v));
    else
      return static_cast<UINT32>(v);
  } else if constexpr (std::is_pointer_v<T>) {
    if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, CHAR>)
      return spLowTextWord(v);
    else
      return LowWord(v);
  } else {
    static_assert(sizeof(T) == 0, "only 32-bit words pass between scripts and native code");
    return 0;
  }
}

template <class T>
T spFromWord(UINT32 w) {
  if constexpr (std::is_same_v<T, REAL>) {
    return std::bit_cast<REAL>(w);
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(spFromWord<std::underlying_type_t<T>>(w));
  } else if constexpr (std::is_integral_v<T>) {
    static_assert(sizeof(T) <= 4, "only 32-bit words pass between scripts and native code");
    return static_cast<T>(w);  // cut back to the type's width
  } else if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(w));
  } else {
    static_assert(sizeof(T) == 0, "only 32-bit words pass between scripts and native code");
    return T{};
  }
}

// --- One slot -------------------------------------------------------------

// Runs the script method of slot for the object (DispatchMethod, the search
// from the object's own class) and answers the record's value; the record
// starts cleared, so a slot no script class implements answers 0.
UINT32 spDispatchSlot(void* object, UINT32* words, UINT32 slot);

template <class F>
struct spSlotFn;
template <class R, class Self, class... A>
struct spSlotFn<R (*)(Self*, A...)> {
  static constexpr UINT32 kArgWords = sizeof...(A);
  static constexpr UINT8 kResultKind =
      std::is_void_v<R> ? rkNone : (std::is_same_v<R, REAL> ? rkReal : rkInteger);

  // The override entry of slot Slot for this signature.
  template <UINT32 Slot>
  static R Thunk(Self* self, A... a) {
    UINT32 words[sizeof...(A) + 1] = {spToWord<A>(a)..., 0};
    const UINT32 value = spDispatchSlot(self, words, Slot);
    if constexpr (!std::is_void_v<R>) return spFromWord<R>(value);
  }

  template <size_t... I>
  static void Call(const void* operation, void* object, const UINT32* args, scCallRecord* record,
                   std::index_sequence<I...>);
  static void Adapter(const void* operation, void* object, const UINT32* args, scCallRecord* record) {
    Call(operation, object, args, record, std::index_sequence_for<A...>{});
  }

  template <UINT32 Slot>
  static constexpr spSlotInfo Info(const CHAR* name) {
    const void* thunk = nullptr;
    if constexpr (sizeof...(A) <= kMaxOverrideWords) thunk = reinterpret_cast<const void*>(&Thunk<Slot>);
    return spSlotInfo{name, thunk, &Adapter, static_cast<UINT8>(kArgWords), kResultKind};
  }
};

// Stores a native result into a call record as its kind says.
void spStoreResult(scCallRecord* record, UINT32 word, bool isReal);

template <class R, class Self, class... A>
template <size_t... I>
void spSlotFn<R (*)(Self*, A...)>::Call(const void* operation, void* object, const UINT32* args,
                                         scCallRecord* record, std::index_sequence<I...>) {
  auto fn = reinterpret_cast<R (*)(Self*, A...)>(const_cast<void*>(operation));
  Self* self = static_cast<Self*>(object);
  if constexpr (std::is_void_v<R>) {
    fn(self, spFromWord<A>(args[I])...);
    (void)record;
  } else {
    R r = fn(self, spFromWord<A>(args[I])...);
    spStoreResult(record, spToWord<R>(r), std::is_same_v<R, REAL>);
  }
}

// --- Lists ----------------------------------------------------------------

template <class Table, class Tuple, size_t... I>
const spSlotInfo* spMakeInfos(const CHAR* const* names, const Tuple& members, std::index_sequence<I...>);

#define SP_SLOT_STR(x) #x,
#define SP_SLOT_MEMBER(x) &SpSlotTable_::x,
// SP_SLOT_LIST is written with its table's header; FOR_EACH over the members.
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
#define SP_SLOT_LIST(Table, Base, ...)                                                           \
  template <>                                                                                    \
  struct spSlotList<Table> {                                                                     \
    using SpSlotTable_ = Table;                                                                  \
    static constexpr const CHAR* kNames[] = {SP_SLOT_FOR_EACH(SP_SLOT_STR, __VA_ARGS__)};        \
    static constexpr UINT32 kOwn = sizeof(kNames) / sizeof(kNames[0]);                           \
    static constexpr UINT32 kCount = spSlotList<Base>::kCount + kOwn;                            \
    static const spSlotInfo* Infos() {                                                           \
      static const spSlotInfo* infos = spMakeInfos<Table, Base>(                                 \
          kNames, std::make_tuple(SP_SLOT_FOR_EACH(SP_SLOT_MEMBER, __VA_ARGS__) nullptr),        \
          std::make_index_sequence<kOwn>{});                                                     \
      return infos;                                                                              \
    }                                                                                            \
  };                                                                                             \
  static_assert(spSlotList<Table>::kCount * 8 == sizeof(Table), "slot list of " #Table " does not cover it")

// Copies Base's infos and adds one per own member, slot = its position.
const spSlotInfo* spJoinInfos(const spSlotInfo* base, UINT32 baseCount, const spSlotInfo* own, UINT32 ownCount);

template <class Table, class Base, class Tuple, size_t... I>
const spSlotInfo* spMakeInfos(const CHAR* const* names, const Tuple& members, std::index_sequence<I...>) {
  constexpr UINT32 first = spSlotList<Base>::kCount;
  using Members = std::remove_cvref_t<Tuple>;
  const spSlotInfo own[sizeof...(I) + 1] = {
      spSlotFn<std::remove_cvref_t<decltype(std::declval<Table&>().*std::get<I>(std::declval<Members&>()))>>::
          template Info<first + static_cast<UINT32>(I)>(names[I])...,
      spSlotInfo{}};
  (void)members;
  return spJoinInfos(spSlotList<Base>::Infos(), first, own, static_cast<UINT32>(sizeof...(I)));
}

// --- The registry ---------------------------------------------------------

// The slot infos recorded with a method table and its slot count: a native
// table's by MakeStaticTable (from its type's list), a script class's by
// CreateClassObj (its native base's infos, then the script-only slots).
// Null for a table nobody recorded. Read on every script call: no lock.
const spSlotInfo* MethodTableInfos(const void* table, UINT32* count);
