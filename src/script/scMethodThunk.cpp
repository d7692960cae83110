// The untyped override entries of slots 0 to 349, one per slot, made by a
// template that differs only in the slot number, and the body that the
// typed entries of spSlots.h share. A script class stores the typed entry
// of its native base class for a slot below that class's slot count, and the
// untyped one for a slot only script classes have: native code does not
// know such a slot, so a native call through its entry is refused with
// error 4 ("Invalid parameter").
#include <array>
#include <utility>

#include "core/kernel/Bytecode.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spSlots.h"
#include "script/ScriptSvc.h"

namespace {

// What every entry does with the slot number it passes on, until typed
// entries dispatch it to the script machine.
void RefuseNativeCall(UINT32 /*slot*/) { exTHROW(exErrInvalidParam); }

// Entry `Slot`; distinct functions, so each has its own address.
template <UINT32 Slot>
void ScriptEntry() {
  RefuseNativeCall(Slot);
}

using EntryFn = void (*)();

template <UINT32... Slots>
constexpr std::array<EntryFn, sizeof...(Slots)> MakeEntries(std::integer_sequence<UINT32, Slots...>) {
  return {{&ScriptEntry<Slots>...}};
}

const std::array<EntryFn, kMaxScriptSlots> kScriptEntries =
    MakeEntries(std::make_integer_sequence<UINT32, kMaxScriptSlots>{});

}  // namespace

const void* ScriptMethodThunk(UINT32 slot) {
  return slot < kMaxScriptSlots ? reinterpret_cast<const void*>(kScriptEntries[slot]) : nullptr;
}
