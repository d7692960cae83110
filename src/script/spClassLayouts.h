// The class table's layout builders: class information records derived from
// declarations through the type model. The class table's slots reach them
// through the spClassLayoutBuilder the composition root installs.
#pragma once

#include "core/kernel/spClassTable.h"

struct spClassLayouts {
  static spClassInfo* BuildClassLayout(spClassTable* self, const CHAR* className, TypeModel* types,
                                       Pool* pool);
  static void BuildClassLayouts(spClassTable* self, TypeModel* types, Pool* pool, BOOL rebuild);
  static void DropBuiltLayouts(spClassTable* self);
  static void BuildFieldLayout(spClassTable* self, TypeModel* types, UINT32 declaredType, INT32 offset,
                               spClassInfo* record, UINT8* swapBuffer);
  static void BuildStructLayout(spClassTable* self, TypeModel* types, UINT32 type, INT32 offset,
                                spClassInfo* record, UINT8* swapBuffer);
  static spClassInfo* BuildKeyLayout(spClassTable* self, Bytecode* code, TypeModel* types);
  static void PadSwapRuns(spClassTable* self, spClassInfo* record, UINT8* swapBuffer, INT32 alignClass);
};

// The builders as the class table takes them.
const spClassLayoutBuilder* ClassLayoutBuilder();
