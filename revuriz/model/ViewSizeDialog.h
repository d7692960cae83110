// ViewSizeDialog ('Vsiz'): the modal "View Size" dialog (145) of the 3D
// view window's custom size: the width and height in two real-number
// fields, kept as whole pixels (a typed value is truncated).
#pragma once

#include "framework/frDialog.h"

constexpr UINT32 kTagViewSizeDialog = MakeTag("Vsiz");
constexpr UINT32 kViewSizeDialogId = 145;

class ViewSizeDialog : public frDialog {
 public:
  // Built from the resource; both sizes 256.
  explicit ViewSizeDialog(UINT32 dialogId = kViewSizeDialogId);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // A field's change is stored truncated; OK takes both fields, then OK
  // and Cancel end the dialog as the framework's do.
  void OnItem(frEvent* event) override;

  // Stores the size and shows it in both fields.
  void SetSize(INT32 w, INT32 h);

  // Fields, in order.
  INT32 width = 256;
  INT32 height = 256;
};
