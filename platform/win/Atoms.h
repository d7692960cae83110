// Global atoms and window properties. An atom is a 16-bit number (0xC000
// and up) naming a text that compares without regard to case; each add
// counts, each delete uncounts, and the atom ends with its last count.
// A window property is a HANDLE-sized word kept under a name on a window:
// the name is a text or an atom given as MAKEINTATOM (a "pointer" below
// 0x10000); an atom and its text name the same property.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/User.h"

inline const char* MAKEINTATOM(ATOM atom) { return reinterpret_cast<const char*>(uintptr_t{atom}); }

// The atom of the text (added, or its count raised); 0 for no text.
ATOM GlobalAddAtomA(const char* name);
// The atom of the text when it exists, else 0.
ATOM GlobalFindAtomA(const char* name);
// Uncounts the atom; answers 0 when it is uncounted, else the atom (as
// the system does for an atom that is not there).
ATOM GlobalDeleteAtom(ATOM atom);
// The atom's text into out (size bytes); its length, 0 for none.
uint32_t GlobalGetAtomNameA(ATOM atom, char* out, int32_t size);

// Keeps the word under the name on a live window; 0 for a window that is
// not there or an integer atom that names nothing.
int32_t SetPropA(HWND window, const char* name, HANDLE value);
// The word under the name, or 0 (also for a destroyed window).
HANDLE GetPropA(HWND window, const char* name);
// Takes the word away and answers it, or 0.
HANDLE RemovePropA(HWND window, const char* name);

namespace platform {

// The count of the atom (0 when it is not there).
int32_t GlobalAtomCount(ATOM atom);
// Tells the properties that a window ended (it has none from then on): a
// property read remembered for it is forgotten.
void WindowPropsEnded();

}  // namespace platform

KEMRA_PLATFORM_API_END
