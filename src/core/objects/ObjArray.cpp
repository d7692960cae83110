// ObjArray's enumeration and saving of its element pointers, and the
// element pointer chain it shares with ModelArray. Its pointers load through
// spHandle::Load, which follows the chain.
#include "core/objects/ObjArray.h"

#include "core/kernel/exSys.h"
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

const uArrayMethods* ObjArray::Methods() {
  static const uArrayMethods* table = [] {
    uArrayMethods t = *uArray::Methods();
    t.Enum = Enum;
    t.Save = Save;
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
