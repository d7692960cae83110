// Keyboard and mouse input in the shape the engine reads it: the state of
// the 256 virtual keys, the mouse buttons (virtual keys 1 and 2) with the
// system's swap setting, the cursor position and the double-click metrics.
// There is no device: the test driver below presses keys and buttons, moves
// the cursor and sets the metrics, and every thread reads the same state.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/User.h"

constexpr int32_t VK_LBUTTON = 0x01;  // the left (physical) mouse button
constexpr int32_t VK_RBUTTON = 0x02;  // the right one
constexpr int32_t VK_MBUTTON = 0x04;  // the middle one
constexpr int32_t VK_SHIFT = 0x10;
constexpr int32_t VK_CONTROL = 0x11;
constexpr int32_t VK_MENU = 0x12;  // Alt

// GetSystemMetrics' indices.
constexpr int32_t SM_SWAPBUTTON = 23;   // nonzero when the buttons are swapped
constexpr int32_t SM_CXDOUBLECLK = 36;  // pixels a double click may move across
constexpr int32_t SM_CYDOUBLECLK = 37;  // and down

// Fills 256 bytes, one per virtual key, as the keyboard is at this moment:
// top bit (0x80) while the key is down, low bit (0x01) toggled by each
// press. Nonzero on success.
int32_t GetKeyboardState(uint8_t* keys);
// The key at this moment: the top bit (0x8000) while it is down; 0 for a
// number outside 0 to 255. Mouse buttons answer for the physical button.
int16_t GetAsyncKeyState(int32_t key);
// The key as the calling thread's last key or mouse message taken from its
// queue (GetMessageA, PeekMessageA with PM_REMOVE) found it: the top bit
// (0x8000) while it was down, the low bit (0x0001) toggled by each press.
// A key pressed since then, whose message still waits, does not count yet.
// A thread that took no such message since the last InputReset sees every
// key up. 0 for a number outside 0 to 255.
int16_t GetKeyState(int32_t key);
// The metrics above; 0 for any other index.
int32_t GetSystemMetrics(int32_t index);
// The longest time between the clicks of a double click, in milliseconds.
uint32_t GetDoubleClickTime();
// The cursor position in screen coordinates. Nonzero on success.
int32_t GetCursorPos(POINT* point);

namespace platform {

// Presses (down) or lets go of a virtual key or mouse button; a press of a
// key that is up toggles its low bit. Numbers outside 0 to 255 are ignored.
void InputSetKey(int32_t key, bool down);
// The swap setting of the mouse buttons (SM_SWAPBUTTON).
void InputSwapButtons(bool swapped);
void InputMoveCursor(int32_t x, int32_t y);
// Double-click width and height in pixels and time in milliseconds.
void InputSetDoubleClick(int32_t width, int32_t height, uint32_t milliseconds);
// The next GetKeyboardState fails.
void InputFailNextKeyboardState();
// Every key up and untoggled, buttons not swapped, the cursor at (0, 0),
// the double-click metrics at their defaults: 4 x 4 pixels and 500 ms.
void InputReset();

}  // namespace platform

KEMRA_PLATFORM_API_END
