// The tree control: construction, geometry, the height cache, drawing, hit
// testing, expansion and the entry operations.
#include "revuriz/frTree.h"

// Holds the entries of a tree control under a root entry that exists from construction on. Entries
// are linked by frLink, and the tree steps through them with accessors that cast those links back
// to frTreeEntry. Both constructors go through InitTree, and the destructor deletes whatever root
// is in place by then, so a derived class may put in its own. Row geometry rests on the shared
// rowHeight, which a font change resets. Iterators carry a tree, a mode, a current entry and an
// end entry.
struct frTreeEntry::HeightIndex {};

// The entry owns index_, and null is fine here. Deleting it needs the complete HeightIndex type,
// so this destructor must stand after that definition.
frTreeEntry::~frTreeEntry() { delete index_; }
UINT32 frTreeEntry::GetTag() { return kTagTent; }
BOOL frTreeEntry::IsKindOf(UINT32 tag) { return tag == kTagTent || frLink::IsKindOf(tag); }
frLink* frTreeEntry::LinkFirst(frLink* parent) { return frLink::LinkFirst(parent); }
frLink* frTreeEntry::LinkLast(frLink* parent) { return frLink::LinkLast(parent); }
frLink* frTreeEntry::LinkAfter(frLink* sibling) { return frLink::LinkAfter(sibling); }
frLink* frTreeEntry::Unlink() { return frLink::Unlink(); }
// Compares data only: two different entries with the same data are equal, including two whose data
// is null. A null other is unequal.
BOOL frTreeEntry::Equals(frTreeEntry* other) { return other && other->data == data; }
// The cast is unchecked here and in the three accessors that follow, so only frTreeEntry objects
// may be linked into a tree. A missing link stays null through the cast.
frTreeEntry* frTreeEntry::ParentEntry() const { return static_cast<frTreeEntry*>(Parent()); }
frTreeEntry* frTreeEntry::FirstChildEntry() const { return static_cast<frTreeEntry*>(FirstChild()); }
frTreeEntry* frTreeEntry::NextEntry() const { return static_cast<frTreeEntry*>(Next()); }
frTreeEntry* frTreeEntry::PrevEntry() const { return static_cast<frTreeEntry*>(Prev()); }
void frTreeEntry::CacheMarkDirty(BOOL, BOOL) {}
void frTreeEntry::CacheLinked(frLink*) {}
void frTreeEntry::CacheUnlinking() {}

