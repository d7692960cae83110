// Counted, tree-checked references to geometries found by name.
#include "core/scene/geometry/NamedTarget.h"

#include "core/kernel/mmHeap.h"
#include "core/objects/StrTable.h"

// Keeps a counted geometry pointer in a field and replaces or clears it. Text from NamedTargetText
// feeds NamedTargetFind, NamedTargetHold stores a geometry, and NamedTargetKept checks it again on
// each read. The field is emptied before Release runs, so code reached from the release finds no
// target there.
void NamedTargetDrop(ptr32<Geometry>& held) {
  Geometry* old = held;
  held = nullptr;
  if (old) old->vtbl->Release(old);
}

void NamedTargetHold(ptr32<Geometry>& held, Geometry* target) {
  if (target) target->vtbl->AddRef(target);
  NamedTargetDrop(held);
  held = target;
}

Geometry* NamedTargetKept(Object* holder, ptr32<Geometry>& held) {
  Geometry* target = held;
  if (!target) return nullptr;
  Object* root = holder->Ops()->Root(holder);
  // The holder itself is refused as a target even though its root matches.
  if (target->Ops()->Root(target) == root && target != holder) return target;
  NamedTargetDrop(held);
  return nullptr;
}

BOOL NamedTargetText(Object* holder, strHandle name, CHAR (&text)[kNamedTargetText + 1]) {
  text[0] = 0;
  if (!name) return FALSE;
  if (!PoolStringText(PoolOf(holder), name, text, kNamedTargetText + 1)) return FALSE;
  text[kNamedTargetText] = 0;
  return text[0] != 0;
}

Geometry* NamedTargetFind(Object* holder, const CHAR* text) {
  Object* root = holder->Ops()->Root(holder);
  if (!root || !text || !text[0]) return nullptr;
  return static_cast<Geometry*>(root->Ops()->HFind(root, text, GeometryClass()));
}
