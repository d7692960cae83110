// What the property list's rows do when they are clicked, opened or
// dropped on: the in-place editor over the value column, the choice menus
// of truth values and enumerations, the insert and remove buttons of
// dynamic arrays, tips and the drop highlight.
#include <cstring>
#include <memory>
#include <string>

#include "authoring/undo/PropCommands.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/exSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "frame/frPopupMenu.h"
#include "framework/frApp.h"
#include "framework/frEdit.h"
#include "framework/frPropList.h"
#include "framework/frTip.h"
#include "framework/osPlatformWindow.h"
#include "script/TypeModel.h"
#include "script/typed/trTyped.h"

namespace propListEvents {

osSupSvc* PropListSupport() {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  return host ? host->GetOsSup() : nullptr;
}

// The secondary mouse button's press carries the command modifier.
bool PropSecondaryButton(const frEvent& event) { return (event.modifiers & M_COMMAND & ~K_MODIFIER) != 0; }

// The value column of a row: its rectangle from the middle on.
frRect PropValueColumn(frRect row) {
  row.left = row.right / 2;
  return row;
}

}  // namespace propListEvents

using namespace propListEvents;

// ---------------------------------------------------------------------------
// The list

void frPropList::ClickEntry(frTreeHit* hit) {
  frTree::ClickEntry(hit);
  if (hit && hit->entry && hit->entry->IsKindOf(kTagFrpe) && hit->part != kHitBox)
    static_cast<frPropEntry*>(hit->entry)->OnClick(this, hit);
}

void frPropList::OpenEntry(frTreeEntry* entry) {
  if (!entry || !entry->IsKindOf(kTagFrpe)) return;
  auto* row = static_cast<frPropEntry*>(entry);
  // A double click's first click opened the row's inline editor: it gives
  // way to the field's own editor (text window, file dialog, colour or
  // structure editor); a field without one gets the inline editor again.
  if (labelEdit && editedEntry == row) EndLabelEdit(TRUE);
  if (row->EditValue(IsInModalDialog())) return;
  if (row->HasChildren() || !row->symbol) return;
  const CHAR* text = row->FormatValue(TRUE);
  if (!text) return;
  const std::string copy = text;
  frRect r{};
  if (!GetEntryRect(row, &r)) return;
  EditLabel(row, PropValueColumn(r), copy.c_str());
}

void frPropList::OnEntryEvent(frTreeHit* hit) {
  if (hit && hit->entry && hit->part == kHitRow) {
    OpenEntry(hit->entry);
    return;
  }
  frTree::OnEntryEvent(hit);
}

void frPropList::OpenSelected() {
  std::vector<frTreeEntry*> selected;
  frTreeIterator it = frTreeIteratorAtRoot(this, kIterSelected);
  while (frTreeEntry* e = it.Next()) selected.push_back(e);
  for (frTreeEntry* e : selected) OpenEntry(e);
}

BOOL frPropList::EndLabelEdit(BOOL cancel) {
  std::unique_ptr<CHAR[]> copied;
  frEdit* edit = labelEdit;
  if (edit && !edit->IsDying()) {
    if (!cancel) {
      const INT32 length = std::max<INT32>(0, edit->GetTextLength());
      copied.reset(new CHAR[static_cast<size_t>(length) + 1]);
      edit->GetText(copied.get(), length + 1);
      copied[length] = 0;
    }
    // Forgotten first: the focus leaving the edit as it goes must not end
    // the edit a second time.
    labelEdit = nullptr;
    edit->Destroy(1);
    Activate();
  }
  frTreeEntry* entry = editedEntry;
  editedEntry = nullptr;
  if (copied && entry && entry->IsKindOf(kTagFrpe)) {
    // The edit is gone before the value is stored; an error of the store
    // goes on to the caller with the text freed.
    static_cast<frPropEntry*>(entry)->SetValueFromText(copied.get());
  }
  return TRUE;
}

