// frTree ('Tree'): the framework's outline control. A scrolling,
// self-drawn list of frTreeEntry rows arranged as a tree, with optional
// connecting lines, expand boxes and folder icons, single or multiple
// selection, keyboard moves, in-place label editing and drag-and-drop
// hooks. The tree draws only the structure; what a row shows comes from
// subclasses through DrawEntry, GetEntryHeight, GetLabelWidth and
// RefineHit.
//
// Row-height cache (the contract subclasses rely on):
// Every entry keeps the height of its shown subtree (its own row plus the
// rows of its expanded descendants) and, per parent, a summed index of its
// children's heights, so that Draw, HitTest, GetEntryRect, EnsureVisible,
// the key moves and the content height reach a row by descending the
// index: cost per visible row plus depth, not per entry. The cache is
// dropped (wholly or along the changed entry's ancestors) by every
// operation that can change rows: linking and unlinking entries (the
// entry's own link operations report it, so frLink's LinkFirst, LinkLast,
// LinkAfter, Unlink and deleting an entry are all seen), InsertFirst,
// Append, InsertAfter, DeleteEntry, Clear, ToggleExpand, ExpandBelow,
// SetFlags and ClearFlags, SetFont, DetachAll, RestoreExpansion and the
// update counter turning positive again. A subclass whose row height
// changes for a reason of its own (more field lines, another font) says so
// with RedrawEntry (that row), RedrawSubtree (the entry and everything
// below it) or RedrawFrom (the entry and its children): each re-measures
// what it names. An entry's expanded flag set or cleared by hand must be
// followed by RedrawSubtree or RedrawFrom of that entry.
//
// Drawing coordinates: the drawing context draws in content coordinates
// less a band, a multiple of 16384 pixels at or above the view's top (0
// while the view's top is above 16384), so that no coordinate handed to
// the device leaves 16 bits however tall the tree. DrawEntry,
// DrawExpandBox and DrawFolderIcon get their rectangles in the context's
// coordinates; everything else (GetEntryRect, hit records, RedrawEntry)
// speaks content coordinates.
#pragma once

#include <vector>

#include "core/kernel/frEvent.h"
#include "framework/frLink.h"
#include "framework/frWidget.h"

class frEdit;
class frTree;
struct osDevice;

constexpr UINT32 kTagTent = MakeTag("Tent");  // frTreeEntry
constexpr UINT32 kTagTree = MakeTag("Tree");  // frTree

// Entry flags.
constexpr INT32 kEntryExpanded = 0x1;
constexpr INT32 kEntrySelected = 0x2;
constexpr INT32 kEntryExpandable = 0x4;  // shows an expand box even without children

// Tree flags.
constexpr INT32 kTreeShowRoot = 0x1;         // the root entry is a row of its own
constexpr INT32 kTreeIcons = 0x2;            // folder icons
constexpr INT32 kTreeLines = 0x4;            // connecting lines
constexpr INT32 kTreeBoxes = 0x8;            // expand boxes
constexpr INT32 kTreeBoxesAtLeft = 0x10;     // boxes at the left edge, not at the indent
constexpr INT32 kTreeNotifyClick = 0x20;     // NotifyOwner after a click selected
constexpr INT32 kTreeNotifyDouble = 0x40;    // NotifyOwner on a double click
constexpr INT32 kTreeMultiSelect = 0x80;     // Ctrl and Shift clicks
constexpr INT32 kTreeNoMultiSelect = 0x100;  // overrides kTreeMultiSelect
constexpr INT32 kTreeSubclassFlag = 0x200;   // not read by the tree
constexpr INT32 kTreePlainRoot = 0x400;      // the root gets neither box nor icon
constexpr INT32 kTreeReturnOpens = 0x80000;  // Return opens the selected entries
constexpr INT32 kTreeDefaultFlags = 0x800A0;

// Hit parts.
constexpr INT32 kHitNone = 0;
constexpr INT32 kHitBox = 1;
constexpr INT32 kHitIcon = 2;
constexpr INT32 kHitRow = 3;

