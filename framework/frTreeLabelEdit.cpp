// The tree's in-place label editing: an frEdit child over the label, Tab
// and Shift+Tab moving it to the next and previous editable labels, and the
// edit's focus notice ending it.
#include <string>

#include "framework/frApp.h"
#include "framework/frEdit.h"
#include "framework/frTree.h"
#include "framework/osWinSvc.h"

namespace {

// The label edit's font when the tree has none of its own: Arial, 9 points.
constexpr INT32 kLabelEditFace = 1;
constexpr INT32 kLabelEditPoints = 9;

// The edit grows past the label by these many pixels.
constexpr INT32 kLabelEditGrowLeft = 4;
constexpr INT32 kLabelEditGrow = 3;  // up, right and down

}  // namespace

void frTree::EditLabel(frTreeEntry* entry, const frRect& r, const CHAR* text) {
  if (!entry) return;
  // One edit at a time: an open one ends first, committing.
  if (labelEdit && !EndLabelEdit(FALSE)) return;
  editRect = r;
  frRect e{r.left - kLabelEditGrowLeft, r.top - kLabelEditGrow, r.right + kLabelEditGrow,
           r.bottom + kLabelEditGrow};
  const INT32 clientWidth = GetClientWidth();
  if (e.right > clientWidth) e.right = clientWidth;
  if (GetContentHeight() > GetClientHeight()) {
    frApp* app = frApp::Current();
    osWinSvcFull* svc = app ? app->GetService() : nullptr;
    INT32 barWidth = 0, barHeight = 0;
    if (svc) svc->Ops()->GetScrollBarSizes(svc, &barWidth, &barHeight);
    if (e.right > clientWidth - barWidth) e.right = clientWidth - barWidth;
  }
  if (e.right < e.left) return;
  // The rectangle is in content coordinates; the edit is placed in the
  // tree's own.
  const frPoint scroll = ScrollOffset();
  const frRect placed{e.left - scroll.x, e.top - scroll.y, e.right - scroll.x, e.bottom - scroll.y};
  auto* edit = new frEdit(this, placed, 0, text ? text : "");
  if (drawAttrs & kDrawAttrFont)
    edit->SetFont(static_cast<INT32>(fontFace), static_cast<INT32>(fontStyle), fontPoints);
  else
    edit->SetFont(kLabelEditFace, 0, kLabelEditPoints);
  labelEdit = edit;
  editedEntry = entry;
  edit->Activate();
}

BOOL frTree::EndLabelEdit(BOOL) {
  frEdit* edit = labelEdit;
  if (edit && !edit->IsDying()) {
    // Forgotten first: the focus leaving the edit as it goes must not end
    // the edit a second time.
    labelEdit = nullptr;
    edit->Destroy(1);
    Activate();
  }
  labelEdit = nullptr;
  editedEntry = nullptr;
  return TRUE;
}

// Moves the edit to the next (forwards) or previous shown entry with an
// editable label, over its row between the remembered left and right edges.
static void TreeMoveLabelEdit(frTree* tree, bool forwards) {
  frTreeEntry* from = tree->editedEntry;
  if (!from) return;
  const bool rootHidden = (tree->treeFlags & kTreeShowRoot) == 0;
  frTreeEntry* to = from;
  const CHAR* label = nullptr;
  for (;;) {
    to = forwards ? tree->NextShown(to) : tree->PreviousShown(to);
    if (!to || (to == tree->root && rootHidden)) return;
    if ((label = tree->GetLabelText(to)) != nullptr) break;
  }
  const std::string text = label;
  const frRect remembered = tree->editRect;
  if (!tree->EndLabelEdit(FALSE)) return;
  if (forwards) tree->EnsureVisible(to);
  frRect row{};
  if (!tree->GetEntryRect(to, &row)) return;
  row.left = remembered.left;
  row.right = remembered.right;
  tree->EditLabel(to, row, text.c_str());
  if (!forwards) tree->EnsureVisible(to);
}

void frTree::EditPreviousLabel() { TreeMoveLabelEdit(this, false); }

void frTree::EditNextLabel() { TreeMoveLabelEdit(this, true); }

BOOL frTree::OnNotify(frEvent* event) {
  if (!event || !labelEdit || FromLowWord<frWindow>(event->value) != labelEdit) return FALSE;
  frEdit* edit = labelEdit;
  // The edit lost the focus: the edit ends, committing; when that fails and
  // the focus went elsewhere than the tree, it ends cancelled.
  if (edit->changeKind == kEditChangeFinished) {
    frWindow* to = edit->nextFocus;
    if (!EndLabelEdit(FALSE) && to != this) EndLabelEdit(TRUE);
  }
  return TRUE;
}
