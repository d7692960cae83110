// The list dialogs (phoneme templates, select type), the confirmation
// dialogs answering with the pressed button's item number, the delete
// question for a material in use, and the application's operations that
// run them.
#include "revuriz/SmallDialogs.h"

#include <cstdio>
#include <cstring>

#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "builder/blPhoneme.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/uArray.h"
#include "frame/auUnitOps.h"
#include "frame/frTreeWalker.h"
#include "framework/frApp.h"
#include "framework/frListBox.h"
#include "framework/frOsButton.h"
#include "framework/frWidget.h"
#include "revuriz/BuilderApp.h"

namespace {

// The control that sent the notification, when it is a control.
frWidget* SmallDialogSender(const frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
  return sender && sender->IsKindOf(kTagWidg) ? static_cast<frWidget*>(sender) : nullptr;
}

frListBox* SmallDialogList(frDialog* dialog) {
  // Gives null when item 4 is absent or is no list box, so callers test the result.
  frWindow* w = dialog->FindChild(kSmallDialogListItem);
  return w && w->IsKindOf(kTagFlst) ? static_cast<frListBox*>(w) : nullptr;
}

void SmallDialogSetText(frDialog* dialog, INT32 item, const CHAR* text) {
  if (frWindow* w = dialog->FindChild(item)) w->SetText(text ? text : "");
}

// The part of the path after its last backslash or colon.
const CHAR* SmallDialogFileName(const CHAR* path) {
  // A null path gives an empty string; otherwise the result points into path and lives only as
  // long as it does.
  if (!path) return "";
  const CHAR* name = path;
  // A forward slash separates too: "C:\maps/rock.dat" gives "rock.dat", and a path that ends in a
  // separator gives an empty string.
  for (const CHAR* p = path; *p; ++p)
    if (*p == '\\' || *p == ':' || *p == '/') name = p + 1;
  return name;
}

// The two list dialogs' answer: OK (item 1) and a double click in the list
// take the selected entry (take, then 1; 0 with none), Cancel (item 2) ends
// with 0, other items do nothing.
template <class Take>
void ListDialogOnItem(frDialog* dialog, frEvent* event, Take take) {
  frWidget* sender = SmallDialogSender(event);
  if (!sender) return;
  const INT32 item = sender->controlId;
  if (item == 2) {
    dialog->EndModal(0);
    return;
  }
  // A notification from the list itself counts as OK, which is why the constructors turn
  // notifyOnSelection off: merely selecting an entry must not end the dialog.
  if (item != 1 && item != kSmallDialogListItem) return;
  frListBox* list = SmallDialogList(dialog);
  // A missing list is treated like an empty selection, so OK then ends with 0.
  const INT32 selected = list ? list->GetCurSel() : -1;
  if (selected < 0) {
    dialog->EndModal(0);
    return;
  }
  // The choice is stored before the dialog ends, so a caller that gets 1 from RunModal finds it
  // set.
  take(list, selected);
  dialog->EndModal(1);
}

}  // namespace

PhonemeTemplateDialog::PhonemeTemplateDialog(frObject* root) : frDialog(kPhonemeTemplateDialogId, TRUE, 0) {
  frListBox* list = SmallDialogList(this);
  if (!list) return;
  list->notifyOnSelection = FALSE;
  if (root) {
    // The walk is filtered by the phoneme class, so other kinds of object below the root are not
    // listed.
    frTreeWalker walk(root, frWalkChildren, blPhonemeClass());
    while (frObject* item = walk.Next()) {
      CHAR name[blNameSize] = {};
      item->Ops()->GetName(item, name);
      // The entry carries the item's low word as its data; OnItem turns that word back into the
      // pointer, so the item must still exist when the choice is used.
      list->AddString(name, LowWord(item));
    }
  }
  // With an entry selected from the start, OK works at once; an empty list has no entry to select.
  if (list->GetCount() > 0) list->SetCurSel(0);
}

UINT32 PhonemeTemplateDialog::GetTag() { return kTagPhonemeTemplateDialog; }

BOOL PhonemeTemplateDialog::IsKindOf(UINT32 tag) {
  return tag == kTagPhonemeTemplateDialog || frDialog::IsKindOf(tag);
}

