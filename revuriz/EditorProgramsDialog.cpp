// The "Editor Programs" dialog over the application's editor-program list.
#include "revuriz/EditorProgramsDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/kernel/frEvent.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/render/GdiDrawDevice.h"
#include "framework/frApp.h"
#include "framework/frWidget.h"

namespace {

// Shows an editor-program list as tree rows, each holding its own copy of a program path that the
// user edits before it reaches the list. The constructor puts the tree where a label stood and
// fills it; a selection event then switches the two buttons on or off. Choosing a program changes
// the row's copy, and OK writes the copies back through StorePrograms. Restoring a default writes
// to the list entry at once, so Cancel does not undo it.
constexpr ctColor kEditorRowSelectedFill{0xC0, 0xC0, 0xC0, 0xC0};
// The tree: its defaults with icons drawn and one row selected at a time.
constexpr INT32 kEditorTreeFlags = (kTreeDefaultFlags | kTreeIcons) & ~kTreeMultiSelect;
constexpr UINT32 kEditorProgramType = StdFileType(".exe");

// The file name part of a path: after its last separator.
const CHAR* EditorFileNamePart(const CHAR* path) {
  // Starting at the path itself makes a name without separators come back whole, and a path ending
  // in one gives an empty string. C:\Tools\edit.exe gives edit.exe. The result points into path.
  const CHAR* name = path;
  for (const CHAR* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

}  // namespace

UINT32 EditorProgramIcon(UINT32 kind) {
  switch (kind) {
    case kEditorKindDigitizer:
      return kBitmapEditorDigitizer;
    case kEditorKindMidi:
    case kEditorKindSound:
    case kEditorKindWave:
      return kBitmapEditorSound;
    case kEditorKindScript:
      return kBitmapEditorScript;
    case kEditorKindMaterial:
      return kBitmapEditorMaterial;
    case kEditorKindBehavior:
      return kBitmapEditorBehavior;
    default:
      return 0;
  }
}

BOOL EditorProgramChangeable(UINT32 kind) {
  return kind != 0 && kind != kEditorKindDigitizer && kind != kEditorKindFlow ? TRUE : FALSE;
}

EditorProgramEntry::EditorProgramEntry(EditorProgram* entry) : program(entry) {
  data = entry;
  // A null entry still leaves a terminated string for DrawEntry to read.
  path[0] = 0;
  if (entry) entry->GetPath(path);
}

EditorProgramTree::EditorProgramTree(frLink* parent, const frRect& bounds, INT32 windowFlags)
    : frTree(parent, bounds, windowFlags) {
  treeFlags = kEditorTreeFlags;
}

UINT32 EditorProgramTree::GetTag() { return kTagEditorProgramTree; }

BOOL EditorProgramTree::IsKindOf(UINT32 tag) { return tag == kTagEditorProgramTree || frTree::IsKindOf(tag); }

void EditorProgramTree::DrawFolderIcon(osDevice* context, frTreeEntry* entry, const frRect& r) {
  // The static cast below holds for the rows the dialog appends; the root is not one of them and
  // is turned away first.
  if (!context || !entry || entry == root) return;
  auto* row = static_cast<EditorProgramEntry*>(entry);
  const UINT32 icon = row->program ? EditorProgramIcon(row->program->kind) : 0;
  if (!icon) return;
  INT32 b[4];
  frRectToInts(r, b);
  context->vtbl->DrawPicture(context, icon, b, 0);
}

void EditorProgramTree::DrawEntry(osDevice* context, frTreeEntry* entry, const frRect& label) {
  if (!context || !entry || entry == root) return;
  auto* row = static_cast<EditorProgramEntry*>(entry);
  if (IsSelected(entry)) {
    // The device's fill takes in the right and bottom edges.
    const INT32 r[4] = {label.left, label.top, label.right - 1, label.bottom - 1};
    context->vtbl->PaintRect(context, r, &kEditorRowSelectedFill);
  }
  const INT32 baseline = label.bottom - fontDescent;
  // GetName cuts to the buffer, so 20 characters and the terminator fit.
  CHAR name[kEditorRowNameChars + 1] = "";
  if (row->program) row->program->GetName(name, sizeof name);
  context->vtbl->MoveTo(context, label.left, baseline);
  context->vtbl->TextOut(context, name, static_cast<INT32>(std::strlen(name)));
  // Taken from the row's copy, so a program chosen but not yet stored is already shown.
  const CHAR* file = EditorFileNamePart(row->path);
  context->vtbl->MoveTo(context, label.left + kEditorRowProgramOffset, baseline);
  context->vtbl->TextOut(context, file, static_cast<INT32>(std::strlen(file)));
}

EditorProgramsDialog::EditorProgramsDialog(EditorProgramList* programs)
    : frDialog(kDlgEditorProgramsId, TRUE, 0), list(programs) {
  // The label gives the tree its place and item number.
  frWindow* label = FindChild(kEditorProgramsTreeItem);
  if (!label) return;
  // The bounds are copied before Destroy takes the label away.
  const frRect r = label->GetBounds();
  label->Destroy(1);
  tree = new EditorProgramTree(this, r, kWinVScroll);
  // With the label's number, the tree's events reach the tree case in OnItem.
  tree->SetId(kEditorProgramsTreeItem);
  if (list) {
    for (EditorProgram* e : list->entries) {
      if (e->kind == kEditorKindBuild) continue;
      tree->Append(new EditorProgramEntry(e), tree->Root());
    }
  }
  // No row has been chosen yet; UpdateButtons enables them once a changeable one is.
  for (INT32 item : {kEditorProgramsSetItem, kEditorProgramsDefaultItem})
    if (frWindow* button = FindChild(item)) button->Enable(FALSE);
}

// The tree goes with the window's children.
EditorProgramsDialog::~EditorProgramsDialog() { tree = nullptr; }

UINT32 EditorProgramsDialog::GetTag() { return kTagEditorProgramsDialog; }

BOOL EditorProgramsDialog::IsKindOf(UINT32 tag) {
  return tag == kTagEditorProgramsDialog || frDialog::IsKindOf(tag);
}

void EditorProgramsDialog::OnItem(frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
  if (!sender || !sender->IsKindOf(kTagWidg)) return;
  auto* control = static_cast<frWidget*>(sender);
  switch (control->GetId()) {
    case kEditorProgramsTreeItem:
      UpdateButtons();
      return;
    case kEditorProgramsSetItem:
      SetProgram();
      return;
    case kEditorProgramsDefaultItem:
      SetDefaultProgram();
      return;
    default:
      break;
  }
  // The rows are stored before the modal loop ends, so the caller finds the list up to date when
  // the dialog returns.
  if (control->GetControlFlags() & kWidgetOk) {
    StorePrograms();
    EndModal(1);
  } else if (control->GetControlFlags() & kWidgetCancel) {
    EndModal(0);
  }
}

EditorProgramEntry* EditorProgramsDialog::ChangeableSelection() {
  if (!tree) return nullptr;
  frTreeEntry* selected = tree->GetSingleSelection();
  // The root carries no program and is not an EditorProgramEntry, so it counts as no selection.
  if (!selected || selected == tree->Root()) return nullptr;
  auto* row = static_cast<EditorProgramEntry*>(selected);
  return row->program && EditorProgramChangeable(row->program->kind) ? row : nullptr;
}

void EditorProgramsDialog::UpdateButtons() {
  const BOOL on = ChangeableSelection() ? TRUE : FALSE;
  for (INT32 item : {kEditorProgramsSetItem, kEditorProgramsDefaultItem})
    if (frWindow* button = FindChild(item)) button->Enable(on);
}

void EditorProgramsDialog::SetProgram() {
  EditorProgramEntry* row = ChangeableSelection();
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  spStdFile* files = host ? host->GetStdFile() : nullptr;
  if (!row || !files) return;
  CHAR title[kEditorTitleChars + 1];
  // The prefix takes 21 of the 79 characters, so a name longer than 58 is cut.
  std::snprintf(title, sizeof title, "%s%s", kEditorTitlePrefix, row->program->name);
  spStdFileResult chosen{};
  const UINT32 types[1] = {kEditorProgramType};
  // A false answer leaves the row's path as it was.
  if (!files->Ops()->OpenFile(files, 1, types, title, row->path, &chosen, this)) return;
  std::snprintf(row->path, sizeof row->path, "%s", chosen.path);
  tree->RedrawEntry(row);
}

void EditorProgramsDialog::SetDefaultProgram() {
  EditorProgramEntry* row = ChangeableSelection();
  if (!row || !list) return;
  list->SetDefault(row->program->kind);
  // Without this copy the row would keep its old path and OK would write it over the default just
  // set.
  row->program->GetPath(row->path);
  tree->RedrawEntry(row);
}

void EditorProgramsDialog::StorePrograms() {
  if (!tree) return;
  // The rows hang directly below the root, so one level of siblings covers them; 'PBLD' entries
  // have no row and keep their program.
  for (frTreeEntry* e = tree->Root()->FirstChildEntry(); e; e = e->NextEntry()) {
    auto* row = static_cast<EditorProgramEntry*>(e);
    if (row->program) row->program->SetPath(row->path);
  }
}
