// The system's common dialogs in the shape the engine calls them. The file
// dialogs are real dialogs of the window system that a test drives as a
// user would (or a person at the presenter); the colour dialog is recorded
// and answered from a queue a test fills (cancelled when it is empty).
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/CommonControls.h"
#include "platform/win/Gdi.h"
#include "platform/win/Library.h"

// ChooseColorA's flags.
constexpr uint32_t CC_RGBINIT = 0x00000001;   // start at rgbResult
constexpr uint32_t CC_FULLOPEN = 0x00000002;  // custom colour part opened

// The colour dialog's record: the fields the engine fills and reads.
struct CHOOSECOLORA {
  uint32_t lStructSize;
  HWND hwndOwner;
  COLORREF rgbResult;      // the starting colour in, the chosen one out
  COLORREF* lpCustColors;  // 16 custom colours, which the user may change
  uint32_t Flags;
};

// Nonzero when the user chose a colour (rgbResult holds it), 0 when the
// dialog was cancelled.
int32_t ChooseColorA(CHOOSECOLORA* dialog);

// The file dialogs' flags.
constexpr uint32_t OFN_OVERWRITEPROMPT = 0x00000002;  // save: ask before replacing a file
constexpr uint32_t OFN_HIDEREADONLY = 0x00000004;
constexpr uint32_t OFN_ENABLEHOOK = 0x00000020;      // lpfnHook takes the dialog's notices
constexpr uint32_t OFN_ENABLETEMPLATE = 0x00000040;  // lpTemplateName of hInstance goes inside
constexpr uint32_t OFN_ALLOWMULTISELECT = 0x00000200;
constexpr uint32_t OFN_PATHMUSTEXIST = 0x00000800;
constexpr uint32_t OFN_FILEMUSTEXIST = 0x00001000;
constexpr uint32_t OFN_CREATEPROMPT = 0x00002000;  // open: ask before naming a file that is not there
constexpr uint32_t OFN_EXPLORER = 0x00080000;
constexpr uint32_t OFN_ENABLESIZING = 0x00800000;

// The hook: the procedure of the dialog made from the caller's template
// (an empty one without a template), a child of the file dialog. It hears
// WM_INITDIALOG (lParam the record), its items' WM_COMMAND and the file
// dialog's notices as WM_NOTIFY with an OFNOTIFYA; it reaches the file
// dialog (its parent) with the CDM_ messages.
typedef intptr_t (*LPOFNHOOKPROC)(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);

// The file dialog's record in its natural 64-bit layout. Two forms: the
// short one ends before pvReserved (OPENFILENAME_SIZE_VERSION_400A, the
// form of the older systems), the full one is the whole record; a record
// of any other size fails (CDERR_STRUCTSIZE).
struct OPENFILENAMEA {
  uint32_t lStructSize;
  HWND hwndOwner;
  HMODULE hInstance;        // where lpTemplateName is found
  const char* lpstrFilter;  // pairs of zero-terminated texts (name, patterns), ended by an empty one
  char* lpstrCustomFilter;  // not used
  uint32_t nMaxCustFilter;
  uint32_t nFilterIndex;  // 1-based: the type shown first in, the one chosen out
  char* lpstrFile;        // the initial name in, the chosen path (or folder and names) out
  uint32_t nMaxFile;
  char* lpstrFileTitle;  // the chosen name without its folder, when given
  uint32_t nMaxFileTitle;
  const char* lpstrInitialDir;
  const char* lpstrTitle;  // null: "Open" or "Save As"
  uint32_t Flags;
  uint16_t nFileOffset;     // out: where the name starts in lpstrFile
  uint16_t nFileExtension;  // out: where its extension starts (0 for none)
  const char* lpstrDefExt;  // added to a chosen name without an extension
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  const char* lpTemplateName;  // an integer id through MAKEINTRESOURCEA, or a name
  void* pvReserved;
  uint32_t dwReserved;
  uint32_t FlagsEx;
};
constexpr uint32_t OPENFILENAME_SIZE_VERSION_400A =
    static_cast<uint32_t>(offsetof(OPENFILENAMEA, pvReserved));

// The notices the hook hears (WM_NOTIFY, lParam an OFNOTIFYA whose
// hdr.hwndFrom is the file dialog).
constexpr uint32_t CDN_FIRST = 0u - 601u;
constexpr uint32_t CDN_INITDONE = CDN_FIRST - 0;   // the dialog is set up
constexpr uint32_t CDN_SELCHANGE = CDN_FIRST - 1;  // another file was selected
constexpr uint32_t CDN_FOLDERCHANGE = CDN_FIRST - 2;
constexpr uint32_t CDN_FILEOK = CDN_FIRST - 5;  // the user confirmed: a nonzero answer keeps the dialog open
constexpr uint32_t CDN_TYPECHANGE = CDN_FIRST - 6;
struct OFNOTIFYA {
  NMHDR hdr;
  OPENFILENAMEA* lpOFN;
  char* pszFile;  // null
};

