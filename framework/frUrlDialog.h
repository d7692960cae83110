// frUrlDialog ('fdrl'): the "Set URL" dialog (resource 261) that edits the
// web address of an object reference: OK (item 1), Cancel (item 2) and a
// single-line edit (item 3). Run modally by its caller, then destroyed.
#pragma once

#include "framework/frDialog.h"

constexpr UINT32 kTagFdrl = MakeTag("fdrl");
constexpr UINT32 kUrlDialogId = 261;
constexpr INT32 kUrlTextBytes = 256;

class frUrlDialog : public frDialog {
 public:
  // A modal dialog from the resource, created hidden; the buffer empty.
  explicit frUrlDialog(UINT32 dialogId);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // With result 1 the text of item 3 (at most 255 characters) is read into
  // the buffer first, while the controls are still there.
  void EndModal(INT32 result) override;

  // Copies the text into the buffer and shows it in item 3 (no change
  // notification).
  void SetUrlText(const CHAR* text);
  const CHAR* GetUrlText() const { return url; }

  CHAR url[kUrlTextBytes] = {};
};
