// The tree control: construction, the entries' links and height cache,
// geometry, drawing, hit testing, expansion, scrolling to an entry and the
// entry operations.
#include "framework/frTree.h"

#include <algorithm>

#include "core/render/GdiDrawDevice.h"
#include "framework/osPlatformWindow.h"
#include "platform/win/Bitmaps.h"
#include "platform/win/ClipBoxes.h"
#include "platform/win/Input.h"

// ---------------------------------------------------------------------------
// The height index of a parent's children: the children in order (each knows
// its place), their shown subtree heights and a Fenwick tree over them, so
// that the sum of the heights before a child and the child at a height are
// found in log time. The list stays right through appends at the end and
// removals of the last child; any other change of the children rebuilds it
// when next needed. Children whose height may have changed wait in `queue`
// while the heights are valid.
struct frTreeEntry::HeightIndex {
  std::vector<frTreeEntry*> kids;
  // Parallel to kids while heightsValid is set: heights[i] is the height of kids[i] with its shown
  // descendants.
  std::vector<INT32> heights;
  // One slot longer than heights, with slot 0 unused.
  std::vector<INT32> fenwick;  // 1-based sums
  std::vector<frTreeEntry*> queue;
  // The sum of all heights, kept in step by Add and Build so that a parent's height needs no
  // summing.
  INT32 total = 0;
  BOOL listValid = FALSE;
  // Set only while listValid is set too, since the heights mean nothing without the order of the
  // children.
  BOOL heightsValid = FALSE;
  BOOL remeasureKids = FALSE;  // the children's own rows are re-measured at the rebuild
};

// A selection list up to this long is searched when a subtree leaves;
// a longer one is walked afresh when next needed.
constexpr size_t kTreeSelectionScan = 256;

// The cache's work, kept apart from the operations the tree offers.
struct frTreeCache {
  using Index = frTreeEntry::HeightIndex;

  // Answers null for a missing link and for a link of another kind, which is how the walks upward
  // notice that they have passed the topmost entry.
  static frTreeEntry* AsEntry(frLink* link) {
    return link && link->IsKindOf(kTagTent) ? static_cast<frTreeEntry*>(link) : nullptr;
  }

  // Made on first need and freed by the entry's destructor, so an entry whose children were never
  // listed has none.
  static Index* IndexOf(frTreeEntry* e) {
    if (!e->index_) e->index_ = new Index();
    return e->index_;
  }

  static void DropList(frTreeEntry* parent) {
    if (!parent || !parent->index_) return;
    Index* ix = parent->index_;
    // heights and fenwick keep their old contents. The two flags keep them from being read until
    // Refresh has rebuilt them.
    ix->listValid = FALSE;
    ix->heightsValid = FALSE;
    ix->kids.clear();
    ix->queue.clear();
  }

  static void DropHeights(frTreeEntry* parent) {
    if (!parent || !parent->index_) return;
    parent->index_->heightsValid = FALSE;
    // The rebuild visits every child, so waiting ones need no queue. Their queued_ flags stay set
    // until that visit clears them.
    parent->index_->queue.clear();
  }

  // The entry's shown height may have changed: it waits in its parent's
  // queue, and so on up to the first entry already waiting (whose chain
  // waits already) or the root.
  static void MarkUp(frTreeEntry* e) {
    for (frTreeEntry* c = e; c;) {
      frTreeEntry* p = AsEntry(c->Parent());
      if (!p) return;
      // Stopping here is right only because queued_ is cleared when Refresh reaches the entry or
      // when the entry changes its place. Clearing it elsewhere would leave ancestors unaware of a
      // change.
      if (c->queued_) return;
      c->queued_ = TRUE;
      // While the parent's heights are not valid, the flag alone is enough, since the rebuild
      // measures every child. The climb still goes on, because the ancestors have to hear of the
      // change.
      if (p->index_ && p->index_->heightsValid) p->index_->queue.push_back(c);
      c = p;
    }
  }

  // Fenwick tree helpers (index i is 0-based).
  static INT32 Prefix(const Index* ix, INT32 count) {
    INT32 sum = 0;
    // i & -i is the lowest set bit, which is the number of heights a slot covers. For a count of
    // 6, slot 6 gives heights 5 and 6, and slot 4 gives heights 1 to 4.
    for (INT32 i = count; i > 0; i -= i & -i) sum += ix->fenwick[static_cast<size_t>(i)];
    return sum;
  }
  static void Add(Index* ix, INT32 i, INT32 delta) {
    const INT32 n = static_cast<INT32>(ix->heights.size());
    // Climbs through the slots that cover the child. With eight children, a change at index 2 goes
    // to slots 3, 4 and 8.
    for (INT32 k = i + 1; k <= n; k += k & -k) ix->fenwick[static_cast<size_t>(k)] += delta;
    ix->total += delta;
  }
  static void Build(Index* ix) {
    const size_t n = ix->heights.size();
    ix->fenwick.assign(n + 1, 0);
    INT32 total = 0;
    // Linear build: each slot, once complete, passes its sum to the next larger slot that covers
    // it. Heights 10, 20, 30, 40 give slots 10, 30, 30, 100.
    for (size_t k = 1; k <= n; ++k) {
      ix->fenwick[k] += ix->heights[k - 1];
      total += ix->heights[k - 1];
      const size_t up = k + (k & (~k + 1));
      if (up <= n) ix->fenwick[up] += ix->fenwick[k];
    }
    ix->total = total;
  }
  // The child whose span holds y (0 <= y < total), y made relative to it.
  static INT32 Locate(const Index* ix, INT32* y) {
    // Binary descent from the largest power of two within n. With heights 10, 20, 30, 40 and y 35,
    // slot 4 (100) is too big, slot 2 (30) fits and leaves 5, and slot 3 (30) is too big, so the
    // answer is index 2 with y 5. Because the test accepts equality, y 30 belongs to index 2 and
    // children of height 0 are passed over.
    const INT32 n = static_cast<INT32>(ix->heights.size());
    INT32 pos = 0;
    INT32 step = 1;
    while (step * 2 <= n) step *= 2;
    INT32 rest = *y;
    for (; step > 0; step /= 2) {
      const INT32 next = pos + step;
      if (next <= n && ix->fenwick[static_cast<size_t>(next)] <= rest) {
        pos = next;
        rest -= ix->fenwick[static_cast<size_t>(next)];
      }
    }
    *y = rest;
    return pos;
  }

  // The list of the parent's children, walked again when it is not valid.
  static Index* EnsureList(frTreeEntry* parent) {
    Index* ix = IndexOf(parent);
    if (ix->listValid) return ix;
    ix->kids.clear();
    ix->queue.clear();
    INT32 i = 0;
    // The cast is unchecked, so an entry must have nothing but tree entries as children.
    for (frLink* c = parent->FirstChild(); c; c = c->Next()) {
      frTreeEntry* e = static_cast<frTreeEntry*>(c);
      e->indexInParent_ = i++;
      ix->kids.push_back(e);
    }
    ix->listValid = TRUE;
    // Old heights may no longer line up with the new order, so they have to be rebuilt.
    ix->heightsValid = FALSE;
    return ix;
  }

