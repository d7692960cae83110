// The edit field: its native style from the option bits, its seven
// handling steps, the focus rules and the clipboard commands.
#include "framework/frEdit.h"

#include "core/kernel/osSupSvc.h"
#include "framework/frApp.h"
#include "framework/frMenuItem.h"
#include "framework/frText.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/win/Clipboard.h"
#include "platform/win/EditControl.h"
#include "platform/win/GdiFonts.h"

namespace {

// Commands the field answers (the application's Edit menu).
constexpr UINT32 kCmdEditToggleUndo = 40009;
constexpr UINT32 kCmdEditUndo = 40010;
constexpr UINT32 kCmdEditRedo = 40011;
constexpr UINT32 kCmdEditCut = 40012;
constexpr UINT32 kCmdEditCopy = 40013;
constexpr UINT32 kCmdEditPaste = 40014;
constexpr UINT32 kCmdEditClear = 40015;

// Native styles of the three kinds of field.
constexpr UINT32 kEditStyleMultiLineScroll = 0xA01004;  // border, vertical bar, want-return, multi-line
constexpr UINT32 kEditStyleMultiLine = 0x8010C4;   // border, want-return, auto scroll both ways, multi-line
constexpr UINT32 kEditStyleSingleLine = 0x800080;  // border, automatic sideways scrolling

// The drawing device's face table.
constexpr const CHAR* kEditFaces[] = {"", "Arial", "MS Serif", "Courier"};

}  // namespace

UINT32 frEditNativeStyle(INT32 options) {
  UINT32 style = kEditStyleSingleLine;
  if ((options & kEditMultiLine) && (options & kEditVScroll))
    style = kEditStyleMultiLineScroll;
  else if (options & kEditMultiLine)
    style = kEditStyleMultiLine;
  if (options & kEditReadOnly) style |= ES_READONLY;
  return style;
}

frEdit::frEdit(frLink* parent, const frRect& bounds, INT32 options, const CHAR* text) : frWidget(parent) {
  frApp* app = frApp::Current();
  osWinSvcFull* svc = app ? app->GetService() : nullptr;
  if (!svc) return;
  svc->Ops()->CreateChildControl(svc, this, parentWindow, nullptr, text ? text : "", "EDIT",
                                 frEditNativeStyle(options));
  SetBounds(bounds);
}

UINT32 frEdit::GetTag() { return kTagEdit; }

BOOL frEdit::IsKindOf(UINT32 t) { return t == kTagEdit || frWidget::IsKindOf(t); }

LRESULT frEdit::SendNative(UINT32 message, WPARAM wParam, LPARAM lParam) {
  osPlatformWindow* record = platformWindow;
  // A field without a native window answers 0, which the callers read as nothing to undo or no
  // selection, so they need no test of their own.
  if (!record || !record->window) return 0;
  return SendMessageA(record->window, message, wParam, lParam);
}

BOOL frEdit::IsMultiLine() {
  osPlatformWindow* record = platformWindow;
  return record && record->window && (GetWindowLongA(record->window, GWL_STYLE) & ES_MULTILINE) ? TRUE
                                                                                                : FALSE;
}

BOOL frEdit::IsReadOnly() {
  osPlatformWindow* record = platformWindow;
  return record && record->window && (GetWindowLongA(record->window, GWL_STYLE) & ES_READONLY) ? TRUE : FALSE;
}

INT32 frEdit::HandleEvent(frEvent* event) {
  // 1. The dialog keys go to the dialog first; Return stays in a
  // multi-line field.
  if (event->type == frKEY &&
      ((event->value == K_RETURN && !IsMultiLine()) || event->value == K_TAB || event->value == K_ESCAPE)) {
    if (frWidget::HandleEvent(event)) return 1;
  }
  // 2.
  if (event->type == frNULL || event->type == frIDLE) return 1;
  // 3.
  frPassNativeMessage(this, event);
  switch (event->type) {
    case frKEY:  // 4.
      // The native control has been handed the key by now, so the owner is told afterwards. Text
      // is not compared: an arrow key that gets here is reported as typed too. changeKind is set
      // first so that it is right when the notice arrives.
      if (notifyOnChange) {
        changeKind = kEditChangeTyped;
        NotifyOwner();
      }
      return 1;
    case frCLICK:
    case frUNCLICK:
    case frDRAG:
    case frROLLOVER:
      return 1;
    case frMENU:  // 5.
      return HandleCommand(event);
    case frMENUINIT:  // 6.
      return HandleCommandQuery(event);
    default:  // 7.
      return frWidget::HandleEvent(event);
  }
}

