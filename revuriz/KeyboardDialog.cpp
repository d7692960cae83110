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
#include "revuriz/frApp.h"
#include "revuriz/frButton.h"
#include "revuriz/frComboBox.h"
#include "revuriz/frListBox.h"
#include "revuriz/frMenuItem.h"
#include "revuriz/frWidget.h"
#include "revuriz/osWinSvc.h"

namespace {

constexpr UINT32 kKeyListGrowth = 8;

// The character keys after the digits and letters, in the key choice's order.
constexpr CHAR kPunctuationKeys[] = {'`', '-', '=', '[', ']', ';', '\'', ',', '.', '/', '\\'};

// The top-level menus by position in the menu bar.
const CHAR* const kKeyboardMenus[kKeyboardMenuCount] = {"File",   "Edit", "Project",   "Geometry",
                                                        "Render", "View", "Materials", "Behaviors"};

// The keys the application keeps for the editing tools' axis constraints.
constexpr UINT16 kConstraintKeys[] = {'X', 'Y', 'Z'};

// A combination's flags as a key binding: FNOINVERT only concerns the menu
// highlight, so bindings with and without it press the same keys.
constexpr UINT8 kKeyComboFlags = FVIRTKEY | FSHIFT | FCONTROL | FALT;
bool SameKeys(const ACCEL& a, const ACCEL& b) {
  return (a.fVirt & kKeyComboFlags) == (b.fVirt & kKeyComboFlags) && a.key == b.key;
}

osWinSvcFull* KeyboardService() {
  frApp* app = frApp::Current();
  return app ? app->GetService() : nullptr;
}

ACCEL* EntryAt(uArray* list, INT32 index) { return static_cast<ACCEL*>(uArray::GetElemPtr(list, index)); }
INT32 EntryCount(uArray* list) { return list ? list->numElems : 0; }

void ReleaseKeyList(uArray* list) {
  if (list) list->vtbl->Release(list);
}

// A new empty list of entries in the service's pool.
uArray* NewKeyList(osWinSvcFull* svc) {
  return svc ? NewArray(uArrayClassDesc(), PoolOf(svc), kKeyListGrowth, sizeof(ACCEL), 0) : nullptr;
}

// A plain X, Y or Z: a virtual key with no modifier.
bool IsConstraintKey(const ACCEL& entry) {
  if ((entry.fVirt & kKeyComboFlags) != FVIRTKEY) return false;
  for (UINT16 k : kConstraintKeys)
    if (entry.key == k) return true;
  return false;
}

frButton* ItemBox(frDialog* dialog, INT32 item) {
  frWindow* w = dialog->FindChild(item);
  return w && w->IsKindOf(kTagButn) ? static_cast<frButton*>(w) : nullptr;
}

void EnableItem(frDialog* dialog, INT32 item, BOOL on) {
  if (frWindow* w = dialog->FindChild(item)) w->Enable(on);
}

// --- Menu walks --------------------------------------------------------------

// The path EnumMenuItems hands over without its first element (the
// top-level menu's own title).
const CHAR* WithoutTopTitle(const CHAR* path) {
  const CHAR* rest = std::strchr(path, '>');
  return rest ? rest + 1 : "";
}

struct FillWalk {
  frListBox* list;
};

BOOL AddCommandItem(frMenuItem* item, const CHAR* path, void* data) {
  auto* walk = static_cast<FillWalk*>(data);
  if (item->id <= 0) return TRUE;
  const UINT32 id = static_cast<UINT32>(item->id);
  if (id >= kCmdRecentFirst && id <= kCmdRecentLast) return TRUE;
  CHAR text[kKeyboardPathBytes];
  KeyboardDialog::MenuPath(item, WithoutTopTitle(path), text, sizeof text);
  CHAR own[kMenuItemTextBytes] = {};
  item->GetText(own, sizeof own);
  if (!own[0]) return TRUE;
  walk->list->AddString(text, id);
  return TRUE;
}

// The full menu path of the first item with the command; empty when no
// item has it.
struct FindWalk {
  UINT32 command;
  CHAR* out;
  INT32 size;
  BOOL found;
};

BOOL FindCommandItem(frMenuItem* item, const CHAR* path, void* data) {
  auto* walk = static_cast<FindWalk*>(data);
  if (item->id <= 0 || static_cast<UINT32>(item->id) != walk->command) return TRUE;
  KeyboardDialog::MenuPath(item, path, walk->out, walk->size);
  walk->found = TRUE;
  return FALSE;
}

BOOL MenuPathOfCommand(osWinSvcFull* svc, UINT32 command, CHAR* out, INT32 size) {
  out[0] = 0;
  if (!svc) return FALSE;
  FindWalk walk{command, out, size, FALSE};
  svc->Ops()->EnumMenuItems(svc, -1, FindCommandItem, &walk);
  return walk.found;
}

struct PrintWalk {
  osWinSvcFull* svc;
  uArray* list;
  fiFile* stream;
  BOOL failed;
};

BOOL PrintCommandItem(frMenuItem* item, const CHAR* path, void* data) {
  auto* walk = static_cast<PrintWalk*>(data);
  if (item->id <= 0) return TRUE;
  CHAR itemPath[kKeyboardPathBytes];
  KeyboardDialog::MenuPath(item, path, itemPath, sizeof itemPath);
  for (INT32 i = 0; i < EntryCount(walk->list); ++i) {
    const ACCEL* entry = EntryAt(walk->list, i);
    if (entry->cmd != static_cast<UINT32>(item->id)) continue;
    CHAR key[kKeyboardKeyTextBytes] = {};
    walk->svc->Ops()->AccelToText(walk->svc, entry, key);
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
  osWinSvcFull* svc = KeyboardService();
  if (svc) accelList = svc->Ops()->CopyAccelerators(svc);
  if (!accelList) accelList = NewKeyList(svc);

  frWindow* keys = FindChild(kKeyboardKeyChoice);
  frWindow* menus = FindChild(kKeyboardMenuChoice);
  frWindow* commands = FindChild(kKeyboardCommandList);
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
    keyChoice->AddString(text, kKeyChoiceVirtual | static_cast<UINT8>(c));
  }
  for (CHAR c = 'A'; c <= 'Z'; ++c) {
    text[0] = c;
    keyChoice->AddString(text, kKeyChoiceVirtual | static_cast<UINT8>(c));
  }
  for (CHAR c : kPunctuationKeys) {
    text[0] = c;
    keyChoice->AddString(text, static_cast<UINT8>(c));
  }
  for (const osKeyName& k : kKeyNames)
    if (k.key != VK_SPACE) keyChoice->AddString(k.name, kKeyChoiceVirtual | k.key);

  for (INT32 i = 0; i < kKeyboardMenuCount; ++i)
    menuChoice->AddString(kKeyboardMenus[i], static_cast<UINT32>(i));
  menuChoice->SetCurSel(0);
  commandList->notifyOnSelection = TRUE;
  FillCommands();
}

KeyboardDialog::~KeyboardDialog() {
  ReleaseKeyList(accelList);
  accelList = nullptr;
}

// --- Events -----------------------------------------------------------------------

void KeyboardDialog::OnItem(frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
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
    if (osWinSvcFull* svc = KeyboardService()) {
      svc->Ops()->SetAccelerators(svc, accelList);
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
  if (CHAR* tab = std::strchr(own, '\t')) *tab = 0;
  CHAR whole[kKeyboardPathBytes + kMenuItemTextBytes];
  std::snprintf(whole, sizeof whole, "%s%s%s", prefix ? prefix : "", prefix && prefix[0] ? ">" : "", own);
  INT32 n = 0;
  for (const CHAR* c = whole; *c && n < size - 1; ++c)
    if (*c != '&') out[n++] = *c;
  out[n] = 0;
}

// --- The lists ----------------------------------------------------------------------

void KeyboardDialog::FillCommands() {
  if (!commandList || !menuChoice) return;
  commandList->Reset();
  const INT32 chosen = menuChoice->GetCurSel();
  osWinSvcFull* svc = KeyboardService();
  if (svc && chosen >= 0) {
    FillWalk walk{commandList};
    svc->Ops()->EnumMenuItems(svc, static_cast<INT32>(menuChoice->GetItemData(chosen)), AddCommandItem,
                              &walk);
  }
  commandList->SetCurSel(0);
  ShowCommandKey();
}

ACCEL KeyboardDialog::SelectedKey() {
  ACCEL entry{};
  const INT32 at = keyChoice ? keyChoice->GetCurSel() : -1;
  const UINT32 data = at >= 0 ? keyChoice->GetItemData(at) : 0;
  entry.key = static_cast<UINT16>(data);
  entry.fVirt = FNOINVERT;
  frButton* ctrl = ItemBox(this, kKeyboardCtrl);
  frButton* alt = ItemBox(this, kKeyboardAlt);
  frButton* shift = ItemBox(this, kKeyboardShift);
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
  frButton* ctrl = ItemBox(this, kKeyboardCtrl);
  frButton* alt = ItemBox(this, kKeyboardAlt);
  frButton* shift = ItemBox(this, kKeyboardShift);
  const INT32 selected = commandList->GetCurSel();
  if (selected >= 0) {
    const UINT32 command = commandList->GetItemData(selected);
    const INT32 choices = keyChoice->GetCount();
    for (INT32 i = 0; i < EntryCount(accelList); ++i) {
      const ACCEL entry = *EntryAt(accelList, i);
      if (entry.cmd != command) continue;
      const BOOL isVirtual = (entry.fVirt & FVIRTKEY) ? TRUE : FALSE;
      EnableItem(this, kKeyboardCtrl, isVirtual);
      EnableItem(this, kKeyboardShift, isVirtual);
      if (ctrl) ctrl->SetValue((entry.fVirt & FCONTROL) ? 1 : 0);
      if (alt) alt->SetValue((entry.fVirt & FALT) ? 1 : 0);
      if (shift) shift->SetValue((entry.fVirt & FSHIFT) ? 1 : 0);
      EnableItem(this, kKeyboardRemove, TRUE);
      // The entry of the key's own kind first (a virtual key's name, a
      // character's character), else any entry of the same code.
      const UINT32 exact = isVirtual ? (kKeyChoiceVirtual | entry.key) : entry.key;
      INT32 found = -1;
      for (INT32 k = 1; k < choices && found < 0; ++k)
        if (keyChoice->GetItemData(k) == exact) found = k;
      for (INT32 k = 1; k < choices && found < 0; ++k)
        if ((keyChoice->GetItemData(k) & kKeyChoiceCodeMask) == entry.key) found = k;
      if (found >= 0) {
        keyChoice->SetCurSel(found);
        ShowAssignment();
        return;
      }
    }
  }
  EnableItem(this, kKeyboardRemove, FALSE);
  EnableItem(this, kKeyboardCtrl, TRUE);
  EnableItem(this, kKeyboardShift, TRUE);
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
  if (at <= 0 || data == 0) {
    EnableItem(this, kKeyboardCtrl, TRUE);
    EnableItem(this, kKeyboardShift, TRUE);
    EnableItem(this, kKeyboardAssign, FALSE);
    if (field) field->SetText("<none>");
    return;
  }
  const BOOL isVirtual = (data & kKeyChoiceVirtual) ? TRUE : FALSE;
  EnableItem(this, kKeyboardCtrl, isVirtual);
  EnableItem(this, kKeyboardShift, isVirtual);
  UpdateAssign();
  const ACCEL chosen = SelectedKey();
  const ACCEL* bound = nullptr;
  for (INT32 i = 0; i < EntryCount(accelList); ++i)
    if (SameKeys(*EntryAt(accelList, i), chosen)) bound = EntryAt(accelList, i);
  CHAR text[kKeyboardPathBytes] = {};
  if (!bound || !MenuPathOfCommand(KeyboardService(), bound->cmd, text, sizeof text)) {
    if (IsConstraintKey(chosen))
      std::snprintf(text, sizeof text, "%c constraint tool", static_cast<CHAR>(chosen.key));
    else
      std::snprintf(text, sizeof text, "<none>");
  }
  if (field) field->SetText(text);
}

void KeyboardDialog::UpdateAssign() {
  const INT32 at = keyChoice ? keyChoice->GetCurSel() : -1;
  const UINT32 data = at > 0 ? keyChoice->GetItemData(at) : 0;
  EnableItem(this, kKeyboardAssign, data != 0 && !IsConstraintKey(SelectedKey()));
}

// --- Edits --------------------------------------------------------------------------

void KeyboardDialog::Assign() {
  const INT32 selected = commandList ? commandList->GetCurSel() : -1;
  const INT32 at = keyChoice ? keyChoice->GetCurSel() : -1;
  if (selected < 0 || at <= 0 || keyChoice->GetItemData(at) == 0) return;
  ACCEL added = SelectedKey();
  // The button is greyed for the axis-constraint keys; they stay the tools'.
  if (IsConstraintKey(added)) return;
  added.cmd = static_cast<UINT16>(commandList->GetItemData(selected));
  if (!accelList) accelList = NewKeyList(KeyboardService());
  if (!accelList) return;

  // Every binding of the command takes the new keys; a binding of the
  // same keys to another command goes.
  BOOL rewritten = FALSE;
  INT32 taken = -1;
  for (INT32 i = 0; i < EntryCount(accelList); ++i) {
    ACCEL* entry = EntryAt(accelList, i);
    if (entry->cmd == added.cmd) {
      *entry = added;
      rewritten = TRUE;
    } else if (SameKeys(*entry, added)) {
      taken = i;
    }
  }
  if (taken >= 0) uArray::RemoveElem(accelList, taken, nullptr);
  if (!rewritten) accelList = uArray::AddElems(accelList, &added, 1, nullptr);
  // The command has a binding now, which Remove can take.
  EnableItem(this, kKeyboardRemove, TRUE);
  ShowAssignment();
}

void KeyboardDialog::Remove() {
  const INT32 selected = commandList ? commandList->GetCurSel() : -1;
  if (selected < 0) return;
  const UINT32 command = commandList->GetItemData(selected);
  for (INT32 i = 0; i < EntryCount(accelList); ++i)
    if (EntryAt(accelList, i)->cmd == command) {
      uArray::RemoveElem(accelList, i, nullptr);
      break;
    }
  ShowCommandKey();
}

void KeyboardDialog::ResetAll() {
  osWinSvcFull* svc = KeyboardService();
  ReleaseKeyList(accelList);
  accelList = svc ? svc->Ops()->LoadAcceleratorList(svc, kAcceleratorsId) : nullptr;
  if (!accelList) accelList = NewKeyList(svc);
  ShowCommandKey();
}

void KeyboardDialog::PrintToFile() {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  spStdFile* dialogs = host ? host->GetStdFile() : nullptr;
  fiSys* files = host ? host->GetFiSys() : nullptr;
  osWinSvcFull* svc = KeyboardService();
  if (!dialogs || !files || !svc) return;
  spStdFileResult chosen{};
  const UINT32 allFiles = 0;
  if (!dialogs->Ops()->SaveFile(dialogs, 1, &allFiles, nullptr, nullptr, "txt", &chosen, this)) return;
  fiFile* stream = files->Ops()->OpenFile(files, chosen.path, fiModeWriteText, 0);
  if (!stream) return;
  PrintWalk walk{svc, accelList, stream, FALSE};
  svc->Ops()->EnumMenuItems(svc, -1, PrintCommandItem, &walk);
  stream->vtbl->Release(stream);
}
