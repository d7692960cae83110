// The "Editor Programs" dialog over the application's editor-program list.
#include "revuriz/EditorProgramsDialog.h"

#include <cstring>

#include "core/kernel/frEvent.h"
#include "revuriz/frWidget.h"

UINT32 EditorProgramIcon(UINT32 kind) {
  switch (kind) {
    case kEditorKindDigitizer: return kBitmapEditorDigitizer;
    case kEditorKindMidi:
    case kEditorKindSound:
    case kEditorKindWave: return kBitmapEditorSound;
    case kEditorKindScript: return kBitmapEditorScript;
    case kEditorKindMaterial: return kBitmapEditorMaterial;
    case kEditorKindBehavior: return kBitmapEditorBehavior;
    default: return 0;
  }
}

BOOL EditorProgramChangeable(UINT32 kind) {
  return kind != 0 && kind != kEditorKindDigitizer && kind != kEditorKindFlow ? TRUE : FALSE;
}

EditorProgramEntry::EditorProgramEntry(EditorProgram* entry) : program(entry) {
  data = entry;
  path[0] = 0;
  if (entry) entry->GetPath(path);
}

EditorProgramTree::EditorProgramTree(frLink* parent, const frRect& bounds, INT32 windowFlags)
    : frTree(parent, bounds, windowFlags) {}

UINT32 EditorProgramTree::GetTag() { return kTagEditorProgramTree; }

BOOL EditorProgramTree::IsKindOf(UINT32 tag) { return tag == kTagEditorProgramTree || frTree::IsKindOf(tag); }

void EditorProgramTree::DrawEntry(osDevice* context, frTreeEntry* entry, const frRect& label) {
  frTree::DrawEntry(context, entry, label);
}

EditorProgramsDialog::EditorProgramsDialog(EditorProgramList* programs)
    : frDialog(kDlgEditorProgramsId, TRUE, 0), list(programs) {}

EditorProgramsDialog::~EditorProgramsDialog() { tree = nullptr; }

UINT32 EditorProgramsDialog::GetTag() { return kTagEditorProgramsDialog; }

BOOL EditorProgramsDialog::IsKindOf(UINT32 tag) { return tag == kTagEditorProgramsDialog || frDialog::IsKindOf(tag); }

void EditorProgramsDialog::OnItem(frEvent* event) { frDialog::OnItem(event); }

void EditorProgramsDialog::UpdateButtons() {}
void EditorProgramsDialog::SetProgram() {}
void EditorProgramsDialog::SetDefaultProgram() {}
void EditorProgramsDialog::StorePrograms() {}
