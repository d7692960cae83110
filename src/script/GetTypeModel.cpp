// GetTypeModel: a compiled class's own type model, or the authoring host's
// shared one.
#include "script/GetTypeModel.h"

#include "core/kernel/BuilderHost.h"
#include "core/kernel/Pool.h"
#include "core/kernel/ProjectMainPackagePool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spHandle.h"
#include "script/Bytecode.h"
#include "script/TypeModel.h"

namespace {

// The host when it is an authoring host: it answers appIApp3 and has the
// authoring host's table (another host kind could answer appIApp3 without
// the authoring fields behind it).
BuilderHost* GetTypeModelBuilderHost(spInstance* host) {
  if (!host || host->vtbl->GetAppType(host) != appIApp3) return nullptr;
  if (host->vtbl.get() != static_cast<const spInstanceMethods*>(BuilderHost::Methods())) return nullptr;
  return static_cast<BuilderHost*>(host);
}

}  // namespace

TypeModel* GetTypeModel(spHandle* object) {
  if (!object) return nullptr;
  spClass* cls = object->GetClass();
  spInstance* host = spHandle::GetSpInstance(object);
  if (ScriptClassOf(cls)) {
    Pool* codePool = PoolOf(cls->byteCode.get());
    if (scSymbol* table = PoolSymbolTable(codePool)) {
      const UINT32 loc = table->type;
      return TypeModel::Create(codePool, loc, loc == scLocLocal ? ProjectMainPackagePool(host) : nullptr);
    }
  }
  BuilderHost* builder = GetTypeModelBuilderHost(host);
  if (!builder || !builder->typeModel) return nullptr;
  builder->typeModel->AddRef();
  return builder->typeModel;
}
