// The standard-file service (19) as the tool supplies it for now: the save
// dialog through the system's file dialog, answered by the test driver in
// the headless window system; the open, folder and package dialogs answer
// as cancelled until the full service replaces this one.
#include <cstdio>
#include <cstring>

#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "platform/win/CommonDialogs.h"
#include "revuriz/Startup.h"
#include "revuriz/frWindow.h"
#include "revuriz/osPlatformWindow.h"

namespace {

// The record's size on the systems the tool runs on.
constexpr uint32_t kStdFileDialogRecordBytes = 76;

HWND StdFileOwnerWindow(void* owner) {
  auto* window = static_cast<frWindow*>(owner);
  osPlatformWindow* record = window ? window->platformWindow : nullptr;
  return record ? record->window : 0;
}

INT32 StdFileNoOpen(spStdFile*, INT32, const UINT32*, const CHAR*, const CHAR*, spStdFileResult* result,
                    void*) {
  if (result) *result = spStdFileResult{};
  return 0;
}

// The result is cleared and the initial name copied into its path; the
// dialog edits that path. Only the all-files filter is offered.
INT32 StdFileSave(spStdFile*, INT32, const UINT32*, const CHAR* title, const CHAR* initialName,
                  const CHAR* defaultExtension, spStdFileResult* result, void* owner) {
  if (!result) return 0;
  *result = spStdFileResult{};
  std::snprintf(result->path, sizeof result->path, "%s", initialName ? initialName : "");
  static const char kAllFiles[] = "All files\0*.*\0";
  OPENFILENAMEA dialog{};
  dialog.lStructSize = kStdFileDialogRecordBytes;
  dialog.hwndOwner = StdFileOwnerWindow(owner);
  dialog.lpstrFilter = kAllFiles;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = result->path;
  dialog.nMaxFile = kStdFilePathBytes - 1;
  dialog.lpstrFileTitle = result->title;
  dialog.nMaxFileTitle = kStdFilePathBytes - 1;
  dialog.lpstrTitle = title;
  dialog.Flags = OFN_CREATEPROMPT | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  dialog.lpstrDefExt = defaultExtension;
  return GetSaveFileNameA(&dialog) ? 1 : 0;
}

BOOL StdFileNoFolder(spStdFile*, const CHAR*, CHAR* path, void*) {
  if (path) *path = 0;
  return FALSE;
}

INT32 StdFileNoFiles(spStdFile*, INT32, const UINT32*, const CHAR*, CHAR* buffer, INT32 length, void*) {
  if (buffer && length > 0) std::memset(buffer, 0, static_cast<size_t>(length));
  return 0;
}

INT32 StdFileSaveWithOption(spStdFile* self, INT32 count, const UINT32* types, const CHAR* title,
                            const CHAR* initialName, const CHAR* defaultExtension, spStdFileResult* result,
                            BOOL*, void* owner) {
  return StdFileSave(self, count, types, title, initialName, defaultExtension, result, owner);
}

const spStdFileMethods* StdFileMethods() {
  static const spStdFileMethods* table = [] {
    spStdFileMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.OpenFile = StdFileNoOpen;
    m.SaveFile = StdFileSave;
    m.ChooseFolder = StdFileNoFolder;
    m.OpenMediaFile = StdFileNoOpen;
    m.OpenFiles = StdFileNoFiles;
    m.OpenFilesForPackage = StdFileNoFiles;
    m.SaveFileWithOption = StdFileSaveWithOption;
    return MakeStaticTable(m);
  }();
  return table;
}

}  // namespace

INT32 CreateStdFileSvc(spInstance* host, void** out) {
  spService* svc = NewService(host, sizeof(spStdFile), StdFileMethods());  // one reference
  auto* self = reinterpret_cast<spStdFile*>(svc);
  std::memset(reinterpret_cast<UINT8*>(self) + sizeof(spService), 0, sizeof(spStdFile) - sizeof(spService));
  *out = self;
  return 0;
}
