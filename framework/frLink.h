// The framework's tree node: every framework object hangs in one tree by
// parent, first child and sibling links. A link does not own its children;
// owners delete whole subtrees with DeleteChain.
#pragma once

#include "framework/frTag.h"

class frLink : public frTag {
 public:
  // A new link; with a parent it becomes the parent's first child, so the
  // newest child comes first.
  explicit frLink(frLink* parent = nullptr);
  // Unlinks the link; its children stay where they are.
  ~frLink() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;

  // Operation table after frTag's, in order. Each does nothing and answers
  // null when given null.
  // Inserts as the parent's first child; answers the old first child (now
  // the next sibling).
  virtual frLink* LinkFirst(frLink* parent);
  // Appends after the parent's last child (the link must be unlinked).
  virtual frLink* LinkLast(frLink* parent);
  // Inserts right after a sibling under the same parent (the link must be
  // unlinked); answers the new next sibling.
  virtual frLink* LinkAfter(frLink* sibling);
  // Takes the link out of its tree; answers the old next sibling.
  virtual frLink* Unlink();

  // Deletes the link, all of its descendants and all of its following
  // siblings with their descendants: children and following siblings go
  // before the link itself, and a link already being deleted is skipped.
  static void DeleteChain(frLink* link);

  frLink* Parent() const { return parent_; }
  frLink* FirstChild() const { return first_; }
  frLink* Next() const { return next_; }
  frLink* Prev() const { return prev_; }
  // True when parent, next and previous are all none.
  bool IsUnlinked() const { return !parent_ && !next_ && !prev_; }
  // Set once the object is being deleted, never cleared; a second deletion
  // request sees it and does nothing.
  bool IsDying() const { return dying_ != 0; }
  void SetDying() { dying_ = 1; }

 private:
  INT32 dying_ = 0;
  frLink* parent_ = nullptr;
  frLink* first_ = nullptr;
  frLink* next_ = nullptr;
  frLink* prev_ = nullptr;
};