// Bitmaps: folder closed and open (16 x 16), box expanded and collapsed
// (9 x 9).
constexpr UINT32 kBitmapFolderClosed = 164;
constexpr UINT32 kBitmapFolderOpen = 165;
constexpr UINT32 kBitmapBoxExpanded = 166;
constexpr UINT32 kBitmapBoxCollapsed = 167;

// Geometry constants.
constexpr INT32 kTreeIndent = 16;
constexpr INT32 kTreeBoxSize = 9;
constexpr INT32 kTreeIconSize = 16;
// RedrawFrom invalidates down to this content y past the row top.
constexpr INT32 kTreeRedrawBottom = 32000;

// An entry of a tree: an frLink with entry flags and the object it stands
// for, made with flags 0 and data null.
class frTreeEntry : public frLink {
 public:
  // With a parent the entry becomes its first child, as any link does.
  explicit frTreeEntry(frLink* parent = nullptr) : frLink(parent) { CacheLinked(parent); }
  // Leaves its parent's height index and its tree's selection list.
  ~frTreeEntry() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // frLink's operations, each reporting the change of rows to the height
  // cache of the old and the new parent.
  frLink* LinkFirst(frLink* parent) override;
  frLink* LinkLast(frLink* parent) override;
  frLink* LinkAfter(frLink* sibling) override;
  frLink* Unlink() override;

  // Operation table after frLink's, in order.
  // True when both data pointers are equal.
  virtual BOOL Equals(frTreeEntry* other);

  frTreeEntry* ParentEntry() const;
  frTreeEntry* FirstChildEntry() const;
  frTreeEntry* NextEntry() const;
  frTreeEntry* PrevEntry() const;
  BOOL IsExpanded() const { return (flags & kEntryExpanded) != 0; }
  BOOL HasChildren() const { return FirstChild() != nullptr; }
  // Has children or the expandable flag: draws a box.
  BOOL CanExpand() const { return FirstChild() || (flags & kEntryExpandable); }

  // Fields, in order.
  INT32 flags = 0;
  void* data = nullptr;  // not owned

  // The height cache (see frTree.h's head). Kept by frTree.cpp.
  struct HeightIndex;
  // The entry's own height changed or its children did: marks it and its
  // ancestors for re-measuring.
  void CacheMarkDirty(BOOL ownRow, BOOL children);

 private:
  friend class frTree;
  friend struct frTreeCache;
  void CacheLinked(frLink* parent);
  void CacheUnlinking();

  UINT32 cacheGen_ = 0;  // the tree generation the cache was filled in
  INT32 ownHeight_ = 0;  // own row height (0 for the hidden root)
  INT32 subHeight_ = 0;  // own row plus shown descendants
  INT32 indexInParent_ = -1;
  BOOL queued_ = FALSE;           // waits in the parent's index to be re-measured
  BOOL ownDirty_ = FALSE;         // ownHeight_ is to be re-measured
  HeightIndex* index_ = nullptr;  // the children's heights, summed (owned)
  // The selection list (see frTree's SelectedEntries): the tree whose list
  // holds the entry, and its place there.
  frTree* selectionTree_ = nullptr;
  INT32 selectionIndex_ = -1;
  frTree* ownerTree_ = nullptr;  // set on a tree's root only
};

// A point over the tree and what lies there.
struct frTreeHit {
  frTreeEntry* entry;
  INT32 part;     // kHitBox, kHitIcon, kHitRow; kHitNone when nothing
  INT32 subPart;  // 0 for the base tree; subclasses refine
  frRect row;     // GetEntryRect's rectangle: label offset to the right edge (content coordinates)
  frPoint point;  // content coordinates
  INT32 labelX;   // the x position of the label
  frEvent event;  // the event the point came from (zeros when built in code)
};

// The tree's update counter: an INT32 to its users (owners filling a tree
// in bulk set it to 0 and back), which also remembers that it turned
// positive again so that the height cache drops what bulk changes may have
// left stale.
struct frTreeUpdateCounter {
  INT32 value = 1;
  BOOL resumed = FALSE;

