// Multiple-document windows: the "MDICLIENT" class, a child window of a
// frame that holds the document windows (MDI children) and keeps which one
// is active; the default procedures of the frame and of the children; and
// the keyboard's window keys (Ctrl+F4 closes the active child, Ctrl+F6
// and Ctrl+Shift+F6 step through them).
//
// The client keeps its children in z-order, the active one first. Only a
// visible child is activated. Activation sends WM_MDIACTIVATE (wParam the
// child losing activation, lParam the child gaining it) to the child losing
// it first, then to the child gaining it, brings the gaining child to the
// top and gives it the keyboard focus (when the focus was on the frame, the
// client or in the child losing activation). A document is created with
// CreateMDIWindowA or WM_MDICREATE, shown, and becomes the active one; its
// CREATESTRUCTA's lpCreateParams points at the MDICREATESTRUCTA, and its
// window id is the client's first child id plus the number of children the
// client had then.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <vector>

#include "platform/win/User.h"
#include "platform/win/WindowTree.h"

// wParam 0, lParam the MDICREATESTRUCTA: answers the new child, 0 on failure.
constexpr uint32_t WM_MDICREATE = 0x0220;
constexpr uint32_t WM_MDIDESTROY = 0x0221;   // wParam the child
constexpr uint32_t WM_MDIACTIVATE = 0x0222;  // to the client: wParam the child to activate
// wParam the child (0: the active one), lParam 0 activates the child behind
// it and sends it to the back, nonzero brings the backmost child forward.
constexpr uint32_t WM_MDINEXT = 0x0224;
constexpr uint32_t WM_MDITILE = 0x0226;     // wParam MDITILE_* flags; answers nonzero when it arranged
constexpr uint32_t WM_MDICASCADE = 0x0227;  // wParam MDITILE_SKIPDISABLED or 0
// Answers the active child (0 for none); lParam, when not null, points at a
// 32-bit word set to whether the child is maximised (never, here).
constexpr uint32_t WM_MDIGETACTIVE = 0x0229;

constexpr uint32_t MDITILE_VERTICAL = 0x0000;    // side by side, columns first
constexpr uint32_t MDITILE_HORIZONTAL = 0x0001;  // one above another, rows first
constexpr uint32_t MDITILE_SKIPDISABLED = 0x0002;

// CreateWindowExA's and CreateMDIWindowA's word for a place or size the
// system chooses (for an MDI child: where cascading would put it).
constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000u);

// A client style: children keep the style they are created with (else they
// get the full set of an overlapped child window).
constexpr uint32_t MDIS_ALLCHILDSTYLES = 0x0001;

// The creation parameter of an MDI client (CREATESTRUCTA's lpCreateParams):
// the Window menu (0 for none) and the id of the first child.
struct CLIENTCREATESTRUCT {
  HANDLE hWindowMenu;
  uint32_t idFirstChild;
};

struct MDICREATESTRUCTA {
  const char* szClass;
  const char* szTitle;
  uint32_t hOwner;  // the module instance
  int32_t x;
  int32_t y;
  int32_t cx;
  int32_t cy;
  uint32_t style;
  LPARAM lParam;  // handed on to the child
};

// Creates an MDI child in the client (WM_MDICREATE). 0 on failure.
HWND CreateMDIWindowA(const char* className, const char* windowName, uint32_t style, int32_t x, int32_t y,
                      int32_t width, int32_t height, HWND client, uint32_t instance, LPARAM param);
// The frame's default procedure: WM_SIZE makes the client fill the frame's
// client area; WM_COMMAND of a child's id activates that child when the
// client has a Window menu, and of a system command (SC_*) passes it to the
// active child as WM_SYSCOMMAND; the rest goes to DefWindowProcA.
LRESULT DefFrameProcA(HWND frame, HWND client, uint32_t message, WPARAM wParam, LPARAM lParam);
// A child's default procedure: WM_CHILDACTIVATE and WM_SETFOCUS activate it
// in its client, and so does a press inside it (on anything within it); hiding
// the active child activates the next one shown;
// WM_CLOSE destroys it through the client; SC_CLOSE, SC_NEXTWINDOW and
// SC_PREVWINDOW act on it; WM_SIZE and the rest go to DefWindowProcA.
LRESULT DefMDIChildProcA(HWND child, uint32_t message, WPARAM wParam, LPARAM lParam);
// Ctrl+F4 (close), Ctrl+F6 (next) and Ctrl+Shift+F6 (previous), pressed
// without Alt, become WM_SYSCOMMAND to the client's active enabled child.
// Nonzero when the message was taken.
int32_t TranslateMDISysAccel(HWND client, MSG* msg);

namespace platform {

// The placing rules of WM_MDITILE and WM_MDICASCADE, for `count` windows in
// z-order (the first is the top one), inside `area` (the client area).
// Answers each window's frame rectangle, in the same order.
//
// Tiling: c = ceil(sqrt(count)) columns (MDITILE_VERTICAL) or rows
// (MDITILE_HORIZONTAL); each holds count / c windows, the last count % c of
// them one more. Column i spans area.left + width * i / c to
// area.left + width * (i + 1) / c, and so, inside it, does window j of k
// along the height; windows fill the first column (row) before the next.
// Two windows: side by side (vertical) or one above the other (horizontal).
std::vector<RECT> MdiTileRects(int32_t count, RECT area, uint32_t flags);
// Cascading: each window stands `step` pixels right of and below the one
// beneath it, starting with the backmost at the area's top-left corner, so
// the top window stands farthest in and no caption is covered. At most
// s = 1 + min(width, height) / (2 * step) places are used (the windows then
// start again at the corner); every window is (width - (min(count, s) - 1)
// * step) wide and as much less high, so the last place ends at the area's
// bottom-right corner and no window is smaller than half the area.
std::vector<RECT> MdiCascadeRects(int32_t count, RECT area, int32_t step);

}  // namespace platform

KEMRA_PLATFORM_API_END
