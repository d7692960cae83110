// The base of the interaction controllers (the tools of the tool palette):
// an event node attached to the view it works on, its target. Every event
// a tool leaves to this base goes to the target, never to the parent.
#pragma once

#include "framework/frEventNode.h"

class frView;

class frController : public frEventNode {
 public:
  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // The target's answer, or 0 without a target.
  INT32 HandleEvent(frEvent* event) override;

  // Operation table after frEventNode's, in order.
  virtual frView* GetTarget();
  virtual void SetTarget(frView* view);
  // The tool's options hook: 1 on a double click on its button, 0 when its
  // already current tool is chosen again. The base does nothing.
  virtual void Options(INT32 flag);
  // A picture of the tool; the base has none.
  virtual void* GetToolPicture();

 protected:
  // Only subclasses are made; a new controller has no target.
  explicit frController(frLink* parent = nullptr) : frEventNode(parent) {}

 private:
  frView* target_ = nullptr;
};
