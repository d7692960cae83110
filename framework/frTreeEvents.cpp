// The tree's event handling: clicks, releases, drags, double clicks, tips,
// the framework's drag and drop and the keys; selection by click, range and
// toggle; opening entries; and forgetting the entries a subtree takes away.
#include <vector>

#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "framework/frApp.h"
#include "framework/frEdit.h"
#include "framework/frTree.h"

namespace {

osSupSvc* TreeSupport() {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  return host ? host->GetOsSup() : nullptr;
}

// Whether the modifier (M_SHIFT, M_CONTROL, M_OPTION, M_COMMAND) is among
// the event's modifier bits.
bool TreeModifierHeld(UINT32 modifiers, UINT32 modifier) { return (modifiers & modifier & ~K_MODIFIER) != 0; }

// A hit record for the event's point: the point in content coordinates,
// the event kept, then HitTest.
frTreeHit TreeHitOfEvent(frTree* tree, const frEvent* event) {
  frTreeHit hit{};
  hit.point = tree->WindowToContent(frPoint{event->mouseX, event->mouseY});
  hit.event = *event;
  tree->HitTest(&hit);
  hit.event = *event;
  return hit;
}

// Ctrl and Shift count only where multiple selection is allowed.
bool TreeMultiSelect(const frTree* tree) {
  return (tree->treeFlags & kTreeMultiSelect) != 0 && (tree->treeFlags & kTreeNoMultiSelect) == 0;
}

bool TreeRootHidden(const frTree* tree) { return (tree->treeFlags & kTreeShowRoot) == 0; }

// An entry that is not shown stands in by its nearest shown ancestor: the
// highest collapsed one above it.
frTreeEntry* TreeShownStandIn(frTree* tree, frTreeEntry* entry) {
  frTreeEntry* shown = entry;
  for (frTreeEntry* e = entry ? entry->ParentEntry() : nullptr; e; e = e->ParentEntry())
    if (!e->IsExpanded() && !(e == tree->root && TreeRootHidden(tree))) shown = e;
  return shown;
}

INT32 TreeKey(frTree* tree, frEvent* event);

}  // namespace

INT32 frTree::HandleEvent(frEvent* event) {
  if (!event) return 0;
  switch (event->type) {
    case frNULL:
    case frIDLE:
      return 1;
    case frNOTIFY:
      if (OnNotify(event)) return 1;
      return frWidget::HandleEvent(event);
    case frCLICK: {
      if (labelEdit) return 1;
      frTreeHit hit = TreeHitOfEvent(this, event);
      if (hit.entry) {
        clickHit = hit;
        ClickEntry(&hit);
      } else if (TreeModifierHeld(event->modifiers, M_COMMAND)) {
        // The secondary button's press carries the command modifier.
        OnBackgroundClick(event);
      } else if (!(TreeMultiSelect(this) && (TreeModifierHeld(event->modifiers, M_SHIFT) ||
                                             TreeModifierHeld(event->modifiers, M_CONTROL)))) {
        clickHit = frTreeHit{};
        DeselectAll();
        if (treeFlags & kTreeNotifyClick) NotifyOwner();
      }
      return 0;
    }
    case frUNCLICK: {
      frTreeHit hit = TreeHitOfEvent(this, event);
      if (hit.entry) SelectOnRelease(&hit);
      return 0;
    }
    case frDRAG:
      dragPoint = WindowToContent(frPoint{event->mouseX, event->mouseY});
      dragEvent = *event;
      if (clickHit.entry) OnDrag(&clickHit);
      return 0;
    case frDOUBLE: {
      frTreeHit hit = TreeHitOfEvent(this, event);
      if (hit.entry) OnEntryEvent(&hit);
      return 0;
    }
    case frTIP: {
      if (labelEdit) return 1;
      frTreeHit hit = TreeHitOfEvent(this, event);
      if (hit.entry) OnTip(&hit);
      return 0;
    }
    case frDROP_DRAG:
    case frDROP: {
      frTreeHit hit = TreeHitOfEvent(this, event);
      void* payload = FromLowWord<void>(event->value);
      if (event->type == frDROP_DRAG)
        OnDropDrag(&hit, payload);
      else
        OnDrop(&hit, payload);
      return 1;
    }
    case frDROP_EXIT:
      OnDropExit(FromLowWord<void>(event->value));
      return 1;
    case frKEY:
      return TreeKey(this, event);
    default:
      return frWidget::HandleEvent(event);
  }
}