void PhonemeTemplateDialog::OnItem(frEvent* event) {
  ListDialogOnItem(this, event, [this](frListBox* list, INT32 selected) {
    chosen = FromLowWord<frObject>(list->GetItemData(selected));
  });
}

// The engine classes come first, so a script class of an engine class's
// name (its compiled class registered under that name) is listed once.
SelectObjectDialog::SelectObjectDialog(UINT32 dialogId, const CHAR* name) : frDialog(dialogId, TRUE, 0) {
  // Cuts a longer name to 63 characters plus the terminator, and makes a null name empty.
  std::snprintf(className, sizeof className, "%s", name ? name : "");
  frListBox* list = SmallDialogList(this);
  if (!list) return;
  list->notifyOnSelection = FALSE;
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  // An empty or unknown name leaves base null, which skips the engine class loop below but not the
  // script sources.
  spClass* base = table && className[0] ? table->Ops()->FindClassByName(table, className) : nullptr;
  // Starts at 1, so entry 0 of the table is not listed.
  for (INT32 i = 1; base && i < table->count; ++i) {
    spClass* cls = table->Entry(i);
    // The item data is 0 because this dialog answers with the entry's text, not with an object.
    if (cls && cls->className && cls->vtbl->IsAEx(cls, base)) list->AddString(cls->className.get(), 0);
  }
  BuilderHost* builder = AsBuilderHost(host);
  uArray* sources = builder ? builder->scriptSources : nullptr;
  for (INT32 i = 0; sources && i < sources->GetNumElements(); ++i) {
    auto* entry = static_cast<ScriptSourceEntry*>(uArray::GetElemPtr(sources, i));
    // The name is copied at its fixed width; the extra zero byte ends it even when it fills all
    // kScriptNameBytes.
    CHAR source[kScriptNameBytes + 1] = {};
    std::memcpy(source, entry->className, kScriptNameBytes);
    // The list lookup comes first, so a name already there, from the engine classes or an earlier
    // source, is not added twice.
    if (list->FindItemText(source) < 0 && builder->Ops()->HasScriptClass(builder, source, className))
      list->AddString(source, 0);
  }
  if (list->GetCount() > 0) list->SetCurSel(0);
}

UINT32 SelectObjectDialog::GetTag() { return kTagSelectObjectDialog; }

BOOL SelectObjectDialog::IsKindOf(UINT32 tag) {
  // Goes on to frWindow and passes over frDialog, so a tag that only frDialog would answer is not
  // claimed.
  return tag == kTagSelectObjectDialog || frWindow::IsKindOf(tag);
}

void SelectObjectDialog::Activate() {
  frWindow* list = FindChild(kSmallDialogListItem);
  if (!list) {
    frDialog::Activate();
    return;
  }
  // With a list present this calls frWindow's Activate instead of frDialog's, then moves the
  // focus, so the list has it last.
  frWindow::Activate();
  list->SetFocus();
}

void SelectObjectDialog::OnItem(frEvent* event) {
  ListDialogOnItem(this, event, [this](frListBox* list, INT32 selected) {
    list->GetString(selected, chosenName, sizeof chosenName);
    // Index 63 is the last byte; setting it keeps the name terminated whatever GetString left
    // there.
    chosenName[kSelectObjectNameBytes - 1] = 0;
  });
}

ConfirmDialog::ConfirmDialog(UINT32 dialogId) : frDialog(dialogId, TRUE, 0) {}

void ConfirmDialog::OnItem(frEvent* event) {
  frWidget* sender = SmallDialogSender(event);
  // Only push buttons end the dialog; a notification from another kind of widget leaves it open.
  if (sender && sender->IsKindOf(kTagFosb)) EndModal(sender->controlId);
}

// The caller owns the returned dialog; RunConfirmDialog both runs and deletes it.
ConfirmDialog* NewDeleteUsedMaterialDialog(const CHAR* name, BOOL several) {
  auto* dialog = new ConfirmDialog(kDeleteUsedMaterialDialogId);
  SmallDialogSetText(dialog, 6, name);
  for (INT32 item : {kDeleteYesAll, kDeleteNoAll})
    if (frWindow* w = dialog->FindChild(item)) w->Enable(several ? TRUE : FALSE);
  return dialog;
}

