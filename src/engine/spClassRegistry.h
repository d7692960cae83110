// The registration list of the authoring configuration: every class of the
// engine, the authoring units and the builder, in registration order with the
// flags of its group, and the class identifiers of the engine classes.
//
// The list is one table (spClassRegistry.cpp). A class whose module exists
// names its descriptor accessor in its row; every other row is a placeholder
// descriptor made from the row (name, superclass, instance size, identifier)
// that shares spHandle's method table. A later module takes its place by
// putting its accessor into its row.
#pragma once

#include "core/kernel/spClass.h"
#include "core/kernel/spClassIds.h"

struct spInstance;

// One row of the registration list.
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

// The rows in registration order; *count receives their number.
const spClassEntry* AuthoringClassList(INT32* count);

// The descriptor of row index: the module's, or the row's placeholder, made
// on first use. Null for an index outside the list.
spClass* AuthoringClassDescriptor(INT32 index);

// Sets each row's group flags on its descriptor and adds it to the host's
// class table, in list order. An error of the table (4 for a superclass that
// is not registered) is passed on.
void RegisterAuthoringClasses(spInstance* host);
