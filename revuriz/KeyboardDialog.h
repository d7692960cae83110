// KeyboardDialog: the "Keyboard" dialog (340), where the user binds menu
// commands to key combinations. It edits a copy of the window-system
// service's accelerator list (6-byte ACCEL entries: flag byte, key word,
// command word): for a chosen key combination it shows which command the
// combination triggers, and it assigns, removes and resets bindings and
// prints them all to a text file. OK hands the edited list to the service
// (SetAccelerators), after which the menus show the new key texts; Cancel
// discards it. The preferences write the service's list as the `keyboard`
// statement of Revuriz.prf and install it again at the next start.
#pragma once

#include "framework/frDialog.h"
#include "platform/win/Accelerators.h"

class frComboBox;
class frListBox;
struct frMenuItem;
struct uArray;

constexpr UINT32 kKeyboardDialogId = 340;

// Item numbers of dialog 340, in template order.
enum KeyboardDialogItem : INT32 {
  kKeyboardOk = 1,
  kKeyboardCancel = 2,
  kKeyboardAssign = 3,
  kKeyboardRemove = 4,
  kKeyboardResetAll = 5,
  kKeyboardMenuChoice = 6,
  kKeyboardCommandList = 7,
  kKeyboardCtrl = 8,
  kKeyboardAlt = 9,
  kKeyboardShift = 10,
  kKeyboardKeyChoice = 11,
  kKeyboardAssignedTo = 12,
  kKeyboardPrint = 13,
};

// A key choice entry's data: bit 15 marks a virtual key, whose code is
// data & 0x3FFF; otherwise the data is a character code.
constexpr UINT32 kKeyChoiceVirtual = 0x8000;
constexpr UINT32 kKeyChoiceCodeMask = 0x3FFF;

// The top-level menus the menu choice offers, by position in the menu bar.
constexpr INT32 kKeyboardMenuCount = 8;

// Room for a menu path ("Geometry>Create Box") and for a key text.
constexpr INT32 kKeyboardPathBytes = 256;
constexpr INT32 kKeyboardKeyTextBytes = 64;

class KeyboardDialog : public frDialog {
 public:
  // Builds dialog 340, takes a copy of the service's accelerator list and
  // fills the key choice, the menu choice (the first menu chosen) and the
  // command list.
  KeyboardDialog();
  // Releases the edited list unless OK handed it over.
  ~KeyboardDialog() override;

  // Assign, Remove, Reset All, the menu choice, the command list, the
  // modifier boxes, the key choice and Print to File; OK and Cancel end
  // the dialog as any dialog's.
  void OnItem(frEvent* event) override;
  // With 1 the edited list becomes the tool's accelerators; then the
  // dialog ends as any dialog.
  void EndModal(INT32 result) override;

  // The command list: the command items of the chosen top-level menu with
  // their sub-menu path; the first selected and its key shown.
  void FillCommands();
  // The entry the key choice and the modifier boxes describe (command 0).
  ACCEL SelectedKey();
  // The first binding of the selected command with a key in the key
  // choice, shown in the key choice and the modifier boxes.
  void ShowCommandKey();
  // What the chosen combination triggers, in the "Assigned to" field.
  void ShowAssignment();
  // "Assign" enabled for a chosen key other than plain X, Y and Z.
  void UpdateAssign();
  // Binds the chosen combination to the selected command (see the .cpp).
  void Assign();
  // Removes the selected command's first binding.
  void Remove();
  // The edited list becomes the built-in bindings (accelerators 136).
  void ResetAll();
  // Writes every binding, in menu order, to a text file the user names.
  void PrintToFile();

  // An item's text for the lists: "prefix>" (when the prefix is not
  // empty) and the item's text, every '&' removed, cut at the first tab.
  static void MenuPath(frMenuItem* item, const CHAR* prefix, CHAR* out, INT32 size);

  // Fields, in order.
  frComboBox* keyChoice = nullptr;
  frListBox* commandList = nullptr;
  frComboBox* menuChoice = nullptr;
  uArray* accelList = nullptr;  // the edited 6-byte ACCEL entries, owned until OK hands them over
};
