// The depth-first unit walker over the frObject tree links.
#include "frame/frTreeWalker.h"

frTreeWalker::frTreeWalker(frObject* root, UINT32 flags, spClass* classFilter)
    : root_(root), flags_(flags), filter_(classFilter) {}

// The unit after `from` in tree order (the root's first child when from is
// null): its first child when descending, else its right sibling, else the
// right sibling of the nearest parent below the root that has one.
frObject* frTreeWalker::Step(frObject* from) const {
  if (!from) return root_ ? root_->Ops()->GetDownObj(root_) : nullptr;
  if (flags_ & frWalkChildren)
    if (frObject* down = from->Ops()->GetDownObj(from)) return down;
  for (frObject* o = from; o && o != root_; o = o->Ops()->GetUpObj(o))
    if (frObject* right = o->Ops()->GetRightObj(o)) return right;
  return nullptr;
}

frObject* frTreeWalker::Next() {
  if (started_ && !current_) return nullptr;
  started_ = true;
  do {
    current_ = Step(current_);
  } while (current_ && filter_ && !current_->IsAFast(filter_));
  return current_;
}