  // A child was linked in as the parent's last: the list grows by it when
  // it is valid, its height still to be measured.
  static void AppendedLast(frTreeEntry* parent, frTreeEntry* child) {
    // A selected entry that comes in has to reach the tree's selection list.
    SelectionMoved(child, FALSE);
    Index* ix = parent->index_;
    // A flag left from an earlier place would make later marks on this child stop at once.
    child->queued_ = FALSE;
    if (ix && ix->listValid) {
      child->indexInParent_ = static_cast<INT32>(ix->kids.size());
      ix->kids.push_back(child);
      if (ix->heightsValid) {
        // The child enters with height 0, which leaves total right. Its new slot must hold the sum
        // of the earlier heights it covers: as the fourth child, it gets the sum of the first
        // three. The real height comes in as a difference when the queue is worked off.
        ix->heights.push_back(0);
        const INT32 k = static_cast<INT32>(ix->heights.size());
        ix->fenwick.push_back(Prefix(ix, k - 1) - Prefix(ix, k - (k & -k)));
        child->queued_ = TRUE;
        ix->queue.push_back(child);
      }
    } else if (!parent->FirstChild() || parent->FirstChild() == child) {
      // The new child is the only one, so the list can start here at no cost, and further appends
      // extend it without a walk.
      EnsureList(parent);
    } else {
      // Older children exist but no valid list does, so the walk is left until someone needs it.
      DropList(parent);
    }
    MarkUp(parent);
  }

  // The tree whose root the entry hangs under, or null.
  static frTree* TreeOf(frTreeEntry* e) {
    frTreeEntry* top = e;
    while (frTreeEntry* p = AsEntry(top->Parent())) top = p;
    // ownerTree_ is set on a tree's root, so entries in a loose or detached subtree answer null.
    return top->ownerTree_;
  }

  static void DropSelected(frTreeEntry* e) {
    frTree* tree = e->selectionTree_;
    if (!tree) return;
    std::vector<frTreeEntry*>& list = tree->selection_;
    const size_t i = static_cast<size_t>(e->selectionIndex_);
    if (i < list.size() && list[i] == e) {
      // The last entry fills the gap, which makes removal constant in time but leaves the list in
      // no particular order. The moved entry's index must follow it, or its own later removal
      // would miss.
      list[i] = list.back();
      list[i]->selectionIndex_ = static_cast<INT32>(i);
      list.pop_back();
    }
    e->selectionTree_ = nullptr;
    e->selectionIndex_ = -1;
  }

  // An entry came in or goes: its own place in the selection list, and for
  // a subtree (whose entries may be in the list) the list walked afresh.
  static void SelectionMoved(frTreeEntry* e, BOOL leaving) {
    if (leaving) DropSelected(e);
    // A leaf that leaves is already dealt with by the line above, and an unselected leaf that
    // comes in has nothing to add.
    if (!e->FirstChild() && (leaving || !(e->flags & kEntrySelected))) return;
    frTree* tree = TreeOf(e);
    if (!tree) return;
    if (!e->FirstChild()) {
      tree->NoteSelected(e);
    } else if (leaving && tree->selectionValid_ && tree->selection_.size() <= kTreeSelectionScan) {
      // A short list loses the entries of the subtree that goes.
      std::vector<frTreeEntry*> list = tree->selection_;
      // The loop runs over a copy because DropSelected reorders the real list.
      for (frTreeEntry* m : list)
        if (frTree::IsInSubtree(m, e)) DropSelected(m);
    } else {
      // A long list, or a subtree coming in, is not searched here. PruneSelection walks the tree
      // when the selection is next asked for.
      tree->selectionValid_ = FALSE;
    }
  }

  // A child is about to leave its parent.
  static void Leaving(frTreeEntry* child) {
    // Must run while the entry is still linked, since the parent, the tree and the following
    // sibling are all read from the links.
    frTreeEntry* parent = AsEntry(child->Parent());
    if (!parent) {
      DropSelected(child);
      return;
    }
    SelectionMoved(child, TRUE);
    Index* ix = parent->index_;
    // Taking away the last child moves no other index, and no earlier Fenwick slot covers its
    // height, so dropping the end of each array is enough.
    if (ix && ix->listValid && !ix->kids.empty() && ix->kids.back() == child && !child->Next()) {
      ix->kids.pop_back();
      if (ix->heightsValid) {
        if (child->queued_) {
          // The child still stands in the queue. Dropping the heights empties it, so no pointer to
          // a departed entry stays behind.
          DropHeights(parent);
        } else {
          ix->total -= ix->heights.back();
          ix->heights.pop_back();
          ix->fenwick.pop_back();
        }
      }
    } else {
      DropList(parent);
    }
    child->queued_ = FALSE;
    MarkUp(parent);
  }

  // Rows below the entry: the hidden root counts as expanded.
  static BOOL OpensRows(frTree* tree, frTreeEntry* e) {
    return (e->flags & kEntryExpanded) || (e == tree->root && !(tree->treeFlags & kTreeShowRoot));
  }

  // Brings the entry's cached heights up to date: its own row when marked,
  // the index of its children when it shows them (rebuilt when not valid,
  // else only the queued children), and answers its shown height.
  static INT32 Refresh(frTree* tree, frTreeEntry* e, osDevice* context) {
    // Cleared before measuring, so that a change reported during the measurement can queue the
    // entry again.
    e->queued_ = FALSE;
    // A differing generation makes the entry stale. This is how CacheDropAll invalidates a whole
    // tree without visiting it: each entry finds out when it is next reached.
    if (e->cacheGen_ != tree->cacheGen_) {
      e->cacheGen_ = tree->cacheGen_;
      e->ownDirty_ = TRUE;
      if (e->index_) DropHeights(e);
    }
    if (e == tree->root) {
      // Measured on every pass, so a change of the show-root flag needs no mark. A hidden root has
      // height 0.
      e->ownHeight_ = (tree->treeFlags & kTreeShowRoot) ? tree->GetEntryHeight(context, e) : 0;
      e->ownDirty_ = FALSE;
    } else if (e->ownDirty_) {
      e->ownHeight_ = tree->GetEntryHeight(context, e);
      e->ownDirty_ = FALSE;
    }
    INT32 below = 0;
    // The children of a collapsed entry are not touched. Their index and queue wait until it opens
    // again.
    if (e->FirstChild() && OpensRows(tree, e)) {
      Index* ix = EnsureList(e);
      if (!ix->heightsValid) {
        // The request is taken and cleared before the children are measured, so a new one made
        // meanwhile is kept.
        const BOOL remeasure = ix->remeasureKids;
        ix->remeasureKids = FALSE;
        ix->queue.clear();
        ix->heights.resize(ix->kids.size());
        const UINT32 gen = tree->cacheGen_;
        for (size_t i = 0; i < ix->kids.size(); ++i) {
          frTreeEntry* k = ix->kids[i];
          if (remeasure) k->ownDirty_ = TRUE;
          // A measured leaf is its own row.
          if (k->cacheGen_ == gen && !k->ownDirty_ && !k->FirstChild()) {
            k->queued_ = FALSE;
            // Does for a leaf what Refresh would do, without the call, which counts when a parent
            // has many children.
            k->subHeight_ = k->ownHeight_;
            ix->heights[i] = k->ownHeight_;
            continue;
          }
          ix->heights[i] = Refresh(tree, k, context);
        }
        Build(ix);
        ix->heightsValid = TRUE;
      } else if (!ix->queue.empty()) {
        // A queued child may queue itself again while being measured (a
        // subclass's height hook that reports a change): take the queue.
        std::vector<frTreeEntry*> queue;
        queue.swap(ix->queue);
        for (frTreeEntry* k : queue) {
          const INT32 i = k->indexInParent_;
          const INT32 h = Refresh(tree, k, context);
          // Only the difference goes into the sums: a child growing from 15 to 45 adds 30. The old
          // height must be read before the next line replaces it.
          Add(ix, i, h - ix->heights[static_cast<size_t>(i)]);
          ix->heights[static_cast<size_t>(i)] = h;
        }
      }
      below = ix->total;
    }
    e->subHeight_ = e->ownHeight_ + below;
    return e->subHeight_;
  }
};

