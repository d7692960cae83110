// The tree's in-place label editing. Placeholders that build; the label
// editing replaces them.
#include "revuriz/frTree.h"

void frTree::EditLabel(frTreeEntry*, const frRect&, const CHAR*) {}
BOOL frTree::EndLabelEdit(BOOL) {
  editedEntry = nullptr;
  return TRUE;
}
void frTree::EditPreviousLabel() {}
void frTree::EditNextLabel() {}
