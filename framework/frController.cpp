// The controller base: events go to the target view.
#include "framework/frController.h"

#include "framework/frView.h"

UINT32 frController::GetTag() { return kTagFcon; }

BOOL frController::IsKindOf(UINT32 tag) { return tag == kTagFcon || frEventNode::IsKindOf(tag); }

INT32 frController::HandleEvent(frEvent* event) {
  frView* target = GetTarget();
  return target ? target->HandleEvent(event) : 0;
}

frView* frController::GetTarget() { return target_; }

// The pointer is borrowed: nothing here deletes the view, and HandleEvent uses it at the next
// event, so it must be replaced or set to null before the view goes.
void frController::SetTarget(frView* view) { target_ = view; }

void frController::Options(INT32) {}

void* frController::GetToolPicture() { return nullptr; }