// ---------------------------------------------------------------------------
// frTreeEntry

frTreeEntry::~frTreeEntry() {
  // Takes the entry out of its parent's index and the selection list before its memory goes. With
  // no entry as parent, only the selection place is given up.
  frTreeCache::Leaving(this);
  delete index_;
  index_ = nullptr;
}

UINT32 frTreeEntry::GetTag() { return kTagTent; }

BOOL frTreeEntry::IsKindOf(UINT32 tag) { return tag == kTagTent || frLink::IsKindOf(tag); }

void frTreeEntry::CacheLinked(frLink* parent) {
  // The base constructor made the entry its parent's first child.
  frTreeEntry* p = frTreeCache::AsEntry(parent);
  if (!p) return;
  // An only child is also the last one, so this case can take the cheap append. With siblings
  // behind it, every index shifts by one and the list is dropped.
  if (p->FirstChild() == this && !Next()) {
    frTreeCache::AppendedLast(p, this);
    return;
  }
  frTreeCache::SelectionMoved(this, FALSE);
  frTreeCache::DropList(p);
  queued_ = FALSE;
  frTreeCache::MarkUp(p);
}

void frTreeEntry::CacheUnlinking() { frTreeCache::Leaving(this); }

frLink* frTreeEntry::LinkFirst(frLink* parent) {
  if (!parent) return nullptr;
  frLink* old = frLink::LinkFirst(parent);
  CacheLinked(parent);
  return old;
}

frLink* frTreeEntry::LinkLast(frLink* parent) {
  frTreeEntry* p = frTreeCache::AsEntry(parent);
  if (!p) return frLink::LinkLast(parent);
  // The list knows the last child, which saves the walk along the siblings.
  frTreeEntry::HeightIndex* ix = frTreeCache::EnsureList(p);
  // The list was ensured before linking, so it does not hold the entry yet. AppendedLast then adds
  // it exactly once.
  if (ix->kids.empty())
    frLink::LinkFirst(p);
  else
    frLink::LinkAfter(ix->kids.back());
  frTreeCache::AppendedLast(p, this);
  // The result is the following sibling, and a last child has none.
  return nullptr;
}

frLink* frTreeEntry::LinkAfter(frLink* sibling) {
  if (!sibling) return nullptr;
  frLink* next = frLink::LinkAfter(sibling);
  frTreeEntry* p = frTreeCache::AsEntry(Parent());
  if (!p) return next;
  frTreeEntry::HeightIndex* ix = p->index_;
  // Counts as an append only when the sibling was the list's last child and nothing follows. An
  // insertion in the middle shifts the later indices.
  if (!next && ix && ix->listValid && !ix->kids.empty() && ix->kids.back() == sibling) {
    frTreeCache::AppendedLast(p, this);
  } else {
    frTreeCache::SelectionMoved(this, FALSE);
    frTreeCache::DropList(p);
    queued_ = FALSE;
    frTreeCache::MarkUp(p);
  }
  return next;
}

frLink* frTreeEntry::Unlink() {
  // The cache goes first, as it needs the links that the base then cuts.
  frTreeCache::Leaving(this);
  return frLink::Unlink();
}

// Compares the data pointers, not what they point to. Two entries of different trees can match
// this way, which RestoreExpansion relies on.
BOOL frTreeEntry::Equals(frTreeEntry* other) { return other && other->data == data; }

frTreeEntry* frTreeEntry::ParentEntry() const { return static_cast<frTreeEntry*>(Parent()); }
frTreeEntry* frTreeEntry::FirstChildEntry() const { return static_cast<frTreeEntry*>(FirstChild()); }
frTreeEntry* frTreeEntry::NextEntry() const { return static_cast<frTreeEntry*>(Next()); }
frTreeEntry* frTreeEntry::PrevEntry() const { return static_cast<frTreeEntry*>(Prev()); }

void frTreeEntry::CacheMarkDirty(BOOL ownRow, BOOL children) {
  if (ownRow) ownDirty_ = TRUE;
  if (children && FirstChild()) {
    frTreeCache::DropHeights(this);
    // Reaches the rows of the direct children only. Deeper rows keep their cached heights unless
    // they are marked themselves. The flag waits if the entry is collapsed.
    frTreeCache::IndexOf(this)->remeasureKids = TRUE;
  }
  frTreeCache::MarkUp(this);
}

// ---------------------------------------------------------------------------
// Construction

namespace {

// Arial, face 1 of the drawing device's table, at 9 points.
constexpr UINT32 kTreeFontFace = 1;
constexpr INT32 kTreeFontPoints = 9;
// Drawing moves the viewport by whole bands so that no coordinate handed to
// the device leaves 16 bits.
constexpr INT32 kTreeBand = 16384;
// Where labels and lines sit (relative to the entry's indent).
constexpr INT32 kTreePlainLabel = 2;
constexpr INT32 kTreeLinesLabel = 17;
constexpr INT32 kTreeIconLabel = 22;
constexpr INT32 kTreeChildIconLabel = 40;
constexpr INT32 kTreeBoxX = 6;
constexpr INT32 kTreeLineX = 10;
constexpr INT32 kTreeLineEnd = 16;
constexpr INT32 kTreeChildIconX = 18;
constexpr INT32 kTreeEdgeX = 2;

// Every tree's cache fills in a generation no other tree has used, so that
// entries moved between trees are measured again.
UINT32 g_treeGenerations = 0;

}  // namespace

frTree::frTree(frLink* parent, const frRect& bounds, INT32 windowFlags)
    : frWidget(parent, bounds, windowFlags) {
  InitTree();
}

frTree::frTree(frLink* parent) : frWidget(parent) { InitTree(); }

void frTree::InitTree() {
  root = new frTreeEntry();
  // This pointer is what marks an entry as a root: TreeOf climbs to the top and reads it there.
  if (root) root->ownerTree_ = this;
  cacheGen_ = ++g_treeGenerations;
  SetFont(nullptr, kTreeFontFace, 0, kTreeFontPoints);
}

void frTree::ReplaceRoot(frTreeEntry* newRoot) {
  // Handing in the present root must do nothing, since the steps below would delete it.
  if (!newRoot || newRoot == root) return;
  ForgetSubtree(root);
  frLink::DeleteChain(root);
  root = newRoot;
  // The tree owns the new root from here on and deletes it in its destructor.
  root->ownerTree_ = this;
  CacheDropAll();
}