INT32 frEdit::HandleCommand(frEvent* event) {
  switch (event->value) {
    case kCmdEditToggleUndo:
    case kCmdEditUndo:
      // The native field keeps a single undo step, and a second EM_UNDO takes back the first, so
      // one message serves both commands. With nothing to undo, the command is left to the passOn
      // rule at the end.
      if (SendNative(EM_CANUNDO, 0, 0)) {
        SendNative(EM_UNDO, 0, 0);
        return 1;
      }
      break;
    case kCmdEditCut:
      SendNative(WM_CUT, 0, 0);
      return 1;
    case kCmdEditCopy:
      SendNative(WM_COPY, 0, 0);
      return 1;
    case kCmdEditPaste:
      SendNative(WM_PASTE, 0, 0);
      return 1;
    case kCmdEditClear:
      SendNative(WM_CLEAR, 0, 0);
      return 1;
    default:
      break;
  }
  // passOn decides about what the field did not carry out: when set, the event goes to frWidget;
  // when clear, it ends here as handled.
  return passOn ? frWidget::HandleEvent(event) : 1;
}

INT32 frEdit::HandleCommandQuery(frEvent* event) {
  frMenuItem* item = FromLowWord<frMenuItem>(event->value);
  if (!item) return passOn ? frWidget::HandleEvent(event) : 1;
  const UINT32 selection = static_cast<UINT32>(SendNative(EM_GETSEL, 0, 0));
  // EM_GETSEL packs the start in the low word and the end, one past the last character, in the
  // high word. Characters 3 to 7 give 0x00080003, and 3 differs from 8; a bare caret at 5 gives
  // 0x00050005, so nothing is selected.
  const bool selected = (selection & 0xFFFF) != (selection >> 16);
  switch (static_cast<UINT32>(item->id)) {
    case kCmdEditToggleUndo:
    case kCmdEditUndo:
      if (SendNative(EM_CANUNDO, 0, 0)) {
        item->Enable(TRUE);
        return 1;
      }
      break;
    case kCmdEditRedo:
      break;
    case kCmdEditPaste:
      if (IsClipboardFormatAvailable(CF_TEXT)) {
        item->Enable(TRUE);
        item->SetTextFromResource(kPasteMenuTextString);
      }
      return 1;
    case kCmdEditCut:
    case kCmdEditCopy:
    case kCmdEditClear:
      // Items are only enabled in this method, never disabled: without a selection the item keeps
      // the state it came with, and the query still counts as answered.
      if (selected) item->Enable(TRUE);
      return 1;
    default:
      break;
  }
  return passOn ? frWidget::HandleEvent(event) : 1;
}

void frEdit::SetFocus() {
  osPlatformWindow* record = platformWindow;
  if (!record || !record->window) return;
  // The frame's focused window follows even when the native control had
  // the keyboard already; only a field taking it anew selects its text.
  const bool hadIt = GetFocus() == record->window;
  frWidget::SetFocus();
  if (hadIt) return;
  // A range of 0 to -1 selects the whole text, so typing replaces it; a read-only field gets 0 to
  // 0, the caret at the start with nothing marked.
  if (IsReadOnly())
    SendNative(EM_SETSEL, 0, 0);
  else
    SendNative(EM_SETSEL, 0, static_cast<LPARAM>(-1));
}

void frEdit::LoseFocus(frWindow* to) {
  // Stored before the notice goes out, so the owner can see in nextFocus where the focus is going.
  // A dying field still stores it but sends nothing.
  nextFocus = to;
  if (IsDying()) return;
  changeKind = kEditChangeFinished;
  NotifyOwner();
}

void frEdit::SetFont(INT32 face, INT32 style, INT32 points) {
  osPlatformWindow* record = platformWindow;
  frApp* app = frApp::Current();
  osWinSvcFull* svc = app ? app->GetService() : nullptr;
  if (!record || !record->window || !svc) return;
  if (face < 0 || face >= static_cast<INT32>(sizeof kEditFaces / sizeof kEditFaces[0])) face = 0;
  HDC dc = GetDC(0);
  // A point is 1/72 inch, and integer division drops the fraction: 10 points at 96 pixels per inch
  // give -960 / 72 = -13. The minus sign asks GDI for a character height rather than a cell
  // height.
  const INT32 height = -(points * GetDeviceCaps(dc, LOGPIXELSY)) / 72;
  ReleaseDC(0, dc);
  HFONT font = CreateFontA(height, 0, 0, 0, (style & 1) ? FW_BOLD : FW_NORMAL, (style & 2) ? TRUE : FALSE,
                           FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0,
                           kEditFaces[face]);
  if (!font) return;
  // The field owns the font it makes: the one it had made before goes,
  // and the service deletes the last one with the window.
  HFONT old = svc->Ops()->GetWindowFont(svc, record->window);
  const HWND parent = GetParent(record->window);
  svc->Ops()->SetWindowFont(svc, record->window, font);
  // The control must be using the new font before the old one is deleted below; the 1 redraws it
  // at once.
  SendNative(WM_SETFONT, font, 1);
  // The default font and the parent's font may be in use by other windows, so they must outlive
  // this change.
  if (old && old != svc->Ops()->GetDefaultFont(svc) &&
      (!parent || old != svc->Ops()->GetWindowFont(svc, parent)))
    DeleteObject(old);
}

// The limit holds for what the user enters: text already longer stays, and a count of 0 means the
// system's largest limit.
void frEdit::LimitText(INT32 count) { SendNative(EM_LIMITTEXT, static_cast<WPARAM>(count), 0); }
