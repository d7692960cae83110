// Files in the shape the engine's direct file functions call them: open or
// create by path with an access and a share mode, read, write and position
// through a handle, attributes, deletion and temporary names. Paths are
// engine paths (platform/Paths.h).
//
// Share modes hold between the handles of this process: an open that the
// modes of an open handle forbid fails, as does deleting an open file. A file
// without write permission for its owner is what the engine calls read-only.
// Settings files beside the program and the content cache are kept in the
// user's folders (platform/win/UserStore.h).
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>

#include "platform/win/Handles.h"

constexpr uint32_t GENERIC_READ = 0x80000000u;
constexpr uint32_t GENERIC_WRITE = 0x40000000u;

constexpr uint32_t FILE_SHARE_READ = 0x1;
constexpr uint32_t FILE_SHARE_WRITE = 0x2;

// Creation dispositions.
constexpr uint32_t CREATE_NEW = 1;
constexpr uint32_t CREATE_ALWAYS = 2;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t OPEN_ALWAYS = 4;
constexpr uint32_t TRUNCATE_EXISTING = 5;

constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t FILE_ATTRIBUTE_TEMPORARY = 0x100;  // accepted, no effect
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// Move methods of SetFilePointer.
constexpr uint32_t FILE_BEGIN = 0;
constexpr uint32_t FILE_CURRENT = 1;
constexpr uint32_t FILE_END = 2;
constexpr uint32_t INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

constexpr uint32_t MAX_PATH = 260;

// A file opened with this flag is deleted when its handle is closed.
constexpr uint32_t FILE_FLAG_DELETE_ON_CLOSE = 0x04000000u;

// INVALID_HANDLE_VALUE on failure; a folder cannot be opened. Last error:
// ERROR_FILE_NOT_FOUND for a missing file or folder on the path,
// ERROR_ACCESS_DENIED for a file or folder the user may not write (a folder
// without write permission for its owner refuses new files, as a read-only
// file refuses writing, even for root). The security record, the
// attributes of a new file and the template are not used: new files get
// the default permissions; of the flags only FILE_FLAG_DELETE_ON_CLOSE.
HANDLE CreateFileA(const char* path, uint32_t access, uint32_t share, void* security, uint32_t disposition,
                   uint32_t flagsAndAttributes, HANDLE templateFile);
// Nonzero on success; `done` receives the bytes moved (fewer than asked only
// at the end of the file). `overlapped` must be null.
int32_t ReadFile(HANDLE h, void* buffer, uint32_t count, uint32_t* done, void* overlapped);
int32_t WriteFile(HANDLE h, const void* buffer, uint32_t count, uint32_t* done, void* overlapped);
// The new position's low 32 bits (the high ones in *high when given), or
// INVALID_SET_FILE_POINTER. Without `high` the distance is a signed 32-bit value.
uint32_t SetFilePointer(HANDLE h, int32_t distance, int32_t* high, uint32_t method);

uint32_t GetFileAttributesA(const char* path);
// Only FILE_ATTRIBUTE_READONLY has an effect. Nonzero on success.
int32_t SetFileAttributesA(const char* path, uint32_t attributes);
// Fails for a read-only file, a folder and a file open in this process. A
// symbolic link is deleted itself (not what it leads to) unless it leads to
// a folder.
int32_t DeleteFileA(const char* path);
// Copies a file with its modification time and permissions; with
// `failIfExists` an existing target fails the copy, else it is replaced
// (unless it is read-only). Nonzero on success.
int32_t CopyFileA(const char* from, const char* to, int32_t failIfExists);
// Moves or renames a file or folder; fails when the target exists or the
// file is open in this process. A file moves to another file system by
// copying. Nonzero on success.
int32_t MoveFileA(const char* from, const char* to);
// MoveFileA; with MOVEFILE_REPLACE_EXISTING a file moved within one file
// system replaces an existing target file in one step (readers see the old
// file or the new one, never a mix). Nonzero on success.
constexpr uint32_t MOVEFILE_REPLACE_EXISTING = 1;
int32_t MoveFileExA(const char* from, const char* to, uint32_t flags);

// The temporary folder ($TMPDIR, else /tmp) as an engine path ending in "\";
// the answer is its length, or the size needed when the buffer is too small.
uint32_t GetTempPathA(uint32_t size, char* buffer);
// Names a file `path` + up to three characters of `prefix` + a hexadecimal
// number + ".TMP" in `out` (MAX_PATH bytes). With `unique` 0 the number is
// chosen so that the file is new, and the file is created (empty); otherwise
// that number is used and nothing is created. The number used, or 0.
uint32_t GetTempFileNameA(const char* path, const char* prefix, uint32_t unique, char* out);

namespace platform {

// What tells one version of a file from another: its size, its modification
// time (nanoseconds) and its identity (device and file number), so a file
// replaced by another of the same size and time is still seen as changed.
struct FileStamp {
  int64_t size;
  int64_t modified;
  uint64_t device;
  uint64_t file;
  bool operator==(const FileStamp&) const = default;
};
// False (and a zeroed stamp) when the path names no file.
bool GetFileStamp(const char* path, FileStamp* out);

// Whether the folder of the Linux path `host` refuses new files: its owner
// may not write it (checked by mode, so that root is refused as a user
// would be).
bool FolderRefusesNewFiles(const std::string& host);

}  // namespace platform

KEMRA_PLATFORM_API_END