frTree::~frTree() {
  // An open label edit is a child window: it goes with the window's
  // children, told nothing more.
  labelEdit = nullptr;
  editedEntry = nullptr;
  anchor = nullptr;
  clickHit = frTreeHit{};
  // Runs while selection_ still exists, because each entry's destructor takes itself out of that
  // list.
  frLink::DeleteChain(root);
  root = nullptr;
  frLink::DeleteChain(detached_);
  detached_ = nullptr;
  // Entries an owner took over outside the tree forget it.
  for (frTreeEntry* e : selection_) {
    e->selectionTree_ = nullptr;
    e->selectionIndex_ = -1;
  }
  selection_.clear();
  for (const CachedPicture& p : pictures_) {
    // GDI does not delete a bitmap that is selected into a device context, so the previous one is
    // selected back first.
    SelectObject(p.context, p.previous);
    DeleteDC(p.context);
    DeleteObject(p.bitmap);
  }
  pictures_.clear();
}

frTree* frTreeInWindow(frLink* parent) { return new frTree(parent); }

UINT32 frTree::GetTag() { return kTagTree; }

BOOL frTree::IsKindOf(UINT32 tag) { return tag == kTagTree || frWidget::IsKindOf(tag); }

void frTree::SetFont(osDevice* context, UINT32 face, UINT32 style, INT32 points) {
  // Zero means not measured yet. GetRowHeight fills in both values at its next call.
  rowHeight = 0;
  fontDescent = 0;
  CacheDropAll();
  frWidget::SetFont(context, face, style, points);
}

void frTree::CacheDropAll() { cacheGen_ = ++g_treeGenerations; }

INT32 frTree::CacheRefresh(osDevice* context) {
  if (!root) return 0;
  // Set when updates resume. Heights and selection are then treated as unknown, and the flag is
  // cleared so that this happens once.
  if (updateCounter.resumed) {
    updateCounter.resumed = FALSE;
    CacheDropAll();
    selectionValid_ = FALSE;
  }
  return frTreeCache::Refresh(this, root, context);
}

INT32 frTree::CacheRowTop(frTreeEntry* entry) {
  INT32 top = 0;
  for (frTreeEntry* e = entry; e && e != root;) {
    frTreeEntry* p = e->ParentEntry();
    if (!p || !p->index_) break;
    // Adds the parent's own row and the earlier siblings' heights at each level, so the indices
    // must be fresh from CacheRefresh. With rows of 15 and a hidden root, the third child of an
    // expanded entry that is itself second, after a plain row, gets 15 + 30, then 0 + 15, which is
    // 60.
    top += p->ownHeight_ + frTreeCache::Prefix(p->index_, e->indexInParent_);
    e = p;
  }
  return top;
}

// ---------------------------------------------------------------------------
// Measures

INT32 frTree::GetLabelWidth(osDevice*, frTreeEntry*) { return 0; }

INT32 frTree::GetClientWidth() { return GetLocalRect().right; }

INT32 frTree::GetClientHeight() { return GetLocalRect().bottom; }

INT32 frTree::GetEntryHeight(osDevice* context, frTreeEntry* entry) { return GetRowHeight(context, entry); }

INT32 frTree::GetRowHeight(osDevice* context, frTreeEntry*) {
  if (rowHeight) return rowHeight;
  // A context is fetched only when the caller has none, and only that one is released below. If
  // none can be had, rowHeight stays 0 and the next call tries again.
  osDevice* own = context ? nullptr : GetDrawContext();
  osDevice* dc = context ? context : own;
  if (dc) {
    INT32 ascent = 0, descent = 0, leading = 0;
    dc->vtbl->TextMetrics(dc, &ascent, &descent, &leading);
    rowHeight = ascent + descent + leading;
    fontDescent = descent;
  }
  if (own) ReleaseDrawContext(own);
  return rowHeight;
}

INT32 frTree::GetIndent(frTreeEntry* entry) {
  if (!entry || entry == root) return 0;
  INT32 depth = 0;
  // Counts the ancestors below the root, so a top-level entry has depth 0. A shown root adds one
  // level unless icons are on: at indent 16, a grandchild of the root then gets 32, else 16.
  for (frTreeEntry* p = entry->ParentEntry(); p && p != root; p = p->ParentEntry()) ++depth;
  if ((treeFlags & kTreeShowRoot) && !(treeFlags & kTreeIcons)) ++depth;
  return depth * indent;
}

void frTree::GetLabelOffset(frTreeEntry* entry, frRect* r) {
  if (!entry || !r) return;
  const INT32 in = GetIndent(entry);
  INT32 offset = in + kTreePlainLabel;
  if (treeFlags & kTreeIcons) {
    frTreeEntry* p = entry->ParentEntry();
    // A hidden root does not count as a parent, so the entries under it are placed like roots.
    const BOOL realParent = p && !(p == root && !(treeFlags & kTreeShowRoot));
    offset = in + (realParent ? kTreeChildIconLabel : kTreeIconLabel);
  } else if (treeFlags & (kTreeLines | kTreeBoxes)) {
    offset = in + kTreeLinesLabel;
  }
  // Added to the left edge rather than stored, so the caller's rectangle must start with the row's
  // left.
  r->left += offset;
}

INT32 frTree::GetDrawnLabelOffset(frTreeEntry* entry) {
  if (entry == root && (treeFlags & kTreePlainRoot)) return kTreePlainLabel;
  frRect r{0, 0, 0, 0};
  GetLabelOffset(entry, &r);
  return r.left;
}

INT32 frTree::GetContentHeight() { return CacheRefresh(nullptr); }

INT32 frTree::GetMaxScroll() { return std::max(0, GetContentHeight() - GetClientHeight()); }

INT32 frTree::GetContentWidth() {
  osDevice* dc = GetDrawContext();
  INT32 widest = 0;
  frTreeEntry* e = (treeFlags & kTreeShowRoot) ? root : NextShown(root);
  // Visits every shown row, so unlike the content height, which comes from the cache, this gets
  // slower as the tree grows.
  for (; e; e = NextShown(e)) {
    frRect r{0, 0, 0, 0};
    GetLabelOffset(e, &r);
    widest = std::max(widest, r.left + GetLabelWidth(dc, e));
  }
  if (dc) ReleaseDrawContext(dc);
  return widest;
}

BOOL frTree::IsShown(frTreeEntry* entry) {
  if (!entry || !root) return FALSE;
  // Every ancestor up to the root has to open its rows. An entry that never meets this root, as in
  // another tree, is not shown.
  for (frTreeEntry* p = entry->ParentEntry(); p; p = p->ParentEntry()) {
    if (!frTreeCache::OpensRows(this, p)) return FALSE;
    if (p == root) return TRUE;
  }
  // The root itself answers TRUE even when hidden, so callers that need its row test kTreeShowRoot
  // as well.
  return entry == root;
}

BOOL frTree::GetEntryRect(frTreeEntry* entry, frRect* r) {
  if (!entry || !r || !IsShown(entry)) return FALSE;
  if (entry == root && !(treeFlags & kTreeShowRoot)) return FALSE;
  CacheRefresh(nullptr);
  const INT32 top = CacheRowTop(entry);
  *r = frRect{0, top, std::max(contentWidth, GetClientWidth()), top + entry->ownHeight_};
  GetLabelOffset(entry, r);
  return TRUE;
}

