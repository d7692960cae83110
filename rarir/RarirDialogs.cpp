// The debugger's modal dialogs over the platform's dialog functions: each
// dialog object is handed to its procedure with WM_INITDIALOG and kept in
// the dialog window's user word.
#include "rarir/RarirDialogs.h"

#include <cstdio>
#include <cstring>

#include "platform/win/CommonControls.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/ControlMessages.h"
#include "platform/win/DefDlgProc.h"
#include "platform/win/Dialogs.h"
#include "platform/win/EditControl.h"
#include "platform/win/ListView.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"
#include "rarir/DebugControl.h"
#include "rarir/DebugSession.h"
#include "rarir/RarirDoc.h"
#include "rarir/ScriptText.h"

namespace rarir_dialogs {

// Runs the debugger's modal dialogs and applies the breakpoint dialog's result. Each DoModal
// passes its object as the start parameter; this helper stores it at WM_INITDIALOG and returns it
// for later messages, while messages that come earlier find null and are left to the default
// handling. Results stay in the dialog object after its window is gone. The breakpoint dialog
// edits copies only: OK leaves them for ApplyBreakpointEdits, which changes the session, and
// Cancel drops them.
template <typename Dialog>
Dialog* DialogObject(HWND dialog, uint32_t message, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    return reinterpret_cast<Dialog*>(lParam);
  }
  return reinterpret_cast<Dialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

std::string ItemText(HWND dialog, INT32 item, UINT32 most) {
  // One more than the wanted length, since the size given to GetDlgItemTextA includes the NUL;
  // longer text is cut to "most" characters.
  std::vector<CHAR> text(most + 1, 0);
  GetDlgItemTextA(dialog, item, text.data(), static_cast<int32_t>(text.size()));
  return text.data();
}

// The file the user picks in an open dialog; "" when cancelled.
std::string PickFile(HWND owner, const CHAR* extension, const CHAR* name, const CHAR* filter,
                     const CHAR* title) {
  // The class library's filter form: '|' between the texts, ended by "||".
  std::string pairs = filter;
  // Turns "HTML files|*.htm|" into NUL-ended pieces. The closing "||" becomes the two NULs that
  // end the list, and the string object keeps them because its length does not depend on NULs.
  for (CHAR& c : pairs)
    if (c == '|') c = '\0';
  CHAR file[260] = {};
  // The buffer serves both ways: the dialog first shows this name or pattern in its file box and
  // later writes the chosen path here.
  std::snprintf(file, sizeof file, "%s", name);
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = pairs.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = sizeof file;
  dialog.lpstrTitle = title;
  dialog.lpstrDefExt = extension;
  dialog.Flags = OFN_FILEMUSTEXIST;
  return GetOpenFileNameA(&dialog) ? std::string(file) : std::string();
}

constexpr UINT32 kConditionChars = 1024;

}  // namespace rarir_dialogs

// ---- Parsed Expression ----

intptr_t CParsedExpressionDialog::DoModal(HWND owner) {
  // Returns only after EndDialog, so the object may live on the caller's stack while its window
  // holds a pointer to it.
  return DialogBoxParamA(0, MAKEINTRESOURCEA(kParsedExpressionDialog), owner, Proc,
                         reinterpret_cast<LPARAM>(this));
}

void CParsedExpressionDialog::Show(HWND dialog) {
  instanceText = parser->GetInstance();
  variableText = parser->GetVariable();
  // GetNextMember hands out one member per call and an empty string at the end. Variable "a" with
  // members "b" and "c" is shown as "a.b.c".
  for (std::string member = parser->GetNextMember(); !member.empty(); member = parser->GetNextMember())
    variableText += "." + member;
  operatorText = parser->GetOperator();
  valueText = parser->GetValue();
  indexText = std::to_string(parser->GetIndex());
  errorText = parser->GetError();
  // Without a window the text fields are still filled and can be read from the object.
  if (!dialog) return;
  SetDlgItemTextA(dialog, kParsedInstance, instanceText.c_str());
  SetDlgItemTextA(dialog, kParsedVariable, variableText.c_str());
  SetDlgItemTextA(dialog, kParsedOperator, operatorText.c_str());
  SetDlgItemTextA(dialog, kParsedValue, valueText.c_str());
  SetDlgItemTextA(dialog, kParsedIndex, indexText.c_str());
  SetDlgItemTextA(dialog, kParsedError, errorText.c_str());
}

