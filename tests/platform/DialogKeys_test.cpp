// The dialog keys in a template dialog whose focus is in a multi-line edit:
// the edit wants every key, yet Tab and Escape stay the dialog's.
#include "platform/win/DialogKeys.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win/Dialogs.h"
#include "platform/win/Input.h"
#include "platform/win/Resources.h"

namespace {

// Resources_test.krc's dialog 302: radio buttons, a check box (14), the
// read-only multi-line edit (15) and OK (1), in that order.
constexpr int32_t kChoicesDialog = 302;
constexpr int32_t kBoxItem = 14;
constexpr int32_t kMultiLineItem = 15;

intptr_t EndOnOkOrCancel(HWND dialog, uint32_t message, WPARAM wParam, LPARAM) {
  const int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
  if (message == WM_COMMAND && (id == IDOK || id == IDCANCEL)) EndDialog(dialog, id);
  return 0;
}

// The key pressed where the focus is, taken as the dialog's modal loop
// takes it, and the messages it leads to dispatched.
void Press(HWND dialog, int32_t key) {
  MSG m{};
  m.hwnd = GetFocus();
  m.message = WM_KEYDOWN;
  m.wParam = static_cast<WPARAM>(key);
  IsDialogMessageA(dialog, &m);
  while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

TEST(DialogKeysTest, TabAndEscapeLeaveAMultiLineEdit) {
  platform::ClearDialogs();
  std::vector<int32_t> focused;
  platform::DialogAnswer answer{kChoicesDialog, IDOK, {}};
  answer.whileOpen = [&](HWND dialog) {
    ShowWindow(dialog, SW_SHOW);  // only visible controls take the focus
    SetFocus(GetDlgItem(dialog, kMultiLineItem));
    Press(dialog, VK_TAB);
    focused.push_back(GetDlgCtrlID(GetFocus()));
    SetFocus(GetDlgItem(dialog, kBoxItem));
    Press(dialog, VK_TAB);
    focused.push_back(GetDlgCtrlID(GetFocus()));
    Press(dialog, VK_ESCAPE);
  };
  platform::QueueDialogAnswer(answer);
  EXPECT_EQ(DialogBoxParamA(0, MAKEINTRESOURCEA(kChoicesDialog), 0, EndOnOkOrCancel, 0), IDCANCEL);
  EXPECT_EQ(focused, (std::vector<int32_t>{IDOK, kMultiLineItem}));
}

}  // namespace
