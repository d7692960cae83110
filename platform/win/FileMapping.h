// Read-only file mappings in the shape the engine's text scanner calls them:
// a mapping object made from a file opened with CreateFileA, and views of it
// that are read as ordinary memory until they are unmapped.
//
// A mapping holds the file's contents as they were when it was made (a
// read-only mapping of a file the process goes on writing is not followed).
// Views lie below 2 GiB, as every address of the 32-bit process the engine
// was written for, so engine data can keep a view's address in a 32-bit
// field. A view stays readable after the mapping's and the file's handles
// are closed, until UnmapViewOfFile.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstddef>
#include <cstdint>

#include "platform/win/Handles.h"

constexpr uint32_t PAGE_READONLY = 0x02;
constexpr uint32_t FILE_MAP_READ = 0x0004;

// Views start at multiples of this many bytes of the mapping.
constexpr uint32_t kMapViewGranularity = 65536;

// A mapping of `file` (opened with GENERIC_READ). Only PAGE_READONLY
// mappings without a name are made; the security record is not used. A size
// of 0 (both halves) maps the whole file; a larger size than the file's
// fails, as a read-only mapping cannot grow it. 0 on failure, and for an
// empty file.
HANDLE CreateFileMappingA(HANDLE file, void* security, uint32_t protect, uint32_t maximumSizeHigh,
                          uint32_t maximumSizeLow, const char* name);
// The address of a view of `bytes` bytes from the offset (0 bytes: to the end
// of the mapping), or null. Only FILE_MAP_READ access; the offset must be a
// multiple of kMapViewGranularity and lie inside the mapping.
void* MapViewOfFile(HANDLE mapping, uint32_t access, uint32_t offsetHigh, uint32_t offsetLow, size_t bytes);
// Ends the view that begins at `address`; nonzero when there was one.
int32_t UnmapViewOfFile(const void* address);

KEMRA_PLATFORM_API_END
