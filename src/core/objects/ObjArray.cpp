// ObjArray's enumeration, saving and loading of its element pointers, and
// the element pointer chain both ways that it shares with ModelArray.
#include "core/objects/ObjArray.h"

#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "generic/Words.h"

INT32 SaveElementPointers(uArray* self, uArray* bindList) {
  INT32 fixup = -1;  // byte offset of the last kept word visited (the lowest)
  for (INT32 i = self->numElems - 1; i >= 0; --i) {
    UINT32* word = static_cast<UINT32*>(uArray::GetElemPtr(self, i));
    INT32 index = *word == 0 ? -1 : BindListIndex(bindList, *word);
    if (index < 0) {
      *word = 0;
      continue;
    }
    INT32 offset = static_cast<INT32>(BytesOf(word) - BytesOf(self));
    if (!ChainWord(index, offset, fixup, word)) return fixup;  // beyond 16 bits: raised 4
    fixup = offset;
  }
  return fixup;
}

BOOL LoadElementPointers(uArray* self, INT32 fixup, uArray* bindList) {
  const INT32 n = self->numElems;
  const UINT32 inst = uArray::GetElemOffset(self, 0);
  const UINT32 size = static_cast<UINT32>(self->elemSize);
  if (size < 4) {  // a word per element
    exTHROW(12);
    return FALSE;
  }
  std::vector<bool> chained(static_cast<size_t>(n), false);
  // Steps are positive, so the offsets strictly increase and the walk ends.
  for (UINT32 offset = static_cast<UINT32>(fixup); fixup >= 0;) {
    const UINT32 at = offset - inst;
    if (offset < inst || at % size != 0 || at / size >= static_cast<UINT32>(n)) {
      exTHROW(12);
      return FALSE;
    }
    chained[at / size] = true;
    const UINT32 step = *reinterpret_cast<const UINT32*>(BytesOf(self) + offset) & 0xFFFFu;
    if (step == 0) break;
    offset += step * 4u;
  }
  const INT32 count = bindList ? bindList->numElems : 0;
  for (INT32 i = 0; i < n; ++i) {
    UINT32* word = static_cast<UINT32*>(uArray::GetElemPtr(self, i));
    const INT32 index = chained[static_cast<size_t>(i)] ? static_cast<INT32>(*word >> 16) : count;
    *word = index < count
                ? static_cast<const PoolBindEntry*>(uArray::GetElemPtr(bindList, index))->block.word()
                : 0u;
  }
  return TRUE;
}

BOOL ObjArray::Enum(spHandle* self, EnumArgs* args) {
  auto* a = static_cast<ObjArray*>(self);
  args->object = self;
  if (args->mode == 0) return args->callback(self, args);
  if (args->mode != 1) return TRUE;
  for (INT32 i = 0; i < a->numElems; ++i) {
    void* field = GetElemPtr(a, i);
    if (*static_cast<const UINT32*>(field) == 0) continue;
    args->field = field;
    if (!args->callback(self, args)) return FALSE;
  }
  return TRUE;
}

INT32 ObjArray::Save(spHandle* self, Pool*, uArray* bindList, uArray*) {
  return SaveElementPointers(static_cast<ObjArray*>(self), bindList);
}

// The elements' pointers load here; spHandle::Load then does the rest of
// an object's load (with no chain of its own: ObjArray::Save chains only
// elements).
void ObjArray::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  auto* a = static_cast<ObjArray*>(self);
  if (!CheckLoadedHeader(a)) return;
  if (a->elemSize != 4) {
    exTHROW(12);
    return;
  }
  if (!LoadElementPointers(a, fixup, bindList)) return;
  spHandle::Load(self, -1, bindList);
}

const uArrayMethods* ObjArray::Methods() {
  static const uArrayMethods* table = [] {
    uArrayMethods t = *uArray::Methods();
    t.Enum = Enum;
    t.Save = Save;
    t.Load = Load;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* ObjArrayClassDesc() {
  static spClass* cls = [] {
    auto* self = static_cast<uArrayClass*>(platform::StaticAlloc(sizeof(uArrayClass), 4));
    spClass::ConstructVariable(self, uArrayClass::Methods(), NewMethodVariable(ObjArray::Methods()),
                               "ObjArray", "uArray", sizeof(ObjArray), nullptr);
    return self;
  }();
  return cls;
}