void frPropList::OnTip(frTreeHit* hit) {
  if (hit && hit->entry && hit->entry->IsKindOf(kTagFrpe))
    static_cast<frPropEntry*>(hit->entry)->ShowTip(this, hit);
}

void frPropList::OnDropDrag(frTreeHit* hit, void* drag) {
  frPropEntry* target = dropTarget;
  if (hit && hit->entry && hit->entry->IsKindOf(kTagFrpe)) {
    auto* row = static_cast<frPropEntry*>(hit->entry);
    target = row->AcceptsDrop(drag) ? row : nullptr;
  }
  if (target != dropTarget) {
    if (dropTarget) ToggleDropHighlight();
    dropTarget = target;
    if (dropTarget) ToggleDropHighlight();
  }
  if (osSupSvc* sup = PropListSupport())
    sup->Ops()->SetCursorShape(sup, dropTarget ? kCursorDrop : kCursorArrow);
}

void frPropList::OnDrop(frTreeHit* hit, void* drag) {
  frPropEntry* target = dropTarget;
  frTree::OnDrop(hit, drag);
  if (target) target->Drop(this, drag, hit ? &hit->event : nullptr);
}

void frPropList::OnDropExit(void*) {
  if (dropTarget) ToggleDropHighlight();
  dropTarget = nullptr;
}

// ---------------------------------------------------------------------------
// The rows

void frPropEntry::OnClick(frPropList* list, frTreeHit* hit) {
  if (readOnly || !symbol || !hit) return;
  SymTok valueType = GetValueType();
  if (SymTok e = valueType ? FindEnumType(typeModel, valueType) : 0) valueType = e;
  const UINT32 kind = GetKind(TRUE);
  if (hit->subPart == kPropPartInsert || hit->subPart == kPropPartRemove) {
    ChangeElements(hit->subPart);
    return;
  }
  if (hit->subPart != kPropPartValue || hit->part != kHitRow) return;
  switch (kind) {
    case symBOOLEAN:
    case symENUM:
      if (ShowChoiceMenu(list, hit->point, valueType, kind)) list->Refresh();
      return;
    case symINT32:
      if (IsObjRef()) {
        if (PropSecondaryButton(hit->event)) ShowChoiceMenu(list, hit->point, valueType, kind);
        return;
      }
      break;
    case symARRAY: {
      const SymTok element = typeModel->GetElementType(valueType);
      if (!element || typeModel->GetSize(element) != 1) return;
      break;
    }
    case symSTRUCT:
    case symCLASS:
    case kPropKindDynArray:
    case symVOID:
      return;
    default:
      break;
  }
  const CHAR* text = FormatValue(TRUE);
  if (!text) return;
  const std::string copy = text;
  list->EditLabel(this, PropValueColumn(hit->row), copy.c_str());
}

