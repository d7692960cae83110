// The standard-file service (slot 19): each operation sets up the system's
// file dialog (filter from the type codes, owner, initial folder or name,
// flags, and for the hooked dialogs a small template of ours with a hook)
// and brings its answer into the caller's form. The hooks reach the
// service through one program-wide pointer, set before each hooked dialog.
#include "revuriz/spStdFile.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/files/fiSys.h"
#include "core/kernel/osWinSvc.h"
#include "framework/frWindow.h"
#include "framework/osPlatformWindow.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Resources.h"
#include "revuriz/Startup.h"
#include "revuriz/videoSvc.h"

namespace {

// The file type codes of the filter table and their strings.
struct StdFileFilterRow {
  UINT32 code;
  UINT32 string;
};
// clang-format off
constexpr StdFileFilterRow kStdFileFilters[] = {
    // code                 string
    {0,                     5},
    {StdFileType(".mdl"),   1},
    {StdFileType(".pic"),   2},
    {StdFileType(".ras"),   2},
    {StdFileType(".kep"),   4},
    {StdFileType(".bld"),   6},
    {StdFileType(".dxf"),   7},
    {StdFileType(".exe"),   8},
    {StdFileType(".aif"),   9},
    {StdFileType(".avi"),   10},
    {StdFileType(".mov"),   10},
    {StdFileType(".chr"),   16},
    {StdFileType(".bvr"),   20},
    {StdFileType(".phn"),   27},
    {StdFileType(".ksc"),   40250},
    {StdFileType(".tav"),   40250},
    {StdFileType(".mgp"),   40251},
    {StdFileType(".lwo"),   40252},
    {StdFileType(".htm"),   40439},
    {StdFileType(".bvh"),   40440},
    {StdFileType(".asf"),   40441},
};
// The codes that send OpenFile to the media dialog.
constexpr UINT32 kStdFileMediaCodes[] = {
    StdFileType(".mp3"), StdFileType(".mid"), StdFileType(".aif"), StdFileType(".avi"), StdFileType(".wav"),
};
// clang-format on

// The dialogs' path and title buffers.
constexpr UINT32 kStdFileBuffer = kStdFilePathBytes;
// The multiple-selection dialogs clear this much of the caller's buffer.
constexpr INT32 kStdFileListClear = 520;

// The service the running hook belongs to: one dialog at a time.
spStdFile* gStdFileHookService = nullptr;

spInstance* StdFileHost(spStdFile* self) { return spService::GetInst(self->AsService()); }

HMODULE StdFileModule(spStdFile* self) {
  osWinSvc* win = StdFileHost(self)->GetOsWin();
  return win && win->moduleInstance ? win->moduleInstance : TheProcess().module;
}

// The owner's platform window, else the main window.
HWND StdFileOwner(spStdFile* self, void* owner) {
  auto* window = static_cast<frWindow*>(owner);
  osPlatformWindow* record = window ? window->platformWindow.get() : nullptr;
  if (record && record->window) return record->window;
  osWinSvc* win = StdFileHost(self)->GetOsWin();
  return win ? win->frameWindow : 0;
}

fiSys* StdFileFiles(spStdFile* self) { return StdFileHost(self)->GetFiSys(); }

BOOL StdFileIsFolder(spStdFile* self, const CHAR* path) {
  fiSys* files = StdFileFiles(self);
  return files && path && *path && files->Ops()->IsFolder(files, path);
}

// Replaces the path by its full form (unchanged when it has none).
void StdFileMakeFull(spStdFile* self, CHAR* path) {
  fiSys* files = StdFileFiles(self);
  CHAR full[kStdFilePathBytes];
  if (files && files->Ops()->GetFullPath(files, path, full) > 0) {
    std::strncpy(path, full, kStdFilePathBytes - 1);
    path[kStdFilePathBytes - 1] = 0;
  }
}

void StdFileCopy(CHAR* out, const CHAR* text) {
  std::strncpy(out, text ? text : "", kStdFilePathBytes - 1);
  out[kStdFilePathBytes - 1] = 0;
}

// The record of every dialog: size by the system the host reports, owner,
// module, filter and its index.
struct StdFileDialog {
  OPENFILENAMEA ofn{};
  CHAR filter[kStdFileFilterBytes];

