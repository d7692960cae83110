// Resources in the shape the engine reads them: a resource found by name and
// type in a module, its bytes and size, and strings of the module's string
// table. The resources are our own tables (platform/ResourceImage.h) that
// tools/krc links into each program and library; module 0 is the calling
// module, any other is a handle from LoadLibraryA or LoadLibraryExA (a
// library opened as data has its resources read from its file).
//
// Names and types are integers (MAKEINTRESOURCEA) or texts compared without
// regard to case. Strings are kept as their bytes, one resource each, not in
// blocks of sixteen.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/GlobalMemory.h"
#include "platform/win/Library.h"

// A resource found in a module: a handle of the handle table, valid while
// the module stays loaded. 0 is none.
typedef uint32_t HRSRC;

// Integer resource types.
constexpr uint16_t RT_CURSOR_ID = 1;
constexpr uint16_t RT_BITMAP_ID = 2;  // a DIB: BITMAPINFOHEADER, then colours and pixels
constexpr uint16_t RT_STRING_ID = 6;
constexpr uint16_t RT_RCDATA_ID = 10;

inline const char* MAKEINTRESOURCEA(uint16_t id) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(id));
}
inline bool IS_INTRESOURCE(const char* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

inline const char* const RT_CURSOR = MAKEINTRESOURCEA(RT_CURSOR_ID);
inline const char* const RT_BITMAP = MAKEINTRESOURCEA(RT_BITMAP_ID);
inline const char* const RT_STRING = MAKEINTRESOURCEA(RT_STRING_ID);
inline const char* const RT_RCDATA = MAKEINTRESOURCEA(RT_RCDATA_ID);

// The resource of that name and type, or 0 (last error
// ERROR_RESOURCE_NAME_NOT_FOUND, or ERROR_INVALID_HANDLE for an unknown module).
// Finding one resource again gives the same handle.
HRSRC FindResourceA(HMODULE module, const char* name, const char* type);
// A word for LockResource (the resource's handle), or 0 when the resource
// is none of the module's.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The resource's bytes, valid while its module stays loaded; null when the
// word names no resource or its module was freed.
const void* LockResource(HGLOBAL loaded);
// Resources stay in their module until it is freed, so there is nothing to
// free: answers 0, as the obsolete call does.
int32_t FreeResource(HGLOBAL loaded);
// The resource's size in bytes, 0 when it is none of the module's.
uint32_t SizeofResource(HMODULE module, HRSRC resource);
// Copies string `id` of the module's string table into buffer (size bytes,
// cut to size - 1 bytes and terminated) and answers the bytes copied; 0
// when there is no such string or size is not positive.
int32_t LoadStringA(HMODULE module, uint32_t id, char* buffer, int32_t size);

namespace platform {

// The bytes and size of a resource named by its handle alone, whichever
// module holds it (an icon handle is its resource's handle). False for a
// handle that names no resource or whose module was freed; the bytes stay
// valid while the module stays loaded.
bool ResourceBytesOf(HRSRC resource, const void** data, uint32_t* size);

}  // namespace platform

KEMRA_PLATFORM_API_END
