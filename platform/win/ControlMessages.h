// What the window-system service of the authoring tool asks of native
// controls and classes beyond the window tree: the class styles, the edit
// and scroll-bar control styles, the dialog codes a control answers to
// WM_GETDLGCODE, the Ctrl+Break key, and program icons. An icon is its
// resource here: nothing on the headless desktop draws one yet.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/Library.h"
#include "platform/win/User.h"

// Class styles (WNDCLASSA's style).
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t CS_DBLCLKS = 0x0008;
constexpr uint32_t CS_BYTEALIGNCLIENT = 0x1000;

// Edit control styles.
constexpr uint32_t ES_MULTILINE = 0x0004;
// Scroll-bar control styles (a horizontal bar is 0).
constexpr uint32_t SBS_VERT = 0x0001;

// WM_GETDLGCODE answers: what a control wants of the dialog keys.
constexpr uint32_t DLGC_WANTARROWS = 0x0001;
constexpr uint32_t DLGC_WANTTAB = 0x0002;
constexpr uint32_t DLGC_WANTALLKEYS = 0x0004;
constexpr uint32_t DLGC_WANTCHARS = 0x0080;

// Ctrl+Break.
constexpr int32_t VK_CANCEL = 0x03;

typedef uint32_t HICON;
// The icon resource `name` of the module (RT_ICON, 0: the calling module);
// 0 when there is none.
HICON LoadIconA(HMODULE module, const char* name);

KEMRA_PLATFORM_API_END
