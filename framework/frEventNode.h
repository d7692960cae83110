// A tree node that takes events: what it does not handle climbs to its
// parent while the parent is an event node, so an unhandled event ends at
// the application object and comes back unhandled (0) from there.
#pragma once

#include "framework/frLink.h"

struct frEvent;

class frEventNode : public frLink {
 public:
  explicit frEventNode(frLink* parent = nullptr) : frLink(parent) {}

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;

  // Operation table after frLink's, in order.
  // The object that receives events meant for this node: the node itself.
  virtual frEventNode* GetFocusTarget();
  // Nonzero when handled. frIDLE is consumed here; every other event goes
  // to the parent when the parent is an event node, else it is unhandled.
  virtual INT32 HandleEvent(frEvent* event);
  // The senders' entry: HandleEvent on the same object.
  virtual INT32 SendEvent(frEvent* event);
};
