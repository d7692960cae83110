// The authoring host's script types: the type model over the engine's
// declarations and the class set rebuilt for each project.
#include "authoring/host/BuilderHost.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spClassTable.h"
#include "script/LoadTypeSymbols.h"
#include "script/TypeModel.h"

void BuilderHost::LoadScriptTypes(BuilderHost* self, Pool* pool) {
  if (!pool) return;
  if (!self->typeModel) {
    // A pool whose symbol-table root is missing or void gets the engine's
    // own declarations first.
    if (!PoolSymbolTable(pool)) LoadTypeSymbols(pool);
    self->typeModel = TypeModel::Create(pool, scLocSystem, nullptr);
  }
  spClassTable* table = self->GetSpClassTable();
  if (table && self->typeModel) table->Ops()->BuildClassLayouts(table, self->typeModel, pool, FALSE);
}

void BuilderHost::ReloadClasses(BuilderHost* self) {
  spClassTable* table = self->GetSpClassTable();
  if (!table) return;
  table->Ops()->CreateTable(table, self->pool);
  table->Ops()->InitAuthoringClasses(table);
  self->Ops()->LoadScriptTypes(self, self->pool);
}
