// The one-value dialogs (see the header).
#include "revuriz/model/AmountDialogs.h"

#include "core/kernel/frEvent.h"
#include "framework/frRealEdit.h"
#include "framework/frWidget.h"

namespace {

// Keeps one float in step with an edit field in a modal dialog. Edits reach OnItem, which copies
// the field into value; OK or Cancel ends the dialog with its item number. Cancel does not restore
// the earlier value, so callers must check the result.
constexpr INT32 kOneValueOk = 1;
constexpr INT32 kOneValueCancel = 2;

// Null when the item is missing or is another kind of control; the tag check must precede the
// cast.
frRealEdit* OneValueField(frDialog* dialog) {
  frWindow* w = dialog->FindChild(kOneValueFieldItem);
  return w && w->IsKindOf(kTagRealEdit) ? static_cast<frRealEdit*>(w) : nullptr;
}

}  // namespace

OneValueDialog::OneValueDialog(UINT32 dialogId) : frDialog(dialogId, TRUE, 0) {
  if (frRealEdit* field = OneValueField(this)) field->notifyOnChange = 1;
}

void OneValueDialog::SetValue(float v) {
  // Stored first, so value is set even when no field can show it.
  value = v;
  if (frRealEdit* field = OneValueField(this)) field->SetValue(v);
}

void OneValueDialog::OnItem(frEvent* event) {
  frTag* sender = FromLowWord<frTag>(event->value);
  if (!sender || !sender->IsKindOf(kTagWidg)) return;
  const INT32 item = static_cast<frWidget*>(sender)->controlId;
  if (item == kOneValueFieldItem) {
    if (frRealEdit* field = OneValueField(this)) value = field->GetValue();
  } else if (item == kOneValueOk || item == kOneValueCancel) {
    EndModal(item);
  }
}

SetAmountDialog::SetAmountDialog(UINT32 dialogId) : OneValueDialog(dialogId) {}

UINT32 SetAmountDialog::GetTag() { return kTagSetAmountDialog; }

// OneValueDialog adds no tag of its own, so the check goes on to frDialog.
BOOL SetAmountDialog::IsKindOf(UINT32 tag) { return tag == kTagSetAmountDialog || frDialog::IsKindOf(tag); }

RealValueDialog::RealValueDialog(UINT32 dialogId) : OneValueDialog(dialogId) {}

UINT32 RealValueDialog::GetTag() { return kTagRealValueDialog; }

BOOL RealValueDialog::IsKindOf(UINT32 tag) { return tag == kTagRealValueDialog || frDialog::IsKindOf(tag); }
