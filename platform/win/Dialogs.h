// Modal dialogs from templates in the shape the shells run them:
// DialogBoxParamA reads a DIALOG resource (the standard non-extended
// template that tools/krc compiles), makes the dialog window and one child
// window per item, sends the dialog procedure WM_INITDIALOG and runs the
// modal loop until EndDialog. A test script answers each modal dialog by
// its template id (check boxes set, then a button pressed, as WM_COMMAND
// with BN_CLICKED); a dialog without an answer is cancelled (IDCANCEL, as
// Escape does), unless the presenter shows the windows: then a person
// answers it, with the mouse or the dialog keys (DialogKeys.h), its layout
// in pixels of the dialog units of the window system's font, centred on its
// owner (edit items are "EDIT" controls). Every dialog shown is
// recorded. A test's answer may also run code while the dialog is open
// (as other host calls arrive during a modal loop), type texts into edits
// and click items first: an auto check box toggles, an auto radio button
// checks itself and unchecks the other radio buttons of its run (the
// consecutive radio buttons of the template), a disabled item ignores the
// click. Button and static items are "BUTTON" and "STATIC" controls
// (Buttons.h, Statics.h): a click is their BM_CLICK, each run of radio
// buttons a group (WS_GROUP on its first item and on the item after it),
// and the check calls are BM_GETCHECK and BM_SETCHECK. An item of a named
// class that is registered (a common control) is a window of that class.
// Messages dispatched or sent to the dialog window reach its procedure.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/Library.h"
#include "platform/win/User.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"

typedef intptr_t (*DLGPROC)(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);

constexpr uint16_t RT_DIALOG_ID = 5;

constexpr uint32_t WM_INITDIALOG = 0x0110;  // wParam: the first item's window; lParam: the caller's value
// WM_COMMAND (WindowMessages.h): wParam item id | notification << 16; lParam its window.
constexpr uint32_t BN_CLICKED = 0;
constexpr uint32_t BST_UNCHECKED = 0;
constexpr uint32_t BST_CHECKED = 1;
constexpr uint32_t DS_SETFONT = 0x40;

// Runs the dialog `templateName` (an integer id through MAKEINTRESOURCEA)
// of `instance` (0: the calling module) owned by `owner`, and answers the
// value given to EndDialog; -1 when the template is missing or malformed.
intptr_t DialogBoxParamA(HMODULE instance, const char* templateName, HWND owner, DLGPROC proc, LPARAM param);
// A modeless dialog from the template bytes (`size` of them) with `parent`
// (its child when the template's style has WS_CHILD): the dialog window
// and its items as DialogBoxParamA makes them, then WM_INITDIALOG with
// `param`. Its items answer GetDlgItem, IsDlgButtonChecked and the others
// until DestroyWindow ends it. 0 when the template is malformed.
HWND CreateDialogIndirectParamA(HMODULE instance, const void* bytes, uint32_t size, HWND parent, DLGPROC proc,
                                LPARAM param);
// Ends the modal loop of the dialog with `result`. Nonzero on success.
int32_t EndDialog(HWND dialog, intptr_t result);
// The item's window, 0 when the dialog has no item of that id.
HWND GetDlgItem(HWND dialog, int32_t id);
// A button item's check state (BST_UNCHECKED for anything else).
uint32_t IsDlgButtonChecked(HWND dialog, int32_t id);
int32_t CheckDlgButton(HWND dialog, int32_t id, uint32_t check);
// The item's text: set (nonzero on success), read into out (size bytes,
// cut to fit; answers the length copied, 0 for no such item).
int32_t SetDlgItemTextA(HWND dialog, int32_t id, const char* text);
uint32_t GetDlgItemTextA(HWND dialog, int32_t id, char* out, int32_t size);
// A dialog is a top-level window owned by its owner (GetWindow GW_OWNER);
// its items are child windows, enabled and disabled with EnableWindow
// (WindowTree.h).

namespace platform {

// The window class of the dialogs made from templates (the tool's framework
// registers "KemraDialog" for its own; a class name is one per process).
constexpr const char* kTemplateDialogClass = "KemraTemplateDialog";

// The answer a test gives to the next dialog of a template id.
struct DialogAnswer {
  int32_t templateId;
  int32_t button;                                           // the item pressed (IDOK, IDCANCEL, ...)
  std::vector<std::pair<int32_t, uint32_t>> checks;         // check boxes set first: item id, state
  std::vector<std::pair<int32_t, std::string>> texts = {};  // then item texts typed: item id, text
  std::vector<int32_t> clicks = {};                         // then items clicked in order, before the button
  std::function<void(HWND dialog)> whileOpen = {};          // first of all, once the dialog is initialised
};
void QueueDialogAnswer(const DialogAnswer& answer);

// One dialog as it was shown and ended.
struct DialogItemShown {
  int32_t id;
  uint16_t classAtom;  // 0x80 button, 0x81 edit, 0x82 static; 0 for a named class
  uint32_t style;
  int16_t x, y, cx, cy;
  std::string text;            // the template's
  uint32_t checked;            // the state when the dialog ended
  std::string endText;         // the text when the dialog ended
  bool enabled;                // whether it was enabled when the dialog ended
  std::string className = {};  // a named class's name ("" for the system's)
};
struct DialogShown {
  int32_t templateId;
  HWND owner;
  uint32_t style;
  int16_t x, y, cx, cy;  // dialog units
  std::string caption;
  uint16_t fontPoints;
  std::string fontFace;
  std::vector<DialogItemShown> items;
  LPARAM param;
  intptr_t result;
  RECT frame;  // the dialog window's frame in screen coordinates when it ended
};
const std::vector<DialogShown>& DialogsShown();
void ClearDialogs();  // forgets the dialogs shown and the answers queued

}  // namespace platform

KEMRA_PLATFORM_API_END
