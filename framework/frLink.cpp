// Linking, unlinking and deleting chains of framework objects.
#include "framework/frLink.h"

frLink::frLink(frLink* parent) {
  if (parent) LinkFirst(parent);
}

frLink::~frLink() { Unlink(); }

UINT32 frLink::GetTag() { return kTagFlnk; }

BOOL frLink::IsKindOf(UINT32 tag) { return tag == kTagFlnk || frTag::IsKindOf(tag); }

frLink* frLink::LinkFirst(frLink* parent) {
  if (!parent) return nullptr;
  frLink* oldFirst = parent->first_;
  next_ = oldFirst;
  parent->first_ = this;
  parent_ = parent;
  prev_ = nullptr;
  if (oldFirst) oldFirst->prev_ = this;
  return oldFirst;
}

frLink* frLink::LinkLast(frLink* parent) {
  if (!parent) return nullptr;
  if (!parent->first_) {
    parent->first_ = this;
    next_ = prev_ = nullptr;
  } else {
    frLink* last = parent->first_;
    while (last->next_) last = last->next_;
    last->next_ = this;
    prev_ = last;
  }
  parent_ = parent;
  return nullptr;
}

// The link keeps its children: clearing its first child here would leave
// them pointing at a parent that no longer knows them, so a subtree moved
// this way would never be deleted with its parent.
frLink* frLink::LinkAfter(frLink* sibling) {
  if (!sibling) return nullptr;
  prev_ = sibling;
  next_ = sibling->next_;
  parent_ = sibling->parent_;
  sibling->next_ = this;
  if (next_) next_->prev_ = this;
  return next_;
}

frLink* frLink::Unlink() {
  frLink* oldNext = next_;
  if (parent_ && parent_->first_ == this) parent_->first_ = next_;
  if (prev_) prev_->next_ = next_;
  if (next_) next_->prev_ = prev_;
  parent_ = next_ = prev_ = nullptr;
  return oldNext;
}

// Children and following siblings go before the link itself: the siblings
// are walked forward (marking each dying and deleting its subtree), then
// destroyed backward from the last one reached to the first, which is the
// order a recursion along the sibling chain gives. Only depth recurses, so
// a long sibling chain does not exhaust the stack. The walk stops at a
// sibling that is already dying, as its deletion is someone else's.
void frLink::DeleteChain(frLink* link) {
  if (!link || link->IsDying()) return;
  frLink* last = nullptr;
  for (frLink* l = link; l && !l->IsDying(); l = l->next_) {
    l->SetDying();
    DeleteChain(l->first_);
    last = l;
  }
  for (frLink* l = last;;) {
    frLink* prev = l->prev_;
    const bool done = l == link;
    l->Destroy(1);
    if (done) break;
    l = prev;
  }
}
