// The system's common dialogs in the shape the engine calls them. There is
// no screen: each dialog is recorded and answered from a queue a test
// fills (cancelled when it is empty).
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Gdi.h"

// ChooseColorA's flags.
constexpr uint32_t CC_RGBINIT = 0x00000001;  // start at rgbResult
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

// The file dialogs' flags the engine passes.
constexpr uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
constexpr uint32_t OFN_HIDEREADONLY = 0x00000004;
constexpr uint32_t OFN_PATHMUSTEXIST = 0x00000800;
constexpr uint32_t OFN_FILEMUSTEXIST = 0x00001000;
constexpr uint32_t OFN_CREATEPROMPT = 0x00002000;

// The file dialog's record: the fields the engine fills and reads.
struct OPENFILENAMEA {
  uint32_t lStructSize;
  HWND hwndOwner;
  const char* lpstrFilter;  // pairs of zero-terminated texts, ended by an empty one
  uint32_t nFilterIndex;
  char* lpstrFile;  // the initial name in, the chosen path out
  uint32_t nMaxFile;
  char* lpstrFileTitle;  // the chosen name without its folder, when given
  uint32_t nMaxFileTitle;
  const char* lpstrInitialDir;
  const char* lpstrTitle;
  uint32_t Flags;
  const char* lpstrDefExt;  // added to a chosen name without an extension
};

// Nonzero when the user chose a name (lpstrFile holds it), 0 when the
// dialog was cancelled or the path did not fit.
int32_t GetSaveFileNameA(OPENFILENAMEA* dialog);

namespace platform {

// What a test answers the next file dialog: a path typed and confirmed,
// or cancelled.
struct FileDialogAnswer {
  bool ok;
  std::string path;
};
void QueueFileDialogAnswer(const FileDialogAnswer& answer);
// Each file dialog shown, as the record stood when it opened.
struct FileDialogShown {
  HWND owner;
  std::string title;
  std::string initialName;
  std::string defaultExtension;
  uint32_t flags;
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
