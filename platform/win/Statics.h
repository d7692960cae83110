// The "STATIC" control, a class of the system there from the start for
// every module: a text drawn on a background (SS_LEFT, SS_CENTER or
// SS_RIGHT in the control's client area, in the font of WM_SETFONT): each
// line break starts a line, long lines wrap between words to the control's
// width, lines follow by the font's height and the text below the control's
// bottom is cut off. Before drawing it asks its parent WM_CTLCOLORSTATIC
// (wParam the context, lParam the control): the parent may set the text
// and background colours in the context and answers the brush that fills
// the background; an answer of 0 leaves the system colours (COLOR_BTNFACE,
// and COLOR_WINDOWTEXT, or COLOR_GRAYTEXT while disabled). SS_ICON draws
// nothing (no icon is drawn on the headless desktop). With SS_NOTIFY a
// left press tells the parent WM_COMMAND with STN_CLICKED (a double click
// STN_DBLCLK); without it the control is transparent to the mouse
// (HTTRANSPARENT), as a label is. It never takes the focus
// (WM_GETDLGCODE: DLGC_STATIC).
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/User.h"

// Static styles.
constexpr uint32_t SS_LEFT = 0x0;
constexpr uint32_t SS_CENTER = 0x1;
constexpr uint32_t SS_RIGHT = 0x2;
constexpr uint32_t SS_ICON = 0x3;
constexpr uint32_t SS_TYPEMASK = 0x1F;
constexpr uint32_t SS_NOTIFY = 0x100;

// The colour questions a control asks its parent before drawing: wParam
// the control's context, lParam the control; the answer is a brush.
constexpr uint32_t WM_CTLCOLORBTN = 0x0135;
constexpr uint32_t WM_CTLCOLORSTATIC = 0x0138;

// Notifications in WM_COMMAND's high word.
constexpr uint32_t STN_CLICKED = 0;
constexpr uint32_t STN_DBLCLK = 1;

KEMRA_PLATFORM_API_END