  StdFileDialog(spStdFile* self, INT32 count, const UINT32* types, const CHAR* title, void* owner,
                UINT32 head = 0) {
    spSysInfo* info = StdFileHost(self)->GetSysInfo();
    ofn.lStructSize =
        info && info->os == spOSWin2000 ? sizeof(OPENFILENAMEA) : OPENFILENAME_SIZE_VERSION_400A;
    ofn.hwndOwner = StdFileOwner(self, owner);
    ofn.hInstance = StdFileModule(self);
    if (count < 0 || !types) count = 0;
    StdFileBuildFilter(count, types, head, filter);
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = count > 0 && types[0] == StdFileType(".mdl") ? static_cast<UINT32>(count) + 1 : 1;
    ofn.lpstrTitle = title;
  }
  // An open dialog's initial path: a folder to start in, else a name.
  void Start(spStdFile* self, const CHAR* initialPath, CHAR* path) {
    if (StdFileIsFolder(self, initialPath))
      ofn.lpstrInitialDir = initialPath;
    else
      StdFileCopy(path, initialPath);
  }
  void Hook(spStdFile* self, LPOFNHOOKPROC hook, INT32 templateId) {
    ofn.Flags |= OFN_EXPLORER | OFN_ENABLESIZING | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
    ofn.lpfnHook = hook;
    ofn.lpTemplateName = MAKEINTRESOURCEA(static_cast<uint16_t>(templateId));
    gStdFileHookService = self;
  }
};

const OFNOTIFYA* StdFileNotice(uint32_t message, LPARAM lParam) {
  return message == WM_NOTIFY ? reinterpret_cast<const OFNOTIFYA*>(lParam) : nullptr;
}

bool StdFileClicked(uint32_t message, WPARAM wParam, INT32 id) {
  return message == WM_COMMAND && static_cast<INT32>(wParam & 0xFFFF) == id &&
         ((wParam >> 16) & 0xFFFF) == BN_CLICKED;
}

// The preview through the video service (slot 17): nothing without it.
INT32 StdFilePreviewOpenAndPlay(spInstance* host, const CHAR* path) {
  videoSvc* video = host->GetVideo();
  if (!video) return 0;
  const INT32 movie = video->Ops()->OpenMovie(video, path);
  if (movie) video->Ops()->PlayMovie(video, movie);
  return movie;
}

void StdFilePreviewClose(spInstance* host, INT32 movie) {
  if (videoSvc* video = host->GetVideo()) video->Ops()->CloseMovie(video, movie);
}

// Media dialog: the preview of the selected file through the video service.
void StdFileClosePreview(spStdFile* self) {
  if (self->preview) StdFilePreviewClose(StdFileHost(self), self->preview);
  self->preview = 0;
}

void StdFilePreviewSelection(spStdFile* self, HWND dialog) {
  CHAR path[kStdFilePathBytes] = "";
  if (SendMessageA(GetParent(dialog), CDM_GETFILEPATH, sizeof path, reinterpret_cast<LPARAM>(path)) <= 0)
    return;
  fiSys* files = StdFileFiles(self);
  if (!files || !files->Ops()->IsFile(files, path)) return;
  self->preview = StdFilePreviewOpenAndPlay(StdFileHost(self), path);
}

intptr_t StdFileMediaHook(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  spStdFile* self = gStdFileHookService;
  if (!self) return 0;
  if (const OFNOTIFYA* notice = StdFileNotice(message, lParam)) {
    StdFileClosePreview(self);
    if (notice->hdr.code == CDN_SELCHANGE && self->previewOption) StdFilePreviewSelection(self, dialog);
    if (notice->hdr.code == CDN_INITDONE && self->previewOption)
      CheckDlgButton(dialog, kStdFilePreviewBox, BST_CHECKED);
  } else if (StdFileClicked(message, wParam, kStdFilePreviewBox)) {
    const BOOL checked = IsDlgButtonChecked(dialog, kStdFilePreviewBox) == BST_CHECKED;
    if (checked != (self->previewOption != 0)) {
      StdFileClosePreview(self);
      if (checked) StdFilePreviewSelection(self, dialog);
      self->previewOption = checked;
    }
  }
  return 0;
}

intptr_t StdFilePackageHook(HWND dialog, uint32_t message, WPARAM, LPARAM lParam) {
  spStdFile* self = gStdFileHookService;
  if (!self) return 0;
  if (message == WM_INITDIALOG) {
    CheckDlgButton(dialog, kStdFileCurrentPackage, BST_CHECKED);
  } else if (const OFNOTIFYA* notice = StdFileNotice(message, lParam);
             notice && notice->hdr.code == CDN_FILEOK) {
    self->packageChoice = IsDlgButtonChecked(dialog, kStdFileCurrentPackage) == BST_CHECKED ? 1
                          : IsDlgButtonChecked(dialog, kStdFileNewPackage) == BST_CHECKED   ? 2
                                                                                            : 3;
  }
  return 0;
}

intptr_t StdFileOptionHook(HWND dialog, uint32_t message, WPARAM, LPARAM lParam) {
  spStdFile* self = gStdFileHookService;
  if (!self) return 0;
  if (message == WM_INITDIALOG) {
    CheckDlgButton(dialog, kStdFileCollectScripts, self->collectOption ? BST_CHECKED : BST_UNCHECKED);
  } else if (const OFNOTIFYA* notice = StdFileNotice(message, lParam);
             notice && notice->hdr.code == CDN_FILEOK) {
    self->collectOption = IsDlgButtonChecked(dialog, kStdFileCollectScripts) == BST_CHECKED;
  }
  return 0;
}

// The folder chooser: the name and type controls hidden; "Select" takes
// the folder shown and ends the dialog as Cancel does.
intptr_t StdFileFolderHook(HWND dialog, uint32_t message, WPARAM wParam, LPARAM) {
  spStdFile* self = gStdFileHookService;
  if (!self) return 0;
  if (message == WM_INITDIALOG) {
    for (int32_t id : {kFileDialogNameLabel, kFileDialogNameField, kFileDialogTypeLabel, kFileDialogTypeList})
      SendMessageA(GetParent(dialog), CDM_HIDECONTROL, static_cast<WPARAM>(id), 0);
  } else if (StdFileClicked(message, wParam, kStdFileSelectButton) && self->folderResult) {
    CHAR* out = self->folderResult.get();
    if (SendMessageA(GetParent(dialog), CDM_GETFOLDERPATH, kStdFilePathBytes,
                     reinterpret_cast<LPARAM>(out)) <= 0)
      out[0] = 0;
    PostMessageA(GetParent(dialog), WM_COMMAND, static_cast<WPARAM>(IDCANCEL) | (BN_CLICKED << 16), 0);
  }
  return 0;
}

// The dialog's error is read and dropped; the caller sees only 0.
INT32 StdFileRun(StdFileDialog& d, bool save) {
  const INT32 ok = save ? GetSaveFileNameA(&d.ofn) : GetOpenFileNameA(&d.ofn);
  if (!ok) CommDlgExtendedError();
  gStdFileHookService = nullptr;
  return ok ? 1 : 0;
}

// Both open dialogs into the result record: cleared, the initial path in,
// and after a confirmed dialog the full path; cleared again on cancel.
INT32 StdFileOpenInto(spStdFile* self, StdFileDialog& d, const CHAR* initialPath, spStdFileResult* result) {
  d.Start(self, initialPath, result->path);
  d.ofn.lpstrFile = result->path;
  d.ofn.nMaxFile = kStdFileBuffer;
  d.ofn.lpstrFileTitle = result->title;
  d.ofn.nMaxFileTitle = kStdFileBuffer;
  d.ofn.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  const INT32 ok = StdFileRun(d, false);
  if (!ok) {
    *result = spStdFileResult{};
    return 0;
  }
  StdFileMakeFull(self, result->path);
  return 1;
}

INT32 StdFileOpenMedia(spStdFile* self, INT32 count, const UINT32* types, const CHAR* title,
                       const CHAR* initialPath, spStdFileResult* result, void* owner) {
  if (!result) return 0;
  *result = spStdFileResult{};
  StdFileDialog d(self, count, types, title, owner);
  d.ofn.nFilterIndex = 1;
  d.Hook(self, StdFileMediaHook, kStdFileMediaTemplate);
  const INT32 ok = StdFileOpenInto(self, d, initialPath, result);
  StdFileClosePreview(self);  // what the dialog left open
  return ok;
}

INT32 StdFileOpen(spStdFile* self, INT32 count, const UINT32* types, const CHAR* title,
                  const CHAR* initialPath, spStdFileResult* result, void* owner) {
  bool media = true;
  for (INT32 i = 0; i < count && types; ++i)
    media = media && std::find(std::begin(kStdFileMediaCodes), std::end(kStdFileMediaCodes), types[i]) !=
                         std::end(kStdFileMediaCodes);
  if (media) return StdFileOpenMedia(self, count, types, title, initialPath, result, owner);
  if (!result) return 0;
  *result = spStdFileResult{};
  StdFileDialog d(self, count, types, title, owner);
  return StdFileOpenInto(self, d, initialPath, result);
}

// Both save dialogs: the initial name in, 255 characters of room.
void StdFileSetUpSave(StdFileDialog& d, const CHAR* initialName, const CHAR* defaultExtension,
                      spStdFileResult* result) {
  *result = spStdFileResult{};
  StdFileCopy(result->path, initialName);
  d.ofn.lpstrFile = result->path;
  d.ofn.nMaxFile = kStdFileBuffer - 1;
  d.ofn.lpstrFileTitle = result->title;
  d.ofn.nMaxFileTitle = kStdFileBuffer - 1;
  d.ofn.Flags = OFN_CREATEPROMPT | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  d.ofn.lpstrDefExt = defaultExtension;
}

INT32 StdFileSave(spStdFile* self, INT32 count, const UINT32* types, const CHAR* title,
                  const CHAR* initialName, const CHAR* defaultExtension, spStdFileResult* result,
                  void* owner) {
  if (!result) return 0;
  StdFileDialog d(self, count, types, title, owner);
  StdFileSetUpSave(d, initialName, defaultExtension, result);
  if (!StdFileRun(d, true)) return 0;
  StdFileMakeFull(self, result->path);
  return 1;
}

INT32 StdFileSaveWithOption(spStdFile* self, INT32 count, const UINT32* types, const CHAR* title,
                            const CHAR* initialName, const CHAR* defaultExtension, spStdFileResult* result,
                            BOOL* option, void* owner) {
  if (!result) return 0;
  StdFileDialog d(self, count, types, title, owner);
  StdFileSetUpSave(d, initialName, defaultExtension, result);
  self->collectOption = option ? *option : FALSE;
  d.Hook(self, StdFileOptionHook, kStdFileOptionTemplate);
  if (!StdFileRun(d, true)) return 0;
  if (option) *option = self->collectOption;
  StdFileMakeFull(self, result->path);
  return 1;
}

BOOL StdFileChooseFolder(spStdFile* self, const CHAR* title, CHAR* path, void* owner) {
  if (!path) return FALSE;
  path[0] = 0;
  self->folderResult = path;
  StdFileDialog d(self, 0, nullptr, title, owner);
  CHAR name[kStdFilePathBytes] = "";
  d.ofn.lpstrFile = name;
  d.ofn.nMaxFile = kStdFileBuffer;
  d.ofn.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  d.Hook(self, StdFileFolderHook, kStdFileFolderTemplate);
  StdFileRun(d, false);
  self->folderResult = nullptr;
  return path[0] != 0;
}

// The multiple-selection dialogs: the caller's buffer cleared, and a
// single full path brought into the folder-and-names form.
INT32 StdFileOpenList(spStdFile* self, INT32 count, const UINT32* types, const CHAR* title, CHAR* buffer,
                      INT32 length, void* owner, bool package) {
  if (!buffer || length <= 0) return 0;
  std::memset(buffer, 0, static_cast<size_t>(std::min(length, kStdFileListClear)));
  StdFileDialog d(self, count, types, title, owner, package ? kStdFilePackageHeadString : 0);
  d.ofn.lpstrFile = buffer;
  d.ofn.nMaxFile = static_cast<UINT32>(length);
  d.ofn.Flags =
      OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY;
  if (package) d.Hook(self, StdFilePackageHook, kStdFilePackageTemplate);
  const auto fail = [&] {
    std::memset(buffer, 0, static_cast<size_t>(length));
    return 0;
  };
  if (!StdFileRun(d, false)) return fail();
  // Several names: the name offset follows the folder's terminating zero.
  const UINT32 offset = d.ofn.nFileOffset;
  const bool single = offset == 0 || offset >= static_cast<UINT32>(length) || buffer[offset - 1] != 0;
  if (single) {
    // "C:\a\b.wav" becomes "C:\a", "b.wav" and the closing zero.
    const size_t first = strnlen(buffer, static_cast<size_t>(length));
    CHAR* cut = std::strrchr(buffer, '\\');
    if (!cut || first + 2 > static_cast<size_t>(length)) return fail();
    *cut = 0;
    buffer[first + 1] = 0;
  }
  return package ? self->packageChoice : 1;
}

INT32 StdFileOpenFiles(spStdFile* self, INT32 count, const UINT32* types, const CHAR* title, CHAR* buffer,
                       INT32 length, void* owner) {
  return StdFileOpenList(self, count, types, title, buffer, length, owner, false);
}

INT32 StdFileOpenFilesForPackage(spStdFile* self, INT32 count, const UINT32* types, const CHAR* title,
                                 CHAR* buffer, INT32 length, void* owner) {
  return StdFileOpenList(self, count, types, title, buffer, length, owner, true);
}

const spStdFileMethods* StdFileMethods() {
  static const spStdFileMethods* table = [] {
    spStdFileMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.OpenFile = StdFileOpen;
    m.SaveFile = StdFileSave;
    m.ChooseFolder = StdFileChooseFolder;
    m.OpenMediaFile = StdFileOpenMedia;
    m.OpenFiles = StdFileOpenFiles;
    m.OpenFilesForPackage = StdFileOpenFilesForPackage;
    m.SaveFileWithOption = StdFileSaveWithOption;
    return MakeStaticTable(m);
  }();
  return table;
}

}  // namespace