frTreeEntry* frTree::EntryAtY(INT32 y, INT32* top) {
  const INT32 total = CacheRefresh(nullptr);
  if (y < 0 || y >= total) return nullptr;
  INT32 rest = y;
  INT32 at = 0;
  frTreeEntry* e = root;
  for (;;) {
    // rest is y relative to e's top. Either it falls in e's own row, or the row is skipped and
    // Locate picks the child. With a hidden root, rows of 15 and a first entry with two shown
    // children, y 35 passes that entry's row and its first child, and ends in the second with top
    // 30.
    if (rest < e->ownHeight_) break;
    rest -= e->ownHeight_;
    at += e->ownHeight_;
    frTreeEntry::HeightIndex* ix = e->index_;
    if (!ix || !ix->heightsValid || ix->kids.empty()) return nullptr;
    const INT32 before = rest;
    const INT32 i = frTreeCache::Locate(ix, &rest);
    if (i >= static_cast<INT32>(ix->kids.size())) return nullptr;
    at += before - rest;
    e = ix->kids[static_cast<size_t>(i)];
  }
  if (top) *top = at;
  return e;
}

frTreeEntry* frTree::NextShown(frTreeEntry* entry) {
  if (!entry) return nullptr;
  if (entry->FirstChild() && frTreeCache::OpensRows(this, entry)) return entry->FirstChildEntry();
  // Without open children, the next row is the next sibling of the nearest ancestor that has one,
  // the entry itself included. The climb stops at the root.
  for (frTreeEntry* e = entry; e && e != root; e = e->ParentEntry())
    if (e->Next()) return e->NextEntry();
  return nullptr;
}

frTreeEntry* frTree::PreviousShown(frTreeEntry* entry) {
  if (!entry || entry == root) return nullptr;
  // The row above is the last shown descendant of the previous sibling. The child list gives each
  // last child without a walk.
  if (frTreeEntry* e = entry->PrevEntry()) {
    while (e->FirstChild() && frTreeCache::OpensRows(this, e)) e = frTreeCache::EnsureList(e)->kids.back();
    return e;
  }
  frTreeEntry* p = entry->ParentEntry();
  if (p == root && !(treeFlags & kTreeShowRoot)) return nullptr;
  return p;
}

// ---------------------------------------------------------------------------
// Drawing

void frTree::Draw() {
  osDevice* dc = GetDrawContext();
  if (!dc) return;
  const INT32 height = CacheRefresh(dc);
  const INT32 clientWidth = GetClientWidth();
  // The size is settled before the origin is read, so the rows are chosen from current values.
  if (height != contentHeight || clientWidth != contentWidth) SetContentSize(clientWidth, height);
  const frPoint o = GetOrigin();
  const INT32 clientHeight = GetClientHeight();
  const INT32 right = std::max(contentWidth, clientWidth);
  // Content y less the band is what the device is given: the viewport moves
  // down by the band for the time of the drawing.
  const INT32 band = o.y >= 0 ? (o.y / kTreeBand) * kTreeBand : 0;
  // At a scroll position of 40000 the band is 32768, and the device sees y from 7232 on. The same
  // amount is taken back after the drawing.
  if (band) OffsetViewportOrgEx(dc->dc, 0, band, nullptr);
  const INT32 area[4] = {0, o.y - band, right, o.y - band + clientHeight};
  dc->vtbl->EraseRect(dc, area);
  INT32 top = 0;
  frTreeEntry* e = EntryAtY(std::max(0, o.y), &top);
  // The row above draws its lines, box and icon too: a folder icon taller
  // than its row reaches into the first visible one.
  if (frTreeEntry* above = e ? PreviousShown(e) : nullptr)
    DrawRow(dc, above, top - above->ownHeight_, band, right, FALSE);
  for (; e && top < o.y + clientHeight; e = NextShown(e)) {
    DrawRow(dc, e, top, band, right, top + e->ownHeight_ > o.y);
    top += e->ownHeight_;
  }
  if (band) OffsetViewportOrgEx(dc->dc, 0, -band, nullptr);
  ReleaseDrawContext(dc);
}

void frTree::DrawRow(osDevice* dc, frTreeEntry* e, INT32 top, INT32 band, INT32 right, BOOL visible) {
  const BOOL hiddenRoot = !(treeFlags & kTreeShowRoot);
  if (e == root && hiddenRoot) return;
  const INT32 h = e->ownHeight_;
  const INT32 y = top - band;
  const INT32 mid = y + h / 2;
  const INT32 in = GetIndent(e);
  frTreeEntry* parent = e->ParentEntry();
  if ((treeFlags & kTreeLines) && e != root && !(parent == root && hiddenRoot)) {
    INT32 x = in + kTreeLineX;
    dc->vtbl->MoveTo(dc, x, y);
    // A row with a following sibling carries the line through its full height. The last child's
    // line ends at mid-row, where the short horizontal one leaves it.
    dc->vtbl->LineTo(dc, x, e->Next() ? y + h : mid);
    for (frTreeEntry* a = parent; a && a != root && !(a->ParentEntry() == root && hiddenRoot);
         a = a->ParentEntry()) {
      x -= indent;
      // An ancestor with later siblings has a line passing through this row, one indent further
      // left per level. Top-level entries under a hidden root have none.
      if (a->Next()) {
        dc->vtbl->MoveTo(dc, x, y);
        dc->vtbl->LineTo(dc, x, y + h);
      }
    }
    dc->vtbl->MoveTo(dc, in + kTreeLineX, mid);
    dc->vtbl->LineTo(dc, in + kTreeLineEnd, mid);
  }
  if ((treeFlags & kTreeBoxes) && e->CanExpand()) {
    const INT32 bx = (treeFlags & kTreeBoxesAtLeft) ? kTreeEdgeX : in + kTreeBoxX;
    // The box is centred on the row. HitTest computes the same place, so the two must change
    // together.
    const INT32 by = mid - 4;
    DrawExpandBox(dc, e, frRect{bx, by, bx + kTreeBoxSize, by + kTreeBoxSize});
  }
  if (treeFlags & kTreeIcons) {
    const BOOL realParent = parent && !(parent == root && hiddenRoot);
    const INT32 ix = realParent ? in + kTreeChildIconX : kTreeEdgeX;
    DrawFolderIcon(dc, e, frRect{ix, y, ix + kTreeIconSize, y + kTreeIconSize});
  }
  if (visible) DrawEntry(dc, e, frRect{GetDrawnLabelOffset(e), y, right, y + h});
}

void frTree::DrawExpandBox(osDevice* context, frTreeEntry* entry, const frRect& r) {
  if (!context || !entry || (entry == root && (treeFlags & kTreePlainRoot))) return;
  INT32 b[4];
  frRectToInts(r, b);
  DrawCachedPicture(context, entry->IsExpanded() ? kBitmapBoxExpanded : kBitmapBoxCollapsed, b);
}

void frTree::DrawFolderIcon(osDevice* context, frTreeEntry* entry, const frRect& r) {
  if (!context || !entry || (entry == root && (treeFlags & kTreePlainRoot))) return;
  INT32 b[4];
  frRectToInts(r, b);
  DrawCachedPicture(context, entry->IsExpanded() ? kBitmapFolderOpen : kBitmapFolderClosed, b);
}

