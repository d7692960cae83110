// What a script's words must be for uArray's element operations (the
// argument gate, core/kernel/spArgDecls.h). The count and size words lie in
// the object, where a script may have changed them, so the header is
// checked against the block first; then the index against numElems and each
// element buffer for the bytes the operation copies through it.
#include <cstring>

#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/spSlots.h"
#include "core/objects/uArray.h"
#include "platform/LowMemory.h"

namespace {

// The header keeps the elements inside the block.
bool GateHeaderFits(const uArray* a) {
  const uint64_t block = BlockHeader(a)->size;
  const uint64_t inst = a->GetClass()->instanceSize;
  return a->numElems >= 0 && a->elemSize >= 1 && block >= inst &&
         static_cast<uint64_t>(a->numElems) * static_cast<uint64_t>(a->elemSize) <= block - inst;
}

// Whether count elements at word may be read (or written) by the script.
bool GateBuffer(const uArray* a, UINT32 word, INT32 count, bool write) {
  return spScriptMayAccess(word, static_cast<uint64_t>(count) * static_cast<UINT32>(a->elemSize), write);
}

// Words that a script could not store into the array's elements (an array
// of object references closes them): count new elements at word may go in
// only where each of their words is one a script's own store there could
// put (0 or an object of the class the words hold).
bool GateStoredWords(uArray* a, UINT32 word, INT32 count) {
  const UINT32 inst = a->GetClass()->instanceSize;
  if (BlockHeader(a)->size < inst + 4u) return true;  // no element word yet
  const UINT32 first = LowWord(a) + inst;
  if (platform::ScriptMayWrite(first, 4)) return true;
  const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<UINT32>(a->elemSize);
  if (a->elemSize % 4 != 0 || word % 4 != 0) return bytes == 0;
  exSys* errors = exGetSys();
  spInstance* host = errors ? errors->host.get() : nullptr;
  for (uint64_t k = 0; k < bytes; k += 4)
    if (!ScriptPointerStoreAllowed(host, first, *reinterpret_cast<const UINT32*>(uintptr_t{word} + k)))
      return false;
  return true;
}

// InsertElems(index, count, elems) and AddElems: index within 0..numElems;
// the elements, where given, readable and fit for the array's words.
bool GateInsert(uArray* a, INT32 index, INT32 count, UINT32 elems) {
  if (!GateHeaderFits(a) || index < 0 || index > a->numElems) return false;
  if (count <= 0 || elems == 0) return true;  // a negative count raises 4 in the operation
  return GateBuffer(a, elems, count, false) && GateStoredWords(a, elems, count);
}

// RemoveElems(index, count, out): index inside; out, where given, writable
// for the elements removed.
bool GateRemove(uArray* a, INT32 index, INT32 count, UINT32 out) {
  if (!GateHeaderFits(a) || index < 0 || index >= a->numElems) return false;
  if (count <= 0 || out == 0) return true;
  const INT32 removed = count < a->numElems - index ? count : a->numElems - index;
  return GateBuffer(a, out, removed, true);
}

}  // namespace

bool uArrayAddElemsGate(void* object, const UINT32* args) {
  auto* a = static_cast<uArray*>(object);
  return GateInsert(a, a->numElems, static_cast<INT32>(args[1]), args[0]);
}

bool uArrayInsertElemGate(void* object, const UINT32* args) {
  return GateInsert(static_cast<uArray*>(object), static_cast<INT32>(args[0]), 1, args[1]);
}

bool uArrayInsertElemsGate(void* object, const UINT32* args) {
  return GateInsert(static_cast<uArray*>(object), static_cast<INT32>(args[0]), static_cast<INT32>(args[1]),
                    args[2]);
}

bool uArrayRemoveElemGate(void* object, const UINT32* args) {
  return GateRemove(static_cast<uArray*>(object), static_cast<INT32>(args[0]), 1, args[1]);
}

bool uArrayRemoveElemsGate(void* object, const UINT32* args) {
  return GateRemove(static_cast<uArray*>(object), static_cast<INT32>(args[0]), static_cast<INT32>(args[1]),
                    args[2]);
}

// GetElem(index, out): index inside, out writable for one element.
bool uArrayGetElemGate(void* object, const UINT32* args) {
  auto* a = static_cast<uArray*>(object);
  const INT32 index = static_cast<INT32>(args[0]);
  return GateHeaderFits(a) && index >= 0 && index < a->numElems && args[1] != 0 &&
         GateBuffer(a, args[1], 1, true);
}

// SetElem(index, elem): index inside, elem readable for one element and fit
// for the array's words.
bool uArraySetElemGate(void* object, const UINT32* args) {
  auto* a = static_cast<uArray*>(object);
  const INT32 index = static_cast<INT32>(args[0]);
  return GateHeaderFits(a) && index >= 0 && index < a->numElems && args[1] != 0 &&
         GateBuffer(a, args[1], 1, false) && GateStoredWords(a, args[1], 1);
}