intptr_t CParsedExpressionDialog::Proc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  auto* self = rarir_dialogs::DialogObject<CParsedExpressionDialog>(dialog, message, lParam);
  // The parser belongs to the caller and must be set before DoModal; without one every message is
  // left to the default handling.
  if (!self || !self->parser) return 0;
  if (message == WM_INITDIALOG) {
    // The text must be given to the parser before First, whose result Next later continues from.
    self->parser->SetText(self->text.c_str());
    self->current = self->parser->First();
    self->Show(dialog);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  switch (wParam & 0xFFFF) {
    case kParsedFirst:
      self->current = self->parser->First();
      self->Show(dialog);
      return 1;
    case kParsedNext:
      // After the last expression current is null and Next is not called again; the button then
      // only shows the parser's state once more.
      if (self->current) self->current = self->parser->Next(self->current);
      self->Show(dialog);
      return 1;
    case IDOK:
    case IDCANCEL:
      EndDialog(dialog, static_cast<intptr_t>(wParam & 0xFFFF));
      return 1;
  }
  return 0;
}

// ---- Document Properties ----

intptr_t CDocPropertiesDialog::DoModal(HWND owner) {
  return DialogBoxParamA(0, MAKEINTRESOURCEA(kPropertiesDialog), owner, Proc, reinterpret_cast<LPARAM>(this));
}

// "C:\scripts\main.ksc" gives "C:\scripts"; a path without a backslash comes back whole.
std::string CDocPropertiesDialog::FolderOf(const std::string& path) {
  const size_t slash = path.rfind('\\');
  if (slash == std::string::npos || slash < 1) return path;
  return path.substr(0, slash);
}

intptr_t CDocPropertiesDialog::Proc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  auto* self = rarir_dialogs::DialogObject<CDocPropertiesDialog>(dialog, message, lParam);
  if (!self) return 0;
  if (message == WM_INITDIALOG) {
    // EM_LIMITTEXT restrains typing only, not text set by the program, which is why browsed paths
    // are cut to the same length below.
    SendMessageA(GetDlgItem(dialog, kPropertiesPageItem), EM_LIMITTEXT, kPropertiesTextChars, 0);
    SendMessageA(GetDlgItem(dialog, kPropertiesFolderItem), EM_LIMITTEXT, kPropertiesTextChars, 0);
    SetDlgItemTextA(dialog, kPropertiesPageItem, self->pageText.c_str());
    SetDlgItemTextA(dialog, kPropertiesFolderItem, self->folderText.c_str());
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  switch (wParam & 0xFFFF) {
    case kPropertiesBrowsePage: {
      const std::string chosen =
          rarir_dialogs::PickFile(dialog, "htm", "*.htm;*.html", "HTML files|*.htm;*.html|All files|*.*||",
                                  "Find html file to invoke");
      if (!chosen.empty()) {
        self->pageText = chosen.substr(0, kPropertiesTextChars);
        SetDlgItemTextA(dialog, kPropertiesPageItem, self->pageText.c_str());
      }
      return 1;
    }
    case kPropertiesBrowseFolder: {
      // A folder is chosen by way of a file in it: the open dialog picks a script and FolderOf
      // keeps the folder part.
      const std::string chosen = rarir_dialogs::PickFile(
          dialog, "ksc", "*.ksc", "KemraScript files|*.ksc;*.tav|All files (*.*)|*.*||",
          "Select any KemraScript file in default folder");
      if (!chosen.empty()) {
        self->folderText = FolderOf(chosen).substr(0, kPropertiesTextChars);
        SetDlgItemTextA(dialog, kPropertiesFolderItem, self->folderText.c_str());
      }
      return 1;
    }
    case IDOK:
      // Typed text reaches the fields only here. A browsed choice is in them already, even if
      // Cancel follows, so the result of DoModal tells whether the fields were confirmed.
      self->pageText = rarir_dialogs::ItemText(dialog, kPropertiesPageItem, kPropertiesTextChars);
      self->folderText = rarir_dialogs::ItemText(dialog, kPropertiesFolderItem, kPropertiesTextChars);
      EndDialog(dialog, IDOK);
      return 1;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return 1;
  }
  return 0;
}

// ---- About ----

intptr_t DebuggerAboutDialog::DoModal(HWND owner) {
  return DialogBoxParamA(0, MAKEINTRESOURCEA(kAboutDialog), owner, Proc, reinterpret_cast<LPARAM>(this));
}

