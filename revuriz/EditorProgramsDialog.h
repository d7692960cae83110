// EditorProgramsDialog ('EdPg'): the "Editor Programs" dialog (resource
// 171) over the application's editor-program list. Its label (item 3) gives
// its place and number to a tree with one row per entry (all but 'PBLD'):
// the kind's icon, the name and the program's file name. "Set Program..."
// (item 4) chooses a program file for the selected row, "Default program"
// (item 5) puts the kind's default on the entry at once; OK stores every
// row's program on its entry, Cancel drops what "Set Program..." chose.
#pragma once

#include "revuriz/EditorProgram.h"
#include "revuriz/frDialog.h"
#include "revuriz/frTree.h"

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
  EditorProgram* program;           // the list's entry (not owned)
  CHAR path[kEditorTextSize];       // the row's own copy of its program
};

// The program tree: draws the rows (selected rows light grey).
class EditorProgramTree : public frTree {
 public:
  EditorProgramTree(frLink* parent, const frRect& bounds, INT32 windowFlags);
  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  void DrawEntry(osDevice* context, frTreeEntry* entry, const frRect& label) override;
};

class EditorProgramsDialog : public frDialog {
 public:
  // Builds dialog 171 with the list's rows; without a list the tree is
  // empty.
  explicit EditorProgramsDialog(EditorProgramList* list);
  ~EditorProgramsDialog() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  void OnItem(frEvent* event) override;

  // The dialog's steps, also for tests.
  void UpdateButtons();
  void SetProgram();
  void SetDefaultProgram();
  void StorePrograms();

  // Fields, in order.
  EditorProgramList* list;
  EditorProgramTree* tree = nullptr;
};
