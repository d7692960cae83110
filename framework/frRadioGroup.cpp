// frRadioGroup: the group's value, its chosen member and the member
// notices that choose one.
#include "framework/frRadioGroup.h"

#include "core/kernel/frEvent.h"
#include "framework/frButton.h"

frRadioGroup::frRadioGroup(frLink* parent, const frRect& bounds) : frWidget(parent, bounds, 0) {
  Enable(FALSE);
}

UINT32 frRadioGroup::GetTag() { return kTagRadioGroup; }

BOOL frRadioGroup::IsKindOf(UINT32 tag) { return tag == kTagRadioGroup || frWidget::IsKindOf(tag); }

frButton* frRadioGroup::FirstMember() {
  for (frLink* at = FirstChild(); at; at = at->Next())
    if (at->IsKindOf(kTagButn)) return static_cast<frButton*>(at);
  return nullptr;
}

frButton* frRadioGroup::NextMember(frButton* member) {
  for (frLink* at = member ? member->Next() : nullptr; at; at = at->Next())
    if (at->IsKindOf(kTagButn)) return static_cast<frButton*>(at);
  return nullptr;
}

void frRadioGroup::SetChild(void* value) {
  chosen = nullptr;
  for (frButton* b = FirstMember(); b; b = NextMember(b)) {
    if (b->GetChild() == value) {
      b->SetValue(1);
      chosen = b;
    } else {
      b->SetValue(0);
    }
    b->Draw();
  }
  child = value;
}

void frRadioGroup::SelectButton(frButton* button) {
  chosen = button;
  if (button) child = button->GetChild();
  for (frButton* b = FirstMember(); b; b = NextMember(b)) {
    b->SetValue(b == button ? 1 : 0);
    b->Draw();
  }
}

INT32 frRadioGroup::HandleEvent(frEvent* event) {
  if (event && event->type == frNOTIFY) {
    auto* sender = FromLowWord<frLink>(event->value);
    frButton* member = nullptr;
    for (frButton* b = FirstMember(); b && !member; b = NextMember(b))
      if (b == sender) member = b;
    if (member) {
      for (frButton* b = FirstMember(); b; b = NextMember(b)) {
        if (b == member) continue;
        b->SetValue(0);
        b->Draw();
      }
      chosen = member;
      child = member->GetChild();
      member->SetValue(1);
      member->Draw();
    }
  }
  return frWidget::HandleEvent(event);
}