// Loading a bitmap resource for each box of each row cost more than
// drawing the row's texts: the tree loads each once. A picture that cannot
// be loaded is not kept, and draws the device's placeholder.
void frTree::DrawCachedPicture(osDevice* context, UINT32 resourceId, const INT32* bounds) {
  if (!context || !bounds) return;
  const CachedPicture* found = nullptr;
  for (const CachedPicture& p : pictures_)
    if (p.resourceId == resourceId) found = &p;
  // MAKEINTRESOURCE carries 16 bits, so a larger number is not looked up.
  if (!found && resourceId <= 0xFFFF) {
    HBITMAP bitmap = LoadBitmapA(0, MAKEINTRESOURCEA(static_cast<uint16_t>(resourceId)));
    HDC memory = bitmap ? CreateCompatibleDC(context->dc) : 0;
    if (memory) {
      // The bitmap stays selected in its own memory context, ready for drawing. What it displaced
      // is kept for the destructor.
      pictures_.push_back(CachedPicture{resourceId, bitmap, memory, SelectObject(memory, bitmap)});
      found = &pictures_.back();
    } else if (bitmap) {
      DeleteObject(bitmap);
    }
  }
  osPictureHolder holder{found ? found->context : 0, found ? found->previous : 0};
  context->vtbl->DrawLoadedPicture(context, found ? &holder : nullptr, bounds, 0);
}

frTree* frTree::TreeOf(frTreeEntry* entry) { return entry ? frTreeCache::TreeOf(entry) : nullptr; }

void frTree::DrawEntry(osDevice*, frTreeEntry*, const frRect&) {}

// ---------------------------------------------------------------------------
// Hit testing

BOOL frTree::RefineHit(osDevice*, frTreeHit* hit) {
  if (hit) hit->subPart = 0;
  return TRUE;
}

void frTree::HitTest(frTreeHit* hit) {
  if (!hit) return;
  // The result is cleared first, so a point outside all rows answers no entry and kHitNone.
  hit->entry = nullptr;
  hit->part = kHitNone;
  hit->subPart = 0;
  osDevice* dc = GetDrawContext();
  CacheRefresh(dc);
  const frPoint p = hit->point;
  INT32 top = 0;
  frTreeEntry* e = EntryAtY(p.y, &top);
  if (e) {
    const INT32 h = e->ownHeight_;
    const INT32 in = GetIndent(e);
    hit->entry = e;
    hit->row = frRect{0, top, std::max(contentWidth, GetClientWidth()), top + h};
    GetLabelOffset(e, &hit->row);
    hit->labelX = GetDrawnLabelOffset(e);
    const auto inside = [&p](INT32 x, INT32 y, INT32 size) {
      return p.x >= x && p.x < x + size && p.y >= y && p.y < y + size;
    };
    const INT32 bx = (treeFlags & kTreeBoxesAtLeft) ? kTreeEdgeX : in + kTreeBoxX;
    frTreeEntry* parent = e->ParentEntry();
    const BOOL realParent = parent && !(parent == root && !(treeFlags & kTreeShowRoot));
    const INT32 ix = realParent ? in + kTreeChildIconX : kTreeEdgeX;
    // The box is tried first, then the icon, then the rest of the row. The root never answers
    // kHitBox.
    if (e != root && (treeFlags & kTreeBoxes) && e->CanExpand() &&
        inside(bx, top + h / 2 - 4, kTreeBoxSize)) {
      hit->part = kHitBox;
    } else if ((treeFlags & kTreeIcons) && !(e == root && (treeFlags & kTreePlainRoot)) &&
               inside(ix, top, kTreeIconSize)) {
      hit->part = kHitIcon;
    } else {
      hit->part = kHitRow;
      // An override that answers FALSE turns the hit into a miss.
      if (!RefineHit(dc, hit)) {
        hit->entry = nullptr;
        hit->part = kHitNone;
      }
    }
  }
  if (dc) ReleaseDrawContext(dc);
}

const CHAR* frTree::GetLabelText(frTreeEntry*) { return nullptr; }

// ---------------------------------------------------------------------------
// Expansion, repainting and scrolling

void frTree::ExpansionChanged(frTreeEntry* entry) {
  // The children's heights stay valid while the entry is collapsed: what
  // changes below it meanwhile waits in its index's queue.
  entry->CacheMarkDirty(FALSE, FALSE);
}

void frTree::ToggleExpand(frTreeEntry* entry) {
  if (!entry) return;
  if (entry->IsExpanded()) {
    // Collapsing also closes everything below, so opening the entry again shows a single level.
    // With the entry as both start and end, the iterator stays inside its subtree.
    frTreeIterator it(this, entry, entry, kIterAll);
    while (frTreeEntry* e = it.Next()) {
      if (!(e->flags & kEntryExpanded)) continue;
      e->flags &= ~kEntryExpanded;
      ExpansionChanged(e);
    }
  } else if (entry->CanExpand()) {
    entry->flags |= kEntryExpanded;
    ExpansionChanged(entry);
    // A negative state means that Alt is held down, which opens the whole subtree.
    if (GetKeyState(VK_MENU) < 0) {
      // Everything below, in pre-order along the links.
      frLink* e = entry->FirstChild();
      while (e) {
        auto* t = static_cast<frTreeEntry*>(e);
        if (!t->IsExpanded() && t->CanExpand()) {
          t->flags |= kEntryExpanded;
          ExpansionChanged(t);
        }
        if (e->FirstChild()) {
          e = e->FirstChild();
          continue;
        }
        while (e != entry && !e->Next()) e = e->Parent();
        e = e == entry ? nullptr : e->Next();
      }
    }
  }
  RedrawFrom(entry);
}

void frTree::InvalidateContent(INT32 top, INT32 bottom) {
  osPlatformWindow* record = platformWindow;
  if (!record) return;
  const INT32 r[4] = {0, top, GetClientWidth(), bottom};
  record->vtbl->Invalidate(record, r);
}

void frTree::RedrawEntry(frTreeEntry* entry) {
  if (!entry) return;
  // The selected flag can be set directly on an entry, and this puts such an entry into the list.
  if (entry->flags & kEntrySelected) NoteSelected(entry);
  // The row is marked before its rectangle is asked for, so the rectangle has the new height.
  entry->CacheMarkDirty(TRUE, FALSE);
  frRect r;
  if (!GetEntryRect(entry, &r)) return;
  InvalidateContent(r.top, r.bottom);
}

void frTree::RedrawFrom(frTreeEntry* entry) {
  if (!entry) return;
  entry->CacheMarkDirty(TRUE, TRUE);
  INT32 top = 0;
  if (entry != root || (treeFlags & kTreeShowRoot)) {
    frRect r;
    // An entry that is not shown needs no painting, but the marks made above stay for when it is.
    if (!GetEntryRect(entry, &r)) return;
    top = r.top;
  }
  // Rows below may have moved, so the area reaches at least to the end of the visible part.
  const INT32 bottom = std::max(kTreeRedrawBottom, GetOrigin().y + GetClientHeight());
  InvalidateContent(top, bottom);
  UpdateNow();
}

void frTree::RedrawSelected() {
  std::vector<frTreeEntry*> selected;
  // Works on a copy, since RedrawEntry may add to the list.
  SelectedEntries(&selected);
  for (frTreeEntry* e : selected) RedrawEntry(e);
}

void frTree::RedrawSubtree(frTreeEntry* entry) {
  if (!entry) return;
  RedrawEntry(entry);
  if (!entry->FirstChild()) return;
  frTreeIterator it(this, entry, entry->FirstChildEntry(), kIterAll);
  while (frTreeEntry* e = it.Next()) RedrawEntry(e);
}

