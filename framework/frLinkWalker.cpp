// The link walker: pre-order steps that never leave the root's subtree.
#include "framework/frLinkWalker.h"

frLinkWalker::frLinkWalker(frLink* start, INT32 flags, UINT32 tag) : flags_(flags), tag_(tag) {
  Reset(start);
}

void frLinkWalker::Reset(frLink* start) {
  // With kWalkSiblings the root is the start's parent, so the siblings lie inside the walk;
  // otherwise the start is the root and its siblings are never entered.
  root_ = start && (flags_ & kWalkSiblings) ? start->Parent() : start;
  current_ = start;
  if (!start) return;
  if (!(flags_ & kWalkIncludeStart) || !Passes(start)) Advance();
}

// The cursor has already moved on when this returns, so the link it now stands on must stay alive
// until the next call.
frLink* frLinkWalker::Next() {
  frLink* link = current_;
  Advance();
  return link;
}

bool frLinkWalker::Passes(frLink* link) const { return tag_ == 0 || link->IsKindOf(tag_); }

void frLinkWalker::Advance() {
  do {
    AdvanceOnce();
  } while (current_ && !Passes(current_));
}

void frLinkWalker::AdvanceOnce() {
  if (!current_) return;
  if ((flags_ & kWalkDescend) && current_->FirstChild()) {
    current_ = current_->FirstChild();
    return;
  }
  if (current_ != root_ && current_->Next()) {
    current_ = current_->Next();
    return;
  }
  while (current_ && current_ != root_ && !current_->Next()) current_ = current_->Parent();
  // With children A and B under the root and A1 under A, A1 climbs to A and steps to B.
  current_ = current_ && current_ != root_ ? current_->Next() : nullptr;
}
