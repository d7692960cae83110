// EditorProgramsDialog ('EdPg'): the "Editor Programs" dialog (resource
// 171) over the application's editor-program list. Its label (item 3) gives
// its place and number to a tree with one row per entry (all but 'PBLD'):
// the kind's icon, the name and the program's file name. "Set Program..."
// (item 4) chooses a program file for the selected row, "Default program"
// (item 5) puts the kind's default on the entry at once; OK stores every
// row's program on its entry, Cancel drops what "Set Program..." chose.
#pragma once

#include "framework/frDialog.h"
#include "framework/frTree.h"
#include "revuriz/EditorProgram.h"

constexpr UINT32 kTagEditorProgramsDialog = MakeTag("EdPg");
constexpr UINT32 kTagEditorProgramTree = MakeTag("EdPt");
constexpr UINT32 kDlgEditorProgramsId = 171;

// Item numbers.
constexpr INT32 kEditorProgramsTreeItem = 3;
constexpr INT32 kEditorProgramsSetItem = 4;
constexpr INT32 kEditorProgramsDefaultItem = 5;

// The rows' icons by kind.
constexpr UINT32 kBitmapEditorBehavior = 604;
constexpr UINT32 kBitmapEditorDigitizer = 605;
constexpr UINT32 kBitmapEditorSound = 606;
constexpr UINT32 kBitmapEditorMaterial = 607;
constexpr UINT32 kBitmapEditorScript = 621;

// The icon of a kind's row: 605 'PDIG', 606 'bMid', 'bSnd' and 'bWav', 621
// 'bScr', 607 'bMat', 604 'bBhv'; 0 for none.
UINT32 EditorProgramIcon(UINT32 kind);
// Whether a kind's program may be changed in the dialog (not 0, 'PDIG' nor
// 'PFLO').
BOOL EditorProgramChangeable(UINT32 kind);

// A row of the tree: the list entry and the program path the dialog edits
// until OK.
class EditorProgramEntry : public frTreeEntry {
 public:
  EditorProgramEntry(EditorProgram* program);
  EditorProgram* program;      // the list's entry (not owned)
  CHAR path[kEditorTextSize];  // the row's own copy of its program
};

// The program tree: draws the rows (selected rows light grey).
class EditorProgramTree : public frTree {
 public:
  EditorProgramTree(frLink* parent, const frRect& bounds, INT32 windowFlags);
  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // The kind's icon in the icon's place (none for kinds without one).
  void DrawFolderIcon(osDevice* context, frTreeEntry* entry, const frRect& r) override;
  // A selected row filled light grey; the name (cut to 20 characters) at
  // the left, the program's file name 140 pixels further right.
  void DrawEntry(osDevice* context, frTreeEntry* entry, const frRect& label) override;
};

// The shown name is cut to this many characters; the file name column
// starts this far right of the name.
constexpr INT32 kEditorRowNameChars = 20;
constexpr INT32 kEditorRowProgramOffset = 140;
// The "Set Program..." dialog's title, cut to this many characters.
constexpr INT32 kEditorTitleChars = 79;
constexpr const CHAR* kEditorTitlePrefix = "Select an editor for ";

class EditorProgramsDialog : public frDialog {
 public:
  // Builds dialog 171 with the list's rows (every entry but 'PBLD');
  // without a list the tree is empty. Both buttons start disabled.
  explicit EditorProgramsDialog(EditorProgramList* list);
  ~EditorProgramsDialog() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  void OnItem(frEvent* event) override;

  // The dialog's steps.
  // Enables "Set Program..." and "Default program" when one row is
  // selected and its kind may be changed.
  void UpdateButtons();
  // The single selected row, when its kind may be changed; else null.
  EditorProgramEntry* ChangeableSelection();
  // "Set Program...": an open-file dialog for programs, starting from the
  // row's path; a chosen file becomes the row's path.
  void SetProgram();
  // "Default program": the kind's default on the list entry at once, and
  // the row's path from it.
  void SetDefaultProgram();
  // OK: every row's path becomes its entry's program.
  void StorePrograms();

  // Fields, in order.
  EditorProgramList* list;
  EditorProgramTree* tree = nullptr;
};
