// frRadioGroup ('Rgrp'): makes the buttons placed inside it one choice. The
// group's value lives in the widget's child-object field, each member
// button's own value in its child-object field; the chosen member is the
// one whose value equals the group's. The group is made disabled, so its
// member buttons take the clicks; their notices reach it on their way to
// the group's owner.
#pragma once

#include "framework/frWidget.h"

class frButton;

constexpr UINT32 kTagRadioGroup = MakeTag("Rgrp");

class frRadioGroup : public frWidget {
 public:
  // A drawn widget with its own platform window, disabled; no chosen button.
  frRadioGroup(frLink* parent, const frRect& bounds);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // An frNOTIFY from a member button makes it the chosen one (the others
  // cleared, it set, each redrawn, the group's value the sender's) and
  // then goes on through the widget's handling, so the owner hears of it.
  INT32 HandleEvent(frEvent* event) override;
  // The group's value: members with that value are set and chosen, all
  // others cleared; the value is kept even when no member has it.
  void SetChild(void* value) override;

  // Operation table after frWidget's, in order.
  // The button (or none) becomes the chosen one; a button's value becomes
  // the group's; every member is set (the button) or cleared and redrawn.
  virtual void SelectButton(frButton* button);

  // Fields after the widget's, in order.
  frButton* chosen = nullptr;  // a member, not owned

  // The first member button (a direct child answering 'butn'), and the
  // member after one: none at the end.
  frButton* FirstMember();
  frButton* NextMember(frButton* member);
};
