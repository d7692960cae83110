// The dialog keys (DialogKeys.h): Tab, Shift+Tab, Enter and Escape among a
// dialog's controls, as each control's WM_GETDLGCODE allows.
#include "platform/win/DialogKeys.h"

#include <cstring>
#include <vector>

#include "platform/Presenter.h"
#include "platform/win/Buttons.h"
#include "platform/win/ControlMessages.h"
#include "platform/win/Dialogs.h"
#include "platform/win/EditControl.h"
#include "platform/win/Input.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace platform {
namespace dialog_keys {

bool IsInside(HWND dialog, HWND window) { return window == dialog || IsChild(dialog, window); }

uint32_t StyleOf(HWND window) { return static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)); }

uint32_t DialogCode(HWND control, MSG* msg) {
  return static_cast<uint32_t>(SendMessageA(control, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(msg)));
}

// A window with children of its own that is not a control of its own: a
// dialog inside the dialog, whose controls take part in the Tab order.
bool IsChildDialog(HWND window) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return std::strcmp(name, kTemplateDialogClass) == 0;
}

// The dialog's controls in the order they were made (a new window is the
// first in z-order, so the last made comes first among siblings), those of
// child dialogs in their place.
void CollectControls(HWND parent, std::vector<HWND>* out, int32_t depth = 0) {
  std::vector<HWND> children;
  for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) children.push_back(w);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (depth < 4 && IsChildDialog(*it))
      CollectControls(*it, out, depth + 1);
    else
      out->push_back(*it);
  }
}

bool TakesTab(HWND control) {
  return (StyleOf(control) & WS_TABSTOP) && IsWindowVisible(control) && IsWindowEnabled(control);
}

// The control of the list that holds the window (the window itself, or a
// control made of windows, as a combo box).
HWND ControlHolding(const std::vector<HWND>& controls, HWND window) {
  for (HWND c : controls)
    if (c == window || IsChild(c, window)) return c;
  return 0;
}

void MoveFocus(HWND dialog, HWND from, bool back) {
  std::vector<HWND> controls;
  CollectControls(dialog, &controls);
  const size_t n = controls.size();
  if (n == 0) return;
  const HWND current = ControlHolding(controls, from);
  size_t at = n - 1;  // with no control focused, Tab finds the first and Shift+Tab the last
  if (current) {
    for (size_t i = 0; i < n; ++i)
      if (controls[i] == current) at = i;
  } else if (back) {
    at = 0;
  }
  for (size_t step = 1; step <= n; ++step) {
    const HWND next = controls[back ? (at + n - step) % n : (at + step) % n];
    if (!TakesTab(next)) continue;
    if (next == current) return;
    SetFocus(next);
    if (DialogCode(next, nullptr) & DLGC_HASSETSEL) SendMessageA(next, EM_SETSEL, 0, -1);
    return;
  }
}

HWND FindControl(HWND dialog, int32_t id) {
  std::vector<HWND> controls;
  CollectControls(dialog, &controls);
  for (HWND c : controls)
    if (GetDlgCtrlID(c) == id) return c;
  return 0;
}

// The default push button of the dialog's own controls, 0 for none.
HWND DefaultButton(HWND dialog) {
  std::vector<HWND> controls;
  CollectControls(dialog, &controls);
  for (HWND c : controls)
    if (DialogCode(c, nullptr) & DLGC_DEFPUSHBUTTON) return c;
  return 0;
}

// A click on the button (nothing when it is disabled), else the command
// sent to the dialog as a button with that id would.
void Press(HWND dialog, HWND button, int32_t id) {
  if (button) {
    SendMessageA(button, BM_CLICK, 0, 0);
    return;
  }
  SendMessageA(dialog, WM_COMMAND,
               static_cast<WPARAM>(static_cast<uint16_t>(id)) | (WPARAM{BN_CLICKED} << 16), 0);
}

bool DialogKey(HWND dialog, MSG* msg) {
  const int32_t key = static_cast<int32_t>(msg->wParam);
  if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE) return false;
  const uint32_t code = msg->hwnd == dialog ? 0 : DialogCode(msg->hwnd, msg);
  if (code & DLGC_WANTALLKEYS) return false;
  if (key == VK_TAB) {
    if (code & DLGC_WANTTAB) return false;
    if (msg->message == WM_KEYDOWN) MoveFocus(dialog, msg->hwnd, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
    return true;
  }
  if (msg->message != WM_KEYDOWN) return true;  // the character of a key already taken
  if (key == VK_ESCAPE) {
    Press(dialog, FindControl(dialog, IDCANCEL), IDCANCEL);
    return true;
  }
  HWND button = msg->hwnd != dialog && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? msg->hwnd : 0;
  if (!button) button = DefaultButton(dialog);
  Press(dialog, button, button ? GetDlgCtrlID(button) : IDOK);
  return true;
}

}  // namespace dialog_keys

void MoveDialogFocus(HWND dialog, HWND from, bool back) { dialog_keys::MoveFocus(dialog, from, back); }

void WaitForPersonAtDialog(HWND dialog, HWND owner, const std::function<bool()>& ended) {
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, 0);
  bool quit = false;
  while (!quit && !ended() && IsWindow(dialog)) {
    MSG msg;
    while (!ended() && PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int32_t>(msg.wParam));
        quit = true;
        break;
      }
      if (!IsDialogMessageA(dialog, &msg)) DispatchMessageA(&msg);
    }
    if (quit || ended()) break;
    PresenterTurn();
    PresenterWait(20);
  }
  if (ownerWasEnabled) EnableWindow(owner, 1);
}

}  // namespace platform

int32_t IsDialogMessageA(HWND dialog, MSG* msg) {
  namespace keys = platform::dialog_keys;
  if (!dialog || !msg || !msg->hwnd || !keys::IsInside(dialog, msg->hwnd)) return 0;
  const bool keyDown = msg->message == WM_KEYDOWN;
  const bool keyChar = msg->message == WM_CHAR;
  // A key goes to the control that has the focus when it is taken: keys
  // queued before a Tab moved the focus follow it.
  if (keyDown || keyChar || msg->message == WM_KEYUP) {
    const HWND focus = GetFocus();
    if (focus && keys::IsInside(dialog, focus)) msg->hwnd = focus;
  }
  if ((keyDown || keyChar) && keys::DialogKey(dialog, msg)) return 1;
  if (keyDown) TranslateMessage(msg);
  DispatchMessageA(msg);
  return 1;
}
