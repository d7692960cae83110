// Folders and folder entries in the shape the engine's platform service calls
// them: searches with wildcard patterns, entry data with times and sizes,
// creating and removing folders, the current folder, full path names and the
// drives' kinds and volumes. Paths are engine paths (platform/Paths.h).
//
// Names match without regard to case, as on the engine's original platform.
// A symbolic link is reported as an entry with FILE_ATTRIBUTE_REPARSE_POINT
// and with the folder attribute when it leads to a folder; removing it removes
// the link and never what it leads to.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/Files.h"

constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

// 100-nanosecond intervals since 1 January 1601 (UTC).
struct FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};

struct SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;      // 1 to 12
  uint16_t wDayOfWeek;  // 0 Sunday to 6 Saturday
  uint16_t wDay;        // 1 to 31
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};

// Nonzero on success; fails for times from the year 30828 on.
int32_t FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);

// One entry found by a search. The times are those of the file or folder the
// entry leads to (of the link itself when that leads nowhere).
struct WIN32_FIND_DATAA {
  uint32_t dwFileAttributes;
  FILETIME ftCreationTime;  // the time of the last status change: Linux keeps no creation time
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  uint32_t nFileSizeHigh;
  uint32_t nFileSizeLow;
  uint32_t dwReserved0;
  uint32_t dwReserved1;
  char cFileName[MAX_PATH];
  char cAlternateFileName[14];  // always empty: there are no short names
};

// Searches the folder part of `pattern` (the current folder when it has none)
// for names that match its last part, where "*" stands for any run of
// characters and "?" for one. The entries "." and ".." are found like others;
// entries come in the order of their upper-case names. INVALID_HANDLE_VALUE
// when nothing matches or the folder cannot be read.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
// Nonzero while another entry was found.
int32_t FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);

// Levels of entry data and kinds of search of FindFirstFileExA.
constexpr uint32_t FindExInfoStandard = 0;
constexpr uint32_t FindExInfoBasic = 1;
constexpr uint32_t FindExSearchNameMatch = 0;
constexpr uint32_t FindExSearchLimitToDirectories = 1;

// FindFirstFileA with a choice of entry data and of search; FindNextFileA
// and FindClose go on with it. FindExInfoStandard fills every field as
// FindFirstFileA does. FindExInfoBasic is this platform's cheap listing for
// callers that want names and kinds: an entry carries its name and its folder
// and link attributes alone (FILE_ATTRIBUTE_NORMAL when it has neither),
// taken from the kinds the folder records, so that only a link (whether it
// leads to a folder) and an entry of an unrecorded kind cost a status call;
// its times, sizes and read-only bit are left 0. FindExSearchLimitToDirectories
// finds folders alone (links that lead to folders among them). `filter` must
// be null and `flags` are not used. INVALID_HANDLE_VALUE for another level
// or search, as when nothing matches.
HANDLE FindFirstFileExA(const char* pattern, uint32_t level, void* data, uint32_t search, void* filter,
                        uint32_t flags);
int32_t FindClose(HANDLE search);

// The entry data of one path, without a search. GetFileExInfoStandard only.
constexpr uint32_t GetFileExInfoStandard = 0;
struct WIN32_FILE_ATTRIBUTE_DATA {
  uint32_t dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  uint32_t nFileSizeHigh;
  uint32_t nFileSizeLow;
};
int32_t GetFileAttributesExA(const char* path, uint32_t level, void* info);

// Nonzero when the folder was made; fails when anything of that name exists.
// The security record is not used.
int32_t CreateDirectoryA(const char* path, void* security);
// Removes an empty folder, or a symbolic link that leads to a folder (the
// link only). Nonzero on success.
int32_t RemoveDirectoryA(const char* path);

// The current folder as an engine path: its length, or the size needed
// (terminator included) when the buffer is too small.
uint32_t GetCurrentDirectoryA(uint32_t size, char* buffer);
int32_t SetCurrentDirectoryA(const char* path);

// The full engine path of `path`, made from the current folder and drive
// where it is relative, with "/" turned into "\" and the components "." and
// ".." resolved (never above the root). A trailing separator is kept.
// Answers the length, or the size needed (terminator included) when the
// buffer is too small; 0 for an empty path. `filePart`, when given, receives
// the start of the last component in the buffer (null when the path ends in
// a separator).
uint32_t GetFullPathNameA(const char* path, uint32_t size, char* buffer, char** filePart);

// Drive kinds.
constexpr uint32_t DRIVE_UNKNOWN = 0;
constexpr uint32_t DRIVE_NO_ROOT_DIR = 1;
constexpr uint32_t DRIVE_REMOVABLE = 2;
constexpr uint32_t DRIVE_FIXED = 3;
constexpr uint32_t DRIVE_REMOTE = 4;
constexpr uint32_t DRIVE_CDROM = 5;
constexpr uint32_t DRIVE_RAMDISK = 6;

// The kind of the drive of `root` ("C:\" or "C:"; null: the current folder's
// drive), judged from the file system that holds its folder: network file
// systems are remote, memory file systems RAM drives, optical ones CD-ROMs,
// anything else fixed. DRIVE_NO_ROOT_DIR for an unmapped drive or one whose
// folder does not exist.
uint32_t GetDriveTypeA(const char* root);

// The volume of the drive of `root`. Linux volumes carry no label the
// platform can read, so the name is empty; the serial number comes from the
// file system's identity. Any output may be null. Nonzero on success.
int32_t GetVolumeInformationA(const char* root, char* nameBuffer, uint32_t nameSize, uint32_t* serialNumber,
                              uint32_t* maxComponentLength, uint32_t* fileSystemFlags, char* fileSystemName,
                              uint32_t fileSystemNameSize);

namespace platform {

// The identity of the file or folder a path leads to (links followed): two
// paths with equal identities reach the same object. False when the path
// leads nowhere.
bool FileIdentity(const char* path, uint64_t* volume, uint64_t* index);

}  // namespace platform

KEMRA_PLATFORM_API_END