BOOL frTree::ScrollTo(INT32 y) {
  const INT32 target = std::clamp(y, 0, GetMaxScroll());
  const frPoint o = GetOrigin();
  if (target == o.y) return FALSE;
  SetOrigin(frPoint{o.x, target});
  UpdateScrollBars();
  Refresh();
  UpdateNow();
  return TRUE;
}

void frTree::EnsureVisible(frTreeEntry* entry) {
  if (!entry || !root) return;
  frTreeEntry* highest = nullptr;
  for (frTreeEntry* a = entry->ParentEntry(); a; a = a->ParentEntry()) {
    if (frTreeCache::OpensRows(this, a)) continue;
    a->flags |= kEntryExpanded;
    ExpansionChanged(a);
    // The climb goes upward, so the last one stored is the topmost entry that was opened, and a
    // redraw from there covers all the others.
    highest = a;
  }
  // The opened ancestors change the heights, so the cache and the content size are renewed before
  // the row's position is read.
  const INT32 height = CacheRefresh(nullptr);
  const INT32 clientWidth = GetClientWidth();
  if (height != contentHeight || clientWidth != contentWidth) SetContentSize(clientWidth, height);
  BOOL scrolled = FALSE;
  if (entry != root || (treeFlags & kTreeShowRoot)) {
    const INT32 top = CacheRowTop(entry);
    const INT32 bottom = top + entry->ownHeight_;
    const frPoint o = GetOrigin();
    const INT32 clientHeight = GetClientHeight();
    if (top < o.y || bottom > o.y + clientHeight) {
      // A row out of view is put half a window down: with a client height of 300 and content of
      // 2000, a row at 1000 scrolls to 850. The clamp keeps the view within the content.
      const INT32 y = std::clamp(top - clientHeight / 2, 0, std::max(0, height - clientHeight));
      if (y != o.y) {
        SetOrigin(frPoint{o.x, y});
        scrolled = TRUE;
      }
      UpdateScrollBars();
    }
  }
  if (highest)
    RedrawFrom(highest);
  else if (scrolled)
    Refresh();
}

// ---------------------------------------------------------------------------
// Entry operations

void frTree::InsertFirst(frTreeEntry* entry, frTreeEntry* parent) {
  if (!entry || !parent) return;
  // Unlinking first lets the old parent's index and the selection list follow the move.
  if (!entry->IsUnlinked()) entry->Unlink();
  entry->LinkFirst(parent);
  // With the counter at zero or below, the links change but nothing is painted.
  if (updateCounter > 0) Refresh();
}

void frTree::Append(frTreeEntry* entry, frTreeEntry* parent) {
  if (!entry || !parent) return;
  if (!entry->IsUnlinked()) entry->Unlink();
  entry->LinkLast(parent);
  if (updateCounter > 0) RedrawFrom(entry);
}

void frTree::InsertAfter(frTreeEntry* entry, frTreeEntry* sibling) {
  // The root has no siblings, so nothing can be inserted next to it.
  if (!entry || !sibling || sibling == root) return;
  if (!entry->IsUnlinked()) entry->Unlink();
  entry->LinkAfter(sibling);
  if (updateCounter > 0) Refresh();
}

void frTree::DeleteEntry(frTreeEntry* entry) {
  if (!entry || entry == root) return;
  ForgetSubtree(entry);
  // DeleteChain also deletes the siblings that follow, so the entry is taken out of its chain
  // first. Then only its own subtree goes.
  entry->Unlink();
  frLink::DeleteChain(entry);
  if (updateCounter > 0) Refresh();
}

void frTree::Clear() {
  // An open edit is ended while the entry it belongs to still exists.
  if (labelEdit) EndLabelEdit(TRUE);
  if (!root) return;
  for (frTreeEntry* e = root->FirstChildEntry(); e; e = e->NextEntry()) ForgetSubtree(e);
  frLink::DeleteChain(root->FirstChild());
  CacheDropAll();
  if (updateCounter > 0) Refresh();
}

frTreeEntry* frTree::FindByData(void* value) {
  // The search is in pre-order and starts with the root itself, so the first match wins.
  frTreeIterator it = frTreeIteratorAtRoot(this, kIterAll);
  while (frTreeEntry* e = it.Next())
    if (e->data == value) return e;
  return nullptr;
}

frTreeEntry* frTree::Find(frTreeEntry* entry) {
  if (!entry) return nullptr;
  frTreeIterator it = frTreeIteratorAtRoot(this, kIterAll);
  while (frTreeEntry* e = it.Next())
    if (e->Equals(entry)) return e;
  return nullptr;
}

void frTree::ChangeFlags(frTreeEntry* start, INT32 mask, BOOL set, BOOL onlyExpandable) {
  if (!start) return;
  // This form of the iterator ends at start's parent, so the change covers start, its later
  // siblings and everything below them, not start's subtree alone.
  frTreeIterator it(this, start, kIterAll);
  while (frTreeEntry* e = it.Next()) {
    if (onlyExpandable && !e->CanExpand()) continue;
    const INT32 before = e->flags;
    e->flags = set ? (before | mask) : (before & ~mask);
    // Reports only real changes, so entries that already had the state cause no new measuring.
    if ((before ^ e->flags) & kEntryExpanded) ExpansionChanged(e);
    // Newly selected entries are noted here. Those that lost the flag stay in the list until
    // PruneSelection drops them.
    if (e->flags & kEntrySelected) NoteSelected(e);
  }
}

void frTree::ClearFlags(frTreeEntry* start, INT32 mask) { ChangeFlags(start, mask, FALSE, FALSE); }

void frTree::SetFlags(frTreeEntry* start, INT32 mask) { ChangeFlags(start, mask, TRUE, FALSE); }

void frTree::ExpandBelow(frTreeEntry* start) { ChangeFlags(start, kEntryExpanded, TRUE, TRUE); }

INT32 frTree::CountSelected() {
  PruneSelection();
  return static_cast<INT32>(selection_.size());
}

frTreeEntry* frTree::GetSingleSelection() {
  PruneSelection();
  return selection_.size() == 1 ? selection_[0] : nullptr;
}

void frTree::NoteSelected(frTreeEntry* entry) {
  // An entry already in a list has selectionTree_ set, which keeps out duplicates without a
  // search.
  if (!entry || entry->selectionTree_ || !(entry->flags & kEntrySelected)) return;
  entry->selectionTree_ = this;
  entry->selectionIndex_ = static_cast<INT32>(selection_.size());
  selection_.push_back(entry);
}

// Drops the entries no longer selected; after subtrees left (or the update
// counter turned positive) the list is made again from a walk.
void frTree::PruneSelection() {
  // Called for its side effect: after updates resumed, it marks the selection as not valid.
  if (updateCounter.resumed) CacheRefresh(nullptr);
  if (!selectionValid_) {
    // The back pointers are reset before the walk, because NoteSelected skips entries that still
    // have one.
    for (frTreeEntry* e : selection_) {
      e->selectionTree_ = nullptr;
      e->selectionIndex_ = -1;
    }
    selection_.clear();
    frTreeIterator it = frTreeIteratorAtRoot(this, kIterSelected);
    while (frTreeEntry* e = it.Next()) NoteSelected(e);
    selectionValid_ = TRUE;
    return;
  }
  // Goes backward because DropSelected fills a gap with the last entry, which has then already
  // been checked.
  for (size_t i = selection_.size(); i-- > 0;)
    if (i < selection_.size() && !(selection_[i]->flags & kEntrySelected))
      frTreeCache::DropSelected(selection_[i]);
}