ConfirmDialog* NewCropTextureDialog(const CHAR* file) {
  auto* dialog = new ConfirmDialog(kCropTextureDialogId);
  SmallDialogSetText(dialog, 4, file);
  return dialog;
}

ConfirmDialog* NewUseGeometryDialog(const CHAR* name, const CHAR* path) {
  auto* dialog = new ConfirmDialog(kUseGeometryDialogId);
  SmallDialogSetText(dialog, 4, name);
  SmallDialogSetText(dialog, 5, SmallDialogFileName(path));
  return dialog;
}

ConfirmDialog* NewReloadMaterialDialog(const CHAR* name) {
  auto* dialog = new ConfirmDialog(kReloadMaterialDialogId);
  // The control's own text is the pattern and is read before it is replaced: "Reload %s?" with the
  // name "Oak" would show "Reload Oak?".
  if (frWindow* w = dialog->FindChild(3)) {
    CHAR format[256] = {};
    w->GetText(format, sizeof format);
    CHAR text[320];
    std::snprintf(text, sizeof text, format, name ? name : "");
    w->SetText(text);
  }
  return dialog;
}

ConfirmDialog* NewMaterialFileNamesDialog() { return new ConfirmDialog(kMaterialFileNamesDialogId); }

namespace {

// Takes ownership: the answer is kept before the dialog is deleted, and the caller must not use
// the pointer afterwards.
INT32 RunConfirmDialog(ConfirmDialog* dialog) {
  const INT32 answer = dialog->RunModal(nullptr);
  delete dialog;
  return answer;
}

}  // namespace

BOOL ConfirmDeleteUsedMaterial(frObject* materialItem, BOOL several, INT32* answer) {
  const auUnitOps& ops = GetAuUnitOps();
  // Loads the unit so that its use count and name can be read; UnloadChunk at the end is the
  // counterpart, so a new early return after this point would skip it.
  frObject* unit = materialItem && ops.LoadAuObject ? ops.LoadAuObject(materialItem) : nullptr;
  if (!unit) return FALSE;
  BOOL remove;
  const INT32 useCount = ops.GetUseCount ? ops.GetUseCount(unit) : 0;
  // The caller must set *answer before the first call and pass the same variable for the whole
  // run. Starting from 0, pressing 4 on the first used material returns TRUE, and the next call
  // returns TRUE without asking. The use count is tested before the remembered 5, so an unused
  // material is still removed after "No All". Without a GetUseCount operation the count is 0 and
  // nothing is asked.
  if (*answer == kDeleteYesAll || useCount == 0) {
    remove = TRUE;
  } else if (*answer == kDeleteNoAll) {
    remove = FALSE;
  } else {
    CHAR name[blNameSize] = {};
    if (ops.GetObjectName) ops.GetObjectName(unit, name);
    *answer = RunConfirmDialog(NewDeleteUsedMaterialDialog(name, several));
    // No (3) and Cancel (2) both give FALSE; a caller that wants to stop at Cancel has to look at
    // *answer.
    remove = *answer == kDeleteYes || *answer == kDeleteYesAll;
  }
  if (ops.UnloadChunk) ops.UnloadChunk(materialItem);
  return remove;
}

// The application's operations that run these dialogs.
frObject* BuilderApp::ChoosePhonemeTemplate() {
  auto* dialog = new PhonemeTemplateDialog(GetProject());
  // The pointer is read before the dialog is deleted; it refers to an item under the project, not
  // to something the dialog holds. Cancel, or OK without a selection, gives null.
  frObject* chosen = dialog->RunModal(nullptr) == 1 ? dialog->chosen : nullptr;
  delete dialog;
  return chosen;
}

// The name argument is ignored, as this question shows no name.
INT32 BuilderApp::AskMaterialFileNames(const CHAR*) { return RunConfirmDialog(NewMaterialFileNamesDialog()); }

INT32 BuilderApp::AskUseGeometry(const CHAR* name, const CHAR* path) {
  return RunConfirmDialog(NewUseGeometryDialog(name, path));
}

INT32 BuilderApp::AskReloadMaterial(const CHAR* name) {
  return RunConfirmDialog(NewReloadMaterialDialog(name));
}

INT32 BuilderApp::AskCropTexture(const CHAR* name) { return RunConfirmDialog(NewCropTextureDialog(name)); }