BOOL frPropEntry::ShowChoiceMenu(frPropList* list, frPoint point, SymTok valueType, UINT32 kind) {
  frApp* app = frApp::Current();
  osPlatformWindow* record = list ? list->platformWindow : nullptr;
  const UINT32 owner = record ? static_cast<UINT32>(record->vtbl->GetNativeWindow(record)) : 0;
  const frPoint at = list ? list->ContentToWindow(point) : point;
  const UINT32 size = typeModel->GetSize(GetValueType());
  const UINT32 v = GetValuePtr() ? LoadUintBySize(GetValuePtr(), size) : 0;
  frPopupMenu menu(app ? app->GetHost() : nullptr, owner, 0, 0);
  INT32 highlighted = -1;
  BOOL flagsEnum = FALSE;
  if (kind == symBOOLEAN) {
    menu.AddItem("Yes", 1);
    menu.AddItem("No", 0);
    highlighted = v != 0 ? 0 : 1;
  } else if (kind == symINT32) {
    BuildReferenceMenu(&menu);
  } else if (kind == symENUM) {
    const SymTok record =
        typeModel->GetTag(valueType) == scTagEnum ? valueType : typeModel->GetCompoundSymbol(valueType);
    flagsEnum = typeModel->GetAttributeBool(valueType, "aFlags");
    for (SymTok e = typeModel->GetFirstChild(record); e; e = typeModel->GetNextSibling(e)) {
      if (typeModel->GetTag(e) != scTagEnumField || !ShouldShow(e, kPropShowNormal)) continue;
      CHAR text[kPropTextBytes];
      if (!typeModel->GetAttributeText(e, "uiName", text, sizeof text) || !text[0]) {
        SymRecord* r = typeModel->GetSymbol(e);
        text[0] = 0;
        if (r) typeModel->GetNameText(r->name, text, sizeof text);
      }
      const UINT32 value = static_cast<UINT32>(typeModel->GetEnumFieldValue(e));
      const INT32 position = menu.AddItem(text, value);
      if (flagsEnum && (value & v) != 0) menu.CheckItem(position, TRUE);
      if (!flagsEnum && value == v) highlighted = position;
    }
  }
  INT32 chosen = -1;
  exTRY {
    chosen = menu.GetCount() > 0 ? menu.Track(at.x, at.y, highlighted) : -1;
    exPopTry(FALSE);
  }
  exCATCH {
    menu.Destroy();
    exPopTry(TRUE);
  }
  exEND
  const UINT32 data = chosen >= 0 ? menu.GetItemData(chosen) : 0;
  menu.Destroy();
  if (chosen < 0) return FALSE;
  if (kind == symINT32) {
    ApplyReferenceChoice(chosen, data);
    return TRUE;
  }
  moPropId id;
  BuildPropId(&id);
  id.size = size;
  id.type = moptSimple;
  UINT32 stored = kind == symBOOLEAN ? (chosen == 0 ? 1u : 0u) : (flagsEnum ? v ^ data : data);
  UINT8 buffer[4] = {};
  StoreUintBySize(buffer, size, stored);
  if (editTarget && size <= sizeof buffer)
    editTarget->Ops()->UISetProp(editTarget, &id, buffer, frUpdPropChanged);
  return TRUE;
}

void frPropEntry::ChangeElements(INT32 part) {
  frPropEntry* arrayRow = nullptr;
  INT32 position = 0;
  BOOL insert = part == kPropPartInsert;
  frPropEntry* parent = ParentRow();
  if (parent && parent->symbol && parent->IsDynArrayRow()) {
    arrayRow = parent;
    position = elementIndex;
  } else if (IsDynArrayRow()) {
    arrayRow = this;
    position = 0;
    insert = TRUE;
  } else {
    return;
  }
  const SymTok element = FindArrayElementType(
      typeModel, nullptr,
      arrayRow->elementIndex < 0 ? typeModel->GetDeclaredType(arrayRow->symbol) : arrayRow->symbol);
  moPropId id{};
  id.handle = arrayRow->dataBlock;
  id.arrayOffset = arrayRow->offset;
  id.offset = 0;
  id.size = element ? typeModel->GetSize(element) : 0;
  id.index = position + (insert ? 1 : 0);
  id.type = moptSimple;
  // An element of no size cannot be made.
  if (id.size == 0 || !editTarget) return;
  frObject::ApplyEdit(editTarget, UndoCommandPtr(new ArrayElementsCommand(editTarget, &id, insert)));
}

void frPropEntry::ShowTip(frPropList* list, frTreeHit* hit) {
  if (!list || !hit) return;
  CHAR text[kPropTextBytes] = {};
  if (hit->subPart == kPropPartValue) {
    if (!valueClipped) return;
    const CHAR* value = FormatValue(FALSE);
    if (!value || !value[0]) return;
    std::strncpy(text, value, sizeof text - 1);
  } else if (!symbol || !typeModel->GetAttributeText(AttributeHolder(), "uiDesc", text, sizeof text) ||
             !text[0]) {
    return;
  }
  new frTip(list, text, list->ContentToWindow(hit->point), TRUE);
}