namespace {

// The keys: with a label edit open Tab, Return and Escape move or end it;
// otherwise the selection moves, pages scroll and entries open.
INT32 TreeKey(frTree* tree, frEvent* event) {
  frTreeEntry* root = tree->root;
  if (tree->labelEdit) {
    switch (event->value) {
      case K_TAB:
        if (TreeModifierHeld(event->modifiers, M_SHIFT))
          tree->EditPreviousLabel();
        else
          tree->EditNextLabel();
        return 1;
      case K_RETURN:
        tree->EndLabelEdit(FALSE);
        return 1;
      case K_ESCAPE:
        tree->EndLabelEdit(TRUE);
        return 1;
      default:
        return tree->frWidget::HandleEvent(event);
    }
  }
  const bool rootHidden = TreeRootHidden(tree);
  // The current entry (the first selected, else the root) is looked up only
  // for the keys that move from it.
  auto current = [tree, root]() {
    frTreeEntry* first = tree->GetFirstSelected();
    return first ? first : root;
  };
  switch (event->value) {
    case K_RETURN:
      tree->OpenSelected();
      return 1;
    case K_PREV:
    case K_NEXT:
    case K_HOME:
    case K_END: {
      // A page is the client height less one row; the selection stays.
      const INT32 page = tree->GetClientHeight() - tree->GetRowHeight(nullptr, root);
      const INT32 origin = tree->GetOrigin().y;
      INT32 y = 0;
      if (event->value == K_PREV)
        y = origin - page;
      else if (event->value == K_NEXT)
        y = origin + page;
      else if (event->value == K_END)
        y = tree->GetMaxScroll();
      tree->ScrollTo(y);
      return 1;
    }
    case K_UP:
    case K_DOWN: {
      frTreeEntry* from = current();
      frTreeEntry* to = event->value == K_UP ? tree->PreviousShown(from) : tree->NextShown(from);
      if (to && !(to == root && rootHidden)) {
        tree->SetSelected(to, FALSE, FALSE);
        tree->EnsureVisible(to);
      }
      return 1;
    }
    case K_LEFT: {
      frTreeEntry* at = current();
      if (at == root && rootHidden) return 1;
      if (at->IsExpanded()) {
        tree->ToggleExpand(at);
        return 1;
      }
      frTreeEntry* parent = at->ParentEntry();
      if (parent && !(parent == root && rootHidden)) {
        tree->SetSelected(parent, FALSE, FALSE);
        tree->EnsureVisible(parent);
      }
      return 1;
    }
    case K_RIGHT: {
      frTreeEntry* at = current();
      if (!(at == root && rootHidden) && !at->IsExpanded()) tree->ToggleExpand(at);
      return 1;
    }
    default:
      return tree->frWidget::HandleEvent(event);
  }
}

}  // namespace

// Both go through the tree's selection list, so that a key or a click costs
// per selected entry, not per entry of the tree.
frTreeEntry* frTree::GetFirstSelected() { return FirstSelectedEntry(); }

void frTree::DeselectAll() {
  if (labelEdit && !EndLabelEdit(FALSE)) return;
  std::vector<frTreeEntry*> selected;
  SelectedEntries(&selected);
  for (frTreeEntry* e : selected) {
    RedrawEntry(e);
    e->flags &= ~kEntrySelected;
  }
}

void frTree::ClickEntry(frTreeHit* hit) {
  if (!hit || !hit->entry) return;
  frTreeEntry* entry = hit->entry;
  if (hit->part == kHitBox) {
    ToggleExpand(entry);
    return;
  }
  const bool multi = TreeMultiSelect(this);
  const bool shift = multi && TreeModifierHeld(hit->event.modifiers, M_SHIFT);
  const bool ctrl = multi && TreeModifierHeld(hit->event.modifiers, M_CONTROL);
  if (shift) {
    if (anchor) SelectRange(entry, anchor);
  } else if (ctrl) {
    SetSelected(entry, TRUE, TRUE);
  } else if (!IsSelected(entry)) {
    // A click on a selected entry keeps the selection, so that a multiple
    // selection can be dragged; the release makes it single.
    SetSelected(entry, FALSE, FALSE);
  }
  anchor = entry;
  if (treeFlags & kTreeNotifyClick) NotifyOwner();
}