intptr_t DebuggerAboutDialog::Proc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  auto* self = rarir_dialogs::DialogObject<DebuggerAboutDialog>(dialog, message, lParam);
  if (!self) return 0;
  if (message == WM_INITDIALOG) {
    CHAR text[128];
    std::snprintf(text, sizeof text, "Version %s Build %s %s", kRarirVersion, kRarirBuildDate,
                  kRarirBuildTime);
    // Kept in the object too, so the text can be read after the box has closed.
    self->versionText = text;
    SetDlgItemTextA(dialog, kAboutVersionItem, text);
    return 1;
  }
  if (message == WM_COMMAND && ((wParam & 0xFFFF) == IDOK || (wParam & 0xFFFF) == IDCANCEL)) {
    EndDialog(dialog, static_cast<intptr_t>(wParam & 0xFFFF));
    return 1;
  }
  return 0;
}

// ---- Breakpoints ----

CBreakpointsDialog::CBreakpointsDialog(DebugSession* s) : session(s ? *s : TheDebugSession()) {}

CBreakpointsDialog::~CBreakpointsDialog() {
  if (images) ImageList_Destroy(images);
}

intptr_t CBreakpointsDialog::DoModal(HWND owner) {
  const INITCOMMONCONTROLSEX request{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
  // The dialog's template holds a list view, whose window class must be registered before the
  // dialog is created, or its creation fails.
  InitCommonControlsEx(&request);
  if (!images) {
    images = ImageList_Create(16, 16, ILC_COLOR4 | ILC_MASK, 2, 2);
    // The order matters: image 0 is the unchecked icon and image 1 the checked one, so a
    // breakpoint's state serves directly as its image index.
    ImageList_AddIcon(images, LoadIconA(0, MAKEINTRESOURCEA(kUncheckedIcon)));
    ImageList_AddIcon(images, LoadIconA(0, MAKEINTRESOURCEA(kCheckedIcon)));
  }
  return DialogBoxParamA(0, MAKEINTRESOURCEA(kBreakpointsDialog), owner, Proc,
                         reinterpret_cast<LPARAM>(this));
}

namespace rarir_dialogs {

INT32 ItemCount(HWND list) { return static_cast<INT32>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

INT32 ItemImage(HWND list, INT32 item) {
  LVITEMA record{};
  record.mask = LVIF_IMAGE;
  record.iItem = item;
  // A failed query counts as image 0, the unchecked one.
  return SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&record)) ? record.iImage : 0;
}

LPARAM ItemData(HWND list, INT32 item) {
  LVITEMA record{};
  record.mask = LVIF_PARAM;
  record.iItem = item;
  // A failed query gives -1, which is no index into the records; callers test for it before they
  // use the result.
  return SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&record)) ? record.lParam : -1;
}

}  // namespace rarir_dialogs

// Copies the session's breakpoints into edit records and lists one row for each. From here on the
// dialog works on the copies, so the session is unchanged until the edits are applied.
void CBreakpointsDialog::OnInitDialog(HWND dialog) {
  selectedItem = -1;
  list = GetDlgItem(dialog, kBreakpointsList);
  RECT client{};
  GetClientRect(list, &client);
  CHAR title[] = "Breakpoint";
  LVCOLUMNA column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  column.fmt = LVCFMT_LEFT;
  column.cx = client.right - client.left;
  column.pszText = title;
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, static_cast<LPARAM>(images));
  edits.clear();
  condition.clear();
  // Held through the whole walk, because the entries belong to the session and each is used to
  // find the next.
  session.Lock();
  INT32 i = 0;
  for (BreakpointEntry* entry = session.FirstBreakpoint(-1); entry;
       entry = session.NextBreakpoint(-1, entry), ++i) {
    auto record = std::make_unique<BreakpointEdit>();
    record->scriptIndex = entry->scriptIndex;
    record->line = static_cast<INT32>(entry->line);
    record->state = entry->state;
    record->condition = entry->condition;
    CHAR name[256] = {};
    session.GetScriptName(entry->scriptIndex, name, sizeof name);
    CHAR text[300];
    std::snprintf(text, sizeof text, "{%s}.%d", name, record->line);
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = i;
    item.pszText = text;
    item.iImage = record->state;
    // The row carries its record's index. Rows move up when one above is deleted, but records are
    // never taken out singly, so this number stays right.
    item.lParam = i;
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    // The first breakpoint's condition is shown from the start. The selection mark on row 0 lets
    // OnOK store the box there although selectedItem is still -1.
    if (i == 0) {
      condition = record->condition;
      SendMessageA(list, LVM_SETSELECTIONMARK, 0, 0);
    }
    edits.push_back(std::move(record));
  }
  session.Unlock();
  EnableWindow(GetDlgItem(dialog, kBreakpointsRemoveAll), rarir_dialogs::ItemCount(list) > 0);
  SetDlgItemTextA(dialog, kBreakpointsCondition, condition.c_str());
}

