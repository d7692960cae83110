// The rows of a configuration's class registration. Each engine layer keeps
// the rows of its own classes; a configuration registers the rows of its
// layer on top of those of the layers below it, and the composition root
// joins every layer's rows in the engine's registration order.
#pragma once

#include "core/kernel/spClass.h"

struct spInstance;

// One row of a registration list.
struct spClassEntry {
  const CHAR* name;
  const CHAR* superName;     // empty for spHandle
  UINT32 instanceSize;       // bytes; the placeholder's
  const GUID* guid;          // null: the class has no identifier
  const CHAR* engineClass;   // authoring units: the engine class edited; null for other classes
  BOOL variable;             // the placeholder is a variable-size descriptor (spfVariable)
  UINT32 flags;              // spClassFlagsEnum bits of the class's registration group
  spClass* (*descriptor)();  // the implementing module's accessor; null: a placeholder is made
};

// A layer's rows: count rows from rows[0].
struct spClassRows {
  const spClassEntry* rows;
  INT32 count;
};

// Sets each row's flags on its module's descriptor and adds it to the host's
// class table, in row order. Every row names its descriptor; a row without
// one raises 4 (placeholders are the composition root's). An error of the
// table (4 for a superclass that is not registered) is passed on.
void AddClassRows(spInstance* host, spClassRows rows);

// The kernel layer's class that the kernel's own configuration leaves out:
// the web stream, whose partners (its pacing sound, its target's behaviours,
// the view) lie in the layers above. Every configuration above the kernel
// registers it after the kernel's own classes.
spClassRows KernelStreamClassRows();

// Loads the program's compiled layout records (its 'Info' resource) into the
// host's class table, whose run-time classes take them in table order, when
// the program carries them. Called once every row of a configuration is in.
void LoadProgramClassLayouts(spInstance* host);
