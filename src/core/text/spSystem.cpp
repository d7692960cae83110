// The system functions over the platform's file, time and local-memory calls.
#include "core/text/spSystem.h"

#include "platform/Time.h"
#include "platform/win/Files.h"
#include "platform/win/LocalMemory.h"

// Puts one calling convention over the platform's own: failures come back as 0, FALSE or null
// instead of platform error values. A handle from OsFileOpen passes through the read, write and
// seek functions and ends in OsFileClose, and blocks from both allocators end in LocalFreeBlock.
// No state is kept here between calls.
BOOL MakeTempFileName(CHAR* out) {
  CHAR folder[MAX_PATH];
  UINT32 length = GetTempPathA(MAX_PATH, folder);
  // When the buffer is too small the call answers the size it needs, so a length of MAX_PATH or
  // more means folder was not filled.
  if (length == 0 || length >= MAX_PATH) return FALSE;
  // The 0 makes the call pick a unique name and create the file, so the caller has a file to
  // delete later.
  return GetTempFileNameA(folder, "kmr", 0, out) != 0;
}

BOOL DeleteFileForce(const CHAR* path) {
  UINT32 attributes = GetFileAttributesA(path);
  // INVALID_FILE_ATTRIBUTES has every bit set and would pass the read-only test by itself, so it
  // is ruled out first.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
  return DeleteFileA(path) != 0;
}

osFileHandle OsFileOpen(const CHAR* path, INT32 mode) {
  HANDLE h;
  if (mode == osFileCreateWrite)
    h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  else if (mode == osFileCreateReadWrite)
    h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  else
    h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  return h == INVALID_HANDLE_VALUE ? 0 : h;
}

UINT32 OsFileRead(osFileHandle handle, void* buffer, UINT32 count) {
  UINT32 done = 0;
  ReadFile(handle, buffer, count, &done, nullptr);
  return done;
}

UINT32 OsFileWrite(osFileHandle handle, const void* buffer, UINT32 count) {
  UINT32 done = 0;
  WriteFile(handle, buffer, count, &done, nullptr);
  return done;
}

void OsFileSeek(osFileHandle handle, UINT32 position) {
  INT32 high = 0;  // given, so that positions from 2 GiB to 4 GiB are not taken as negative
  SetFilePointer(handle, static_cast<INT32>(position), &high, FILE_BEGIN);
}

void OsFileClose(osFileHandle handle) { CloseHandle(handle); }

UINT32 TimeNow() { return platform::SecondsSince1970(); }

void* LocalAllocZeroed(UINT32 n) { return LocalAlloc(LPTR, n); }

void* LocalAllocArray(UINT32 count, UINT32 size) {
  uint64_t bytes = static_cast<uint64_t>(count) * size;
  // For example, 0x10000 items of 0x10000 bytes make 0x100000000, which would wrap to 0.
  if (bytes > 0xFFFFFFFFu) return nullptr;  // the 32-bit product would wrap to a short block
  return LocalAlloc(LPTR, static_cast<size_t>(bytes));
}

void LocalFreeBlock(void* block) { LocalFree(block); }

void CopyRectRecord(INT32* destination, const INT32* source) {
  for (INT32 i = 0; i < 4; ++i) destination[i] = source[i];
}
