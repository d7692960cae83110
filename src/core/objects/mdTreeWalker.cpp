// The element walker of arrays and the depth-first walker of Object trees.
#include "core/objects/mdTreeWalker.h"

void* ArrayIterator::Next() {
  uArray* a = array;
  if (!a) return nullptr;
  if (index < a->numElems) return uArray::GetElemPtr(a, index++);
  array = nullptr;
  return nullptr;
}

mdTreeWalker::mdTreeWalker(Object* start, UINT32 walkFlags, spClass* walkClass)
    : cls(walkClass), flags(walkFlags) {
  Reset(start);
}

void mdTreeWalker::Reset(Object* start) {
  root = start && (flags & mdWalkSiblings) ? start->hParent.get() : start;
  current = start;
  if (!start) return;
  if ((flags & mdWalkStart) && (!cls || start->IsA(cls))) return;
  Advance();
}

// First child (when descending), else the next sibling, else the next
// sibling of the nearest ancestor below the root; repeated until an object of
// the class is reached or the walk ends at the root.
void mdTreeWalker::Advance() {
  Object* o = current;
  do {
    if ((flags & mdWalkChildren) && o->hChild) {
      o = o->hChild;
      continue;
    }
    while (o && o != root.get() && !o->hNext) o = o->hParent;
    o = o && o != root.get() ? o->hNext.get() : nullptr;
  } while (o && cls && !o->IsA(cls));
  current = o;
}

Object* mdTreeWalker::Next() {
  Object* o = current;
  if (o) Advance();
  return o;
}
