// Registers the classes a test's pool images name in the host's class
// table, skipping any the table already holds (tests share descriptors).
#pragma once

#include <initializer_list>

#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"

inline void AddTestClasses(spInstance* host, std::initializer_list<spClass*> classes) {
  spClassTable* table = host->GetSpClassTable();
  for (spClass* cls : classes)
    if (!table->Ops()->FindClassByName(table, cls->className.get())) table->Ops()->AddClass(table, cls);
}
