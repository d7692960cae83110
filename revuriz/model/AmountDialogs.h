// The one-value dialogs that ask for a single real number: SetAmountDialog
// ('strl', "Set Amount", 150) and RealValueDialog ('qual': "Render
// Quality" 135, "Ticks Per Second" 346, "Seconds to Insert" 347). Each is
// a modal dialog of OK (item 1), Cancel (item 2) and the real-number field
// (item 3, EDITTEXT 2000) built from the dialog id its caller passes; the
// caller runs it and reads the value when it ends with 1.
#pragma once

#include "framework/frDialog.h"

constexpr UINT32 kTagSetAmountDialog = MakeTag("strl");
constexpr UINT32 kTagRealValueDialog = MakeTag("qual");

constexpr UINT32 kSetAmountDialogId = 150;
constexpr UINT32 kRenderQualityDialogId = 135;
constexpr UINT32 kTicksPerSecondDialogId = 346;
constexpr UINT32 kSecondsToInsertDialogId = 347;

// The value field's item number.
constexpr INT32 kOneValueFieldItem = 3;

// What both dialogs share: the field kept in step with the value.
class OneValueDialog : public frDialog {
 public:
  // The modal dialog of the resource; the field tells each change.
  explicit OneValueDialog(UINT32 dialogId);

  // Stores the value and shows it in the field when the field is a
  // real-number field.
  void SetValue(float v);
  // A change of the field stores its value; OK (1) and Cancel (2) end the
  // dialog with their item number.
  void OnItem(frEvent* event) override;

  // Fields.
  float value = 0.0f;
};

class SetAmountDialog : public OneValueDialog {
 public:
  explicit SetAmountDialog(UINT32 dialogId = kSetAmountDialogId);
  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
};

class RealValueDialog : public OneValueDialog {
 public:
  explicit RealValueDialog(UINT32 dialogId);
  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
};
