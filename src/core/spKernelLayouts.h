// The class information records of the kernel classes, written by hand:
// until layouts are derived from the symbol table, these give spHandle,
// Object and the array classes their handle-offset entries and swap runs,
// so that the generic operations of spHandle know their reference fields.
#pragma once

#include "core/spClass.h"

struct spClassTable;

// The hand-written record of a kernel class (record format of the class
// information: three words, the entries, the swap-run bytes), or null for a
// class that has none. The records live in the static region.
spClassInfo* KernelClassInfo(const CHAR* className);

// The names of the classes that have a hand-written record; *count receives
// their number.
const CHAR* const* KernelLayoutClasses(INT32* count);

// Gives every class of the table that has a hand-written record and no
// class information yet its record (spClass::SetClassInfo).
void AttachKernelLayouts(spClassTable* table);