frTree::frTree(frLink* parent, const frRect& bounds, INT32 windowFlags) : frWidget(parent, bounds, windowFlags) {
  InitTree();
}
frTree::frTree(frLink* parent) : frWidget(parent) { InitTree(); }
// Runs inside the constructor, so a derived constructor already finds a root that it can replace,
// as frPropList does.
void frTree::InitTree() { root = new frTreeEntry(); }
// Deletes the chain that starts at the root, so pointers to its entries must not outlive the tree.
frTree::~frTree() { frLink::DeleteChain(root); }
frTree* frTreeInWindow(frLink* parent) { return new frTree(parent); }
UINT32 frTree::GetTag() { return kTagTree; }
BOOL frTree::IsKindOf(UINT32 tag) { return tag == kTagTree || frWidget::IsKindOf(tag); }
void frTree::Draw() {}
// The measures of the old font are cleared before the base method runs, so nothing called from
// there can lay out rows with them. Until rowHeight is set again, GetRowHeight answers 0.
void frTree::SetFont(osDevice* context, UINT32 face, UINT32 style, INT32 points) {
  rowHeight = 0;
  fontDescent = 0;
  frWidget::SetFont(context, face, style, points);
}
INT32 frTree::GetLabelWidth(osDevice*, frTreeEntry*) { return 0; }
// The right edge serves as the width, which relies on the local rectangle starting at 0;
// GetClientHeight uses the bottom in the same way.
INT32 frTree::GetClientWidth() { return GetLocalRect().right; }
// An entry is one row high. GetRowHeight looks at neither the context nor the entry, so rows share
// a single height.
INT32 frTree::GetEntryHeight(osDevice* context, frTreeEntry* entry) { return GetRowHeight(context, entry); }
INT32 frTree::GetRowHeight(osDevice*, frTreeEntry*) { return rowHeight; }
void frTree::DrawExpandBox(osDevice*, frTreeEntry*, const frRect&) {}
void frTree::DrawFolderIcon(osDevice*, frTreeEntry*, const frRect&) {}
void frTree::DrawEntry(osDevice*, frTreeEntry*, const frRect&) {}
// Accepts the hit and marks no finer part. The hit must not be null.
BOOL frTree::RefineHit(osDevice*, frTreeHit* hit) {
  hit->subPart = 0;
  return TRUE;
}
const CHAR* frTree::GetLabelText(frTreeEntry*) { return nullptr; }
void frTree::ToggleExpand(frTreeEntry*) {}
void frTree::RedrawEntry(frTreeEntry*) {}
void frTree::RedrawFrom(frTreeEntry*) {}
void frTree::RedrawSelected() {}
void frTree::RedrawSubtree(frTreeEntry*) {}
void frTree::EnsureVisible(frTreeEntry*) {}
void frTree::DetachAll() {}
void frTree::RestoreExpansion(frTreeEntry*) {}
void frTree::InsertFirst(frTreeEntry*, frTreeEntry*) {}
void frTree::Append(frTreeEntry*, frTreeEntry*) {}
void frTree::InsertAfter(frTreeEntry*, frTreeEntry*) {}
void frTree::DeleteEntry(frTreeEntry*) {}
void frTree::Clear() {}
frTreeEntry* frTree::FindByData(void*) { return nullptr; }
frTreeEntry* frTree::Find(frTreeEntry*) { return nullptr; }
void frTree::ClearFlags(frTreeEntry*, INT32) {}
void frTree::SetFlags(frTreeEntry*, INT32) {}
void frTree::ExpandBelow(frTreeEntry*) {}
INT32 frTree::CountSelected() { return 0; }
frTreeEntry* frTree::GetSingleSelection() { return nullptr; }
BOOL frTree::GetEntryRect(frTreeEntry*, frRect*) { return FALSE; }
void frTree::GetLabelOffset(frTreeEntry*, frRect*) {}
INT32 frTree::GetContentWidth() { return 0; }
// Writes only entry and part, so a reused frTreeHit does not keep its old entry; its other fields
// stay as the caller left them.
void frTree::HitTest(frTreeHit* hit) { hit->entry = nullptr; hit->part = kHitNone; }
INT32 frTree::GetIndent(frTreeEntry*) { return 0; }
INT32 frTree::GetDrawnLabelOffset(frTreeEntry*) { return 0; }
INT32 frTree::GetContentHeight() { return 0; }
INT32 frTree::GetClientHeight() { return GetLocalRect().bottom; }
BOOL frTree::ScrollTo(INT32) { return FALSE; }
INT32 frTree::GetMaxScroll() { return 0; }
frTreeEntry* frTree::NextShown(frTreeEntry*) { return nullptr; }
frTreeEntry* frTree::PreviousShown(frTreeEntry*) { return nullptr; }
BOOL frTree::IsShown(frTreeEntry*) { return FALSE; }
frTreeEntry* frTree::EntryAtY(INT32, INT32*) { return nullptr; }
// Climbs the parent links from entry, so the cost is the depth and not the size of the subtree. An
// entry lies in its own subtree, and null on either side answers FALSE. With A above B above C,
// asking for C in A visits C, B, A and answers TRUE; asking for A in C runs off the root and
// answers FALSE.
BOOL frTree::IsInSubtree(frTreeEntry* entry, frTreeEntry* top) {
  for (frTreeEntry* e = entry; e && top; e = e->ParentEntry())
    if (e == top) return TRUE;
  return FALSE;
}

// Without an explicit end, the end entry is the start's parent; a null start leaves both end and
// current null.
frTreeIterator::frTreeIterator(frTree* t, frTreeEntry* start, INT32 m)
    : tree(t), mode(m), end(start ? start->ParentEntry() : nullptr), current(start) {}
frTreeIterator::frTreeIterator(frTree* t, frTreeEntry* e, frTreeEntry* start, INT32 m)
    : tree(t), mode(m), end(e), current(start) {}
frTreeEntry* frTreeIterator::Next() { return nullptr; }
frTreeEntry* frTreeIterator::Previous() { return nullptr; }
frTreeEntry* frTreeIterator::Forward(frTreeEntry*) const { return nullptr; }
frTreeEntry* frTreeIterator::Backward(frTreeEntry*) const { return nullptr; }
BOOL frTreeIterator::Accepts(frTreeEntry*) const { return TRUE; }
// The root is both start and end here, whereas the shorter constructor would take the root's
// parent as the end. A null tree gives an iterator with null entries.
frTreeIterator frTreeIteratorAtRoot(frTree* tree, INT32 mode) {
  frTreeEntry* r = tree ? tree->root : nullptr;
  return frTreeIterator(tree, r, r, mode);
}
