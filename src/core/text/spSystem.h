// The engine's direct system functions: temporary file names, forced
// deletion, operating-system file handles, the calendar time, zero-filled
// local memory and rectangle records. Paths are engine paths (drive letters,
// "\" separators). Nothing here raises: failures answer 0 or FALSE.
#pragma once

#include "generic/Types.h"

// A platform file handle as the engine keeps it; 0 is none.
typedef UINT32 osFileHandle;

// OsFileOpen modes; any other value opens an existing file for reading.
constexpr INT32 osFileCreateWrite = 1;      // create or empty, write only, unshared
constexpr INT32 osFileCreateReadWrite = 2;  // create or empty, read and write, unshared

// Creates a new, empty, uniquely named file in the temporary folder, its
// name beginning with "kmr", and writes its path to out (260 bytes).
BOOL MakeTempFileName(CHAR* out);
// Clears a read-only attribute, then deletes the file.
BOOL DeleteFileForce(const CHAR* path);

// A handle, or 0. Reading opens are shared for reading.
osFileHandle OsFileOpen(const CHAR* path, INT32 mode);
// The number of bytes read or written (0 on failure).
UINT32 OsFileRead(osFileHandle handle, void* buffer, UINT32 count);
UINT32 OsFileWrite(osFileHandle handle, const void* buffer, UINT32 count);
// Sets the position, in bytes from the start.
void OsFileSeek(osFileHandle handle, UINT32 position);
void OsFileClose(osFileHandle handle);

// Seconds since 1 January 1970 (UTC).
UINT32 TimeNow();

// Zero-filled local memory (below 2 GiB), or null; LocalAllocArray answers
// null when count x size passes 32 bits. Freed with LocalFreeBlock.
void* LocalAllocZeroed(UINT32 n);
void* LocalAllocArray(UINT32 count, UINT32 size);
void LocalFreeBlock(void* block);

// Copies a rectangle of four 32-bit numbers (left, top, right, bottom).
void CopyRectRecord(INT32* destination, const INT32* source);