UINT32 StdFileFilterString(UINT32 code) {
  for (const StdFileFilterRow& row : kStdFileFilters)
    if (row.code == code) return row.string;
  return 0;
}

INT32 StdFileBuildFilter(INT32 count, const UINT32* types, UINT32 head, CHAR (&out)[kStdFileFilterBytes]) {
  std::memset(out, 0, sizeof out);
  INT32 used = 0;
  INT32 entries = 0;
  bool allFiles = false;
  // One entry: the string with '|' as a zero, its own zero, and room left
  // for the closing zero; a string without '|' is no entry.
  auto append = [&](UINT32 id) {
    CHAR text[kStdFileFilterBytes];
    const INT32 n = LoadStringA(TheProcess().module, id, text, sizeof text);
    if (n <= 0 || !std::memchr(text, '|', static_cast<size_t>(n))) return;
    if (used + n + 1 + 1 > kStdFileFilterBytes) return;
    for (INT32 i = 0; i < n; ++i) out[used + i] = text[i] == '|' ? '\0' : text[i];
    used += n + 1;
    ++entries;
  };
  if (head) append(head);
  for (INT32 i = 0; i <= count; ++i) {
    const UINT32 code = i < count && types ? types[i] : 0;
    const UINT32 id = StdFileFilterString(code);
    if (!id) continue;
    if (code == 0) {
      if (allFiles) continue;
      allFiles = true;
    }
    append(id);
  }
  return entries;
}

INT32 CreateStdFileSvc(spInstance* host, void** out) {
  spService* svc = NewService(host, sizeof(spStdFile), StdFileMethods());  // one reference
  auto* self = reinterpret_cast<spStdFile*>(svc);
  std::memset(reinterpret_cast<UINT8*>(self) + sizeof(spService), 0, sizeof(spStdFile) - sizeof(spService));
  *out = self;
  return 0;
}