void CBreakpointsDialog::OnListClick(HWND dialog, POINT at) {
  const HWND remove = GetDlgItem(dialog, kBreakpointsRemove);
  LVHITTESTINFO hit{};
  hit.pt = at;
  const INT32 h = static_cast<INT32>(SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  // A click beside the rows only disables Remove; selectedItem and the condition box stay as they
  // are.
  if (h < 0) {
    EnableWindow(remove, FALSE);
    return;
  }
  // The condition box is shared by all rows, so its text is stored in the row being left before
  // the new row's condition replaces it.
  if (h != selectedItem && selectedItem != -1) {
    const LPARAM data = rarir_dialogs::ItemData(list, selectedItem);
    if (data >= 0 && static_cast<size_t>(data) < edits.size())
      edits[static_cast<size_t>(data)]->condition =
          rarir_dialogs::ItemText(dialog, kBreakpointsCondition, rarir_dialogs::kConditionChars);
  }
  selectedItem = h;
  // The leftmost 16 pixels are the icon's width, so a click there toggles the check. Only the
  // image changes now; OnOK turns the images into states.
  if (at.x < 16) {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = h;
    item.iImage = rarir_dialogs::ItemImage(list, h) ? 0 : 1;
    SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
  const LPARAM data = rarir_dialogs::ItemData(list, h);
  if (data >= 0 && static_cast<size_t>(data) < edits.size())
    SetDlgItemTextA(dialog, kBreakpointsCondition, edits[static_cast<size_t>(data)]->condition.c_str());
  EnableWindow(remove, TRUE);
}

void CBreakpointsDialog::OnRemove(HWND dialog) {
  if (selectedItem == -1) return;
  const LPARAM data = rarir_dialogs::ItemData(list, selectedItem);
  // The record is marked and not erased, both to tell ApplyBreakpointEdits what to remove and to
  // keep the other rows' indexes valid. With three rows, deleting row 1 moves the last one up to
  // row 1, still pointing to record 2.
  if (data >= 0 && static_cast<size_t>(data) < edits.size()) edits[static_cast<size_t>(data)]->removed = 1;
  SendMessageA(list, LVM_DELETEITEM, static_cast<WPARAM>(selectedItem), 0);
  // The old row number would now name the next row or none.
  selectedItem = -1;
  EnableWindow(GetDlgItem(dialog, kBreakpointsRemove), FALSE);
  if (rarir_dialogs::ItemCount(list) == 0) EnableWindow(GetDlgItem(dialog, kBreakpointsRemoveAll), FALSE);
  SetDlgItemTextA(dialog, kBreakpointsCondition, "");
}

void CBreakpointsDialog::OnRemoveAll(HWND dialog) {
  // Reaches records whose rows were removed earlier as well; the records stay in the vector so
  // that applying them deletes the breakpoints.
  for (auto& record : edits) record->removed = 1;
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  // No item is left to act on.
  selectedItem = -1;
  EnableWindow(GetDlgItem(dialog, kBreakpointsRemove), FALSE);
  EnableWindow(GetDlgItem(dialog, kBreakpointsRemoveAll), FALSE);
  SetDlgItemTextA(dialog, kBreakpointsCondition, "");
}

void CBreakpointsDialog::OnCheckSyntax(HWND dialog) {
  condition = rarir_dialogs::ItemText(dialog, kBreakpointsCondition, rarir_dialogs::kConditionChars);
  // The parser lives only for this call. The modal dialog ends before it is destroyed, and both
  // pointers are cleared afterwards so that syntaxDialog keeps nothing that refers to it.
  ConditionParser parser;
  syntaxDialog.text = condition;
  syntaxDialog.parser = &parser;
  syntaxDialog.DoModal(dialog);
  syntaxDialog.parser = nullptr;
  syntaxDialog.current = nullptr;
}

// Moves what only the controls know into the records: the text of the condition box and each row's
// check image. The session is not touched here.
void CBreakpointsDialog::OnOK(HWND dialog) {
  condition = rarir_dialogs::ItemText(dialog, kBreakpointsCondition, rarir_dialogs::kConditionChars);
  const INT32 count = rarir_dialogs::ItemCount(list);
  const INT32 mark = static_cast<INT32>(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0));
  if (count > 0 && mark >= 0) {
    const LPARAM data = rarir_dialogs::ItemData(list, mark);
    if (data >= 0 && static_cast<size_t>(data) < edits.size())
      edits[static_cast<size_t>(data)]->condition = condition;
  }
  // Goes by the rows still listed. Removed records have no row and keep their old state, which no
  // longer matters.
  for (INT32 i = 0; i < count; ++i) {
    const LPARAM data = rarir_dialogs::ItemData(list, i);
    if (data >= 0 && static_cast<size_t>(data) < edits.size())
      edits[static_cast<size_t>(data)]->state = rarir_dialogs::ItemImage(list, i);
  }
  EndDialog(dialog, IDOK);
}

void CBreakpointsDialog::OnCancel(HWND dialog) {
  // With no records left, applying the edits after a cancel changes nothing.
  edits.clear();
  EndDialog(dialog, IDCANCEL);
}

intptr_t CBreakpointsDialog::Proc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  auto* self = rarir_dialogs::DialogObject<CBreakpointsDialog>(dialog, message, lParam);
  if (!self) return 0;
  switch (message) {
    case WM_INITDIALOG:
      self->OnInitDialog(dialog);
      return 1;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // Only clicks from the breakpoint list are handled. The message's structure is read as
      // NMITEMACTIVATE after this test, because other notifications carry other structures.
      if (header && header->idFrom == static_cast<uintptr_t>(kBreakpointsList) && header->code == NM_CLICK) {
        // The press's point, in the list's client coordinates.
        self->OnListClick(dialog, reinterpret_cast<const NMITEMACTIVATE*>(lParam)->ptAction);
        // A dialog procedure's return value says only that the message was handled; the
        // notification's own result goes through DWLP_MSGRESULT.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        return 1;
      }
      return 0;
    }
    case WM_COMMAND:
      switch (wParam & 0xFFFF) {
        case kBreakpointsRemove:
          self->OnRemove(dialog);
          return 1;
        case kBreakpointsRemoveAll:
          self->OnRemoveAll(dialog);
          return 1;
        case kBreakpointsCheckSyntax:
          self->OnCheckSyntax(dialog);
          return 1;
        case IDOK:
          self->OnOK(dialog);
          return 1;
        case IDCANCEL:
          self->OnCancel(dialog);
          return 1;
      }
      return 0;
  }
  return 0;
}

