// The addresses of a loaded library's own functions and variables, hidden
// ones included, read from the full symbol table of its file: a test tells
// by identity which routine a library's private table holds.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

namespace platform {

// The address of the function or variable `name` (its demangled name up to
// its argument list, e.g. "MmxFill" or "fxRoutines") in the loaded file
// that holds `anchor` (any address of its code or data). Null when the file
// has no symbol table or no such symbol; the first match counts.
const void* ModuleSymbolAddress(const void* anchor, const char* name);

}  // namespace platform

KEMRA_PLATFORM_API_END
