// The class information records of the kernel classes, written by hand: the
// fallback for spHandle, Object and the array classes while no symbol table
// declares them (at host start-up; the engine's declarations come with the
// compiler), so that the generic operations of spHandle know their
// reference fields. spClassTable::BuildClassLayouts replaces each of them by
// a derived record once the type model declares its class.
#pragma once

#include "core/kernel/spClass.h"

struct spClassTable;

// The hand-written record of a kernel class (record format of the class
// information: three words, the entries, the swap-run bytes), or null for a
// class that has none. The records live in the static region.
spClassInfo* KernelClassInfo(const CHAR* className);

// Gives every class of the table that has a hand-written record and no
// class information yet its record (spClass::SetClassInfo).
void AttachKernelLayouts(spClassTable* table);