  frTreeUpdateCounter& operator=(INT32 v) {
    if (value <= 0 && v > 0) resumed = TRUE;
    value = v;
    return *this;
  }
  frTreeUpdateCounter& operator++() { return *this = value + 1; }
  frTreeUpdateCounter& operator--() { return *this = value - 1; }
  operator INT32() const { return value; }
};

class frTree : public frWidget {
 public:
  // A tree control with its own child pane.
  frTree(frLink* parent, const frRect& bounds, INT32 windowFlags);
  // The same on the control base's constructor without a platform window
  // (frTreeInWindow).
  explicit frTree(frLink* parent);
  // Deletes the root with everything below it (and DetachAll's holders
  // with what their owners left there); an open label edit goes with the
  // window's children.
  ~frTree() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Events: clicks, keys, drags, drops and the label edit's notices.
  INT32 HandleEvent(frEvent* event) override;
  void Draw() override;
  using frWidget::SetFont;
  // Clears the cached row height and descent first.
  void SetFont(osDevice* context, UINT32 face, UINT32 style, INT32 points) override;

  // Operation table after frWidget's, in order.
  /* 1 */ virtual BOOL OnNotify(frEvent* event);
  /* 2 */ virtual frTreeEntry* GetFirstSelected();
  /* 3 */ virtual INT32 GetLabelWidth(osDevice* context, frTreeEntry* entry);
  /* 4 */ virtual INT32 GetClientWidth();
  /* 5 */ virtual INT32 GetEntryHeight(osDevice* context, frTreeEntry* entry);
  /* 6 */ virtual INT32 GetRowHeight(osDevice* context, frTreeEntry* entry);
  /* 7 */ virtual void DrawExpandBox(osDevice* context, frTreeEntry* entry, const frRect& r);
  /* 8 */ virtual void DrawFolderIcon(osDevice* context, frTreeEntry* entry, const frRect& r);
  /* 9 */ virtual void DrawEntry(osDevice* context, frTreeEntry* entry, const frRect& label);
  /* 10 */ virtual BOOL RefineHit(osDevice* context, frTreeHit* hit);
  /* 11 */ virtual const CHAR* GetLabelText(frTreeEntry* entry);
  /* 12 */ virtual void DeselectAll();
  /* 13 */ virtual void ClickEntry(frTreeHit* hit);
  /* 14 */ virtual void SelectOnRelease(frTreeHit* hit);
  /* 15 */ virtual void OpenEntry(frTreeEntry* entry);
  /* 16 */ virtual void OnEntryEvent(frTreeHit* hit);
  /* 17 */ virtual void OpenSelected();
  /* 18 */ virtual void OnDrag(frTreeHit* hit);
  /* 19 */ virtual void OnTip(frTreeHit* hit);
  /* 20 */ virtual void OnDropDrag(frTreeHit* hit, void* payload);
  /* 21 */ virtual void OnDrop(frTreeHit* hit, void* payload);
  /* 22 */ virtual void OnDropExit(void* payload);
  /* 23 */ virtual BOOL IsSelected(frTreeEntry* entry);
  /* 24 */ virtual void ToggleExpand(frTreeEntry* entry);
  /* 25 */ virtual void EditLabel(frTreeEntry* entry, const frRect& r, const CHAR* text);
  /* 26 */ virtual BOOL EndLabelEdit(BOOL cancel);
  /* 27 */ virtual void EditPreviousLabel();
  /* 28 */ virtual void EditNextLabel();
  /* 29 */ virtual void RedrawEntry(frTreeEntry* entry);
  /* 30 */ virtual void RedrawFrom(frTreeEntry* entry);
  /* 31 */ virtual void RedrawSelected();
  /* 32 */ virtual void RedrawSubtree(frTreeEntry* entry);
  /* 33 */ virtual void EnsureVisible(frTreeEntry* entry);
  /* 34 */ virtual void SetSelected(frTreeEntry* entry, BOOL toggle, BOOL keep);
  /* 35 */ virtual void SelectRange(frTreeEntry* entry, frTreeEntry* anchor);
  /* 36 */ virtual void OnBackgroundClick(frEvent* event);
  /* 37 */ virtual void DetachAll();
  /* 38 */ virtual void RestoreExpansion(frTreeEntry* first);

