// A cursor over a tree of links: the start alone or with its following
// siblings, optionally descending into children, optionally only links of
// one class tag.
#pragma once

#include "framework/frLink.h"

// Walker flags.
constexpr INT32 kWalkIncludeStart = 1;  // the start is the first position
constexpr INT32 kWalkSiblings = 2;      // walk the start's siblings: the root is the start's parent
constexpr INT32 kWalkDescend = 4;       // descend into children

class frLinkWalker {
 public:
  // tag: a class tag that every link yielded must be of (IsKindOf), or 0.
  frLinkWalker(frLink* start, INT32 flags, UINT32 tag);

  void Reset(frLink* start);
  // The current link (null once the walk has ended), then advances.
  frLink* Next();

 private:
  bool Passes(frLink* link) const;
  void Advance();
  void AdvanceOnce();

  frLink* root_ = nullptr;
  frLink* current_ = nullptr;
  INT32 flags_;
  UINT32 tag_;
};
