// The keyboard, mouse and command messages a window receives, their key
// and button flags, and the test driver that posts them as a user's input
// would arrive: pressing a key also sets it down in the virtual keyboard
// (Input.h), so the modifier state a procedure reads matches the message.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/User.h"

// Key messages. wParam: the virtual key (the character for the CHAR
// ones). lParam: the repeat count (bits 0 to 15, 1 here), the context bit
// 29 (KF_ALTDOWN in the high word) while Alt is down, bit 30 when the key
// was down before the message (a repeat, or any release), bit 31 on
// release. A key pressed while Alt is held (without Ctrl), Alt itself and
// F10 come as the SYS forms: the way to the menu bar and the system keys.
constexpr uint32_t WM_KEYFIRST = 0x0100;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_DEADCHAR = 0x0103;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCHAR = 0x0106;
constexpr uint32_t WM_SYSDEADCHAR = 0x0107;
constexpr uint32_t WM_KEYLAST = 0x0109;
// The key flags of the high word of a key message's lParam.
constexpr uint32_t KF_ALTDOWN = 0x2000;
constexpr uint32_t KF_REPEAT = 0x4000;
constexpr uint32_t KF_UP = 0x8000;
constexpr uint32_t WM_COMMAND = 0x0111;
// Mouse messages of the client area. wParam: the key flags (MK_*); lParam:
// the point in the window's client coordinates (signed 16-bit x low, y
// high; outside the client area while the window has the capture). A
// second press of the same button on the same window within
// GetDoubleClickTime and the double-click box (SM_CXDOUBLECLK by
// SM_CYDOUBLECLK, centred on the first press) comes as the DBLCLK message
// when the window's class has CS_DBLCLKS, else as a press again.
constexpr uint32_t WM_MOUSEFIRST = 0x0200;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
// wParam: the wheel's turn in its high 16 bits (signed, WHEEL_DELTA a notch,
// positive away from the user) and the key flags in its low ones; lParam:
// the point in screen coordinates.
// The wheel goes to the window that has the keyboard focus (or the active
// window), wherever the cursor is; DefWindowProcA hands it on to a child's
// parent.
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_MOUSELAST = 0x020A;
constexpr int32_t WHEEL_DELTA = 120;

// Mouse message key flags (wParam).
constexpr uint32_t MK_LBUTTON = 0x0001;
constexpr uint32_t MK_RBUTTON = 0x0002;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MK_CONTROL = 0x0008;
constexpr uint32_t MK_MBUTTON = 0x0010;

// Virtual keys beyond the modifiers and buttons of Input.h.
constexpr int32_t VK_BACK = 0x08;
constexpr int32_t VK_TAB = 0x09;
constexpr int32_t VK_RETURN = 0x0D;
constexpr int32_t VK_ESCAPE = 0x1B;
constexpr int32_t VK_SPACE = 0x20;
constexpr int32_t VK_LEFT = 0x25;
constexpr int32_t VK_UP = 0x26;
constexpr int32_t VK_RIGHT = 0x27;
constexpr int32_t VK_DOWN = 0x28;
constexpr int32_t VK_PAUSE = 0x13;
constexpr int32_t VK_CAPITAL = 0x14;  // Caps Lock
constexpr int32_t VK_PRIOR = 0x21;    // Page Up
constexpr int32_t VK_NEXT = 0x22;     // Page Down
constexpr int32_t VK_END = 0x23;
constexpr int32_t VK_HOME = 0x24;
constexpr int32_t VK_INSERT = 0x2D;
constexpr int32_t VK_DELETE = 0x2E;
constexpr int32_t VK_NUMPAD0 = 0x60;  // to VK_NUMPAD9 = 0x69
constexpr int32_t VK_MULTIPLY = 0x6A;
constexpr int32_t VK_ADD = 0x6B;
constexpr int32_t VK_SUBTRACT = 0x6D;
constexpr int32_t VK_DECIMAL = 0x6E;
constexpr int32_t VK_DIVIDE = 0x6F;
constexpr int32_t VK_F1 = 0x70;  // to VK_F12 = 0x7B
constexpr int32_t VK_F3 = 0x72;
constexpr int32_t VK_F4 = 0x73;
constexpr int32_t VK_F5 = 0x74;
constexpr int32_t VK_F10 = 0x79;
// The punctuation keys of a US keyboard.
constexpr int32_t VK_OEM_1 = 0xBA;  // ; :
constexpr int32_t VK_OEM_PLUS = 0xBB;
constexpr int32_t VK_OEM_COMMA = 0xBC;
constexpr int32_t VK_OEM_MINUS = 0xBD;
constexpr int32_t VK_OEM_PERIOD = 0xBE;
constexpr int32_t VK_OEM_2 = 0xBF;  // / ?
constexpr int32_t VK_OEM_3 = 0xC0;  // ` ~
constexpr int32_t VK_OEM_4 = 0xDB;  // [ {
constexpr int32_t VK_OEM_5 = 0xDC;  // \ |
constexpr int32_t VK_OEM_6 = 0xDD;  // ] }
constexpr int32_t VK_OEM_7 = 0xDE;  // ' "

// The lParam of a mouse message: x in the low 16 bits, y in the high ones.
inline LPARAM MAKELPARAM(int32_t x, int32_t y) {
  return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

// Waits until the calling thread's queue holds a message (WM_QUIT among
// them); at once when one is waiting. Nonzero.
int32_t WaitMessage();

namespace platform {

// A bit of a key message's lParam (one the key flags leave unused): the
// character the key types arrives as a WM_CHAR of its own, from the
// desktop's text input, so TranslateMessage makes none.
constexpr uint32_t kKeyTextApart = 1u << 25;

// Sets the key down (or up) in the virtual keyboard and posts WM_KEYDOWN
// (WM_KEYUP) with it to the window; the SYS forms with Alt held, for Alt
// and F10 (as above), or when alt is set. 0 when the window is not there.
// Window 0: the window that has the keyboard (platform::InjectKey,
// WindowTree.h).
int32_t PostKeyMessage(HWND window, int32_t key, bool down, bool alt = false);
// Posts a mouse message with the point and the key flags (MK_*) to the
// window. 0 when the window is not there. Window 0: the point is a screen
// point and the window under it gets the message (platform::InjectMouse,
// WindowTree.h).
int32_t PostMouseMessage(HWND window, uint32_t message, int32_t x, int32_t y, uint32_t keys);

}  // namespace platform

KEMRA_PLATFORM_API_END