void frTree::SelectOnRelease(frTreeHit* hit) {
  if (!hit || !hit->entry || hit->part == kHitBox) return;
  if (TreeMultiSelect(this) &&
      (TreeModifierHeld(hit->event.modifiers, M_SHIFT) || TreeModifierHeld(hit->event.modifiers, M_CONTROL)))
    return;
  if (!IsSelected(hit->entry)) return;
  // Another selected entry besides this one?
  frTreeIterator it = frTreeIteratorAtRoot(this, kIterSelected);
  bool others = false;
  while (frTreeEntry* e = it.Next())
    if (e != hit->entry) {
      others = true;
      break;
    }
  if (others) SetSelected(hit->entry, FALSE, FALSE);
}

void frTree::SelectRange(frTreeEntry* entry, frTreeEntry* other) {
  if (!entry || !other) return;
  entry = TreeShownStandIn(this, entry);
  other = TreeShownStandIn(this, other);
  frRect a{}, b{};
  if (!GetEntryRect(entry, &a) || !GetEntryRect(other, &b)) return;
  frTreeEntry* first = a.top <= b.top ? entry : other;
  frTreeEntry* last = first == entry ? other : entry;
  for (frTreeEntry* e = first; e; e = NextShown(e)) {
    if (!(e->flags & kEntrySelected)) {
      e->flags |= kEntrySelected;
      RedrawEntry(e);
    }
    if (e == last) break;
  }
}

BOOL frTree::IsSelected(frTreeEntry* entry) { return entry && (entry->flags & kEntrySelected) != 0; }

void frTree::SetSelected(frTreeEntry* entry, BOOL toggle, BOOL keep) {
  if (!keep) DeselectAll();
  if (!entry) return;
  if (toggle)
    entry->flags ^= kEntrySelected;
  else
    entry->flags |= kEntrySelected;
  RedrawEntry(entry);
}

void frTree::OpenEntry(frTreeEntry* entry) {
  if (!entry) return;
  frRect row{};
  if (!GetEntryRect(entry, &row)) return;
  frTreeHit hit{};
  hit.point = frPoint{GetIndent(entry) + 2, row.top + 2};
  HitTest(&hit);
  if (!hit.entry) return;
  hit.part = kHitIcon;
  OnEntryEvent(&hit);
}

void frTree::OnEntryEvent(frTreeHit* hit) {
  if (!hit || !hit->entry) return;
  if (hit->part == kHitIcon)
    ToggleExpand(hit->entry);
  else if (treeFlags & kTreeNotifyDouble)
    NotifyOwner();
}

void frTree::OpenSelected() {
  if (!(treeFlags & kTreeReturnOpens)) return;
  // Opening may change the rows: the selection is taken first.
  std::vector<frTreeEntry*> selected;
  frTreeIterator it = frTreeIteratorAtRoot(this, kIterSelected);
  while (frTreeEntry* e = it.Next()) selected.push_back(e);
  for (frTreeEntry* e : selected) OpenEntry(e);
}

void frTree::OnDrag(frTreeHit*) {}

void frTree::OnTip(frTreeHit*) {}

void frTree::OnDropDrag(frTreeHit*, void*) {
  if (osSupSvc* sup = TreeSupport()) sup->Ops()->SetCursorShape(sup, kCursorDrop);
}

void frTree::OnDrop(frTreeHit*, void* payload) { OnDropExit(payload); }

void frTree::OnDropExit(void*) {}

void frTree::OnBackgroundClick(frEvent*) {}

void frTree::ForgetSubtree(frTreeEntry* top) {
  if (!top) return;
  if (IsInSubtree(anchor, top)) anchor = nullptr;
  if (IsInSubtree(clickHit.entry, top)) clickHit = frTreeHit{};
  if (IsInSubtree(editedEntry, top)) EndLabelEdit(TRUE);
}