  // Non-virtual operations. Insert and delete repaint only while the
  // update counter is positive.
  void InsertFirst(frTreeEntry* entry, frTreeEntry* parent);
  void Append(frTreeEntry* entry, frTreeEntry* parent);
  void InsertAfter(frTreeEntry* entry, frTreeEntry* sibling);
  // Destroys the entry with everything below it.
  void DeleteEntry(frTreeEntry* entry);
  // Ends a label edit with cancel and deletes every entry below the root.
  void Clear();
  frTreeEntry* FindByData(void* value);
  frTreeEntry* Find(frTreeEntry* entry);
  // On the start entry, its following siblings and everything below them.
  void ClearFlags(frTreeEntry* start, INT32 mask);
  void SetFlags(frTreeEntry* start, INT32 mask);
  void ExpandBelow(frTreeEntry* start);
  INT32 CountSelected();
  frTreeEntry* GetSingleSelection();
  // The row rectangle from the label offset to the wider of content and
  // client; false when an ancestor is collapsed.
  BOOL GetEntryRect(frTreeEntry* entry, frRect* r);
  void GetLabelOffset(frTreeEntry* entry, frRect* r);
  INT32 GetContentWidth();
  // Fills the hit record for hit->point (content coordinates).
  void HitTest(frTreeHit* hit);

  // Helpers shared with the event handling.
  // The entry's depth in indents (see the geometry rules).
  INT32 GetIndent(frTreeEntry* entry);
  // The label offset as drawn (the plain root with flag 0x400 keeps 2).
  INT32 GetDrawnLabelOffset(frTreeEntry* entry);
  // The sum of the shown rows.
  INT32 GetContentHeight();
  // The client height (the window's local rectangle).
  INT32 GetClientHeight();
  // Moves the vertical origin to y limited to content height - client
  // height and to 0; when it changed: scroll bars, invalidate, repaint at
  // once. True when it moved.
  BOOL ScrollTo(INT32 y);
  // The largest vertical origin: content height - client height, or 0.
  INT32 GetMaxScroll();
  // The next and previous shown entries in display order (never the
  // hidden root); null past the ends.
  frTreeEntry* NextShown(frTreeEntry* entry);
  frTreeEntry* PreviousShown(frTreeEntry* entry);
  // True when all the entry's ancestors are expanded.
  BOOL IsShown(frTreeEntry* entry);
  // The entry whose row contains the content y, or null below the last
  // row; its row top into *top.
  frTreeEntry* EntryAtY(INT32 y, INT32* top);
  // Clears the anchor, the click record and the edited entry (its edit
  // cancelled) when they lie in the subtree of top (top included): called
  // before the subtree is deleted or detached. The event handling keeps it.
  void ForgetSubtree(frTreeEntry* top);
  // True when entry is top or lies below it.
  static BOOL IsInSubtree(frTreeEntry* entry, frTreeEntry* top);

  // The selection list: the tree keeps the entries it saw selected (by
  // SetSelected, SelectRange, SetFlags or RedrawEntry of a selected entry,
  // and by linking a selected entry in), so that finding and clearing the
  // selection costs per selected entry, not per entry. An entry selected
  // by hand is reported with RedrawEntry; the list is walked afresh after
  // the update counter turns positive again and after subtrees leave.
  // The first selected entry in pre-order, or null.
  frTreeEntry* FirstSelectedEntry();
  // The selected entries, in no particular order.
  void SelectedEntries(std::vector<frTreeEntry*>* out);
  // Takes note of an entry whose selected flag was set.
  void NoteSelected(frTreeEntry* entry);
  // True when a comes before b in pre-order (both in this tree).
  BOOL ComesBefore(frTreeEntry* a, frTreeEntry* b);

