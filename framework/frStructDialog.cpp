// The structure editor of the property list.
#include "framework/frStructDialog.h"

#include <cstring>

#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "framework/frApp.h"
#include "framework/frPropList.h"
#include "framework/frWidget.h"
#include "script/TypeModel.h"

namespace {

constexpr INT32 kStructListItem = 3;
constexpr INT32 kStructTypeItem = 4;
constexpr UINT32 kStructCopyTag = MakeTag("Stru");

}  // namespace

// The buffer is emptied before anything else, so each early return leaves an empty string; name
// must be non-null with room for at least one byte. A type that ResolveType answers 0 for is
// looked up as it stands.
void StructTypeName(TypeModel* model, SymTok type, CHAR* name, UINT32 size) {
  name[0] = 0;
  if (!model || !type) return;
  SymTok resolved = model->ResolveType(type);
  SymRecord* record = model->GetSymbol(model->GetCompoundSymbol(resolved ? resolved : type));
  if (record) model->GetNameText(record->name, name, size);
}

frStructDialog::frStructDialog(frObject* target, void* dest, SymTok type, TypeModel* model,
                               const moPropId* id)
    : frDialog(kStructDialogId, TRUE, kWinResizable),
      editTarget(target),
      typeModel(model),
      destination(dest) {
  // The reference is taken before the first early return, so the destructor's Release is balanced
  // however far construction gets.
  if (typeModel) typeModel->AddRef();
  if (id) {
    field = *id;
    hasField = TRUE;
  }
  // A return from here on leaves the remaining fields null. OnItem and the destructor test them,
  // so a partly built dialog can still be run, closed and deleted.
  if (!typeModel || !type || !typeModel->IsStruct(type) || !dest) return;
  // The copy lives in the target's pool; without a target (the destination
  // may be a caller's own record) in the host's.
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  Pool* pool = target ? PoolOf(target) : host ? host->pool.get() : nullptr;
  size = typeModel->GetSize(type);
  if (!pool || size == 0) return;
  workingCopy = pool->vtbl->Alloc(pool, size, kStructCopyTag);
  if (!workingCopy) return;
  std::memcpy(workingCopy, dest, size);
  structSymbol = typeModel->GetCompoundSymbol(type);
  CHAR name[kPropTextBytes] = {};
  StructTypeName(typeModel, type, name, sizeof name);
  if (frWindow* label = FindChild(kStructTypeItem)) label->SetText(name);
  history = new UndoHistory;
  if (history) history->SetLimit(-1);
  frWindow* placeholder = FindChild(kStructListItem);
  if (!placeholder) return;
  // The bounds are read before Destroy (1) frees the placeholder. The list then takes over the
  // placeholder's id, so a search for item 3 finds the list.
  const frRect r = placeholder->GetBounds();
  placeholder->Destroy(1);
  list = new frPropList(this, r, kWinVScroll, typeModel);
  if (!list) return;
  list->SetId(kStructListItem);
  // The qualified name calls frView's own SetFlags directly, without virtual dispatch to an
  // override.
  list->frView::SetFlags(list->Flags() | kAnchorBits);
  list->SetObjectWithType(target, workingCopy, structSymbol);
}

frStructDialog::~frStructDialog() {
  // This has to come before the delete below: if the dialog goes while it is still running, the
  // edit history in force would otherwise be a freed one.
  RestoreHistory();
  // The list's rows point into the copy: the list goes with the window's
  // children, the copy after it.
  list = nullptr;
  delete history;
  if (workingCopy) {
    // The block may come from the target's pool or the host's, and the constructor does not record
    // which, so the pool is found from the block's address.
    if (Pool* pool = PoolOf(workingCopy)) pool->vtbl->ReleaseBlock(pool, workingCopy);
    workingCopy = nullptr;
  }
  if (typeModel) typeModel->Release();
}

UINT32 frStructDialog::GetTag() { return kTagFbsp; }

BOOL frStructDialog::IsKindOf(UINT32 tag) { return tag == kTagFbsp || frDialog::IsKindOf(tag); }

// Called on OK, after the modal run and from the destructor; the flag lets only the first call
// after an install put the outer history back.
void frStructDialog::RestoreHistory() {
  if (!historyInstalled) return;
  frObject::SetEditHistory(outerHistory);
  historyInstalled = FALSE;
}

INT32 frStructDialog::RunModal(void* data) {
  if (history) {
    outerHistory = frObject::SetEditHistory(history);
    historyInstalled = TRUE;
  }
  const INT32 answer = frDialog::RunModal(data);
  RestoreHistory();
  return answer;
}

void frStructDialog::OnItem(frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
  if (!sender || !sender->IsKindOf(kTagWidg)) return;
  const INT32 flags = static_cast<frWidget*>(sender)->GetControlFlags();
  if (flags & kWidgetOk) {
    // Notify passes updates on only while list is set, so clearing it first keeps those raised by
    // the final edit and by the store below from reaching the list.
    frPropList* edited = list;
    list = nullptr;
    if (edited) edited->EndLabelEdit(FALSE);
    // The order matters: the pending label edit above changes only the copy and belongs to the
    // private history, while the store below must be recorded in the outer one. Restored any
    // later, the step for the whole structure would go into the history that is deleted with the
    // dialog.
    RestoreHistory();
    if (workingCopy) {
      if (hasField && editTarget)
        editTarget->Ops()->UISetProp(editTarget, &field, workingCopy, frUpdPropChanged);
      else if (destination)
        std::memcpy(destination, workingCopy, size);
    }
    EndModal(1);
  } else if (flags & kWidgetCancel) {
    list = nullptr;
    EndModal(0);
  }
}

void frStructDialog::Notify(void* source, INT32 type, void* data) {
  if (list) list->Notify(source, type, data);
}
