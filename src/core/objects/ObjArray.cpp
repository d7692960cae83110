// ObjArray's enumeration, saving and loading of its element pointers, and
// the saving of the element pointer chain that it shares with ModelArray and
// spObjRefTable (spHandle::LoadFields loads it).
#include "core/objects/ObjArray.h"

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "generic/Words.h"

namespace {
// Every element of an ObjArray is a pointer.
constexpr spElementPointer kObjArrayElements{4, 0};
}  // namespace

INT32 SaveElementPointers(uArray* self, uArray* bindList, const spElementPointer& pointer) {
  INT32 fixup = -1;  // byte offset of the last kept word visited (the lowest)
  for (INT32 i = self->numElems - 1; i >= 0; --i) {
    UINT32* word = reinterpret_cast<UINT32*>(BytesOf(uArray::GetElemPtr(self, i)) + pointer.at);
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
  return SaveElementPointers(static_cast<ObjArray*>(self), bindList, kObjArrayElements);
}

void ObjArray::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  LoadFields(self, fixup, bindList, &kObjArrayElements);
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
    // Its elements are objects native code follows: never a script's to write.
    mmRegisterSealedClass(self);
    return self;
  }();
  return cls;
}
