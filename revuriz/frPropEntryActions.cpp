// The reference menu, the field editors and drops of property rows. Until
// the editing actions come, a row offers no reference menu, opens no editor
// of its own and refuses every drop.
#include "revuriz/frPropList.h"

void frPropEntry::BuildReferenceMenu(frPopupMenu*) {}
void frPropEntry::ApplyReferenceChoice(INT32, UINT32) {}
BOOL frPropEntry::EditValue(BOOL) { return FALSE; }
BOOL frPropEntry::AcceptsDrop(void*) { return FALSE; }
void frPropEntry::Drop(frPropList*, void*, frEvent*) {}
