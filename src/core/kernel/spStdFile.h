// The standard-file service (service 19): the engine asks it for file and
// folder names through open, save and folder dialogs. The application
// supplies it (CreateStdFileSvc, entered with SetService); the engine has no
// factory of its own for it.
#pragma once

#include <cstddef>

#include "core/kernel/spService.h"

struct spStdFile;

// File type codes: the four characters of an extension with its dot, the
// first in the lowest byte (".mdl" is 0x6C646D2E); 0 stands for all files.
constexpr UINT32 StdFileType(const char (&t)[5]) {
  return static_cast<UINT32>(static_cast<UINT8>(t[0])) | static_cast<UINT32>(static_cast<UINT8>(t[1])) << 8 |
         static_cast<UINT32>(static_cast<UINT8>(t[2])) << 16 |
         static_cast<UINT32>(static_cast<UINT8>(t[3])) << 24;
}

// What the open, media and save dialogs fill (cleared first): two words
// left at zero, the full path and the file title (the name without its
// folder).
constexpr INT32 kStdFilePathBytes = 256;
struct spStdFileResult {
  UINT32 reserved[2];
  CHAR path[kStdFilePathBytes];
  CHAR title[kStdFilePathBytes];
};
static_assert(sizeof(spStdFileResult) == 520);

// The operations after the 18 of spService, in slot order. Owner is a
// window object or null for the main window; title null for the system's.
struct spStdFileMethods : spServiceMethods {
  INT32(*OpenFile)
  (spStdFile* self, INT32 count, const UINT32* types, const CHAR* title, const CHAR* initialPath,
   spStdFileResult* result, void* owner);
  INT32(*SaveFile)
  (spStdFile* self, INT32 count, const UINT32* types, const CHAR* title, const CHAR* initialName,
   const CHAR* defaultExtension, spStdFileResult* result, void* owner);
  BOOL (*ChooseFolder)(spStdFile* self, const CHAR* title, CHAR* path, void* owner);
  INT32(*OpenMediaFile)
  (spStdFile* self, INT32 count, const UINT32* types, const CHAR* title, const CHAR* initialPath,
   spStdFileResult* result, void* owner);
  INT32(*OpenFiles)
  (spStdFile* self, INT32 count, const UINT32* types, const CHAR* title, CHAR* buffer, INT32 length,
   void* owner);
  INT32(*OpenFilesForPackage)
  (spStdFile* self, INT32 count, const UINT32* types, const CHAR* title, CHAR* buffer, INT32 length,
   void* owner);
  INT32(*SaveFileWithOption)
  (spStdFile* self, INT32 count, const UINT32* types, const CHAR* title, const CHAR* initialName,
   const CHAR* defaultExtension, spStdFileResult* result, BOOL* option, void* owner);
};
SP_SLOT_LIST(spStdFileMethods, spServiceMethods, OpenFile, SaveFile, ChooseFolder, OpenMediaFile, OpenFiles,
             OpenFilesForPackage, SaveFileWithOption);
static_assert(sizeof(spStdFileMethods) == (spServiceNumMethods + 7) * 8);

// In the host's pool.
struct spStdFile {
  ptr32<const spStdFileMethods> vtbl;
  UINT32 refCount;
  ptr32<IKemraComponent> component;
  ptr32<CHAR> folderResult;  // the folder chooser's result buffer
  INT32 preview;             // the open preview's movie handle, 0 for none
  BOOL previewOption;        // "Preview" checked; kept until the program ends
  INT32 packageChoice;       // of the last package dialog: 1 current, 2 new package, 3 new stream
  BOOL collectOption;        // "Collect system scripts" of the last save-with-option dialog

  spService* AsService() { return reinterpret_cast<spService*>(this); }
  const spStdFileMethods* Ops() const { return vtbl; }
};
static_assert(sizeof(spStdFile) == 32 && offsetof(spStdFile, folderResult) == 12 &&
              offsetof(spStdFile, collectOption) == 28);