  // Draws the program's bitmap resource into bounds as the device's
  // DrawPicture (mode 0) does, from a copy loaded at its first drawing and
  // kept until the tree goes.
  void DrawCachedPicture(osDevice* context, UINT32 resourceId, const INT32* bounds);
  // The tree whose root the entry hangs under, or null.
  static frTree* TreeOf(frTreeEntry* entry);

  frTreeEntry* Root() const { return root; }
  // Puts an entry of a subclass's own kind in place of the empty root made
  // by the constructor (which is deleted); the tree owns it.
  void ReplaceRoot(frTreeEntry* newRoot);

  // Fields, in order.
  frTreeEntry* root = nullptr;  // owned
  INT32 indent = kTreeIndent;
  INT32 treeFlags = kTreeDefaultFlags;
  INT32 rowHeight = 0;  // 0: not measured yet
  INT32 fontDescent = 0;
  frTreeUpdateCounter updateCounter;
  frEdit* labelEdit = nullptr;
  frTreeEntry* editedEntry = nullptr;
  frTreeEntry* anchor = nullptr;
  frRect editRect{0, 0, 0, 0};
  frTreeHit clickHit{};
  frPoint dragPoint{0, 0};
  frEvent dragEvent{};

 private:
  friend struct frTreeCache;
  void InitTree();
  // Brings the height cache up to date and answers the root's shown
  // height (the content height).
  INT32 CacheRefresh(osDevice* context);
  void CacheDropAll();
  // The content y of the entry's row top (the cache must be fresh).
  INT32 CacheRowTop(frTreeEntry* entry);
  void DrawRow(osDevice* context, frTreeEntry* entry, INT32 top, INT32 band, INT32 right, BOOL visible);
  // The cache's part in a change of the entry's expanded flag.
  void ExpansionChanged(frTreeEntry* entry);
  // Sets or clears the flag bits on every entry of the walk from start.
  void ChangeFlags(frTreeEntry* start, INT32 mask, BOOL set, BOOL onlyExpandable);
  void InvalidateContent(INT32 top, INT32 bottom);

  UINT32 cacheGen_ = 0;
  // DetachAll's holders: each call's entries stay chained as siblings
  // under a holder of their own, kept here until the tree goes.
  frTreeEntry* detached_ = nullptr;
  std::vector<frTreeEntry*> selection_;
  BOOL selectionValid_ = TRUE;
  void PruneSelection();
  // DrawCachedPicture's bitmaps, each selected into a memory context of
  // its own (platform handles; previous is the context's first bitmap).
  struct CachedPicture {
    UINT32 resourceId;
    UINT32 bitmap;
    UINT32 context;
    UINT32 previous;
  };
  std::vector<CachedPicture> pictures_;
};

// The same tree built without a platform window of its own.
frTree* frTreeInWindow(frLink* parent);

// Iterator modes.
constexpr INT32 kIterSiblings = 0;
constexpr INT32 kIterAll = 1;
constexpr INT32 kIterShown = 2;
constexpr INT32 kIterSelected = 3;

// Walks a tree's entries: the start entry, its following siblings and
// everything below them, in pre-order, up to the end entry.
class frTreeIterator {
 public:
  // The end is the start's parent.
  frTreeIterator(frTree* tree, frTreeEntry* start, INT32 mode);
  frTreeIterator(frTree* tree, frTreeEntry* end, frTreeEntry* start, INT32 mode);
  // Answers the current entry and advances; null at the end.
  frTreeEntry* Next();
  // Answers the current entry and steps backwards; null at the end.
  frTreeEntry* Previous();

  // Fields, in order.
  frTree* tree;
  INT32 mode;
  frTreeEntry* end;
  frTreeEntry* current;

 private:
  frTreeEntry* Forward(frTreeEntry* e) const;
  frTreeEntry* Backward(frTreeEntry* e) const;
  BOOL Accepts(frTreeEntry* e) const;
};

// Starts and ends at the root.
frTreeIterator frTreeIteratorAtRoot(frTree* tree, INT32 mode);
