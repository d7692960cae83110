// The shell's special folders in the shape the player shells ask for them:
// the built-in module "shfolder.dll" with its one export SHGetFolderPathA
// (program files and local application data), which a test can make
// absent, as it can "dsound.dll"; and the Windows folder.
//
//   program files:          $KEMRA_PROGRAM_FILES, else the folder above the
//                           program's own folder;
//   local application data: $XDG_DATA_HOME, else ~/.local/share (private to
//                           the user: made with mode 0700); its content
//                           cache "Kemra\Cache" is kept in the user's cache
//                           folder (platform/win/UserStore.h);
//   Windows folder:         $KEMRA_WINDOWS_FOLDER, else "windows" in the
//                           settings folder (platform/win/Registry.h), or a
//                           folder a test sets.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/Handles.h"

// Folder identifiers of SHGetFolderPathA.
constexpr int32_t CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int32_t CSIDL_PROGRAM_FILES = 0x0026;
constexpr int32_t CSIDL_FLAG_CREATE = 0x8000;  // create the folder when it does not exist

// The export of "shfolder.dll": the folder's engine path (without a final
// backslash) into `path` (MAX_PATH bytes). S_OK, or E_FAIL for an unknown
// folder, one that cannot be made, or one whose path does not fit.
typedef int32_t (*SHGetFolderPathAProc)(uint32_t window, int32_t folder, HANDLE token, uint32_t flags,
                                        char* path);

// The Windows folder's engine path (no final backslash) into buffer: its
// length, or the size needed (terminator included) when it does not fit.
uint32_t GetWindowsDirectoryA(char* buffer, uint32_t size);

namespace platform {

// What Library.cpp hands out for the built-in "shfolder.dll".
void (*ShFolderExport(const char* name))();
bool ShFolderPresent();
// Makes "shfolder.dll" absent (LoadLibraryA fails) or present again.
void SetShFolderAbsent(bool absent);
// Makes the Windows folder the Linux folder `folder`; null goes back to the
// default.
void SetWindowsFolder(const char* folder);

}  // namespace platform

KEMRA_PLATFORM_API_END
