// GetTypeModel: a compiled class's own type model, or the authoring host's
// shared one.
#include "script/GetTypeModel.h"

#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spHandle.h"
#include "script/TypeModel.h"

// Looks at the object's own class first and falls back to the host's shared model when the class
// is not a script's or its pool has no usable symbol table. Either way the caller ends up with one
// reference to release.
TypeModel* GetTypeModel(spHandle* object) {
  if (!object) return nullptr;
  spClass* cls = object->GetClass();
  spInstance* host = spHandle::GetSpInstance(object);
  if (ScriptClassOf(cls)) {
    Pool* codePool = PoolOf(cls->byteCode.get());
    if (scSymbol* table = PoolSymbolTable(codePool)) {
      const UINT32 loc = table->type;
      return TypeModel::Create(codePool, loc,
                               loc == scLocLocal ? Authoring().MainPackagePool(host) : nullptr);
    }
  }
  TypeModel* shared = Authoring().TypeModelOf(host);
  if (!shared) return nullptr;
  // The host goes on using this model, so the caller needs a reference of its own.
  shared->AddRef();
  return shared;
}