// ---- Applying the records ----

void ApplyBreakpointEdits(CRarirDoc* document, std::vector<std::unique_ptr<BreakpointEdit>>* edits) {
  DebugSession& session = document->Session();
  for (auto& record : *edits) {
    // Taken and released for each record, so the debug thread can get the session between two of
    // them. One record's engine code, table entry and marker change under a single hold.
    session.Lock();
    // The script index was copied when the dialog opened, so it is checked against the scripts
    // loaded now.
    const ScriptText* text = record->scriptIndex >= 0 && record->scriptIndex < session.ScriptCount()
                                 ? session.GetScriptText(record->scriptIndex)
                                 : nullptr;
    // Only a line within the loaded text carries a marker to decide by.
    if (text && record->line >= 1 && record->line <= text->lineCount &&
        text->lines[record->line - 1][0] != kNoBreakpointMarker) {
      CHAR* marker = &text->lines[record->line - 1][0];
      const UINT32 line = static_cast<UINT32>(record->line);
      bool accepted = true;
      // Without a debug thread there is no engine code to arm, and table and marker are changed
      // alone.
      if (session.GetThread()) {
        CDebugControl* control = nullptr;
        if (session.GetStopped(&control) && control) {
          // Disarmed first in every case: an enabled breakpoint is then armed afresh with its new
          // condition, while a disabled or removed one simply stays disarmed.
          control->DisarmBreakpoint(record->scriptIndex, line);
          // A removed breakpoint is not armed again: its entry goes below,
          // and code armed without an entry would stop the engine for good.
          if (record->state == 1 && !record->removed)
            control->ArmConditionalBreakpoint(record->scriptIndex, line, record->condition.c_str());
        } else {
          // Engine code is changed only at a stop. While the engine runs, table and marker are
          // left alone too, so that they keep agreeing with what is armed.
          accepted = false;
        }
      }
      // Looked up again by script and line, since the record holds no pointer to the entry and the
      // entry may have gone since the dialog opened.
      BreakpointEntry* entry = session.FindBreakpoint(record->scriptIndex, line);
      if (entry && accepted) {
        if (record->removed) {
          session.RemoveBreakpoint(entry);
          *marker = kNoBreakpointMarker;
        } else {
          const INT32 state = record->state != 0 ? 1 : 0;
          session.SetBreakpointStateAndCondition(entry, state, record->condition.c_str());
          *marker = state ? kEnabledMarker : kDisabledMarker;
        }
        // Marks the document as changed, so the library offers to save it before closing.
        document->SetModifiedFlag();
      }
    }
    session.Unlock();
    record.reset();
  }
  edits->clear();
}
