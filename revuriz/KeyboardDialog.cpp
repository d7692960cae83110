// The keyboard dialog: the key and menu choices, the command list, what a
// combination triggers, and the edits of the accelerator list.
#include "revuriz/KeyboardDialog.h"

#include <cstdio>
#include <cstring>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/objects/uArray.h"
#include "framework/frApp.h"
#include "framework/frButton.h"
#include "framework/frComboBox.h"
#include "framework/frListBox.h"
#include "framework/frMenuItem.h"
#include "framework/frWidget.h"
#include "framework/osWinSvc.h"

namespace {

// Edits a private copy of the application's accelerator list. Choosing a menu fills the command
// list, choosing a command shows its keys (ShowCommandKey), and choosing a key or modifier shows
// what the combination triggers (ShowAssignment). Assign, Remove and ResetAll change the copy,
// which takes effect when EndModal(1) hands it to the window service; otherwise the destructor
// releases it. Menu texts come from callbacks that the service's EnumMenuItems runs for the menu
// items, with a small walk structure carrying their state.
constexpr UINT32 kKbKeyListGrowth = 8;

// The character keys after the digits and letters, in the key choice's order.
constexpr CHAR kKbPunctuationKeys[] = {'`', '-', '=', '[', ']', ';', '\'', ',', '.', '/', '\\'};

// The top-level menus by position in the menu bar.
const CHAR* const kKbMenuTitles[kKeyboardMenuCount] = {"File",   "Edit", "Project",   "Geometry",
                                                       "Render", "View", "Materials", "Behaviors"};

// The keys the application keeps for the editing tools' axis constraints.
constexpr UINT16 kKbConstraintKeys[] = {'X', 'Y', 'Z'};

// A combination's flags as a key binding: FNOINVERT only concerns the menu
// highlight, so bindings with and without it press the same keys.
constexpr UINT8 kKbKeyComboFlags = FVIRTKEY | FSHIFT | FCONTROL | FALT;
// The command plays no part in the comparison. Flags FVIRTKEY | FNOINVERT | FCONTROL (0x0B) and
// FVIRTKEY | FCONTROL (0x09) both mask to 0x09 and match, while a character and a virtual key of
// the same code differ in FVIRTKEY and do not.
bool KbSameKeys(const ACCEL& a, const ACCEL& b) {
  return (a.fVirt & kKbKeyComboFlags) == (b.fVirt & kKbKeyComboFlags) && a.key == b.key;
}

osWinSvcFull* KbKeyboardService() {
  frApp* app = frApp::Current();
  return app ? app->GetService() : nullptr;
}

// The pointer reaches into the list's own storage: Assign writes through it to change an entry in
// place. Do not keep it across an add or a removal.
ACCEL* KbEntryAt(uArray* list, INT32 index) { return static_cast<ACCEL*>(uArray::GetElemPtr(list, index)); }
INT32 KbEntryCount(uArray* list) { return list ? list->numElems : 0; }

void KbReleaseKeyList(uArray* list) {
  if (list) list->vtbl->Release(list);
}

// A new empty list of entries in the service's pool.
uArray* KbNewKeyList(osWinSvcFull* svc) {
  // Null without a service; KbEntryCount reads a null list as empty, so the walks over it still
  // work.
  return svc ? NewArray(uArrayClassDesc(), PoolOf(svc), kKbKeyListGrowth, sizeof(ACCEL), 0) : nullptr;
}

// A plain X, Y or Z: a virtual key with no modifier.
bool KbIsConstraintKey(const ACCEL& entry) {
  // The flags must mask to exactly FVIRTKEY, so Ctrl+X is an ordinary combination that can be
  // assigned, while X alone is kept back.
  if ((entry.fVirt & kKbKeyComboFlags) != FVIRTKEY) return false;
  for (UINT16 k : kKbConstraintKeys)
    if (entry.key == k) return true;
  return false;
}

frButton* KbItemBox(frDialog* dialog, INT32 item) {
  frWindow* w = dialog->FindChild(item);
  // The kind is checked before the cast, and callers must expect null for a missing item.
  return w && w->IsKindOf(kTagButn) ? static_cast<frButton*>(w) : nullptr;
}

void KbEnableItem(frDialog* dialog, INT32 item, BOOL on) {
  if (frWindow* w = dialog->FindChild(item)) w->Enable(on);
}

// --- Menu walks --------------------------------------------------------------

// The path EnumMenuItems hands over without its first element (the
// top-level menu's own title).
const CHAR* KbWithoutTopTitle(const CHAR* path) {
  // "File>Export" gives "Export", and plain "File" gives an empty prefix, so items directly in the
  // chosen menu are listed by their own text alone.
  const CHAR* rest = std::strchr(path, '>');
  return rest ? rest + 1 : "";
}

struct KbFillWalk {
  frListBox* list;
};

BOOL KbAddCommandItem(frMenuItem* item, const CHAR* path, void* data) {
  auto* walk = static_cast<KbFillWalk*>(data);
  // TRUE lets the walk go on to the next item, so an item passed over here does not end the
  // filling.
  if (item->id <= 0) return TRUE;
  const UINT32 id = static_cast<UINT32>(item->id);
  if (id >= kCmdRecentFirst && id <= kCmdRecentLast) return TRUE;
  CHAR text[kKeyboardPathBytes];
  KeyboardDialog::MenuPath(item, KbWithoutTopTitle(path), text, sizeof text);
  CHAR own[kMenuItemTextBytes] = {};
  item->GetText(own, sizeof own);
  // An item without text would be listed under its parents' path alone, so it is left out.
  if (!own[0]) return TRUE;
  // The command id travels as the entry's data; ShowCommandKey, Assign and Remove read it back
  // from the selected line.
  walk->list->AddString(text, id);
  return TRUE;
}

// The full menu path of the first item with the command; empty when no
// item has it.
struct KbFindWalk {
  UINT32 command;
  CHAR* out;
  INT32 size;
  BOOL found;
};

BOOL KbFindCommandItem(frMenuItem* item, const CHAR* path, void* data) {
  auto* walk = static_cast<KbFindWalk*>(data);
  if (item->id <= 0 || static_cast<UINT32>(item->id) != walk->command) return TRUE;
  KeyboardDialog::MenuPath(item, path, walk->out, walk->size);
  walk->found = TRUE;
  // FALSE ends the walk, so a command that appears in several menus is reported by its first
  // place.
  return FALSE;
}

BOOL KbMenuPathOfCommand(osWinSvcFull* svc, UINT32 command, CHAR* out, INT32 size) {
  // Emptied first, so the caller has a valid string even when the command is not found.
  out[0] = 0;
  if (!svc) return FALSE;
  KbFindWalk walk{command, out, size, FALSE};
  // With -1 the walk is not limited to one menu, unlike in FillCommands, which passes a menu's
  // position.
  svc->Ops()->EnumMenuItems(svc, -1, KbFindCommandItem, &walk);
  return walk.found;
}

// The list is borrowed from the dialog and only read during the walk; PrintToFile releases the
// stream afterwards.
struct KbPrintWalk {
  osWinSvcFull* svc;
  uArray* list;
  fiFile* stream;
  BOOL failed;
};

BOOL KbPrintCommandItem(frMenuItem* item, const CHAR* path, void* data) {
  auto* walk = static_cast<KbPrintWalk*>(data);
  if (item->id <= 0) return TRUE;
  CHAR itemPath[kKeyboardPathBytes];
  KeyboardDialog::MenuPath(item, path, itemPath, sizeof itemPath);
  // Writes one line for each binding of the item's command: the path, a tab, the key text. A
  // command with two bindings gives two lines, one without a binding gives none.
  for (INT32 i = 0; i < KbEntryCount(walk->list); ++i) {
    const ACCEL* entry = KbEntryAt(walk->list, i);
    if (entry->cmd != static_cast<UINT32>(item->id)) continue;
    CHAR key[kKeyboardKeyTextBytes] = {};
    walk->svc->Ops()->AccelToText(walk->svc, entry, key);
    // The first write that fails skips the rest of the line and ends the walk.
    if (!fiFile::WriteString(walk->stream, itemPath) || !fiFile::WriteChar(walk->stream, '\t') ||
        !fiFile::WriteString(walk->stream, key) || !fiFile::WriteChar(walk->stream, '\n')) {
      walk->failed = TRUE;
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

// --- Construction -----------------------------------------------------------------

KeyboardDialog::KeyboardDialog() : frDialog(kKeyboardDialogId, TRUE, kWinSystemMenu) {
  osWinSvcFull* svc = KbKeyboardService();
  // A copy, so edits stay in the dialog until OK.
  if (svc) accelList = svc->Ops()->CopyAccelerators(svc);
  // With no copy to be had, editing starts from an empty list.
  if (!accelList) accelList = KbNewKeyList(svc);

  frWindow* keys = FindChild(kKeyboardKeyChoice);
  frWindow* menus = FindChild(kKeyboardMenuChoice);
  frWindow* commands = FindChild(kKeyboardCommandList);
  // Each control is used only when it is of the expected kind. The other methods test these
  // pointers too, because the constructor may leave some null.
  keyChoice = keys && keys->IsKindOf(kTagFpop) ? static_cast<frComboBox*>(keys) : nullptr;
  menuChoice = menus && menus->IsKindOf(kTagFpop) ? static_cast<frComboBox*>(menus) : nullptr;
  commandList = commands && commands->IsKindOf(kTagFlst) ? static_cast<frListBox*>(commands) : nullptr;
  if (!keyChoice || !menuChoice || !commandList) return;

  // The key choice: no key; the digits and letters (virtual keys of the
  // same codes, so that Ctrl and Shift apply to them); the punctuation
  // keys as characters; the named keys but the space bar.
  keyChoice->AddString(" ", 0);
  CHAR text[2] = {};
  for (CHAR c = '0'; c <= '9'; ++c) {
    text[0] = c;
    // The item data joins the virtual-key flag with the key code, and SelectedKey takes the two
    // apart again.
    keyChoice->AddString(text, kKeyChoiceVirtual | static_cast<UINT8>(c));
  }
  for (CHAR c = 'A'; c <= 'Z'; ++c) {
    text[0] = c;
    keyChoice->AddString(text, kKeyChoiceVirtual | static_cast<UINT8>(c));
  }
  for (CHAR c : kKbPunctuationKeys) {
    text[0] = c;
    // Without the flag the key counts as a character, for which SelectedKey leaves Ctrl and Shift
    // out.
    keyChoice->AddString(text, static_cast<UINT8>(c));
  }
  for (const osKeyName& k : kKeyNames)
    if (k.key != VK_SPACE) keyChoice->AddString(k.name, kKeyChoiceVirtual | k.key);

  for (INT32 i = 0; i < kKeyboardMenuCount; ++i)
    menuChoice->AddString(kKbMenuTitles[i], static_cast<UINT32>(i));
  // A menu must be selected before FillCommands runs, since it reads the current selection.
  menuChoice->SetCurSel(0);
  // Makes the list report a changed selection, which OnItem answers with ShowCommandKey.
  commandList->notifyOnSelection = TRUE;
  FillCommands();
}

KeyboardDialog::~KeyboardDialog() {
  // After OK the pointer is already null and nothing is released; otherwise the edited copy is
  // dropped here.
  KbReleaseKeyList(accelList);
  accelList = nullptr;
}

// --- Events -----------------------------------------------------------------------

void KeyboardDialog::OnItem(frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
  // A sender that is not a widget gives 0, which goes on to the base dialog.
  const INT32 item = sender && sender->IsKindOf(kTagWidg) ? static_cast<frWidget*>(sender)->controlId : 0;
  switch (item) {
    case kKeyboardAssign:
      Assign();
      return;
    case kKeyboardRemove:
      Remove();
      return;
    case kKeyboardResetAll:
      ResetAll();
      return;
    case kKeyboardMenuChoice:
      FillCommands();
      return;
    case kKeyboardCommandList:
      ShowCommandKey();
      return;
    case kKeyboardCtrl:
    case kKeyboardAlt:
    case kKeyboardShift:
      // ShowAssignment also refreshes the Assign button when a key is chosen, because a modifier
      // can turn a reserved X into an assignable Ctrl+X.
      ShowAssignment();
      return;
    case kKeyboardKeyChoice:
      ShowAssignment();
      UpdateAssign();
      return;
    case kKeyboardPrint:
      PrintToFile();
      return;
    default:
      frDialog::OnItem(event);
  }
}

void KeyboardDialog::EndModal(INT32 value) {
  if (value == 1) {
    if (osWinSvcFull* svc = KbKeyboardService()) {
      svc->Ops()->SetAccelerators(svc, accelList);
      // The list has been handed to the service, so clearing the pointer keeps the destructor from
      // releasing it. Without a service it stays here and the destructor does release it.
      accelList = nullptr;
    }
  }
  frDialog::EndModal(value);
}

// --- Texts --------------------------------------------------------------------------

void KeyboardDialog::MenuPath(frMenuItem* item, const CHAR* prefix, CHAR* out, INT32 size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  CHAR own[kMenuItemTextBytes] = {};
  if (item) item->GetText(own, sizeof own);
  // The text behind the tab is the shortcut shown in the menu and does not belong to the path.
  if (CHAR* tab = std::strchr(own, '\t')) *tab = 0;
  CHAR whole[kKeyboardPathBytes + kMenuItemTextBytes];
  std::snprintf(whole, sizeof whole, "%s%s%s", prefix ? prefix : "", prefix && prefix[0] ? ">" : "", own);
  INT32 n = 0;
  // The mnemonic marks are dropped from prefix and item alike: "&File" with "&Open\tCtrl+O" gives
  // "File>Open". Only kept characters count towards size, and one byte is reserved for the
  // terminator.
  for (const CHAR* c = whole; *c && n < size - 1; ++c)
    if (*c != '&') out[n++] = *c;
  out[n] = 0;
}

// --- The lists ----------------------------------------------------------------------

void KeyboardDialog::FillCommands() {
  if (!commandList || !menuChoice) return;
  commandList->Reset();
  const INT32 chosen = menuChoice->GetCurSel();
  osWinSvcFull* svc = KbKeyboardService();
  if (svc && chosen >= 0) {
    KbFillWalk walk{commandList};
    svc->Ops()->EnumMenuItems(svc, static_cast<INT32>(menuChoice->GetItemData(chosen)), KbAddCommandItem,
                              &walk);
  }
  commandList->SetCurSel(0);
  // Brings the key choice, the modifier boxes and the Remove button in line with the new
  // selection, also when the list came out empty.
  ShowCommandKey();
}

ACCEL KeyboardDialog::SelectedKey() {
  // The command stays 0 here; Assign fills it in.
  ACCEL entry{};
  const INT32 at = keyChoice ? keyChoice->GetCurSel() : -1;
  const UINT32 data = at >= 0 ? keyChoice->GetItemData(at) : 0;
  entry.key = static_cast<UINT16>(data);
  entry.fVirt = FNOINVERT;
  frButton* ctrl = KbItemBox(this, kKeyboardCtrl);
  frButton* alt = KbItemBox(this, kKeyboardAlt);
  frButton* shift = KbItemBox(this, kKeyboardShift);
  // Windows applies Ctrl and Shift flags to virtual keys only, so for characters those boxes are
  // not read. Ctrl with A gives key 65 and flags 0x0B (FVIRTKEY, FNOINVERT, FCONTROL); Alt with
  // the character ; gives flags 0x12 (FNOINVERT, FALT).
  if (data & kKeyChoiceVirtual) {
    entry.fVirt = FVIRTKEY | FNOINVERT;
    entry.key = static_cast<UINT16>(data & kKeyChoiceCodeMask);
    if (ctrl && ctrl->GetValue()) entry.fVirt |= FCONTROL;
    if (shift && shift->GetValue()) entry.fVirt |= FSHIFT;
  }
  if (alt && alt->GetValue()) entry.fVirt |= FALT;
  return entry;
}

void KeyboardDialog::ShowCommandKey() {
  if (!keyChoice || !commandList) return;
  frButton* ctrl = KbItemBox(this, kKeyboardCtrl);
  frButton* alt = KbItemBox(this, kKeyboardAlt);
  frButton* shift = KbItemBox(this, kKeyboardShift);
  const INT32 selected = commandList->GetCurSel();
  if (selected >= 0) {
    const UINT32 command = commandList->GetItemData(selected);
    const INT32 choices = keyChoice->GetCount();
    // Shows the command's first binding whose key is in the key choice; when a key is not found
    // there, the loop tries the next binding.
    for (INT32 i = 0; i < KbEntryCount(accelList); ++i) {
      const ACCEL entry = *KbEntryAt(accelList, i);
      if (entry.cmd != command) continue;
      const BOOL isVirtual = (entry.fVirt & FVIRTKEY) ? TRUE : FALSE;
      KbEnableItem(this, kKeyboardCtrl, isVirtual);
      KbEnableItem(this, kKeyboardShift, isVirtual);
      if (ctrl) ctrl->SetValue((entry.fVirt & FCONTROL) ? 1 : 0);
      if (alt) alt->SetValue((entry.fVirt & FALT) ? 1 : 0);
      if (shift) shift->SetValue((entry.fVirt & FSHIFT) ? 1 : 0);
      KbEnableItem(this, kKeyboardRemove, TRUE);
      // The entry of the key's own kind first (a virtual key's name, a
      // character's character), else any entry of the same code.
      const UINT32 exact = isVirtual ? (kKeyChoiceVirtual | entry.key) : entry.key;
      INT32 found = -1;
      // Starts at 1 because entry 0 is the blank one that stands for no key.
      for (INT32 k = 1; k < choices && found < 0; ++k)
        if (keyChoice->GetItemData(k) == exact) found = k;
      for (INT32 k = 1; k < choices && found < 0; ++k)
        if ((keyChoice->GetItemData(k) & kKeyChoiceCodeMask) == entry.key) found = k;
      if (found >= 0) {
        keyChoice->SetCurSel(found);
        // Runs after the boxes and the key choice are set, since it reads the combination back
        // from them.
        ShowAssignment();
        return;
      }
    }
  }
  // Reached when no command is selected, when it has no binding, or when none of its keys is in
  // the key choice. The controls go back to no key, and ShowAssignment then greys Assign.
  KbEnableItem(this, kKeyboardRemove, FALSE);
  KbEnableItem(this, kKeyboardCtrl, TRUE);
  KbEnableItem(this, kKeyboardShift, TRUE);
  if (ctrl) ctrl->SetValue(0);
  if (alt) alt->SetValue(0);
  if (shift) shift->SetValue(0);
  keyChoice->SetCurSel(0);
  ShowAssignment();
}

void KeyboardDialog::ShowAssignment() {
  frWindow* field = FindChild(kKeyboardAssignedTo);
  const INT32 at = keyChoice ? keyChoice->GetCurSel() : -1;
  const UINT32 data = at > 0 ? keyChoice->GetItemData(at) : 0;
  // Entry 0 is the blank key: there is nothing to look up, and the modifier boxes are opened again
  // in case a character key had greyed them.
  if (at <= 0 || data == 0) {
    KbEnableItem(this, kKeyboardCtrl, TRUE);
    KbEnableItem(this, kKeyboardShift, TRUE);
    KbEnableItem(this, kKeyboardAssign, FALSE);
    if (field) field->SetText("<none>");
    return;
  }
  const BOOL isVirtual = (data & kKeyChoiceVirtual) ? TRUE : FALSE;
  KbEnableItem(this, kKeyboardCtrl, isVirtual);
  KbEnableItem(this, kKeyboardShift, isVirtual);
  UpdateAssign();
  const ACCEL chosen = SelectedKey();
  const ACCEL* bound = nullptr;
  // Compares keys and modifiers without FNOINVERT, so a binding loaded without that flag is still
  // found. The pointer stays good because the list does not change before it is used.
  for (INT32 i = 0; i < KbEntryCount(accelList); ++i)
    if (KbSameKeys(*KbEntryAt(accelList, i), chosen)) bound = KbEntryAt(accelList, i);
  CHAR text[kKeyboardPathBytes] = {};
  // A bound command found in a menu takes precedence over the constraint text; a binding whose
  // command is in no menu is shown as if the keys were free.
  if (!bound || !KbMenuPathOfCommand(KbKeyboardService(), bound->cmd, text, sizeof text)) {
    if (KbIsConstraintKey(chosen))
      std::snprintf(text, sizeof text, "%c constraint tool", static_cast<CHAR>(chosen.key));
    else
      std::snprintf(text, sizeof text, "<none>");
  }
  if (field) field->SetText(text);
}

void KeyboardDialog::UpdateAssign() {
  const INT32 at = keyChoice ? keyChoice->GetCurSel() : -1;
  const UINT32 data = at > 0 ? keyChoice->GetItemData(at) : 0;
  // The key choice alone does not decide: with X chosen the button is grey, and ticking Ctrl
  // enables it.
  KbEnableItem(this, kKeyboardAssign, data != 0 && !KbIsConstraintKey(SelectedKey()));
}

// --- Edits --------------------------------------------------------------------------

void KeyboardDialog::Assign() {
  const INT32 selected = commandList ? commandList->GetCurSel() : -1;
  const INT32 at = keyChoice ? keyChoice->GetCurSel() : -1;
  // Needs both a command and a real key; the blank entry cannot be assigned.
  if (selected < 0 || at <= 0 || keyChoice->GetItemData(at) == 0) return;
  ACCEL added = SelectedKey();
  // The button is greyed for the axis-constraint keys; they stay the tools'.
  if (KbIsConstraintKey(added)) return;
  added.cmd = static_cast<UINT16>(commandList->GetItemData(selected));
  if (!accelList) accelList = KbNewKeyList(KbKeyboardService());
  if (!accelList) return;

  // Every binding of the command takes the new keys; a binding of the
  // same keys to another command goes.
  BOOL rewritten = FALSE;
  INT32 taken = -1;
  for (INT32 i = 0; i < KbEntryCount(accelList); ++i) {
    ACCEL* entry = KbEntryAt(accelList, i);
    if (entry->cmd == added.cmd) {
      *entry = added;
      // Set when the command already had a binding, so that no further entry is appended below.
      rewritten = TRUE;
    } else if (KbSameKeys(*entry, added)) {
      // Only the index is noted, because removing the entry here would shift the ones still to be
      // visited.
      taken = i;
    }
  }
  if (taken >= 0) uArray::RemoveElem(accelList, taken, nullptr);
  // The list is taken back from the call because adding may return another one. Giving Ctrl+K,
  // held by command 7, to a command 9 without keys removes the entry of 7 and appends one for 9,
  // so the count stays the same; had 9 been bound already, the list would end one shorter.
  if (!rewritten) accelList = uArray::AddElems(accelList, &added, 1, nullptr);
  // The command has a binding now, which Remove can take.
  KbEnableItem(this, kKeyboardRemove, TRUE);
  // The combination now belongs to the selected command, so the text field is refreshed.
  ShowAssignment();
}

void KeyboardDialog::Remove() {
  const INT32 selected = commandList ? commandList->GetCurSel() : -1;
  if (selected < 0) return;
  const UINT32 command = commandList->GetItemData(selected);
  for (INT32 i = 0; i < KbEntryCount(accelList); ++i)
    if (KbEntryAt(accelList, i)->cmd == command) {
      // Takes out the first binding only and stops, since the removal shifts the later indices.
      // Any further binding of the command remains, and ShowCommandKey then looks for it.
      uArray::RemoveElem(accelList, i, nullptr);
      break;
    }
  ShowCommandKey();
}

void KeyboardDialog::ResetAll() {
  osWinSvcFull* svc = KbKeyboardService();
  // Assignments made in this dialog are dropped along with the copy.
  KbReleaseKeyList(accelList);
  // The list loaded from the resource replaces the copy but is not in force yet: OK still has to
  // hand it over, and leaving otherwise keeps the application's present keys.
  accelList = svc ? svc->Ops()->LoadAcceleratorList(svc, kAcceleratorsId) : nullptr;
  if (!accelList) accelList = KbNewKeyList(svc);
  ShowCommandKey();
}

void KeyboardDialog::PrintToFile() {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  spStdFile* dialogs = host ? host->GetStdFile() : nullptr;
  fiSys* files = host ? host->GetFiSys() : nullptr;
  osWinSvcFull* svc = KbKeyboardService();
  if (!dialogs || !files || !svc) return;
  spStdFileResult chosen{};
  const UINT32 allFiles = 0;
  // A false answer ends the printing before a file is opened.
  if (!dialogs->Ops()->SaveFile(dialogs, 1, &allFiles, nullptr, nullptr, "txt", &chosen, this)) return;
  fiFile* stream = files->Ops()->OpenFile(files, chosen.path, fiModeWriteText, 0);
  if (!stream) return;
  // Prints the dialog's own list, so assignments not yet confirmed with OK are included.
  KbPrintWalk walk{svc, accelList, stream, FALSE};
  svc->Ops()->EnumMenuItems(svc, -1, KbPrintCommandItem, &walk);
  // Reached also when a failed write ended the walk early, so the stream is released either way.
  stream->vtbl->Release(stream);
}
