// Event nodes: frIDLE stops here, everything else climbs to the parent.
#include "framework/frEventNode.h"

#include "core/kernel/frEvent.h"

// Climbs the parent chain with one virtual HandleEvent call per level, so an override higher up
// can take the event; a null event climbs too, and the end of the chain answers 0.
UINT32 frEventNode::GetTag() { return kTagEcon; }

BOOL frEventNode::IsKindOf(UINT32 tag) { return tag == kTagEcon || frLink::IsKindOf(tag); }

frEventNode* frEventNode::GetFocusTarget() { return this; }

INT32 frEventNode::HandleEvent(frEvent* event) {
  if (event && event->type == frIDLE) return 1;
  frLink* parent = Parent();
  if (parent && parent->IsKindOf(kTagEcon)) return static_cast<frEventNode*>(parent)->HandleEvent(event);
  return 0;
}

INT32 frEventNode::SendEvent(frEvent* event) { return HandleEvent(event); }
