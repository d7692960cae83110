// What the "BUTTON" and "STATIC" controls share: the colours and font
// their parent chooses for a paint, and the WM_COMMAND they tell it.
// Inside the platform library only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/Gdi.h"
#include "platform/win/User.h"

namespace platform {

// Readies the control's context for a paint: the font of WM_SETFONT (the
// system font when none), a transparent text background, and the colours
// the parent sets answering `colourMessage` (WM_CTLCOLORSTATIC or
// WM_CTLCOLORBTN). Answers the parent's brush, or the system's face brush
// with the system's text colour (grey while disabled) when the parent
// answers 0.
HBRUSH PrepareControlContext(HWND control, HDC dc, uint32_t colourMessage);
// Tells the control's parent WM_COMMAND: the control id | code << 16, and
// the control in lParam.
void NotifyControlParent(HWND control, uint32_t code);
// Draws `text` (its first line, mnemonic '&'s dropped) in the context's
// font and text colour: `align` 0 left, 1 centred, 2 right within
// [left, right), its cell's top at `top`. Answers the cell's height.
int32_t DrawControlText(HDC dc, const char* text, int32_t left, int32_t right, int32_t top, uint32_t align);
// Draws all of `text` as a static control shows it, in the context's font
// and text colour within `r`: each line break ("\r\n", "\n" or "\r")
// starts a new line, and a line wider than the rectangle wraps at the last
// blank that lets its words fit (the blanks at a wrap are not drawn; a word
// wider than the rectangle alone breaks after its last character that
// fits). Mnemonic '&'s are dropped as DrawControlText drops them. Lines
// follow each other by the font's height from `r.top`, each `align` 0 left,
// 1 centred or 2 right; lines starting at or below `r.bottom` are not laid
// out, and ink is clipped to `r`. Answers the height of the lines drawn.
int32_t DrawControlTextLines(HDC dc, const char* text, const RECT& r, uint32_t align);
// A one-pixel frame inside `r`: the system colour `topLeft` on the top and
// left, `bottomRight` on the bottom and right (a raised edge light then
// dark, a sunken one the other way round).
void DrawControlFrame(HDC dc, const RECT& r, int32_t topLeft, int32_t bottomRight);
// The window's text, read through WM_GETTEXT.
std::string ControlText(HWND control);
// The messages every standard control answers alike: a new text, a font
// asked to repaint and a change of enabling repaint it; the background is
// left to the paint, which `paint` does between BeginPaint and EndPaint.
// True when the message was one of them (its answer in *result).
bool HandleCommonControlMessage(HWND control, uint32_t message, WPARAM wParam, LPARAM lParam,
                                void (*paint)(HWND control, HDC dc), LRESULT* result);

}  // namespace platform
