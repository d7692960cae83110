// blFile, a project file as the file browser hands it over: one file name.
// The application registers file kinds with builder classes and asks a
// blFile for its class; nothing in the builder makes one.
#pragma once

#include "core/kernel/spHandle.h"

struct blFile : spHandle {
  strHandle filename;  // in the string table of the record's own pool
};
static_assert(sizeof(blFile) == 8);

// The descriptor ("blFile" under "spHandle"), built on first use.
spClass* blFileClass();
