// The engine host the command-line tools open files in: a started instance
// with the authoring class table, so every class a file names can load.
#pragma once

#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"

// A new started host, or null when the engine cannot start.
inline spInstance* NewToolHost() {
  spInstance* host = spInstance::Create();
  if (!host) return nullptr;
  if (!host->Init()) {
    host->vtbl->Release(host);
    return nullptr;
  }
  spClassTable* classes = host->GetSpClassTable();
  classes->Ops()->InitAuthoringClasses(classes);
  return host;
}