void frTree::SelectedEntries(std::vector<frTreeEntry*>* out) {
  if (!out) return;
  PruneSelection();
  *out = selection_;
}

BOOL frTree::ComesBefore(frTreeEntry* a, frTreeEntry* b) {
  if (a == b || !a || !b) return FALSE;
  std::vector<frTreeEntry*> pa, pb;
  for (frTreeEntry* e = a; e; e = e->ParentEntry()) pa.push_back(e);
  for (frTreeEntry* e = b; e; e = e->ParentEntry()) pb.push_back(e);
  // From the root down to where the paths part.
  size_t i = pa.size(), j = pb.size();
  // The paths run from entry to root, so they are compared from their ends. What remains at i - 1
  // and j - 1 are two siblings, whose places decide the order.
  while (i > 0 && j > 0 && pa[i - 1] == pb[j - 1]) {
    --i;
    --j;
  }
  if (i == 0) return TRUE;   // a is an ancestor of b
  if (j == 0) return FALSE;  // b is an ancestor of a
  frTreeEntry* x = pa[i - 1];
  frTreeEntry* y = pb[j - 1];
  frTreeEntry* parent = x->ParentEntry();
  if (!parent) return FALSE;
  // indexInParent_ can be trusted only while the parent's list is valid.
  frTreeCache::EnsureList(parent);
  return x->indexInParent_ < y->indexInParent_;
}

frTreeEntry* frTree::FirstSelectedEntry() {
  PruneSelection();
  frTreeEntry* first = nullptr;
  // The list has no order, so each entry is compared with the best one so far.
  for (frTreeEntry* e : selection_)
    if (!first || ComesBefore(e, first)) first = e;
  return first;
}

void frTree::DetachAll() {
  if (!root || !root->FirstChild()) return;
  for (frTreeEntry* e = root->FirstChildEntry(); e; e = e->NextEntry()) ForgetSubtree(e);
  // Marking the list invalid first keeps each Unlink below from searching it for the entries of
  // its subtree.
  selectionValid_ = FALSE;
  // The entries keep their order as siblings under a holder of their own.
  if (!detached_) detached_ = new frTreeEntry();
  // The entries are kept, not deleted: each call gets a holder of its own under detached_, and
  // they live until the tree's destructor deletes that chain.
  frTreeEntry* holder = new frTreeEntry();
  holder->LinkLast(detached_);
  // Taking from the front and adding at the end keeps the order.
  while (frTreeEntry* e = root->FirstChildEntry()) {
    e->Unlink();
    e->LinkLast(holder);
  }
  selectionValid_ = FALSE;
  CacheDropAll();
  if (updateCounter > 0) Refresh();
}

void frTree::RestoreExpansion(frTreeEntry* first) {
  if (!first) return;
  frTreeIterator it(this, first, kIterShown);
  while (frTreeEntry* e = it.Next()) {
    if (!e->IsExpanded()) continue;
    // The flag is set without ExpansionChanged, since the whole cache is dropped after the loop.
    // Entries are matched by Equals, and those without a partner are passed over.
    if (frTreeEntry* mine = Find(e)) mine->flags |= kEntryExpanded;
  }
  CacheDropAll();
  if (updateCounter > 0) Refresh();
}

BOOL frTree::IsInSubtree(frTreeEntry* entry, frTreeEntry* top) {
  // top counts as part of its own subtree. A null top answers FALSE.
  for (frTreeEntry* e = entry; e && top; e = e->ParentEntry())
    if (e == top) return TRUE;
  return FALSE;
}

// ---------------------------------------------------------------------------
// frTreeIterator

frTreeIterator::frTreeIterator(frTree* t, frTreeEntry* start, INT32 m)
    : tree(t), mode(m), end(start ? start->ParentEntry() : nullptr), current(start) {
  // current is always the entry to hand out next, so a start that the mode does not accept is
  // skipped at once.
  if (current && !Accepts(current)) current = Forward(current);
}

frTreeIterator::frTreeIterator(frTree* t, frTreeEntry* e, frTreeEntry* start, INT32 m)
    : tree(t), mode(m), end(e), current(start) {
  if (current && !Accepts(current)) current = Forward(current);
}

BOOL frTreeIterator::Accepts(frTreeEntry* e) const {
  // Filters what is handed out, not where the walk goes: selected entries below an unselected one
  // are still found.
  return mode != kIterSelected || (e->flags & kEntrySelected);
}

frTreeEntry* frTreeIterator::Forward(frTreeEntry* e) const {
  for (;;) {
    if (!e) return nullptr;
    frTreeEntry* next = nullptr;
    if (mode == kIterSiblings) {
      next = e->NextEntry();
    } else {
      const BOOL opens = mode != kIterShown || e->IsExpanded() ||
                         (tree && e == tree->root && !(tree->treeFlags & kTreeShowRoot));
      if (e->FirstChild() && opens) {
        next = e->FirstChildEntry();
      } else {
        // Climbs until an ancestor has a next sibling, but never past end. If e is end itself and
        // has no open children, the walk is over.
        for (frTreeEntry* a = e; a && a != end; a = a->ParentEntry()) {
          if (a->Next()) {
            next = a->NextEntry();
            break;
          }
          if (a->ParentEntry() == end) break;
        }
      }
    }
    if (!next || Accepts(next)) return next;
    e = next;
  }
}

frTreeEntry* frTreeIterator::Backward(frTreeEntry* e) const {
  for (;;) {
    if (!e || e == end) return nullptr;
    frTreeEntry* prev = e->PrevEntry();
    if (mode == kIterSiblings) {
      // Siblings only.
    } else if (prev) {
      // In reverse pre-order, the deepest last descendant of the previous sibling comes before
      // that sibling.
      for (;;) {
        const BOOL opens = mode != kIterShown || prev->IsExpanded();
        if (!prev->FirstChild() || !opens) break;
        frTreeEntry* last = prev->FirstChildEntry();
        while (last->Next()) last = last->NextEntry();
        prev = last;
      }
    } else {
      prev = e->ParentEntry();
      // end is a boundary and is not handed out when the walk reaches it from below.
      if (prev == end) prev = nullptr;
    }
    if (!prev || Accepts(prev)) return prev;
    e = prev;
  }
}

frTreeEntry* frTreeIterator::Next() {
  frTreeEntry* e = current;
  // The step is made before the entry is handed out, so the caller may change its flags without
  // affecting where the walk goes next.
  if (e) current = Forward(e);
  return e;
}

frTreeEntry* frTreeIterator::Previous() {
  // Hands out the current entry before stepping back. After Next has answered A and moved on to B,
  // Previous answers B, not A.
  frTreeEntry* e = current;
  if (e) current = Backward(e);
  return e;
}

frTreeIterator frTreeIteratorAtRoot(frTree* tree, INT32 mode) {
  frTreeEntry* r = tree ? tree->root : nullptr;
  // With the root as start and end, the walk covers the root and everything below it. The root is
  // handed out even when its row is hidden, if the mode accepts it.
  return frTreeIterator(tree, r, r, mode);
}
