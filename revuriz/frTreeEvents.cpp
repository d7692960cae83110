// The tree's event handling, selection, opening and drag-and-drop hooks.
// Placeholders that build; the event handling replaces them.
#include "revuriz/frTree.h"

// Keeps the selection as a flag bit on the entries themselves, with no separate list. DeselectAll
// clears the bit on each entry the selection iterator yields, and SetSelected uses it before
// marking an entry unless told to keep the others. The tree also holds pointers to single entries,
// which ForgetSubtree lets go.
INT32 frTree::HandleEvent(frEvent* event) { return frWidget::HandleEvent(event); }
BOOL frTree::OnNotify(frEvent*) { return FALSE; }
frTreeEntry* frTree::GetFirstSelected() {
  frTreeIterator it = frTreeIteratorAtRoot(this, kIterSelected);
  return it.Next();
}
void frTree::DeselectAll() {
  frTreeIterator it = frTreeIteratorAtRoot(this, kIterSelected);
  while (frTreeEntry* e = it.Next()) {
    RedrawEntry(e);
    e->flags &= ~kEntrySelected;
  }
}
void frTree::ClickEntry(frTreeHit*) {}
void frTree::SelectOnRelease(frTreeHit*) {}
void frTree::OpenEntry(frTreeEntry*) {}
void frTree::OnEntryEvent(frTreeHit*) {}
void frTree::OpenSelected() {}
void frTree::OnDrag(frTreeHit*) {}
void frTree::OnTip(frTreeHit*) {}
void frTree::OnDropDrag(frTreeHit*, void*) {}
// A drop ends with the same call as leaving the tree, so cleanup done in OnDropExit serves both.
void frTree::OnDrop(frTreeHit*, void* payload) { OnDropExit(payload); }
void frTree::OnDropExit(void*) {}
BOOL frTree::IsSelected(frTreeEntry* entry) { return entry && (entry->flags & kEntrySelected) != 0; }
// With toggle and keep both TRUE only this entry's bit flips. A null entry with keep FALSE just
// deselects.
void frTree::SetSelected(frTreeEntry* entry, BOOL toggle, BOOL keep) {
  if (!keep) DeselectAll();
  if (!entry) return;
  if (toggle)
    entry->flags ^= kEntrySelected;
  else
    entry->flags |= kEntrySelected;
  RedrawEntry(entry);
}
void frTree::SelectRange(frTreeEntry*, frTreeEntry*) {}
void frTree::OnBackgroundClick(frEvent*) {}
// Must run while top's subtree is still linked, because IsInSubtree finds its way by parent links.
// An open label edit inside it is cancelled, not committed.
void frTree::ForgetSubtree(frTreeEntry* top) {
  if (IsInSubtree(anchor, top)) anchor = nullptr;
  if (IsInSubtree(clickHit.entry, top)) clickHit = frTreeHit{};
  if (IsInSubtree(editedEntry, top)) EndLabelEdit(TRUE);
}
