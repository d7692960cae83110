// The pre-order walker over frObject trees.
#include "frame/frTreeWalker.h"

frTreeWalker::frTreeWalker(frObject* start, UINT32 flags, spClass* classFilter)
    : bound_(start && (flags & frWalkSiblings) ? start->Ops()->GetUpObj(start) : start),
      current_(start),
      flags_(flags),
      filter_(classFilter) {
  if (!start) return;
  if ((flags_ & frWalkStart) && Passes(start)) return;
  Advance();
}

BOOL frTreeWalker::Passes(frObject* o) const { return !filter_ || o->IsAFast(filter_); }

// One step in pre-order, repeated until an object of the class or the end.
void frTreeWalker::Advance() {
  frObject* o = current_;
  do {
    frObject* next = nullptr;
    if (flags_ & frWalkChildren) next = o->Ops()->GetDownObj(o);
    if (!next && o != bound_) next = o->Ops()->GetRightObj(o);
    for (frObject* p = o; !next && p != bound_;) {
      p = p->Ops()->GetUpObj(p);
      if (!p || p == bound_) break;
      next = p->Ops()->GetRightObj(p);
    }
    o = next;
  } while (o && !Passes(o));
  current_ = o;
}

frObject* frTreeWalker::Next() {
  frObject* o = current_;
  if (o) Advance();
  return o;
}
