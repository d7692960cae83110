// The registration list of the authoring configuration: every class of the
// engine, the authoring units and the builder, in registration order with the
// flags of its group.
//
// Each layer keeps the rows of its own classes; the root joins them with its
// own rows in the engine's registration order (spClassRegistry.cpp). A class
// whose module exists names its descriptor accessor in its row; every other
// row (the root's, of the authoring units and builder items still to come)
// is a placeholder descriptor made from the row (name, superclass, instance
// size, identifier) that shares spHandle's method table. A later module
// takes its place by putting its accessor into its row.
#pragma once

#include "core/kernel/spClass.h"
#include "core/kernel/spClassIds.h"
#include "core/kernel/spClassRows.h"

struct spInstance;

// The rows in registration order; *count receives their number.
const spClassEntry* AuthoringClassList(INT32* count);

// The descriptor of row index: the module's, or the row's placeholder, made
// on first use. Null for an index outside the list.
spClass* AuthoringClassDescriptor(INT32 index);

// Sets each row's group flags on its descriptor and adds it to the host's
// class table, in list order. An error of the table (4 for a superclass that
// is not registered) is passed on.
void RegisterAuthoringClasses(spInstance* host);
