// NameDialog ('onam'): stand-in for the name entry dialog until the
// behaviour windows come: the framework dialog of its resource (136
// "Behavior Name") with the name in edit control 3 and the group text in
// combo box 4. OK takes the name when the application's name rule accepts
// it (else the rule's message shows and the dialog stays open); the group
// text is what control 4 holds then.
#pragma once

#include "framework/frDialog.h"

constexpr UINT32 kTagNameDialog = MakeTag("onam");
// The name and group buffers: 64 characters and the NUL.
constexpr INT32 kNameDialogTextBytes = 65;

class NameDialog : public frDialog {
 public:
  explicit NameDialog(UINT32 dialogId);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  void OnItem(frEvent* event) override;

  // Shows the proposed name in control 3.
  void SetName(const CHAR* text);
  const CHAR* GetName() const { return name; }
  const CHAR* GetGroup() const { return group; }

  CHAR name[kNameDialogTextBytes] = {};
  CHAR group[kNameDialogTextBytes] = {};
};