// What the hook asks the file dialog (SendMessageA to its parent).
constexpr uint32_t CDM_FIRST = 0x0400 + 100;
constexpr uint32_t CDM_GETSPEC = CDM_FIRST + 0;        // the name field's text
constexpr uint32_t CDM_GETFILEPATH = CDM_FIRST + 1;    // the full path of the named file
constexpr uint32_t CDM_GETFOLDERPATH = CDM_FIRST + 2;  // the folder shown
constexpr uint32_t CDM_HIDECONTROL = CDM_FIRST + 5;    // wParam: the id of a control to hide
// CDM_GETSPEC, CDM_GETFILEPATH, CDM_GETFOLDERPATH: wParam the buffer's size,
// lParam the buffer; the answer is the size the text needs with its
// terminator (copied only when it fits), negative when there is none.

// The file dialog's own controls.
constexpr int32_t kFileDialogFolderLabel = 1091;  // "Look in:"
constexpr int32_t kFileDialogFolderList = 1137;   // the folder and those above it
constexpr int32_t kFileDialogFileList = 1120;     // "[..]", "[folder]" and the files of the type chosen
constexpr int32_t kFileDialogNameLabel = 1090;    // "File name:"
constexpr int32_t kFileDialogNameField = 1152;
constexpr int32_t kFileDialogTypeLabel = 1089;  // "Files of type:"
constexpr int32_t kFileDialogTypeList = 1136;
// OK is IDOK ("Open" or "Save"), Cancel IDCANCEL.

// Common-dialog errors (CommDlgExtendedError); 0 after a cancel.
constexpr uint32_t CDERR_STRUCTSIZE = 0x0001;
constexpr uint32_t CDERR_INITIALIZATION = 0x0002;
constexpr uint32_t CDERR_FINDRESFAILURE = 0x0006;
constexpr uint32_t FNERR_INVALIDFILENAME = 0x3002;
constexpr uint32_t FNERR_BUFFERTOOSMALL = 0x3003;

// The open and save dialogs: a modal dialog of the window system owned by
// hwndOwner, showing the folder (drive form, "C:\..."), its files of the
// chosen type and the name field. Nonzero when the user confirmed a name:
// lpstrFile holds its full path or, for several names chosen with
// OFN_ALLOWMULTISELECT, the folder, a zero, each name and a zero, and a
// final zero. 0 when cancelled or failed (CommDlgExtendedError tells which;
// a result longer than nMaxFile is FNERR_BUFFERTOOSMALL, never a cut one).
int32_t GetOpenFileNameA(OPENFILENAMEA* dialog);
int32_t GetSaveFileNameA(OPENFILENAMEA* dialog);
// The error of the calling thread's last file dialog.
uint32_t CommDlgExtendedError();

namespace platform {

// What a test answers the next file dialog, as a user: `drive` runs once
// the dialog is open and set up (the dialog window given) and works its
// controls (the driver in tests/support); without it, `path` is typed into
// the name field and OK pressed (`ok`), or Cancel pressed. A dialog still
// open afterwards is cancelled. With no answer queued the dialog waits for
// a person at the presenter's window when the presenter runs, else it is
// cancelled.
struct FileDialogAnswer {
  bool ok;
  std::string path;
  std::function<void(HWND dialog)> drive = {};
};
void QueueFileDialogAnswer(const FileDialogAnswer& answer);
// Each file dialog shown, as the record stood when it opened, and how it ended.
struct FileDialogShown {
  HWND owner;
  std::string title;
  std::string initialName;
  std::string defaultExtension;
  uint32_t flags;
  uint32_t structSize;
  std::vector<std::pair<std::string, std::string>> filters;  // name, patterns
  uint32_t filterIndex;                                      // as given
  std::string folder;                                        // the folder shown first
  int32_t templateId;                                        // the caller's template, 0 for none
  int32_t result;                                            // what the call answered
  uint32_t error;                                            // CommDlgExtendedError after it
};
const std::vector<FileDialogShown>& FileDialogsShown();
void ClearFileDialogs();

// What a test answers the next colour dialog: chosen (with the colour and,
// when given, custom colours to leave in the record's array) or cancelled.
struct ColorDialogAnswer {
  bool ok;
  COLORREF color;
  bool setCustom;
  COLORREF custom[16];
};
void QueueColorDialogAnswer(const ColorDialogAnswer& answer);
// Each colour dialog shown, as the record stood when it opened.
struct ColorDialogShown {
  HWND owner;
  COLORREF start;
  uint32_t flags;
  COLORREF custom[16];
};
const std::vector<ColorDialogShown>& ColorDialogsShown();
void ClearColorDialogs();

}  // namespace platform

KEMRA_PLATFORM_API_END
